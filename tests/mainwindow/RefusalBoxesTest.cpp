// What either edition says when it cannot do what the user asked, with the system's reason
// where the system gives one: an output folder it cannot make, a folder or an address no
// application on the desktop can open.

#include "tests/mainwindow/EditionFixture.h"

#include <vector>

namespace
{
using namespace qvtest;

template <typename Edition> class RefusalBoxesTest : public EditionTest<Edition>
{
};
TYPED_TEST_SUITE(RefusalBoxesTest, Editions, EditionNames);

// Open Output Folder on a folder that cannot be made (its parent is a file): the box names the
// folder and, on a line of its own, the system's reason; nothing is opened.
TYPED_TEST(RefusalBoxesTest, AFolderThatCannotBeMadeSaysWhy)
{
    this->OpenWindow();
    TempDir work("qv-refusal");
    WriteBytes(work.Path() / "a-file", "in the way\n");
    const wxString folder = Wx(work.Path() / "a-file" / "out");
    this->SetOutputFolder(folder);
    this->m_messages.Clear();
    this->m_messages.answers = {wxYES};
    this->SendCommand(this->OpenOutputFolderId());

    const std::vector<std::string> texts = this->m_messages.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1],
              "Create output folder '" + folder.utf8_string() + "' failed.\nNot a directory");
    EXPECT_TRUE(this->m_messages.Messages()[1].style & wxICON_ERROR);
    EXPECT_TRUE(this->m_shell.explored.empty());
}

// No file manager to show the folder, no browser to open a Download entry: a box says so
// instead of nothing happening.
TYPED_TEST(RefusalBoxesTest, NoApplicationToOpenWithSaysSo)
{
    this->OpenWindow();
    this->m_shell.launches = false;
    const wxString folder = Wx(this->m_out.Path());
    this->SetOutputFolder(folder);
    this->m_messages.Clear();
    this->SendCommand(this->OpenOutputFolderId());
    ASSERT_EQ(this->m_shell.explored, std::vector<wxString>{folder});
    ASSERT_EQ(this->m_messages.Texts(),
              std::vector<std::string>{"The output folder '" + folder.utf8_string() +
                                       "' cannot be shown: no file manager could be started on "
                                       "this desktop."});

    this->m_messages.Clear();
    this->SendCommand(this->DownloadFirstId());
    ASSERT_EQ(this->m_shell.addresses.size(), 1u);
    ASSERT_EQ(this->m_messages.Texts(),
              std::vector<std::string>{"'" + this->m_shell.addresses[0].utf8_string() +
                                       "' cannot be opened: no web browser could be started on "
                                       "this desktop."});
    EXPECT_TRUE(this->m_messages.Messages()[0].style & wxICON_ERROR);
}
} // namespace
