/*
 * Builds a row of buttons, each tied by its position to a popup menu. AddMenu fills the same index
 * in the menu, button and id arrays, and that index, added to the first button id, lets the click
 * handler find the menu again. Items are attached by menu id, so a menu has to be added before its
 * items. Menus are not removed while the bar lives, so an index stays valid.
 */
#include "gui/WXQuorMenuBar.h"

#include <iostream>

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#include "gui/DialogFunctions.h"
#include "gui/StringConversion.h"
#include "gui/WXField.h"

namespace Kestrix {

// The buttons of the first nine menus only are answered; no panel has more
// than five menus.
wxBEGIN_EVENT_TABLE(WXQuorMenuBar, WXQuorObjBasic)
    EVT_BUTTON(ID_WXQUORMENUBAR_BUTTON0 + 0, WXQuorMenuBar::OnMenuButton)
    EVT_BUTTON(ID_WXQUORMENUBAR_BUTTON0 + 1, WXQuorMenuBar::OnMenuButton)
    EVT_BUTTON(ID_WXQUORMENUBAR_BUTTON0 + 2, WXQuorMenuBar::OnMenuButton)
    EVT_BUTTON(ID_WXQUORMENUBAR_BUTTON0 + 3, WXQuorMenuBar::OnMenuButton)
    EVT_BUTTON(ID_WXQUORMENUBAR_BUTTON0 + 4, WXQuorMenuBar::OnMenuButton)
    EVT_BUTTON(ID_WXQUORMENUBAR_BUTTON0 + 5, WXQuorMenuBar::OnMenuButton)
    EVT_BUTTON(ID_WXQUORMENUBAR_BUTTON0 + 6, WXQuorMenuBar::OnMenuButton)
    EVT_BUTTON(ID_WXQUORMENUBAR_BUTTON0 + 7, WXQuorMenuBar::OnMenuButton)
    EVT_BUTTON(ID_WXQUORMENUBAR_BUTTON0 + 8, WXQuorMenuBar::OnMenuButton)
wxEND_EVENT_TABLE()

WXQuorMenuBar::WXQuorMenuBar(wxWindow* parentWindow) : WXQuorObjBasic(parentWindow)
{
    barSizer = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(barSizer);
}

WXQuorMenuBar::~WXQuorMenuBar()
{
    // The popup menus have no parent window, so the bar frees them; the buttons are child windows
    // that the toolkit destroys.
    for (int i = 0; i < menuCount; ++i) delete menus[i];
}

void WXQuorMenuBar::AddMenu(const std::string& label, int menuId)
{
    if (menuCount >= kMaxMenuCount) {
        std::cout << "WXQuorMenuBar::AddMenu(): no room for the menu " << label << std::endl;
        return;
    }
    const int index = menuCount;
    menus[index] = new wxMenu(ToWxString(label));
    buttons[index] = new wxButton(this, ID_WXQUORMENUBAR_BUTTON0 + index, ToWxString(label));
    barSizer->Add(buttons[index], 0);
    menuIds[index] = menuId;
    // Counted only once all three arrays are filled, since the lookups trust each index below
    // menuCount.
    ++menuCount;
    Layout();
}

void WXQuorMenuBar::AddMenuItem(int menuId, int itemId, const std::string& label, const std::string& help,
                                bool checkable)
{
    wxMenu* menu = GetMenu(menuId);
    if (menu == nullptr) {
        std::cout << "WXQuorMenuBar::AddMenuItem(): no menu " << menuId << " for " << label << std::endl;
        return;
    }
    menu->Append(itemId, ToWxString(label), ToWxString(help), checkable ? wxITEM_CHECK : wxITEM_NORMAL);
}

wxMenu* WXQuorMenuBar::GetMenu(int menuId) const
{
    for (int i = 0; i < menuCount; ++i)
        if (menuIds[i] == menuId) return menus[i];
    return nullptr;
}

wxButton* WXQuorMenuBar::GetButton(int index) const
{
    return index >= 0 && index < menuCount ? buttons[index] : nullptr;
}

bool WXQuorMenuBar::Layout()
{
    barSizer->Layout();
    // Fit can cause a size event, but the base class answers it with wxWindow::Layout, so this
    // override is not entered again.
    barSizer->Fit(this);
    InvalidateBestSize();
    return wxWindow::Layout();
}

void WXQuorMenuBar::OnMenuButton(wxCommandEvent& event)
{
    const int index = event.GetId() - ID_WXQUORMENUBAR_BUTTON0;
    if (index < 0 || index >= menuCount) return;
    // The third button gives index 2 and opens menus[2]. Its position is relative to the bar, the
    // window passed with it.
    GetDialogFunctions().popupMenu(this, menus[index], buttons[index]->GetPosition());
}

} // namespace Kestrix
