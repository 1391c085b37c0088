/*
 * Builds, in a temporary folder, a plugin whose plugin.config lists three Audio profiles and one
 * Video profile. It registers the same profiles with the CPluginManager singleton in the
 * categories Audio, Empty and Video, and shows a CProfilePanel over them in the test frame.
 * DialogRecorder takes the place of the profile dialog port for the fixture's lifetime and answers
 * with queued texts, while MessageRecorder takes the message boxes. Tests call MakePanel, then
 * LoadTree, and run commands through Command. Because the grid fills some time after a profile is
 * chosen, WaitForProfile yields until the tree's current item and the filled sheet agree before
 * any rows are read.
 */
#pragma once
// The output-settings panel in a shown frame over a plug-in of profiles laid out in a temporary
// folder, with the message boxes and dialogs answered by recorders.

#include "engine/PluginManager.h"
#include "engine/Resources.h"
#include "engine/UserMessages.h"
#include "profiles/ProfileDialogs.h"
#include "profiles/ProfilePanel.h"
#include "profiles/ProfileSheet.h"
#include "tests/profiles/ProfileText.h"
#include "tests/support/MessageRecorder.h"
#include "tests/support/TestSupport.h"
#include "tests/support/WxTest.h"

#include "controls/exChoiceCtrl.h"
#include "controls/exTreeCtrlPopup.h"
#include "controls/exTreeItemData.h"

#include <cstdlib>
#include <deque>
#include <optional>
#include <vector>
#include <wx/propgrid/manager.h>
#include <wx/toolbar.h>

namespace qvtest
{
// Installs itself as the profile dialog port on construction and puts the previous port back on
// destruction; copying is deleted so the port is restored exactly once.
class DialogRecorder : public IProfileDialogPort
{
public:
    struct Question
    {
        wxString prompt;
        wxString caption;
        wxString proposed;
        wxWindow* parent;
    };

    DialogRecorder() : m_previous(SetProfileDialogPort(this)) {}
    ~DialogRecorder() override { SetProfileDialogPort(m_previous); }
    DialogRecorder(const DialogRecorder&) = delete;
    DialogRecorder& operator=(const DialogRecorder&) = delete;

    // Records every question, then answers with the front queued text; a queued nullopt or an
    // empty queue cancels, and the queue is popped only when it has an entry.
    bool AskText(const wxString& prompt, const wxString& caption, const wxString& proposed,
                 wxWindow* parent, wxString& answer) override
    {
        asked.push_back({prompt, caption, proposed, parent});
        if (texts.empty() || !texts.front())
        {
            if (!texts.empty())
                texts.pop_front();
            return false;
        }
        answer = *texts.front();
        texts.pop_front();
        return true;
    }

    // A folder chooser is cancelled.
    bool ChooseFolder(const wxString&, wxWindow*, wxString&) override { return false; }

    bool ExploreFolder(const wxString& folder) override
    {
        explored.push_back(folder);
        return true;
    }

    std::vector<Question> asked;
    std::deque<std::optional<wxString>> texts; // nullopt cancels; cancelled once they run out
    std::vector<wxString> explored;

private:
    IProfileDialogPort* m_previous;
};

// A profile with a General category (output rows, extension), an Audio category and, when
// asked, an advanced row.
inline std::string PanelProfile(const std::string& extension, bool advanced)
{
    return ProfileXml(
        CategoryXml("General",
                    "<preset type=\"1\"/>" + RowXml("string", "G_Ext", ValueXml(extension))) +
        CategoryXml("Audio", RowXml("checkbox", "A_Enable", ValueXml("True")) +
                                 ChoiceXml("choice", "A_SampleRate", "22050=0|48000=1", "1") +
                                 (advanced ? RowXml("int", "Expert", ValueXml("5"), "2") : "")));
}

class PanelTest : public WxWindowTest
{
protected:
    // Categories are registered in the order Audio, Empty, Video, which is the order the tree
    // shows; Empty has no folder and no profiles. The Video profile is a copy of a shipped
    // profile, so its rows differ from the Audio ones.
    void SetUp() override
    {
        WxWindowTest::SetUp();
        GetResPrefix() = MakeResPrefix(QV_RESDAT);
        fs::create_directories(m_dir / "Test" / "Audio");
        fs::create_directories(m_dir / "Test" / "Video");
        WriteBytes(ConfigPath(), R"(<?xml version="1.0" encoding="UTF-8"?>
<plugin>
 <encoder>
  <categories>
   <category name="Audio" path="Audio">
    <profile name="Voice" group="a" file="Voice.profile"/>
    <profile name="Music" group="b" file="Music.profile"/>
    <profile name="Speech" group="c" file="Speech.profile"/>
   </category>
   <category name="Video" path="Video">
    <profile name="Small" group="a" file="Small.profile"/>
   </category>
  </categories>
 </encoder>
</plugin>
)");
        // Each Audio profile gets its own extension, so the G_Ext row tells which file the grid
        // shows; only Voice has the advanced row.
        WriteBytes(m_dir / "Test" / "Audio" / "Voice.profile", PanelProfile(".voice", true));
        WriteBytes(m_dir / "Test" / "Audio" / "Music.profile", PanelProfile(".music", false));
        WriteBytes(m_dir / "Test" / "Audio" / "Speech.profile", PanelProfile(".speech", false));
        fs::copy_file(fs::path(QV_SHIPPED_PLUGINS) / "RealMedia" / "RealVideo" /
                          "RealVideo_320x240_384K.profile",
                      m_dir / "Test" / "Video" / "Small.profile");

        CPluginManager& manager = *CPluginManager::Instance();
        // UnloadPlugins empties the singleton, so no entries from an earlier test remain.
        manager.UnloadPlugins();
        for (const char* name : {"Audio", "Empty", "Video"})
        {
            manager.m_categoryNames.push_back(name);
            manager.m_categories[name] = std::make_unique<CProfileCategory>(name);
        }
        AddProfile("Audio", "Voice", "a");
        AddProfile("Audio", "Music", "b");
        AddProfile("Audio", "Speech", "c");
        AddProfile("Video", "Small", "a");
    }

