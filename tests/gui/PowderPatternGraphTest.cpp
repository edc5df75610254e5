// The graph of a powder pattern: ticks, drawing, the mouse, zoom and the
// data handed over from another thread.
#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "PowderWindowTestSupport.h"
#include "diffraction/PowderPatternDiffraction.h"
#include "gui/StringConversion.h"
#include "gui/WXPowderPattern.h"
#include "gui/WXPowderPatternGraph.h"
#include "structure/Scatterer.h"

namespace KestrixTest {
namespace {

// The graph with its guarded state opened.
class TestGraph : public WXPowderPatternGraph {
public:
    explicit TestGraph(wxFrame* frame) : WXPowderPatternGraph(frame, nullptr) {}
    void HoldFlag() { TakeBusyFlag(1); }
    void ReleaseFlag() { ReleaseBusyFlag(); }
    bool Dragging() const { return isDragging; }
    bool FlagHeld() const { return isBusy.load(); }
};

std::vector<float> Expected(float first, float step, int count)
{
    std::vector<float> ticks;
    float t = first;
    for (int i = 0; i < count; ++i, t += step) ticks.push_back(t);
    return ticks;
}

TEST(PowderPatternGraphTicks, StepIsOneToNineTimesAPowerOfTen)
{
    struct Case {
        float lo, hi;
        std::vector<float> ticks;
    };
    const Case cases[] = {
        {0, 100, Expected(0, 10, 10)},   // 100 itself gets no tick
        {0, 5000, Expected(0, 500, 10)}, //
        {0, 1500, Expected(0, 100, 15)}, //
        {0, 3.7f, Expected(0, 0.3f, 13)},
        {0.55f, 3.7f, Expected(0.3f, 0.3f, 12)}, // starts below the lower limit
        {10, 59.95f, Expected(8, 4, 13)},
        {-20, 20, Expected(-20, 4, 10)},
    };
    for (const Case& c : cases) {
        const std::vector<float> ticks = WXPowderPatternGraph::TickValues(c.lo, c.hi);
        ASSERT_EQ(ticks.size(), c.ticks.size()) << c.lo << " to " << c.hi;
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_FLOAT_EQ(ticks[i], c.ticks[i]) << c.lo << " to " << c.hi;
    }
}

TEST(PowderPatternGraphTicks, RangesWithoutWidthOrBeyondPrecisionEnd)
{
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const std::vector<std::pair<float, float>> ranges = {{5, 5}, {5, 4}, {nan, 1}, {0, nan}, {0, inf}, {-inf, 0}};
    for (const auto& range : ranges)
        EXPECT_TRUE(WXPowderPatternGraph::TickValues(range.first, range.second).empty()) << range.first;
    // A step smaller than the precision of the values: the loop still ends.
    EXPECT_LE(WXPowderPatternGraph::TickValues(1e8f, 1e8f + 16).size(), 100u);
}

TEST(PowderPatternGraphStatus, PointerTextHasTwoDecimalsRightAligned)
{
    EXPECT_EQ(WXPowderPatternGraph::PointerStatusText(12.5f, 1234.5f, 250),
              "2Theta= 12.50    ,I=     1234.50.   pixel=#250");
    EXPECT_EQ(WXPowderPatternGraph::PointerStatusText(-3.256f, -0.5f, -7),
              "2Theta= -3.26    ,I=       -0.50.   pixel=#-7");
}

// A graph of 600 x 400 pixels in a frame with a status bar: with 2theta from
// 0 to 55 degrees and intensities from 0 to 300, one pixel is 0.1 degree
// and one intensity unit.
class GraphTest : public PowderWindowTest {
protected:
    void SetUp() override
    {
        PowderWindowTest::SetUp();
        if (IsSkipped()) return;
        graphFrame = new wxFrame(frame, wxID_ANY, "graph", wxDefaultPosition, wxSize(700, 500));
        graph = new TestGraph(graphFrame);
        graphFrame->CreateStatusBar(2);
        graphFrame->Show();
        // The frame gives its one child all of its client area.
        graphFrame->SetClientSize(600, 400);
        graph->SetSize(0, 0, 600, 400);
        ASSERT_EQ(graph->GetClientSize(), wxSize(600, 400));
    }
    void TearDown() override
    {
        if (!IsSkipped() && graphFrame != nullptr) graphFrame->Destroy();
        PowderWindowTest::TearDown();
    }
    // 1101 points 0.05 degree apart; observed 150 (with one point at 300),
    // calculated 75 (with the last point at 0).
    void SetData(long count = 1101, float calcValue = 75)
    {
        QuorVector<float> obs(count), calc(count);
        obs = 150.0f;
        calc = calcValue;
        if (count > 500) obs(500) = 300.0f;
        if (count > 1) calc(count - 1) = std::min(0.0f, calcValue);
        graph->SetPattern(obs, calc, 0.0f, static_cast<float>(0.05 * kDegToRad));
    }
    void Mouse(wxEventType type, int x, int y, bool leftDown)
    {
        wxMouseEvent event(type);
        event.SetPosition(wxPoint(x, y));
        event.m_leftDown = leftDown;
        event.SetEventObject(graph);
        graph->GetEventHandler()->ProcessEvent(event);
    }
    void Drag(int x0, int y0, int x1, int y1)
    {
        Mouse(wxEVT_MOTION, x0, y0, true);
        Mouse(wxEVT_MOTION, x1, y1, true);
        Mouse(wxEVT_LEFT_UP, x1, y1, false);
    }
    std::string StatusText() const { return FromWxString(graphFrame->GetStatusBar()->GetStatusText(0)); }
    // The graph drawn into an image of its size, or an image left black.
    wxImage Draw(bool* drawn = nullptr)
    {
        wxBitmap bitmap(600, 400);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            const bool result = graph->Render(dc, wxSize(600, 400));
            if (drawn != nullptr) *drawn = result;
        }
        return bitmap.ConvertToImage();
    }
    // Whether a pixel of column x, rows y - 1 to y + 1, has mostly that colour.
    static bool HasColour(const wxImage& image, int x, int y, const wxColour& colour)
    {
        for (int row = y - 1; row <= y + 1; ++row) {
            const int r = image.GetRed(x, row), g = image.GetGreen(x, row), b = image.GetBlue(x, row);
            const auto near = [](int a, int want) { return want == 0 ? a < 128 : a >= 128; };
            const bool white = r > 200 && g > 200 && b > 200;
            if (near(r, colour.Red()) && near(g, colour.Green()) && near(b, colour.Blue()) && !white)
                return true;
        }
        return false;
    }

