#pragma once
// Either edition's main window, built as the program builds it from the test's settings store
// (the full edition through FrameTest, the Express window beside it), for the tests that hold
// for both: a typed fixture over FullEdition and ExpressEdition.

#include "convertlist/ConvertListPanel.h"
#include "engine/ProfileEntry.h"
#include "express/QuorvexXFrame.h"
#include "profiles/ProfilePanel.h"
#include "tests/mainwindow/FrameTestSupport.h"

#include <string>
#include <type_traits>
#include <wx/propgrid/manager.h>
#include <wx/textctrl.h>

namespace qvtest
{
struct FullEdition
{
    static constexpr const char* kName = "Quorvex";
};
struct ExpressEdition
{
    static constexpr const char* kName = "QuorvexX";
};
using Editions = testing::Types<FullEdition, ExpressEdition>;
struct EditionNames
{
    template <typename Edition> static std::string GetName(int) { return Edition::kName; }
};

template <typename Edition> class EditionTest : public FrameTest
{
protected:
    static constexpr bool kFull = std::is_same_v<Edition, FullEdition>;

    void TearDown() override
    {
        if (m_window)
        {
            wxWeakRef<wxWindow> window = m_window;
            m_window->Close(true);
            EXPECT_TRUE(YieldUntil([&] { return !window; }, 60000));
            m_window = nullptr;
        }
        FrameTest::TearDown();
    }

    // Builds and shows the edition's window (at the stored geometry, when the settings store
    // holds one) and waits until its profile is loaded.
    void OpenWindow()
    {
        if constexpr (kFull)
        {
            OpenFrame();
            m_window = m_frame;
            m_list = m_frame->GetConvertList();
            // Closed by this fixture's TearDown, for both editions alike.
            m_frame = nullptr;
            m_frameRef.Release();
        }
        else
        {
            auto* frame = new CQuorvexXFrame;
            frame->Show();
            ASSERT_TRUE(YieldUntil(
                [&]
                {
                    const CProfileEntry* chosen = frame->GetChosenProfile();
                    return frame->IsShownOnScreen() && chosen && chosen->m_name == kTestProfile;
                },
                10000))
                << "the window never loaded its profile";
            m_window = frame;
            m_list = frame->GetConvertList();
        }
    }

    // Sends the command as its menu entry would.
    void SendCommand(int id)
    {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(m_window);
        m_window->ProcessWindowEvent(event);
    }

    static int OpenOutputFolderId()
    {
        return kFull ? int(CQuorvexFrame::ID_OPEN_OUTPUT_FOLDER) : int(ID_OPEN_OUTPUT_FOLDER);
    }
    static int DownloadFirstId()
    {
        return kFull ? int(CQuorvexFrame::ID_DOWNLOAD_FIRST) : int(ID_DOWNLOAD_FIRST);
    }

    // Types the output folder where the edition takes it: the output settings' folder row, or
    // the Express window's folder field.
    void SetOutputFolder(const wxString& folder)
    {
        if constexpr (kFull)
        {
            wxPropertyGridManager* grid =
                static_cast<CQuorvexFrame*>(m_window)->GetProfilePanel()->GetGrid();
            ASSERT_TRUE(grid->GetGrid()->ChangePropertyValue("G_OutFolder", folder));
        }
        else
        {
            static_cast<CQuorvexXFrame*>(m_window)->GetOutFolderText()->SetValue(folder);
        }
    }

    wxFrame* m_window = nullptr;
    CConvertListPanel* m_list = nullptr;
};
} // namespace qvtest
