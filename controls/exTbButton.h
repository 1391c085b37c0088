#pragma once
// The flat tool bar button: a bitmap with an optional label, a light box under the mouse, a
// darker one while pressed, an engraved look when disabled. A click reaches the parent as a
// menu command with the button's identifier, so menu and tool bar share their handlers.

#include <memory>

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/font.h>

class exTbButton : public wxControl
{
public:
    // The states of m_state; kNoState is what m_savedState holds before anything was saved.
    enum State
    {
        kNormal = 0,
        kHover = 1,
        kPressed = 2,
        kDisabled = 3,
        kNoState = 4
    };

    exTbButton();
    exTbButton(wxWindow* parent, wxWindowID id, const wxBitmap& normal, const wxBitmap& disabled);
    ~exTbButton() override;

    virtual void OnPaint(wxPaintEvent& event);
    virtual void OnEraseBackground(wxEraseEvent& event);
    virtual void OnMouse(wxMouseEvent& event);
    virtual void OnSize(wxSizeEvent& event);
    virtual void DoDisable();
    virtual void DoEnable();
    virtual bool IsPressed();
    virtual bool Press();
    virtual bool Release();
    virtual void SetBitmaps(const wxBitmap& normal, const wxBitmap& disabled);
    virtual void SetLabel(const wxString& text, bool bold);

    // A label set through the ordinary window operation is drawn like one from SetLabel.
    void SetLabel(const wxString& text) override { SetLabel(text, false); }
    // The native window stays enabled so tooltips keep working; the button itself ignores the
    // mouse while disabled. Always answers true.
    bool Enable(bool enable = true) override;

    int GetState() const { return m_state; }
    wxPoint GetBitmapPosition() const { return wxPoint(m_bitmapX, m_bitmapY); }
    const wxFont* GetLabelFont() const { return m_labelFont.get(); }

protected:
    wxSize DoGetBestSize() const override { return wxSize(m_width, m_height); }

private:
    void TakeBitmaps(const wxBitmap& normal, const wxBitmap& disabled);
    void PlaceBitmap();
    void DrawBox(wxDC& dc, const wxColour& fill) const;
    void ResizeTo(int width, int height);

    int m_width = 24;
    int m_height = 24;
    int m_bitmapX = 0;
    int m_bitmapY = 0;
    int m_bitmapWidth = 0;
    int m_bitmapHeight = 0;
    bool m_enabled = true;
    int m_state = kNormal;
    int m_savedState = kNoState;
    wxString m_label;
    std::unique_ptr<wxFont> m_labelFont;
    wxBitmap m_bitmaps[2];

    wxDECLARE_DYNAMIC_CLASS(exTbButton);
    wxDECLARE_EVENT_TABLE();
};
