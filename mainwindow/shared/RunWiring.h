#pragma once
// What both main windows need to hand their run to CRunController: their conversion list as
// the run sees it, and the run's boxes shown through the user-message port.

#include "mainwindow/shared/RunController.h"

#include <functional>

class CConvertListPanel;
class wxCloseEvent;
class wxWindow;

class CConvertListRun final : public IRunList
{
public:
    explicit CConvertListRun(CConvertListPanel& list) : m_list(list) {}

    ConvertRunState State() const override;
    bool IsHeld() const override;
    StartRows RowsForStart() const override;
    void HoldForStart(bool hold) override;
    int StartConvert(IMMAVParameter* params) override;
    int StopConvert() override;

private:
    CConvertListPanel& m_list;
};

// Shows the box, owned by the window where the message says so; true for a Yes.
bool ShowRunMessage(const RunMessage& message, wxWindow* window);

// The close of a main window that holds a run: the run may refuse it (the user keeps it running,
// and the close is vetoed); otherwise the run is shut down, a close that cannot be refused being
// the program's end rather than the user's choice, the settings are stored and the window goes.
void CloseWindowWithRun(wxCloseEvent& event, wxWindow& window, CRunController& run,
                        const std::function<void()>& saveSettings);
