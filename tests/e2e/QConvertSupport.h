#pragma once
// Running the qconvert tool as a user does and reading its report: one line per file,
// "done|failed|skipped <file> <output or error text>".

#include "tests/e2e/E2eSupport.h"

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
} // namespace e2e
