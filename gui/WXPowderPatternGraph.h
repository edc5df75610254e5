#ifndef KESTRIX_GUI_WXPOWDERPATTERNGRAPH_H
#define KESTRIX_GUI_WXPOWDERPATTERNGRAPH_H

#include <atomic>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/window.h>

#include "framework/QuorVector.h"

class wxDC;
class wxFrame;
class wxMenu;
class wxPaintEvent;
class wxUpdateUIEvent;

namespace Kestrix {

class WXPowderPattern;

// Commands of the graph.
enum : int {
    ID_POWDERGRAPH_MENU_UPDATE = 108,
    ID_POWDERGRAPH_UPDATE = 112,
};

// The graph of one powder pattern, alone in a frame of its own: observed
// intensities in cyan and calculated ones in red, against 2theta in degrees.
// The mouse shows where it points in the frame's status bar, a left drag
// zooms into a rectangle, a left double-click shows everything again and the
// right button offers "&Update".
//
// Data arrive only through SetPattern, which an optimisation calls from its
// worker thread while the main thread paints: a busy flag guards the copies,
// the limits and the shown index range. The painting side skips its work
// while the flag is held; SetPattern waits for it.
class WXPowderPatternGraph : public wxWindow {
public:
    WXPowderPatternGraph(wxFrame* frame, WXPowderPattern* owner);
    // Tells the owner, if it still has one, that the graph is gone.
    ~WXPowderPatternGraph() override;

    // Any thread. Angles in radians. Copies the curves, rebuilds the 2theta
    // axis, sets the range to the whole pattern unless the user has zoomed
    // (a run's new curves stay in view; a zoom stays until a double-click),
    // then posts a repaint request (update event 112).
    void SetPattern(const QuorVector<float>& observed, const QuorVector<float>& calculated, float twoThetaMin,
                    float twoThetaStep);
    // The whole pattern: caller holds the busy flag.
    void ResetAxisLimits();

    // Clears dc and draws the graph for a window of that size. Nothing at all
    // (false) when the busy flag is held: a repaint is then asked for again,
    // so that the window is not left blank once the flag is free.
    bool Render(wxDC& dc, const wxSize& size);

    // The owner is going first: the graph must not call it any more.
    void ForgetOwner() { graphOwner = nullptr; }

    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnMenuUpdate(wxCommandEvent& event);
    void OnQueuedRefresh(wxUpdateUIEvent& event);

    // A copy of the range taken under the flag (waiting for it).
    struct AxisRange {
        float xMin, xMax, yMin, yMax;
        int firstShown, lastShown;
    };
    AxisRange GetAxisRange();
    // Copies of the curves taken under the flag (waiting for it).
    QuorVector<float> GetObservedCurve();
    QuorVector<float> GetCalculatedCurve();
    wxMenu* GetPopupMenu() const { return popupMenu; }
    wxFrame* GetFrame() const { return graphFrame; }
    // The left margin of the last drawing: wide enough for the intensity labels.
    int GetLeftMargin();
    // Where the tick labels of the last drawing went, intensity labels first.
    // A tick whose label would touch the one before it has no label.
    std::vector<wxRect> GetLabelRects();
    WXPowderPattern* GetOwner() const { return graphOwner; }

    // Tick values of an axis from lo to hi: a step of 1 to 9 times a power
    // of ten giving 10 to 20 steps, starting at the multiple of the step at
    // or below lo and stopping before hi. None for a range that is not
    // positive and finite.
    static std::vector<float> TickValues(float lo, float hi);
    // The status-bar text for the pointer at (2theta, intensity, point index).
    static std::string PointerStatusText(float twoTheta, float intensity, long pointIndex);

protected:
    // Takes the busy flag, sleeping pollMs between tries.
    void TakeBusyFlag(int pollMs);
    void ReleaseBusyFlag() { isBusy.store(false); }
    // The drawing itself; caller holds the busy flag.
    void DrawLocked(wxDC& dc, int width, int height);
    void PostRefresh();
    // Main thread, busy flag free: the pointer text into the frame's first
    // status field, widened to show it whole.
    void ShowPointerStatus(const wxString& text);

    WXPowderPattern* graphOwner;
    wxFrame* graphFrame;
    QuorVector<float> observedCurve;
    QuorVector<float> calculatedCurve;
    QuorVector<float> twoThetaAxis;
    // At the top and bottom; the left one grows with the intensity labels.
    int margin = 50;
    int leftMargin = 50;
    // The range is the user's (a zoom) rather than the whole pattern.
    bool userZoomed = false;
    float yMax = -1, yMin = -1;
    float xMin = -1, xMax = -1;
    int firstShown = 0, lastShown = -1;
    std::vector<wxRect> labelRects;
    // The width given to the status field, 0 while the frame's own.
    int statusFieldWidth = 0;
    std::atomic<bool> isBusy{false};
    bool isDragging = false;
    float dragStart2Theta = 0, dragStartIntensity = 0;
    wxMenu* popupMenu;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
