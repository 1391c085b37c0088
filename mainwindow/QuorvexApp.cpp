#include "mainwindow/QuorvexApp.h"

#include "mainwindow/QuorvexFrame.h"

bool CQuorvexApp::OnInit()
{
    // The toolkit's own start-up is not asked for: the program reads no command line.
    return StartUp(FullAppEdition(), [] { return new CQuorvexFrame; });
}
