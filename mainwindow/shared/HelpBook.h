#pragma once
// A main window's help: the HTML help book beside the program (help.htb or helpx.htb), opened
// at its overview page in the toolkit's help viewer. The controller lives as long as the
// window that owns this object, so the viewer it opens stays usable after the command.

#include <memory>
#include <wx/string.h>

class wxHtmlHelpController;

// The toolkit's help controller as the programs use it: its viewer's lists keep room for their
// scroll bars from the first time the viewer is shown.
std::unique_ptr<wxHtmlHelpController> MakeHelpController();

// The page the Help command opens; the viewer finds no page under a leading slash.
inline constexpr const char* kHelpOverviewPage = "Overview/Overview.htm";

class CHelpBook
{
public:
    // bookFile: the book's file name in the program's folder.
    explicit CHelpBook(const wxString& bookFile);
    ~CHelpBook();
    CHelpBook(const CHelpBook&) = delete;
    CHelpBook& operator=(const CHelpBook&) = delete;

    // Opens the book found in folder at the page; false when the book cannot be read or has no
    // such page (the viewer's own affair: nothing is shown to the user).
    bool Display(const wxString& folder, const wxString& page = kHelpOverviewPage);

    // The controller, null before the first Display.
    wxHtmlHelpController* GetController() const { return m_controller.get(); }

    // The viewer must type ".htm" pages as HTML by the file system's own table: Debian's MIME
    // table calls them XHTML, which the viewer shows as raw markup. Set before any page opens.
    static void UseBuiltInMimeTypes();

private:
    // Fits the viewer's frame into the work area and centres it, the first time it opens.
    void PlaceViewer();

    wxString m_bookFile;
    bool m_placed = false;
    wxString m_openedBook;
    std::unique_ptr<wxHtmlHelpController> m_controller;
};
