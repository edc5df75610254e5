// Small fixtures shared by the Z-matrix tests: a cubic crystal, geometry
// measures on the fragment's Cartesian coordinates, and a fragment that
// opens its torsion-move internals to the tests.
#ifndef KESTRIX_TESTS_STRUCTURE_ZSCATTERERTESTSUPPORT_H
#define KESTRIX_TESTS_STRUCTURE_ZSCATTERERTESTSUPPORT_H

#include <cmath>
#include <string>

#include "framework/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/ZScatterer.h"
#include "tests/support/ParNamed.h"

namespace KestrixTest {

using namespace Kestrix;

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180;

// A P1 crystal with a cubic cell of edge a (A).
inline void MakeCubic(Crystal& crystal, float a = 10)
{
    crystal.Init(a, a, a, kPi / 2, kPi / 2, kPi / 2, "P1", "zm test crystal");
}

struct Point {
    double x, y, z;
};

inline Point RowPosition(const ZScatterer& z, int row)
{
    return {z.GetOrthXCoords()(row), z.GetOrthYCoords()(row), z.GetOrthZCoords()(row)};
}

inline Point Minus(Point a, Point b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline double Dot(Point a, Point b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Point Cross(Point a, Point b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double Norm(Point a) { return std::sqrt(Dot(a, a)); }

inline double Distance(const ZScatterer& z, int i, int j) { return Norm(Minus(RowPosition(z, i), RowPosition(z, j))); }

// Angle (i, j, k) at j, degrees.
inline double AngleDeg(const ZScatterer& z, int i, int j, int k)
{
    const Point u = Minus(RowPosition(z, i), RowPosition(z, j));
    const Point v = Minus(RowPosition(z, k), RowPosition(z, j));
    return std::acos(Dot(u, v) / (Norm(u) * Norm(v))) * 180 / 3.14159265358979;
}

// Torsion angle a-b-c-d with the IUPAC sign, degrees in (-180, 180].
inline double TorsionDeg(const ZScatterer& z, int a, int b, int c, int d)
{
    const Point b1 = Minus(RowPosition(z, b), RowPosition(z, a));
    const Point b2 = Minus(RowPosition(z, c), RowPosition(z, b));
    const Point b3 = Minus(RowPosition(z, d), RowPosition(z, c));
    return std::atan2(Norm(b2) * Dot(b1, Cross(b2, b3)), Dot(Cross(b1, b2), Cross(b2, b3))) * 180 / 3.14159265358979;
}

// A fragment whose minimiser and single torsion move the tests can reach.
class ZProbe : public ZScatterer {
public:
    using ZScatterer::ZScatterer;
    using ZScatterer::GetMinimizer;
    using ZScatterer::MoveTorsion;
};

// An unbranched chain of n rows of power p: 1.5 A bonds, tetrahedral angles,
// dihedrals of (60 + 37 i) mod 360 degrees.
inline void AddChain(ZScatterer& z, const ScatteringPower* p, int n)
{
    for (int i = 0; i < n; ++i) {
        const std::string name = "C" + std::to_string(i);
        if (i == 0)
            z.AddAtom(name, p, 0, 0, 0, 0, 0, 0, 1);
        else if (i == 1)
            z.AddAtom(name, p, 0, 1.5f, 0, 0, 0, 0, 1);
        else if (i == 2)
            z.AddAtom(name, p, 1, 1.5f, 0, 109.47f * kDeg, 0, 0, 1);
        else
            z.AddAtom(name, p, i - 1, 1.5f, i - 2, 109.47f * kDeg, i - 3, std::fmod(60.0f + 37.0f * i, 360.0f) * kDeg, 1);
    }
}

} // namespace KestrixTest

#endif
