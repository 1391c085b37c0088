// Whole conversions through the synthetic plug-ins: every way a file's start can fail, the
// error-code texts, a merged run, and the progress values.
#include "tests/converter/ConverterFixture.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace fs = std::filesystem;

namespace
{
using qvtest::CallLine;
using qvtest::ConverterFixture;
using qvtest::ReadOutput;
using qvtest::Text;

// Stored text for a failure that has no cause of its own and whose code has no text in the table.
// The test compares it byte for byte with what the converter stores, so it must match that text
// exactly. The error-code table expects it for codes outside the table, such as -10001 or 7.
constexpr const char* kCatchAll = "Unkown exeption, please check your output settings.";
// Both the box and the stored text when the chain has no pins to connect. A merged run's appended
// file with no streams stores it too.
constexpr const char* kCreateStream =
    "Create output stream failed. Please check you output settings.";
// Used when the output would land on a file the run reads: an input in the output folder with the
// output's extension, or, in a merged run, a next file that is the merged output or its thumbnail.
constexpr const char* kSameName = "The output file has the same name with the input file, please "
                                  "give a different output folder.";

// A filter's calls from its first failing-step marker on must end with Close then Reset.
bool EndsClosedAndReset(const std::vector<CallLine>& calls)
{
    // Both searches run from the end, so they find the last Close and the last Reset. With reverse
    // iterators, a smaller one lies nearer the end. For calls Open, Close, Reset, the Reset is at
    // reverse position 0 and the Close at 1, so 0 < 1 holds. For Reset, Close it is 1 < 0, which
    // fails.
    auto close = std::find_if(calls.rbegin(), calls.rend(),
                              [](const CallLine& c) { return c.operation == "Close"; });
    auto reset = std::find_if(calls.rbegin(), calls.rend(),
                              [](const CallLine& c) { return c.operation == "Reset"; });
    // A missing Close or Reset gives false, so an empty call list never counts as released.
    return close != calls.rend() && reset != calls.rend() && reset < close;
}

// One way a file's start can fail before the job runs. The failure comes from the file's control
// lines, from custom parameter values, or from a setting applied before the file is made.
struct BuildFailure
{
    const char* label;
    // Also compared with the input's bytes after the attempt, so no failed start may write over
    // its input.
    const char* fileBody;                                      // the synthetic file's control lines
    // Handed to SetCustomValue before Start. A value names the synthetic filter's step that fails;
    // "run:<code>" also gives the code its Run answers, as the MuxerRun row shows with the text
    // tabled for -1011.
    std::vector<std::pair<std::wstring, std::wstring>> values; // custom parameter values
    // Changes made to the parameters or the files before the file is made. None keeps the
    // fixture's defaults.
    enum Setting
    {
        None,
        NoEncoder,
        Thumbnail,
        ThumbnailOnInput,
        BadPattern,
        EmptyFolder,
        FolderUnderAFile,
        OutputIsTheInput,
    } setting;
    // Expected box text, "" for none; %in, %out and %folder are filled in.
    const char* box;
    // Compared with the file's stored text once Fill has replaced its placeholders.
    const char* errorText;            // stored error text, also filled in
    // Each listed filter must end with Close then Reset. A filter not listed must have no logged
    // call at all, so an empty list means the failure came before any filter opened.
    std::vector<std::string> touched; // filters that must end closed and reset
};

// Adds nothing to the fixture; each row of the table below runs the one test as its own instance.
class BuildFailureTest : public ConverterFixture, public testing::WithParamInterface<BuildFailure>
{
};

// Replaces only the first occurrence of each placeholder, in the order %in, %out, %folder, and
// skips one the text lacks. For example, "Can not read '%in', unsupported format." with the input
// /t/in/clip.syn becomes "Can not read '/t/in/clip.syn', unsupported format.".
std::string Fill(std::string text, const std::string& in, const std::string& out,
                 const std::string& folder)
{
    // The first pair is spelled out as pair<string, string>, so the braced entries after it
    // convert to that type and the list has one element type.
    for (const auto& [key, value] :
         {std::pair{std::string("%in"), in}, {"%out", out}, {"%folder", folder}})
    {
        const size_t at = text.find(key);
        if (at != std::string::npos)
            text.replace(at, key.size(), value);
    }
    return text;
}

// Checks that a failed start reports once, with only its own box and text, gets no start from the
// listener, releases just the filters it opened, and leaves progress idle.
TEST_P(BuildFailureTest, FailsOnceWithItsBoxAndReleasesEveryTouchedFilter)
{
    const BuildFailure& c = GetParam();
    // Stays m_in in every case, because MakeFile always puts the file there, even when a setting
    // moves the output folder onto it.
    fs::path inputFolder = m_in;
    std::string inputName = "clip.syn";
    // Set before Start, because Start hands m_params to the converter.
    for (const auto& [name, value] : c.values)
        m_params.SetCustomValue(name, value);
    switch (c.setting)
    {
    case BuildFailure::NoEncoder:
        m_params.m_encoderPlugin = nullptr;
        break;
    case BuildFailure::Thumbnail:
        m_params.m_G_FileCreateThumb = 1;
        break;
    // The expected box is the same-name text, and the row lists source and muxer as touched. So
    // the clash with the thumbnail's name must be found only after both have been opened, and both
    // must still be released.
    case BuildFailure::ThumbnailOnInput:
        // The output goes beside the input, whose own name is what the thumbnail would take.
        m_params.m_G_FileCreateThumb = 1;
        m_params.m_G_OutFolder = m_in.wstring();
        inputName = "clip.THM";
        break;
    case BuildFailure::BadPattern:
        // No filter may be touched in this row, so the pattern is rejected before any filter
        // opens.
        m_params.m_G_Filename = L"%s_%d";
        break;
    case BuildFailure::EmptyFolder:
        // With no folder, the box and the stored text are the same sentence, and the %folder
        // placeholder fills in as "".
        m_params.m_G_OutFolder.clear();
        break;
    case BuildFailure::FolderUnderAFile:
        // A folder cannot be made inside a regular file.
        qvtest::WriteBytes(m_out / "file", "");
        // The expected box puts the system's reason on a new line. The stored text joins it with a
        // space and ends it with a period.
        m_params.m_G_OutFolder = (m_out / "file" / "sub").wstring();
        break;
    case BuildFailure::OutputIsTheInput:
        // The input sits in the output folder and has the output's extension.
        m_params.m_G_OutFolder = m_in.wstring();
        // With the folder at m_in and the extension .syn, the output path would be m_in/clip.syn,
        // the input itself.
        m_params.m_G_Ext = L".syn";
        break;
    case BuildFailure::None:
        break;
    }
    // Made after the switch, because ThumbnailOnInput renames the input to clip.THM.
    auto file = MakeFile(inputName, c.fileBody);
    const fs::path input = inputFolder / inputName;
    // Always named clip.qvs. Only the rows whose texts hold %out use it, and those keep the
    // fixture's .qvs extension.
    const fs::path output = fs::path(m_params.m_G_OutFolder) / "clip.qvs";
    Start();
    // Cleared after Start, so the calls checked below start from an empty log.
    Synth().ClearLog();

    // Any non-zero result counts as failure here; only the marks and reports below are checked
    // exactly.
    EXPECT_NE(m_converter.Convert(file.get()), 0);

    // Read after the switch, so it is "" for EmptyFolder and the path under the regular file for
    // FolderUnderAFile.
    const std::string folder = Text(m_params.m_G_OutFolder.c_str());
    const std::string box = c.box;
    // A row with an empty box expects no box at all, as for failures in SetParameter, Run or a
    // thrown exception.
    const std::vector<std::string> boxes =
        box.empty() ? std::vector<std::string>{}
                    : std::vector<std::string>{Fill(box, input.string(), output.string(), folder)};
    EXPECT_EQ(m_messages.Texts(), boxes);
    // Every box a failed start shows must be a plain error box with one OK button.
    for (const UserMessage& message : m_messages.Messages())
        EXPECT_EQ(message.style, wxOK | wxICON_ERROR);
    // Every failed start marks the file, with a text, before it is reported.
    EXPECT_EQ(file->failed, 1);
    EXPECT_EQ(Text(file->errorText), Fill(c.errorText, input.string(), output.string(), folder));
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
    EXPECT_EQ(m_listener.Started(), 0);

    // Walks the three synthetic filters through one log that all of them share.
    const auto log = Synth().ReadLog();
    for (const char* filter : {"source", "transform", "muxer"})
    {
        const auto calls = qvtest::CallsOf(log, filter);
        const bool touched =
            std::find(c.touched.begin(), c.touched.end(), filter) != c.touched.end();
        EXPECT_TRUE(touched ? EndsClosedAndReset(calls) : calls.empty())
            << filter << (touched ? " not released: " : " touched: ")
            << testing::PrintToString(qvtest::Operations(calls));
    }
    // Holds even where the output folder is the input's folder, as in ThumbnailOnInput and
    // OutputIsTheInput.
    EXPECT_EQ(qvtest::ReadBytes(input), c.fileBody);
    // A start that failed must leave no job running for progress to report.
    EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE);
}

