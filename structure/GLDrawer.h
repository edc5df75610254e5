#ifndef KESTRIX_STRUCTURE_GLDRAWER_H
#define KESTRIX_STRUCTURE_GLDRAWER_H

namespace Kestrix {

// Faces, material components and primitives of the few OpenGL calls the
// crystal's drawing makes; the binding maps them onto the GL constants.
enum class GLFace { Front, Back, FrontAndBack };
enum class GLMaterial { Ambient, Diffuse, Specular, AmbientAndDiffuse };
enum class GLPrimitive { Lines, Triangles, LineLoop };

// The drawing calls of the crystal model. The core links no GL library: the
// 3-D view installs a drawer that forwards each call to OpenGL/GLU/GLUT while
// it compiles the crystal's display list, and tests install one that records.
class GLDrawer {
public:
    virtual ~GLDrawer() = default;

    // glPushMatrix, glPopMatrix, glTranslatef, glRotatef (degrees).
    virtual void PushMatrix() = 0;
    virtual void PopMatrix() = 0;
    virtual void Translate(float x, float y, float z) = 0;
    virtual void Rotate(float angleDegrees, float x, float y, float z) = 0;

    // glMaterialfv(face, what, rgba); glMaterialf(face, GL_SHININESS, value);
    // glColor3f; glPolygonMode(face, GL_FILL).
    virtual void Material(GLFace face, GLMaterial what, const float rgba[4]) = 0;
    virtual void Shininess(GLFace face, float value) = 0;
    virtual void Color(float red, float green, float blue) = 0;
    virtual void PolygonModeFill(GLFace face) = 0;

    // glBegin, glEnd, glNormal3f, glVertex3f.
    virtual void Begin(GLPrimitive primitive) = 0;
    virtual void End() = 0;
    virtual void Normal(float x, float y, float z) = 0;
    virtual void Vertex(float x, float y, float z) = 0;

    // gluSphere and gluCylinder at the current origin (the cylinder along +z);
    // the binding owns the GLU quadric they need.
    virtual void Sphere(float radius, int slices, int stacks) = 0;
    virtual void Cylinder(float baseRadius, float topRadius, float height, int slices, int stacks) = 0;

    // glRasterPos3f, then glutBitmapCharacter with the 18-point Helvetica font.
    virtual void RasterPos(float x, float y, float z) = 0;
    virtual void BitmapCharacter(char c) = 0;
};

// The drawer the DrawGL operations call. Until one is installed it is a
// drawer that draws nothing, so drawing without a GL context is harmless.
GLDrawer& GetGLDrawer();
// Installs drawer (null: back to the one that draws nothing) and returns the
// previously installed one (null when none was).
GLDrawer* SetGLDrawer(GLDrawer* drawer);

// Radius of the sphere that shows an atom of the given radius: a third of it.
// Table radii may be negative (no value known); the size is then taken as
// positive, since GLU draws nothing sensible for a negative radius.
float GLAtomSphereRadius(float atomRadius);

// A bond of the given radius from the current origin to the point
// (dx, dy, dz), x already mirrored by the caller: turns +z onto the bond and
// draws the cylinder, inside the caller's matrix. The usual half-turn about
// the bisector of +z and the bond has no axis for a bond along -z; that bond
// is turned about x instead. A bond of zero length draws nothing.
void DrawGLBond(GLDrawer& drawer, float dx, float dy, float dz, float radius, int slices, int stacks);

} // namespace Kestrix

#endif
