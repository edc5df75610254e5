/*
 * Draws a crystal by replaying its owner's display list under a camera made of mQuat, mDist and
 * mViewAngle. Keys and mouse drags change the camera and ask for a repaint; OnPaint then builds
 * the model view matrix afresh and calls the list. OpenGL set-up waits for the first paint that
 * gets a context, because a context needs a window on screen. The menu handlers have the owner
 * compile the list again, with the limits stored here under mLimitsMutex.
 */
#include "gui/WXGLCrystalCanvas.h"

#include <cmath>

#include <wx/frame.h>
#include <wx/dcclient.h>
#include <wx/menu.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include "gui/DialogFunctions.h"
#include "gui/NumberText.h"
#include "gui/StringConversion.h"
#include "gui/Trackball.h"
#include "gui/WXCrystal.h"

namespace Kestrix {

// Both key events lead to OnKeyDown. A key it handles on the way down is not skipped, so no
// character event follows and the camera moves once. The update event merely carries refresh
// requests posted by PostRefreshRequest.
wxBEGIN_EVENT_TABLE(WXGLCrystalCanvas, wxGLCanvas)
    EVT_SIZE(WXGLCrystalCanvas::OnSize)
    EVT_PAINT(WXGLCrystalCanvas::OnPaint)
    EVT_ERASE_BACKGROUND(WXGLCrystalCanvas::OnEraseBackground)
    EVT_MOUSE_EVENTS(WXGLCrystalCanvas::OnMouse)
    EVT_MENU(ID_GLCRYSTAL_MENU_UPDATE, WXGLCrystalCanvas::OnMenuUpdate)
    EVT_MENU(ID_GLCRYSTAL_MENU_CHANGELIMITS, WXGLCrystalCanvas::OnMenuChangeLimits)
    EVT_CHAR(WXGLCrystalCanvas::OnKeyDown)
    EVT_KEY_DOWN(WXGLCrystalCanvas::OnKeyDown)
    EVT_KEY_UP(WXGLCrystalCanvas::OnKeyUp)
    EVT_UPDATE_UI(ID_GLCRYSTAL_UPDATE, WXGLCrystalCanvas::OnQueuedRefresh)
wxEND_EVENT_TABLE()

namespace {
// What the toolkit used to give a canvas without an attribute list; the
// present one may give no depth buffer at all, and then the far side of
// every atom is painted over its near side.
const int kCanvasAttributes[] = {WX_GL_RGBA, WX_GL_DOUBLEBUFFER, WX_GL_DEPTH_SIZE, 16, 0};
} // namespace

WXGLCrystalCanvas::WXGLCrystalCanvas(WXCrystal* owner, wxFrame* parent, wxWindowID id, const wxPoint& pos,
                                     const wxSize& size)
    : wxGLCanvas(parent, id, kCanvasAttributes, pos, size, 0, "GLCanvas", wxNullPalette), mpOwner(owner)
{
    mpPopUpMenu = new wxMenu("Crystal");
    mpPopUpMenu->Append(ID_GLCRYSTAL_MENU_UPDATE, "&Update");
    mpPopUpMenu->Append(ID_GLCRYSTAL_MENU_CHANGELIMITS, "Change display &Limits");
}

WXGLCrystalCanvas::~WXGLCrystalCanvas()
{
    // The owner is told only while the view still refers to it; after DetachOwner the pointer is
    // null.
    if (mpOwner != nullptr) mpOwner->NotifyCanvasDeleted();
    delete mpPopUpMenu;
    delete mpContext;
}

bool WXGLCrystalCanvas::MakeCurrent()
{
    // Only a window on screen has the native window a context binds to.
    if (!IsShownOnScreen()) return false;
    if (mpContext == nullptr) mpContext = new wxGLContext(this);
    return mpContext->SetCurrent(*this);
}

void WXGLCrystalCanvas::GetDisplayLimits(float limits[6]) const
{
    // One lock covers all six values, so a reader on another thread never gets a box half old and
    // half new.
    std::lock_guard<std::mutex> lock(mLimitsMutex);
    for (int i = 0; i < 6; ++i) limits[i] = mLimits[i];
}

void WXGLCrystalCanvas::GetRotation(float q[4]) const
{
    for (int i = 0; i < 4; ++i) q[i] = mQuat[i];
}

void WXGLCrystalCanvas::SetRunLocked(bool locked)
{
    mRunLocked = locked;
    // Greying the entries is the visible half of the lock; the menu handlers test mRunLocked as
    // well.
    mpPopUpMenu->Enable(ID_GLCRYSTAL_MENU_UPDATE, !locked);
    mpPopUpMenu->Enable(ID_GLCRYSTAL_MENU_CHANGELIMITS, !locked);
}

void WXGLCrystalCanvas::PostRefreshRequest()
{
    // wxQueueEvent takes ownership of the event and may be called off the main thread, which
    // Refresh may not; OnQueuedRefresh makes that call when the event is handled.
    wxQueueEvent(this, new wxUpdateUIEvent(ID_GLCRYSTAL_UPDATE));
}

void WXGLCrystalCanvas::OnQueuedRefresh(wxUpdateUIEvent& /*event*/)
{
    Refresh(false);
}

// Left empty so that the toolkit does not paint a background first, which would flicker; OnPaint
// clears the whole buffer itself.
void WXGLCrystalCanvas::OnEraseBackground(wxEraseEvent& /*event*/) {}

void WXGLCrystalCanvas::OnKeyUp(wxKeyEvent& /*event*/) {}

void WXGLCrystalCanvas::InitGL()
{
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    const GLfloat ambient[] = {0.3f, 0.3f, 0.3f, 1.0f};
    const GLfloat diffuse[] = {0.6f, 0.6f, 0.6f, 1.0f};
    const GLfloat specular[] = {0.8f, 0.8f, 0.8f, 1.0f};
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glEnable(GL_LIGHT0);
    glEnable(GL_NORMALIZE);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_FASTEST);
    TrackballRotation(mQuat, 0, 0, 0, 0);
    // OnSize ignores its event and reads the client size, so this call just sets the viewport and
    // projection, which sizes arriving before the window was on screen could not do.
    wxSizeEvent size(GetSize(), GetId());
    OnSize(size);
    PostRefreshRequest();
}

