// Constant tables of elements and ions, and the lookups that turn a loosely
// written label (an element symbol in any case, an ion such as Fe3+ or Na+,
// an atom-site label such as C12) into a row of them.
//
// Every table ends with a row whose first field is 0 (null label, Z 0).
// The lookups return a pointer to a constant row, or null: nothing is
// allocated, cached or changed, so they may be called from any thread.
#ifndef KESTRIX_TABLES_ELEMENTS_ELEMENTTABLES_H
#define KESTRIX_TABLES_ELEMENTS_ELEMENTTABLES_H

namespace Kestrix {

// Marker of an undefined resonant term (f1 below about 29 eV, or no value).
constexpr float kResonantUndefined = -9999.0f;

struct AtomInfo {
    int Z;              // atomic number (1 for both H and D)
    const char* symbol; // usual case: "Fe"
    const char* name;   // lower-case British English: "sulphur"
    float mass;         // atomic mass units
};

// Five-Gaussian X-ray form factor: f0(s) = c + sum a[i] exp(-b[i] s^2),
// s = sin(theta)/lambda in 1/angstrom.
struct FormFactor5 {
    const char* label;
    float a[5]; // electrons
    float b[5]; // angstrom^2
    float c;    // electrons
};

struct AtomRadius {
    const char* label; // "Fe", "Fe3+", "O2-"
    float radius;      // angstrom; a few small cations are negative
};

struct TubeWavelength {
    const char* name;  // "CuA1", "CuA2", "Cu", ...
    float wavelength;  // angstrom
};

struct NeutronScatteringLength {
    const char* label;
    float realLength;      // bound coherent scattering length, fm
    float imaginaryLength; // fm; 0 but for strong absorbers
    float absorption;      // absorption cross section, barn
};

struct ResonantTerm {
    float energy; // eV
    float f1;     // electrons, kResonantUndefined where undefined
    float f2;     // electrons
};

struct ResonantTable {
    const char* label;
    const ResonantTerm* terms; // rows of increasing energy, then a {0, 0, 0} row
};

// The tables themselves, each followed by its end row.
extern const AtomInfo gAtomInfoTable[];
extern const FormFactor5 gFormFactor5Table[];
extern const AtomRadius gAtomRadiusTable[];
extern const TubeWavelength gTubeWavelengthTable[];
extern const NeutronScatteringLength gNeutronScatteringLengthTable[];
extern const ResonantTable gResonantTable[];

// Writes the label in the form of the table keys into out (at most size - 1
// characters and a terminator): leading blanks skipped, letters upper-cased,
// a charge written as digit and sign ("Na+" -> "NA1+"); a blank, a second
// digit or a letter after a digit ends it ("C12" -> "C", "2H" -> "").
void NormalizeElementLabel(const char* label, char* out, int size);

// Best-prefix lookups. A row of the form-factor, radius, neutron or resonant
// table is returned only when it belongs to the same element as the label
// (by FindAtomInfo), so a missing symbol never takes another element's row.
const AtomInfo* FindAtomInfo(const char* label);
const FormFactor5* FindFormFactor5(const char* label);
const AtomRadius* FindAtomRadius(const char* label);
const NeutronScatteringLength* FindNeutronScatteringLength(const char* label);
const ResonantTable* FindResonantTable(const char* label);

// Whole-name match, case ignored; no blanks skipped, no partial match.
const TubeWavelength* FindTubeWavelength(const char* name);

// f' = f1 - Z and f'' = f2 at the given photon energy (eV), interpolated
// linearly between the neighbouring rows of the element's resonant table.
// Both stay kResonantUndefined when there is no value: no resonant row for
// the label, an energy above the last row, or an undefined f1 involved.
void InterpolateResonantTerms(const char* label, float energy, float* fPrime, float* fSecond);

} // namespace Kestrix

#endif
