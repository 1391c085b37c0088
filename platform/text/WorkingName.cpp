/*
 * Builds and recognises hidden working names. A working name is a dot, the output's name cut to
 * fit NAME_MAX, a dot, six random alphanumerics and the suffix. Recognition checks only that
 * shape, so it also accepts a name built from an empty output name.
 */
#include "platform/text/WorkingName.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace
{
constexpr const char kSuffix[] = ".qvpart";
constexpr size_t kSuffixLength = sizeof(kSuffix) - 1;
constexpr size_t kRandomLength = 6;

bool IsAlphanumeric(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string RandomLetters()
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[kRandomLength];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
    {
        // Without the kernel's randomness the name need only differ from one already there.
        const uint64_t seed = uint64_t(::getpid()) * 2654435761u ^ uint64_t(uintptr_t(bytes));
        for (size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>(seed >> (8 * i));
    }
    std::string letters;
    for (unsigned char byte : bytes)
        letters += kLetters[byte % (sizeof kLetters - 1)];
    return letters;
}

// The output's name cut to leave room for the rest of a working name, at a character boundary
// of its UTF-8 text.
std::string ShortenedName(const std::string& name)
{
    // With NAME_MAX at 255 the room is 255 - 2 - 6 - 7 = 240, so a full working name is exactly
    // 255 bytes long.
    constexpr size_t kRoom = NAME_MAX - 2 - kRandomLength - kSuffixLength;
    if (name.size() <= kRoom)
        return name;
    size_t cut = kRoom;
    // The cut steps back over continuation bytes, so the byte at the cut is a lead byte and is
    // dropped whole with its sequence.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut);
}
} // namespace

std::string MakeWorkingName(const std::string& name)
{
    return "." + ShortenedName(name) + "." + RandomLetters() + kSuffix;
}

bool IsWorkingName(const std::string& name)
{
    const size_t minimum = 2 + kRandomLength + kSuffixLength;
    if (name.size() < minimum || name.front() != '.' ||
        name.compare(name.size() - kSuffixLength, kSuffixLength, kSuffix) != 0)
        return false;
    // For ".a.Xy12Z9.qvpart" (16 bytes) letters is 16 - 7 - 6 = 3. Byte 2 must be the separating
    // dot, and bytes 3 to 8 must be alphanumeric.
    const size_t letters = name.size() - kSuffixLength - kRandomLength;
    if (name[letters - 1] != '.')
        return false;
    return std::all_of(name.begin() + long(letters), name.begin() + long(letters + kRandomLength),
                       IsAlphanumeric);
}