    wxFrame* graphFrame = nullptr;
    TestGraph* graph = nullptr;
};

TEST_F(GraphTest, RangeFollowsTheDataUntilTheUserZooms)
{
    WXPowderPatternGraph::AxisRange range = graph->GetAxisRange();
    EXPECT_LT(range.xMax, 0) << "no range before the first data";
    SetData(1101, -20);
    range = graph->GetAxisRange();
    EXPECT_NEAR(range.xMin, 0, 1e-4);
    EXPECT_NEAR(range.xMax, 55, 1e-3);
    EXPECT_FLOAT_EQ(range.yMax, 300);
    EXPECT_FLOAT_EQ(range.yMin, 0) << "the intensity range starts at 0 at most";
    EXPECT_EQ(range.firstShown, 0);
    EXPECT_EQ(range.lastShown, 1100);

    // A run's new curves (here a thousand times stronger, as after a scale
    // fit) stay in view: not a flat line under the old range.
    QuorVector<float> obs(2001), calc(2001);
    obs = 150000.0f;
    calc = 75000.0f;
    graph->SetPattern(obs, calc, 0.0f, static_cast<float>(0.05 * kDegToRad));
    range = graph->GetAxisRange();
    EXPECT_NEAR(range.xMax, 100, 1e-3);
    EXPECT_EQ(range.lastShown, 2000);
    EXPECT_FLOAT_EQ(range.yMax, 150000);
    EXPECT_EQ(graph->GetObservedCurve().size(), 2001);

    // Once the user has zoomed, the range is the user's until a double-click.
    SetData();
    Drag(150, 100, 155, 130);
    const WXPowderPatternGraph::AxisRange zoomed = graph->GetAxisRange();
    SetData(2001);
    EXPECT_EQ(graph->GetAxisRange().lastShown, zoomed.lastShown);
    EXPECT_EQ(graph->GetAxisRange().yMax, zoomed.yMax);
    Mouse(wxEVT_LEFT_DCLICK, 300, 200, false);
    SetData(1101, 75);
    EXPECT_EQ(graph->GetAxisRange().lastShown, 1100);
    SetData(2001);
    EXPECT_EQ(graph->GetAxisRange().lastShown, 2000) << "following the data again";
}

TEST_F(GraphTest, LabelsFitTheMarginAndCurvesStayInsideTheAxes)
{
    // Intensities of 3e8 give labels as wide as "2.5e+08".
    QuorVector<float> obs(1101), calc(1101);
    obs = 1.5e8f;
    calc = 2.0e8f;
    obs(500) = 3.0e8f;
    graph->SetPattern(obs, calc, 0.0f, static_cast<float>(0.05 * kDegToRad));
    wxImage image = Draw();
    const int lm = graph->GetLeftMargin();
    wxMemoryDC probe;
    probe.SetFont(graph->GetFont());
    EXPECT_GT(lm, probe.GetTextExtent("2.5e+08").GetWidth()) << "the margin holds the widest label";
    // Nothing is cut at the left edge of the window.
    for (int y = 0; y < 400; ++y) ASSERT_FALSE(HasColour(image, 0, std::max(1, std::min(398, y)), *wxBLACK)) << y;

    // Zoomed into the middle of the peak: the curves run far beyond the
    // rectangle, but are drawn inside the axes only.
    SetData();
    Drag(250, 150, 300, 190);
    ASSERT_GT(graph->GetAxisRange().firstShown, 0);
    image = Draw();
    const int left = graph->GetLeftMargin();
    const wxColour cyan(0, 255, 255), red(255, 0, 0);
    for (int x = 1; x < 599; x += 3) {
        for (int y = 1; y < 399; y += 3) {
            const bool inside = x >= left && x <= 600 && y >= 50 - 1 && y <= 350 + 1;
            if (inside) continue;
            ASSERT_FALSE(HasColour(image, x, y, cyan)) << x << "," << y;
            ASSERT_FALSE(HasColour(image, x, y, red)) << x << "," << y;
        }
    }
}

TEST_F(GraphTest, DrawsAxesAndBothCurves)
{
    SetData();
    bool drawn = false;
    const wxImage image = Draw(&drawn);
    ASSERT_TRUE(drawn);
    // Background white, axes black at x = 50 and y = 350.
    EXPECT_EQ(image.GetRed(400, 100), 255);
    EXPECT_EQ(image.GetGreen(400, 100), 255);
    EXPECT_TRUE(HasColour(image, 50, 120, *wxBLACK));
    EXPECT_TRUE(HasColour(image, 400, 350, *wxBLACK));
    // Observed 150 at y = 200 (cyan), calculated 75 at y = 275 (red).
    EXPECT_TRUE(HasColour(image, 400, 200, wxColour(0, 255, 255)));
    EXPECT_TRUE(HasColour(image, 400, 275, wxColour(255, 0, 0)));
    EXPECT_FALSE(HasColour(image, 400, 240, wxColour(0, 255, 255)));
}

TEST_F(GraphTest, NothingToDrawStillEnds)
{
    bool drawn = false;
    Draw(&drawn);
    EXPECT_TRUE(drawn) << "no data: the axes only";
    // One point, and two flat curves of the same value: no range to divide by.
    SetData(1, 150);
    Draw(&drawn);
    EXPECT_TRUE(drawn);
    graph->SetPattern(QuorVector<float>(), QuorVector<float>(), 0, 0.01f);
    Draw(&drawn);
    EXPECT_TRUE(drawn);
}

TEST_F(GraphTest, PaintWhileTheFlagIsHeldDrawsNothing)
{
    SetData();
    graph->HoldFlag();
    bool drawn = true;
    const wxImage image = Draw(&drawn);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(image.GetRed(400, 100), 0) << "not even cleared";
    // The mouse is ignored too, and a drag in progress ends.
    Mouse(wxEVT_MOTION, 150, 100, true);
    graph->ReleaseFlag();
    Mouse(wxEVT_MOTION, 150, 100, true);
    ASSERT_TRUE(graph->Dragging());
    graph->HoldFlag();
    Mouse(wxEVT_MOTION, 160, 110, true);
    graph->ReleaseFlag();
    EXPECT_FALSE(graph->Dragging());
}

TEST_F(GraphTest, PointerPositionGoesToTheStatusBar)
{
    SetData();
    Mouse(wxEVT_MOTION, 150, 100, false);
    EXPECT_EQ(StatusText(), WXPowderPatternGraph::PointerStatusText(10, 250, 0));
    // Beyond the window: nothing.
    Mouse(wxEVT_MOTION, 601, 100, false);
    EXPECT_EQ(StatusText(), WXPowderPatternGraph::PointerStatusText(10, 250, 0));
    // Over the window but outside the axes (left of the intensity axis the
    // 2theta would be negative; above or below them): no numbers at all.
    for (const wxPoint& outside : {wxPoint(20, 200), wxPoint(300, 20), wxPoint(300, 380)}) {
        Mouse(wxEVT_MOTION, 150, 100, false);
        Mouse(wxEVT_MOTION, outside.x, outside.y, false);
        EXPECT_EQ(StatusText(), "") << outside.x << "," << outside.y;
    }
}

TEST_F(GraphTest, StatusFieldShowsThePointerTextWhole)
{
    // Five-digit intensities and a four-digit point index: the longest text
    // of a usual pattern, in a frame of the graph's default width.
    QuorVector<float> obs(4001), calc(4001);
    obs = 15000.0f;
    calc = 19990.0f;
    graph->SetPattern(obs, calc, 0.0f, static_cast<float>(0.025 * kDegToRad));
    graph->SetSize(0, 0, 500, 300);
    // The bar as the frame lays it out at that width (the toolkit resizes
    // the frame itself only later).
    wxStatusBar* status = graphFrame->GetStatusBar();
    status->SetSize(500, status->GetSize().GetHeight());
    Mouse(wxEVT_MOTION, 300, 100, false);
    const std::string text = StatusText();
    ASSERT_NE(text.find("pixel=#"), std::string::npos) << text;
    // Room for the text and the bar's margins on both sides of it.
    wxRect field;
    ASSERT_TRUE(status->GetFieldRect(0, field));
    EXPECT_GE(field.GetWidth(), status->GetTextExtent(ToWxString(text)).GetWidth() + 10) << text;
    // The second field keeps what is left of the bar.
    ASSERT_TRUE(status->GetFieldRect(1, field));
    EXPECT_GT(field.GetWidth(), 0);
}

TEST_F(GraphTest, DenseIntensityTicksKeepTheirMarksButNotTouchingLabels)
{
    // The graph's default size with a maximum just under 20000: a tick every
    // 1000, 20 of them in 200 pixels.
    // 2theta from 10 to 30.05: the tick at 30 lies at the window's right edge.
    QuorVector<float> obs(402), calc(402);
    obs = 1000.0f;
    calc = 500.0f;
    calc(0) = 0.0f;
    obs(200) = 19990.0f;
    graph->SetPattern(obs, calc, static_cast<float>(10 * kDegToRad), static_cast<float>(0.05 * kDegToRad));
    ASSERT_EQ(WXPowderPatternGraph::TickValues(0, 19990).size(), 20u);
    wxBitmap bitmap(500, 300);
    {
        wxMemoryDC dc(bitmap);
        ASSERT_TRUE(graph->Render(dc, wxSize(500, 300)));
    }
    const wxImage image = bitmap.ConvertToImage();
    const int lm = graph->GetLeftMargin();
    // Every tick has its mark, labelled or not.
    for (int i = 0; i < 20; ++i) {
        const int y = static_cast<int>(250 - i * 1000.0 * 200 / 19990);
        EXPECT_TRUE(HasColour(image, lm - 2, y, *wxBLACK)) << "tick " << i;
    }
    const std::vector<wxRect> labels = graph->GetLabelRects();
    int intensityLabels = 0;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i].GetRight() < lm) ++intensityLabels;
        EXPECT_TRUE(wxRect(0, 0, 500, 300).Contains(labels[i])) << "label " << i << " is cut by the window's edge";
        for (std::size_t j = 0; j < i; ++j) {
            wxRect grown = labels[j];
            grown.Inflate(1);
            EXPECT_FALSE(grown.Intersects(labels[i])) << "labels " << j << " and " << i << " touch";
        }
    }
    EXPECT_GE(intensityLabels, 5) << "enough labels are left to read the axis";
    EXPECT_LT(intensityLabels, 20);
    EXPECT_GE(labels.size() - intensityLabels, 10u) << "the 2theta labels have room: all kept";
}

