/*
 * Runs a fuzz target: RunFuzzTarget feeds each seed unchanged, then mutations of random corpus
 * entries that a seeded Mutator makes with one to four edits each. Accepted mutated inputs grow
 * the corpus up to a limit and then replace random entries. The loop ends at the first GoogleTest
 * failure, whose input SaveFailure keeps, or when the iterations or the time run out.
 * FuzzBudgetFromEnvironment lays environment values over a budget, and FuzzScratchDir makes a
 * temporary folder that its destructor deletes.
 */
#include "tests/fuzz/FuzzDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace
{
// Parses a whole decimal number; a variable that is unset or empty, or has trailing characters,
// gives the fallback, so "42" yields 42 but "42s" yields the fallback.
std::uint64_t FromEnvironment(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text)
        return fallback;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return *end == '\0' ? value : fallback;
}

// Byte values that parsers treat specially.
const char kInterestingBytes[] = {'\0', '\x7F', '\x80', '\xFF', '\xC3', '\xE2', '<', '>', '&',
                                  '"',  '\'',   '=',    '\n',   '\r',   '/',    ';', '|', ' '};

class Mutator
{
public:
    Mutator(std::uint64_t seed, const FuzzTarget& target) : m_random(seed), m_target(target) {}

    // An index in [0, bound) from the generator's next value; a zero bound returns 0 rather than
    // taking a modulo by zero.
    std::size_t Below(std::size_t bound) { return bound == 0 ? 0 : m_random() % bound; }

    // One to four edits of a copy of the input.
    std::string Mutate(std::string input, const std::vector<std::string>& corpus)
    {
        const std::size_t edits = 1 + Below(4);
        for (std::size_t i = 0; i < edits; ++i)
            Edit(input, corpus);
        // Repetition and splicing can overshoot the limit, so the result is cut to maxInputBytes
        // after all the edits.
        if (input.size() > m_target.maxInputBytes)
            input.resize(m_target.maxInputBytes);
        return input;
    }

private:
    void Edit(std::string& input, const std::vector<std::string>& corpus)
    {
        // at lies in [0, size], so every insert, erase and substr below gets a valid position,
        // including the end.
        const std::size_t at = Below(input.size() + 1);
        switch (Below(10))
        {
        case 0: // flip a bit
            if (!input.empty())
                input[Below(input.size())] ^= static_cast<char>(1u << Below(8));
            break;
        case 1: // a byte parsers care about
            if (!input.empty())
                input[Below(input.size())] = kInterestingBytes[Below(sizeof kInterestingBytes)];
            break;
        case 2: // drop a range
            // Removes 1 to min(64, size - at + 1) bytes; erase clamps the count to what remains,
            // so at the very end nothing is removed.
            input.erase(at, 1 + Below(std::min<std::size_t>(64, input.size() - at + 1)));
            break;
        case 3: // copy a range elsewhere
        {
            const std::size_t length = Below(std::min<std::size_t>(256, input.size() - at) + 1);
            const std::string piece = input.substr(at, length);
            input.insert(Below(input.size() + 1), piece);
            break;
        }
        case 4: // repeat a range many times: floods of elements, deep nesting, long texts
        {
            const std::size_t length = 1 + Below(std::min<std::size_t>(32, input.size() - at + 1));
            const std::string piece = input.substr(at, length);
            const std::size_t times = 1 + Below(2000);
            std::string repeated;
            repeated.reserve(piece.size() * times);
            // Stops once the copy reaches maxInputBytes; a 32-byte piece taken 2000 times makes
            // 64000 bytes, and Mutate trims any overshoot.
            for (std::size_t i = 0; i < times && repeated.size() < m_target.maxInputBytes; ++i)
                repeated += piece;
            input.insert(at, repeated);
            break;
        }
        case 5:
        case 6: // a fragment of the format
            if (!m_target.tokens.empty())
                input.insert(at, m_target.tokens[Below(m_target.tokens.size())]);
            break;
        case 7: // the tail of another input
        {
            // The corpus always holds at least one entry, so this index is valid; the chosen tail
            // may be empty.
            const std::string& other = corpus[Below(corpus.size())];
            input = input.substr(0, at) + other.substr(Below(other.size() + 1));
            break;
        }
        case 8: // cut short
            input.resize(at);
            break;
        default: // random bytes
        {
            std::string bytes(1 + Below(16), '\0');
            for (char& byte : bytes)
                byte = static_cast<char>(m_random() & 0xFF);
            input.insert(at, bytes);
            break;
        }
        }
    }

