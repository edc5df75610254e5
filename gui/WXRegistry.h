#ifndef KESTRIX_GUI_WXREGISTRY_H
#define KESTRIX_GUI_WXREGISTRY_H

#include <string>

#include <wx/arrstr.h>
#include <wx/gdicmn.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "framework/ObjRegistry.h"
#include "framework/WindowHooks.h"
#include "gui/DialogFunctions.h"
#include "gui/StringConversion.h"
#include "gui/WXQuorObj.h"

namespace Kestrix {

// The window of a registry: a panel headed by the registry's name (blue on
// pale yellow) that stacks the windows of its objects one under the other.
// The registry drives it: each Add and Remove of the registry adds or removes
// the object's window here at once.
template <class T>
class WXRegistry : public WXQuorObj {
public:
    WXRegistry(wxWindow* parentWindow, ObjRegistry<T>* reg) : WXQuorObj(parentWindow, wxHORIZONTAL, false), registry(reg)
    {
        heading = new wxStaticText(this, wxID_ANY, ToWxString(reg->GetName()));
        heading->SetBackgroundColour(wxColour(250, 250, 200));
        heading->SetForegroundColour(wxColour(0, 0, 255));
        column->Add(heading, 0);
        Layout();
    }
    // The registry forgets its window; the objects' windows go with this one.
    ~WXRegistry() override { registry->WXDetach(); }

    // Appends an object's window (built inside this panel) at the bottom.
    void Add(WXQuorObjBasic* item)
    {
        column->Add(item, 0);
        childList.Add(item);
        item->Show(isExpanded);
        Layout();
    }

    // Takes an object's window out and destroys it. A window that the panel
    // does not hold is reported (window list) and left alone.
    void Remove(wxWindow* item)
    {
        WXQuorObjBasic* window = dynamic_cast<WXQuorObjBasic*>(item);
        if (window == nullptr || !childList.Holds(window)) {
            childList.Remove(window);
            return;
        }
        childList.Remove(window);
        column->Detach(window);
        window->Destroy();
        Layout();
    }

    // Id 2 would rename the registry; a registry panel has no title.
    bool OnNameFieldEdited(int fieldId) override
    {
        if (fieldId != ID_WXQUOROBJ_TITLE || title == nullptr) return false;
        registry->SetName(title->GetValue());
        return true;
    }

    ObjRegistry<T>* GetRegistry() const { return registry; }
    wxStaticText* GetHeading() const { return heading; }

private:
    ObjRegistry<T>* registry;
    wxStaticText* heading;
};

// The size of most choosers (a crystal, a scatterer, an object to optimise).
inline const wxSize kChooserSize(300, 300);

// Lets the user pick an object of a registry in a single-choice dialog
// ("Choose"; entries "<class name>:<name>" in registry order, the first
// selected). On OK with an entry: its index goes into choice and the object is
// returned; on Cancel (or OK on an empty list) null, and choice is unchanged.
// size wxDefaultSize keeps the dialog's own size.
template <class T>
T* ChooseFromRegistry(ObjRegistry<T>& registry, wxWindow* parent, const std::string& message, int& choice,
                      const wxSize& size = kChooserSize)
{
    wxArrayString entries;
    const long count = registry.GetCount();
    for (long i = 0; i < count; ++i) {
        const T& obj = registry.GetByIndex(static_cast<unsigned long>(i));
        entries.Add(ToWxString(obj.GetClassName() + ":" + obj.GetName()));
    }
    const int chosen = GetDialogFunctions().singleChoice(parent, ToWxString(message), "Choose", entries, size);
    if (chosen < 0 || chosen >= registry.GetCount()) return nullptr;
    choice = chosen;
    return &registry.GetByIndex(static_cast<unsigned long>(chosen));
}

template <class T>
T* ChooseFromRegistry(const GlobalObjRegistry<T>& registry, wxWindow* parent, const std::string& message, int& choice,
                      const wxSize& size = kChooserSize)
{
    return ChooseFromRegistry(registry.Get(), parent, message, choice, size);
}

// Lets the registries of T show themselves: their window is a WXRegistry<T>
// and each object's window is what its own WXCreate builds inside it. Needs
// the complete type of the object's window class.
template <class T>
void InstallRegistryWindowHooks()
{
    using Hooks = RegistryWindowHooks<T>;
    Hooks::create = [](wxWindow* parentWindow, ObjRegistry<T>* registry) {
        return new WXRegistry<T>(parentWindow, registry);
    };
    Hooks::destroy = [](WXRegistry<T>* window) { window->Destroy(); };
    Hooks::addItem = [](WXRegistry<T>* window, T& obj) {
        if (WXQuorObjBasic* item = obj.WXCreate(window)) window->Add(item);
    };
    Hooks::removeItem = [](WXRegistry<T>* window, T& obj) { window->Remove(obj.WXGetWindow()); };
}

} // namespace Kestrix

#endif