// A status bar that notes whether the graph's busy flag is held when its
// text changes: that is when the toolkit repaints the frame's damaged parts,
// the graph among them, at once.
class FlagWatchingStatusBar : public wxStatusBar {
public:
    FlagWatchingStatusBar(wxFrame* parent, TestGraph* watched) : wxStatusBar(parent), graph(watched) {}
    int changes = 0;
    int whileHeld = 0;

protected:
    void DoUpdateStatusText(int number) override
    {
        ++changes;
        if (graph->FlagHeld()) ++whileHeld;
        wxStatusBar::DoUpdateStatusText(number);
    }

private:
    TestGraph* graph;
};

TEST_F(GraphTest, NoPaintFindsTheFlagHeldByTheMouseAndABlankPaintIsRedone)
{
    wxStatusBar* frameBar = graphFrame->GetStatusBar();
    graphFrame->SetStatusBar(nullptr);
    frameBar->Destroy();
    auto* bar = new FlagWatchingStatusBar(graphFrame, graph);
    bar->SetFieldsCount(2);
    graphFrame->SetStatusBar(bar);
    SetData();
    int paints = 0, blank = 0;
    graph->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        if (graph->FlagHeld()) ++blank;
        event.Skip();
    });
    // The window is damaged (a closed pop-up menu, new data) when the pointer
    // moves, clicks, opens the menu or leaves the axes.
    int x = 100;
    for (wxEventType type : {wxEVT_MOTION, wxEVT_MOTION, wxEVT_RIGHT_DOWN, wxEVT_MOTION, wxEVT_LEFT_DCLICK}) {
        graph->Refresh(false);
        Mouse(type, x += 37, 150, false);
    }
    Mouse(wxEVT_MOTION, 10, 150, false);
    EXPECT_EQ(bar->changes, 6);
    EXPECT_EQ(bar->whileHeld, 0) << "status texts set while the graph's flag was held";
    EXPECT_EQ(blank, 0) << "paints that drew nothing";

    // A paint that finds the flag held (new data arriving) asks for another,
    // which the main thread makes once it is idle.
    int requests = 0;
    graph->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent& event) {
        ++requests;
        event.Skip();
    }, ID_POWDERGRAPH_UPDATE);
    ProcessPending();
    requests = 0;
    graph->HoldFlag();
    bool drawn = true;
    Draw(&drawn);
    graph->ReleaseFlag();
    EXPECT_FALSE(drawn);
    ProcessPending();
    EXPECT_EQ(requests, 1) << "the graph would stay blank";
    Draw(&drawn);
    EXPECT_TRUE(drawn);
    ProcessPending();
    EXPECT_EQ(requests, 1) << "a paint that draws asks for nothing more";
}