    std::mt19937_64 m_random;
    const FuzzTarget& m_target;
};

void SaveFailure(const FuzzTarget& target, const std::string& input, std::uint64_t index,
                 const FuzzBudget& budget)
{
    const std::string file = "fuzz-" + target.name + "-failure.bin";
    std::ofstream(file, std::ios::binary) << input;
    // Replay works because the seed and the target's answers alone drive the run: the same seed
    // with index + 1 iterations ends on this input unless the time budget stops it first.
    ADD_FAILURE() << target.name << ": input " << index << " (seed " << budget.seed
                  << ") broke the parser's rules; it is saved as " << file
                  << "; QV_FUZZ_SEED=" << budget.seed << " QV_FUZZ_ITERATIONS=" << index + 1
                  << " replays the run";
}
} // namespace

FuzzBudget FuzzBudgetFromEnvironment(FuzzBudget defaults)
{
    defaults.seed = FromEnvironment("QV_FUZZ_SEED", defaults.seed);
    defaults.iterations = FromEnvironment("QV_FUZZ_ITERATIONS", defaults.iterations);
    defaults.time = std::chrono::seconds(
        FromEnvironment("QV_FUZZ_SECONDS", static_cast<std::uint64_t>(defaults.time.count())));
    return defaults;
}

FuzzReport RunFuzzTarget(const FuzzTarget& target, const FuzzBudget& budget)
{
    FuzzReport report;
    // With no seeds, one empty input gives the mutator a starting point and keeps the corpus
    // indexing valid.
    std::vector<std::string> corpus = target.seeds;
    if (corpus.empty())
        corpus.emplace_back();
    // Accepted inputs join the corpus up to this many, replacing older ones at random.
    const std::size_t corpusLimit = corpus.size() + 256;
    const char* lastInputFile = std::getenv("QV_FUZZ_LAST");
    Mutator mutator(budget.seed, target);
    const auto start = std::chrono::steady_clock::now();

    for (std::uint64_t index = 0; index < budget.iterations; ++index)
    {
        // Seeds come first, unmutated and in order; after them, each input mutates a random corpus
        // entry.
        const std::string input =
            index < target.seeds.size()
                ? target.seeds[index]
                : mutator.Mutate(corpus[mutator.Below(corpus.size())], corpus);
        // The file is truncated and rewritten before each run, so a crash that ends the process
        // leaves its input here.
        if (lastInputFile)
            std::ofstream(lastInputFile, std::ios::binary | std::ios::trunc) << input;

        const auto before = std::chrono::steady_clock::now();
        const bool accepted = target.run(input);
        const auto after = std::chrono::steady_clock::now();
        report.slowest = std::max<std::chrono::duration<double>>(report.slowest, after - before);
        ++report.inputs;

        // HasFailure covers the whole current test, so a failure recorded before the loop also
        // ends it at the first input.
        if (testing::Test::HasFailure())
        {
            SaveFailure(target, input, index, budget);
            break;
        }
        if (accepted)
        {
            ++report.accepted;
            // Accepted seeds are already in the corpus, so only mutated inputs are added.
            if (index >= target.seeds.size())
            {
                // Once the corpus is full, a random slot at or after the seeds' count is replaced,
                // so the supplied seeds stay.
                if (corpus.size() < corpusLimit)
                    corpus.push_back(input);
                else
                    corpus[target.seeds.size() + mutator.Below(corpusLimit - target.seeds.size())] =
                        input;
            }
        }
        // The time is checked after each input, so even a zero time budget runs one input.
        if (after - start >= budget.time)
            break;
    }
    report.corpus = corpus.size();
    std::cout << target.name << ": " << report.inputs << " inputs (" << report.accepted
              << " accepted), seed " << budget.seed << ", slowest input " << report.slowest.count()
              << " s\n";
    return report;
}

FuzzScratchDir::FuzzScratchDir(const std::string& name)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path memory = "/dev/shm";
    const fs::path base = fs::is_directory(memory, error) && access(memory.c_str(), W_OK) == 0
                              ? memory
                              : fs::temp_directory_path();
    std::string pattern = (base / (name + "-XXXXXX")).string();
    // mkdtemp fills in the trailing XXXXXX in place, hence the writable string.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a scratch folder under " + base.string());
    m_path = pattern;
}

FuzzScratchDir::~FuzzScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}
