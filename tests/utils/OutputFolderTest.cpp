// Making an output folder on request, the reasons given when it cannot be made, and where a
// folder chooser opens for a folder that is not there yet.

#include "engine/AppUtils.h"
#include "engine/OutputFolder.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <wx/filefn.h>

namespace
{
namespace fs = std::filesystem;
using qvtest::TempDir;
using qvtest::Wx;

TEST(OutputFolder, MakesMissingParentsOrSaysWhyNot)
{
    TempDir work("qv-output-folder");
    qvtest::WriteBytes(work.Path() / "a-file", "in the way\n");
    struct Case
    {
        fs::path folder;
        bool made;
        const char* reason;
    };
    const Case cases[] = {
        {work.Path() / "new" / "deeper", true, ""},
        {work.Path() / "new", true, ""}, // already there
        {work.Path() / "a-file" / "out", false, "Not a directory"},
        {work.Path() / "a-file", false, "Not a directory"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.folder.string());
        wxString reason = "unset";
        EXPECT_EQ(MakeDir(Wx(c.folder), &reason) == 0, c.made);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(wxDirExists(Wx(c.folder)), c.made);
    }
    wxString reason;
    EXPECT_NE(MakeDir(wxString(), &reason), 0);
    EXPECT_FALSE(reason.empty());
    EXPECT_EQ(CreateFolderFailedText("/x/y", "Permission denied"),
              "Create output folder '/x/y' failed.\nPermission denied");
}

TEST(OutputFolder, ChoosersOpenAtTheNearestFolderThatIsThere)
{
    TempDir work("qv-output-folder");
    fs::create_directories(work.Path() / "videos");
    qvtest::WriteBytes(work.Path() / "videos" / "clip.txt", "a file\n");
    const wxString videos = Wx(work.Path() / "videos");
    struct Case
    {
        wxString path;
        wxString opensAt;
    };
    const Case cases[] = {
        {videos, videos},
        {videos + "/", videos},
        {videos + "/out", videos},
        {videos + "/out/2024/may", videos},
        // A file names the folder it lies in.
        {videos + "/clip.txt/out", videos},
        {"/no-such-top-folder/out", "/"},
        {wxString(), wxString()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path.utf8_string());
        EXPECT_EQ(NearestExistingFolder(c.path), c.opensAt);
    }
    // A relative path is taken from the working folder.
    const wxString here = wxGetCwd();
    EXPECT_EQ(NearestExistingFolder("surely/not/here"), here);
}
} // namespace
