#include "engine/ResourceBitmap.h"
#include "engine/Resources.h"

#include "tests/resources/TestArchive.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/image.h>
#include <wx/mstream.h>

namespace
{
// The GUI toolkit is started once for the whole run (needs a display, e.g. xvfb-run -a).
class WxGuiEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        static wxChar name[] = wxT("resource_bitmap_tests");
        static wxChar* argv[] = {name, nullptr};
        static int argc = 1;
        // GTK's accessibility bridge talks to D-Bus and leaks there; no test needs it.
        setenv("NO_AT_BRIDGE", "1", 0);
        wxApp::SetInstance(new wxApp);
        ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run under xvfb-run -a";
        m_started = true;
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        wxImage::AddHandler(new wxPNGHandler);
    }
    void TearDown() override
    {
        if (m_started)
            wxEntryCleanup();
    }

private:
    bool m_started = false;
};
const auto* const g_wx = testing::AddGlobalTestEnvironment(new WxGuiEnvironment);

std::string PngBytes(int width, int height, unsigned char red)
{
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), red, 20, 30);
    image.SetRGB(1, 1, 0, 255, 0);
    wxMemoryOutputStream out;
    EXPECT_TRUE(image.SaveFile(out, wxBITMAP_TYPE_PNG));
    std::string bytes(out.GetLength(), '\0');
    out.CopyTo(bytes.data(), bytes.size());
    return bytes;
}

class LoadResBitmapTest : public testing::TestWithParam<const char*>
{
};

TEST_P(LoadResBitmapTest, ReadsPngMembersThroughThePrefix)
{
    const TestArchiveFolder folder(GetParam());
    const auto archive = folder.WriteArchive({{"play1.png", PngBytes(7, 5, 200)},
                                              {"stop1.png", PngBytes(3, 9, 10)},
                                              {"codecs.txt", "A=x\n"}});
    const wxString prefix = MakeResPrefix(wxString::FromUTF8(archive.string()));

    const wxBitmap play = LoadResBitmap(prefix, "play1.png");
    ASSERT_TRUE(play.IsOk());
    EXPECT_EQ(play.GetSize(), wxSize(7, 5));
    const wxImage pixels = play.ConvertToImage();
    EXPECT_EQ(pixels.GetRed(0, 0), 200);
    EXPECT_EQ(pixels.GetGreen(0, 0), 20);
    EXPECT_EQ(pixels.GetGreen(1, 1), 255);

    const wxBitmap stop = LoadResBitmap(prefix, "stop1.png");
    ASSERT_TRUE(stop.IsOk());
    EXPECT_EQ(stop.GetSize(), wxSize(3, 9));
}

INSTANTIATE_TEST_SUITE_P(Folders, LoadResBitmapTest,
                         testing::Values("plain", "with space", "hash#and space"), FolderParamName);

TEST(LoadResBitmap, UnreadableMembersGiveTheNullBitmap)
{
    const TestArchiveFolder folder("res");
    const auto archive =
        folder.WriteArchive({{"add1.png", PngBytes(2, 2, 1)}, {"codecs.txt", "A=x\n"}});
    const wxString prefix = MakeResPrefix(wxString::FromUTF8(archive.string()));
    ASSERT_TRUE(LoadResBitmap(prefix, "add1.png").IsOk());

    EXPECT_FALSE(LoadResBitmap(prefix, "missing.png").IsOk());
    EXPECT_FALSE(LoadResBitmap(prefix, "codecs.txt").IsOk()) << "not a PNG";
    const auto absent = folder.Folder() / "Absent.dat";
    EXPECT_FALSE(
        LoadResBitmap(MakeResPrefix(wxString::FromUTF8(absent.string())), "add1.png").IsOk());
}
} // namespace
