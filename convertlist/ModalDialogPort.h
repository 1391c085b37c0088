#pragma once
// Shows the program's own modal dialogs (the decoder settings of a list row, say). The
// programs run the toolkit's modal loop; tests install a port that shows the dialog without
// one, drives it with real input and returns once the dialog has ended, so no test blocks.

class wxDialog;

class IModalDialogPort
{
public:
    virtual ~IModalDialogPort() = default;
    // Shows the dialog until it ends; its return code.
    virtual int ShowModal(wxDialog& dialog) = 0;
};

// The installed port; without one, the toolkit's modal loop.
IModalDialogPort& ModalDialogs();
// Installs a port (null restores the toolkit's); returns the previous one.
IModalDialogPort* SetModalDialogPort(IModalDialogPort* port);
