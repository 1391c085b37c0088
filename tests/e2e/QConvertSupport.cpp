/*
 * Runs the qconvert tool as a child process and turns its standard output into report lines. The
 * fixture's static state is created in SetUpTestSuite and dropped in TearDownTestSuite: a Plugins
 * tree holding only the decoder, transform and RealMedia plug-ins, and a media folder. PluginsPath
 * and SuiteMedia read that state, so they only work between those two calls. Run passes the tree
 * and the per-test m_out to RunQConvert, which builds the command line and parses the report.
 */
#include "tests/e2e/QConvertSupport.h"

#include <sstream>

#ifndef QV_QCONVERT
#error "QV_QCONVERT must name the qconvert tool"
#endif
#ifndef QV_APP_PLUGINS_DIR
#error "QV_APP_PLUGINS_DIR must name the runnable tree's Plugins folder"
#endif

namespace e2e
{
std::vector<std::string> QConvertRun::Results() const
{
    std::vector<std::string> results;
    for (const QConvertLine& line : lines)
        results.push_back(line.result);
    return results;
}

// Each row is split at whitespace: the first word is the result, the second the file, and the
// rest, without its leading spaces, the text. For example "done /in/a.mp4 /out/a.rm" gives done,
// /in/a.mp4 and /out/a.rm. An empty row still adds a line, with all three fields empty.
std::vector<QConvertLine> ReadQConvertReport(const std::string& out)
{
    std::vector<QConvertLine> lines;
    std::istringstream text(out);
    std::string row;
    while (std::getline(text, row))
    {
        QConvertLine line;
        std::istringstream fields(row);
        fields >> line.result >> line.file;
        std::getline(fields >> std::ws, line.text);
        lines.push_back(line);
    }
    return lines;
}

QConvertRun RunQConvert(const fs::path& qconvert, const fs::path& plugins, const fs::path& out,
                        const std::vector<std::string>& arguments,
                        const std::vector<std::string>& environment,
                        const std::vector<std::string>& wrapper)
{
    // The wrapper comes first, so under valgrind the child is valgrind and qconvert is one of its
    // arguments.
    std::vector<std::string> argv = wrapper;
    argv.push_back(qconvert.string());
    // With no Plugins folder given, --plugins is left out and qconvert looks for its own folder.
    if (!plugins.empty())
        argv.insert(argv.end(), {"--plugins", plugins.string()});
    argv.insert(argv.end(), {"--out", out.string()});
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    QConvertRun run;
    // A wrapped run gets 900 seconds instead of 120, since valgrind runs qconvert far slower.
    run.child = RunChild(argv, environment, std::chrono::seconds(wrapper.empty() ? 120 : 900));
    run.lines = ReadQConvertReport(run.child.out);
    // These are EXPECTs, not ASSERTs, so the run is still returned and the caller can print its
    // output.
    EXPECT_FALSE(run.child.timedOut) << "qconvert hung:\n" << run.child.err;
    EXPECT_EQ(run.child.signal, 0) << "qconvert crashed:\n" << run.child.err;
    return run;
}

void QConvertFixture::SetUpTestSuite()
{
    const fs::path app(QV_APP_PLUGINS_DIR);
    s_tree = std::make_unique<PluginsTree>(
        std::vector<fs::path>{app / "Decoder", app / "Transform", app / "RealMedia"});
    s_media = std::make_unique<qvtest::TempDir>("qv-e2e-qconvert-media");
}

void QConvertFixture::TearDownTestSuite()
{
    s_tree.reset();
    s_media.reset();
}

QConvertRun QConvertFixture::Run(const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& environment,
                                 const std::vector<std::string>& wrapper) const
{
    return RunQConvert(Program(), PluginsPath(), m_out, arguments, environment, wrapper);
}

fs::path QConvertFixture::Program()
{
    return QV_QCONVERT;
}

const fs::path& QConvertFixture::PluginsPath()
{
    return s_tree->Path();
}

fs::path QConvertFixture::SuiteMedia(const Recipes& recipes, const std::string& name)
{
    const fs::path path = s_media->Path() / name;
    // A medium is made only when its file is missing, so each recipe runs at most once per suite.
    // recipes.at throws for a name that has no recipe.
    if (!fs::exists(path))
    {
        std::vector<std::string> arguments = recipes.at(name);
        arguments.push_back(path.string());
        EXPECT_TRUE(RunFfmpeg(arguments)) << name;
    }
    return path;
}
} // namespace e2e
