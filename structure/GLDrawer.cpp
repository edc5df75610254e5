/*
 * Keeps one process-wide drawing target behind an atomic pointer and turns a bond vector into a
 * rotation followed by a cylinder. Drawing code asks for the current target and gets a shared
 * do-nothing object while the pointer is null. The pointer carries no ownership: an installed
 * drawer has to outlive its installation and any reference already handed out.
 */
#include "structure/GLDrawer.h"

#include <atomic>
#include <cmath>

namespace Kestrix {

namespace {

class NullGLDrawer final : public GLDrawer {
public:
    void PushMatrix() override {}
    void PopMatrix() override {}
    void Translate(float, float, float) override {}
    void Rotate(float, float, float, float) override {}
    void Material(GLFace, GLMaterial, const float*) override {}
    void Shininess(GLFace, float) override {}
    void Color(float, float, float) override {}
    void PolygonModeFill(GLFace) override {}
    void Begin(GLPrimitive) override {}
    void End() override {}
    void Normal(float, float, float) override {}
    void Vertex(float, float, float) override {}
    void Sphere(float, int, int) override {}
    void Cylinder(float, float, float, int, int) override {}
    void RasterPos(float, float, float) override {}
    void BitmapCharacter(char) override {}
};

NullGLDrawer gNullGLDrawer;
// Installed by the GUI thread, read by whoever compiles a display list.
std::atomic<GLDrawer*> gCurrentGLDrawer{nullptr};

} // namespace

GLDrawer& GetGLDrawer()
{
    GLDrawer* drawer = gCurrentGLDrawer.load();
    return drawer != nullptr ? *drawer : gNullGLDrawer;
}

// The exchange reads the old pointer and stores the new one in a single step, so a caller can
// later put the previous drawer back.
GLDrawer* SetGLDrawer(GLDrawer* drawer)
{
    return gCurrentGLDrawer.exchange(drawer);
}

float GLAtomSphereRadius(float atomRadius)
{
    return std::fabs(atomRadius) / 3.0f;
}

void DrawGLBond(GLDrawer& drawer, float dx, float dy, float dz, float radius, int slices, int stacks)
{
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Written as a negation so that a NaN length also returns here, as zero does.
    if (!(length > 0.0f)) return;
    // A half-turn about the bisector of +z and the bond maps +z onto the bond.
    const float ax = dx, ay = dy, az = dz + length;
    // The axis is the bond plus length times +z. For (3, 0, 4) the length is 5 and the axis (3, 0,
    // 9); for (0, 0, -2) the sum is (0, 0, 0), below 2e-4, so the x axis is used.
    if (std::sqrt(ax * ax + ay * ay + az * az) > 1e-4f * length)
        drawer.Rotate(180.0f, ax, ay, az);
    else
        drawer.Rotate(180.0f, 1.0f, 0.0f, 0.0f);
    drawer.Cylinder(radius, radius, length, slices, stacks);
}

} // namespace Kestrix
