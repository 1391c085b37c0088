// scripts/run as a newcomer meets it: on a machine without a display it says at once, in one
// line, that Quorvex needs a desktop session and how to try it without one, before installing
// or building anything; with a display it installs, builds and starts the program.
#include "tests/e2e/E2eSupport.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

#ifndef QV_SCRIPTS_DIR
#error "QV_SCRIPTS_DIR must name the scripts folder"
#endif

namespace
{
namespace fs = std::filesystem;

// A stand-in for a step: it leaves a file of its name in the marks folder.
void StandIn(const fs::path& script, const fs::path& marks, const std::string& extra = "")
{
    qvtest::WriteBytes(script, "#!/usr/bin/env bash\ntouch '" +
                                   (marks / script.filename()).string() + "'\n" + extra);
    fs::permissions(script, fs::perms::owner_all);
}

struct RunCase
{
    const char* name;
    std::vector<std::string> environment;
    bool starts; // installs, builds and starts; else says why not and does none of it
};

void PrintTo(const RunCase& run, std::ostream* os)
{
    *os << run.name;
}

class RunScriptTest : public testing::TestWithParam<RunCase>
{
};

TEST_P(RunScriptTest, StartsOnlyWithADisplayAndSaysWhyNotAtOnce)
{
    const qvtest::TempDir tree("qv-run");
    const fs::path scripts = tree / "scripts";
    const fs::path marks = tree / "marks";
    fs::create_directories(scripts);
    fs::create_directories(marks);
    fs::copy_file(fs::path(QV_SCRIPTS_DIR) / "run", scripts / "run");
    StandIn(scripts / "deps", marks);
    // The build lays out a program that leaves its own mark when started.
    const fs::path program = tree / "build/app/Quorvex";
    StandIn(scripts / "build", marks,
            "mkdir -p '" + program.parent_path().string() + "'\nprintf '#!/bin/sh\\ntouch \"" +
                (marks / "Quorvex").string() + "\"\\n' > '" + program.string() + "'\nchmod +x '" +
                program.string() + "'\n");

    const RunCase& run = GetParam();
    const e2e::ChildResult result = e2e::RunChild({(scripts / "run").string()}, run.environment);
    ASSERT_FALSE(result.timedOut);
    for (const char* step : {"deps", "build", "Quorvex"})
        EXPECT_EQ(fs::exists(marks / step), run.starts) << step << "\n" << result.err;
    if (run.starts)
    {
        EXPECT_EQ(result.status, 0) << result.err;
        return;
    }
    EXPECT_NE(result.status, 0);
    EXPECT_EQ(result.out, "");
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "more than one line: " << result.err;
    EXPECT_NE(result.err.find("needs a desktop session"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("xvfb-run"), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Displays, RunScriptTest,
    testing::Values(RunCase{"NoDisplay", {"DISPLAY="}, false},
                    RunCase{"OnlyWayland", {"DISPLAY=", "WAYLAND_DISPLAY=wayland-0"}, false},
                    RunCase{"X11Display", {"DISPLAY=:99"}, true}),
    [](const testing::TestParamInfo<RunCase>& instance)
    { return std::string(instance.param.name); });
} // namespace