TEST_F(GraphTest, DragZoomsOnlyOverEnoughOfBothAxes)
{
    SetData();
    // No 2theta width, too little intensity (2% of 300 is 6), a drag
    // entirely below 0: no zoom.
    Drag(150, 100, 150, 250);
    Drag(150, 100, 350, 104);
    Drag(150, 360, 350, 380);
    WXPowderPatternGraph::AxisRange range = graph->GetAxisRange();
    EXPECT_EQ(range.firstShown, 0);
    EXPECT_EQ(range.lastShown, 1100);
    EXPECT_FLOAT_EQ(range.yMax, 300);

    // 0.5 degree and 10 % of the maximum intensity: zoom.
    Drag(150, 100, 155, 130);
    range = graph->GetAxisRange();
    EXPECT_NEAR(range.xMin, 10, 1e-3);
    EXPECT_NEAR(range.xMax, 10.5, 1e-3);
    EXPECT_FLOAT_EQ(range.yMin, 220);
    EXPECT_FLOAT_EQ(range.yMax, 250);
    EXPECT_NEAR(range.firstShown, 200, 1);
    EXPECT_NEAR(range.lastShown, 210, 1);
}

TEST_F(GraphTest, ZoomIsKeptByNewDataAndUndoneByADoubleClick)
{
    SetData(1101, -20);
    // From 30 degrees to beyond the last point, down below the intensity axis.
    Drag(350, 100, 600, 390);
    WXPowderPatternGraph::AxisRange range = graph->GetAxisRange();
    EXPECT_NEAR(range.xMin, 30, 1e-3);
    EXPECT_NEAR(range.xMax, 55, 1e-3);
    EXPECT_EQ(range.lastShown, 1100);
    EXPECT_FLOAT_EQ(range.yMin, -40) << "a zoom may reach below 0";

    // New data from another thread keep the zoom.
    std::thread worker([this]() { SetData(1101, -20); });
    worker.join();
    EXPECT_NEAR(graph->GetAxisRange().xMin, 30, 1e-3);

    Mouse(wxEVT_LEFT_DCLICK, 300, 200, false);
    range = graph->GetAxisRange();
    EXPECT_NEAR(range.xMin, 0, 1e-4);
    EXPECT_EQ(range.firstShown, 0);
    EXPECT_EQ(range.lastShown, 1100);
    EXPECT_FLOAT_EQ(range.yMin, 0);
}

