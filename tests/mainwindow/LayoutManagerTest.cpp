// The layout the docking manager is handed against the stored layout it stands for: two
// managers over the same five panes, one reading the stored text and one the handed text, lay
// the panes out alike (the same perspective and the same pane places after their update).

#include "mainwindow/FrameLayout.h"
#include "tests/support/WxTest.h"

#include <string>
#include <vector>
#include <wx/aui/framemanager.h>
#include <wx/panel.h>

namespace
{
const char* const kPanes[] = {kPlayerPane, kSettingsPane, kContentPane, kExplorerPane, kInfoPane};

// A pane's fields as the full edition stores them, after its name and caption.
std::string Fields(const std::string& state, int direction, int layer, int row, int position)
{
    return "state=" + state + ";dir=" + std::to_string(direction) +
           ";layer=" + std::to_string(layer) + ";row=" + std::to_string(row) +
           ";pos=" + std::to_string(position) +
           ";prop=100000;bestw=250;besth=200;minw=190;minh=100;maxw=-1;maxh=-1;floatx=-1;"
           "floaty=-1;floatw=-1;floath=-1";
}

std::string Pane(const std::string& name, const std::string& fields)
{
    return "name=" + name + ";caption=" + name + ";" + fields + "|";
}

// The full edition's panes where it puts them at first.
std::string FirstPanes()
{
    return Pane(kPlayerPane, Fields("6292988", 2, 0, 0, 0)) +
           Pane(kSettingsPane, Fields("6292988", 2, 0, 0, 1)) +
           Pane(kContentPane, Fields("768", 5, 0, 0, 0)) +
           Pane(kExplorerPane, Fields("6292988", 4, 0, 0, 0)) +
           Pane(kInfoPane, Fields("6292988", 4, 0, 0, 1));
}

const std::string kFirstDocks = "dock_size(2,0,0)=250|dock_size(5,0,0)=300|dock_size(4,0,0)=300|";

struct ManagerCase
{
    const char* name;
    std::string stored;
};

class LayoutManagerTest : public qvtest::WxWindowTest
{
protected:
    struct Laid
    {
        wxString perspective;
        std::vector<wxRect> places;
    };

    // The manager over five panels of a panel filling the frame, after reading the layout.
    Laid LayOut(const wxString& layout)
    {
        auto* host =
            new wxPanel(FrameWindow(), wxID_ANY, wxPoint(0, 0), FrameWindow()->GetClientSize());
        Laid laid;
        {
            wxAuiManager manager(host);
            for (const char* name : kPanes)
                manager.AddPane(new wxPanel(host), wxAuiPaneInfo().Name(name).Caption(name));
            manager.Update();
            EXPECT_TRUE(manager.LoadPerspective(layout, true));
            laid.perspective = manager.SavePerspective();
            for (const char* name : kPanes)
                laid.places.push_back(manager.GetPane(name).rect);
            manager.UnInit();
        }
        host->Destroy();
        return laid;
    }
};

TEST_F(LayoutManagerTest, TheHandedLayoutLaysThePanesOutAsTheStoredOne)
{
    const std::string first = FirstPanes();
    std::string repeated;
    for (int i = 0; i < 40; ++i)
        repeated += first + kFirstDocks;
    const ManagerCase cases[] = {
        {"AsStored", first + kFirstDocks},
        {"RepeatedParts", repeated},
        // The player first moved to the left in a row of its own, then back.
        {"AnEarlierPlaceOfAPane", Pane(kPlayerPane, Fields("6292988", 4, 0, 1, 0)) +
                                      "dock_size(4,0,1)=400|" + first + kFirstDocks},
        {"AMovedPaneInANewDock", first + Pane(kPlayerPane, Fields("6292988", 3, 1, 2, 0)) +
                                     "dock_size(3,1,2)=120|" + kFirstDocks +
                                     "dock_size(3,1,2)=170|"},
        {"DocksNoPaneLiesIn", "dock_size(1,0,0)=77|dock_size(2,0,0)=400|" + first + kFirstDocks +
                                  "dock_size(3,2,1)=99|"},
        {"AMaximizedPaneTheWindowHasNot",
         Pane("Gone", Fields("6358524", 2, 0, 0, 0)) + first + kFirstDocks},
        {"AMaximizedPane", first + Pane(kContentPane, Fields("1080034814", 5, 0, 0, 0)) +
                               Pane(kInfoPane, Fields("6358524", 4, 0, 0, 1)) + kFirstDocks},
        {"HiddenPanes", Pane(kExplorerPane, Fields("6292990", 4, 0, 0, 0)) + first +
                            Pane(kSettingsPane, Fields("6292990", 2, 0, 0, 1)) + kFirstDocks},
    };
    std::vector<wxString> panes(std::begin(kPanes), std::end(kPanes));
    for (const ManagerCase& c : cases)
    {
        const wxString stored = "layout2|" + wxString::FromUTF8(c.stored);
        const wxString handed = LoadableLayout(stored, panes);
        ASSERT_FALSE(handed.empty()) << c.name;
        const Laid fromStored = LayOut(stored);
        const Laid fromHanded = LayOut(handed);
        EXPECT_EQ(fromHanded.perspective, fromStored.perspective) << c.name;
        EXPECT_EQ(fromHanded.places, fromStored.places) << c.name;
    }
}
} // namespace
