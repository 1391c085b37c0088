/*
 * Shows a page of the help book in the toolkit's HTML help viewer. It opens the book on the first
 * call, and again only when the book's full path changes.
 */
#include "mainwindow/HelpBook.h"

#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/sysopt.h>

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
        auto controller = std::make_unique<wxHtmlHelpController>(wxHF_DEFAULT_STYLE);
        // A missing or unreadable book returns false and leaves any earlier controller and opened
        // book in place.
        if (!wxFileName::FileExists(book) || !controller->AddBook(wxFileName(book), false))
            return false;
        m_controller = std::move(controller);
        m_openedBook = book;
    }
    return m_controller->Display(page);
}