TEST_F(GraphTest, ShorterDataAfterAZoomAreDrawnAsFarAsTheyGo)
{
    SetData();
    Drag(350, 100, 500, 300);
    ASSERT_GT(graph->GetAxisRange().firstShown, 500);
    SetData(100);
    bool drawn = false;
    Draw(&drawn);
    EXPECT_TRUE(drawn);
}

TEST_F(GraphTest, EveryNewDataSetAsksForOneRepaint)
{
    int requests = 0;
    graph->Bind(wxEVT_UPDATE_UI, [&](wxUpdateUIEvent& event) {
        ++requests;
        event.Skip();
    }, ID_POWDERGRAPH_UPDATE);
    std::thread worker([this]() { SetData(); });
    worker.join();
    EXPECT_EQ(requests, 0) << "handled by the main thread only";
    ProcessPending();
    EXPECT_EQ(requests, 1);
    // A zoom and a double-click ask for one each.
    Drag(150, 100, 155, 130);
    Mouse(wxEVT_LEFT_DCLICK, 300, 200, false);
    ProcessPending();
    EXPECT_EQ(requests, 3);
}

TEST_F(GraphTest, RightButtonOpensTheUpdateMenu)
{
    SetData();
    Mouse(wxEVT_RIGHT_DOWN, 200, 150, false);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    const DialogCall& call = dialogs.calls[0];
    EXPECT_EQ(call.kind, "popup");
    EXPECT_EQ(call.window, graph);
    EXPECT_EQ(call.caption, "Crystal");
    EXPECT_EQ(call.position, wxPoint(200, 150));
    wxMenuItem* update = call.menu->FindItem(ID_POWDERGRAPH_MENU_UPDATE);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetItemLabel(), "&Update");
}

