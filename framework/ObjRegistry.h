#ifndef KESTRIX_FRAMEWORK_OBJREGISTRY_H
#define KESTRIX_FRAMEWORK_OBJREGISTRY_H

#include <algorithm>
#include <atomic>
#include <iostream>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/RefinableObjClock.h"
#include "framework/WindowHooks.h"

namespace Kestrix {

// A named, ordered list of registered objects of one type, with a clock that
// is ticked whenever an object joins or leaves, and optionally a window that
// shows the windows of its members.
//
// A registry never owns its objects: only DeleteAllObjects deletes them.
//
// What it asks of T: GetName() const, and, where used, GetClassName() const
// (lookup by name and class), WXGetWindow() (removal while the registry has a
// window) and a destructor reachable through T* (DeleteAllObjects).
//
// Every operation takes the registry's own lock, so that an optimisation on
// the worker thread may add and remove objects (the flat parameter list of a
// nested minimiser joins the global registry mid-run) while the main thread
// looks objects up. A reference returned by GetByIndex/GetByName stays valid
// only as long as the object stays registered.
// Versions of the registries' contents, unique across all registries.
inline std::atomic<unsigned long>& RegistryVersionCounter()
{
    static std::atomic<unsigned long> counter{0};
    return counter;
}

template <class T>
class ObjRegistry {
public:
    ObjRegistry() = default;
    explicit ObjRegistry(const std::string& name) : mName(name) {}
    ObjRegistry(const ObjRegistry&) = delete;
    ObjRegistry& operator=(const ObjRegistry&) = delete;
    // Deletes the window, not the registered objects.
    ~ObjRegistry() { WXDestroy(); }

    // Appends obj unless it is already registered (then nothing happens).
    void Add(T& obj)
    {
        Lock lock(mMutex);
        if (std::find(mList.begin(), mList.end(), &obj) != mList.end()) return;
        mList.push_back(&obj);
        mClock.Tick();
        NewVersion();
        if (mWindow != nullptr && RegistryWindowHooks<T>::addItem) {
            try {
                RegistryWindowHooks<T>::addItem(mWindow, obj);
            } catch (...) {
                // Usually thrown out of obj's constructor: keep no pointer to
                // an object that will never be fully built.
                auto pos = std::find(mList.begin(), mList.end(), &obj);
                if (pos != mList.end()) mList.erase(pos);
                mClock.Tick();
                NewVersion();
                throw;
            }
        }
    }

    // Erases obj keeping the order of the others; nothing when absent.
    void Remove(T& obj)
    {
        Lock lock(mMutex);
        if (std::find(mList.begin(), mList.end(), &obj) == mList.end()) return;
        if (mWindow != nullptr) RemoveItemWindow(obj);
        // Searched again: the window layer runs arbitrary code.
        auto pos = std::find(mList.begin(), mList.end(), &obj);
        if (pos != mList.end()) mList.erase(pos);
        mClock.Tick();
        NewVersion();
    }

    void RemoveAll()
    {
        Lock lock(mMutex);
        if (mWindow != nullptr) {
            const std::vector<T*> objects = mList;
            for (T* obj : objects) RemoveItemWindow(*obj);
        }
        mList.clear();
        mClock.Tick();
        NewVersion();
    }

    // Unregisters and deletes every object, in registration order.
    void DeleteAllObjects()
    {
        Lock lock(mMutex);
        const std::vector<T*> objects = mList;
        for (T* obj : objects) {
            if (mWindow != nullptr) RemoveItemWindow(*obj);
            delete obj;
        }
        mList.clear();
        mClock.Tick();
        NewVersion();
    }

    // For the lists a run walks at every trial: copy holds the registered
    // objects as of version, and is refreshed (under the lock) only when an
    // addition or removal happened since, so that a walk takes no lock.
    void RefreshSnapshot(std::vector<T*>& copy, unsigned long& version) const
    {
        if (version != 0 && version == mVersion.load(std::memory_order_acquire)) return;
        Lock lock(mMutex);
        copy = mList;
        version = mVersion.load(std::memory_order_relaxed);
    }

    long GetCount() const
    {
        Lock lock(mMutex);
        return static_cast<long>(mList.size());
    }

    // std::out_of_range when i >= count.
    T& GetByIndex(unsigned long i)
    {
        Lock lock(mMutex);
        return *mList.at(i);
    }
    const T& GetByIndex(unsigned long i) const
    {
        Lock lock(mMutex);
        return *mList.at(i);
    }

