// Widths of the text fields from what they are to show: the fonts of the
// toolkit differ (GTK 3 draws wider than the older toolkits the fixed
// widths were chosen for), so a fixed pixel width cuts values.
#ifndef KESTRIX_GUI_TEXTWIDTH_H
#define KESTRIX_GUI_TEXTWIDTH_H

#include <string>
#include <vector>

class wxButton;
class wxTextCtrl;

namespace Kestrix {

// The widest value of a float shown with "%f" that an ordinary parameter
// takes ("-0.000000"); a field of floats is never narrower.
extern const char* const kWidestFloatSample;
// The widest trial count a field is made for ("-100000000").
extern const char* const kWidestCountSample;
// The widest space-group symbol of the table of settings, with its setting.
const std::string& WidestSpaceGroupSymbol();

// Makes text at least wide enough to show each sample whole in its own font
// (the frame and inner margins of the control included), and at least
// minWidth pixels; it never narrows. True when the width grew.
bool WidenToFit(wxTextCtrl* text, const std::vector<std::string>& samples, int minWidth = 0);

// After a value was written: the field grows when the value does not fit,
// and the enclosing panels are laid out again (later, on the main thread's
// queue: a push may run inside a layout). Main thread.
void GrowToShow(wxTextCtrl* text, const std::string& value);
// The same for a button after its caption changed.
void GrowToShow(wxButton* button);

} // namespace Kestrix

#endif
