/*
 * Checks the element data tables and the functions that search them: label normalisation, row
 * counts and order, lookups by exact key and by loosely typed label, selected values, and resonant
 * terms interpolated over energy. The tables are plain arrays walked up to an end row, marked by a
 * null key or, for the atom table and the term lists, by a zero number. Lookups return a pointer
 * into the table, or null when nothing fits, so several tests compare addresses and not contents.
 * Row counts and indices are fixed here, so adding or moving a row needs a matching change in
 * these tests.
 */
#include "tables/elements/ElementTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace Kestrix {
namespace {

// Prefills the buffer with 'x' so that a missing terminator shows up as stray letters in the
// result. The size passed must lie between 1 and 16: with 0 the normaliser writes nothing, and
// building the string would run past the unterminated buffer.
std::string Normalized(const char* label, int size)
{
    char out[16];
    std::memset(out, 'x', sizeof out);
    NormalizeElementLabel(label, out, size);
    return out;
}

TEST(NormalizeElementLabel, WritesLabelsInTheFormOfTheKeys)
{
    // The size given to the normaliser includes the terminator, so a buffer of 5 leaves room for 4
    // characters and a buffer of 3 for 2.
    struct Case {
        const char* label;
        const char* limit4; // buffer of 5
        const char* limit2; // buffer of 3
    };
    // A bare sign gains the digit 1, so "Na+" gives "NA1+", while digits without a sign are
    // dropped, so "C12" gives "C". A label that starts with a digit gives an empty string.
    // Truncation does not simply cut the long form: with room for 2 characters "O2-" gives "O-",
    // but "Fe3+" gives "FE".
    const Case cases[] = {
        {"Fe3+", "FE3+", "FE"}, {"Na+", "NA1+", "NA"}, {"O2-", "O2-", "O-"},
        {"Fe2", "FE", "FE"},    {"C12", "C", "C"},     {" cu ", "CU", "CU"},
        {"2H", "", ""},         {"Sival", "SIVA", "SI"}, {"\tow\n", "OW", "OW"},
        {"", "", ""},           {"   ", "", ""},       {"H-", "H1-", "H-"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Normalized(c.label, 5), c.limit4) << "label '" << c.label << "'";
        EXPECT_EQ(Normalized(c.label, 3), c.limit2) << "label '" << c.label << "'";
    }
    // One byte more than needed changes nothing, and a buffer of 2 holds a single letter and the
    // terminator.
    EXPECT_EQ(Normalized("Fe3+", 6), "FE3+");
    EXPECT_EQ(Normalized("Fe3+", 2), "F");
}

TEST(NormalizeElementLabel, StaysInsideTheBufferAndSurvivesNullInput)
{
    // The array has 4 bytes but the call is told 3, so the last 'x' acts as a sentinel that must
    // survive the overlong label.
    char out[4] = {'x', 'x', 'x', 'x'};
    NormalizeElementLabel("Feeeeeeeeeeeeeeeeee3+", out, 3);
    EXPECT_STREQ(out, "FE");
    EXPECT_EQ(out[3], 'x');

    NormalizeElementLabel("Fe", out, 1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(out[1], 'E'); // left from before: nothing written past the terminator

    // The call with size 1 left a terminator in this byte, so it is set again to make a write with
    // size 0 visible.
    out[0] = 'x';
    NormalizeElementLabel("Fe", out, 0); // no room even for the terminator
    EXPECT_EQ(out[0], 'x');

    // A null label counts as an empty one: the output is still terminated.
    NormalizeElementLabel(nullptr, out, 4);
    EXPECT_STREQ(out, "");
    NormalizeElementLabel("Fe", nullptr, 4); // must not crash
}

TEST(ElementTables, HoldTheirRowsInOrder)
{
    int atoms = 0;
    // The atom table ends at atomic number 0; the other tables end at a null key. The end row is
    // not counted.
    for (const AtomInfo* r = gAtomInfoTable; r->Z != 0; ++r) {
        ++atoms;
    }
    int formFactors = 0;
    for (const FormFactor5* r = gFormFactor5Table; r->label != nullptr; ++r) {
        ++formFactors;
    }
    int radii = 0;
    for (const AtomRadius* r = gAtomRadiusTable; r->label != nullptr; ++r) {
        ++radii;
    }
    int tubes = 0;
    for (const TubeWavelength* r = gTubeWavelengthTable; r->name != nullptr; ++r) {
        ++tubes;
    }
    int neutrons = 0;
    for (const NeutronScatteringLength* r = gNeutronScatteringLengthTable; r->label != nullptr; ++r) {
        ++neutrons;
    }
    int resonant = 0;
    for (const ResonantTable* r = gResonantTable; r->label != nullptr; ++r) {
        ++resonant;
    }
    // The 104 atoms are the atomic numbers 1 to 103 plus deuterium, which has a row of its own.
    EXPECT_EQ(atoms, 104);
    EXPECT_EQ(formFactors, 218);
    EXPECT_EQ(radii, 442);
    EXPECT_EQ(tubes, 15);
    EXPECT_EQ(neutrons, 86);
    EXPECT_EQ(resonant, 92);

    // D sits at index 1 and shares Z = 1 with H, which shifts the later rows by one: from helium
    // on, index and atomic number agree, as Lr shows with 103 for both.
    EXPECT_STREQ(gAtomInfoTable[0].symbol, "H");
    EXPECT_STREQ(gAtomInfoTable[1].symbol, "D");
    EXPECT_STREQ(gAtomInfoTable[103].symbol, "Lr");
    EXPECT_EQ(gAtomInfoTable[103].Z, 103);
    EXPECT_STREQ(gFormFactor5Table[1].label, "D");
    EXPECT_STREQ(gFormFactor5Table[99].label, "H1-");
    EXPECT_STREQ(gFormFactor5Table[140].label, "Y3+");
    EXPECT_STREQ(gFormFactor5Table[213].label, "Es");
    EXPECT_STREQ(gResonantTable[91].label, "U");
}

// Comparing the address, not the text, also catches duplicate keys: a lookup can return only one
// of two rows with the same label, so the other would fail here.
TEST(ElementTables, EveryKeyFindsItsOwnRow)
{
    for (const AtomInfo* r = gAtomInfoTable; r->Z != 0; ++r) {
        EXPECT_EQ(FindAtomInfo(r->symbol), r) << r->symbol;
    }
    for (const FormFactor5* r = gFormFactor5Table; r->label != nullptr; ++r) {
        // A row whose constant and first coefficients are zero is a placeholder without data, and
        // the lookup must report it as missing. "Es" is such a row: its label stands in the table,
        // yet looking it up gives null.
        const bool zero = r->c == 0.0f && r->a[0] == 0.0f && r->b[0] == 0.0f;
        EXPECT_EQ(FindFormFactor5(r->label), zero ? nullptr : r) << r->label;
    }
    for (const AtomRadius* r = gAtomRadiusTable; r->label != nullptr; ++r) {
        EXPECT_EQ(FindAtomRadius(r->label), r) << r->label;
    }
    for (const TubeWavelength* r = gTubeWavelengthTable; r->name != nullptr; ++r) {
        EXPECT_EQ(FindTubeWavelength(r->name), r) << r->name;
    }
    for (const NeutronScatteringLength* r = gNeutronScatteringLengthTable; r->label != nullptr; ++r) {
        EXPECT_EQ(FindNeutronScatteringLength(r->label), r) << r->label;
    }
    for (const ResonantTable* r = gResonantTable; r->label != nullptr; ++r) {
        EXPECT_EQ(FindResonantTable(r->label), r) << r->label;
    }
}

// The key of the row found, or "none".
template <class Row>
std::string KeyOf(const Row* row, const char* Row::*key)
{
    // The key is passed as a pointer to member because the atom table calls it symbol and the
    // others call it label. A missing row becomes the text "none", so it can stand in the same
    // column as the expected keys.
    return row == nullptr ? "none" : row->*key;
}

TEST(ElementLookups, TakeLabelsAsAUserTypesThem)
{
    // The last five columns hold the key of the row each lookup should find, in the table's own
    // spelling, or "none".
    struct Case {
        const char* label;
        const char* atom;
        const char* formFactor;
        const char* radius;
        const char* neutron;
        const char* resonant;
    };
    // An ion without a row falls back to the neutral element, separately in each table: "Fe4+" has
    // a radius of its own but takes the form factor of "Fe". An unknown second letter is dropped,
    // so "Cx" finds C, but a real symbol such as "Np" is never shortened to N. Only the resonant
    // lookup maps "D" to H, and that does not extend to "Ds", which finds nothing there.
    const Case cases[] = {
        {"Fe", "Fe", "Fe", "Fe", "Fe", "Fe"},
        {"fe", "Fe", "Fe", "Fe", "Fe", "Fe"},
        {"  Fe ", "Fe", "Fe", "Fe", "Fe", "Fe"},
        {"Fe3+", "Fe", "Fe3+", "Fe3+", "Fe", "Fe"},
        {"Fe4+", "Fe", "Fe", "Fe4+", "Fe", "Fe"},
        {"Fe2-", "Fe", "Fe", "Fe", "Fe", "Fe"},
        {"Na+", "Na", "Na1+", "Na1+", "Na", "Na"},
        {"O-", "O", "O1-", "O1-", "O", "O"},
        {"O2-", "O", "O2-", "O2-", "O", "O"},
        {"C12", "C", "C", "C", "C", "C"},
        {"C1", "C", "C", "C", "C", "C"},
        {"Cx", "C", "C", "C", "C", "C"},
        {"Ow", "O", "O", "O", "O", "O"},
        {"Cval", "C", "Cval", "C", "C", "C"},
        {"Sival", "Si", "Sival", "Si", "Si", "Si"},
        {"Y3+", "Y", "Y3+", "Y3+", "Y", "Y"},
        {"Es", "Es", "none", "Es", "none", "none"},
        {"Es3+", "Es", "none", "Es", "none", "none"},
        {"D", "D", "D", "D", "D", "H"},
        {"Ds", "D", "D", "D", "D", "none"},
        {"Am", "Am", "Am", "Am", "none", "none"},
        {"Po", "Po", "Po", "Po", "none", "Po"},
        // A missing two-letter symbol no longer takes the row of the
        // one-letter element that begins it (neutron N for Np, ...).
        {"Np", "Np", "Np", "Np", "none", "none"},
        {"Fr", "Fr", "Fr", "Fr", "none", "Fr"},
        {"Cm", "Cm", "Cm", "Cm", "none", "none"},
        {"Pu4+", "Pu", "Pu4+", "Pu4+", "none", "none"},
        {"Bk", "Bk", "Bk", "Bk", "none", "none"},
        {"Xx", "none", "none", "none", "none", "none"},
        {"Q", "none", "none", "none", "none", "none"},
        {"2H", "none", "none", "none", "none", "none"},
        {"", "none", "none", "none", "none", "none"},
        {"   ", "none", "none", "none", "none", "none"},
        {nullptr, "none", "none", "none", "none", "none"},
    };
    for (const Case& c : cases) {
        // The null label needs its own text because a std::string must not be built from a null
        // pointer.
        const std::string name = c.label == nullptr ? "(null)" : std::string("'") + c.label + "'";
        EXPECT_EQ(KeyOf(FindAtomInfo(c.label), &AtomInfo::symbol), c.atom) << name;
        EXPECT_EQ(KeyOf(FindFormFactor5(c.label), &FormFactor5::label), c.formFactor) << name;
        EXPECT_EQ(KeyOf(FindAtomRadius(c.label), &AtomRadius::label), c.radius) << name;
        EXPECT_EQ(KeyOf(FindNeutronScatteringLength(c.label), &NeutronScatteringLength::label),
                  c.neutron)
            << name;
        EXPECT_EQ(KeyOf(FindResonantTable(c.label), &ResonantTable::label), c.resonant) << name;
    }
}

TEST(ElementTables, CarryThePublishedValues)
{
    const FormFactor5* h = FindFormFactor5("H");
    // The fatal form of the check ends the test here, since the row is dereferenced below.
    ASSERT_NE(h, nullptr);
    // The coefficients are compared exactly. This holds because the same decimal literal always
    // rounds to the same float, so a changed digit in the table shows up even where a tolerance
    // would hide it.
    const float ha[5] = {0.413048f, 0.294953f, 0.187491f, 0.080701f, 0.023736f};
    const float hb[5] = {15.569946f, 32.398468f, 5.711404f, 61.889874f, 1.334118f};
    const FormFactor5* fe3 = FindFormFactor5("Fe3+");
    ASSERT_NE(fe3, nullptr);
    const float fa[5] = {9.721638f, 63.403847f, 2.141347f, 2.629274f, 7.033846f};
    const float fb[5] = {4.869297f, 0.000293f, 4.867602f, 13.539076f, 0.33852f};
    const FormFactor5* d = FindFormFactor5("D");
    ASSERT_NE(d, nullptr);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(h->a[i], ha[i]);
        EXPECT_EQ(h->b[i], hb[i]);
        EXPECT_EQ(fe3->a[i], fa[i]);
        EXPECT_EQ(fe3->b[i], fb[i]);
        // D repeats the coefficients of H, since X-rays scatter from the electrons and both atoms
        // have one.
        EXPECT_EQ(d->a[i], h->a[i]);
        EXPECT_EQ(d->b[i], h->b[i]);
    }
    EXPECT_EQ(h->c, 0.000049f);
    // The five a of Fe3+ add up to 84.929952, and with this constant the total is 22.999227,
    // inside the 0.01 allowed below.
    EXPECT_EQ(fe3->c, -61.930725f);
    // f0(0) = c + sum a is about the electron count: 23 for Fe3+.
    EXPECT_NEAR(fe3->c + fa[0] + fa[1] + fa[2] + fa[3] + fa[4], 23.0f, 0.01f);

    // Y3+: the Waasmaier-Kirfel row like every other ion (36 electrons).
    const FormFactor5* y3 = FindFormFactor5("Y3+");
    ASSERT_NE(y3, nullptr);
    const float ya[5] = {46.660366f, 10.369686f, 4.623042f, -62.170834f, 17.471146f};
    const float yb[5] = {-0.019971f, 13.180257f, 0.176398f, -0.016727f, 1.467348f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(y3->a[i], ya[i]);
        EXPECT_EQ(y3->b[i], yb[i]);
    }
    // The five a add up to 16.953406, and with this constant the total is 35.977248, close to the
    // 36 electrons of the ion. The negative a and b are part of the fit and must keep their sign.
    EXPECT_EQ(y3->c, 19.023842f);

    struct Neutron {
        const char* label;
        float real, imaginary, absorption;
    };
    // H and D need separate rows here because their lengths differ even in sign. B, Gd and Cd are
    // strong absorbers and cover the rows with an imaginary part.
    const Neutron neutrons[] = {{"H", -3.739f, 0.0f, 0.3326f},
                                {"D", 6.671f, 0.0f, 0.000519f},
                                {"B", 5.3f, -0.213f, 767.0f},
                                {"Gd", 6.5f, -13.82f, 49700.0f},
                                {"Cd", 4.87f, -0.70f, 2520.0f}};
    for (const Neutron& n : neutrons) {
        const NeutronScatteringLength* row = FindNeutronScatteringLength(n.label);
        ASSERT_NE(row, nullptr) << n.label;
        EXPECT_EQ(row->realLength, n.real) << n.label;
        EXPECT_EQ(row->imaginaryLength, n.imaginary) << n.label;
        EXPECT_EQ(row->absorption, n.absorption) << n.label;
    }

    struct Radius {
        const char* label;
        float radius;
    };
    // Negative radii are genuine entries for small cations, so a caller cannot take a value below
    // zero as a sign of a missing row.
    const Radius radii[] = {{"H", 0.78f},   {"H1+", -0.38f}, {"D1+", -0.24f}, {"C4+", -0.08f},
                            {"O", 0.66f},   {"O2-", 1.21f},  {"Si4-", 2.72f}, {"Fe", 1.27f},
                            {"Fe3+", 0.49f}, {"Lr", 1.42f}};
    for (const Radius& r : radii) {
        const AtomRadius* row = FindAtomRadius(r.label);
        ASSERT_NE(row, nullptr) << r.label;
        EXPECT_EQ(row->radius, r.radius) << r.label;
    }

    struct Atom {
        const char* symbol;
        int Z;
        const char* name;
        float mass;
    };
    const Atom atoms[] = {{"H", 1, "hydrogen", 1.008f},    {"D", 1, "deuterium", 2.0f},
                          {"He", 2, "helium", 4.003f},     {"C", 6, "carbon", 12.011f},
                          {"Al", 13, "aluminium", 26.982f}, {"S", 16, "sulphur", 32.065f},
                          {"Fe", 26, "iron", 55.847f},     {"Tc", 43, "technetium", 98.0f},
                          {"Cs", 55, "caesium", 132.905f}, {"Pm", 61, "promethium", 145.0f},
                          {"U", 92, "uranium", 238.028f},  {"Lr", 103, "lawrencium", 260.0f}};
    for (const Atom& a : atoms) {
        const AtomInfo* row = FindAtomInfo(a.symbol);
        ASSERT_NE(row, nullptr) << a.symbol;
        EXPECT_STREQ(row->symbol, a.symbol);
        EXPECT_EQ(row->Z, a.Z) << a.symbol;
        EXPECT_STREQ(row->name, a.name);
        // Masses are the one value in this test with a tolerance, so the table may differ in the
        // third decimal.
        EXPECT_NEAR(row->mass, a.mass, 0.002f) << a.symbol;
    }
}

TEST(FindTubeWavelength, MatchesWholeNamesIgnoringCase)
{
    struct Case {
        const char* name;
        float wavelength; // 0: none
    };
    // Tube names are matched more strictly than element labels: case is ignored, but a blank
    // before or after, a shortened "CuA" or an extended "CuA12" finds nothing.
    const Case cases[] = {{"Cu", 1.5418f},   {"cu", 1.5418f},   {"CuA1", 1.54056f},
                          {"cua2", 1.54439f}, {"CRA1", 2.2897f}, {"Ag", 0.5608f},
                          {"Mo", 0.7107f},   {"Cu ", 0.0f},     {" Cu", 0.0f},
                          {"C", 0.0f},       {"CuA", 0.0f},     {"CuA12", 0.0f},
                          {"W", 0.0f},       {"", 0.0f},        {nullptr, 0.0f}};
    for (const Case& c : cases) {
        const TubeWavelength* row = FindTubeWavelength(c.name);
        const std::string name = c.name == nullptr ? "(null)" : std::string("'") + c.name + "'";
        if (c.wavelength == 0.0f) {
            EXPECT_EQ(row, nullptr) << name;
        } else {
            ASSERT_NE(row, nullptr) << name;
            EXPECT_EQ(row->wavelength, c.wavelength) << name;
        }
    }
}

TEST(ResonantTables, RunFrom10To30000eVWithF1UndefinedOnlyAtLowEnergy)
{
    for (const ResonantTable* t = gResonantTable; t->label != nullptr; ++t) {
        const ResonantTerm* r = t->terms;
        EXPECT_EQ(r[0].energy, 10.0f) << t->label;
        // Counting starts at 1 because each row is compared with the one before it. The loop ends
        // with n as the index of the end row.
        int n = 1;
        for (; r[n].energy != 0.0f; ++n) {
            // Energies must rise strictly: two rows at the same energy would leave an interval of
            // zero width to interpolate over.
            ASSERT_GT(r[n].energy, r[n - 1].energy) << t->label << " row " << n;
        }
        EXPECT_EQ(r[n - 1].energy, 30000.0f) << t->label;
        EXPECT_EQ(r[n].f1, 0.0f);
        EXPECT_EQ(r[n].f2, 0.0f);
        EXPECT_EQ(r[0].f1, kResonantUndefined) << t->label;
        for (int i = 0; i < n; ++i) {
            // Anything below -9000 is far from a real f1, so it has to be exactly the marker, and
            // it may occur only below 29.3 eV.
            if (r[i].f1 < -9000.0f) {
                EXPECT_EQ(r[i].f1, kResonantUndefined) << t->label;
                EXPECT_LT(r[i].energy, 29.3f) << t->label;
            }
        }
    }
}

TEST(InterpolateResonantTerms, GivesFPrimeAndFSecondAtAnEnergy)
{
    float fp = 0.0f;
    float fs = 0.0f;
    // Cu K-alpha1 on iron, between two tabulated rows.
    InterpolateResonantTerms("Fe", 8047.98f, &fp, &fs);
    EXPECT_NEAR(fp, -1.1436f, 1e-3f);
    EXPECT_NEAR(fs, 3.2089f, 1e-3f);
    // An ion and a site label take the element's terms.
    float ionFp = 0.0f;
    float ionFs = 0.0f;
    InterpolateResonantTerms("Fe3+", 8047.98f, &ionFp, &ionFs);
    // Exact equality holds because the ion label must reach the same rows and go through the same
    // arithmetic.
    EXPECT_EQ(ionFp, fp);
    EXPECT_EQ(ionFs, fs);

    // At a tabulated energy: that row's f1 - Z and f2, for every row of a list.
    const ResonantTable* fe = FindResonantTable("Fe");
    ASSERT_NE(fe, nullptr);
    for (const ResonantTerm* r = fe->terms; r->energy != 0.0f; ++r) {
        // Rows with an undefined f1 have no value to compare; the test for the marker covers them.
        if (r->f1 < -9000.0f) {
            continue;
        }
        InterpolateResonantTerms("Fe", r->energy, &fp, &fs);
        // f' is f1 less the atomic number, 26 for iron. The comparison is exact, so at a tabulated
        // energy the function must return the row itself without rounding from a neighbour.
        ASSERT_EQ(fp, r->f1 - 26.0f) << r->energy;
        ASSERT_EQ(fs, r->f2) << r->energy;
    }

    // D has the terms of H, with Z = 1.
    const ResonantTable* h = FindResonantTable("H");
    ASSERT_NE(h, nullptr);
    // Index 300 relies on the H list being longer than that and on f1 being defined there.
    const ResonantTerm& row = h->terms[300];
    InterpolateResonantTerms("D", row.energy, &fp, &fs);
    EXPECT_EQ(fp, row.f1 - 1.0f);
    EXPECT_EQ(fs, row.f2);

    // Halfway between two rows: the mean of their values.
    const ResonantTerm* lo = &fe->terms[200];
    // The midpoint in energy should give the mean of both rows, which is linear interpolation in
    // energy; the tolerance covers float rounding.
    const float mid = 0.5f * (lo[0].energy + lo[1].energy);
    InterpolateResonantTerms("Fe", mid, &fp, &fs);
    EXPECT_NEAR(fp, 0.5f * (lo[0].f1 + lo[1].f1) - 26.0f, 1e-3f);
    EXPECT_NEAR(fs, 0.5f * (lo[0].f2 + lo[1].f2), 1e-3f);
}

// Si against cctbx's Henke table (0.25513 at Cu K-alpha1, 0.19992 at
// 9.757 keV, where the 1993 file had a bump to 0.35): within 0.001.
TEST(InterpolateResonantTerms, SiliconFollowsTheHenkeTableWithoutAGlitch)
{
    // Dividing 12398.4198 by a wavelength in angstroms gives the photon energy in eV, here about
    // 8048 for Cu K-alpha1.
    const struct {
        float energy, fp, fs;
    } cases[] = {{12398.4198f / 1.54056f, 0.25513f, 0.32491f}, {9757.0f, 0.19992f, 0.22399f},
                 {9757.73f, 0.19990f, 0.22396f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.energy);
        float fp = 0.0f;
        float fs = 0.0f;
        InterpolateResonantTerms("Si", c.energy, &fp, &fs);
        EXPECT_NEAR(fp, c.fp, 1e-3f);
        EXPECT_NEAR(fs, c.fs, 1e-3f);
    }
}

TEST(InterpolateResonantTerms, LeavesTheMarkerWhereThereIsNoValue)
{
    struct Case {
        const char* label;
        float energy;
    };
    // NaN needs a case of its own because every ordered comparison with it is false, so a test
    // such as "energy > last" would let it through. At 29.0 eV one neighbour is defined and the
    // other is not, and the result must still be the marker.
    const Case cases[] = {
        {"Fe", 30000.5f}, {"Fe", 1e6f},   {"U", 40000.0f},            // above the table
        {"Np", 8047.98f}, {"Pu", 8047.98f}, {"Xx", 8047.98f}, {"", 8047.98f}, // no list
        {nullptr, 8047.98f}, {"Fe", 20.0f}, {"Fe", 10.0f}, {"Fe", 5.0f},     // f1 undefined
        {"Fe", 29.0f},   // between the last undefined and the first defined row
        {"Fe", std::nanf("")},
    };
    for (const Case& c : cases) {
        // Both outputs start at 0, so the marker is found only if the function really writes it.
        // It must appear in both, even when only f1 is undefined.
        float fp = 0.0f;
        float fs = 0.0f;
        InterpolateResonantTerms(c.label, c.energy, &fp, &fs);
        const std::string name = c.label == nullptr ? "(null)" : c.label;
        EXPECT_EQ(fp, kResonantUndefined) << name << " at " << c.energy;
        EXPECT_EQ(fs, kResonantUndefined) << name << " at " << c.energy;
    }
    // The last row itself still has a value.
    float fp = 0.0f;
    float fs = 0.0f;
    InterpolateResonantTerms("Fe", 30000.0f, &fp, &fs);
    // The upper limit is inclusive: 30000 eV gives 26.2 - 26 = 0.2, while 30000.5 eV gives the
    // marker.
    EXPECT_NEAR(fp, 26.2f - 26.0f, 1e-4f);
    EXPECT_NEAR(fs, 0.303827f, 1e-6f);
    // As does the first defined row.
    InterpolateResonantTerms("Fe", 29.3f, &fp, &fs);
    EXPECT_NEAR(fp, 4.56551f - 26.0f, 1e-4f);
    // Null outputs are skipped.
    InterpolateResonantTerms("Fe", 8047.98f, nullptr, nullptr);
}

} // namespace
} // namespace Kestrix
