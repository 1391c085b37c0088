#pragma once
// One counted reference to an SDK object, released when the holder lets go of it.

#include <utility>

template <class T> class CEncRef
{
public:
    CEncRef() = default;
    // Takes over a reference the caller already owns.
    explicit CEncRef(T* adopted) : m_object(adopted) {}
    CEncRef(const CEncRef&) = delete;
    CEncRef& operator=(const CEncRef&) = delete;
    CEncRef(CEncRef&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    CEncRef& operator=(CEncRef&& other) noexcept
    {
        if (this != &other)
        {
            Reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    ~CEncRef() { Reset(); }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Releases the reference held, if any, and forgets it; safe to call again.
    void Reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            object->Release();
    }

    // For an SDK call that hands out a new reference through an out pointer.
    T** Out()
    {
        Reset();
        return &m_object;
    }
    void** OutVoid() { return reinterpret_cast<void**>(Out()); }

private:
    T* m_object = nullptr;
};
