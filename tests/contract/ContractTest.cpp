// The filter contract across separately built libraries: role casts, a pin cast made
// inside one plug-in on a pin of another, and a wide text thrown across them.
#include "engine/interfaces/MMContract.h"
#include "tests/support/ElfExports.h"

#include <gtest/gtest.h>
#include <memory>
#include <wx/dynlib.h>

namespace
{
// Owns the loaded library; info points into that library's static data, so it is valid only while
// the library stays loaded.
struct LoadedPlugin
{
    std::unique_ptr<wxDynamicLibrary> library;
    IMMPlugInInfo* info = nullptr;
};

LoadedPlugin Load(const char* path)
{
    LoadedPlugin plugin;
    plugin.library = std::make_unique<wxDynamicLibrary>();
    // wxDL_NOW resolves every symbol at load time and wxDL_VERBATIM takes the path as given,
    // without a platform prefix or suffix added.
    EXPECT_TRUE(plugin.library->Load(wxString::FromUTF8(path), wxDL_NOW | wxDL_VERBATIM));
    auto init = reinterpret_cast<MMInitFunction>(plugin.library->GetSymbol(MM_INIT_SYMBOL));
    EXPECT_NE(init, nullptr);
    // Init is only called when the symbol was found; otherwise info stays null and the failure has
    // already been recorded.
    if (init)
    {
        EXPECT_EQ(init(&plugin.info), 0);
    }
    return plugin;
}

struct Roles
{
    bool source, transform, muxer, renderer, seek;
};

// Each flag is true only if the filter's dynamic type, built in another library, derives from that
// interface.
Roles RolesOf(IMMFilter* filter)
{
    return {dynamic_cast<IMMSourceFilter*>(filter) != nullptr,
            dynamic_cast<IMMTransFilter*>(filter) != nullptr,
            dynamic_cast<IMMMuxerFilter*>(filter) != nullptr,
            dynamic_cast<IMMRenderFilter*>(filter) != nullptr,
            dynamic_cast<IMMSeek*>(filter) != nullptr};
}

IMMPin* PinOf(IMMFilter* filter, int index)
{
    IMMPin* pin = nullptr;
    // On failure the test is marked failed and the null pin is returned.
    EXPECT_EQ(filter->GetPin(index, &pin), 0);
    return pin;
}

class ContractTest : public testing::Test
{
protected:
    // Both plug-ins are loaded once for every test of the suite, so the filters and pins inside
    // them are shared, and state left by one test carries into the next.
    static void SetUpTestSuite()
    {
        s_a = new LoadedPlugin(Load(QV_CONTRACT_PLUGIN_A));
        s_b = new LoadedPlugin(Load(QV_CONTRACT_PLUGIN_B));
    }
    static void TearDownTestSuite()
    {
        // Deleting each record unloads its library, after which no pointer taken from its info may
        // be used.
        delete s_a;
        delete s_b;
    }
    static LoadedPlugin* s_a;
    static LoadedPlugin* s_b;
};
LoadedPlugin* ContractTest::s_a = nullptr;
LoadedPlugin* ContractTest::s_b = nullptr;
} // namespace

