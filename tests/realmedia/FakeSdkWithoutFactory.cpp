// An encoding SDK library that lacks its job-factory export.
#include "encsession/EncSdk.h"

extern "C" ENCSDK_EXPORT HRESULT SetDLLAccessPath(const char*)
{
    return S_OK;
}
