#pragma once
// A converter over the synthetic plug-ins, with input and output folders, a parameter set
// that names the synthetic muxer, and recorders for boxes and listener calls.

#include "tests/converter/SynthHarness.h"

#include "engine/MMConverter.h"
#include "engine/ParameterManager.h"
#include "tests/converter/Recorders.h"

#include <sstream>

namespace qvtest
{
// What the synthetic muxer wrote: "QVSYN 1", one line per sample, "END <v> <a> <end>".
struct SynthOutput
{
    bool wellFormed = false; // header first, END (when present) last and only once
    bool ended = false;
    int video = 0;
    int audio = 0;
    int endVideo = -1;
    int endAudio = -1;
};

inline SynthOutput ReadOutput(const fs::path& path)
{
    SynthOutput output;
    std::istringstream text(ReadBytes(path));
    std::string line;
    bool header = false;
    int ends = 0;
    bool afterEnd = false;
    while (std::getline(text, line))
    {
        if (!header)
        {
            header = line == "QVSYN 1";
            if (!header)
                return output;
            continue;
        }
        if (ends > 0)
            afterEnd = true;
        if (line.rfind("V ", 0) == 0)
            ++output.video;
        else if (line.rfind("A ", 0) == 0)
            ++output.audio;
        else if (line.rfind("END ", 0) == 0)
        {
            ++ends;
            std::istringstream fields(line.substr(4));
            fields >> output.endVideo >> output.endAudio;
        }
    }
    output.ended = ends > 0;
    output.wellFormed = header && ends <= 1 && !afterEnd;
    return output;
}

inline std::string Text(const wchar_t* text)
{
    return wxString(text).utf8_string();
}

class ConverterFixture : public testing::Test
{
protected:
    ConverterFixture()
    {
        fs::create_directories(m_in);
        fs::create_directories(m_out);
        m_params.m_encoderPlugin = Synth().muxer;
        m_params.m_G_OutFolder = m_out.wstring();
        m_params.m_G_Ext = L".qvs";
        m_params.m_G_Overwrite = 1;
        m_converter.SetListener(&m_listener);
    }
    ~ConverterFixture() override { m_converter.Stop(); }

    static SynthPlugins& Synth() { return SynthPlugins::Get(); }

    std::unique_ptr<MediaFileInfo> MakeFile(const std::string& name, const std::string& body)
    {
        return Synth().MakeFile(m_in / name, body);
    }

    // What the start/stop thread does before the first file of a run.
    void Start()
    {
        m_converter.ResetRun();
        m_converter.SetParameter(&m_params);
    }

    TempDir m_dir{"qv-convert"};
    fs::path m_in = m_dir / "in";
    fs::path m_out = m_dir / "out";
    MessageRecorder m_messages;
    ConvertRecorder m_listener;
    CParameterManager m_params;
    CMMConverter m_converter;
};
} // namespace qvtest
