#pragma once

#include "encsession/ComObject.h"

namespace encsession
{

// Makes every object of the SDK; one is handed out per HXTCreateJobFactory call.
class Factory final : public ComObject<IEncJobFactory>
{
public:
    Factory() : ComObject("EncJobFactory") {}

    HRESULT CreateInstance(const GUID& iid, void** object) override;
    HRESULT BuildInstance(const GUID& iid, IEncPropertyBag* bag, void** object, uint32_t reserved1,
                          uint32_t reserved2) override;

private:
    void* Find(const GUID& iid) override;
    HRESULT Make(const GUID& iid, IEncPropertyBag* bag, void** object);
};

} // namespace encsession
