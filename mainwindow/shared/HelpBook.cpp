#include "mainwindow/shared/HelpBook.h"

#include "mainwindow/shared/WindowGeometry.h"
#include "platform/gui/DisplayArea.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/html/helpwnd.h>
#include <wx/sysopt.h>

namespace
{
class CHelpController : public wxHtmlHelpController
{
public:
    CHelpController() : wxHtmlHelpController(wxHF_DEFAULT_STYLE) {}

protected:
    wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override
    {
        wxHtmlHelpFrame* frame = wxHtmlHelpController::CreateHelpFrame(data);
        // The viewer lays its hidden Index and Search pages out while they are still tiny, so
        // their lists would show with less room than their scroll bars need: each page is laid
        // out again at its real size, and no later layout may squeeze a list below that room.
        for (const int id : {wxID_HTML_INDEXLIST, wxID_HTML_SEARCHLIST})
        {
            wxWindow* list = frame ? frame->FindWindow(id) : nullptr;
            if (!list)
                continue;
            list->SetMinSize(list->FromDIP(wxSize(120, 120)));
            list->GetParent()->Layout();
        }
        return frame;
    }
};
} // namespace

std::unique_ptr<wxHtmlHelpController> MakeHelpController()
{
    return std::make_unique<CHelpController>();
}

CHelpBook::CHelpBook(const wxString& bookFile) : m_bookFile(bookFile) {}

CHelpBook::~CHelpBook() = default;

void CHelpBook::UseBuiltInMimeTypes()
{
    wxSystemOptions::SetOption("filesys.no-mimetypesmanager", 1);
}

bool CHelpBook::Display(const wxString& folder, const wxString& page)
{
    UseBuiltInMimeTypes();
    const wxString book = wxFileName(folder, m_bookFile).GetFullPath();
    if (!m_controller || book != m_openedBook)
    {
        // The viewer takes the whole path: the current folder is not the program's.
        std::unique_ptr<wxHtmlHelpController> controller = MakeHelpController();
        if (!wxFileName::FileExists(book) || !controller->AddBook(wxFileName(book), false))
            return false;
        m_controller = std::move(controller);
        m_openedBook = book;
    }
    if (!m_controller->Display(page))
        return false;
    PlaceViewer();
    return true;
}

void CHelpBook::PlaceViewer()
{
    wxFrame* viewer = m_controller ? m_controller->GetFrame() : nullptr;
    if (!viewer || viewer->IsMaximized() || m_placed)
        return;
    m_placed = true;
    // On the work area of the program's window, whole and centred there: the viewer's own
    // default size and the window manager's placement may reach past a small screen's edge.
    const wxWindow* program = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    const wxRect rect = WorkAreaOf(program);
    const wxSize size = viewer->GetSize();
    const GeometryRestore place =
        FirstGeometry(size.x, size.y, WorkArea{rect.x, rect.y, rect.width, rect.height});
    if (!place.resize)
        return;
    viewer->SetSize(place.x, place.y, place.width, place.height);
    // Moved again once the window manager has placed the newly shown frame.
    const wxPoint at(place.x, place.y);
    viewer->CallAfter([viewer, at] { viewer->Move(at); });
}
