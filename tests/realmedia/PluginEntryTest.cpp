// The plug-in as the host sees it: the one export, the info object and its filter, and the
// encoding SDK found beside the loaded library.
#include "engine/ParameterManager.h"
#include "tests/realmedia/PluginTree.h"
#include "tests/support/ElfExports.h"

#include <gtest/gtest.h>

using qvtest::PluginTree;

TEST(PluginEntryTest, TheLibraryExportsOnlyInit)
{
    // The set of exported names must be exactly {"Init"}; any further export fails the test.
    EXPECT_EQ(qvtest::ExportedSymbols(QV_REALMEDIA_PLUGIN), std::set<std::string>{"Init"});
}

TEST(PluginEntryTest, InitHandsOutTheSameInfoEveryTime)
{
    // An empty SDK path leaves tools without encsession.so; loading and Init work without the SDK.
    PluginTree tree({});
    ASSERT_TRUE(tree.Load());
    IMMPlugInInfo* first = nullptr;
    IMMPlugInInfo* second = nullptr;
    // Init is called twice more through the pointer Load already used, and both calls must give
    // the object Load received, so there is one info object per loaded library.
    EXPECT_EQ(tree.InitFunction()(&first), 0);
    EXPECT_EQ(tree.InitFunction()(&second), 0);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, tree.Info());
}

TEST(PluginEntryTest, OnlyTheMuxerKindHasAFilter)
{
    PluginTree tree({});
    ASSERT_TRUE(tree.Load());
    IMMFilter* muxer = tree.Info()->GetFilter(MM_FILTER_MUXER);
    ASSERT_NE(muxer, nullptr);
    EXPECT_EQ(tree.Info()->GetFilter(MM_FILTER_MUXER), muxer);
    // Kinds on both sides of the muxer's kind, including 0 and 16, must all give null.
    for (int kind : {0, 1, 2, 3, 4, 16})
    {
        SCOPED_TRACE(kind);
        EXPECT_EQ(tree.Info()->GetFilter(kind), nullptr);
    }
    EXPECT_NE(dynamic_cast<IMMMuxerFilter*>(muxer), nullptr);
    // The muxer object implements only the muxer interface among the four filter roles.
    EXPECT_EQ(dynamic_cast<IMMSourceFilter*>(muxer), nullptr);
    EXPECT_EQ(dynamic_cast<IMMTransFilter*>(muxer), nullptr);
    EXPECT_EQ(dynamic_cast<IMMRenderFilter*>(muxer), nullptr);
}

TEST(PluginEntryTest, AFreshMuxerIsStoppedWithoutPinsAndToleratesTheHostsCleanUp)
{
    PluginTree tree({});
    ASSERT_TRUE(tree.Load());
    IMMFilter* muxer = tree.Muxer();
    EXPECT_EQ(muxer->GetState(), MM_STATE_STOPPED);
    int count = -1;
    EXPECT_EQ(muxer->GetPinCount(&count), 0);
    EXPECT_EQ(count, 0);
    IMMPin* pin = nullptr;
    // Index 0 on an empty pin list fails and leaves the out pointer null.
    EXPECT_NE(muxer->GetPin(0, &pin), 0);
    EXPECT_EQ(pin, nullptr);
    EXPECT_EQ(dynamic_cast<IMMMuxerFilter*>(muxer)->GetCurrentTime(), 0);
    // Stop, Close and Reset are each called twice on a filter that never ran, as a host's clean-up
    // may do; each call must return 0.
    EXPECT_EQ(muxer->Stop(), 0);
    EXPECT_EQ(muxer->Stop(), 0);
    EXPECT_EQ(muxer->Close(), 0);
    EXPECT_EQ(muxer->Close(), 0);
    EXPECT_EQ(muxer->Reset(), 0);
    EXPECT_EQ(muxer->Reset(), 0);
}

class SdkLoadingTest : public testing::Test
{
protected:
    // Sets the output on the muxer of a loaded tree; the parameter set enables both streams.
    int SetOutput(PluginTree& tree)
    {
        if (!tree.Load())
            return 1;
        auto* muxer = dynamic_cast<IMMMuxerFilter*>(tree.Muxer());
        m_params.m_V_Enable = 1;
        m_params.m_A_Enable = 1;
        muxer->SetParameter(&m_params);
        const std::wstring out = (tree.Temp().Path() / "out.rm").wstring();
        const int result = muxer->SetOutputFile(out.c_str());
        int pins = -1;
        tree.Muxer()->GetPinCount(&pins);
        // Pins exist only after a successful output: two when both streams are enabled, none after
        // a failure.
        EXPECT_EQ(pins, result == 0 ? 2 : 0);
        // Close and Reset leave the muxer clean before the tree unloads the library on
        // destruction.
        tree.Muxer()->Close();
        tree.Muxer()->Reset();
        return result;
    }
    CParameterManager m_params;
};

TEST_F(SdkLoadingTest, ALibraryWithoutItsToolsFolderCannotSetAnOutput)
{
    PluginTree tree({});
    // With no tools/encsession.so beside the library, the SDK cannot be loaded and SetOutputFile
    // returns -1.
    EXPECT_EQ(SetOutput(tree), -1);
}

TEST_F(SdkLoadingTest, AnSdkWithoutOneOfItsExportsFailsTheOutput)
{
    // Each library has just one of the two exports the muxer needs, and either missing export must
    // fail the output.
    for (const char* sdk : {QV_FAKE_SDK_WITHOUT_FACTORY, QV_FAKE_SDK_WITHOUT_ACCESS_PATH})
    {
        SCOPED_TRACE(sdk);
        PluginTree tree(sdk);
        EXPECT_EQ(SetOutput(tree), -1);
    }
}

TEST_F(SdkLoadingTest, WithoutAParameterSetTheOutputIsRefused)
{
    PluginTree tree({});
    ASSERT_TRUE(tree.Load());
    auto* muxer = dynamic_cast<IMMMuxerFilter*>(tree.Muxer());
    // SetParameter was never called, so the output is refused with -1 before any SDK work.
    EXPECT_EQ(muxer->SetOutputFile(L"/tmp/never.rm"), -1);
    tree.Muxer()->Close();
    tree.Muxer()->Reset();
}
