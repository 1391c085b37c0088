#pragma once
// The commands both main windows share, bound to either window under its own identifiers:
// the conversion list's commands and their enable rules (menus, popups and tool bar buttons
// alike), Download, Help, About and Exit. A window creates one as a member, hands it its list
// panel once built, and keeps its own start/stop command (the update rule of start/stop is
// here). Decisions are ListCommandRules and DownloadMenu; this class reads the list and acts.

#include "mainwindow/shared/AboutDlg.h"
#include "mainwindow/shared/HelpBook.h"
#include "mainwindow/shared/ListCommandRules.h"

#include <atomic>
#include <functional>
#include <vector>
#include <wx/event.h>
#include <wx/string.h>

class CConvertListPanel;
class wxFrame;
class wxMenu;
struct MediaFileInfo;

struct SharedCommandIds
{
    CommandTable commands;
    // The first of kMaxDownloadEntries identifiers in a row.
    int downloadFirst = -1;
};

class CSharedCommands
{
public:
    // Binds the handlers on the frame. helpBookFile is the book's name beside the program;
    // about names the about box's texts and title.
    CSharedCommands(wxFrame& frame, const SharedCommandIds& ids, const wxString& helpBookFile,
                    const AboutEdition& about);
    ~CSharedCommands();
    CSharedCommands(const CSharedCommands&) = delete;
    CSharedCommands& operator=(const CSharedCommands&) = delete;

    // The list panel, null while there is none (its commands are then disabled).
    void SetList(CConvertListPanel* list) { m_list = list; }
    // The window's own starting flag, which the start/stop rule also respects.
    void SetWindowStarting(const std::atomic<bool>* starting) { m_windowStarting = starting; }
    // Told the records a removal is about to free, before they are freed (the full edition's
    // player lets go of them).
    void SetBeforeRemove(std::function<void(const std::vector<MediaFileInfo*>&)> beforeRemove)
    {
        m_beforeRemove = std::move(beforeRemove);
    }

    // The Download menu for the codecs text, null when the text gives no items; the
    // addresses are kept for the entries' commands.
    wxMenu* CreateDownloadMenu(const wxString& codecsText);
    const std::vector<wxString>& GetDownloadUrls() const { return m_downloadUrls; }

    // The list's state as the rules see it (all false and zero without a list).
    ListCommandState ReadListState() const;
    bool IsEnabled(Command command) const;
    // The records that command would free now.
    std::vector<MediaFileInfo*> RecordsRemovedBy(Command command) const;

    // The commands, as their menu entries run them.
    void RunListCommand(Command command);
    void OpenDownload(int index);
    void ShowHelp();
    void ShowAbout();

    CHelpBook& GetHelpBook() { return m_help; }
    const SharedCommandIds& GetIds() const { return m_ids; }

private:
    void OnListCommand(wxCommandEvent& event);
    void OnListUpdate(wxUpdateUIEvent& event);
    void OnExit(wxCommandEvent& event);
    void OnDownload(wxCommandEvent& event);
    void OnHelp(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    // The list commands this class runs itself (not start/stop, not the explorer's).
    std::vector<int> RunIds() const;
    // Every list command of the window: its rule enables its entries and buttons.
    std::vector<int> UpdateIds() const;
    // The identifier of a command in this window, -1 when it has none.
    int IdOf(Command command) const { return IdForCommand(m_ids.commands, command); }

    wxFrame& m_frame;
    const SharedCommandIds m_ids;
    const AboutEdition m_about;
    CHelpBook m_help;
    CConvertListPanel* m_list = nullptr;
    const std::atomic<bool>* m_windowStarting = nullptr;
    std::function<void(const std::vector<MediaFileInfo*>&)> m_beforeRemove;
    std::vector<wxString> m_downloadUrls;
};
