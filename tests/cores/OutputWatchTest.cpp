// Which files a conversion attempt created under the names the converter gives its source:
// the naming rules of the parameter set, files that existed before (kept whatever happened to
// them), files that were replaced, and names that only look alike.
#include "engine/OutputWatch.h"
#include "engine/ParameterManager.h"
#include "tests/support/TestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// One row of the parameterised test. It gives the parameter set's extension and pattern, the
// source's file name, and the folder's history around a watch that begins after "before" and ahead
// of the later steps.
struct WatchCase
{
    // Also used as the suffix of the generated test name.
    const char* label;
    const wchar_t* ext;
    const wchar_t* pattern;
    const char* source;
    std::vector<std::string> before;   // files present when the attempt begins
    std::vector<std::string> appended; // of those, files written to during the attempt
    std::vector<std::string> replaced; // of those, files removed and created anew
    std::vector<std::string> created;  // files that appear during the attempt
    std::vector<std::string> expected; // what the watch reports, outputs first
};

class OutputWatchTest : public testing::TestWithParam<WatchCase>
{
protected:
    // Turns reported paths into names relative to the output folder and keeps their order, so
    // expectations such as "sub/clip1.x" and the outputs-first order compare as plain strings.
    std::vector<std::string> Relative(const std::vector<wxString>& paths) const
    {
        std::vector<std::string> names;
        for (const wxString& path : paths)
            names.push_back(fs::path(path.utf8_string()).lexically_relative(m_out).string());
        return names;
    }

    qvtest::TempDir m_dir{"qv-watch"};
    fs::path m_out = m_dir / "out";
    CParameterManager m_params;
};

// Creates any parent folders first, so names with a subfolder can be written.
void Write(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    qvtest::WriteBytes(path, "data\n");
}

TEST_P(OutputWatchTest, ReportsOnlyFilesCreatedUnderTheSourcesOutputNames)
{
    const WatchCase& c = GetParam();
    // The parameter set starts with no output folder. These fields give the watch its folder,
    // extension and file name pattern.
    m_params.m_G_OutFolder = m_out.wstring();
    m_params.m_G_Ext = c.ext;
    m_params.m_G_Filename = c.pattern;
    fs::create_directories(m_out);
    // Files written before Begin are the ones the watch treats as already present.
    for (const std::string& name : c.before)
        Write(m_out / name);

    COutputWatch watch;
    // The source path is never created. The watch derives the output names from its file name
    // alone.
    watch.Begin(m_params, wxString::FromUTF8("/media/in/" + std::string(c.source)));
    for (const std::string& name : c.appended)
        std::ofstream(m_out / name, std::ios::app) << "more\n";
    for (const std::string& name : c.replaced)
    {
        // Kept open across the removal, so the new file cannot reuse the old inode.
        std::ifstream holdOld(m_out / name);
        fs::remove(m_out / name);
        Write(m_out / name);
    }
    for (const std::string& name : c.created)
        Write(m_out / name);

    // Created is asked for after all the changes, so it compares the folder as it is now against
    // what Begin saw.
    EXPECT_EQ(Relative(watch.Created()), c.expected);
}

