#pragma once

#include "encsession/CallLog.h"
#include "encsession/EncSdk.h"

#include <atomic>
#include <cstddef>
#include <utility>

namespace encsession
{

// An owned reference to a COM-style object: Adopt takes over the caller's reference,
// Share adds one.
template <class T> class RefPtr
{
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(const RefPtr& other) : ptr_(other.ptr_)
    {
        if (ptr_)
            ptr_->AddRef();
    }
    RefPtr(RefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    template <class U> RefPtr(const RefPtr<U>& other) : ptr_(other.get())
    {
        if (ptr_)
            ptr_->AddRef();
    }
    ~RefPtr()
    {
        if (ptr_)
            ptr_->Release();
    }
    RefPtr& operator=(RefPtr other) noexcept
    {
        std::swap(ptr_, other.ptr_);
        return *this;
    }

    static RefPtr Adopt(T* ptr)
    {
        RefPtr ref;
        ref.ptr_ = ptr;
        return ref;
    }
    static RefPtr Share(T* ptr)
    {
        if (ptr)
            ptr->AddRef();
        return Adopt(ptr);
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    // Hands the reference to the caller (an out parameter).
    T* Detach() { return std::exchange(ptr_, nullptr); }

private:
    T* ptr_ = nullptr;
};

// Name of an interface id for the call record ("EncJob", ...), or its hex form.
std::string InterfaceName(const GUID& iid);

// Reference counting and QueryInterface shared by every object. The object starts with one
// reference, owned by whoever created it.
template <class First, class... More> class ComObject : public First, public More...
{
public:
    explicit ComObject(const char* role) : role_(role) {}
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT QueryInterface(const GUID& iid, void** object) override
    {
        HRESULT hr =
            CallLog::Enter(role_, "QueryInterface", {}, [&] { return InterfaceName(iid); });
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (EncFailed(hr))
            return hr;
        void* found = iid == IID_IEncUnknown ? static_cast<IEncUnknown*>(static_cast<First*>(this))
                                             : Find(iid);
        if (!found)
            return E_NOINTERFACE;
        AddRef();
        *object = found;
        return S_OK;
    }

    uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

    uint32_t Release() override
    {
        uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
        {
            CallLog::Note(role_, "Release", "0");
            LastReleased();
        }
        return left;
    }

    const char* Role() const { return role_; }

protected:
    virtual ~ComObject() = default;

    // The interface pointer for iid, or null; IID_IEncUnknown is answered by the base.
    virtual void* Find(const GUID& iid) = 0;
    // Objects kept in a pool override this to go back to it instead of being deleted.
    virtual void LastReleased() { delete this; }
    // Gives the object a fresh first reference when a pool hands it out again.
    void Revive() { refs_.store(1, std::memory_order_relaxed); }

    const char* role_;

private:
    std::atomic<uint32_t> refs_{1};
};

} // namespace encsession
