// Where a job's output ends up: an earlier output stays until a finished file replaces it, a
// stopped job's part takes a free name, the outputs of one run never replace each other, a
// name that something took meanwhile is never replaced without overwrite, and only the working
// folders a killed run left are cleared away.
#include "tests/converter/ConverterFixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace
{
using qvtest::ConverterFixture;
using qvtest::ReadOutput;
using qvtest::Text;

// Every entry of the folder, by name.
std::vector<std::string> Entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

fs::path PathOf(const wxString& path)
{
    return fs::path(path.ToStdWstring());
}

class OutputPlacementTest : public ConverterFixture
{
protected:
    // Converts one file as a run of its own and waits for its end; the listener's result.
    int ConvertAlone(MediaFileInfo* file)
    {
        Start();
        const size_t before = m_listener.Finished().size();
        if (m_converter.Convert(file) != 0)
            return m_listener.Finished().back();
        EXPECT_TRUE(m_listener.WaitFinished(before + 1));
        m_converter.Stop();
        return m_listener.Finished().back();
    }

    // An earlier run's good output, clip.qvs; its bytes.
    std::string EarlierOutput()
    {
        auto good = MakeFile("clip.syn", "duration_ms=200\n");
        EXPECT_EQ(ConvertAlone(good.get()), MM_CONVERT_DONE);
        EXPECT_TRUE(ReadOutput(m_out / "clip.qvs").ended);
        return qvtest::ReadBytes(m_out / "clip.qvs");
    }
};

struct FailedRerunCase
{
    const char* name;
    const char* body;
    const wchar_t* muxerFail;
};

class FailedRerunTest : public OutputPlacementTest,
                        public testing::WithParamInterface<FailedRerunCase>
{
};

// Converting the file again under overwrite, and failing: the earlier output is all there is,
// as it was.
TEST_P(FailedRerunTest, LeavesTheEarlierOutputAsItWas)
{
    const FailedRerunCase& c = GetParam();
    m_params.m_G_FileCreateThumb = 1;
    const std::string earlier = EarlierOutput();
    const std::string thumbnail = qvtest::ReadBytes(m_out / "clip.THM");
    ASSERT_FALSE(thumbnail.empty());

    m_params.SetCustomValue(L"synth_muxer_fail", c.muxerFail);
    auto again = MakeFile("clip.syn", c.body);
    EXPECT_EQ(ConvertAlone(again.get()), MM_CONVERT_FAILED);

    EXPECT_EQ(qvtest::ReadBytes(m_out / "clip.qvs"), earlier);
    EXPECT_EQ(qvtest::ReadBytes(m_out / "clip.THM"), thumbnail);
    EXPECT_EQ(Entries(m_out), (std::vector<std::string>{"clip.THM", "clip.qvs"}));
}

INSTANTIATE_TEST_SUITE_P(
    Placement, FailedRerunTest,
    testing::Values(FailedRerunCase{"StreamingFailure", "duration_ms=800\nfail=stream\n", L""},
                    FailedRerunCase{"MuxerRefusesASample", "duration_ms=400\n", L"receive"},
                    FailedRerunCase{"RunFails", "duration_ms=400\n", L"run:-1000"},
                    FailedRerunCase{"SourceDoesNotOpen", "fail=open\n", L""}),
    [](const testing::TestParamInfo<FailedRerunCase>& instance)
    { return std::string(instance.param.name); });

// A stopped job keeps what it converted under the next free name, and the converter says where;
// a stop of a program being ended keeps nothing. The earlier output stays either way.
TEST_F(OutputPlacementTest, AStoppedRerunKeepsItsPartBesideTheEarlierOutput)
{
    const std::string earlier = EarlierOutput();
    auto again = MakeFile("clip.syn", "duration_ms=400\nblock=1\n");
    Start();
    ASSERT_EQ(m_converter.Convert(again.get()), 0);
    EXPECT_EQ(m_converter.Stop(), 0);

    const fs::path part = m_out / "clip[1].qvs";
    EXPECT_EQ(qvtest::ReadBytes(m_out / "clip.qvs"), earlier);
    EXPECT_TRUE(ReadOutput(part).wellFormed);
    EXPECT_EQ(Entries(m_out), (std::vector<std::string>{"clip.qvs", "clip[1].qvs"}));
    EXPECT_EQ(PathOf(m_converter.GetOutputPath()), part);
    EXPECT_EQ(PathOf(m_converter.GetKeptPart()), part);
    EXPECT_EQ(again->failed, 0);
}

TEST_F(OutputPlacementTest, AStopWhileTheProgramEndsKeepsNothing)
{
    for (const bool merge : {false, true})
    {
        m_params.m_G_Merge = merge ? 1 : 0;
        const std::string earlier = EarlierOutput();
        auto again = MakeFile("clip.syn", "duration_ms=400\nblock=1\n");
        Start();
        ASSERT_EQ(m_converter.Convert(again.get()), 0);
        m_converter.DiscardOnStop();
        EXPECT_EQ(m_converter.Stop(), 0);
        EXPECT_TRUE(m_converter.GetKeptPart().empty()) << merge;

        EXPECT_EQ(qvtest::ReadBytes(m_out / "clip.qvs"), earlier) << merge;
        EXPECT_EQ(Entries(m_out), std::vector<std::string>{"clip.qvs"}) << merge;
    }
}

// Three sources of one base name in one run, under each naming rule: each file writes its own
// output, or fails when the rule has no other name to give, but never replaces an output of
// the run.
struct OneRunCase
{
    const char* name;
    int overwrite;
    const wchar_t* pattern;
    const wchar_t* ext;
    std::vector<std::string> outputs; // per file; empty: the file fails
    const char* failure;              // the failed files' text, %s the output's path
};

class OneRunTest : public OutputPlacementTest, public testing::WithParamInterface<OneRunCase>
{
};

TEST_P(OneRunTest, OutputsOfOneRunNeverReplaceEachOther)
{
    const OneRunCase& c = GetParam();
    m_params.m_G_Overwrite = c.overwrite;
    m_params.m_G_Filename = c.pattern;
    m_params.m_G_Ext = c.ext;
    const std::vector<std::pair<std::string, int>> sources = {
        {"a.mp3", 200}, {"a.ogg", 400}, {"a.wav", 600}};
    Start();
    for (size_t i = 0; i < sources.size(); ++i)
    {
        auto file =
            MakeFile(sources[i].first, "duration_ms=" + std::to_string(sources[i].second) + "\n");
        const size_t before = m_listener.Finished().size();
        if (m_converter.Convert(file.get()) == 0)
        {
            ASSERT_TRUE(m_listener.WaitFinished(before + 1));
        }
        const std::string& expected = c.outputs[i];
        if (expected.empty())
        {
            EXPECT_EQ(m_listener.Finished().back(), MM_CONVERT_FAILED) << i;
            const std::string taken = (m_out / c.outputs[0]).string();
            std::string text = c.failure;
            if (const size_t at = text.find("%s"); at != std::string::npos)
                text.replace(at, 2, taken);
            EXPECT_EQ(Text(file->errorText), text) << i;
            continue;
        }
        EXPECT_EQ(m_listener.Finished().back(), MM_CONVERT_DONE) << i;
        EXPECT_EQ(PathOf(m_converter.GetOutputPath()), m_out / expected) << i;
    }
    m_converter.Stop();

    // Each output holds its own source's pictures: 25 a second.
    std::vector<std::string> written;
    for (size_t i = 0; i < sources.size(); ++i)
    {
        if (c.outputs[i].empty())
            continue;
        written.push_back(c.outputs[i]);
        EXPECT_EQ(ReadOutput(m_out / c.outputs[i]).video, sources[i].second / 40) << i;
    }
    std::sort(written.begin(), written.end());
    EXPECT_EQ(Entries(m_out), written);
}

constexpr const char* kInFileTaken =
    "The output file '%s' was written by this run already, please check your output settings.";
constexpr const char* kCatchAllText = "Unkown exeption, please check your output settings.";

INSTANTIATE_TEST_SUITE_P(
    Placement, OneRunTest,
    testing::Values(
        OneRunCase{"Overwrite", 1, L"", L".qvs", {"a.qvs", "a[1].qvs", "a[2].qvs"}, ""},
        OneRunCase{"NoOverwrite", 0, L"", L".qvs", {"a.qvs", "a[1].qvs", "a[2].qvs"}, ""},
        OneRunCase{"NumberedOverwrite",
                   1,
                   L"${INFILE}-%d.qvs",
                   L"",
                   {"a-1.qvs", "a-2.qvs", "a-3.qvs"},
                   ""},
        OneRunCase{
            "OneNamePatternOverwrite", 1, L"${INFILE}.qvs", L"", {"a.qvs", "", ""}, kCatchAllText},
        OneRunCase{"OneNameExtension", 1, L"", L"${INFILE}.qvs", {"a.qvs", "", ""}, kInFileTaken}),
    [](const testing::TestParamInfo<OneRunCase>& instance)
    { return std::string(instance.param.name); });

// Without overwrite the output's name is not held while the file is written: what another run
// put there meanwhile stays, and the finished file takes the next free name.
TEST_F(OutputPlacementTest, WithoutOverwriteAFileThatTookTheNameMeanwhileStays)
{
    m_params.m_G_Overwrite = 0;
    m_params.m_G_FileCreateThumb = 1;
    auto file = MakeFile("clip.syn", "duration_ms=200\n");
    m_listener.onStarted = [&]
    {
        qvtest::WriteBytes(m_out / "clip.qvs", "another run's output\n");
        qvtest::WriteBytes(m_out / "clip.THM", "another run's thumbnail\n");
    };
    EXPECT_EQ(ConvertAlone(file.get()), MM_CONVERT_DONE);

    EXPECT_EQ(qvtest::ReadBytes(m_out / "clip.qvs"), "another run's output\n");
    EXPECT_EQ(qvtest::ReadBytes(m_out / "clip.THM"), "another run's thumbnail\n");
    EXPECT_EQ(ReadOutput(m_out / "clip[1].qvs").video, 5);
    EXPECT_EQ(qvtest::ReadBytes(m_out / "clip[1].THM"), "QVSYN THUMB\n");
    EXPECT_EQ(PathOf(m_converter.GetOutputPath()), m_out / "clip[1].qvs");
    EXPECT_EQ(PathOf(m_converter.GetThumbnailPath()), m_out / "clip[1].THM");
}

// A folder is never an output: with or without overwrite its name is passed over.
TEST_F(OutputPlacementTest, AFolderAtTheOutputsNameTakesTheNextNumber)
{
    for (const int overwrite : {0, 1})
    {
        fs::remove_all(m_out);
        fs::create_directories(m_out / "clip.qvs");
        m_params.m_G_Overwrite = overwrite;
        auto file = MakeFile("clip.syn", "duration_ms=200\n");
        EXPECT_EQ(ConvertAlone(file.get()), MM_CONVERT_DONE) << Text(file->errorText);
        EXPECT_TRUE(fs::is_directory(m_out / "clip.qvs"));
        EXPECT_EQ(ReadOutput(m_out / "clip[1].qvs").video, 5) << overwrite;
    }
}

// Only working folders that the program made (their marker says so) and no live run holds are
// removed; files and folders that merely look alike, and a folder a live run holds, stay.
TEST_F(OutputPlacementTest, OnlyWorkingFoldersThatKilledRunsLeftAreRemoved)
{
    const std::string marker = "quorvex-working";
    const std::string markerText = "Quorvex working folder\n";
    const fs::path stale = m_out / ".old.qvs.Ab12Z9.qvpart";
    const fs::path held = m_out / ".busy.qvs.q1w2e3.qvpart";
    for (const fs::path& folder : {stale, held})
    {
        fs::create_directories(folder);
        qvtest::WriteBytes(folder / marker, markerText);
        qvtest::WriteBytes(folder / "old.qvs", "QVSYN 1\n");
    }
    const std::vector<std::string> userFiles = {".notes.abc123.qvpart", ".x.ABCDEF.qvpart"};
    for (const std::string& name : userFiles)
        qvtest::WriteBytes(m_out / name, "the user's own\n");
    const fs::path unmarked = m_out / ".y.qvs.abcdef.qvpart";
    fs::create_directories(unmarked);
    qvtest::WriteBytes(unmarked / "kept.txt", "the user's own\n");
    const fs::path otherMarker = m_out / ".z.qvs.abcdef.qvpart";
    fs::create_directories(otherMarker);
    qvtest::WriteBytes(otherMarker / marker, "something else\n");

    const int holder = ::open((held / marker).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    auto file = MakeFile("clip.syn", "duration_ms=200\n");
    EXPECT_EQ(ConvertAlone(file.get()), MM_CONVERT_DONE);
    ::close(holder);

    EXPECT_FALSE(fs::exists(stale));
    EXPECT_EQ(qvtest::ReadBytes(held / "old.qvs"), "QVSYN 1\n");
    for (const std::string& name : userFiles)
        EXPECT_EQ(qvtest::ReadBytes(m_out / name), "the user's own\n") << name;
    EXPECT_EQ(qvtest::ReadBytes(unmarked / "kept.txt"), "the user's own\n");
    EXPECT_EQ(qvtest::ReadBytes(otherMarker / marker), "something else\n");
    EXPECT_EQ(Entries(m_out),
              (std::vector<std::string>{".busy.qvs.q1w2e3.qvpart", ".notes.abc123.qvpart",
                                        ".x.ABCDEF.qvpart", ".y.qvs.abcdef.qvpart",
                                        ".z.qvs.abcdef.qvpart", "clip.qvs"}));
}
} // namespace
