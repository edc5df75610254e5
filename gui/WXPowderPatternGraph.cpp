#include "gui/WXPowderPatternGraph.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <thread>

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "diffraction/PowderPattern.h"
#include "gui/CommandGuard.h"
#include "gui/DialogFunctions.h"
#include "gui/NumberText.h"
#include "gui/RadiationMenu.h"
#include "gui/StringConversion.h"
#include "gui/WXPowderPattern.h"

namespace Kestrix {

namespace {
constexpr float kRadianToDegree = 57.29578f;

// A pixel coordinate from a real one, truncated; false for a value that is
// not a number. Far-off values are held at a distance the toolkit can draw.
bool ToPixel(double v, int& pixel)
{
    if (std::isnan(v)) return false;
    pixel = static_cast<int>(std::max(-1.0e6, std::min(1.0e6, v)));
    return true;
}
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(WXPowderPatternGraph, wxWindow)
    EVT_PAINT(WXPowderPatternGraph::OnPaint)
    EVT_MOUSE_EVENTS(WXPowderPatternGraph::OnMouse)
    EVT_MENU(ID_POWDERGRAPH_MENU_UPDATE, WXPowderPatternGraph::OnMenuUpdate)
    EVT_UPDATE_UI(ID_POWDERGRAPH_UPDATE, WXPowderPatternGraph::OnQueuedRefresh)
wxEND_EVENT_TABLE()
// clang-format on

WXPowderPatternGraph::WXPowderPatternGraph(wxFrame* frame, WXPowderPattern* owner)
    : wxWindow(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize), graphOwner(owner), graphFrame(frame)
{
    // The paint handler clears the window itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    popupMenu = new wxMenu("Crystal");
    popupMenu->Append(ID_POWDERGRAPH_MENU_UPDATE, "&Update", wxEmptyString);
    // The owner does not hold the graph yet: no data arrive now.
    if (graphOwner != nullptr) graphOwner->PullFromObject();
}

WXPowderPatternGraph::~WXPowderPatternGraph()
{
    if (graphOwner != nullptr) graphOwner->NotifyGraphDeleted();
    delete popupMenu;
}

void WXPowderPatternGraph::TakeBusyFlag(int pollMs)
{
    while (isBusy.exchange(true)) std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
}

void WXPowderPatternGraph::PostRefresh()
{
    QueueEvent(new wxUpdateUIEvent(ID_POWDERGRAPH_UPDATE));
}

void WXPowderPatternGraph::SetPattern(const QuorVector<float>& observed, const QuorVector<float>& calculated,
                                      float twoThetaMin, float twoThetaStep)
{
    TakeBusyFlag(1);
    calculatedCurve = calculated;
    observedCurve = observed;
    const long n = observedCurve.size();
    twoThetaAxis.resize(n);
    for (long i = 0; i < n; ++i) twoThetaAxis(i) = twoThetaMin + static_cast<float>(i) * twoThetaStep;
    for (long i = 0; i < n; ++i) twoThetaAxis(i) *= kRadianToDegree;
    // A zoom survives every later refresh; otherwise the range follows the data.
    if (xMax < 0 || !userZoomed) ResetAxisLimits();
    ReleaseBusyFlag();
    PostRefresh();
}

void WXPowderPatternGraph::ResetAxisLimits()
{
    // Values that are not numbers take no part in the range.
    bool found = false;
    float hi = 0, lo = 0;
    const auto scan = [&](const QuorVector<float>& curve) {
        for (long i = 0; i < curve.size(); ++i) {
            const float v = curve(i);
            if (!std::isfinite(v)) continue;
            if (!found || v > hi) hi = v;
            if (!found || v < lo) lo = v;
            found = true;
        }
    };
    scan(calculatedCurve);
    scan(observedCurve);
    yMax = found ? hi : 0;
    yMin = found ? lo : 0;
    if (yMin < 0) yMin = 0;

    const long n = twoThetaAxis.size();
    if (n == 0) {
        // Still no range: the next data set it.
        xMin = xMax = -1;
        firstShown = 0;
        lastShown = -1;
        return;
    }
    xMin = twoThetaAxis(0);
    xMax = twoThetaAxis(0);
    for (long i = 1; i < n; ++i) {
        xMin = std::min(xMin, twoThetaAxis(i));
        xMax = std::max(xMax, twoThetaAxis(i));
    }
    firstShown = 0;
    lastShown = static_cast<int>(n - 1);
}

int WXPowderPatternGraph::GetLeftMargin()
{
    TakeBusyFlag(1);
    const int m = leftMargin;
    ReleaseBusyFlag();
    return m;
}

WXPowderPatternGraph::AxisRange WXPowderPatternGraph::GetAxisRange()
{
    TakeBusyFlag(1);
    const AxisRange range{xMin, xMax, yMin, yMax, firstShown, lastShown};
    ReleaseBusyFlag();
    return range;
}

std::vector<wxRect> WXPowderPatternGraph::GetLabelRects()
{
    TakeBusyFlag(1);
    std::vector<wxRect> copy = labelRects;
    ReleaseBusyFlag();
    return copy;
}

QuorVector<float> WXPowderPatternGraph::GetObservedCurve()
{
    TakeBusyFlag(1);
    QuorVector<float> copy = observedCurve;
    ReleaseBusyFlag();
    return copy;
}

QuorVector<float> WXPowderPatternGraph::GetCalculatedCurve()
{
    TakeBusyFlag(1);
    QuorVector<float> copy = calculatedCurve;
    ReleaseBusyFlag();
    return copy;
}

std::vector<float> WXPowderPatternGraph::TickValues(float lo, float hi)
{
    std::vector<float> ticks;
    const double range = static_cast<double>(hi) - static_cast<double>(lo);
    if (!(range > 0) || !std::isfinite(range)) return ticks;
    const double power = std::pow(10.0, std::floor(std::log10(range / 10)));
    const float step = static_cast<float>(std::floor(range / 10 / power) * power);
    if (!(step > 0) || !std::isfinite(step)) return ticks;
    float t = static_cast<float>(std::floor(lo / step)) * step;
    // 10 to 20 steps, and one below lo at most: the bound only guards
    // against a step lost in the precision of t.
    for (int count = 0; t < hi && count < 100; ++count) {
        ticks.push_back(t);
        const float next = t + step;
        if (!(next > t)) break;
        t = next;
    }
    return ticks;
}

std::string WXPowderPatternGraph::PointerStatusText(float twoTheta, float intensity, long pointIndex)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(2) << "2Theta=" << std::setw(6) << twoTheta << "    ,I=" << std::setw(12)
         << intensity << ".   pixel=#" << pointIndex;
    return text.str();
}

bool WXPowderPatternGraph::Render(wxDC& dc, const wxSize& size)
{
    if (isBusy.load()) {
        // Whoever holds the flag (new data, the mouse) may not ask for a
        // repaint after it: without this one the window would stay blank.
        PostRefresh();
        return false;
    }
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    TakeBusyFlag(10);
    DrawLocked(dc, size.GetWidth(), size.GetHeight());
    ReleaseBusyFlag();
    return true;
}

void WXPowderPatternGraph::DrawLocked(wxDC& dc, int width, int height)
{
    const int m = margin;
    const double w = width, h = height;
    dc.SetFont(GetFont());
    const bool haveData = !(xMax < 0 || twoThetaAxis.size() == 0);
    // The intensity labels end at the axis: the margin holds the widest one.
    // Each is formatted and measured once, for the margin and the drawing.
    struct TickLabel {
        float value;
        wxString text;
        wxCoord width, height;
    };
    std::vector<TickLabel> yLabels;
    int lm = margin;
    if (haveData) {
        for (float t : TickValues(yMin, yMax)) {
            TickLabel label{t, ToWxString(FormatGeneral(t)), 0, 0};
            dc.GetTextExtent(label.text, &label.width, &label.height);
            lm = std::max(lm, static_cast<int>(label.width) + 6);
            yLabels.push_back(label);
        }
    }
    leftMargin = lm;
    labelRects.clear();
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawLine(lm, height - m, lm, m);
    dc.DrawLine(lm, height - m, width, height - m);
    if (!haveData) return;

    // A flat range (one point, a constant curve) is drawn over a span of 1.
    const double ySpan = yMax > yMin ? static_cast<double>(yMax) - yMin : 1.0;
    const double xSpan = xMax > xMin ? static_cast<double>(xMax) - xMin : 1.0;
    // Ticks outside the axes (the first one may lie below the range) are left
    // out. Every tick inside gets its mark; a label that would touch the one
    // before it is left out, so that a dense axis stays readable.
    constexpr int kLabelGap = 2;
    bool haveLabel = false;
    int lastLabelTop = 0;
    for (const TickLabel& label : yLabels) {
        const float t = label.value;
        int y;
        if (t < yMin || !ToPixel((h - m) - (t - yMin) * (h - 2 * m) / ySpan, y)) continue;
        dc.DrawLine(lm - 3, y, lm + 3, y);
        const wxRect where(lm - 3 - label.width, y - label.height / 2, label.width, label.height);
        if (haveLabel && where.GetBottom() + kLabelGap >= lastLabelTop) continue;
        dc.DrawText(label.text, where.GetX(), where.GetY());
        labelRects.push_back(where);
        haveLabel = true;
        lastLabelTop = where.GetTop();
    }
    wxCoord textWidth = 0, textHeight = 0;
    haveLabel = false;
    int lastLabelRight = 0;
    for (float t : TickValues(xMin, xMax)) {
        int x;
        if (t < xMin || !ToPixel((t - xMin) * (w - lm) / xSpan + lm, x)) continue;
        dc.DrawLine(x, height - m - 3, x, height - m + 3);
        const wxString label = ToWxString(FormatGeneral(t));
        dc.GetTextExtent(label, &textWidth, &textHeight);
        const wxRect where(x - textWidth / 2, height - m + textHeight, textWidth, textHeight);
        // Nor is one the window's right edge would cut ("3" for 30).
        if (where.GetRight() >= width || (haveLabel && where.GetLeft() <= lastLabelRight + kLabelGap)) continue;
        dc.DrawText(label, where.GetX(), where.GetY());
        labelRects.push_back(where);
        haveLabel = true;
        lastLabelRight = where.GetRight();
    }

    // Points are placed by their index in the shown range. Each segment
    // joins a point to the one before it, so the first shown point starts
    // the line; new data shorter than the range are drawn as far as they go.
    // After a zoom much of the curves lies outside the axes: only the plot
    // area is drawn into.
    const double n = static_cast<double>(lastShown) - firstShown + 1;
    if (!(n > 0)) return;
    wxDCClipper plotArea(dc, wxRect(lm, m, std::max(0, width - lm), std::max(0, height - 2 * m + 1)));
    const auto drawCurve = [&](const QuorVector<float>& curve) {
        const long first = std::max(0, firstShown);
        const long last = std::min(static_cast<long>(lastShown), curve.size() - 1);
        bool havePrevious = false;
        int px = 0, py = 0;
        for (long i = first; i <= last; ++i) {
            int x = 0, y = 0;
            const bool ok = ToPixel((i - firstShown) * (w - lm) / n + lm, x) &&
                            ToPixel((h - m) - (curve(i) - yMin) * (h - 2 * m) / ySpan, y);
            if (ok && havePrevious) dc.DrawLine(px, py, x, y);
            havePrevious = ok;
            px = x;
            py = y;
        }
    };
    dc.SetPen(*wxCYAN_PEN);
    drawCurve(observedCurve);
    dc.SetPen(*wxRED_PEN);
    drawCurve(calculatedCurve);
}

void WXPowderPatternGraph::OnPaint(wxPaintEvent& /*event*/)
{
    // The device context must exist even when nothing is drawn.
    wxPaintDC dc(this);
    Render(dc, GetClientSize());
}

void WXPowderPatternGraph::OnMouse(wxMouseEvent& event)
{
    event.Skip();
    // Held while the limits are read and changed, so that data arriving from
    // a worker never meet a half-made zoom.
    if (isBusy.exchange(true)) {
        isDragging = false;
        return;
    }
    enum class After { nothing, refresh, popup } after = After::nothing;
    const wxPoint pointer = event.GetPosition();
    const wxSize size = GetClientSize();
    const int m = margin;
    const int lm = leftMargin;
    if (pointer.x > size.GetWidth() || pointer.y > size.GetHeight() || size.GetWidth() <= lm ||
        size.GetHeight() <= 2 * m) {
        ReleaseBusyFlag();
        return;
    }
    const float twoTheta = (pointer.x - lm) * (xMax - xMin) / (size.GetWidth() - lm) + xMin;
    const float intensity = (size.GetHeight() - m - pointer.y) * (yMax - yMin) / (size.GetHeight() - 2 * m) + yMin;
    // Outside the axes the numbers would name no point of the graph (a
    // negative 2theta left of them): the status shows nothing there.
    const bool inPlot = xMax >= 0 && pointer.x >= lm && pointer.y >= m && pointer.y <= size.GetHeight() - m;
    wxString statusText;
    if (inPlot) {
        long pointIndex = 0;
        if (graphOwner != nullptr)
            pointIndex =
                graphOwner->GetPowderPattern()->GetPointIndex(static_cast<float>(twoTheta * kDegreeToRadian));
        statusText = ToWxString(PointerStatusText(twoTheta, intensity, pointIndex));
    }

    if (event.Dragging() && event.LeftIsDown() && !isDragging) {
        isDragging = true;
        dragStart2Theta = twoTheta;
        dragStartIntensity = intensity;
    } else if (event.LeftUp() && isDragging) {
        isDragging = false;
        const double dx = std::fabs(static_cast<double>(twoTheta) - dragStart2Theta);
        const double dy = std::fabs(static_cast<double>(dragStartIntensity) - intensity);
        const float highI = std::max(intensity, dragStartIntensity);
        const long count = twoThetaAxis.size();
        if (dx >= 0.1 && dy >= std::fabs(0.02 * yMax) && !(highI < 0) && count > 0) {
            const float newXMin = std::min(twoTheta, dragStart2Theta);
            const float newXMax = std::max(twoTheta, dragStart2Theta);
            long first = -1, last = -1;
            for (long i = 0; i < count; ++i) {
                if (first < 0 && twoThetaAxis(i) >= newXMin) first = i;
                if (twoThetaAxis(i) >= newXMax) {
                    last = i;
                    break;
                }
            }
            // A rectangle beyond the last point holds nothing to show.
            if (first >= 0) {
                yMin = std::min(intensity, dragStartIntensity);
                yMax = highI;
                xMin = newXMin;
                xMax = newXMax;
                float axisMin = twoThetaAxis(0), axisMax = twoThetaAxis(0);
                for (long i = 1; i < count; ++i) {
                    axisMin = std::min(axisMin, twoThetaAxis(i));
                    axisMax = std::max(axisMax, twoThetaAxis(i));
                }
                if (axisMin > xMin) xMin = axisMin;
                if (last < 0 || axisMax < xMax) {
                    last = count - 1;
                    xMax = axisMax;
                }
                firstShown = static_cast<int>(first);
                lastShown = static_cast<int>(last);
                userZoomed = true;
                after = After::refresh;
            }
        }
    } else {
        if (!event.Dragging()) isDragging = false;
        if (event.LeftDClick()) {
            ResetAxisLimits();
            userZoomed = false;
            after = After::refresh;
        } else if (event.RightDown()) {
            after = After::popup;
        }
    }
    // Released before the status text, which repaints the frame at once (the
    // graph would find the flag held and stay blank), and before the menu,
    // whose "&Update" leads to SetPattern.
    ReleaseBusyFlag();
    ShowPointerStatus(statusText);
    if (after == After::refresh) PostRefresh();
    if (after == After::popup) GetDialogFunctions().popupMenu(this, popupMenu, pointer);
}

void WXPowderPatternGraph::ShowPointerStatus(const wxString& text)
{
    wxStatusBar* status = graphFrame->GetStatusBar();
    if (status == nullptr) return;
    if (!text.empty()) {
        // The field is as wide as the text (with the bar's margins), so that
        // the intensity and the point index are never cut off.
        const int needed = status->GetTextExtent(text).GetWidth() + 2 * status->GetBorderX() + 16;
        if (needed > statusFieldWidth) {
            statusFieldWidth = needed;
            std::vector<int> widths(static_cast<std::size_t>(status->GetFieldsCount()), -1);
            widths[0] = needed;
            if (widths.size() == 1) widths[0] = -1;
            status->SetStatusWidths(static_cast<int>(widths.size()), widths.data());
        }
    }
    if (status->GetStatusText(0) != text) status->SetStatusText(text, 0);
}

void WXPowderPatternGraph::OnMenuUpdate(wxCommandEvent& /*event*/)
{
    if (graphOwner == nullptr) return;
    // A disabled panel means the pattern is being optimised: the worker
    // computes it and refreshes the graph itself.
    if (!graphOwner->IsEnabled()) return;
    GuardCommand(this, [&]() { graphOwner->PullFromObject(); });
}

void WXPowderPatternGraph::OnQueuedRefresh(wxUpdateUIEvent& /*event*/)
{
    Refresh(false);
}

} // namespace Kestrix
