/*
 * Turns the drawer's abstract calls into immediate-mode OpenGL calls, mostly one to one, with the
 * enums mapped by the ToGL overloads. Spheres and cylinders share one GLU quadric, made on first
 * use and kept until the drawer is destroyed. ScopedGLDrawerOpenGL installs a drawer of its own
 * and later puts the former one back, so nested scopes must end in the reverse order of their
 * creation.
 */
#include "gui/GLDrawerOpenGL.h"

#include <cstdlib>

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glut.h>

namespace Kestrix {

namespace {

GLenum ToGL(GLFace face)
{
    switch (face) {
    case GLFace::Front: return GL_FRONT;
    case GLFace::Back: return GL_BACK;
    // Leaves the switch for the return below, which also gives a value outside the enum a valid GL
    // constant.
    case GLFace::FrontAndBack: break;
    }
    return GL_FRONT_AND_BACK;
}

GLenum ToGL(GLMaterial what)
{
    switch (what) {
    case GLMaterial::Ambient: return GL_AMBIENT;
    case GLMaterial::Diffuse: return GL_DIFFUSE;
    case GLMaterial::Specular: return GL_SPECULAR;
    case GLMaterial::AmbientAndDiffuse: break;
    }
    return GL_AMBIENT_AND_DIFFUSE;
}

GLenum ToGL(GLPrimitive primitive)
{
    switch (primitive) {
    case GLPrimitive::Lines: return GL_LINES;
    case GLPrimitive::Triangles: return GL_TRIANGLES;
    case GLPrimitive::LineLoop: break;
    }
    return GL_LINE_LOOP;
}

// freeglut ends the process when a font is used before glutInit, and its
// glutInit ends it when no X display can be opened: initialise once, and
// only when a display is named.
bool GlutReady()
{
    // The static initialiser runs once and its answer is kept, so setting DISPLAY after the first
    // letter was drawn changes nothing.
    static const bool ready = [] {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') return false;
        int argc = 1;
        // glutInit takes non-const strings, so the name is a local array and not a string literal.
        char name[] = "kestrix";
        char* argv[] = {name, nullptr};
        glutInit(&argc, argv);
        return true;
    }();
    return ready;
}

} // namespace

GLDrawerOpenGL::GLDrawerOpenGL() = default;

GLDrawerOpenGL::~GLDrawerOpenGL()
{
    if (mQuadric != nullptr) gluDeleteQuadric(mQuadric);
}

GLUquadric* GLDrawerOpenGL::Quadric()
{
    // gluNewQuadric returns null when memory runs out; Sphere and Cylinder then draw nothing, and
    // the next call tries again.
    if (mQuadric == nullptr) mQuadric = gluNewQuadric();
    return mQuadric;
}

void GLDrawerOpenGL::PushMatrix() { glPushMatrix(); }
void GLDrawerOpenGL::PopMatrix() { glPopMatrix(); }
void GLDrawerOpenGL::Translate(float x, float y, float z) { glTranslatef(x, y, z); }
void GLDrawerOpenGL::Rotate(float angleDegrees, float x, float y, float z) { glRotatef(angleDegrees, x, y, z); }
void GLDrawerOpenGL::Material(GLFace face, GLMaterial what, const float rgba[4]) { glMaterialfv(ToGL(face), ToGL(what), rgba); }
void GLDrawerOpenGL::Shininess(GLFace face, float value) { glMaterialf(ToGL(face), GL_SHININESS, value); }
void GLDrawerOpenGL::Color(float red, float green, float blue) { glColor3f(red, green, blue); }
void GLDrawerOpenGL::PolygonModeFill(GLFace face) { glPolygonMode(ToGL(face), GL_FILL); }
void GLDrawerOpenGL::Begin(GLPrimitive primitive) { glBegin(ToGL(primitive)); }
void GLDrawerOpenGL::End() { glEnd(); }
void GLDrawerOpenGL::Normal(float x, float y, float z) { glNormal3f(x, y, z); }
void GLDrawerOpenGL::Vertex(float x, float y, float z) { glVertex3f(x, y, z); }

void GLDrawerOpenGL::Sphere(float radius, int slices, int stacks)
{
    if (GLUquadric* q = Quadric()) gluSphere(q, radius, slices, stacks);
}

void GLDrawerOpenGL::Cylinder(float baseRadius, float topRadius, float height, int slices, int stacks)
{
    if (GLUquadric* q = Quadric()) gluCylinder(q, baseRadius, topRadius, height, slices, stacks);
}

void GLDrawerOpenGL::RasterPos(float x, float y, float z) { glRasterPos3f(x, y, z); }

void GLDrawerOpenGL::BitmapCharacter(char c)
{
    // The cast keeps codes above 127 positive where char is signed: 0xE9 is passed as 233, not
    // -23.
    if (GlutReady()) glutBitmapCharacter(GLUT_BITMAP_HELVETICA_18, static_cast<unsigned char>(c));
}

// mDrawer is declared before mPrevious, so it is fully constructed when its address is installed.
ScopedGLDrawerOpenGL::ScopedGLDrawerOpenGL() : mPrevious(SetGLDrawer(&mDrawer)) {}

// The destructor body runs before the members are destroyed, so the former drawer is back in place
// while mDrawer still exists.
ScopedGLDrawerOpenGL::~ScopedGLDrawerOpenGL() { SetGLDrawer(mPrevious); }

} // namespace Kestrix