// For every filter kind the plug-ins offer, each of the five role casts must succeed or give null
// exactly as expected.
TEST_F(ContractTest, EveryRoleCastSucceedsAndEveryWrongOneIsNull)
{
    struct Case
    {
        LoadedPlugin** plugin;
        int kind;
        Roles expected;
    };
    const Case cases[] = {
        {&s_b, MM_FILTER_SOURCE, {true, false, false, false, true}},
        {&s_a, MM_FILTER_TRANSFORM, {false, true, false, false, true}},
        {&s_b, MM_FILTER_RENDERER, {false, false, false, true, false}},
        {&s_a, MM_FILTER_MUXER, {false, false, true, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        IMMFilter* filter = (*c.plugin)->info->GetFilter(c.kind);
        ASSERT_NE(filter, nullptr);
        Roles roles = RolesOf(filter);
        EXPECT_EQ(roles.source, c.expected.source);
        EXPECT_EQ(roles.transform, c.expected.transform);
        EXPECT_EQ(roles.muxer, c.expected.muxer);
        EXPECT_EQ(roles.renderer, c.expected.renderer);
        EXPECT_EQ(roles.seek, c.expected.seek);
    }
    // Kinds a plug-in does not offer give no filter.
    EXPECT_EQ(s_a->info->GetFilter(MM_FILTER_SOURCE), nullptr);
    // Plug-in B offers no muxer, so it must give null too.
    EXPECT_EQ(s_b->info->GetFilter(MM_FILTER_MUXER), nullptr);
}

TEST_F(ContractTest, CallsThroughACastReachTheOperationOfThatRole)
{
    // Distinct answers per filter show that the slots line up across the libraries.
    IMMFilter* source = s_b->info->GetFilter(MM_FILTER_SOURCE);
    IMMFilter* transform = s_a->info->GetFilter(MM_FILTER_TRANSFORM);
    // Seek returns 11 from the source in B and 21 from the transform in A, so each call reached
    // its own library's Seek.
    EXPECT_EQ(dynamic_cast<IMMSeek*>(source)->Seek(0), 11);
    EXPECT_EQ(dynamic_cast<IMMSeek*>(transform)->Seek(0), 21);
    EXPECT_EQ(
        dynamic_cast<IMMMuxerFilter*>(s_a->info->GetFilter(MM_FILTER_MUXER))->GetCurrentTime(),
        8008);
    auto* renderer = dynamic_cast<IMMRenderFilter*>(s_b->info->GetFilter(MM_FILTER_RENDERER));
    EXPECT_EQ(renderer->GetCurrentTime(), 4004);
    // The renderer echoes the volume, so 77 in gives 77 back.
    EXPECT_EQ(renderer->SetVolume(77), 77);
}

TEST_F(ContractTest, PinCastAndThrownTextCrossTheLibraries)
{
    IMMFilter* source = s_b->info->GetFilter(MM_FILTER_SOURCE);
    IMMFilter* muxer = s_a->info->GetFilter(MM_FILTER_MUXER);
    IMMPin* output = PinOf(source, 0);
    IMMPin* input = PinOf(muxer, 0);

    // The host's own casts: the input pin has the sample role, the output pin has not.
    EXPECT_NE(dynamic_cast<IMMMemInputPin*>(input), nullptr);
    EXPECT_EQ(dynamic_cast<IMMMemInputPin*>(output), nullptr);

    // After the call, type points into B's output pin.
    MMMediaType* type = nullptr;
    ASSERT_EQ(output->GetMediaType(&type), 0);
    // A's input pin accepts the video type that B's output pin offers.
    ASSERT_EQ(input->CheckMediaType(type), 0);
    // B casts A's pin to IMMMemInputPin inside its Connect; -2 would mean the cast failed.
    ASSERT_EQ(output->Connect(input), 0);
    EXPECT_EQ(input->IsConnected(), 1);
    // The second Connect stops at the already-connected check and does no cast.
    EXPECT_EQ(output->Connect(input), -1) << "an output pin connects once";

    // A throws from Receive; B catches it and stores the text in the file record.
    MediaFileInfo file{};
    // The record is zeroed and then reset, so its error text starts empty.
    file.Reset();
    auto* sourceRole = dynamic_cast<IMMSourceFilter*>(source);
    ASSERT_EQ(sourceRole->Open(&file, MM_OPEN_RUN), 0);
    // Run pushes a sample of size -1, A's pin throws, B catches and stores the text, and Run
    // reports MM_E_STREAMING.
    EXPECT_EQ(source->Run(), MM_E_STREAMING);
    EXPECT_STREQ(file.errorText, L"muxer A refused the sample");

    // The host catches the same throw when it calls the pin itself.
    MMMediaSample sample{};
    // A negative size is what makes A's pin throw.
    sample.size = -1;
    const wchar_t* caught = nullptr;
    try
    {
        dynamic_cast<IMMMemInputPin*>(input)->Receive(&sample);
    }
    catch (const wchar_t* text)
    {
        caught = text;
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_STREQ(caught, L"muxer A refused the sample");

    // Both pins are disconnected because the plug-in objects are shared by every test of the
    // suite.
    output->Disconnect();
    input->Disconnect();
}

// The library must offer Init through the loader but not the helper, and for both plug-ins the
// exported symbol set must be exactly {MM_INIT_SYMBOL}.
TEST_F(ContractTest, APluginExportsOnlyInit)
{
    EXPECT_TRUE(s_a->library->HasSymbol(MM_INIT_SYMBOL));
    EXPECT_FALSE(s_a->library->HasSymbol("ContractHiddenHelper"));
    for (const char* path : {QV_CONTRACT_PLUGIN_A, QV_CONTRACT_PLUGIN_B})
        EXPECT_EQ(qvtest::ExportedSymbols(path), std::set<std::string>{MM_INIT_SYMBOL}) << path;
}

TEST(MediaFileInfoTest, ResetClearsEverythingAfterThePath)
{
    MediaFileInfo file;
    // Filling every byte with 0xA5 means any byte that Reset misses stays non-zero.
    std::memset(&file, 0xA5, sizeof(file));
    ASSERT_TRUE(file.SetSourcePath(L"/media/clip.avi"));
    file.Reset();
    EXPECT_STREQ(file.srcPath, L"/media/clip.avi");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&file);
    // Everything from failed to the end must be zero, while the path, which lies before failed, is
    // kept.
    for (size_t i = offsetof(MediaFileInfo, failed); i < sizeof(file); ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(MediaFileInfoTest, PathsThatDoNotFitAreRefusedNotCut)
{
    MediaFileInfo file{};
    ASSERT_TRUE(file.SetSourcePath(L"/keep/me.avi"));
    // MM_PATH_CHARS - 1 characters still leave room for the terminating zero; MM_PATH_CHARS
    // characters do not.
    std::wstring longest(MM_PATH_CHARS - 1, L'a');
    std::wstring tooLong(MM_PATH_CHARS, L'a');
    EXPECT_FALSE(file.SetSourcePath(tooLong.c_str()));
    // A refused path leaves the previous path in place instead of a cut copy.
    EXPECT_STREQ(file.srcPath, L"/keep/me.avi");
    EXPECT_TRUE(file.SetSourcePath(longest.c_str()));
    EXPECT_EQ(std::wcslen(file.srcPath), MM_PATH_CHARS - 1);

    // Texts for people are shortened to fit, never written past the field.
    std::wstring longText(5000, L'e');
    file.SetErrorText(longText.c_str());
    // The 5000-character text is cut to MM_PATH_CHARS - 1 characters, filling the field up to its
    // terminator.
    EXPECT_EQ(std::wcslen(file.errorText), MM_PATH_CHARS - 1);
    file.SetVideoFormat(L"a format name that is longer than thirty-two characters");
    EXPECT_EQ(std::wcslen(file.videoFormat), MM_FORMAT_NAME_CHARS - 1);
    // Setting the format name does not mark the record's information valid.
    EXPECT_EQ(file.infoValid, 0);
}
