#ifndef KESTRIX_GUI_PARFIELDHELPERS_H
#define KESTRIX_GUI_PARFIELDHELPERS_H

#include <functional>
#include <string>
#include <vector>

#include <wx/weakref.h>

#include "gui/WXFieldRefPar.h"

class wxSizer;
class wxWindow;

namespace Kestrix {

class RefinableObj;
class RefinablePar;
class WXQuorObj;

// The parameter of obj with that name, or null (no message).
RefinablePar* FindParByName(RefinableObj& obj, const std::string& name);

// The row of par inside parent, labelled label. The parameter remembers the
// row, so that the row goes when the parameter is deleted (an object that
// rebuilds its parameters) rather than pointing at a dead parameter. Null
// when there is no parameter.
WXFieldRefPar* CreateParField(wxWindow* parent, RefinablePar* par, const std::string& label);

// Parameter rows of a panel, in one sizer, that follow their parameters: an
// object that rebuilds its parameters (an atom given another scattering
// power, a fullerene re-initialised by loading) deletes the old rows with the
// old parameters; Update then builds rows for the new ones, in order, at the
// end of the sizer. Main thread only.
class ParFieldGroup {
public:
    // Where to find a parameter now; null when the object has none.
    using Finder = std::function<RefinablePar*()>;

    // Rows are children of panel, in its child list, items of sizer (with
    // the given sizer flags).
    ParFieldGroup(WXQuorObj& panel, wxSizer& sizer, int sizerFlags);

    void Add(const std::string& label, Finder finder);
    // Destroys the rows still there and builds one per parameter found.
    void Build();
    // True when a row is gone or shows another parameter than its finder gives.
    bool IsStale() const;
    // Builds again when stale, pulls the new rows, lays the panel out; true
    // when it built.
    bool Update();

    // The row of entry i, or null.
    WXFieldRefPar* GetField(int i) const;
    int GetCount() const { return static_cast<int>(mEntries.size()); }

private:
    struct Entry {
        std::string label;
        Finder finder;
        wxWeakRef<WXFieldRefPar> field;
        RefinablePar* boundPar = nullptr;
    };

    WXQuorObj& mPanel;
    wxSizer& mSizer;
    int mSizerFlags;
    std::vector<Entry> mEntries;
};

} // namespace Kestrix

#endif
