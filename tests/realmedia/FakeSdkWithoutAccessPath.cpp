// An encoding SDK library that lacks its access-path export.
#include "encsession/EncSdk.h"

extern "C" ENCSDK_EXPORT HRESULT HXTCreateJobFactory(IEncJobFactory** factory)
{
    if (factory)
        *factory = nullptr;
    return E_FAIL;
}
