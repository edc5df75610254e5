#include "gui/WXQuorObjBasic.h"

#include <algorithm>
#include <iostream>
#include <string>

#include "framework/KestrixException.h"

namespace Kestrix {

wxBEGIN_EVENT_TABLE(WXQuorObjBasic, wxWindow)
    EVT_SIZE(WXQuorObjBasic::OnSize)
wxEND_EVENT_TABLE()

WXQuorObjBasic::WXQuorObjBasic(wxWindow* parentWindow)
    : wxWindow(parentWindow, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0), parent(parentWindow)
{
}

WXQuorObjBasic::~WXQuorObjBasic()
{
    // A row deleted with its parameter (an atom rebuilds its parameters) goes
    // before its panel: the panel must not keep a pointer to it.
    const std::vector<WXQuorObjBasicList*> lists = memberOf;
    for (WXQuorObjBasicList* list : lists) list->Forget(this);
}

void WXQuorObjBasic::OnSize(wxSizeEvent& /*event*/)
{
    wxWindow::Layout();
}

namespace {
constexpr std::size_t kInitialCapacity = 32;
constexpr std::size_t kCapacityStep = 16;
} // namespace

WXQuorObjBasicList::WXQuorObjBasicList()
{
    entries.reserve(kInitialCapacity);
}

WXQuorObjBasicList::~WXQuorObjBasicList()
{
    for (WXQuorObjBasic* window : entries) {
        auto& lists = window->memberOf;
        lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
    }
}

void WXQuorObjBasicList::Add(WXQuorObjBasic* window)
{
    if (entries.size() == entries.capacity()) entries.reserve(entries.capacity() + kCapacityStep);
    entries.push_back(window);
    window->memberOf.push_back(this);
}

void WXQuorObjBasicList::Remove(WXQuorObjBasic* window)
{
    auto pos = std::find(entries.begin(), entries.end(), window);
    if (pos == entries.end()) {
        // A stale pointer is no reason to end the process and lose the
        // user's work: report it and leave the list as it is.
        std::cout << "Trying to remove a non-existing window...aborting" << std::endl;
        for (std::size_t i = 0; i < entries.size(); ++i) std::cout << i << " " << entries[i] << std::endl;
        return;
    }
    *pos = entries.back();
    entries.pop_back();
    // The same window may have been added twice; it leaves the list's record
    // only with its last entry.
    if (std::find(entries.begin(), entries.end(), window) == entries.end()) {
        auto& lists = window->memberOf;
        auto self = std::find(lists.begin(), lists.end(), this);
        if (self != lists.end()) lists.erase(self);
    }
}

WXQuorObjBasic* WXQuorObjBasicList::Get(long i) const
{
    if (i < 0 || i >= GetCount()) {
        std::cout << "WXQuorObjBasicList::Get(i): i out of range !" << std::endl;
        throw KestrixLogicError("WXQuorObjBasicList::Get(i): no window " + std::to_string(i) + " in a list of " +
                                std::to_string(GetCount()));
    }
    return entries[static_cast<std::size_t>(i)];
}

bool WXQuorObjBasicList::Holds(const wxWindow* window) const
{
    return std::find(entries.begin(), entries.end(), window) != entries.end();
}

void WXQuorObjBasicList::PullFromObjectAll()
{
    // By index: a pull may not add or remove children, but a copy would hide it.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i]->PullFromObject();
}

void WXQuorObjBasicList::PushToControlsAll()
{
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i]->PushToControls();
}

void WXQuorObjBasicList::Forget(WXQuorObjBasic* window)
{
    entries.erase(std::remove(entries.begin(), entries.end(), window), entries.end());
    auto& lists = window->memberOf;
    lists.erase(std::remove(lists.begin(), lists.end(), this), lists.end());
}

} // namespace Kestrix