void WXGLCrystalCanvas::OnSize(wxSizeEvent& /*event*/)
{
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    if (!MakeCurrent()) return;
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // An empty window would divide by zero in the aspect ratio; the projection then stays the
    // identity and the stored planes keep their values.
    if (w > 0 && h > 0) {
        mNearPlane = 1;
        mFarPlane = 2 * mDist;
        gluPerspective(mViewAngle, static_cast<float>(w) / h, mNearPlane, mFarPlane);
    }
}

void WXGLCrystalCanvas::RebuildProjection()
{
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    if (!MakeCurrent()) return;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (w > 0 && h > 0) {
        // The planes enclose 100 units on either side of the crystal's centre: a distance of 250
        // gives 150 to 350. At 60 the near plane would fall behind the camera, so it becomes 1, as
        // a perspective needs a positive one, and the far plane is 160.
        mNearPlane = mDist > 100 ? mDist - 100 : 1;
        mFarPlane = mDist + 100;
        gluPerspective(mViewAngle, static_cast<float>(w) / h, mNearPlane, mFarPlane);
    }
}

void WXGLCrystalCanvas::OnPaint(wxPaintEvent& /*event*/)
{
    // The paint must be acknowledged even when nothing is drawn.
    wxPaintDC dc(this);
    if (mpOwner != nullptr && mpOwner->IsDisplayListLocked()) return;
    if (!MakeCurrent()) return;
    if (!mIsGLInitialized) {
        // Set before the calls below, so that a paint arriving during them does not start the
        // set-up again.
        mIsGLInitialized = true;
        InitGL();
        // The list could not be compiled before the window was on screen.
        if (mpOwner != nullptr && !mpOwner->IsDisplayListCompiled()) {
            float limits[6];
            GetDisplayLimits(limits);
            mpOwner->RebuildDisplayList(false, limits[0], limits[1], limits[2], limits[3], limits[4], limits[5]);
            // Taken again in case the rebuild left another context current.
            MakeCurrent();
        }
    }
    // OnSize and RebuildProjection leave the projection matrix selected; without this switch the
    // camera placement would overwrite the perspective.
    glMatrixMode(GL_MODELVIEW);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // OpenGL applies the last matrix first: the crystal is turned about its own origin, then moved
    // mDist away. In the other order it would swing around the camera.
    glTranslatef(0, 0, -mDist);
    GLfloat m[16];
    QuaternionToMatrix(m, mQuat);
    glMultMatrixf(m);
    if (mpOwner == nullptr) {
        glFlush();
        SwapBuffers();
        return;
    }
    if (mpOwner->IsDisplayListLocked()) return; // the rebuild holding it repaints when done
    const unsigned int list = mpOwner->LockDisplayList();
    if (list != 0) glCallList(list);
    mpOwner->UnlockDisplayList();
    glFlush();
    SwapBuffers();
}

void WXGLCrystalCanvas::Turn(float p1x, float p1y, float p2x, float p2y)
{
    float step[4];
    TrackballRotation(step, p1x, p1y, p2x, p2y);
    AddQuaternions(step, mQuat, mQuat);
}

