#include "structure/ZPolyhedron.h"

#include <cmath>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "structure/Scatterer.h"
#include "structure/ScatteringPower.h"

namespace Kestrix {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The angles of the tables, as the single-precision numbers the rows store.
const float k45 = static_cast<float>(kPi / 4);
const float k90 = static_cast<float>(kPi / 2);
const float k135 = static_cast<float>(3 * kPi / 4);
const float k180 = static_cast<float>(kPi);
const float k225 = static_cast<float>(5 * kPi / 4);
const float k270 = static_cast<float>(3 * kPi / 2);
const float k315 = static_cast<float>(7 * kPi / 4);
const float k120 = static_cast<float>(2 * kPi / 3);
const float k72 = static_cast<float>(2 * kPi / 5);
const float k144 = 2 * k72;
const float k55 = 0.9599311f;
const float k125 = static_cast<float>(kPi - 0.9599311);
// Tetrahedral angle (cos T = -1/3) and the angle of an icosahedron's
// pentagons from its axis (cos A = 1/sqrt 5).
const float kT = static_cast<float>(2 * std::asin(std::sqrt(2.0 / 3.0)));
const float kA = static_cast<float>(std::acos(std::sqrt(1.0 / 5.0)));

enum class RowKind { Central, Corner, Dummy };

// One row of a polyhedron's Z-matrix; the bond length follows from the kind
// (0 for the central atom, the distance for a corner, 1 A for the dummy).
struct PolyRow {
    RowKind kind;
    int cornerNumber;
    int bondAtom;
    int angleAtom;
    float angle;
    int dihedralAtom;
    float dihedral;
};

constexpr RowKind C = RowKind::Central;
constexpr RowKind K = RowKind::Corner;
constexpr RowKind X = RowKind::Dummy;

// The rows of a type, or an empty list for a type that does not exist.
std::vector<PolyRow> RowsOfType(int type)
{
    switch (type) {
    case 0: // Tetrahedron
        return {{C, 0, 0, 0, 0, 0, 0},       {K, 1, 0, 0, 0, 0, 0},     {K, 2, 0, 1, kT, 0, 0},
                {K, 3, 0, 1, kT, 2, k120},   {K, 4, 0, 1, kT, 2, -k120}};
    case 1: // Octahedron
        return {{C, 0, 0, 0, 0, 0, 0},      {K, 1, 0, 0, 0, 0, 0},      {K, 2, 0, 1, k90, 0, 0},
                {K, 3, 0, 1, k90, 2, k90},  {K, 4, 0, 1, k90, 2, -k90}, {K, 5, 0, 1, k90, 2, k180},
                {K, 6, 0, 1, k180, 2, 0}};
    case 2: // Square Plane
        return {{C, 0, 0, 0, 0, 0, 0},     {X, 0, 0, 0, 0, 0, 0},      {K, 1, 0, 1, k90, 0, 0},
                {K, 2, 0, 1, k90, 2, k90}, {K, 3, 0, 1, k90, 2, k180}, {K, 4, 0, 1, k90, 2, -k90}};
    case 3: // Cube (a square prism of height d sqrt 2, see the angles)
        return {{C, 0, 0, 0, 0, 0, 0},       {X, 0, 0, 0, 0, 0, 0},       {K, 1, 0, 1, k45, 0, 0},
                {K, 2, 0, 1, k45, 2, k90},   {K, 3, 0, 1, k45, 2, k180},  {K, 4, 0, 1, k45, 2, -k90},
                {K, 5, 0, 1, k135, 2, 0},    {K, 6, 0, 1, k135, 2, k90},  {K, 7, 0, 1, k135, 2, k180},
                {K, 8, 0, 1, k135, 2, k270}};
    case 4: // Antiprism Tetragonal
        return {{C, 0, 0, 0, 0, 0, 0},       {X, 0, 0, 0, 0, 0, 0},       {K, 1, 0, 1, k45, 0, 0},
                {K, 2, 0, 1, k45, 2, k90},   {K, 3, 0, 1, k45, 2, k180},  {K, 4, 0, 1, k45, 2, -k90},
                {K, 5, 0, 1, k135, 2, k45},  {K, 6, 0, 1, k135, 2, k135}, {K, 7, 0, 1, k135, 2, k225},
                {K, 8, 0, 1, k135, 2, k315}};
    case 7: // Prism Trigonal
        return {{C, 0, 0, 0, 0, 0, 0},       {X, 0, 0, 0, 0, 0, 0},        {K, 0, 0, 1, k55, 0, 0},
                {K, 1, 0, 1, k55, 2, k120},  {K, 2, 0, 1, k55, 2, -k120},  {K, 3, 0, 1, k125, 2, 0},
                {K, 4, 0, 1, k125, 2, k120}, {K, 5, 0, 1, k125, 2, -k120}};
    case 9: // Icosahedron
        return {{C, 0, 0, 0, 0, 0, 0},        {K, 0, 0, 0, 0, 0, 0},         {K, 1, 0, 1, kA, 1, 0},
                {K, 2, 0, 1, kA, 2, k72},     {K, 3, 0, 1, kA, 2, k144},     {K, 4, 0, 1, kA, 2, -k144},
                {K, 5, 0, 1, kA, 2, -k72},    {K, 6, 0, 1, k180, 0, 0},      {K, 7, 0, 7, kA, 3, k180},
                {K, 8, 0, 7, kA, 8, k72},     {K, 9, 0, 7, kA, 8, k144},     {K, 10, 0, 7, kA, 8, -k144},
                {K, 11, 0, 7, kA, 8, -k72}};
    case 10: // Triangle Plane
        return {{C, 0, 0, 0, 0, 0, 0},     {X, 0, 0, 0, 0, 0, 0}, {K, 1, 0, 1, k90, 0, 0},
                {K, 2, 0, 1, k90, 2, k120}, {K, 3, 0, 1, k90, 2, -k120}};
    default:
        return {};
    }
}

const long kTetrahedronFaces[4][3] = {{1, 2, 3}, {1, 2, 4}, {1, 3, 4}, {2, 3, 4}};
const long kOctahedronFaces[8][3] = {{1, 2, 3}, {1, 2, 4}, {1, 5, 3}, {1, 5, 4},
                                     {6, 2, 3}, {6, 2, 4}, {6, 5, 3}, {6, 5, 4}};

} // namespace

