#include "gui/TextWidth.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "gui/StringConversion.h"
#include "gui/WXQuorObj.h"
#include "tables/spacegroup/sgsymbols.h"

namespace Kestrix {

const char* const kWidestFloatSample = "-0.000000";
const char* const kWidestCountSample = "-100000000";

const std::string& WidestSpaceGroupSymbol()
{
    // By characters; the digits and letters of the symbols are of one width
    // class, so the longest text is the widest one to within a blank.
    static const std::string widest = [] {
        std::string best;
        for (int i = 0; i < SgTableRowCount; ++i) {
            const SgTableRow& row = SgMainTable[i];
            std::string symbol = row.hm;
            if (row.extension != nullptr && *row.extension != 0) symbol += std::string(" :") + row.extension;
            if (symbol.size() > best.size()) best = symbol;
        }
        return best;
    }();
    return widest;
}

namespace {
int NeededWidth(const wxTextCtrl* text, const std::string& sample)
{
    // The toolkit's inner margins are known only once the control has been
    // placed on screen: two characters of air stand for them until then, and
    // keep the caret off the last character.
    const int extent = text->GetTextExtent(ToWxString(sample)).GetWidth() + 2 * text->GetCharWidth();
    return text->GetSizeFromTextSize(extent).GetWidth();
}

// The rows around the control take its new width up to the nearest panel,
// whose layout passes the change on to the page.
void LayOutUpwards(wxWindow* window)
{
    for (wxWindow* w = window; w != nullptr && !w->IsTopLevel(); w = w->GetParent()) {
        w->InvalidateBestSize();
        w->Layout();
        if (dynamic_cast<WXQuorObj*>(w) != nullptr) return;
    }
}

void LayOutLater(wxWindow* control)
{
    wxWeakRef<wxWindow> row(control->GetParent());
    control->CallAfter([row]() {
        if (row) LayOutUpwards(row.get());
    });
}
} // namespace

bool WidenToFit(wxTextCtrl* text, const std::vector<std::string>& samples, int minWidth)
{
    int width = std::max(minWidth, text->GetMinSize().GetWidth());
    for (const std::string& sample : samples) width = std::max(width, NeededWidth(text, sample));
    const wxSize current = text->GetMinSize();
    if (width <= current.GetWidth()) return false;
    text->SetMinSize(wxSize(width, current.GetHeight()));
    text->SetSize(wxSize(width, text->GetSize().GetHeight()));
    text->InvalidateBestSize();
    if (wxSizer* sizer = text->GetContainingSizer()) sizer->SetItemMinSize(text, text->GetSize());
    return true;
}

void GrowToShow(wxTextCtrl* text, const std::string& value)
{
    if (WidenToFit(text, {value})) LayOutLater(text);
}

void GrowToShow(wxButton* button)
{
    const wxSize best = button->GetBestSize();

    const wxSize current = button->GetMinSize();
    // Only a wider minimum counts: a panel still being laid out may hold the
    // button narrower for a moment, and answering that would never end.
    if (best.GetWidth() <= current.GetWidth()) return;
    button->SetMinSize(wxSize(best.GetWidth(), current.GetHeight()));
    button->SetSize(wxSize(best.GetWidth(), button->GetSize().GetHeight()));
    // The choice row keeps its button's size in its sizer: that too.
    if (wxSizer* sizer = button->GetContainingSizer()) sizer->SetItemMinSize(button, button->GetSize());
    LayOutLater(button);
}

} // namespace Kestrix
