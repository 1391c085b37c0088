#pragma once
// The full edition's application object: the shared start-up with the full edition's texts
// and its main window, CQuorvexFrame; the shut-down is the shared one.

#include "mainwindow/shared/QuorvexAppBase.h"

class CQuorvexApp : public CQuorvexAppBase
{
public:
    bool OnInit() override;
};
