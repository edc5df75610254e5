// The 3-D crystal view: opening and closing it, the display list compiled on
// the main thread (also for a run, which waits meanwhile), the camera keys and
// mouse, and the display limits.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <wx/frame.h>
#include <wx/menu.h>

#include <GL/gl.h>

#include "CrystalWindowTestSupport.h"
#include "gui/StringConversion.h"
#include "gui/Trackball.h"
#include "gui/WXCrystal.h"
#include "gui/WXField.h"
#include "gui/WXGLCrystalCanvas.h"
#include "structure/Atom.h"
#include "framework/DisplayHandOff.h"
#include "gui/WXGlobalOptimRunThread.h"
#include "structure/ScatteringPowerAtom.h"

namespace KestrixTest {
namespace {

// A scatterer that records how it is drawn.
class DrawProbe : public Scatterer {
public:
    DrawProbe() { SetName("probe"); }
    // The copy is a fresh probe with its counters at zero; nothing is carried over.
    Scatterer* Clone() const override { return new DrawProbe(); }
    int GetComponentCount() const override { return 0; }
    const ScatteringComponentList& GetComponentList() const override { return mList; }
    std::string GetComponentName(int) const override { return ""; }
    void Print() const override {}
    void InitRefParList() override {}
    // Called once for each compilation of the display list, so the tests use the count of calls as
    // the count of compilations. The limits kept are those of the latest call.
    void DrawGL(bool, float xMin, float xMax, float, float, float, float zMax, bool) const override
    {
        ++draws;
        if (!wxIsMainThread()) ++drawsOffMainThread;
        lastXMin = xMin;
        lastXMax = xMax;
        lastZMax = zMax;
    }

    // The members are mutable because DrawGL is const. The counters are atomic since a worker
    // thread reads draws while the main thread may be drawing; the plain floats are read on the
    // main thread only.
    mutable std::atomic<int> draws{0};
    mutable std::atomic<int> drawsOffMainThread{0};
    mutable float lastXMin = 0, lastXMax = 0, lastZMax = 0;

private:
    ScatteringComponentList mList;
};

class GLCrystalViewTest : public CrystalWindowTest {
protected:
    void SetUp() override
    {
        CrystalWindowTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be asked for here
        // before any window is made.
        if (IsSkipped()) return;
        panel = ShowCrystal();
        probe = new DrawProbe();
        {
            CoutCapture out;
            crystal->AddScatterer(probe);
        }
    }
    // Returns null when the command made no canvas, and callers assert on that, because a fatal
    // assertion cannot be used in a function that returns a value. Waiting for the first paint
    // matters: a turn made earlier would be lost when that paint resets the rotation.
    WXGLCrystalCanvas* OpenView()
    {
        SendMenuCommand(panel, ID_CRYSTAL_MENU_DISPLAY_3DVIEW);
        WXGLCrystalCanvas* view = panel->GetCanvas();
        if (view == nullptr) return nullptr;
        // The first paint initialises GL (and resets the rotation).
        EXPECT_TRUE(ProcessUntil([view] { return view->IsInitialised(); })) << "the view was never painted";
        ProcessPending();
        return view;
    }
    void CloseView()
    {
        // Closing a frame only schedules its destruction, so events must be handled until the
        // panel has let go of its canvas.
        if (wxFrame* f = panel->GetCanvasFrame()) f->Close(true);
        EXPECT_TRUE(ProcessUntil([this] { return panel->GetCanvas() == nullptr; }));
    }
    // Hands the event straight to the view's handler, without focus or the window system, so its
    // effect is complete when this returns.
    static void Key(WXGLCrystalCanvas* view, wxEventType type, int code)
    {
        wxKeyEvent event(type);
        event.m_keyCode = code;
        event.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(event);
    }
    // The flags give the buttons held during the event. A drag is a motion with its button's flag
    // still set; without one it is mere movement.
    static void Mouse(WXGLCrystalCanvas* view, wxEventType type, int x, int y, bool left, bool middle, bool right)
    {
        wxMouseEvent event(type);
        event.m_x = x;
        event.m_y = y;
        event.m_leftDown = left;
        event.m_middleDown = middle;
        event.m_rightDown = right;
        event.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(event);
    }
    // A vector so that whole rotations compare with ==. The scalar part comes last: {0, 0, 0, 1}
    // is no rotation.
    static std::vector<float> Rotation(WXGLCrystalCanvas* view)
    {
        float q[4];
        view->GetRotation(q);
        return {q[0], q[1], q[2], q[3]};
    }
    // The order is x min, x max, y min, y max, z min, z max, the same as that of the prompts.
    static std::vector<float> Limits(WXGLCrystalCanvas* view)
    {
        float l[6];
        view->GetDisplayLimits(l);
        return {l[0], l[1], l[2], l[3], l[4], l[5]};
    }

