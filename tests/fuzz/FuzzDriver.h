#pragma once
// A seeded mutation loop for the parsers of files that reach the program from outside
// (settings, plugin.config, Res.dat and codecs.txt; later profiles and media lists). Each
// parser is one FuzzTarget: seeds taken from real files, tokens worth splicing in, and a
// function that feeds one input to the parser and checks what must hold whatever the input
// (with GoogleTest assertions). The loop is deterministic for a seed and ends after a number
// of inputs or a time budget, whichever comes first, so CI can run it on every build; the
// sanitizer build turns any memory fault it provokes into a failure.
//
// Environment: QV_FUZZ_SEED, QV_FUZZ_ITERATIONS, QV_FUZZ_SECONDS override the budget;
// QV_FUZZ_LAST=<file> writes every input there before it runs, to keep the one that crashed.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct FuzzTarget
{
    std::string name;
    std::vector<std::string> seeds;
    // Fragments of the format (tags, separators, headers) spliced into inputs.
    std::vector<std::string> tokens;
    // Feeds one input to the parser; true when the parser accepted it, which keeps the input
    // as a starting point for later mutations.
    std::function<bool(const std::string& input)> run;
    // Inputs grow by repetition up to this size.
    std::size_t maxInputBytes = std::size_t{256} << 10;
};

struct FuzzBudget
{
    std::uint64_t seed = 20240601;
    std::uint64_t iterations = 1000000;
    std::chrono::seconds time{12};
};

// The default budget with the environment's overrides.
FuzzBudget FuzzBudgetFromEnvironment(FuzzBudget defaults = FuzzBudget());

struct FuzzReport
{
    std::uint64_t inputs = 0;
    std::uint64_t accepted = 0;
    std::size_t corpus = 0;
    std::chrono::duration<double> slowest{0};
};

// Runs the target over its seeds unchanged, then over mutated inputs until the budget is used.
// Stops at the first input after which the test has failed, saves that input beside the test
// (fuzz-<name>-failure.bin) and says how to reproduce it.
FuzzReport RunFuzzTarget(const FuzzTarget& target, const FuzzBudget& budget);

// A fresh folder, removed with its contents, for the files a target writes for every input. It
// lies in memory where the system offers that (/dev/shm): the settings store syncs what it
// saves, and a sync to disk per input would leave the budget to the disk.
class FuzzScratchDir
{
public:
    explicit FuzzScratchDir(const std::string& name);
    ~FuzzScratchDir();
    FuzzScratchDir(const FuzzScratchDir&) = delete;
    FuzzScratchDir& operator=(const FuzzScratchDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path operator/(const std::filesystem::path& name) const
    {
        return m_path / name;
    }

private:
    std::filesystem::path m_path;
};
