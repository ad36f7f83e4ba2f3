#pragma once
// The COM-style base of the contract: identity by GUID, counted references, and the smart
// reference that releases on every path. Add-in and host meet only through such interfaces.

#include "uExport.h"
#include "uGUID.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace ota {

/// The root of every interface. Reference counts start at 0; the first counted reference owns the
/// object, and the object destroys itself when the last one is released.
struct IInterface {
    static constexpr TGUID IID = StringToGUID("{00000000-0000-0000-C000-000000000046}");
    /// Stores the interface for `iid` in `*obj` with a reference added; false (and null) when the
    /// object does not implement it.
    virtual bool QueryInterface(const TGUID& iid, void** obj) = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    ~IInterface() = default;
};

/// Raised by `As` and by service lookups when an object lacks the interface asked for.
class OTA_API EIntfCastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A counted reference: adds a reference when it takes a pointer, releases it on every path.
template <class T>
class TComPtr {
public:
    TComPtr() = default;
    TComPtr(std::nullptr_t) {}
    /// Takes a new reference to `p` (as a Pascal interface assignment does).
    explicit TComPtr(T* p) : FPtr(p)
    {
        if (FPtr)
            FPtr->AddRef();
    }
    TComPtr(const TComPtr& other) : TComPtr(other.FPtr) {}
    TComPtr(TComPtr&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    TComPtr(const TComPtr<U>& other) : TComPtr(static_cast<T*>(other.Get()))
    {
    }
    ~TComPtr() { Reset(); }

    TComPtr& operator=(TComPtr other) noexcept
    {
        std::swap(FPtr, other.FPtr);
        return *this;
    }

    /// Wraps a pointer that already carries a reference (QueryInterface's output).
    static TComPtr Adopt(T* p)
    {
        TComPtr r;
        r.FPtr = p;
        return r;
    }

    void Reset()
    {
        if (T* p = std::exchange(FPtr, nullptr))
            p->Release();
    }

    T* Get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    T& operator*() const { return *FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }
    friend bool operator==(const TComPtr& a, std::nullptr_t) { return a.FPtr == nullptr; }

private:
    T* FPtr = nullptr;
};

/// The interface `T` of `obj`, or none.
template <class T>
TComPtr<T> Supports(IInterface* obj)
{
    void* out = nullptr;
    if (obj && obj->QueryInterface(T::IID, &out))
        return TComPtr<T>::Adopt(static_cast<T*>(out));
    return {};
}
template <class T, class U>
TComPtr<T> Supports(const TComPtr<U>& obj)
{
    return Supports<T>(static_cast<IInterface*>(obj.Get()));
}

/// The interface `T` of `obj`; raises `EIntfCastError` when it has none.
template <class T>
TComPtr<T> As(IInterface* obj)
{
    TComPtr<T> r = Supports<T>(obj);
    if (!r)
        throw EIntfCastError("Interface not supported");
    return r;
}
template <class T, class U>
TComPtr<T> As(const TComPtr<U>& obj)
{
    return As<T>(static_cast<IInterface*>(obj.Get()));
}

namespace detail {
// Each interface names its parent as `Base`; IInterface ends the chain.
template <class Cur, class Self>
bool FindInChain(Self* self, const TGUID& iid, void** out)
{
    if (iid == Cur::IID) {
        *out = static_cast<Cur*>(self);
        return true;
    }
    if constexpr (!std::is_same_v<Cur, IInterface>)
        return FindInChain<typename Cur::Base>(self, iid, out);
    else
        return false;
}
} // namespace detail

/// Implements the counting and the queries for the listed interfaces and all their ancestors.
/// Derive from it with the interfaces an object implements; the first one answers IInterface.
template <class... Intfs>
class TInterfacedObject : public Intfs... {
public:
    TInterfacedObject() = default;
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;

    bool QueryInterface(const TGUID& iid, void** obj) override
    {
        *obj = nullptr;
        bool found = (detail::FindInChain<Intfs>(static_cast<Intfs*>(this), iid, obj) || ...);
        if (found)
            AddRef();
        return found;
    }
    int32_t AddRef() override { return ++FRefCount; }
    int32_t Release() override
    {
        int32_t n = --FRefCount;
        if (n == 0)
            delete this;
        return n;
    }
    int32_t RefCount() const { return FRefCount; }

protected:
    virtual ~TInterfacedObject() = default;

private:
    std::atomic<int32_t> FRefCount{0};
};

/// Creates an interfaced object and hands out its first counted reference.
template <class T, class... Args>
TComPtr<T> MakeInterfaced(Args&&... args)
{
    return TComPtr<T>(new T(std::forward<Args>(args)...));
}

} // namespace ota
