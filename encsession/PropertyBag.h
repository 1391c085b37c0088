/*
 * Holds named values for bag-like objects and the profile tree built from them. BagObject gives
 * plain bags, audiences and media profiles the same setters, each of which passes CallLog::Enter
 * first, then checks its arguments and stores into its Properties. PropertyHolder lets
 * PropertiesOf reach those values from a bare interface pointer. A stream or destination is a
 * BuiltObject holding a const copy of a bag's values made when it is built, so later changes to
 * that bag do not reach it.
 */
#pragma once

#include "encsession/ComObject.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace encsession
{

// Named values of one bag; safe to read from the job while another thread sets them.
class Properties
{
public:
    using Value = std::variant<bool, uint32_t, double, std::string, RefPtr<IEncPropertyBag>>;

    Properties() = default;
    // Copying locks the source so the values are taken whole while another thread may be setting
    // them.
    Properties(const Properties& other);
    Properties& operator=(const Properties&) = delete;

    void Set(std::string_view name, Value value);
    std::optional<std::string> String(std::string_view name) const;
    // A boolean, unsigned or double value as a number.
    std::optional<double> Number(std::string_view name) const;
    RefPtr<IEncPropertyBag> Bag(std::string_view name) const;

private:
    mutable std::mutex lock_;
    // std::less<> lets lookups take a string_view without making a temporary string.
    std::map<std::string, Value, std::less<>> values_;
};

// Lets the job reach the values behind any bag-like interface pointer it is handed.
class PropertyHolder
{
public:
    virtual ~PropertyHolder() = default;
    // PropertiesOf hands out the address of this member; it lives as long as the object.
    Properties props;
};

// The five setters, shared by plain bags, media profiles and audiences.
template <class Interface, class... More>
class BagObject : public ComObject<Interface, More...>, public PropertyHolder
{
public:
    using ComObject<Interface, More...>::ComObject;

    HRESULT SetBool(const char* name, bool value) override
    {
        // The shown text only feeds the call log; the stored value is the bool itself.
        return Store("SetBool", name, value, value ? "true" : "false");
    }
    HRESULT SetUINT(const char* name, uint32_t value) override
    {
        return Store("SetUINT", name, value, std::to_string(value));
    }
    HRESULT SetDouble(const char* name, double value) override
    {
        return Store("SetDouble", name, value, FormatDouble(value));
    }
    HRESULT SetString(const char* name, const char* value) override
    {
        // A null value still goes through Store, so the call is logged as "(null)"; a null name
        // still answers E_POINTER and an empty name E_INVALIDARG before the null value does.
        if (!value)
            return Store("SetString", name, std::monostate(), "(null)");
        return Store("SetString", name, std::string(value), value);
    }
    HRESULT SetPropertyBag(const char* name, IEncPropertyBag* value) override;

protected:
    // The bag interface is common to every bag; each class answers its own interface in FindMore.
    void* Find(const GUID& iid) override
    {
        if (iid == IID_IEncPropertyBag)
            return static_cast<IEncPropertyBag*>(this);
        return FindMore(iid);
    }
    virtual void* FindMore(const GUID& iid) = 0;

    static std::string FormatDouble(double value);

private:
    template <class V>
    HRESULT Store(const char* call, const char* name, V value, std::string_view shown)
    {
        // A failure from CallLog::Enter is returned before any argument is checked; the log text
        // is built as "name=shown", e.g. "rate=64000".
        HRESULT hr = CallLog::Enter(
            this->role_, call, name ? name : "",
            [&] { return std::string(name ? name : "(null)") + "=" + std::string(shown); });
        if (EncFailed(hr))
            return hr;
        if (!name)
            return E_POINTER;
        if (!*name)
            return E_INVALIDARG;
        // Value has no monostate alternative, so the constexpr branch keeps Set from being
        // compiled for it.
        if constexpr (std::is_same_v<V, std::monostate>)
            return E_POINTER;
        else
            props.Set(name, std::move(value));
        return S_OK;
    }
};

// A plain bag made by the factory, or the job's metadata bag.
class PropertyBag final : public BagObject<IEncPropertyBag>
{
public:
    explicit PropertyBag(const char* role = "bag") : BagObject(role) {}

protected:
    void* FindMore(const GUID&) override { return nullptr; }
};

// Built from a bag: a stream or a destination keeps a copy of the bag's values.
template <class Interface> class BuiltObject final : public ComObject<Interface>
{
public:
    BuiltObject(const char* role, const Properties& values, const GUID& iid)
        : ComObject<Interface>(role), props(values), iid_(iid)
    {
    }
    const Properties props;

protected:
    void* Find(const GUID& iid) override
    {
        // Only the one id given at construction is answered; every other id, the bag's included,
        // gives null.
        return iid == iid_ ? static_cast<Interface*>(this) : nullptr;
    }

private:
    GUID iid_;
};

using Stream = BuiltObject<IEncStream>;
using Destination = BuiltObject<IEncDestination>;

class Audience final : public BagObject<IEncAudience>
{
public:
    Audience() : BagObject("EncAudience") {}

    HRESULT Initialize(uint32_t kind, uint32_t reserved) override;
    HRESULT AddStream(IEncStream* stream) override;

    std::vector<RefPtr<Stream>> Streams() const;

protected:
    void* FindMore(const GUID& iid) override
    {
        // Besides the bag interface, an audience answers only its own interface id.
        return iid == IID_IEncAudience ? static_cast<IEncAudience*>(this) : nullptr;
    }

private:
    mutable std::mutex lock_;
    std::vector<RefPtr<Stream>> streams_;
};

class MediaProfile final : public BagObject<IEncMediaProfile>
{
public:
    MediaProfile() : BagObject("EncMediaProfile") {}

    HRESULT AddAudience(IEncAudience* audience) override;

    std::vector<RefPtr<Audience>> Audiences() const;

protected:
    void* FindMore(const GUID& iid) override
    {
        return iid == IID_IEncMediaProfile ? static_cast<IEncMediaProfile*>(this) : nullptr;
    }

private:
    mutable std::mutex lock_;
    std::vector<RefPtr<Audience>> audiences_;
};

// The values behind a bag handed in by the caller; null for a bag we did not make.
const Properties* PropertiesOf(IEncPropertyBag* bag);

template <class Interface, class... More>
HRESULT BagObject<Interface, More...>::SetPropertyBag(const char* name, IEncPropertyBag* value)
{
    HRESULT hr = CallLog::Enter(this->role_, "SetPropertyBag", name ? name : "",
                                [&] { return std::string(name ? name : "(null)"); });
    if (EncFailed(hr))
        return hr;
    // Both a null name and a null bag give E_POINTER before the emptiness and origin checks.
    if (!name || !value)
        return E_POINTER;
    // A bag not made by this library, or the bag itself, is refused.
    if (!*name || !PropertiesOf(value) || value == static_cast<IEncPropertyBag*>(this))
        return E_INVALIDARG;
    // The stored pointer refers to the same object, so later changes to the inner bag show through
    // this entry.
    props.Set(name, RefPtr<IEncPropertyBag>::Share(value));
    return S_OK;
}

template <class Interface, class... More>
std::string BagObject<Interface, More...>::FormatDouble(double value)
{
    char text[40];
    // Ten significant digits: 0.1 shows as "0.1" and 1e20 as "1e+20", well inside the buffer.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

} // namespace encsession
