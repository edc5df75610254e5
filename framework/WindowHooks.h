#ifndef KESTRIX_FRAMEWORK_WINDOWHOOKS_H
#define KESTRIX_FRAMEWORK_WINDOWHOOKS_H

#include <functional>
#include <string>

// The core builds and runs without any window library. The window classes it
// names are only declared here; the GUI library defines them and installs the
// operations below at start-up, and a test may install recording ones.
class wxWindow;

namespace Kestrix {

class WXFieldRefPar;
class WXFieldOption;
class WXRefinableObj;
template <class T> class WXRegistry;

class RefinablePar;
class RefObjOpt;
class RefinableObj;
template <class T> class ObjRegistry;

// The window operations of the framework's own classes. An empty entry means
// "no window library": the creations then fail with KestrixException (a
// window was required and cannot exist), every other operation does nothing
// (it is only ever reached for a window that exists).
//
// Other modules keep the window operations of their own classes (crystal,
// optimiser, ...) in a struct of the same shape in their own folder.
struct WindowHooks {
    // Builds the field window of par inside parent (label, text width).
    std::function<WXFieldRefPar*(wxWindow* parent, const std::string& label, RefinablePar* par, int textWidth)>
        createFieldRefPar;
    // Deletes a field window; its destructor tells its parameter (WXDetach).
    std::function<void(WXFieldRefPar* window)> destroyFieldRefPar;
    // Builds the choice control of opt inside parent.
    std::function<WXFieldOption*(wxWindow* parent, int id, RefObjOpt* opt)> createFieldOption;
    // Builds the generic panel of obj inside parent.
    std::function<WXRefinableObj*(wxWindow* parent, RefinableObj* obj)> createRefinableObjWindow;
    // Deletes an object's window (of any window class derived from WXRefinableObj).
    std::function<void(WXRefinableObj* window)> destroyRefinableObjWindow;
    // The window shows its object's values (the thread of the windows).
    std::function<void(WXRefinableObj* window)> pullFromObject;
    // Whether the calling thread is the one that runs the windows.
    std::function<bool()> isWindowThread;
    // Queues task to the thread of the windows and returns at once; false
    // when it cannot be queued (the windows are going).
    std::function<bool(std::function<void()> task)> postToWindowThread;
};

// The installed operations (all empty until something is installed).
WindowHooks& GetWindowHooks();
// Installs hooks and returns the previous ones. Done once by the GUI at
// start-up, before any window exists; tests restore what they replaced.
WindowHooks SetWindowHooks(const WindowHooks& hooks);

// The window operations of a registry of T (one set per element type; the
// GUI installs them for every T whose registries it shows). addItem builds
// the item window of obj with the registry window as parent
// (obj.WXCreate(window)) and appends it to the registry window; removeItem
// hands obj's current window (never null) to the registry window's Remove,
// which destroys it. An empty create makes ObjRegistry<T>::WXCreate fail with
// KestrixException; the other entries are reached only while a registry
// window exists.
template <class T>
struct RegistryWindowHooks {
    static inline std::function<WXRegistry<T>*(wxWindow* parent, ObjRegistry<T>* registry)> create;
    static inline std::function<void(WXRegistry<T>* window)> destroy;
    static inline std::function<void(WXRegistry<T>* window, T& obj)> addItem;
    static inline std::function<void(WXRegistry<T>* window, T& obj)> removeItem;
};

} // namespace Kestrix

#endif
