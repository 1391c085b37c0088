#pragma once
// Drives the loaded RealMedia muxer through one job the way the host does, with media types,
// samples and a graph of the test's own, and reads what the SDK stand-in recorded.

#include "engine/ParameterManager.h"
#include "tests/realmedia/MediaHelpers.h"
#include "tests/realmedia/PluginTree.h"

namespace qvtest
{
// One loaded plug-in with the stand-in SDK, a parameter set, a recording file and a graph.
class JobFixture : public testing::Test
{
protected:
    JobFixture()
        : m_tree(QV_ENCSESSION), m_record(m_tree.Temp() / "record.txt"),
          m_recordSwitch("QV_ENCSDK_RECORD", m_record.string())
    {
        m_output = m_tree.Temp() / "out.rm";
        m_params.m_V_Enable = 1;
        m_params.m_A_Enable = 1;
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_tree.Load());
        m_filter = m_tree.Muxer();
        m_muxer = dynamic_cast<IMMMuxerFilter*>(m_filter);
        ASSERT_NE(m_muxer, nullptr);
    }
    void TearDown() override
    {
        if (m_filter)
        {
            m_filter->Stop();
            m_filter->Stop();
            m_filter->Close();
            m_filter->Reset();
        }
    }

    int SetOutput()
    {
        m_muxer->SetParameter(&m_params);
        return m_muxer->SetOutputFile(m_output.wstring().c_str());
    }
    IMMPin* Pin(int index)
    {
        IMMPin* pin = nullptr;
        m_filter->GetPin(index, &pin);
        return pin;
    }
    IMMMemInputPin* Input(int index) { return dynamic_cast<IMMMemInputPin*>(Pin(index)); }
    // Offers the type to the pin as the host's connection step does.
    int Connect(int index, const MMMediaType* type)
    {
        IMMPin* pin = Pin(index);
        if (!pin || pin->CheckMediaType(type) != 0)
            return -1;
        const int result = pin->ReceiveConnection(nullptr, type);
        if (result == 0)
            m_filter->SetGraph(&m_graph);
        return result;
    }
    std::vector<std::string> Record() const { return ReadLines(m_record); }
    void ClearRecord() const { std::ofstream(m_record, std::ios::trunc); }

    PluginTree m_tree;
    fs::path m_record;
    ScopedEnv m_recordSwitch;
    fs::path m_output;
    CParameterManager m_params;
    RecordingGraph m_graph;
    IMMFilter* m_filter = nullptr;
    IMMMuxerFilter* m_muxer = nullptr;
};
} // namespace qvtest
