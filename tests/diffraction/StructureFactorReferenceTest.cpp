// Structure factors of published structures against an independent
// calculation (python3-gemmi, scripts/generate/structure_factor_reference.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/diffraction/DiffractionTestSupport.h"

using namespace KestrixTest;

namespace {

// The reflection arrays run in parallel: entry j of hkl, stol and the four factor arrays comes
// from the same line of the file.
struct Reference {
    float cell[6] = {0, 0, 0, 0, 0, 0};
    std::string symbol;
    std::vector<AtomEntry> atoms;
    float xrayWavelength = 0;
    std::vector<std::vector<int>> hkl;
    std::vector<float> stol, neutronRe, neutronIm, xrayRe, xrayIm;
};

// Reads one keyword per line and skips lines whose keyword it does not know. A file that cannot be
// opened records a failure and yields an empty Reference, which the caller stops at through its
// check on the number of reflections.
Reference ReadReference(const std::string& name)
{
    const std::string path = std::string(KESTRIX_TEST_DATA_DIR) + "/diffraction/sf_" + name + ".txt";
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    Reference ref;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream is(line);
        std::string key;
        is >> key;
        if (key == "cell") {
            for (float& v : ref.cell) is >> v;
        } else if (key == "spacegroup") {
            // The symbol contains blanks, so the rest of the line is taken whole after the leading
            // blanks. A plain >> would keep only the "P" of a symbol such as "P 42/m n m".
            std::getline(is >> std::ws, ref.symbol);
        } else if (key == "atom") {
            AtomEntry atom;
            is >> atom.label >> atom.element >> atom.x >> atom.y >> atom.z >> atom.biso;
            ref.atoms.push_back(atom);
        } else if (key == "xray_wavelength") {
            is >> ref.xrayWavelength;
        } else if (key == "hkl") {
            int h, k, l;
            float s, nr, ni, xr, xi;
            is >> h >> k >> l >> s >> nr >> ni >> xr >> xi;
            ref.hkl.push_back({h, k, l});
            ref.stol.push_back(s);
            ref.neutronRe.push_back(nr);
            ref.neutronIm.push_back(ni);
            ref.xrayRe.push_back(xr);
            ref.xrayIm.push_back(xi);
        }
    }
    return ref;
}

float MaxModulus(const std::vector<float>& re, const std::vector<float>& im)
{
    float m = 0;
    for (size_t j = 0; j < re.size(); ++j) m = std::max(m, std::hypot(re[j], im[j]));
    return m;
}

// Largest |F - F_ref| relative to max |F_ref|.
float RelativeDeviation(const ScatteringData& data, const std::vector<float>& re, const std::vector<float>& im)
{
    float worst = 0;
    for (size_t j = 0; j < re.size(); ++j) {
        worst = std::max(worst, std::hypot(data.GetStructureFactorReal()(j) - re[j],
                                           data.GetStructureFactorImag()(j) - im[j]));
    }
    // Dividing by the largest reference factor, not by each reflection's own, keeps extinct
    // reflections with a reference of zero from blowing up the ratio.
    return worst / MaxModulus(re, im);
}

// The parameter is the middle of a file name: "rutile" reads sf_rutile.txt.
class StructureFactorReference : public testing::TestWithParam<const char*> {};

} // namespace

TEST_P(StructureFactorReference, AgreesWithAnIndependentCalculation)
{
    const Reference ref = ReadReference(GetParam());
    ASSERT_GT(ref.hkl.size(), 100u);
    // Atoms on special positions count once through the crystal's
    // dynamical occupancy correction (on by default).
    auto crystal = MakeCrystal(ref.cell[0], ref.cell[1], ref.cell[2], ref.cell[3], ref.cell[4], ref.cell[5],
                               ref.symbol, ref.atoms);
    // Coordinates mean something only in the setting they were written for, so the crystal must
    // have kept the very symbol of the file.
    ASSERT_EQ(crystal->GetSpaceGroup().GetName(), ref.symbol);
    TestScatteringData data;
    data.SetCrystal(*crystal);
    SetReflections(data, ref.hkl);

    // The same reflections at the same places.
    data.GetRadiation().SetRadiationType(0);
    data.GetRadiation().SetWavelength(1.0f);
    for (size_t j = 0; j < ref.hkl.size(); ++j) {
        // Checked before any factor, so that a wrong cell or a shifted reflection order is
        // reported as such and not as a wrong structure factor.
        ASSERT_NEAR(data.GetSinThetaOverLambda()(j), ref.stol[j], 2e-6f) << j;
    }

    // Neutrons: the same scattering lengths on both sides.
    EXPECT_LE(RelativeDeviation(data, ref.neutronRe, ref.neutronIm), 1e-4f);
    data.StartOptimization(true, false);
    // Same reference, but phases now come from the tables, hence a bound a hundred times wider.
    EXPECT_LE(RelativeDeviation(data, ref.neutronRe, ref.neutronIm), 1e-2f);
    data.FinishOptimization();

    // X-rays below 0.4133 A (no resonant terms): the form-factor models differ.
    data.GetRadiation().SetRadiationType(1);
    data.GetRadiation().SetWavelength(ref.xrayWavelength);
    EXPECT_LE(RelativeDeviation(data, ref.xrayRe, ref.xrayIm), 1e-2f);
    // Held by value, because the getters return tabulated factors once the optimisation has
    // started.
    const QuorVector<float> exactRe = data.GetStructureFactorReal();
    const QuorVector<float> exactIm = data.GetStructureFactorImag();
    data.StartOptimization(true, false);
    std::vector<float> re(exactRe.data(), exactRe.data() + exactRe.size());
    std::vector<float> im(exactIm.data(), exactIm.data() + exactIm.size());
    // The tabulated X-ray factors are measured against the exact ones of the same object, so the
    // difference between form-factor models does not use up the tolerance.
    EXPECT_LE(RelativeDeviation(data, re, im), 1e-2f);
    data.FinishOptimization();
}

INSTANTIATE_TEST_SUITE_P(PublishedStructures, StructureFactorReference,
                         testing::Values("rutile", "quartz", "corundum", "corundum_rhombohedral", "silicon",
                                         "sphalerite"));