// Each instance is named by its label, so a failing row shows as, for example,
// Converter/BuildFailureTest.FailsOnceWithItsBoxAndReleasesEveryTouchedFilter/SourceOpen.
INSTANTIATE_TEST_SUITE_P(
    Converter, BuildFailureTest,
    testing::Values(
        BuildFailure{"NoMuxer",
                     "",
                     {},
                     BuildFailure::NoEncoder,
                     "Loading converter filters failed. Did you install Quorvex plugins?",
                     kCatchAll,
                     {}},
        BuildFailure{"SourceOpen",
                     "fail=open\n",
                     {},
                     BuildFailure::None,
                     "Can not read '%in', unsupported format.",
                     kCatchAll,
                     {"source"}},
        BuildFailure{"MuxerSetParameter",
                     "",
                     {{L"synth_muxer_fail", L"setparam"}},
                     BuildFailure::None,
                     "",
                     kCatchAll,
                     {"source", "muxer"}},
        BuildFailure{"MuxerSetOutputFile",
                     "",
                     {{L"synth_muxer_fail", L"setoutput"}},
                     BuildFailure::None,
                     "Encoding to '%out' failed, please check whether the output file and the "
                     "encoding parameters are valid.",
                     kCatchAll,
                     {"source", "muxer"}},
        BuildFailure{"MuxerThumbnail",
                     "",
                     {{L"synth_muxer_fail", L"thumb"}},
                     BuildFailure::Thumbnail,
                     "Can not encode to '%out', unsupported format.",
                     kCatchAll,
                     {"source", "muxer"}},
        BuildFailure{"ThumbnailOnInput",
                     "",
                     {},
                     BuildFailure::ThumbnailOnInput,
                     "The output file has the same name with the input file, please give a "
                     "different output folder.",
                     kCatchAll,
                     {"source", "muxer"}},
        BuildFailure{"TransformSetParameter",
                     "",
                     {{L"synth_transform_fail", L"setparam"}},
                     BuildFailure::None,
                     "",
                     kCatchAll,
                     {"source", "muxer", "transform"}},
        BuildFailure{"NoPinsToConnect",
                     "video=none\naudio=none\n",
                     {},
                     BuildFailure::None,
                     kCreateStream,
                     kCreateStream,
                     {"source", "muxer", "transform"}},
        BuildFailure{"MuxerRun",
                     "",
                     {{L"synth_muxer_fail", L"run:-1011"}},
                     BuildFailure::None,
                     "",
                     "Open audio codec failed, please check your output settings.",
                     {"source", "muxer", "transform"}},
        BuildFailure{"TransformRun",
                     "",
                     {{L"synth_transform_fail", L"run:-2001"}},
                     BuildFailure::None,
                     "",
                     "Create encoding profile failed, please check your output settings.",
                     {"source", "muxer", "transform"}},
        BuildFailure{"SourceThrows",
                     "fail=throw\n",
                     {},
                     BuildFailure::None,
                     "",
                     kCatchAll,
                     {"source", "muxer", "transform"}},
        BuildFailure{"BadPattern",
                     "",
                     {},
                     BuildFailure::BadPattern,
                     "The output file name '%s_%d' is invalid, please check your output "
                     "settings.",
                     kCatchAll,
                     {}},
        BuildFailure{"EmptyFolder",
                     "",
                     {},
                     BuildFailure::EmptyFolder,
                     "Please enter an output folder.",
                     "Please enter an output folder.",
                     {}},
        BuildFailure{"FolderUnderAFile",
                     "",
                     {},
                     BuildFailure::FolderUnderAFile,
                     "Create output folder '%folder' failed.\nNot a directory",
                     "Create output folder '%folder' failed. Not a directory.",
                     {}},
        BuildFailure{
            "OutputIsTheInput", "", {}, BuildFailure::OutputIsTheInput, kSameName, kSameName, {}}),
    [](const testing::TestParamInfo<BuildFailure>& instance)
    { return std::string(instance.param.label); });

