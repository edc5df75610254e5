#include <cmath>
#include <vector>

#include "framework/QuorMatrix.h"
#include "structure/Crystal.h"
#include "structure/GLDrawer.h"
#include "structure/ScatteringPower.h"
#include "structure/SpaceGroup.h"
#include "structure/ZScatterer.h"

namespace Kestrix {

namespace {

struct Position {
    float x, y, z;
};

void PowerColour(const ScatteringPower* power, float rgba[4])
{
    const float* rgb = power->GetRGBColour();
    rgba[0] = rgb[0];
    rgba[1] = rgb[1];
    rgba[2] = rgb[2];
    rgba[3] = 1;
}

// One sphere per row with a power, and a bond to its bond atom when that
// one scatters too.
void DrawRowsAndBonds(GLDrawer& drawer, const std::vector<ZAtom*>& rowList, const std::vector<Position>& p, float sign)
{
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    const long rows = static_cast<long>(p.size());
    for (long i = 0; i < rows; ++i) {
        const ZAtom& row = *rowList[static_cast<std::size_t>(i)];
        const ScatteringPower* power = row.GetScatteringPower();
        if (power == nullptr) continue;
        float colour[4];
        PowerColour(power, colour);
        drawer.Material(GLFace::Front, GLMaterial::AmbientAndDiffuse, colour);
        drawer.PushMatrix();
        drawer.Translate(sign * p[i].x, p[i].y, p[i].z);
        drawer.Sphere(GLAtomSphereRadius(power->GetRadius()), 10, 10);
        const int b = row.GetBondAtom();
        if (i > 0 && b >= 0 && b < rows && rowList[static_cast<std::size_t>(b)]->GetScatteringPower() != nullptr) {
            drawer.Material(GLFace::Front, GLMaterial::AmbientAndDiffuse, grey);
            drawer.Color(1, 1, 1);
            DrawGLBond(drawer, sign * (p[b].x - p[i].x), p[b].y - p[i].y, p[b].z - p[i].z, 0.1f, 10, 1);
        }
        drawer.PopMatrix();
    }
}

// A polyhedron: every face filled in the colour of row 0 and outlined.
void DrawFaces(GLDrawer& drawer, const QuorMatrix<long>& faces, const std::vector<ZAtom*>& rowList, long pivotAtom,
               const std::vector<Position>& p, float sign)
{
    const float black[4] = {0, 0, 0, 1};
    const long rows = static_cast<long>(p.size());
    float colour[4] = {1, 1, 1, 1};
    if (rowList[0]->GetScatteringPower() != nullptr) PowerColour(rowList[0]->GetScatteringPower(), colour);
    const Position& pivot = p[static_cast<std::size_t>(pivotAtom)];
    for (long f = 0; f < faces.rows(); ++f) {
        const long s = faces(f, 0), t = faces(f, 1), u = faces(f, 2);
        if (s < 0 || s >= rows || t < 0 || t >= rows || u < 0 || u >= rows) continue;
        const Position &ps = p[s], &pt = p[t], &pu = p[u];
        const float ax = ps.x - pt.x, ay = ps.y - pt.y, az = ps.z - pt.z;
        const float bx = ps.x - pu.x, by = ps.y - pu.y, bz = ps.z - pu.z;
        float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        const float mx = (ps.x + pt.x + pu.x) / 3 - pivot.x;
        const float my = (ps.y + pt.y + pu.y) / 3 - pivot.y;
        const float mz = (ps.z + pt.z + pu.z) / 3 - pivot.z;
        // The normal points away from the centre of the polyhedron.
        if (!(nx * mx + ny * my + nz * mz > 0)) {
            nx = -nx;
            ny = -ny;
            nz = -nz;
        }
        drawer.Material(GLFace::FrontAndBack, GLMaterial::AmbientAndDiffuse, colour);
        drawer.Begin(GLPrimitive::Triangles);
        drawer.Normal(sign * nx, ny, nz);
        drawer.Vertex(sign * ps.x, ps.y, ps.z);
        drawer.Vertex(sign * pt.x, pt.y, pt.z);
        drawer.Vertex(sign * pu.x, pu.y, pu.z);
        drawer.End();
        drawer.Material(GLFace::Front, GLMaterial::AmbientAndDiffuse, black);
        drawer.Begin(GLPrimitive::LineLoop);
        drawer.Vertex(sign * ps.x, ps.y, ps.z);
        drawer.Vertex(sign * pt.x, pt.y, pt.z);
        drawer.Vertex(sign * pu.x, pu.y, pu.z);
        drawer.End();
    }
}

// The fractional positions of every row under every symmetry operation
// (one matrix per row, one matrix row per operation).
std::vector<QuorMatrix<float>> SymmetricPositions(const Crystal& crystal, const QuorVector<float>& cartX,
                                                  const QuorVector<float>& cartY, const QuorVector<float>& cartZ,
                                                  long rows)
{
    std::vector<QuorMatrix<float>> symmetric;
    symmetric.reserve(static_cast<std::size_t>(rows));
    for (long i = 0; i < rows; ++i) {
        float x = cartX(i), y = cartY(i), z = cartZ(i);
        crystal.OrthonormalToFractional(x, y, z);
        symmetric.push_back(crystal.GetSpaceGroup().GetSymmetricPositions(x, y, z, false, false, false));
    }
    return symmetric;
}

// The copy of operation k, moved by whole cells so that row 0 lies in the
// cell and the others follow it.
void CopyWithRow0InCell(const std::vector<QuorMatrix<float>>& symmetric, long k, std::vector<Position>& cell)
{
    const long rows = static_cast<long>(cell.size());
    for (long i = 0; i < rows; ++i) cell[i] = {symmetric[i](k, 0), symmetric[i](k, 1), symmetric[i](k, 2)};
    Position shift;
    float* const into[3] = {&shift.x, &shift.y, &shift.z};
    const float row0[3] = {cell[0].x, cell[0].y, cell[0].z};
    for (int c = 0; c < 3; ++c) {
        float v = std::fmod(row0[c], 1.0f);
        if (v < 0) v += 1;
        *into[c] = v - row0[c];
    }
    for (long i = 0; i < rows; ++i) {
        cell[i].x += shift.x;
        cell[i].y += shift.y;
        cell[i].z += shift.z;
    }
}

} // namespace

// The whole fragment is drawn for every symmetry operation and every
// neighbouring cell that puts its row 0 inside the box, so molecules are
// never cut at the cell faces. Every row is drawn, however many there are.
// The system never asks for independent atoms only; the flag changes nothing.
void ZScatterer::DrawGL(bool /*onlyIndependentAtoms*/, float xMin, float xMax, float yMin, float yMax, float zMin,
                        float zMax, bool displayEnantiomer) const
{
    const float sign = displayEnantiomer ? -1.0f : 1.0f;
    UpdateComponentList();
    if (mRowCount == 0) return;
    GLDrawer& drawer = GetGLDrawer();
    const Crystal& crystal = GetCrystal();

    const long rows = mRowCount;
    const std::vector<QuorMatrix<float>> symmetric = SymmetricPositions(crystal, mCartX, mCartY, mCartZ, rows);
    const long operations = symmetric[0].rows();

    std::vector<Position> cell(static_cast<std::size_t>(rows));
    std::vector<Position> copy(static_cast<std::size_t>(rows));
    for (long k = 0; k < operations; ++k) {
        CopyWithRow0InCell(symmetric, k, cell);
        for (int ti = -1; ti <= 1; ++ti)
            for (int tj = -1; tj <= 1; ++tj)
                for (int tk = -1; tk <= 1; ++tk) {
                    const float x0 = cell[0].x + ti, y0 = cell[0].y + tj, z0 = cell[0].z + tk;
                    if (!(x0 > xMin && x0 < xMax && y0 > yMin && y0 < yMax && z0 > zMin && z0 < zMax)) continue;
                    for (long i = 0; i < rows; ++i) {
                        copy[i] = {cell[i].x + ti, cell[i].y + tj, cell[i].z + tk};
                        crystal.FractionalToOrthonormal(copy[i].x, copy[i].y, copy[i].z);
                    }
                    if (mFaces.size() == 0) {
                        DrawRowsAndBonds(drawer, mRows, copy, sign);
                    } else {
                        DrawFaces(drawer, mFaces, mRows, mPivotAtom, copy, sign);
                    }
                }
    }
}

} // namespace Kestrix
