#ifndef KESTRIX_GUI_WXQUOROBJBASIC_H
#define KESTRIX_GUI_WXQUOROBJBASIC_H

#include <atomic>
#include <mutex>
#include <vector>

#include <wx/window.h>

namespace Kestrix {

class WXQuorObjBasicList;

// Base of every window that shows an object. A display refresh is split in
// two: PullFromObject copies the object's values into the window's own copies,
// PushToControls writes those copies into the controls. Both belong to the
// main thread: a run's thread hands its refreshes to it and waits while they
// are made (framework/DisplayHandOff.h), so that it touches no window and no
// window list.
//
// The copies are guarded by copyLock: take it (LockCopies) while reading or
// writing them, and release it before touching a control or calling into
// another window.
class WXQuorObjBasic : public wxWindow {
public:
    explicit WXQuorObjBasic(wxWindow* parent);
    // Leaves every window list that still holds it.
    ~WXQuorObjBasic() override;

    virtual void PullFromObject() = 0;
    virtual void PushToControls() = 0;

    bool NeedsUpdate() const { return needsUpdate.load(); }

protected:
    std::unique_lock<std::recursive_mutex> LockCopies() const { return std::unique_lock<std::recursive_mutex>(copyLock); }

    // The window it was created in; a layout change is passed up to it.
    wxWindow* parent;
    // Set when a copy changed, cleared once the controls show it; true at
    // first so that the first push writes every control.
    std::atomic<bool> needsUpdate{true};
    mutable std::recursive_mutex copyLock;

private:
    // A size given from outside (the parent's sizer) only re-places the
    // window's own children: passing it up again would answer the parent's
    // layout with another one, and the toolkit sends size events at once.
    void OnSize(wxSizeEvent& event);

    friend class WXQuorObjBasicList;
    // The lists that hold this window (normally its panel's child list).
    std::vector<WXQuorObjBasicList*> memberOf;

    wxDECLARE_EVENT_TABLE();
};

// The growable list in which a panel keeps its child windows. It does not own
// them: the toolkit destroys children with their parent, and a window that
// goes first leaves the list by itself.
class WXQuorObjBasicList {
public:
    WXQuorObjBasicList();
    ~WXQuorObjBasicList();
    WXQuorObjBasicList(const WXQuorObjBasicList&) = delete;
    WXQuorObjBasicList& operator=(const WXQuorObjBasicList&) = delete;

    void Add(WXQuorObjBasic* window);
    // The last entry moves into the freed place. A window that is not in the
    // list is reported with the listing on standard output and nothing changes.
    void Remove(WXQuorObjBasic* window);
    // Out of range: a message on standard output, then KestrixLogicError.
    WXQuorObjBasic* Get(long i) const;
    long GetCount() const { return static_cast<long>(entries.size()); }
    // Whether window is held.
    bool Holds(const wxWindow* window) const;

    void PullFromObjectAll();
    void PushToControlsAll();

private:
    friend class WXQuorObjBasic;
    // The window is gone: drop it without a report.
    void Forget(WXQuorObjBasic* window);

    std::vector<WXQuorObjBasic*> entries;
};

} // namespace Kestrix

#endif
