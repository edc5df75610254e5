#ifndef KESTRIX_GUI_GLDRAWEROPENGL_H
#define KESTRIX_GUI_GLDRAWEROPENGL_H

#include "structure/GLDrawer.h"

class GLUquadric;

namespace Kestrix {

// The crystal model's drawing calls carried out by OpenGL, GLU and GLUT
// (GLUT only for the bitmap letters). Used on the main thread, with the GL
// context current, while a display list is being compiled.
class GLDrawerOpenGL final : public GLDrawer {
public:
    GLDrawerOpenGL();
    ~GLDrawerOpenGL() override;
    GLDrawerOpenGL(const GLDrawerOpenGL&) = delete;
    GLDrawerOpenGL& operator=(const GLDrawerOpenGL&) = delete;

    void PushMatrix() override;
    void PopMatrix() override;
    void Translate(float x, float y, float z) override;
    void Rotate(float angleDegrees, float x, float y, float z) override;
    void Material(GLFace face, GLMaterial what, const float rgba[4]) override;
    void Shininess(GLFace face, float value) override;
    void Color(float red, float green, float blue) override;
    void PolygonModeFill(GLFace face) override;
    void Begin(GLPrimitive primitive) override;
    void End() override;
    void Normal(float x, float y, float z) override;
    void Vertex(float x, float y, float z) override;
    void Sphere(float radius, int slices, int stacks) override;
    void Cylinder(float baseRadius, float topRadius, float height, int slices, int stacks) override;
    void RasterPos(float x, float y, float z) override;
    // Draws nothing when GLUT cannot be initialised (no X display to open).
    void BitmapCharacter(char c) override;

private:
    GLUquadric* Quadric();

    GLUquadric* mQuadric = nullptr;
};

// Makes the OpenGL drawer the one the DrawGL operations call for the
// lifetime of this object, then puts the previous one back.
class ScopedGLDrawerOpenGL {
public:
    ScopedGLDrawerOpenGL();
    ~ScopedGLDrawerOpenGL();
    ScopedGLDrawerOpenGL(const ScopedGLDrawerOpenGL&) = delete;
    ScopedGLDrawerOpenGL& operator=(const ScopedGLDrawerOpenGL&) = delete;

private:
    GLDrawerOpenGL mDrawer;
    GLDrawer* mPrevious;
};

} // namespace Kestrix

#endif