// Traced expectations: clip.syn with ".qvs" matches clip.qvs and clip[N].qvs with a number, but
// not clipx, clip[a] or clip[]. Once a pattern is set the extension is not used, so
// take002.mp4.ignored is not an output. ${INFILE} becomes "movie" from movie.mpg, "%%" becomes a
// percent sign, and "%-4d" becomes a number left-aligned in four places, as in "100%_3   .x". A
// pattern that goes into a subfolder, or one the converter refuses, yields no names. A .THM file
// counts only beside an output name.
INSTANTIATE_TEST_SUITE_P(
    Cores, OutputWatchTest,
    testing::Values(WatchCase{"PlainNameAndBrackets",
                              L".qvs",
                              L"",
                              "clip.syn",
                              {"clip.qvs", "run.log"},
                              {"clip.qvs", "run.log"},
                              {},
                              {"clip[1].qvs", "clipx.qvs", "clip[a].qvs", "clip[].qvs", "other.qvs",
                               "notes"},
                              {"clip[1].qvs"}},
                    WatchCase{"ReplacedUnderOverwrite",
                              L".qvs",
                              L"",
                              "clip.syn",
                              {"clip.qvs", "other.dat"},
                              {},
                              {"clip.qvs", "other.dat"},
                              {},
                              {"clip.qvs"}},
                    WatchCase{"ThumbnailBesideItsOutput",
                              L".qvs",
                              L"",
                              "clip.syn",
                              {},
                              {},
                              {},
                              {"clip.qvs", "clip.THM", "other.THM"},
                              {"clip.qvs", "clip.THM"}},
                    WatchCase{"WithoutExtension",
                              L"",
                              L"",
                              "clip.syn",
                              {},
                              {},
                              {},
                              {"clip", "clip.THM", "clip.txt"},
                              {"clip", "clip.THM"}},
                    WatchCase{"NumberedPattern",
                              L".ignored",
                              L"take%03d.mp4",
                              "clip.syn",
                              {"take001.mp4"},
                              {"take001.mp4"},
                              {},
                              {"take002.mp4", "take.mp4", "takeX.mp4", "take002.mp4.ignored"},
                              {"take002.mp4"}},
                    WatchCase{"PatternWithTheInputName",
                              L"",
                              L"${INFILE}_%d.avi",
                              "movie.mpg",
                              {},
                              {},
                              {},
                              {"movie_1.avi", "other_1.avi", "movie_x.avi"},
                              {"movie_1.avi"}},
                    WatchCase{"PatternWithAPercentSign",
                              L"",
                              L"100%%_%-4d.x",
                              "clip.syn",
                              {},
                              {},
                              {},
                              {"100%_3   .x", "100_3.x"},
                              {"100%_3   .x"}},
                    WatchCase{"PatternIntoASubfolderIsRefused",
                              L"",
                              L"sub/clip%d.x",
                              "clip.syn",
                              {},
                              {},
                              {},
                              {"sub/clip1.x", "clip1.x"},
                              {}},
                    WatchCase{"ExtensionWithTheInputName",
                              L"${INFILE}_small.mp4",
                              L"",
                              "movie.mpg",
                              {},
                              {},
                              {},
                              {"movie_small.mp4", "movie_small[1].mp4", "movie.mp4"},
                              {"movie_small.mp4"}},
                    WatchCase{"PatternTheConverterRefuses",
                              L".qvs",
                              L"%s_%d",
                              "clip.syn",
                              {},
                              {},
                              {},
                              {"clip.qvs", "x_1"},
                              {}}),
    [](const testing::TestParamInfo<WatchCase>& instance) { return instance.param.label; });

// A plain fixture for rules that belong to no table row. Its parameter set has no output folder
// unless a test sets one.
class OutputWatchRulesTest : public testing::Test
{
protected:
    qvtest::TempDir m_dir{"qv-watch"};
    fs::path m_out = m_dir / "out";
    CParameterManager m_params;
};

// Without an output folder, Begin leaves the watch inactive and it reports nothing.
TEST_F(OutputWatchRulesTest, WithoutAnOutputFolderNothingIsWatched)
{
    COutputWatch watch;
    watch.Begin(m_params, "/media/in/clip.syn");
    EXPECT_FALSE(watch.IsActive());
    EXPECT_TRUE(watch.Created().empty());
}

TEST_F(OutputWatchRulesTest, LinksAndFoldersUnderTheOutputNameAreNotOutputs)
{
    m_params.m_G_OutFolder = m_out.wstring();
    m_params.m_G_Ext = L".qvs";
    fs::create_directories(m_out);
    COutputWatch watch;
    watch.Begin(m_params, "/media/in/clip.syn");
    // The link points outside the output folder. The link at clip.qvs and the folder at
    // clip[1].qvs both match output names, yet neither is reported.
    Write(m_dir / "elsewhere");
    fs::create_symlink(m_dir / "elsewhere", m_out / "clip.qvs");
    fs::create_directories(m_out / "clip[1].qvs");

    EXPECT_TRUE(watch.Created().empty());
}

TEST_F(OutputWatchRulesTest, RemoveCreatedRemovesExactlyThoseFiles)
{
    m_params.m_G_OutFolder = m_out.wstring();
    m_params.m_G_Ext = L".qvs";
    fs::create_directories(m_out);
    // Present before Begin, so it must survive RemoveCreated.
    Write(m_out / "clip.qvs");
    COutputWatch watch;
    watch.Begin(m_params, "/media/in/clip.syn");
    Write(m_out / "clip[1].qvs");
    Write(m_out / "clip[1].THM");
    Write(m_out / "later.txt");

    // Only the two files made under the source's names after Begin are removed: the output and its
    // thumbnail. later.txt matches no name and stays, and afterwards the watch reports nothing
    // more.
    const auto removed = watch.RemoveCreated();
    EXPECT_EQ(removed.size(), 2u);
    EXPECT_FALSE(fs::exists(m_out / "clip[1].qvs"));
    EXPECT_FALSE(fs::exists(m_out / "clip[1].THM"));
    EXPECT_TRUE(fs::exists(m_out / "clip.qvs"));
    EXPECT_TRUE(fs::exists(m_out / "later.txt"));
    EXPECT_TRUE(watch.Created().empty());
}
} // namespace