// One tabled failure code and the text the converter must store for it.
struct CodeCase
{
    int code;
    const char* text;
};

class ErrorCodeTest : public ConverterFixture, public testing::WithParamInterface<CodeCase>
{
};

// The file's control line "fail=run:<code>" makes the synthetic chain's Run fail with that code.
// The test checks that the stored text comes from the code table and that no box is shown.
TEST_P(ErrorCodeTest, RunFailureStoresTheCodesText)
{
    const CodeCase& c = GetParam();
    auto file = MakeFile("clip.syn", "fail=run:" + std::to_string(c.code) + "\n");
    Start();

    EXPECT_EQ(m_converter.Convert(file.get()), -1);
    EXPECT_EQ(file->failed, 1);
    EXPECT_EQ(Text(file->errorText), c.text);
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
    EXPECT_TRUE(m_messages.Texts().empty());
}

// Shared by the audio rows, which carry the same sentence as their video counterpart with "audio"
// in its place.
const char* const kAudioMissing = "Can not find the audio codec or codec parameters were not "
                                  "corret, please check your output settings.";
const char* const kVideoMissing = "Can not find the video codec or codec parameters were not "
                                  "corret, please check your output settings.";

// Codes outside the table, negative or positive, fall back to the catch-all. Neighbouring codes
// such as -801 and -802 share one text.
INSTANTIATE_TEST_SUITE_P(
    Converter, ErrorCodeTest,
    testing::Values(
        CodeCase{-10000, "The output format is invalid, please check your output settings."},
        CodeCase{-2001, "Create encoding profile failed, please check your output settings."},
        CodeCase{-1011, "Open audio codec failed, please check your output settings."},
        CodeCase{-1012, "Open audio codec failed, please check your output settings."},
        CodeCase{-1010, kAudioMissing},
        CodeCase{-1001, "Open video codec failed, please check your output settings."},
        CodeCase{-1002, "Open video codec failed, please check your output settings."},
        CodeCase{-1000, kVideoMissing},
        CodeCase{-801, "Open codec failed, please check your output settings."},
        CodeCase{-802, "Open codec failed, please check your output settings."},
        CodeCase{-800, "Can not find the codec, please check your output settings."},
        CodeCase{-10001, kCatchAll}, CodeCase{-100, kCatchAll}, CodeCase{-1, kCatchAll},
        CodeCase{-803, kCatchAll}, CodeCase{7, kCatchAll}),
    [](const testing::TestParamInfo<CodeCase>& instance)
    {
        // Test names allow only letters, digits and underscores, so a minus sign becomes "Minus".
        // For example, -1011 gives "Minus1011", and 7 gives "7".
        const int code = instance.param.code;
        return (code < 0 ? "Minus" : "") + std::to_string(std::abs(code));
    });

