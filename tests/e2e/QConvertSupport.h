#pragma once
// Running the qconvert tool as a user does and reading its report: one line per file,
// "done|failed|skipped <file> <output or error text>".

#include "tests/e2e/E2eSupport.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace e2e
{
struct QConvertLine
{
    std::string result;
    std::string file;
    std::string text;
};

struct QConvertRun
{
    ChildResult child;
    std::vector<QConvertLine> lines;

    std::vector<std::string> Results() const;
};

// Runs qconvert on the Plugins folder (none given when empty) and output folder with these
// further arguments; wrapper is a program that runs qconvert (valgrind and its options), or
// nothing. A hang or a crash fails the calling test.
QConvertRun RunQConvert(const fs::path& qconvert, const fs::path& plugins, const fs::path& out,
                        const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment = {},
                        const std::vector<std::string>& wrapper = {});

// The lines of a qconvert report.
std::vector<QConvertLine> ReadQConvertReport(const std::string& out);

// What the qconvert suites share: the runnable tree's decoder, transform and RealMedia
// plug-ins in a Plugins folder of the suite's own, media the suite makes with ffmpeg once,
// and a folder per test holding the output folder qconvert writes to.
class QConvertFixture : public testing::Test
{
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // The qconvert tool.
    static fs::path Program();

protected:
    // ffmpeg's arguments for each medium, without the output path.
    using Recipes = std::map<std::string, std::vector<std::string>>;

    // qconvert on the suite's plug-ins, into m_out, with these further arguments; wrapper: a
    // program that runs qconvert (valgrind and its options), or nothing.
    QConvertRun Run(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment = {},
                    const std::vector<std::string>& wrapper = {}) const;
    static const fs::path& PluginsPath();
    // The suite's medium of that name, made from its recipe the first time a test asks for it.
    static fs::path SuiteMedia(const Recipes& recipes, const std::string& name);

    qvtest::TempDir m_dir{"qv-e2e-qconvert"};
    fs::path m_out = m_dir / "out";

private:
    static inline std::unique_ptr<PluginsTree> s_tree;
    static inline std::unique_ptr<qvtest::TempDir> s_media;
};
} // namespace e2e
