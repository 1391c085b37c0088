/*
 * Implements the locked value store and the list calls of audiences and media profiles. Properties
 * keeps one value per name under its own mutex, and each typed getter answers nullopt or null when
 * the name is missing or holds another kind of value. Audience and MediaProfile accept only
 * objects of their own library's classes, found by dynamic_cast, and hand out copies of their
 * lists so callers can walk them without the lock.
 */
#include "encsession/PropertyBag.h"

namespace encsession
{

// Only the source is locked: the new object is not shared yet. Its mutex is a fresh one, not a
// copy.
Properties::Properties(const Properties& other)
{
    std::lock_guard guard(other.lock_);
    values_ = other.values_;
}

void Properties::Set(std::string_view name, Value value)
{
    std::lock_guard guard(lock_);
    // A repeated name replaces the old value whatever its kind: SetUINT("x", 3) then
    // SetString("x", "a") leaves "a", and Number("x") then answers nullopt.
    values_.insert_or_assign(std::string(name), std::move(value));
}

std::optional<std::string> Properties::String(std::string_view name) const
{
    std::lock_guard guard(lock_);
    // The map's std::less<> comparator lets a string_view be looked up without building a
    // std::string.
    auto found = values_.find(name);
    if (found == values_.end())
        return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&found->second))
        return *text;
    return std::nullopt;
}

std::optional<double> Properties::Number(std::string_view name) const
{
    std::lock_guard guard(lock_);
    auto found = values_.find(name);
    if (found == values_.end())
        return std::nullopt;
    // A flag reads as a number too: true gives 1.0, and uint32_t 5 gives 5.0.
    if (const auto* flag = std::get_if<bool>(&found->second))
        return *flag ? 1.0 : 0.0;
    if (const auto* count = std::get_if<uint32_t>(&found->second))
        return static_cast<double>(*count);
    if (const auto* real = std::get_if<double>(&found->second))
        return *real;
    return std::nullopt;
}

RefPtr<IEncPropertyBag> Properties::Bag(std::string_view name) const
{
    std::lock_guard guard(lock_);
    auto found = values_.find(name);
    if (found == values_.end())
        return nullptr;
    if (const auto* bag = std::get_if<RefPtr<IEncPropertyBag>>(&found->second))
        return *bag;
    return nullptr;
}

const Properties* PropertiesOf(IEncPropertyBag* bag)
{
    // A bag interface from any class that is not a PropertyHolder gives null here.
    auto* holder = dynamic_cast<PropertyHolder*>(bag);
    return holder ? &holder->props : nullptr;
}

HRESULT Audience::Initialize(uint32_t kind, uint32_t reserved)
{
    HRESULT hr =
        CallLog::Enter(role_, "Initialize", {},
                       [&] { return std::to_string(kind) + " " + std::to_string(reserved); });
    if (EncFailed(hr))
        return hr;
    // Both arguments must be zero, checked after the call log has had its say.
    if (kind != 0 || reserved != 0)
        return E_INVALIDARG;
    std::lock_guard guard(lock_);
    // Initializing empties the list, so streams added before it are dropped.
    streams_.clear();
    return S_OK;
}

HRESULT Audience::AddStream(IEncStream* stream)
{
    HRESULT hr = CallLog::Enter(role_, "AddStream", {}, [] { return std::string(); });
    if (EncFailed(hr))
        return hr;
    if (!stream)
        return E_POINTER;
    // A stream the caller built elsewhere is refused; the same stream added twice appears twice.
    auto* ours = dynamic_cast<Stream*>(stream);
    if (!ours)
        return E_INVALIDARG;
    std::lock_guard guard(lock_);
    streams_.push_back(RefPtr<Stream>::Share(ours));
    return S_OK;
}

std::vector<RefPtr<Stream>> Audience::Streams() const
{
    std::lock_guard guard(lock_);
    // A copy under the lock, so the caller's list is unaffected by later AddStream calls.
    return streams_;
}

HRESULT MediaProfile::AddAudience(IEncAudience* audience)
{
    HRESULT hr = CallLog::Enter(role_, "AddAudience", {}, [] { return std::string(); });
    if (EncFailed(hr))
        return hr;
    if (!audience)
        return E_POINTER;
    auto* ours = dynamic_cast<Audience*>(audience);
    if (!ours)
        return E_INVALIDARG;
    std::lock_guard guard(lock_);
    audiences_.push_back(RefPtr<Audience>::Share(ours));
    return S_OK;
}

std::vector<RefPtr<Audience>> MediaProfile::Audiences() const
{
    std::lock_guard guard(lock_);
    return audiences_;
}

} // namespace encsession
