// Failures whose cause the system knows: a muxer that reports a system error number with its
// failure (a full disk), and a decoder that leaves the reason it cannot read a file. The
// stored text says that cause, the code table's own texts stay for their codes, and a cause
// belongs to its one job.
#include "tests/converter/ConverterFixture.h"

#include <cerrno>
#include <cstring>

namespace
{
using qvtest::ConverterFixture;
using qvtest::Text;

constexpr const char* kCatchAll = "Unkown exeption, please check your output settings.";

std::string WriteFailure(int error)
{
    return std::string("Writing the output file failed: ") + std::strerror(error) + ".";
}

// The synthetic muxer, failing the way a muxer whose disk filled up fails: it tells the graph
// the system error number along with the failure, in Run, after Run, or in Stop.
class CauseMuxer final : public IMMFilter, public IMMMuxerFilter
{
public:
    enum class Fails
    {
        Nothing,
        Run,       // Run answers m_runCode
        Streaming, // Run succeeds, the job fails at once
        Stop,      // a running muxer's Stop fails
    };

    explicit CauseMuxer(IMMFilter* inner)
        : m_filter(inner), m_muxer(dynamic_cast<IMMMuxerFilter*>(inner))
    {
    }

    Fails m_fails = Fails::Nothing;
    int m_runCode = MM_E_OTHER;
    int m_cause = ENOSPC;

    int SetGraph(IMMGraphManager* graph) override
    {
        m_graph = graph;
        return m_filter->SetGraph(graph);
    }
    int Run() override
    {
        if (m_fails == Fails::Run)
        {
            Report();
            return m_runCode;
        }
        const int result = m_filter->Run();
        if (m_fails == Fails::Streaming)
            Report();
        return result;
    }
    int Stop() override
    {
        const bool running = m_filter->GetState() != MM_STATE_STOPPED;
        const int result = m_filter->Stop();
        if (m_fails != Fails::Stop || !running)
            return result;
        Report();
        return MM_E_OTHER;
    }
    int GetState() override { return m_filter->GetState(); }
    int Reset() override { return m_filter->Reset(); }
    int Close() override { return m_filter->Close(); }
    int Pause() override { return m_filter->Pause(); }
    int GetPinCount(int* count) override { return m_filter->GetPinCount(count); }
    int GetPin(int index, IMMPin** pin) override { return m_filter->GetPin(index, pin); }
    int GetGraph(IMMGraphManager** graph) override { return m_filter->GetGraph(graph); }

    int SetOutputFile(const wchar_t* path) override { return m_muxer->SetOutputFile(path); }
    int SetThumbnailFile(const wchar_t* path) override { return m_muxer->SetThumbnailFile(path); }
    int SetParameter(IMMAVParameter* params) override { return m_muxer->SetParameter(params); }
    int64_t GetCurrentTime() override { return m_muxer->GetCurrentTime(); }

private:
    void Report()
    {
        if (m_graph)
            m_graph->Notify(MM_FILTER_MUXER, MM_NOTIFY_STREAM_ERROR, m_cause, 0);
    }

    IMMFilter* m_filter;
    IMMMuxerFilter* m_muxer;
    IMMGraphManager* m_graph = nullptr;
};

class ConverterCauseTest : public ConverterFixture
{
protected:
    ConverterCauseTest()
    {
        m_entry.m_muxerFilter = &m_muxer;
        m_params.m_encoderPlugin = &m_entry;
    }
    ~ConverterCauseTest() override
    {
        m_converter.Stop();
        m_entry.m_muxerFilter = nullptr;
    }