    // The panel is destroyed and its pending events are processed before the base tears the frame
    // down. Plugins are unloaded because the singleton outlives the test.
    void TearDown() override
    {
        if (m_panel)
            m_panel->Destroy();
        ProcessPending();
        WxWindowTest::TearDown();
        CPluginManager::Instance()->UnloadPlugins();
    }

    // Each entry points at m_owner and at Test/<category>/<name>.profile, which matches the config
    // written in SetUp.
    void AddProfile(const char* category, const char* name, const char* group)
    {
        CProfileCategory& records = *CPluginManager::Instance()->m_categories[category];
        records.AddProfile(std::make_unique<CProfileEntry>(
            &m_owner, &records, name, group,
            Wx(m_dir / "Test" / category / (std::string(name) + ".profile"))));
    }

    fs::path ConfigPath() const { return m_dir / "Test" / "plugin.config"; }

    CProfilePanel* MakePanel()
    {
        // The size event lays the panel out in the frame at once.
        m_panel = new CProfilePanel(FrameWindow(), wxSize(281, 384));
        FrameWindow()->SendSizeEvent();
        return m_panel;
    }

    exTreeCtrlPopup* Tree() const { return m_panel->GetChooser()->GetTreePopup(); }

    // Fills the tree and waits until the grid shows the selected profile.
    bool LoadTree(const wxString& stored = wxString())
    {
        // The stored name is set before LoadProfileTree runs; a non-zero result returns false
        // without waiting.
        m_panel->SetProfileName(stored);
        if (m_panel->LoadProfileTree() != 0)
            return false;
        return WaitForProfile(m_panel->GetProfileName());
    }

    // Waits until the grid shows the profile of that name (its extension row names it).
    bool WaitForProfile(const wxString& name)
    {
        // Yields until the current tree item's entry has this name and the panel's sheet holds
        // parameters, because the grid fills after the selection.
        return YieldUntil(
            [this, name]
            {
                const CProfileEntry* shown = ShownProfile();
                return shown && shown->m_name == name && m_panel->GetSheet() &&
                       !m_panel->GetSheet()->m_params.empty();
            });
    }

    // Gives null when the tree has no current item or when the item's data is not an
    // exTreeItemData.
    const CProfileEntry* ShownProfile() const
    {
        const exTreeItemData* data =
            Tree()->GetCurrentItem().IsOk()
                ? dynamic_cast<exTreeItemData*>(Tree()->GetItemData(Tree()->GetCurrentItem()))
                : nullptr;
        return data ? data->m_entry : nullptr;
    }

    wxString RowText(const char* name) const
    {
        const wxPGProperty* row = m_panel->GetGrid()->GetPropertyByName(name);
        // Rows are looked up by their full name, so a nested row needs its parent's prefix; a
        // missing row gives "<no row>" instead of failing.
        return row ? row->GetValueAsString(wxPG_FULL_VALUE) : wxString("<no row>");
    }

    // The labels under the tree's root, depth first, categories marked with ':'.
    std::string TreeText() const
    {
        std::string text;
        wxTreeItemIdValue cookie;
        // Walks only two levels, which gives for example "Audio: Voice Music Speech Empty: Video:
        // Small"; an empty category leaves its label with nothing after the colon.
        for (wxTreeItemId node = Tree()->GetFirstChild(Tree()->GetRootItem(), cookie); node.IsOk();
             node = Tree()->GetNextChild(Tree()->GetRootItem(), cookie))
        {
            text += (text.empty() ? "" : " ") + Tree()->GetItemText(node).utf8_string() + ":";
            wxTreeItemIdValue leafCookie;
            for (wxTreeItemId leaf = Tree()->GetFirstChild(node, leafCookie); leaf.IsOk();
                 leaf = Tree()->GetNextChild(node, leafCookie))
                text += " " + Tree()->GetItemText(leaf).utf8_string();
        }
        return text;
    }

    // Keeps a picture of the frame when QV_SCREENSHOT_DIR names a folder.
    void Screenshot(const std::string& name)
    {
        ASSERT_TRUE(RedrawNow(FrameWindow()));
        if (const char* folder = std::getenv("QV_SCREENSHOT_DIR"))
        {
            ASSERT_TRUE(SaveWindowPng(FrameWindow(), std::string(folder) + "/" + name + ".png"));
        }
    }

    void Command(int tool)
    {
        // Sends a toolbar click straight to the toolbar's handler, so the command runs to
        // completion before Command returns.
        wxCommandEvent event(wxEVT_TOOL, tool);
        event.SetEventObject(m_panel->GetToolBar());
        m_panel->GetToolBar()->GetEventHandler()->ProcessEvent(event);
    }

    // m_dir is declared before m_owner because m_owner's initializer uses it.
    TempDir m_dir{"qv-profile-panel"};
    CPluginEntry m_owner{Wx(m_dir / "Test" / "plugin.config")};
    MessageRecorder m_messages;
    DialogRecorder m_dialogs;
    CProfilePanel* m_panel = nullptr;
};
} // namespace qvtest