    // The most recently registered object of that name; KestrixNotFound when none.
    T& GetByName(const std::string& name)
    {
        {
            Lock lock(mMutex);
            const long i = IndexOfName(name);
            if (i >= 0) return *mList[i];
        }
        NameNotFound(name);
    }
    const T& GetByName(const std::string& name) const
    {
        {
            Lock lock(mMutex);
            const long i = IndexOfName(name);
            if (i >= 0) return *mList[i];
        }
        NameNotFound(name);
    }
    T& GetByNameAndClass(const std::string& name, const std::string& className)
    {
        {
            Lock lock(mMutex);
            const long i = IndexOfNameAndClass(name, className);
            if (i >= 0) return *mList[i];
        }
        const std::string text = NameAndClassMissText(name, className);
        ReportMiss(text);
        throw KestrixNotFound(text, className, name);
    }

    // Index of the most recently registered object of that name. On a miss:
    // a message and the listing on standard output, then KestrixNotFound.
    long Find(const std::string& name) const
    {
        {
            Lock lock(mMutex);
            const long i = IndexOfName(name);
            if (i >= 0) return i;
        }
        NameNotFound(name);
    }

    // As Find(name), comparing the class name too (only when the name
    // matches). On a miss the message and the listing are written in both
    // modes; then -1 with noThrow, else KestrixNotFound.
    long Find(const std::string& name, const std::string& className, bool noThrow) const
    {
        {
            Lock lock(mMutex);
            const long i = IndexOfNameAndClass(name, className);
            if (i >= 0) return i;
        }
        const std::string text = NameAndClassMissText(name, className);
        ReportMiss(text);
        if (noThrow) return -1;
        throw KestrixNotFound(text, className, name);
    }

    // Index of obj, or -1; no message.
    long Find(const T* obj) const
    {
        Lock lock(mMutex);
        for (long i = static_cast<long>(mList.size()) - 1; i >= 0; --i)
            if (mList[i] == obj) return i;
        return -1;
    }

    const std::string& GetName() const { return mName; }
    // No tick; the window's title is not touched.
    void SetName(const std::string& name) { mName = name; }
    const RefinableObjClock& GetClock() const { return mClock; }

    // "<name> :<count> object registered:" then one "<i>(<name>)" line per object.
    void Print() const
    {
        Lock lock(mMutex);
        std::cout << mName << " :" << mList.size() << " object registered:" << std::endl;
        for (std::size_t i = 0; i < mList.size(); ++i) std::cout << i << "(" << mList[i]->GetName() << ")" << std::endl;
    }

    // Builds the registry's window inside parent, then the window of every
    // object in it. The registry must have no window yet.
    WXRegistry<T>* WXCreate(wxWindow* parent)
    {
        if (!RegistryWindowHooks<T>::create)
            throw KestrixRefusal("ObjRegistry<T>::WXCreate(): no window library to show the registry " + mName);
        Lock lock(mMutex);
        mWindow = RegistryWindowHooks<T>::create(parent, this);
        if (RegistryWindowHooks<T>::addItem) {
            const std::vector<T*> objects = mList;
            for (T* obj : objects) RegistryWindowHooks<T>::addItem(mWindow, *obj);
        }
        return mWindow;
    }
    // Deletes the window, if any, and forgets it.
    void WXDestroy()
    {
        WXRegistry<T>* window = mWindow;
        mWindow = nullptr;
        if (window != nullptr && RegistryWindowHooks<T>::destroy) RegistryWindowHooks<T>::destroy(window);
    }
    // Forgets the window without deleting it (called by its destructor).
    void WXDetach() { mWindow = nullptr; }

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    // The registry window only ever receives an existing item window.
    void RemoveItemWindow(T& obj)
    {
        if (obj.WXGetWindow() != nullptr && RegistryWindowHooks<T>::removeItem)
            RegistryWindowHooks<T>::removeItem(mWindow, obj);
    }

    // The lookups scan from the newest entry: the latest of equal names wins.
    long IndexOfName(const std::string& name) const
    {
        for (long i = static_cast<long>(mList.size()) - 1; i >= 0; --i)
            if (mList[i]->GetName() == name) return i;
        return -1;
    }
    long IndexOfNameAndClass(const std::string& name, const std::string& className) const
    {
        for (long i = static_cast<long>(mList.size()) - 1; i >= 0; --i)
            if (mList[i]->GetName() == name && mList[i]->GetClassName() == className) return i;
        return -1;
    }

    // Reported and thrown without holding the lock: building the exception
    // saves the whole working set, which walks other registries.
    [[noreturn]] void NameNotFound(const std::string& name) const
    {
        const std::string text = "ObjRegistry<T>::Find(" + name + "): Not found !!";
        ReportMiss(text);
        throw KestrixNotFound(text, KestrixNotFound::ClassNameOf(typeid(T)), name);
    }

