#ifndef KESTRIX_GUI_WXQUOROBJ_H
#define KESTRIX_GUI_WXQUOROBJ_H

#include <wx/event.h>

#include "gui/WXField.h"
#include "gui/WXQuorObjBasic.h"

class wxBoxSizer;
class wxButton;

namespace Kestrix {

// The panel that shows an object: a small "-" button at the left and a
// vertical column of child windows at the right, headed by an optional
// editable name (the title). Panels nest (a crystal's panel holds the registry
// panels of its powers and scatterers, which hold their panels), and every
// change of size is passed up through the enclosing panels to the page.
//
// A derived panel adds each child both to the column (or to a row sizer in
// it) and to the child list, through which refreshes reach it.
class WXQuorObj : public WXQuorObjBasic {
public:
    WXQuorObj(wxWindow* parent, int orientation, bool withTitle);
    ~WXQuorObj() override;

    // Every child, in list order (the panel's own values come from the
    // derived class).
    void PullFromObject() override;
    // The title, then every child, in list order.
    void PushToControls() override;
    // Sizes the title and the children, fits the panel, then the parent.
    bool Layout() override;

    // Called by a WXFieldName of the panel after the user changed it; true
    // when the panel handled the field id.
    virtual bool OnNameFieldEdited(int fieldId) = 0;

    WXFieldName* GetTitle() const { return title; }
    wxBoxSizer* GetColumn() const { return column; }
    WXQuorObjBasicList& GetChildList() { return childList; }
    wxButton* GetCollapseButton() const { return collapseButton; }
    bool IsExpanded() const { return isExpanded; }

protected:
    wxBoxSizer* outerSizer;
    wxButton* collapseButton;
    wxBoxSizer* column;
    // Null without a title. Not in the child list.
    WXFieldName* title = nullptr;
    // The panel never collapses.
    bool isExpanded = true;
    WXQuorObjBasicList childList;

private:
    void OnToggleCollapse(wxCommandEvent& event);

    // Set while Layout runs: a layout that the toolkit starts from inside it
    // only re-places the children.
    bool inLayout = false;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
