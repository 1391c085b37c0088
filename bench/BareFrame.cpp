// bare_frame: the reference of bench/startup. The least a wx program does to show a window: one
// empty frame of the main window's size, shown from OnInit. Closing the frame ends it.
#include <wx/frame.h>
#include <wx/wx.h>

namespace
{
class BareApp : public wxApp
{
public:
    bool OnInit() override
    {
        auto* frame =
            new wxFrame(nullptr, wxID_ANY, "Bare Frame", wxDefaultPosition, wxSize(1000, 740));
        SetTopWindow(frame);
        frame->Show();
        return true;
    }
};
} // namespace

wxIMPLEMENT_APP(BareApp);
