#pragma once
// Inputs no real file holds, for the bad-input tables of the parsers and as fuzzing seeds:
// nesting that would exhaust the stack, floods of elements, huge texts, and byte damage.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace hostile
{
inline std::string Repeat(const std::string& piece, std::size_t times)
{
    std::string result;
    result.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        result += piece;
    return result;
}

// Elements nested `depth` deep inside the root; unclosed leaves the document open.
inline std::string DeepNesting(const std::string& root, std::size_t depth, bool unclosed = false)
{
    std::string xml = "<" + root + ">" + Repeat("<a>", depth);
    if (!unclosed)
        xml += Repeat("</a>", depth) + "</" + root + ">";
    return xml;
}

// `count` empty sibling elements under the root.
inline std::string ManyElements(const std::string& root, const std::string& element,
                                std::size_t count)
{
    return "<" + root + ">" + Repeat("<" + element + "/>", count) + "</" + root + ">";
}

// A text of `bytes` bytes broken into lines of 40, the shape that makes an XML reader that
// appends piece by piece slowest (expat reports every line break on its own).
inline std::string LongText(std::size_t bytes)
{
    std::string text(bytes, 'x');
    for (std::size_t i = 39; i < bytes; i += 40)
        text[i] = '\n';
    return text;
}

// Entities that double at every level: a few hundred bytes that expand to gigabytes.
inline std::string EntityExpansion(const std::string& root)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE " + root + " [\n<!ENTITY e0 \"lol\">\n";
    for (int level = 1; level <= 30; ++level)
        xml += "<!ENTITY e" + std::to_string(level) + " \"&e" + std::to_string(level - 1) + ";&e" +
               std::to_string(level - 1) + ";\">\n";
    return xml + "]>\n<" + root + " a=\"&e30;\">&e30;</" + root + ">";
}

inline std::string RandomBytes(std::uint32_t seed, std::size_t size)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random() & 0xFF);
    return bytes;
}
} // namespace hostile