// The chain starts and then fails while streaming. Convert answers 0 because the job began, and
// the failure arrives later through the listener. With no cause given, the file is neither marked
// failed nor given a text, and no box is shown.
TEST_F(ConverterFixture, StreamingFailureFailsWithoutText)
{
    auto file = MakeFile("clip.syn", "fail=stream\n");
    Start();

    EXPECT_EQ(m_converter.Convert(file.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
    EXPECT_EQ(m_listener.Started(), 1);
    EXPECT_EQ(file->failed, 0);
    EXPECT_EQ(Text(file->errorText), "");
    EXPECT_TRUE(m_messages.Texts().empty());
}

// A 200 ms synthetic file gives 5 video samples. The merged test below relies on the same rate:
// 200, 400 and 600 ms give 5, 10 and 15.
TEST_F(ConverterFixture, OrdinaryJobCompletesAndStopClosesTheMuxerAgain)
{
    auto file = MakeFile("clip.syn", "duration_ms=200\n");
    Start();

    ASSERT_EQ(m_converter.Convert(file.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_DONE});
    EXPECT_EQ(m_listener.Started(), 1);
    EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE);

    // Clears the log so it holds only the calls Stop makes.
    Synth().ClearLog();
    EXPECT_EQ(m_converter.Stop(), 0);
    // The muxer is still held after a done job. Stop must ask its state, then close and reset it,
    // with no other call.
    EXPECT_EQ(qvtest::Operations(qvtest::CallsOf(Synth().ReadLog(), "muxer")),
              (std::vector<std::string>{"GetState", "Close", "Reset"}));
    const auto output = ReadOutput(m_out / "clip.qvs");
    EXPECT_EQ(output.video, 5);
    EXPECT_TRUE(output.ended);
}

// Overwriting replaces an existing output, but only once the new conversion can start.
TEST_F(ConverterFixture, OverwriteReplacesTheOldOutputOnlyWhenTheSourceOpens)
{
    // The existing output must survive a failed start, so it is written before the unreadable
    // attempt.
    qvtest::WriteBytes(m_out / "clip.qvs", "old output");
    auto unreadable = MakeFile("clip.syn", "fail=open\n");
    Start();

    EXPECT_NE(m_converter.Convert(unreadable.get()), 0);
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
    EXPECT_EQ(qvtest::ReadBytes(m_out / "clip.qvs"), "old output");

    auto readable = MakeFile("clip.syn", "duration_ms=200\n");
    // A fresh Start begins a new run for the readable file.
    Start();
    ASSERT_EQ(m_converter.Convert(readable.get()), 0);
    // Waits for two finishes, because the failed start already reported one.
    ASSERT_TRUE(m_listener.WaitFinished(2));
    EXPECT_EQ(m_listener.Finished().back(), MM_CONVERT_DONE);
    // Stopped before the output is read, so the END line has been written.
    m_converter.Stop();
    const auto output = ReadOutput(m_out / "clip.qvs");
    EXPECT_TRUE(output.wellFormed);
    EXPECT_TRUE(output.ended);
}

// What the converter says it handed the muxer is the file it wrote: the numbered name taken
// beside an older output, its thumbnail, the merged output for every later file, and nothing
// for a file whose source did not open.
TEST_F(ConverterFixture, JobPathsAreThePathsTheMuxerWrote)
{
    // Without overwrite, the existing a.qvs forces the numbered name a[1].qvs and the thumbnail
    // a[1].THM. Merge keeps that one output for the second file.
    m_params.m_G_Overwrite = 0;
    m_params.m_G_FileCreateThumb = 1;
    m_params.m_G_Merge = 1;
    qvtest::WriteBytes(m_out / "a.qvs", "older output");
    auto unreadable = MakeFile("x.syn", "fail=open\n");
    auto first = MakeFile("a.syn", "duration_ms=200\n");
    auto second = MakeFile("b.syn", "duration_ms=200\n");
    Start();
    EXPECT_TRUE(m_converter.GetOutputPath().empty());

    // A source that does not open leaves both paths empty, so a failed first file reports no
    // output.
    EXPECT_EQ(m_converter.Convert(unreadable.get()), -1);
    EXPECT_TRUE(m_converter.GetOutputPath().empty());
    EXPECT_TRUE(m_converter.GetThumbnailPath().empty());

    Start();
    const wxString output = wxString((m_out / "a[1].qvs").wstring());
    const wxString thumbnail = wxString((m_out / "a[1].THM").wstring());
    for (MediaFileInfo* file : {first.get(), second.get()})
    {
        ASSERT_EQ(m_converter.Convert(file), 0);
        EXPECT_EQ(m_converter.GetOutputPath(), output);
        EXPECT_EQ(m_converter.GetThumbnailPath(), thumbnail);
        // Waits for this file's finish before the next file, because a merged run appends only
        // after the previous file is done.
        ASSERT_TRUE(m_listener.WaitFinished(m_listener.Finished().size() + 1));
    }
    EXPECT_EQ(m_converter.Stop(), 0);
    EXPECT_EQ(m_converter.GetOutputPath(), output) << "kept once the job has ended";
    EXPECT_TRUE(ReadOutput(m_out / "a[1].qvs").ended);
    EXPECT_EQ(qvtest::ReadBytes(m_out / "a.qvs"), "older output");

    // ResetRun is what clears the paths; Stop alone keeps them.
    m_converter.ResetRun();
    EXPECT_TRUE(m_converter.GetOutputPath().empty());
    EXPECT_TRUE(m_converter.GetThumbnailPath().empty());
}

TEST_F(ConverterFixture, MergedRunWritesOneFile)
{
    m_params.m_G_Merge = 1;
    auto first = MakeFile("a.syn", "duration_ms=200\n");
    auto second = MakeFile("b.syn", "duration_ms=400\n");
    auto third = MakeFile("c.syn", "duration_ms=600\n");
    Start();
    Synth().ClearLog();

    // Counts the finishes expected so far, so each file waits only for its own.
    size_t done = 0;
    for (MediaFileInfo* file : {first.get(), second.get(), third.get()})
    {
        ASSERT_EQ(m_converter.Convert(file), 0);
        ASSERT_TRUE(m_listener.WaitFinished(++done));
        // Between files the output stays open, but no job runs, so progress is idle.
        EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE);
    }
    EXPECT_EQ(m_listener.Finished(), std::vector<int>(3, MM_CONVERT_DONE));
    // The output stays open until the run is stopped.
    EXPECT_FALSE(ReadOutput(m_out / "a.qvs").ended);
    EXPECT_EQ(m_converter.Stop(), 0);

    // The whole merged run leaves exactly one file in the output folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_out), fs::directory_iterator()), 1);
    const auto output = ReadOutput(m_out / "a.qvs");
    EXPECT_TRUE(output.wellFormed);
    EXPECT_TRUE(output.ended);
    // 200, 400 and 600 ms give 5, 10 and 15 video samples, all appended to one output.
    EXPECT_EQ(output.video, 5 + 10 + 15);
    EXPECT_GT(output.audio, 0);
    // The END line's counts must match the samples counted, so the output was finished once, after
    // every file.
    EXPECT_EQ(output.endVideo, output.video);
    EXPECT_EQ(output.endAudio, output.audio);

    const auto muxerCalls = qvtest::Operations(qvtest::CallsOf(Synth().ReadLog(), "muxer"));
    // One SetOutputFile and one Close over the whole run: the later files were appended to the
    // held muxer, not opened anew.
    EXPECT_EQ(std::count(muxerCalls.begin(), muxerCalls.end(), "SetOutputFile"), 1);
    EXPECT_EQ(std::count(muxerCalls.begin(), muxerCalls.end(), "Close"), 1);
}

