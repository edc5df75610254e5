/*
 * Draws one sphere for each symmetric copy of the atom that lies strictly inside the given
 * fractional limits. Positions are first brought into the cell, then tried at 27 cell shifts, and
 * those kept are converted to orthonormal coordinates before drawing. Dummy atoms and atoms
 * without a crystal draw nothing.
 */
#include "structure/Atom.h"

#include <cmath>

#include "framework/QuorMatrix.h"
#include "structure/Crystal.h"
#include "structure/GLDrawer.h"
#include "structure/ScatteringPower.h"

namespace Kestrix {

void Atom::DrawGL(bool /*onlyIndependentAtoms*/, float xMin, float xMax, float yMin, float yMax, float zMin,
                  float zMax, bool displayEnantiomer) const
{
    if (IsDummy() || mpCrystal == nullptr) return;
    GLDrawer& gl = GetGLDrawer();

    const float* rgb = mpScattPow->GetRGBColour();
    const float colour[4] = {rgb[0], rgb[1], rgb[2], 0.0f};
    gl.Material(GLFace::Front, GLMaterial::AmbientAndDiffuse, colour);

    const float n = displayEnantiomer ? -1.0f : 1.0f;
    const float radius = GLAtomSphereRadius(GetRadius());

    const QuorMatrix<float> positions =
        mpCrystal->GetSpaceGroup().GetSymmetricPositions(GetX(), GetY(), GetZ(), false, false, true);
    auto intoCell = [](float v) {
        // fmod keeps the sign: -1.25 gives -0.25, which the next line turns into 0.75.
        v = std::fmod(v, 1.0f);
        return v < 0 ? v + 1.0f : v;
    };
    for (long i = 0; i < positions.rows(); ++i) {
        const float u = intoCell(positions(i, 0));
        const float v = intoCell(positions(i, 1));
        const float w = intoCell(positions(i, 2));
        // Copies one cell away too, so that an atom near a face also shows
        // just outside the opposite one when the limits reach there.
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dz = -1; dz <= 1; ++dz) {
                    // Fresh variables for each shift, since FractionalToOrthonormal overwrites its
                    // arguments.
                    float x = u + dx, y = v + dy, z = w + dz;
                    if (!(x > xMin && x < xMax && y > yMin && y < yMax && z > zMin && z < zMax)) continue;
                    mpCrystal->FractionalToOrthonormal(x, y, z);
                    gl.PushMatrix();
                    // The enantiomer is a mirror image in orthonormal x, so the sign is applied
                    // after the conversion.
                    gl.Translate(n * x, y, z);
                    gl.Sphere(radius, 10, 10);
                    gl.PopMatrix();
                }
    }
}

} // namespace Kestrix
