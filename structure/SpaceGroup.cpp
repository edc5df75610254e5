/*
 * Turns a space group symbol into symmetry operators and uses them to generate equivalent
 * positions and reflections and to test for systematic absences. InitFromSymbol drives the setup:
 * BuildFromSymbol fills mSgOps and mEntry, then the name, inversion flags, asymmetric unit and
 * unique axis are derived from them and the clock ticks. A rejected symbol makes it rebuild the
 * previous group, so the object holds a usable group afterwards. The queries read mSgOps, where
 * the matrices, centring translations and inversion are stored separately and combined on demand,
 * with translations counted in twelfths of a cell edge.
 */
#include "structure/SpaceGroup.h"

#include "framework/KestrixException.h"
#include "tables/spacegroup/SgOps.h"
#include "tables/spacegroup/sghall.h"
#include "tables/spacegroup/sgidentify.h"
#include "tables/spacegroup/sgxyz.h"

#include <cmath>
#include <iostream>
#include <sstream>

namespace Kestrix {

namespace {

// Fractional part in [0, 1), as a float. A value just below an integer can
// round up to 1.0f when narrowed; it is the same point as 0.
float FractionalPart(double v)
{
    // trunc rounds towards zero, so a negative input leaves a negative remainder: -0.25 stays
    // -0.25 and becomes 0.75 below. An input of -1e-9 becomes 0.999999999, which narrows to 1.0f
    // and is returned as 0.
    double r = v - std::trunc(v);
    if (r < 0) {
        r += 1;
    }
    const float f = static_cast<float>(r);
    return f >= 1.0f ? 0.0f : f;
}

// Distance of two coordinates in [0, 1) on the circle of the cell edge,
// so that 0.9999999 and 0 are the same coordinate.
float CellDistance(float a, float b)
{
    const float d = std::fabs(a - b);
    return d > 0.5f ? 1.0f - d : d;
}

// Reflection (h, k, l) rotated as a row vector: (h, k, l) . R.
void RotateHKL(const int* R, float h, float k, float l, float& h2, float& k2, float& l2)
{
    // R is stored row by row, and the sums here run down its columns (elements 0, 3, 6 first).
    // WriteSymmetricPositions runs along the rows instead, because coordinates are column vectors;
    // swapping the two would apply the transposed matrix.
    h2 = R[0] * h + R[3] * k + R[6] * l;
    k2 = R[1] * h + R[4] * k + R[7] * l;
    l2 = R[2] * h + R[5] * k + R[8] * l;
}

} // namespace

// The operators and the entry are put into a defined empty state before the first build.
SpaceGroup::SpaceGroup()
    : mName("P1"), mSgOps(), mCentrosymmetric(false), mInversionAtOrigin(true), mEntry(), mAsymmetricUnit(),
      mClock(), mUniqueAxis(0)
{
    InitSgOps(mSgOps);
    ClearSgEntry(&mEntry);
    InitFromSymbol("P1");
}

bool SpaceGroup::ChangeSymbol(const std::string& symbol) { return InitFromSymbol(symbol); }

// Overwrites mSgOps and mEntry as it goes, so after a false return they no longer describe the
// group named by mName. InitFromSymbol, its caller, then builds a known symbol again.
bool SpaceGroup::BuildFromSymbol(const std::string& symbol, std::string& reason)
{
    // The engine reads C texts: an embedded NUL would silently cut the symbol.
    if (symbol.find('\0') != std::string::npos) {
        ClearSgEntry(&mEntry);
        reason = "it contains a NUL character";
        return false;
    }
    InitSgOps(mSgOps);
    // The symbol table is tried first, and a hit supplies the Hall symbol that yields the
    // operators. Zero generators are accepted on this path, unlike for a symbol read directly as
    // Hall notation below.
    if (Symbol2SgEntry('A', symbol.c_str(), &mEntry) > 0) {
        return HallSymbol2SgOps(mEntry.hall, mSgOps, HallStrictBlanks) >= 0;
    }
    ClearSgEntry(&mEntry);
    // The operators are reset again so that the Hall parser starts from an empty group.
    InitSgOps(mSgOps);
    // The reason is the Hall parser's: the table lookup has no say in it.
    ClearSgError();
    const int generators = HallSymbol2SgOps(symbol.c_str(), mSgOps, HallStrictBlanks);
    // Zero generators ("C 1", "P 1 (0 0 6)") is no group the table lacks.
    if (generators < 1) {
        // Copied into a string before ClearSgError discards the parser's message.
        const std::string text = GetSgError();
        reason = "not in the symbol table; read as a Hall symbol: " +
                 (!text.empty() ? text : generators == 0 ? std::string("no symmetry generator")
                                                          : std::string("not understood"));
        ClearSgError();
        return false;
    }
    // A group that the table cannot identify is still accepted: its operators are complete, and
    // just the descriptive entry is empty.
    if (SgOps2SgEntry(mSgOps, &mEntry) <= 0) {
        ClearSgEntry(&mEntry);
    }
    ClearSgError();
    return true;
}

bool SpaceGroup::InitFromSymbol(const std::string& symbol)
{
    gUserMessageHook("Initializing spacegroup: " + symbol);
    std::string reason;
    if (!BuildFromSymbol(symbol, reason)) {
        std::cout << "An Error occured ! Cannot build SpaceGroup Info :"
                  << "Cannot understand Spacegroup Symbol !";
        // Copied: `symbol` may be a reference to mName.
        const std::string rejected = symbol;
        // With "Pnma" loaded and a nonsense symbol requested, "Pnma" is built again and false is
        // returned. That rebuild takes the success path below, so the clock ticks even though the
        // request failed.
        const std::string previous = mName;
        // The accepted symbol always builds again; never recurse on the rejected one.
        InitFromSymbol(previous != rejected ? previous : std::string("P1"));
        // Sent after the rebuild, whose own messages would otherwise be the last ones shown.
        gUserMessageHook("Could not understand spacegroup symbol: " + rejected);
        // The status bar shows the last message only: it names the symbol too.
        std::string shown;
        for (char c : rejected) shown += c == '\0' ? ' ' : c;
        gUserMessageHook("Spacegroup symbol \"" + shown + "\": " + reason);
        return false;
    }
    // The name is replaced only once the build has succeeded, because the failure branch needs the
    // old one.
    mName = symbol;
    mCentrosymmetric = mSgOps.centricFactor == 2;
    // Also true for a group without an inversion centre, so test mCentrosymmetric as well before
    // relying on a centre at the origin.
    mInversionAtOrigin =
        !mCentrosymmetric || (mSgOps.InvTr[0] == 0 && mSgOps.InvTr[1] == 0 && mSgOps.InvTr[2] == 0);
    // The asymmetric unit is handed this group, so the name, the operators and the inversion flags
    // are set beforehand.
    mAsymmetricUnit.SetSpaceGroup(*this);

    mUniqueAxis = 0;
    // Numbers 3 to 15 are the monoclinic groups; other groups keep 0, which then says nothing
    // about an axis. The first axis letter in the Hall symbol decides: "-P 2yb" gives 1. A symbol
    // without a letter gives 2, since Hall notation takes c as the default axis of the first
    // rotation. The end-of-text test is also what stops the loop.
    if (mEntry.SgNumber >= 3 && mEntry.SgNumber <= 15 && mEntry.hall != nullptr) {
        for (const char* p = mEntry.hall;; ++p) {
            if (*p == 'x') {
                mUniqueAxis = 0;
                break;
            }
            if (*p == 'y') {
                mUniqueAxis = 1;
                break;
            }
            if (*p == 'z' || *p == '\0') {
                mUniqueAxis = 2;
                break;
            }
        }
    }
    Print();
    mClock.Tick();
    gUserMessageHook("Initializing spacegroup: " + mName + "... Done");
    return true;
}

QuorMatrix<float> SpaceGroup::GetTranslationVectors() const
{
    QuorMatrix<float> tr(mSgOps.nLTr, 3);
    for (int i = 0; i < mSgOps.nLTr; ++i) {
        for (int j = 0; j < 3; ++j) {
            // A stored 6 becomes 0.5 and a stored 4 becomes one third.
            tr(i, j) = static_cast<float>(mSgOps.LTr[i][j]) / 12.0f;
        }
    }
    return tr;
}

int SpaceGroup::GetSymmetricCount(bool noCentre, bool noTransl) const
{
    // The stored matrices leave out centring and inversion, so the three factors multiply: 24
    // matrices, 4 translations and a centre give 192 positions, 96 with noCentre and 48 with
    // noTransl.
    return mSgOps.nRTMx * (noTransl ? 1 : mSgOps.nLTr) * (mCentrosymmetric && !noCentre ? 2 : 1);
}

// The buffer at out must hold 3 * GetSymmetricCount(noCentre, noTransl) floats for the same two
// flags. Coordinates are written as computed, without reduction into the cell.
void SpaceGroup::WriteSymmetricPositions(float x, float y, float z, bool noCentre, bool noTransl,
                                         float* out) const
{
    const int nMx = mSgOps.nRTMx;
    const int nTr = noTransl ? 1 : mSgOps.nLTr;
    const bool inversion = mCentrosymmetric && !noCentre;
    // The rotated point does not depend on the centring translation.
    double rotated[SgOps_mSMx][3];
    for (int i = 0; i < nMx; ++i) {
        const int* R = mSgOps.SeitzMx[i].R;
        for (int c = 0; c < 3; ++c) {
            rotated[i][c] = R[3 * c] * static_cast<double>(x) + R[3 * c + 1] * static_cast<double>(y) +
                            R[3 * c + 2] * static_cast<double>(z);
        }
    }
    // k / 12 for the sums of two reduced translations (0..22), looked up
    // rather than divided: the same values, without a division per coordinate.
    static const struct Twelfths {
        double v[2 * 12 - 1];
        Twelfths()
        {
            for (int k = 0; k < 2 * 12 - 1; ++k) {
                v[k] = k / 12.0;
            }
        }
    } twelfths;
    // The inverted points follow all the direct ones in the same order. With 4 matrices and 2
    // translations they start at float 24, so row i and row i + 8 are related by the inversion.
    float* inverted = out + 3 * nMx * nTr;
    const double inv[3] = {mSgOps.InvTr[0] / 12.0, mSgOps.InvTr[1] / 12.0, mSgOps.InvTr[2] / 12.0};
    for (int j = 0; j < nTr; ++j) {
        const int* L = mSgOps.LTr[j];
        for (int i = 0; i < nMx; ++i) {
            const int* T = mSgOps.SeitzMx[i].T;
            double v[3];
            for (int c = 0; c < 3; ++c) {
                // Both translations have to be reduced to 0..11 twelfths: their sum is the index
                // into the table, which ends at 22.
                v[c] = rotated[i][c] + twelfths.v[T[c] + L[c]];
                *out++ = static_cast<float>(v[c]);
            }
            if (inversion) {
                for (int c = 0; c < 3; ++c) {
                    *inverted++ = static_cast<float>(inv[c] - v[c]);
                }
            }
        }
    }
}

QuorMatrix<float> SpaceGroup::GetSymmetricPositions(float x, float y, float z, bool noCentre, bool noTransl,
                                                    bool noIdentical) const
{
    const int n = GetSymmetricCount(noCentre, noTransl);
    QuorMatrix<float> xyz(n, 3);
    WriteSymmetricPositions(x, y, z, noCentre, noTransl, xyz.data());
    // Without noIdentical the rows keep the order and count of WriteSymmetricPositions, and their
    // coordinates may lie outside the cell.
    if (!noIdentical) {
        return xyz;
    }

    // Reduction comes before the comparison because CellDistance expects coordinates in [0, 1).
    for (long i = 0; i < xyz.size(); ++i) {
        xyz(i) = FractionalPart(xyz(i));
    }
    // Copies of a special position coincide only modulo whole cell edges.
    QuorMatrix<float> kept(n, 3);
    int nKept = 0;
    for (int r = 0; r < n; ++r) {
        bool repeated = false;
        // Each point is compared with those already kept, so the first copy survives and the order
        // is preserved. For a centre at the origin, the point (0, 0, 0) and its inverse reduce to
        // the same coordinates and one row remains. The tolerance is a fraction of the cell edge,
        // applied to each axis separately.
        for (int q = 0; q < nKept && !repeated; ++q) {
            repeated = CellDistance(xyz(r, 0), kept(q, 0)) < 0.00001f &&
                       CellDistance(xyz(r, 1), kept(q, 1)) < 0.00001f &&
                       CellDistance(xyz(r, 2), kept(q, 2)) < 0.00001f;
        }
        if (!repeated) {
            for (int c = 0; c < 3; ++c) {
                kept(nKept, c) = xyz(r, c);
            }
            ++nKept;
        }
    }
    kept.resizeKeepData(nKept, 3);
    return kept;
}

// Returns 1 for reflections related by the symmetry of the group, 2 for those related only through
// Friedel's law, and 0 otherwise. In P1, (1, 0, 0) and (-1, 0, 0) give 2; in P-1 they give 1.
int SpaceGroup::AreReflectionsEquivalent(float h1, float k1, float l1, float h2, float k2, float l2) const
{
    int result = 0;
    for (int i = 0; i < mSgOps.nRTMx; ++i) {
        float h, k, l;
        RotateHKL(mSgOps.SeitzMx[i].R, h2, k2, l2, h, k, l);
        if (std::fabs(h - h1) + std::fabs(k - k1) + std::fabs(l - l1) < 0.001f) {
            return 1;
        }
        // An opposite match is noted without returning, because a later matrix may still give a
        // direct match, which takes precedence.
        if (std::fabs(h + h1) + std::fabs(k + k1) + std::fabs(l + l1) < 0.001f) {
            result = 2;
        }
    }
    // With an inversion centre, the opposite reflection is a true symmetry equivalent.
    if (result == 2 && mCentrosymmetric) {
        result = 1;
    }
    return result;
}

QuorMatrix<float> SpaceGroup::GetEquivalentReflections(float h, float k, float l, bool excludeFriedel,
                                                       bool forceFriedelLaw) const
{
    // Sized for the worst case: one row per matrix, plus the negative of each.
    QuorMatrix<float> hkl(2 * mSgOps.nRTMx, 3);
    int n = 0;
    for (int i = 0; i < mSgOps.nRTMx; ++i) {
        float h2, k2, l2;
        RotateHKL(mSgOps.SeitzMx[i].R, h, k, l, h2, k2, l2);
        bool known = false;
        for (int q = 0; q < n && !known; ++q) {
            // A reflection opposite to a kept one counts as known too, so the first n rows hold
            // one member of each opposite pair. The negatives added below therefore repeat no row
            // of a nonzero reflection.
            known = std::fabs(h2 - hkl(q, 0)) + std::fabs(k2 - hkl(q, 1)) + std::fabs(l2 - hkl(q, 2)) < 0.001f ||
                    std::fabs(h2 + hkl(q, 0)) + std::fabs(k2 + hkl(q, 1)) + std::fabs(l2 + hkl(q, 2)) < 0.001f;
        }
        if (!known) {
            hkl(n, 0) = h2;
            hkl(n, 1) = k2;
            hkl(n, 2) = l2;
            ++n;
        }
    }
    int total = n;
    // excludeFriedel wins over both an inversion centre and forceFriedelLaw.
    if ((mCentrosymmetric || forceFriedelLaw) && !excludeFriedel) {
        std::cout << "Adding Friedels !" << std::endl;
        for (int q = 0; q < n; ++q) {
            for (int c = 0; c < 3; ++c) {
                hkl(n + q, c) = -hkl(q, c);
            }
        }
        total = 2 * n;
    }
    hkl.resizeKeepData(total, 3);
    return hkl;
}

bool SpaceGroup::IsSystematicallyAbsent(float h, float k, float l) const
{
    // Makes the sum in nonIntegral positive before trunc, which would otherwise leave negative
    // remainders. With translations of 0..11 twelfths the phase is at lowest -(11 + 22) / 12 =
    // -2.75 per unit of |h| + |k| + |l|, so a factor of 3 suffices. For integral indices the shift
    // is a whole number and leaves the fraction unchanged.
    const double shift = (std::fabs(h) + std::fabs(k) + std::fabs(l)) * 3.0;
    // Integral phase shift of an operation that maps (h, k, l) onto itself.
    const auto nonIntegral = [shift](double phase) {
        // The added 0.001 keeps a whole number that was rounded slightly down from showing a
        // fraction near 1. Real fractions are multiples of 1/12, well above the 0.01 threshold.
        const double s = shift + phase + 0.001;
        const float r = static_cast<float>(s - std::trunc(s));
        return r > 0.01f;
    };
    for (int i = 0; i < mSgOps.nRTMx; ++i) {
        const RTMx& m = mSgOps.SeitzMx[i];
        float h2, k2, l2;
        RotateHKL(m.R, h, k, l, h2, k2, l2);
        const double phaseT = m.T[0] * h + m.T[1] * k + m.T[2] * l;
        const bool same = std::fabs(h2 - h) + std::fabs(k2 - k) + std::fabs(l2 - l) < 0.01f;
        const bool sameInverted = mCentrosymmetric && std::fabs(-h2 - h) + std::fabs(-k2 - k) + std::fabs(-l2 - l) < 0.01f;
        // An operation that moves the reflection elsewhere puts no condition on it.
        if (!same && !sameInverted) {
            continue;
        }
        // The identity matrix maps every reflection onto itself, so this loop also finds the
        // centring absences: L = (6, 6, 6) gives (1, 0, 0) a phase of 0.5.
        for (int j = 0; j < mSgOps.nLTr; ++j) {
            const int* L = mSgOps.LTr[j];
            const double phase = L[0] * h + L[1] * k + L[2] * l + phaseT;
            // For a twofold screw axis along b, T = (0, 6, 0): (0, 1, 0) has phase 0.5, so s is
            // 3.501 and the reflection is absent. (0, 2, 0) has phase 1, s is 7.001, and this
            // operation allows it.
            if (same && nonIntegral(phase / 12.0)) {
                return true;
            }
            if (sameInverted) {
                // The inverted operation has the translation InvTr - T - L. Here (h2, k2, l2) is
                // the negative of (h, k, l), so the leading minus yields InvTr . (h, k, l), from
                // which the phase is subtracted below.
                const double inv = -(mSgOps.InvTr[0] * h2 + mSgOps.InvTr[1] * k2 + mSgOps.InvTr[2] * l2);
                if (nonIntegral((inv - phase) / 12.0)) {
                    return true;
                }
            }
        }
    }
    return false;
}

void SpaceGroup::Print() const
{
    // Streaming a null char pointer is undefined, so a missing text is printed as empty.
    const auto text = [](const char* s) { return s != nullptr ? s : ""; };
    // Six significant digits, whatever format an earlier listing left on
    // standard output (and that format is left as it was).
    std::ostringstream os;
    os << "SpaceGroup:" << std::endl;
    os << "  Schoenflies symbol = " << text(mEntry.schoenflies) << std::endl;
    os << "  Hermann-Maugin symbol = " << text(mEntry.hm) << std::endl;
    os << "  Hall symbol = " << text(mEntry.hall) << std::endl;
    os << "  SgNumber = " << mEntry.SgNumber << std::endl;
    os << "  Number of Seitz Matrix = " << mSgOps.nRTMx << std::endl;
    os << "  Number of Translation Vectors = " << mSgOps.nLTr << std::endl;
    os << "  List of Seitz Matrices : " << std::endl;
    for (int i = 0; i < mSgOps.nRTMx; ++i) {
        const char* xyz = RTMx2XYZ(mSgOps.SeitzMx[i], 1, STBF, 0, 0, 1, ",", nullptr, 0);
        os << "    " << text(xyz) << std::endl;
    }
    if (mCentrosymmetric) {
        // Divided by 24, not 12: the operation takes x to InvTr - x, whose fixed point lies at
        // half the translation. A stored 6 means a translation of 1/2 and a centre at 0.25.
        os << "  There is an inversion center at " << mSgOps.InvTr[0] / 24.0 << " " << mSgOps.InvTr[1] / 24.0 << " "
           << mSgOps.InvTr[2] / 24.0 << std::endl;
    }
    os << "  List of Translation vectors :" << std::endl;
    for (int i = 0; i < mSgOps.nLTr; ++i) {
        os << "     " << mSgOps.LTr[i][0] / 12.0f << "," << mSgOps.LTr[i][1] / 12.0f << "," << mSgOps.LTr[i][2] / 12.0f
           << std::endl;
    }
    std::cout << os.str() << std::flush;
}

} // namespace Kestrix