// A merged run whose first file never got an output has nothing to append to: the next file
// begins the output afresh, under its own name.
TEST_F(ConverterFixture, MergedRunAfterAFailedFirstFileBeginsItsOutputWithTheNext)
{
    m_params.m_G_Merge = 1;
    auto unreadable = MakeFile("a.syn", "fail=open\n");
    auto second = MakeFile("b.syn", "duration_ms=200\n");
    Start();

    EXPECT_EQ(m_converter.Convert(unreadable.get()), -1);
    ASSERT_EQ(m_converter.Convert(second.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(2));
    EXPECT_EQ(m_listener.Finished(), (std::vector<int>{MM_CONVERT_FAILED, MM_CONVERT_DONE}));
    // The output takes the name of the first file that got one, b, not a.
    EXPECT_EQ(m_converter.GetOutputPath(), wxString((m_out / "b.qvs").wstring()));
    EXPECT_EQ(m_converter.Stop(), 0);
    const auto output = ReadOutput(m_out / "b.qvs");
    EXPECT_TRUE(output.wellFormed);
    EXPECT_TRUE(output.ended);
    EXPECT_EQ(output.video, 5);
    // The failed first file must leave no output under its own name.
    EXPECT_FALSE(fs::exists(m_out / "a.qvs"));
}

// A next file that cannot be appended fails alone: the held muxer is not released with it,
// and the final Stop still finishes the output with what came before.
struct AppendFailure
{
    // Each row's name, which also names the test instance.
    const char* name;
    // The second file's control lines, which make its append fail.
    const char* fileBody;
    // The text the second file must store.
    const char* errorText;
};

class MergeAppendFailureTest : public ConverterFixture,
                               public testing::WithParamInterface<AppendFailure>
{
};

// The first file is done before the log is cleared, so only the second file's calls are checked.
// Its source must be released, the held muxer must not be closed, and Stop then finishes the
// output with the first file's 5 samples.
TEST_P(MergeAppendFailureTest, HeldMuxerSurvivesAndStopFinishesTheOutput)
{
    m_params.m_G_Merge = 1;
    auto first = MakeFile("a.syn", "duration_ms=200\n");
    auto second = MakeFile("b.syn", GetParam().fileBody);
    Start();

    ASSERT_EQ(m_converter.Convert(first.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    Synth().ClearLog();

    EXPECT_EQ(m_converter.Convert(second.get()), -1);
    EXPECT_EQ(m_listener.Finished(), (std::vector<int>{MM_CONVERT_DONE, MM_CONVERT_FAILED}));
    EXPECT_EQ(second->failed, 1);
    EXPECT_EQ(Text(second->errorText), GetParam().errorText);
    const auto log = Synth().ReadLog();
    const auto muxerCalls = qvtest::Operations(qvtest::CallsOf(log, "muxer"));
    EXPECT_EQ(std::count(muxerCalls.begin(), muxerCalls.end(), "Close"), 0)
        << testing::PrintToString(muxerCalls);
    EXPECT_TRUE(EndsClosedAndReset(qvtest::CallsOf(log, "source")));

    EXPECT_EQ(m_converter.Stop(), 0);
    const auto output = ReadOutput(m_out / "a.qvs");
    EXPECT_TRUE(output.wellFormed);
    EXPECT_TRUE(output.ended);
    EXPECT_EQ(output.video, 5);
}

// One row fails at the source's open and one has no streams to connect; both store different
// texts.
INSTANTIATE_TEST_SUITE_P(Converter, MergeAppendFailureTest,
                         testing::Values(AppendFailure{"SourceOpen", "fail=open\n", kCatchAll},
                                         AppendFailure{"NoPinsToConnect",
                                                       "video=none\naudio=none\n", kCreateStream}),
                         [](const testing::TestParamInfo<AppendFailure>& instance)
                         { return std::string(instance.param.name); });

// Every enabled stream the source has must reach the muxer: a chain that connects only some of
// them fails with a text that names the stream, rather than leaving one out and calling the
// file done. A disabled stream, or one the file does not have, may stay unconnected.
struct StreamCase
{
    const char* label;
    const char* fileBody;
    // Handed to synth_muxer_refuse; "" refuses nothing.
    const wchar_t* refused; // the muxer input that turns connections away, "" for none
    int videoEnable;
    int audioEnable;
    // When set, the file must fail before it starts, with this text as both box and stored text,
    // and no sample may reach the output.
    const char* failure; // %in is the input; null when the file converts
    bool video;          // the output holds video samples
    bool audio;          // ... and audio samples
};

// Lets gtest print a row by its label rather than as raw bytes.
void PrintTo(const StreamCase& c, std::ostream* out)
{
    *out << c.label;
}

class StreamConnectionTest : public ConverterFixture, public testing::WithParamInterface<StreamCase>
{
};

TEST_P(StreamConnectionTest, EveryEnabledStreamOfTheSourceIsConnected)
{
    const StreamCase& c = GetParam();
    // The stream switches decide whether a refused stream counts. A disabled stream may stay
    // unconnected.
    m_params.m_V_Enable = c.videoEnable;
    m_params.m_A_Enable = c.audioEnable;
    m_params.SetCustomValue(L"synth_muxer_refuse", c.refused);
    auto file = MakeFile("clip.syn", c.fileBody);
    const std::string input = (m_in / "clip.syn").string();
    Start();
    Synth().ClearLog();

    // A refused enabled stream fails the start. All three filters had been opened, so each must
    // end closed and reset.
    if (c.failure)
    {
        // Only %in appears in these texts, so the other placeholders get "".
        const std::string text = Fill(c.failure, input, "", "");
        EXPECT_EQ(m_converter.Convert(file.get()), -1);
        EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
        EXPECT_EQ(m_listener.Started(), 0);
        EXPECT_EQ(file->failed, 1);
        EXPECT_EQ(Text(file->errorText), text);
        EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{text});
        const auto log = Synth().ReadLog();
        for (const char* filter : {"source", "transform", "muxer"})
            EXPECT_TRUE(EndsClosedAndReset(qvtest::CallsOf(log, filter))) << filter;
        // Neither video nor audio samples may have been written for a start that failed.
        EXPECT_EQ(ReadOutput(m_out / "clip.qvs").video + ReadOutput(m_out / "clip.qvs").audio, 0);
        return;
    }
    ASSERT_EQ(m_converter.Convert(file.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_DONE});
    EXPECT_EQ(m_converter.Stop(), 0);
    EXPECT_TRUE(m_messages.Texts().empty());
    const auto output = ReadOutput(m_out / "clip.qvs");
    EXPECT_TRUE(output.ended);
    // Compares whether samples are present, not how many, for each stream the row expects in the
    // output.
    EXPECT_EQ(output.video > 0, c.video);
    EXPECT_EQ(output.audio > 0, c.audio);
}

const char* const kVideoRefused =
    "Can not convert the video stream of '%in', please check your video settings.";
const char* const kAudioRefused =
    "Can not convert the audio stream of '%in', please check your audio settings.";

// VideoRefusedWithoutSound fails even though audio is absent. RefusedVideoTheFileHasNot converts,
// because the file has no video stream to refuse.
INSTANTIATE_TEST_SUITE_P(
    Converter, StreamConnectionTest,
    testing::Values(StreamCase{"BothConnect", "duration_ms=200\n", L"", 1, 1, nullptr, true, true},
                    StreamCase{"VideoRefused", "duration_ms=200\n", L"video", 1, 1, kVideoRefused,
                               false, false},
                    StreamCase{"AudioRefused", "duration_ms=200\n", L"audio", 1, 1, kAudioRefused,
                               false, false},
                    StreamCase{"VideoRefusedWithoutSound", "duration_ms=200\naudio=none\n",
                               L"video", 1, 1, kVideoRefused, false, false},
                    StreamCase{"RefusedVideoDisabled", "duration_ms=200\n", L"video", 0, 1, nullptr,
                               false, true},
                    StreamCase{"RefusedAudioDisabled", "duration_ms=200\n", L"audio", 1, 0, nullptr,
                               true, false},
                    StreamCase{"RefusedVideoTheFileHasNot", "duration_ms=200\nvideo=none\n",
                               L"video", 1, 1, nullptr, false, true}),
    [](const testing::TestParamInfo<StreamCase>& instance)
    { return std::string(instance.param.label); });

// A merged run never reads what it is writing: a next file that is the merged output or its
// thumbnail fails with the same-name text, and Stop finishes the output with what came before.
struct OwnOutputCase
{
    const char* name;
    // Named inside the output folder: a.qvs is the merged output's own name, and a.THM its
    // thumbnail's.
    const char* next; // the next file, in the output folder
};

void PrintTo(const OwnOutputCase& c, std::ostream* out)
{
    *out << c.name;
}

class MergeOwnOutputTest : public ConverterFixture,
                           public testing::WithParamInterface<OwnOutputCase>
{
};

// Thumbnails are on, so both the output and its thumbnail are files the merged run writes.
TEST_P(MergeOwnOutputTest, NextFileThatIsTheOutputFails)
{
    m_params.m_G_Merge = 1;
    m_params.m_G_FileCreateThumb = 1;
    auto first = MakeFile("a.syn", "duration_ms=200\n");
    // Probed while it still held a synthetic file; the first file then writes over it.
    auto next = Synth().MakeFile(m_out / GetParam().next, "duration_ms=200\n");
    Start();

    ASSERT_EQ(m_converter.Convert(first.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    // The clash must be found at start: the next file fails at once with the same-name text, both
    // stored and shown.
    EXPECT_EQ(m_converter.Convert(next.get()), -1);
    EXPECT_EQ(m_listener.Finished(), (std::vector<int>{MM_CONVERT_DONE, MM_CONVERT_FAILED}));
    EXPECT_EQ(next->failed, 1);
    EXPECT_EQ(Text(next->errorText), kSameName);
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{kSameName});

    // Stop still answers 0. Only the next file failed; the output was finished with the first
    // file's samples.
    EXPECT_EQ(m_converter.Stop(), 0);
    // A run with a failed file replaces nothing: the output takes a free name beside the file
    // that was listed.
    const auto output = ReadOutput(m_converter.GetOutputPath().ToStdWstring());
    EXPECT_TRUE(output.wellFormed);
    EXPECT_TRUE(output.ended);
    EXPECT_EQ(output.video, 5);
}

// One row names the merged output and one its thumbnail.
INSTANTIATE_TEST_SUITE_P(Converter, MergeOwnOutputTest,
                         testing::Values(OwnOutputCase{"Output", "a.qvs"},
                                         OwnOutputCase{"Thumbnail", "a.THM"}),
                         [](const testing::TestParamInfo<OwnOutputCase>& instance)
                         { return std::string(instance.param.name); });

// The output folder, or the output itself, is removed while the run writes into it: the file
// whose output is gone fails and says so, never "done" without an output. The removal happens
// once the chain runs (or, in a merged run, before the next file or before the output is
// finished), so before the job can end. A merged run goes on to its second file only when the
// first was done, as the conversion list does.
struct RemovedOutputCase
{
    const char* label;
    bool merge;
    enum When
    {
        WhileTheFileRuns,  // the first file
        BeforeTheNextFile, // merge: after the first file, before the second
        BeforeTheEnd,      // merge: after the last file, before the output is finished
    } when;
    // true removes the whole folder; false removes only the file being written, wherever it is at
    // that moment.
    bool folder; // the folder goes, or only the output file
    std::vector<int> finished;
    // Index into the first and second files; every other file must keep failed at 0 and an empty
    // text.
    int failedFile;                 // the file whose text says what went away
    // 0 or -1. Every merged row expects -1, since its final Stop cannot finish an output whose
    // folder or file is gone.
    int stopResult;                 // of the run's final Stop, which finishes a merged output
    // Rows that leave it out hand "" to the synthetic muxer, so it fails at no step.
    const wchar_t* muxerFail = L""; // synth_muxer_fail
};

// Lets gtest print a row by its label rather than as raw bytes.
void PrintTo(const RemovedOutputCase& c, std::ostream* out)
{
    *out << c.label;
}

class RemovedOutputTest : public ConverterFixture,
                          public testing::WithParamInterface<RemovedOutputCase>
{
};

// Removes the file a job is writing: the output's name in the job's hidden working folder
// (".<name>.<six letters or digits>.qvpart") until it is put in place, then the output itself.
void RemoveWrittenOutput(const fs::path& output)
{
    // fs::remove answers false, without throwing, for a path that does not exist. So either step
    // may find nothing, and the function works both before and after the output is put in place.
    fs::remove(output);
    const std::string prefix = "." + output.filename().string() + ".";
    for (const auto& entry : fs::directory_iterator(output.parent_path()))
    {
        // Only folders whose names start with "." plus the output's name plus "." are searched,
        // for example .a.qvs.<suffix>.qvpart; the suffix itself is not checked.
        if (entry.is_directory() && entry.path().filename().string().rfind(prefix, 0) == 0)
            fs::remove(entry.path() / output.filename());
    }
}

TEST_P(RemovedOutputTest, TheFileFailsSayingWhatWentAway)
{
    const RemovedOutputCase& c = GetParam();
    // The test never makes this folder, so the converter makes it for the first file.
    const fs::path folder = m_out / "sub";
    const fs::path output = folder / "a.qvs";
    m_params.m_G_OutFolder = folder.wstring();
    m_params.m_G_Merge = c.merge ? 1 : 0;
    m_params.SetCustomValue(L"synth_muxer_fail", c.muxerFail);
    // The void cast gives both branches of the conditional the same type, since remove_all returns
    // a count.
    auto remove = [&] { c.folder ? void(fs::remove_all(folder)) : RemoveWrittenOutput(output); };
    const std::string text =
        c.folder ? "The output folder '" + folder.string() + "' was removed during the conversion."
                 : "The output file '" + output.string() + "' was removed during the conversion.";
    auto first = MakeFile("a.syn", "duration_ms=200\n");
    auto second = MakeFile("b.syn", "duration_ms=200\n");
    Start();

    // onStarted runs when the listener reports the job's start, so the removal falls while the
    // chain runs and before the job can end.
    if (c.when == RemovedOutputCase::WhileTheFileRuns)
        m_listener.onStarted = remove;
    ASSERT_EQ(m_converter.Convert(first.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    // Cleared so a merged second file does not trigger the removal again.
    m_listener.onStarted = nullptr;
    // The second file runs only after a done first file. In MergedFolderWhileTheFirstRuns the
    // first fails, so only one finish is expected.
    if (c.merge && m_listener.Finished().back() == MM_CONVERT_DONE)
    {
        if (c.when == RemovedOutputCase::BeforeTheNextFile)
            remove();
        // The result is not checked: after the folder goes, Convert may fail at start, and what
        // counts is the finishes and texts checked below.
        m_converter.Convert(second.get());
        ASSERT_TRUE(m_listener.WaitFinished(2));
        if (c.when == RemovedOutputCase::BeforeTheEnd)
            remove();
    }
    // In a merged run this Stop finishes the output, so its result tells whether the output could
    // still be finished.
    EXPECT_EQ(m_converter.Stop(), c.stopResult);

    EXPECT_EQ(m_listener.Finished(), c.finished);
    const std::vector<MediaFileInfo*> files = {first.get(), second.get()};
    for (size_t i = 0; i < files.size(); ++i)
    {
        // Only the file at failedFile may be marked, and only with the removal text for the folder
        // or the file.
        const bool failed = int(i) == c.failedFile;
        EXPECT_EQ(files[i]->failed, failed ? 1 : 0) << i;
        EXPECT_EQ(Text(files[i]->errorText), failed ? text : "") << i;
    }
}

// Short aliases that keep the rows below readable.
constexpr int kDone = MM_CONVERT_DONE;
constexpr int kFailed = MM_CONVERT_FAILED;

// Take MergedFolderBeforeTheEnd: both files finish done, the folder goes before Stop, Stop answers
// -1, and the second file, index 1, carries the folder text. FolderWhileTheMuxerFails also makes
// the muxer fail at receive, yet the stored text must still name the removed folder.
INSTANTIATE_TEST_SUITE_P(Converter, RemovedOutputTest,
                         testing::Values(RemovedOutputCase{"FolderWhileTheFileRuns",
                                                           false,
                                                           RemovedOutputCase::WhileTheFileRuns,
                                                           true,
                                                           {kFailed},
                                                           0,
                                                           0},
                                         RemovedOutputCase{"OutputWhileTheFileRuns",
                                                           false,
                                                           RemovedOutputCase::WhileTheFileRuns,
                                                           false,
                                                           {kFailed},
                                                           0,
                                                           0},
                                         RemovedOutputCase{"FolderWhileTheMuxerFails",
                                                           false,
                                                           RemovedOutputCase::WhileTheFileRuns,
                                                           true,
                                                           {kFailed},
                                                           0,
                                                           0,
                                                           L"receive"},
                                         RemovedOutputCase{"MergedFolderWhileTheFirstRuns",
                                                           true,
                                                           RemovedOutputCase::WhileTheFileRuns,
                                                           true,
                                                           {kFailed},
                                                           0,
                                                           -1},
                                         RemovedOutputCase{"MergedFolderBeforeTheNextFile",
                                                           true,
                                                           RemovedOutputCase::BeforeTheNextFile,
                                                           true,
                                                           {kDone, kFailed},
                                                           1,
                                                           -1},
                                         RemovedOutputCase{"MergedFolderBeforeTheEnd",
                                                           true,
                                                           RemovedOutputCase::BeforeTheEnd,
                                                           true,
                                                           {kDone, kDone},
                                                           1,
                                                           -1},
                                         RemovedOutputCase{"MergedOutputBeforeTheEnd",
                                                           true,
                                                           RemovedOutputCase::BeforeTheEnd,
                                                           false,
                                                           {kDone, kDone},
                                                           1,
                                                           -1}),
                         [](const testing::TestParamInfo<RemovedOutputCase>& instance)
                         { return std::string(instance.param.label); });

// With no job ever started, progress must read idle, not unknown or zero.
TEST_F(ConverterFixture, ProgressIsIdleBeforeAnyJob)
{
    EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE);
}

// Runs a job that stays running once everything is pushed, and waits until progress settles.
class ProgressTest : public ConverterFixture
{
protected:
    // Polls progress every millisecond, up to 20000 times, and stops at the first value exactly
    // equal to settled. It returns every value seen, so the caller checks the last one to learn
    // whether settled was reached.
    std::vector<double> RunUntil(MediaFileInfo* file, double settled)
    {
        Start();
        EXPECT_EQ(m_converter.Convert(file), 0);
        std::vector<double> seen;
        for (int i = 0; i < 20000; ++i)
        {
            seen.push_back(m_converter.GetProgress());
            if (seen.back() == settled)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return seen;
    }
    // Each progress job must stop cleanly and bring progress back to idle.
    void TearDown() override
    {
        EXPECT_EQ(m_converter.Stop(), 0);
        EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE);
    }
};

TEST_F(ProgressTest, PacedJobReportsTheMuxersShareOfTheRange)
{
    auto file = MakeFile("clip.syn", "duration_ms=400\npace_us=10000\nblock=1\n");
    file->rangeStart = 0;
    file->rangeEnd = 400000;
    const auto seen = RunUntil(file.get(), 100.0);
    ASSERT_EQ(seen.back(), 100.0);
    // Unknown until the muxer has a sample; then the end of its latest sample over the range
    // (which may step back when an audio buffer ends before the video frame before it).
    for (double value : seen)
    {
        if (value == static_cast<double>(MM_PROGRESS_UNKNOWN))
            continue;
        EXPECT_TRUE(value > 0 && value <= 100) << value;
        // Turns a percentage back into time within the 400000 range. Each value must land on a
        // multiple of 20000; for example, 55 gives 220000, which is 11 × 20000.
        const double written = value * 400000 / 100;
        EXPECT_NEAR(written, std::round(written / 20000) * 20000, 1e-6) << value;
    }
}

TEST_F(ProgressTest, RangeIsMeasuredFromItsStartAndNotCapped)
{
    auto file = MakeFile("clip.syn", "duration_ms=1000\nblock=1\n");
    // The range runs from 200000 to 600000, so it is 400000 long. Progress is 600000 / 400000 ×
    // 100 = 150, which must come through above 100.
    file->rangeStart = 200000;
    file->rangeEnd = 600000;
    // The muxer's time is the end of its last sample, 600000, over a range of 400000.
    EXPECT_EQ(RunUntil(file.get(), 150.0).back(), 150.0);
}

TEST_F(ProgressTest, OpenEndIsUnknown)
{
    auto file = MakeFile("clip.syn", "duration_ms=200\nblock=1\n");
    // MakeFile leaves the range open-ended, and progress reads unknown, checked right after
    // Convert.
    ASSERT_EQ(file->rangeEnd, MM_TIME_NONE);
    Start();
    ASSERT_EQ(m_converter.Convert(file.get()), 0);
    EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_UNKNOWN);
}

TEST_F(ProgressTest, EmptyRangeIsIdle)
{
    auto file = MakeFile("clip.syn", "duration_ms=200\nblock=1\n");
    file->rangeStart = 100000;
    // A range whose start equals its end gives idle, not a percentage.
    file->rangeEnd = 100000;
    Start();
    ASSERT_EQ(m_converter.Convert(file.get()), 0);
    EXPECT_EQ(m_converter.GetProgress(), MM_PROGRESS_IDLE);
}
} // namespace
