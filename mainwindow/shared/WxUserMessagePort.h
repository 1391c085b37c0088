#pragma once
// The programs' message port: on the GUI thread a message box is shown at once and its answer
// returned; from any other thread the box is handed to the GUI thread through the ordered
// dispatcher and the call returns at once with the box's default answer, so a worker never
// waits for the user (and a close that stops the converter never waits for a worker that
// waits for a box). Once the program was asked to end (engine/TerminationRequest.h) no box is
// shown: each answers its default at once. Error-log lines are dropped, as the programs switch
// their log off.

#include "engine/GuiCallGroup.h"
#include "engine/UserMessages.h"

#include <functional>

// The box's text with a break chance (a zero-width space) after every run of longestRun
// characters without white space: the toolkit wraps a box's text only at such chances, so a
// long name or path would otherwise widen the box past the screen.
wxString WithBreakChances(const wxString& text, size_t longestRun = 40);

class CWxUserMessagePort : public IUserMessagePort
{
public:
    using BoxShower = std::function<int(const UserMessage&)>;

    // The toolkit's message box unless another shower is given (tests record instead).
    explicit CWxUserMessagePort(BoxShower shower = {});
    ~CWxUserMessagePort() override;
    CWxUserMessagePort(const CWxUserMessagePort&) = delete;
    CWxUserMessagePort& operator=(const CWxUserMessagePort&) = delete;

    int ShowMessage(const UserMessage& message) override;
    void LogError(const wxString& text) override;

    // Runs on the GUI thread before every box (the start-up hides its stay-on-top splash).
    void SetBeforeBox(std::function<void()> beforeBox) { m_beforeBox = std::move(beforeBox); }

    // The answer a box gives when nobody can be asked: No for a question, Cancel where there
    // is one, else OK.
    static int DefaultAnswer(long style);
    // The toolkit's message box for the message.
    static int ShowMessageBox(const UserMessage& message);
    // Ends the toolkit's message boxes that are open (each answers Cancel), on the GUI thread;
    // false when none was open. The box runs a loop of the toolkit's own that a program asked
    // to end could not leave otherwise.
    static bool EndOpenBoxes();

private:
    int ShowNow(const UserMessage& message);

    BoxShower m_shower;
    std::function<void()> m_beforeBox;
    // Declared last: boxes still queued when the port goes are dropped.
    CGuiCallGroup m_calls;
};