void WXGLCrystalCanvas::OnKeyDown(wxKeyEvent& event)
{
    switch (event.GetKeyCode()) {
    case '+':
        // The clipping planes depend on the distance, so it cannot change without a new
        // projection; turns need only a repaint. The two factors are not exact inverses: 60 goes
        // to 57, then back to 59.85.
        mDist *= 0.95f;
        RebuildProjection();
        break;
    case '-':
        mDist *= 1.05f;
        RebuildProjection();
        break;
    case '2':
    case 'C':
        Turn(0, 0, 0, -0.05f);
        break;
    case '4':
    case 'D':
        Turn(0, 0, -0.05f, 0);
        break;
    case '6':
    case 'F':
        Turn(0, 0, 0.05f, 0);
        break;
    case '8':
    case 'R':
        Turn(0, 0, 0, 0.05f);
        break;
    default:
        // Not ours: the toolkit may still turn the key into a character
        // (a '+' typed with shift arrives that way).
        event.Skip();
        return;
    }
    Refresh(false);
}

void WXGLCrystalCanvas::OnMouse(wxMouseEvent& event)
{
    int w = 0, h = 0;
    GetClientSize(&w, &h);
    const float x = static_cast<float>(event.GetX());
    const float y = static_cast<float>(event.GetY());
    if (event.Dragging()) {
        if (event.LeftIsDown()) {
            // Pixels become coordinates from about -1 to 1 with y pointing up: in a 200 by 200
            // window, (150, 50) becomes about (0.5, 0.5). The added 0.001 avoids a division by
            // zero in an empty window.
            Turn((2 * mTrackBallLastX - w) / (w + 0.001f), (h - 2 * mTrackBallLastY) / (h + 0.001f),
                 (2 * x - w) / (w + 0.001f), (h - 2 * y) / (h + 0.001f));
            Refresh(false);
        }
        if (event.MiddleIsDown() && w > 0 && h > 0) {
            const float a = (mTrackBallLastY - y) / h;
            const float b = (mTrackBallLastX - x) / w;
            // In a window 200 pixels high, dragging up 20 gives a = 0.1 and moves the camera from
            // 60 to 66. Dragging left by a tenth of the width widens the angle from 15 to 16.5 and
            // shortens the distance to about 54.5, so the crystal keeps roughly its size while the
            // perspective grows stronger.
            const float dist = mDist * (1 + a) / (1 + b);
            const float angle = mViewAngle * (1 + b);
            // A step across the whole window would put the camera behind the
            // crystal or open the view beyond a half turn: ignored.
            if (std::isfinite(dist) && dist > 0 && angle > 0 && angle < 180) {
                mDist = dist;
                mViewAngle = angle;
                RebuildProjection();
            }
            Refresh(false);
        }
    }
    if (event.RightDown() || event.RightIsDown())
        GetDialogFunctions().popupMenu(this, mpPopUpMenu, wxPoint(event.GetX(), event.GetY()));
    // Stored at every mouse event, also without a button, so a drag starts from where the pointer
    // last was and not from the end of the previous drag.
    mTrackBallLastX = x;
    mTrackBallLastY = y;
}

void WXGLCrystalCanvas::OnMenuUpdate(wxCommandEvent& /*event*/)
{
    if (mpOwner == nullptr || mRunLocked) return;
    float limits[6];
    GetDisplayLimits(limits);
    mpOwner->RebuildDisplayList(false, limits[0], limits[1], limits[2], limits[3], limits[4], limits[5]);
}

void WXGLCrystalCanvas::OnMenuChangeLimits(wxCommandEvent& /*event*/)
{
    if (mRunLocked) return;
    static const char* const captions[6] = {"x min", "x max", "y min", "y max", "z min", "z max"};
    static const char* const messages[6] = {
        "Enter the minimum x value (reduced coords)", "Enter the maximum x value (reduced coords)",
        "Enter the minimum y value (reduced coords)", "Enter the maximum y value (reduced coords)",
        "Enter the minimum z value (reduced coords)", "Enter the maximum z value (reduced coords)"};
    float limits[6];
    // The dialogs edit a local copy, so cancelling any of them leaves the stored box untouched.
    GetDisplayLimits(limits);
    for (int i = 0; i < 6; ++i) {
        wxString answer;
        if (!GetDialogFunctions().textEntry(this, messages[i], captions[i], ToWxString(FormatFixed(limits[i])), answer))
            return;
        limits[i] = static_cast<float>(ReadDecimal(FromWxString(answer)));
        // Odd entries are maxima, checked against the minimum just before them, so a bad x pair
        // ends the sequence before y is asked. Equal values are refused, and the negated test also
        // refuses a NaN.
        if (i % 2 == 1 && !(limits[i] > limits[i - 1])) {
            ShowWhooops(this, "max <= min !!!");
            return;
        }
    }
    {
        // Held only for the copy, never while a dialog is open, so GetDisplayLimits on another
        // thread does not wait for the user.
        std::lock_guard<std::mutex> lock(mLimitsMutex);
        for (int i = 0; i < 6; ++i) mLimits[i] = limits[i];
    }
    if (mpOwner != nullptr)
        mpOwner->RebuildDisplayList(false, limits[0], limits[1], limits[2], limits[3], limits[4], limits[5]);
    PostRefreshRequest();
}

} // namespace Kestrix