    WXCrystal* panel = nullptr;
    DrawProbe* probe = nullptr;
};

// One unit cell with a margin of a tenth of its edge on each side.
const std::vector<float> kStartLimits = {-0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f};

TEST_F(GLCrystalViewTest, OneViewPerCrystalAndAClosedViewReopensWithTheStartValues)
{
    WXGLCrystalCanvas* view = OpenView();
    ASSERT_NE(view, nullptr);
    wxFrame* frame3d = panel->GetCanvasFrame();
    ASSERT_NE(frame3d, nullptr);
    EXPECT_EQ(frame3d->GetTitle(), "Test");
    EXPECT_EQ(frame3d->GetSize(), wxSize(400, 400));
    EXPECT_EQ(frame3d->GetParent(), panel);
    EXPECT_EQ(view->GetName(), "GLCanvas");
    // Asking again while the view is open must give back the same canvas, not a second one.
    SendMenuCommand(panel, ID_CRYSTAL_MENU_DISPLAY_3DVIEW);
    EXPECT_EQ(panel->GetCanvas(), view);

    // The frame's title follows the crystal's name.
    TypeText(panel->GetTitle()->GetTextControl(), "Rock salt");
    PressEnter(panel->GetTitle()->GetTextControl());
    panel->PullFromObject();
    EXPECT_EQ(frame3d->GetTitle(), "Rock salt");

    // Distance, rotation and limits are all changed before the view is closed, so that the start
    // values found after reopening cannot be values that were never touched.
    Key(view, wxEVT_KEY_DOWN, '+');
    Key(view, wxEVT_KEY_DOWN, '2');
    {
        wxCommandEvent limits(wxEVT_MENU, ID_GLCRYSTAL_MENU_CHANGELIMITS);
        dialogs.textAnswers = {"0", "0.5", "0", "0.5", "0", "0.5"};
        view->GetEventHandler()->ProcessEvent(limits);
    }
    EXPECT_NE(Limits(view), kStartLimits);
    CloseView();

    WXGLCrystalCanvas* again = OpenView();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetDistance(), 60.0f);
    EXPECT_EQ(again->GetViewAngle(), 15.0f);
    EXPECT_EQ(Limits(again), kStartLimits);
    EXPECT_EQ(Rotation(again), (std::vector<float>{0, 0, 0, 1}));
    // The new view's context holds the list again.
    EXPECT_TRUE(panel->IsDisplayListCompiled());
}

TEST_F(GLCrystalViewTest, TheListIsCompiledOnTheMainThreadWithTheViewsLimitsAndDrawn)
{
    const int before = probe->draws;
    WXGLCrystalCanvas* view = OpenView();
    ASSERT_NE(view, nullptr);
    // Only an increase is asked for, since opening may compile more than once. The exact counts
    // come later, once the view has settled.
    EXPECT_GT(probe->draws, before);
    EXPECT_EQ(probe->drawsOffMainThread, 0);
    EXPECT_FLOAT_EQ(probe->lastXMin, -0.1f);
    EXPECT_FLOAT_EQ(probe->lastZMax, 1.1f);
    ASSERT_NE(panel->GetDisplayListName(), 0u);
    // glIsList answers for the current context, so the view's own has to be current before the
    // name is looked up.
    ASSERT_TRUE(view->MakeCurrent());
    EXPECT_EQ(glIsList(panel->GetDisplayListName()), GL_TRUE);
    EXPECT_FALSE(panel->IsDisplayListLocked());

    // Rotating and zooming only replay the list.
    const int compiled = probe->draws;
    Key(view, wxEVT_KEY_DOWN, '6');
    Key(view, wxEVT_KEY_DOWN, '-');
    view->Refresh(false);
    // Refresh only marks the window for painting; Update carries the paint out at once, so a
    // compilation made by it would already show in the count.
    view->Update();
    ProcessPending();
    EXPECT_EQ(probe->draws, compiled);

    // "Update" compiles again; a refresh of the crystal window does too.
    SendMenuCommand(view, ID_GLCRYSTAL_MENU_UPDATE);
    EXPECT_EQ(probe->draws, compiled + 1);
    panel->PullFromObject();
    EXPECT_EQ(probe->draws, compiled + 2);
}

TEST_F(GLCrystalViewTest, TheCompiledListDrawsTheCellAndTheAtomsThroughOpenGL)
{
    auto* sodium = new ScatteringPowerAtom("Na", "Na", 1.0f);
    crystal->AddScatteringPower(sodium);
    // Pure red, so that the atom's pixels can be told from the grey ones of the cell.
    sodium->SetRGBColour(1, 0, 0);
    {
        CoutCapture out;
        crystal->AddScatterer(new Atom(0.5f, 0.5f, 0.5f, "Na1", sodium));
    }
    WXGLCrystalCanvas* view = OpenView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->MakeCurrent());
    // Replays the list as a paint does, into the back buffer, and reads it.
    int w = 0, h = 0;
    view->GetClientSize(&w, &h);
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0, 0, 0, 1);
    // The depth buffer must be cleared along with the colour: depths left by the earlier paint
    // could hide what is replayed at the same place.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // Moves the scene away by the view's own camera distance, since the identity just loaded has
    // dropped the paint's position.
    glTranslatef(0, 0, -view->GetDistance());
    glCallList(panel->GetDisplayListName());
    glFinish();
    // One byte for each of three channels. The cast comes first so that the product is computed in
    // size_t.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * h * 3);
    // By default rows are padded to a multiple of four bytes: a width of 399 gives 1197 bytes
    // stored as 1200, which would shift the rows and run past the end of the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    int red = 0, grey = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        const int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        // Red needs both other channels below a third of it: (90, 20, 20) counts, (90, 30, 30)
        // does not. Shaded parts of the sphere pass as long as red exceeds 60.
        if (r > 60 && g < r / 3 && b < r / 3) ++red;
        // Grey needs neighbouring channels less than 8 apart. The black background fails the
        // brightness test, and no pixel can count as both red and grey.
        if (r > 60 && std::abs(r - g) < 8 && std::abs(g - b) < 8) ++grey;
    }
    // The sphere shows its power's colour: its near side is in front (the
    // view has a depth buffer) and lit from the viewer.
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    EXPECT_GE(depthBits, 16);
    EXPECT_GT(red, 20) << "the atom's sphere";
    EXPECT_GT(grey, 20) << "the cell's edges and letters";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLCrystalViewTest, ARunsRefreshIsCompiledOnTheMainThreadWhileTheRunWaits)
{
    WXGLCrystalCanvas* view = OpenView();
    ASSERT_NE(view, nullptr);
    {
        wxCommandEvent limits(wxEVT_MENU, ID_GLCRYSTAL_MENU_CHANGELIMITS);
        dialogs.textAnswers = {"-0.5", "1.5", "0", "1", "0", "2"};
        view->GetEventHandler()->ProcessEvent(limits);
    }
    auto run = std::make_shared<OptimizationRunState>();
    run->running = true;
    panel->LockForRun(run);
    // Read after the limits were changed, because accepting new limits compiles the list too.
    const int before = probe->draws;
    std::atomic<bool> noted{false};
    std::atomic<bool> done{false};
    // -1 marks that the worker has not yet come back from its hand-off.
    std::atomic<int> drawsSeenByRun{-1};
    std::thread worker([&] {
        // Never set, so the hand-off is not ended by a stop request.
        const std::atomic<bool> stop{false};
        DisplayRunScope scope;
        // Inside the run's scope this only notes that a refresh is wanted; the unchanged draw
        // count checked below shows that nothing is drawn yet.
        crystal->RefreshDisplay();
        noted = true;
        scope.HandOff(stop, std::chrono::milliseconds(0));
        // Read as soon as the hand-off returns: before + 1 shows that the list was compiled while
        // the run was still waiting, not some time after it went on.
        drawsSeenByRun = probe->draws.load();
        done = true;
    });
    // Nothing is drawn, nor does the run go on, until the main thread handles it.
    while (!noted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Gives the worker time to get into the hand-off. The main thread only sleeps here and handles
    // no events, so the request cannot be served yet.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    EXPECT_EQ(probe->draws, before);
    // Handling events on the main thread is what serves the request and releases the worker.
    EXPECT_TRUE(ProcessUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(drawsSeenByRun, before + 1);
    EXPECT_EQ(probe->drawsOffMainThread, 0);
    // The limits entered above reach the drawing: x from -0.5 to 1.5 and z up to 2.
    EXPECT_FLOAT_EQ(probe->lastXMin, -0.5f);
    EXPECT_FLOAT_EQ(probe->lastXMax, 1.5f);
    EXPECT_FLOAT_EQ(probe->lastZMax, 2.0f);
    panel->UnlockAfterRun();
}

TEST_F(GLCrystalViewTest, WhileARunMovesTheCrystalTheViewsMenuWaitsForItsEnd)
{
    WXGLCrystalCanvas* view = OpenView();
    ASSERT_NE(view, nullptr);
    auto run = std::make_shared<OptimizationRunState>();
    run->running = true;
    panel->LockForRun(run);
    EXPECT_FALSE(panel->IsEnabled());
    EXPECT_FALSE(view->GetPopupMenu()->IsEnabled(ID_GLCRYSTAL_MENU_UPDATE));
    EXPECT_FALSE(view->GetPopupMenu()->IsEnabled(ID_GLCRYSTAL_MENU_CHANGELIMITS));
    // A refresh outside a run's hand-off, "Update" and new limits change nothing.
    const int before = probe->draws;
    panel->PullFromObject();
    SendMenuCommand(view, ID_GLCRYSTAL_MENU_UPDATE);
    // These answers would be accepted if the prompts appeared, so unchanged limits and an empty
    // call list show that no prompt was opened.
    dialogs.textAnswers = {"0", "1", "0", "1", "0", "0.5"};
    SendMenuCommand(view, ID_GLCRYSTAL_MENU_CHANGELIMITS);
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_EQ(Limits(view), kStartLimits);
    EXPECT_EQ(probe->draws, before);

    panel->UnlockAfterRun();
    EXPECT_TRUE(panel->IsEnabled());
    EXPECT_TRUE(view->GetPopupMenu()->IsEnabled(ID_GLCRYSTAL_MENU_UPDATE));
    EXPECT_TRUE(view->GetPopupMenu()->IsEnabled(ID_GLCRYSTAL_MENU_CHANGELIMITS));
    SendMenuCommand(view, ID_GLCRYSTAL_MENU_UPDATE);
    // Exactly one more than before the lock: the attempts made during the run were dropped, not
    // saved up for its end, and unlocking compiles nothing by itself.
    EXPECT_EQ(probe->draws, before + 1);
}

TEST_F(GLCrystalViewTest, ARunsRefreshOfAViewClosedMeanwhileDrawsNothing)
{
    ASSERT_NE(OpenView(), nullptr);
    auto run = std::make_shared<OptimizationRunState>();
    run->running = true;
    panel->LockForRun(run);
    const int before = probe->draws;
    std::atomic<bool> noted{false};
    std::atomic<bool> served{false};
    std::thread worker([&] {
        const std::atomic<bool> stop{false};
        DisplayRunScope scope;
        crystal->RefreshDisplay();
        noted = true;
        // Records whether the hand-off reports that it was served, which is expected even though
        // there is no view left to draw.
        served = scope.HandOff(stop, std::chrono::milliseconds(0));
    });
    while (!noted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Deleted directly, not closed: a close would need events to be handled, and these could serve
    // the waiting request while the view still exists.
    delete panel->GetCanvasFrame();
    EXPECT_EQ(panel->GetCanvas(), nullptr);
    // A missing view must still release the run, or the worker would go on waiting.
    EXPECT_TRUE(ProcessUntil([&] { return served.load(); }));
    worker.join();
    EXPECT_EQ(probe->draws, before);
    panel->UnlockAfterRun();
}

TEST_F(GLCrystalViewTest, PlusAndMinusMoveTheCameraAndTheNearPlaneFollows)
{
    WXGLCrystalCanvas* view = OpenView();
    ASSERT_NE(view, nullptr);
    EXPECT_FLOAT_EQ(view->GetFarPlane(), 120.0f); // the resize rule: 2 x distance
    for (int i = 0; i < 20; ++i) Key(view, wxEVT_KEY_DOWN, '+');
    // Each press leaves 95% of the distance: 60 x 0.95^20 is about 21.51.
    EXPECT_NEAR(view->GetDistance(), 21.51f, 0.01f);
    EXPECT_FLOAT_EQ(view->GetNearPlane(), 1.0f);
    // After a key the far plane is the distance plus 100, here about 121.51, and no longer twice
    // the distance.
    EXPECT_FLOAT_EQ(view->GetFarPlane(), view->GetDistance() + 100);
    wxSizeEvent size(view->GetSize(), view->GetId());
    // A resize brings its own rule back: twice the distance, about 43.02.
    view->GetEventHandler()->ProcessEvent(size);
    EXPECT_FLOAT_EQ(view->GetFarPlane(), 2 * view->GetDistance());

    while (view->GetDistance() <= 100) Key(view, wxEVT_CHAR, '-');
    // At 21.51 the distance less 100 would be negative and the near plane stood at 1; beyond 100
    // it follows the camera.
    EXPECT_FLOAT_EQ(view->GetNearPlane(), view->GetDistance() - 100);
    EXPECT_FLOAT_EQ(view->GetFarPlane(), view->GetDistance() + 100);
    // Other keys are ignored.
    const float distance = view->GetDistance();
    Key(view, wxEVT_KEY_DOWN, 'X');
    EXPECT_EQ(view->GetDistance(), distance);
}

TEST_F(GLCrystalViewTest, RotationKeysComposeTheirStepOntoTheRotation)
{
    WXGLCrystalCanvas* view = OpenView();
    ASSERT_NE(view, nullptr);
    const struct {
        wxEventType type;
        int code;
        // A quaternion x, y, z, w holding the sine and cosine of half the angle: 0.031265 and
        // 0.999511 make a turn of about 3.6 degrees. The sign gives the direction, about x for the
        // first four keys and about y for the others.
        float step[4];
    } cases[] = {
        {wxEVT_KEY_DOWN, '2', {-0.031265f, 0, 0, 0.999511f}}, {wxEVT_KEY_DOWN, 'C', {-0.031265f, 0, 0, 0.999511f}},
        {wxEVT_KEY_DOWN, '8', {0.031265f, 0, 0, 0.999511f}},  {wxEVT_CHAR, 'R', {0.031265f, 0, 0, 0.999511f}},
        {wxEVT_KEY_DOWN, '4', {0, 0.031265f, 0, 0.999511f}},  {wxEVT_KEY_DOWN, 'D', {0, 0.031265f, 0, 0.999511f}},
        {wxEVT_CHAR, '6', {0, -0.031265f, 0, 0.999511f}},     {wxEVT_KEY_DOWN, 'F', {0, -0.031265f, 0, 0.999511f}},
    };
    // The rotation is not reset between cases, so each step after the first is checked on top of
    // the turns already made.
    for (const auto& c : cases) {
        float before[4], expected[4];
        view->GetRotation(before);
        // The expected value is computed with the same counted function the view uses. Putting the
        // count back keeps this extra call from shifting the view's own sequence.
        const int count = gQuaternionAddCount;
        // The order of the arguments matters, since turns about different axes do not commute.
        AddQuaternions(c.step, before, expected);
        gQuaternionAddCount = count;
        Key(view, c.type, c.code);
        const std::vector<float> after = Rotation(view);
        // The steps above are rounded to six decimals, so the comparison allows for a little more
        // than that.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(after[i], expected[i], 2e-5f) << char(c.code) << " " << i;
    }
    // The character of a lower-case c does nothing; its key-down code (67) turns.
    const std::vector<float> before = Rotation(view);
    Key(view, wxEVT_CHAR, 'c');
    EXPECT_EQ(Rotation(view), before);
    Key(view, wxEVT_KEY_DOWN, 67);
    EXPECT_NE(Rotation(view), before);
}

TEST_F(GLCrystalViewTest, MouseDragsTurnAndZoomAndTheRightButtonOpensThePopup)
{
    WXGLCrystalCanvas* view = OpenView();
    ASSERT_NE(view, nullptr);
    // A left drag that ends where it started adds the identity.
    const int middle = view->GetClientSize().y / 2;
    // The press sets the point from which the first motion is measured.
    Mouse(view, wxEVT_LEFT_DOWN, 150, middle, true, false, false);
    const std::vector<float> start = Rotation(view);
    Mouse(view, wxEVT_MOTION, 150, middle, true, false, false);
    EXPECT_EQ(Rotation(view), start);
    Mouse(view, wxEVT_MOTION, 170, middle, true, false, false);
    const std::vector<float> turned = Rotation(view);
    EXPECT_NE(turned, start);
    // Dragging to the right across the middle turns about the screen's y axis.
    EXPECT_LT(std::fabs(turned[0]), 1e-2f * std::fabs(turned[1]));
    EXPECT_GT(std::fabs(turned[1]), 1e-3f);
    // Motion without a button changes nothing.
    Mouse(view, wxEVT_MOTION, 10, 10, false, false, false);
    EXPECT_EQ(Rotation(view), turned);

    // Middle drag upward moves the camera away.
    Mouse(view, wxEVT_MIDDLE_DOWN, 100, 200, false, true, false);
    // 20 pixels up with x unchanged, so only the distance may change and the angle has to stay at
    // 15.
    Mouse(view, wxEVT_MOTION, 100, 180, false, true, false);
    EXPECT_GT(view->GetDistance(), 60.0f);
    EXPECT_FLOAT_EQ(view->GetViewAngle(), 15.0f);
    EXPECT_FLOAT_EQ(view->GetNearPlane(), 1.0f);
    // Dragging left moves it closer and widens the angle in proportion.
    const float distance = view->GetDistance();
    // Measured from the end of the previous motion, (100, 180): 40 pixels to the left and none
    // vertically.
    Mouse(view, wxEVT_MOTION, 60, 180, false, true, false);
    EXPECT_LT(view->GetDistance(), distance);
    EXPECT_GT(view->GetViewAngle(), 15.0f);
    // A drag across the whole width in one step would put the camera
    // behind the crystal: ignored.
    Mouse(view, wxEVT_MIDDLE_DOWN, 0, 180, false, true, false);
    const float before = view->GetDistance();
    Mouse(view, wxEVT_MOTION, view->GetClientSize().x + 5, 180, false, true, false);
    EXPECT_EQ(view->GetDistance(), before);

    // Emptied so that the popup is the only entry and index 0 is certain to be it.
    dialogs.calls.clear();
    Mouse(view, wxEVT_RIGHT_DOWN, 33, 44, false, false, true);
    ASSERT_EQ(dialogs.calls.size(), 1u);
    EXPECT_EQ(dialogs.calls[0].kind, "popup");
    EXPECT_EQ(dialogs.calls[0].caption, "Crystal");
    EXPECT_EQ(dialogs.calls[0].position, wxPoint(33, 44));
    EXPECT_EQ(dialogs.calls[0].window, view);
    // The entries are looked up by literal number, so this also fixes the values of their
    // identifiers.
    EXPECT_EQ(FromWxString(view->GetPopupMenu()->FindItem(62)->GetItemLabel()), "&Update");
    EXPECT_EQ(FromWxString(view->GetPopupMenu()->FindItem(64)->GetItemLabel()), "Change display &Limits");
}

TEST_F(GLCrystalViewTest, DisplayLimitsAreStoredOnlyWhenAllSixAreAcceptedAndOrdered)
{
    WXGLCrystalCanvas* view = OpenView();
    ASSERT_NE(view, nullptr);
    // Starts the script afresh with the given answers and runs the command to its end, so the
    // limits and the recorded dialogs can be checked straight after it.
    auto change = [view](std::deque<std::string> answers, DialogScript& script) {
        script.textAnswers = answers;
        wxCommandEvent event(wxEVT_MENU, ID_GLCRYSTAL_MENU_CHANGELIMITS);
        view->GetEventHandler()->ProcessEvent(event);
    };
    // x max equal to x min: refused at once, y and z not asked.
    change({"0.3", "0.3"}, dialogs);
    EXPECT_EQ(Limits(view), kStartLimits);
    // Two prompts and one error box: 0.3 is not above 0.3, so the questions stop at the first bad
    // pair.
    ASSERT_EQ(dialogs.calls.size(), 3u);
    EXPECT_EQ(dialogs.calls[0].caption, "x min");
    EXPECT_EQ(dialogs.calls[0].message, "Enter the minimum x value (reduced coords)");
    // Each prompt offers the current limit, written with six decimals.
    EXPECT_EQ(dialogs.calls[0].defaultText, "-0.100000");
    EXPECT_EQ(dialogs.calls[1].caption, "x max");
    EXPECT_EQ(dialogs.calls[1].defaultText, "1.100000");
    EXPECT_EQ(dialogs.calls[2].caption, "Whooops");
    EXPECT_EQ(dialogs.calls[2].message, "max <= min !!!");

    // Cancel at z min: nothing stored.
    change({"0", "1", "0", "1", DialogScript::kCancel}, dialogs);
    EXPECT_EQ(Limits(view), kStartLimits);

    const int draws = probe->draws;
    dialogs.calls.clear();
    change({"0", "1", "-0.25", "0.75", "0.5", "2"}, dialogs);
    EXPECT_EQ(Limits(view), (std::vector<float>{0, 1, -0.25f, 0.75f, 0.5f, 2}));
    // Six prompts and nothing more, so no error box was shown.
    EXPECT_EQ(dialogs.calls.size(), 6u);
    EXPECT_EQ(dialogs.calls[5].message, "Enter the maximum z value (reduced coords)");
    // The whole change compiles the list once, not once for each value.
    EXPECT_EQ(probe->draws, draws + 1);
    EXPECT_FLOAT_EQ(probe->lastXMin, 0.0f);
    EXPECT_FLOAT_EQ(probe->lastZMax, 2.0f);
}

} // namespace
} // namespace KestrixTest