// The graph opened by a pattern's panel.
class PanelGraphTest : public PowderWindowTest {
protected:
    void Open()
    {
        Crystal& crystal = MakeCrystal("quartz");
        ShowPattern(10, 0.05f, 1000);
        AddPhase(crystal);
        Menu(ID_POWDERPATTERN_MENU_GRAPH);
        graph = panel->GetGraph();
        ASSERT_NE(graph, nullptr);
        graph->SetSize(0, 0, 550, 350);
    }
    WXPowderPatternGraph* graph = nullptr;
};

TEST_F(PanelGraphTest, ShowsThePatternsCurves)
{
    Open();
    const QuorVector<float> calc = pattern->GetCalculatedPattern();
    const QuorVector<float> shown = graph->GetCalculatedCurve();
    ASSERT_EQ(shown.size(), calc.size());
    float largest = 0;
    for (long i = 0; i < calc.size(); ++i) {
        EXPECT_EQ(shown(i), calc(i));
        largest = std::max(largest, calc(i));
    }
    EXPECT_GT(largest, 1.0f) << "the phase gives peaks";
    EXPECT_EQ(graph->GetObservedCurve().size(), 1000);
}

TEST_F(PanelGraphTest, StatusShowsThePatternsPointIndex)
{
    Open();
    const WXPowderPatternGraph::AxisRange r = graph->GetAxisRange();
    wxMouseEvent event(wxEVT_MOTION);
    event.SetPosition(wxPoint(300, 100));
    graph->GetEventHandler()->ProcessEvent(event);
    const int lm = graph->GetLeftMargin();
    const float twoTheta = (300 - lm) * (r.xMax - r.xMin) / (550 - lm) + r.xMin;
    const float intensity = (350 - 50 - 100) * (r.yMax - r.yMin) / (350 - 100) + r.yMin;
    const long index = pattern->GetPointIndex(static_cast<float>(twoTheta * kDegToRad));
    EXPECT_NEAR(index, 500, 1);
    EXPECT_EQ(FromWxString(graph->GetFrame()->GetStatusBar()->GetStatusText(0)),
              WXPowderPatternGraph::PointerStatusText(twoTheta, intensity, index));
}

