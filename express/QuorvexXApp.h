#pragma once
// The Express edition's application object: the shared start-up with the Express texts
// (its "already running" caption, Splashx.png, QuorvexX.cfg) and its window, CQuorvexXFrame;
// the shut-down is the shared one.

#include "mainwindow/shared/QuorvexAppBase.h"

class CQuorvexXApp : public CQuorvexAppBase
{
public:
    bool OnInit() override;
};
