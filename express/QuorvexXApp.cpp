#include "express/QuorvexXApp.h"

#include "express/QuorvexXFrame.h"

bool CQuorvexXApp::OnInit()
{
    // The toolkit's own start-up is not asked for: the program reads no command line.
    return StartUp(ExpressAppEdition(), [] { return new CQuorvexXFrame; });
}
