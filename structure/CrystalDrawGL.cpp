/*
 * Draws the unit cell as a box of lines with a letter at each axis, then has the registered
 * scatterers draw themselves, with the middle of the requested fractional range at the origin. The
 * box and the scatterers share one translation on the matrix stack, while the letters are placed
 * before it and carry the same offset in their own coordinates.
 */
#include "structure/Crystal.h"

#include "structure/GLDrawer.h"
#include "structure/Scatterer.h"

namespace Kestrix {

void Crystal::DrawGL(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax, float zMin,
                     float zMax) const
{
    GLDrawer& gl = GetGLDrawer();
    // The mirror image is drawn by negating every x sent to GL.
    const float s = mDisplayEnantiomer.GetChoice() == 1 ? -1.0f : 1.0f;

    const float ambient[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const float specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    gl.Material(GLFace::Front, GLMaterial::Ambient, ambient);
    gl.Material(GLFace::Front, GLMaterial::Diffuse, diffuse);
    gl.Material(GLFace::Front, GLMaterial::Specular, specular);
    gl.Shininess(GLFace::Front, 5.0f);

    const float cx = (xMin + xMax) / 2, cy = (yMin + yMax) / 2, cz = (zMin + zMax) / 2;

    struct Point {
        float x, y, z;
    };
    // The conversion works in place, so the coordinates are taken by value.
    auto orth = [this](float x, float y, float z) {
        FractionalToOrthonormal(x, y, z);
        return Point{x, y, z};
    };
    Point corner[2][2][2];
    for (int u = 0; u < 2; ++u)
        for (int v = 0; v < 2; ++v)
            for (int w = 0; w < 2; ++w) corner[u][v][w] = orth(float(u), float(v), float(w));
    Point k = orth(0.5f, 0.5f, 0.5f);
    // Twice the cell's centre, to match p + q below, which is twice the middle of an edge.
    k = {2 * k.x, 2 * k.y, 2 * k.z};

    gl.PushMatrix();

    // Letters at the fractional points (1.2,0,0), (0,1.2,0), (0,0,1.2) of the
    // cell as drawn after the translation below.
    const struct {
        char letter;
        float x, y, z;
    } axes[3] = {{'a', 1.2f - cx, -cy, -cz}, {'b', -cx, 1.2f - cy, -cz}, {'c', -cx, -cy, 1.2f - cz}};
    // The conversion is linear, so the centre can be subtracted while still fractional: for a
    // range of 0 to 1 the letter a goes to (0.7, -0.5, -0.5).
    for (const auto& axis : axes) {
        const Point p = orth(axis.x, axis.y, axis.z);
        gl.RasterPos(s * p.x, p.y, p.z);
        gl.BitmapCharacter(axis.letter);
    }

    const Point centre = orth(cx, cy, cz);
    gl.Translate(-s * centre.x, -centre.y, -centre.z);

    // Each row holds the indices of two corners: the first runs from (1,1,0) to (0,1,0), along a.
    static const int edges[12][6] = {{1, 1, 0, 0, 1, 0}, {0, 1, 0, 0, 1, 1}, {0, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 0},
                                     {1, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 1},
                                     {1, 0, 1, 1, 1, 1}, {0, 0, 1, 0, 1, 1}, {0, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 1, 0}};
    gl.Begin(GLPrimitive::Lines);
    for (const int* e : edges) {
        const Point& p = corner[e[0]][e[1]][e[2]];
        const Point& q = corner[e[3]][e[4]][e[5]];
        // From the cell's centre towards the middle of the edge.
        gl.Normal(s * (p.x + q.x - k.x), p.y + q.y - k.y, p.z + q.z - k.z);
        gl.Vertex(s * p.x, p.y, p.z);
        gl.Vertex(s * q.x, q.y, q.z);
    }
    gl.End();

    gl.PolygonModeFill(GLFace::FrontAndBack);
    // The matrix holds only the translation and no reflection, so the scatterers are told
    // separately of the mirror image.
    for (long i = 0; i < mScattererRegistry.GetCount(); ++i)
        mScattererRegistry.GetByIndex(i).DrawGL(onlyIndependentAtoms, xMin, xMax, yMin, yMax, zMin, zMax, s < 0);

    gl.PopMatrix();
}

} // namespace Kestrix
