#ifndef KESTRIX_STRUCTURE_ZPOLYHEDRON_H
#define KESTRIX_STRUCTURE_ZPOLYHEDRON_H

#include <string>

#include "structure/ZScatterer.h"

namespace Kestrix {

class Crystal;
class ScatteringPower;

// A coordination polyhedron (a central atom and its corner atoms, all at one
// distance from it) built as a Z-matrix fragment. The type only chooses the
// rows the constructor adds; from then on it is an ordinary ZScatterer, so
// its class name, XML element, window, drawing and moves are those of a
// fragment. Tetrahedra and octahedra also get their triangular faces as the
// drawing plan.
class ZPolyhedron : public ZScatterer {
public:
    // type: 0 Tetrahedron, 1 Octahedron, 2 Square Plane, 3 Cube,
    // 4 Antiprism Tetragonal, 7 Prism Trigonal, 9 Icosahedron,
    // 10 Triangle Plane. x, y, z fractional; distance (A) from the central
    // atom to every corner; phi, chi, psi in radians. The tenth argument is
    // not read. Every bond length and angle gets limits of +-0.2 about its
    // value. An unknown type, a missing scattering power or a distance that
    // is not a positive number throws KestrixException before any row is
    // added. The crystal is only recorded: the caller adds the polyhedron.
    ZPolyhedron(int type, Crystal& crystal, float x, float y, float z, const std::string& name,
                const ScatteringPower* centralPower, const ScatteringPower* cornerPower, float distance,
                float ignored, float phi, float chi, float psi);
    // Same rows, faces and parameter settings as a ZScatterer copy.
    ZPolyhedron(const ZPolyhedron& other);
    ~ZPolyhedron() override;

    Scatterer* Clone() const override;
};

} // namespace Kestrix

#endif