    CauseMuxer m_muxer{Synth().muxer->m_muxerFilter};
    CPluginEntry m_entry{"/cause/plugin.config"};
};

TEST_F(ConverterCauseTest, AFailedRunStoresTheCauseInsteadOfTheCatchAll)
{
    m_muxer.m_fails = CauseMuxer::Fails::Run;
    auto file = MakeFile("clip.syn", "duration_ms=200\n");
    Start();

    EXPECT_EQ(m_converter.Convert(file.get()), -1);
    EXPECT_EQ(file->failed, 1);
    EXPECT_EQ(Text(file->errorText), WriteFailure(ENOSPC));
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
}

TEST_F(ConverterCauseTest, ACodeWithItsOwnTextKeepsIt)
{
    m_muxer.m_fails = CauseMuxer::Fails::Run;
    m_muxer.m_runCode = MM_E_AUDIO_CODEC_OPEN1;
    auto file = MakeFile("clip.syn", "duration_ms=200\n");
    Start();

    EXPECT_EQ(m_converter.Convert(file.get()), -1);
    EXPECT_EQ(Text(file->errorText), "Open audio codec failed, please check your output settings.");
}

TEST_F(ConverterCauseTest, AStreamingFailureWithACauseFailsTheFileWithIt)
{
    m_muxer.m_fails = CauseMuxer::Fails::Streaming;
    m_muxer.m_cause = EACCES;
    auto file = MakeFile("clip.syn", "duration_ms=200\n");
    Start();

    EXPECT_EQ(m_converter.Convert(file.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
    EXPECT_EQ(file->failed, 1);
    EXPECT_EQ(Text(file->errorText), WriteFailure(EACCES));
}

// A filter that got nothing of the file to pass on (a range past its end) fails with "no
// data": the file says that nothing was converted.
TEST_F(ConverterCauseTest, AJobThatGotNothingSaysNothingWasConverted)
{
    m_muxer.m_fails = CauseMuxer::Fails::Streaming;
    m_muxer.m_cause = ENODATA;
    auto file = MakeFile("clip.syn", "duration_ms=200\n");
    Start();

    EXPECT_EQ(m_converter.Convert(file.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
    EXPECT_EQ(Text(file->errorText),
              "Nothing was converted: the file has no picture or sound in the range to convert.");
}

// A muxer whose packet limit a picture outgrew says so, not "message too long".
TEST_F(ConverterCauseTest, APictureTooLargeForTheMuxerSaysSo)
{
    m_muxer.m_fails = CauseMuxer::Fails::Streaming;
    m_muxer.m_cause = EMSGSIZE;
    auto file = MakeFile("clip.syn", "duration_ms=200\n");
    Start();

    EXPECT_EQ(m_converter.Convert(file.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
    EXPECT_EQ(Text(file->errorText), "Writing the output file failed: a picture does not fit "
                                     "into one packet of the output format, even at the lowest "
                                     "quality.");
}

TEST_F(ConverterCauseTest, ACauseBelongsToItsJobOnly)
{
    m_muxer.m_fails = CauseMuxer::Fails::Run;
    auto first = MakeFile("a.syn", "duration_ms=200\n");
    auto second = MakeFile("b.syn", "duration_ms=200\n");
    Start();
    EXPECT_EQ(m_converter.Convert(first.get()), -1);

    m_muxer.m_cause = 0;
    EXPECT_EQ(m_converter.Convert(second.get()), -1);
    EXPECT_EQ(Text(first->errorText), WriteFailure(ENOSPC));
    EXPECT_EQ(Text(second->errorText), kCatchAll);
}

// The merged output is finished by the run's last Stop; an output that could not be finished
// is no output, so Stop says so and the last file carries the cause.
TEST_F(ConverterCauseTest, AMergedOutputThatCannotBeFinishedFailsTheStop)
{
    m_muxer.m_fails = CauseMuxer::Fails::Stop;
    m_params.m_G_Merge = 1;
    auto file = MakeFile("a.syn", "duration_ms=200\n");
    Start();
    ASSERT_EQ(m_converter.Convert(file.get()), 0);
    ASSERT_TRUE(m_listener.WaitFinished(1));
    EXPECT_EQ(file->failed, 0);

    EXPECT_EQ(m_converter.Stop(), -1);
    EXPECT_EQ(file->failed, 1);
    EXPECT_EQ(Text(file->errorText), WriteFailure(ENOSPC));
}

// The synthetic decoder, refusing to open a file, for a reason the system gave or for none.
class RefusingSource final : public IMMFilter, public IMMSourceFilter
{
public:
    RefusingSource(IMMFilter* inner, const wchar_t* cause)
        : m_filter(inner), m_source(dynamic_cast<IMMSourceFilter*>(inner)), m_cause(cause)
    {
    }

    int Open(MediaFileInfo* file, int) override
    {
        if (m_cause)
            file->SetErrorText(m_cause);
        return MM_E_FAIL;
    }
    int SetParameter(IMMAVParameter* params) override { return m_source->SetParameter(params); }
    int GetMediaFileInfo(MediaFileInfo** file) override { return m_source->GetMediaFileInfo(file); }
    int SetGraph(IMMGraphManager* graph) override { return m_filter->SetGraph(graph); }
    int GetState() override { return m_filter->GetState(); }
    int Reset() override { return m_filter->Reset(); }
    int Close() override { return m_filter->Close(); }
    int Run() override { return m_filter->Run(); }
    int Pause() override { return m_filter->Pause(); }
    int Stop() override { return m_filter->Stop(); }
    int GetPinCount(int* count) override { return m_filter->GetPinCount(count); }
    int GetPin(int index, IMMPin** pin) override { return m_filter->GetPin(index, pin); }
    int GetGraph(IMMGraphManager** graph) override { return m_filter->GetGraph(graph); }

private:
    IMMFilter* m_filter;
    IMMSourceFilter* m_source;
    const wchar_t* m_cause;
};

struct RefusalCase
{
    const char* name;
    const wchar_t* cause; // what the decoder leaves, or null
    const char* box;      // %in is the input's path
    const char* text;
};

class SourceRefusalTest : public ConverterFixture, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P(SourceRefusalTest, TheBoxAndTheTextSayWhatTheDecoderKnows)
{
    const RefusalCase& c = GetParam();
    auto file = MakeFile("clip.syn", "duration_ms=200\n");
    // Left from an earlier attempt: it must not pass for this one's reason.
    file->SetErrorText(L"Unknown Format");
    RefusingSource source(Synth().source->m_sourceFilter, c.cause);
    CPluginEntry entry("/refusing/plugin.config");
    entry.m_sourceFilter = &source;
    file->decoder = &entry;
    Start();

    EXPECT_EQ(m_converter.Convert(file.get()), -1);
    EXPECT_EQ(file->failed, 1);
    EXPECT_EQ(Text(file->errorText), c.text);
    std::string box = c.box;
    box.replace(box.find("%in"), 3, (m_in / "clip.syn").string());
    EXPECT_EQ(m_messages.Texts(), std::vector<std::string>{box});
    EXPECT_EQ(m_listener.Finished(), std::vector<int>{MM_CONVERT_FAILED});
    entry.m_sourceFilter = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Converter, SourceRefusalTest,
    testing::Values(RefusalCase{"Unreadable", L"Permission denied",
                                "Can not read '%in': Permission denied", "Permission denied"},
                    RefusalCase{"UnknownFormat", nullptr, "Can not read '%in', unsupported format.",
                                kCatchAll}),
    [](const testing::TestParamInfo<RefusalCase>& instance)
    { return std::string(instance.param.name); });
} // namespace