TEST_F(PanelGraphTest, UpdateRecomputesUnlessThePanelIsDisabled)
{
    Open();
    QuorVector<float> obs(1000);
    obs = 7.0f;
    pattern->SetPowderPatternObs(obs);
    // A disabled panel: its pattern is being optimised on the worker.
    panel->Enable(false);
    SendMenuCommand(graph, ID_POWDERGRAPH_MENU_UPDATE);
    EXPECT_EQ(graph->GetObservedCurve()(0), 1.0f);
    panel->Enable(true);
    SendMenuCommand(graph, ID_POWDERGRAPH_MENU_UPDATE);
    EXPECT_EQ(graph->GetObservedCurve()(0), 7.0f);
}

TEST_F(PanelGraphTest, RefreshFromTheWorkerKeepsTheZoom)
{
    Open();
    wxMouseEvent motion(wxEVT_MOTION);
    motion.m_leftDown = true;
    motion.SetPosition(wxPoint(150, 60));
    graph->GetEventHandler()->ProcessEvent(motion);
    motion.SetPosition(wxPoint(300, 250));
    graph->GetEventHandler()->ProcessEvent(motion);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(300, 250));
    graph->GetEventHandler()->ProcessEvent(up);
    const WXPowderPatternGraph::AxisRange zoomed = graph->GetAxisRange();
    ASSERT_GT(zoomed.firstShown, 0);

    // A new best configuration: the atoms moved, the worker refreshes.
    Crystal& crystal = *crystals.front();
    crystal.GetScatterer(1).SetX(0.35f);
    std::thread worker([this]() { panel->PullFromObject(); });
    worker.join();
    ProcessPending();
    const WXPowderPatternGraph::AxisRange after = graph->GetAxisRange();
    EXPECT_EQ(after.firstShown, zoomed.firstShown);
    EXPECT_EQ(after.lastShown, zoomed.lastShown);
    EXPECT_EQ(after.xMin, zoomed.xMin);
    EXPECT_EQ(after.yMax, zoomed.yMax);
    const QuorVector<float> calc = pattern->GetCalculatedPattern();
    const QuorVector<float> shown = graph->GetCalculatedCurve();
    ASSERT_EQ(shown.size(), calc.size());
    for (long i = 0; i < calc.size(); ++i) ASSERT_EQ(shown(i), calc(i)) << i;
}

} // namespace
} // namespace KestrixTest
