#pragma once
// The about box of both editions: the program's icon, a link that reads as the product's name
// and version, OK, and the installed plug-ins, one description per line in load order. The
// caller shows it modally and destroys it when the modal loop returns.

#include <wx/dialog.h>
#include <wx/string.h>

class CPluginManager;
class wxButton;
class wxHyperlinkCtrl;
class wxHyperlinkEvent;
class wxScrolledWindow;
class wxStaticBitmap;
class wxStaticLine;
class wxStaticText;

// What differs between the two editions' about boxes.
struct AboutEdition
{
    wxString iconName;    // a program icon (ProgramIcon.h)
    wxString productText; // the link's label: name and version
    wxString address;     // where the link leads
    wxString title;       // the box's title, as the About command passes it
};

const AboutEdition& FullAboutEdition();
const AboutEdition& ExpressAboutEdition();
// The size the About commands give the box.
inline constexpr int kAboutWidth = 380;
inline constexpr int kAboutHeight = 279;

// Each loaded plug-in's description followed by a line feed, in load order: an empty
// description gives an empty line, no manager or no plug-ins the empty text.
wxString InstalledPluginsText(const CPluginManager* plugins);

class CAboutDlg : public wxDialog
{
public:
    CAboutDlg(wxWindow* parent, const wxString& title, const wxSize& size,
              const AboutEdition& edition = FullAboutEdition());

    // Ends the modal loop, as Escape does.
    virtual void OnOK(wxCommandEvent& event);
    // Fills the plug-in list from the plug-in manager, once per showing.
    virtual void OnInitDialog(wxInitDialogEvent& event);

    wxButton* GetOkButton() const { return m_okButton; }
    wxStaticText* GetPluginList() const { return m_pluginList; }
    // The area the plug-in list scrolls in when the screen cannot hold it whole.
    wxScrolledWindow* GetPluginPane() const { return m_pluginPane; }
    wxHyperlinkCtrl* GetLink() const { return m_link; }

private:
    // The link opens the address through the desktop port, never straight in a browser.
    void OnLink(wxHyperlinkEvent& event);
    // Grows the box, within the screen, until every plug-in's description shows whole.
    void GrowToShowPlugins();

    wxStaticBitmap* m_icon = nullptr;
    wxHyperlinkCtrl* m_link = nullptr;
    wxButton* m_okButton = nullptr;
    wxStaticLine* m_topLine = nullptr;
    wxScrolledWindow* m_pluginPane = nullptr;
    wxStaticText* m_pluginList = nullptr;
    wxStaticLine* m_bottomLine = nullptr;
};