    static std::string NameAndClassMissText(const std::string& name, const std::string& className)
    {
        return "ObjRegistry<T>::Find(" + name + "," + className + "): Not found !!";
    }

    void ReportMiss(const std::string& text) const
    {
        std::cout << text << std::endl;
        Print();
    }

    std::vector<T*> mList;
    std::string mName;
    RefinableObjClock mClock;
    WXRegistry<T>* mWindow = nullptr;
    mutable std::recursive_mutex mMutex;
    std::atomic<unsigned long> mVersion{RegistryVersionCounter().fetch_add(1) + 1};

    void NewVersion() { mVersion.store(RegistryVersionCounter().fetch_add(1) + 1, std::memory_order_release); }
};

// A registry's objects as last seen by one reader (see RefreshSnapshot). A
// copy starts empty: it would otherwise describe another object's registry.
template <class T>
class RegistrySnapshot {
public:
    RegistrySnapshot() = default;
    RegistrySnapshot(const RegistrySnapshot&) {}
    RegistrySnapshot& operator=(const RegistrySnapshot&)
    {
        mList.clear();
        mVersion = 0;
        return *this;
    }
    const std::vector<T*>& Of(const ObjRegistry<T>& registry)
    {
        registry.RefreshSnapshot(mList, mVersion);
        return mList;
    }

private:
    std::vector<T*> mList;
    unsigned long mVersion = 0;
};

// A global registry: a constant-initialised handle, usable from any static
// initialiser or constructor whatever the initialisation order of the
// translation units (like RefParTypeHandle). The registry itself is built on
// first use and never destroyed, so objects torn down by late static
// destructors can still leave it. The handle forwards the registry's
// operations and converts to ObjRegistry<T>&:
//     gCrystalRegistry.Add(*this);
//     FindNewestRegistryClock(gRefinableObjRegistry, clock);
// Declare in a header:   KESTRIX_DECLARE_OBJREGISTRY(Crystal, gCrystalRegistry);
// define in a source:    KESTRIX_DEFINE_OBJREGISTRY(Crystal, gCrystalRegistry, "List of all Crystals");
template <class T>
class GlobalObjRegistry {
public:
    using Maker = ObjRegistry<T>& (*)();
    constexpr explicit GlobalObjRegistry(Maker maker) : mMaker(maker) {}
    GlobalObjRegistry(const GlobalObjRegistry&) = delete;
    GlobalObjRegistry& operator=(const GlobalObjRegistry&) = delete;

    ObjRegistry<T>& Get() const { return mMaker(); }
    operator ObjRegistry<T>&() const { return mMaker(); }
    ObjRegistry<T>* operator->() const { return &mMaker(); }

    void Add(T& obj) const { Get().Add(obj); }
    void Remove(T& obj) const { Get().Remove(obj); }
    void RemoveAll() const { Get().RemoveAll(); }
    void DeleteAllObjects() const { Get().DeleteAllObjects(); }
    long GetCount() const { return Get().GetCount(); }
    T& GetByIndex(unsigned long i) const { return Get().GetByIndex(i); }
    T& GetByName(const std::string& name) const { return Get().GetByName(name); }
    T& GetByNameAndClass(const std::string& name, const std::string& className) const
    {
        return Get().GetByNameAndClass(name, className);
    }
    long Find(const std::string& name) const { return Get().Find(name); }
    long Find(const std::string& name, const std::string& className, bool noThrow) const
    {
        return Get().Find(name, className, noThrow);
    }
    long Find(const T* obj) const { return Get().Find(obj); }
    const std::string& GetName() const { return Get().GetName(); }
    void SetName(const std::string& name) const { Get().SetName(name); }
    const RefinableObjClock& GetClock() const { return Get().GetClock(); }
    void Print() const { Get().Print(); }
    WXRegistry<T>* WXCreate(wxWindow* parent) const { return Get().WXCreate(parent); }
    void WXDestroy() const { Get().WXDestroy(); }
    void WXDetach() const { Get().WXDetach(); }

private:
    Maker mMaker;
};

#define KESTRIX_DECLARE_OBJREGISTRY(T, name) extern const ::Kestrix::GlobalObjRegistry<T> name

#define KESTRIX_DEFINE_OBJREGISTRY(T, name, title)                                                   \
    extern const ::Kestrix::GlobalObjRegistry<T> name;                                               \
    const ::Kestrix::GlobalObjRegistry<T> name(+[]() -> ::Kestrix::ObjRegistry<T>& {                 \
        static ::Kestrix::ObjRegistry<T>* registry = new ::Kestrix::ObjRegistry<T>(title);           \
        return *registry;                                                                            \
    })

} // namespace Kestrix

#endif