ZPolyhedron::ZPolyhedron(int type, Crystal& crystal, float x, float y, float z, const std::string& name,
                         const ScatteringPower* centralPower, const ScatteringPower* cornerPower, float distance,
                         float /*ignored*/, float phi, float chi, float psi)
    : RefinableObj(), ZScatterer(name, crystal, x, y, z, phi, chi, psi)
{
    const std::vector<PolyRow> rows = RowsOfType(type);
    if (rows.empty()) throw KestrixException("ZPolyhedron::ZPolyhedron():Unknown Polyhedra type !");
    const std::string where = "ZPolyhedron::ZPolyhedron(): polyhedron \"" + name + "\" (type " +
                              std::to_string(type) + "): ";
    if (centralPower == nullptr || cornerPower == nullptr)
        throw KestrixRefusal(where + "both the central and the corner scattering powers must be given");
    // A zero distance puts every corner on the central atom (and breaks the
    // next coordinate update of some types), a negative one turns it inside out.
    if (!(distance > 0.0f) || !std::isfinite(distance))
        throw KestrixRefusal(where + "the distance from the central atom to the corners must be a positive "
                             "number of Angstroems, not " + std::to_string(distance));

    const std::string prefix = name + "_";
    const std::string centralName = prefix + centralPower->GetName();
    const std::string cornerBase = prefix + cornerPower->GetName();
    for (const PolyRow& row : rows) {
        switch (row.kind) {
        case RowKind::Central:
            AddAtom(centralName, centralPower, row.bondAtom, 0.0f, row.angleAtom, row.angle, row.dihedralAtom,
                    row.dihedral, 1.0f);
            break;
        case RowKind::Corner:
            AddAtom(cornerBase + std::to_string(row.cornerNumber), cornerPower, row.bondAtom, distance,
                    row.angleAtom, row.angle, row.dihedralAtom, row.dihedral, 1.0f);
            break;
        case RowKind::Dummy:
            // The trigonal prism's axis point is not even partly an atom.
            AddAtom(name + "_X", nullptr, row.bondAtom, 1.0f, row.angleAtom, row.angle, row.dihedralAtom,
                    row.dihedral, type == 7 ? 0.0f : 1.0f);
            break;
        }
    }

    if (type == 0 || type == 1) {
        const long(*faces)[3] = type == 0 ? kTetrahedronFaces : kOctahedronFaces;
        const long count = type == 0 ? 4 : 8;
        mFaces.resize(count, 3);
        for (long f = 0; f < count; ++f)
            for (long k = 0; k < 3; ++k) mFaces(f, k) = faces[f][k];
    }

    SetRelativeLimitsByType(gBondLengthRefParType, -0.2f, 0.2f);
    SetRelativeLimitsByType(gBondAngleRefParType, -0.2f, 0.2f);
    SetRelativeLimitsByType(gDihedralAngleRefParType, -0.2f, 0.2f);
}

ZPolyhedron::ZPolyhedron(const ZPolyhedron& other) : RefinableObj(), ZScatterer(other) {}

ZPolyhedron::~ZPolyhedron() = default;

Scatterer* ZPolyhedron::Clone() const { return new ZPolyhedron(*this); }

} // namespace Kestrix
