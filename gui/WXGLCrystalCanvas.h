#ifndef KESTRIX_GUI_WXGLCRYSTALCANVAS_H
#define KESTRIX_GUI_WXGLCRYSTALCANVAS_H

#include <mutex>

#include <wx/event.h>
#include <wx/glcanvas.h>

class wxFrame;
class wxMenu;

namespace Kestrix {

class WXCrystal;

// The 3-D view of one crystal: it replays the display list that its crystal
// window compiles, under its own camera (a trackball rotation, a distance and
// a view angle), and keeps the box of fractional coordinates that the
// drawing is limited to. Main thread only, except GetDisplayLimits.
class WXGLCrystalCanvas : public wxGLCanvas {
public:
    WXGLCrystalCanvas(WXCrystal* owner, wxFrame* parent, wxWindowID id = wxID_ANY,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    // Tells the crystal window that its view is gone.
    ~WXGLCrystalCanvas() override;

    void OnSize(wxSizeEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnMouse(wxMouseEvent& event);
    // "&Update"; nothing while a run moves the crystal.
    void OnMenuUpdate(wxCommandEvent& event);
    // "Change display &Limits": six dialogs, stored only when all are accepted.
    void OnMenuChangeLimits(wxCommandEvent& event);
    // + and - move the camera, 2/C, 4/D, 6/F, 8/R turn the crystal.
    void OnKeyDown(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnQueuedRefresh(wxUpdateUIEvent& event);

    // Queues a repaint (update event 63) to the view; any thread.
    void PostRefreshRequest();
    // Makes the view's OpenGL context current, creating it on first use;
    // false while the window cannot take one (not on screen yet).
    bool MakeCurrent();
    bool HasContext() const { return mpContext != nullptr; }

    // x min, x max, y min, y max, z min, z max (fractional); any thread.
    void GetDisplayLimits(float limits[6]) const;
    // The crystal window is going: the view no longer refers to it.
    void DetachOwner() { mpOwner = nullptr; }
    // While a run moves the crystal its menu offers nothing (the camera
    // still turns); main thread.
    void SetRunLocked(bool locked);
    bool IsRunLocked() const { return mRunLocked; }

    bool IsInitialised() const { return mIsGLInitialized; }
    void GetRotation(float q[4]) const;
    float GetDistance() const { return mDist; }
    float GetViewAngle() const { return mViewAngle; }
    // Planes of the last perspective set (0 until one is).
    float GetNearPlane() const { return mNearPlane; }
    float GetFarPlane() const { return mFarPlane; }
    wxMenu* GetPopupMenu() const { return mpPopUpMenu; }

private:
    void InitGL();
    // The perspective after a key or a middle drag (near plane follows the
    // distance, far plane distance + 100).
    void RebuildProjection();
    // Composes a trackball step onto the rotation.
    void Turn(float p1x, float p1y, float p2x, float p2y);

    WXCrystal* mpOwner;
    bool mIsGLInitialized = false;
    float mQuat[4] = {0, 0, 0, 1};
    float mTrackBallLastX = 0;
    float mTrackBallLastY = 0;
    float mDist = 60;
    float mViewAngle = 15;
    wxMenu* mpPopUpMenu;
    float mLimits[6] = {-0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f};
    mutable std::mutex mLimitsMutex;
    wxGLContext* mpContext = nullptr;
    float mNearPlane = 0;
    float mFarPlane = 0;
    bool mRunLocked = false;

    wxDECLARE_EVENT_TABLE();
};

} // namespace Kestrix

#endif
