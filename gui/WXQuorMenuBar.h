#ifndef KESTRIX_GUI_WXQUORMENUBAR_H
#define KESTRIX_GUI_WXQUORMENUBAR_H

#include <string>

#include <wx/event.h>

#include "gui/WXQuorObjBasic.h"

class wxBoxSizer;
class wxButton;
class wxMenu;

namespace Kestrix {

// The row of buttons at the top of an object panel; each opens a popup menu
// whose commands travel up the window parents to the panel that names them.
class WXQuorMenuBar : public WXQuorObjBasic {
public:
    static constexpr int kMaxMenuCount = 16;

    explicit WXQuorMenuBar(wxWindow* parent);
    ~WXQuorMenuBar() override;

    // A popup menu titled label, and its button (id 10 + the menu's index).
    // A bar that already holds kMaxMenuCount menus adds nothing.
    void AddMenu(const std::string& label, int menuId);
    // Appends an item (command id itemId) to the first menu recorded under
    // menuId; nothing when no menu has that id.
    void AddMenuItem(int menuId, int itemId, const std::string& label, const std::string& help = "",
                     bool checkable = false);

    void PullFromObject() override {}
    void PushToControls() override {}
    bool Layout() override;

    int GetMenuCount() const { return menuCount; }
    // The menu recorded under menuId (the first of that id), or null.
    wxMenu* GetMenu(int menuId) const;
    // The button of the menu of that index, or null.
    wxButton* GetButton(int index) const;

private:
    void OnMenuButton(wxCommandEvent& event);

    wxBoxSizer* barSizer;
    int menuCount = 0;
    int menuIds[kMaxMenuCount] = {};
    wxMenu* menus[kMaxMenuCount] = {};
    wxButton* buttons[kMaxMenuCount] = {};

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
