#ifndef KESTRIX_STRUCTURE_SPACEGROUP_H
#define KESTRIX_STRUCTURE_SPACEGROUP_H

#include "framework/QuorMatrix.h"
#include "framework/RefinableObjClock.h"
#include "structure/AsymmetricUnit.h"
#include "tables/spacegroup/SgOps.h"
#include "tables/spacegroup/sgsymbols.h"

#include <string>

namespace Kestrix {

// The symmetry of a crystal, built from any symbol the user gives: a number,
// a Hermann-Mauguin or Schoenflies symbol (with or without a setting
// extension) or a Hall symbol. Not a refinable object.
class SpaceGroup {
public:
    // P1.
    SpaceGroup();

    // Installs the group of `symbol` (always re-initialises, even for the
    // current symbol). A symbol that cannot be understood is reported to the
    // user and the previous group is kept; the result tells the caller
    // whether the symbol was accepted.
    bool ChangeSymbol(const std::string& symbol);
    bool InitFromSymbol(const std::string& symbol);

    // The accepted symbol as the caller gave it.
    const std::string& GetName() const { return mName; }
    // 1..230, or 0 when the operations match no table row.
    int GetSgNumber() const { return mEntry.SgNumber; }
    const SgEntry& GetSymbolEntry() const { return mEntry; }
    const SgOps& GetSgOps() const { return mSgOps; }

    bool IsCentrosymmetric() const { return mCentrosymmetric; }
    bool HasInversionCentre() const { return mCentrosymmetric; }
    // True when there is no inversion centre or it lies at the origin.
    bool IsInversionAtOrigin() const { return mInversionAtOrigin; }

    // Centring translations, (0,0,0) included.
    int GetTranslationCount() const { return mSgOps.nLTr; }
    // nLTr x 3, in fractions of the cell, record order.
    QuorMatrix<float> GetTranslationVectors() const;

    // One row (x, y, z) per symmetric copy: for each centring translation
    // (outer) each stored matrix, then the inversion images. With
    // noIdentical the copies are brought into [0, 1) and repeats dropped.
    QuorMatrix<float> GetSymmetricPositions(float x, float y, float z, bool noCentre = false,
                                            bool noTransl = false, bool noIdentical = false) const;
    // Row count of GetSymmetricPositions without noIdentical.
    int GetSymmetricCount(bool noCentre = false, bool noTransl = false) const;

    const RefinableObjClock& GetClock() const { return mClock; }
    // 0, 1 or 2 for a, b or c (monoclinic groups; 0 for all others).
    int GetUniqueAxis() const { return mUniqueAxis; }
    // True for a rhombohedral group on rhombohedral axes (the ':R' settings,
    // Hall symbols " P 3*"...): its cell has a = b = c and equal angles.
    bool HasRhombohedralAxes() const { return mEntry.SgNumber >= 143 && mEntry.extensionChar == 'R'; }
    const AsymmetricUnit& GetAsymmetricUnit() const { return mAsymmetricUnit; }

    // 0 not equivalent, 1 equivalent, 2 Friedel mates (acentric groups only).
    int AreReflectionsEquivalent(float h1, float k1, float l1, float h2, float k2, float l2) const;
    // One row (h, k, l) per distinct equivalent reflection; Friedel mates
    // are appended for centrosymmetric groups or with forceFriedelLaw,
    // unless excludeFriedel.
    QuorMatrix<float> GetEquivalentReflections(float h, float k, float l, bool excludeFriedel = false,
                                               bool forceFriedelLaw = false) const;
    bool IsSystematicallyAbsent(float h, float k, float l) const;

    // Description of the group on standard output.
    void Print() const;

private:
    friend class AsymmetricUnit;
    // The distance table writes the copies of every component at each trial.
    friend class Crystal;
    // The rows of GetSymmetricPositions (without noIdentical) into out,
    // 3 floats per copy: the box search needs them without an allocation.
    void WriteSymmetricPositions(float x, float y, float z, bool noCentre, bool noTransl, float* out) const;
    // Builds the group from `symbol` into the record and entry; false when
    // neither the table nor the Hall parser understands it, with the reason
    // the parser gave (for the user) in reason.
    bool BuildFromSymbol(const std::string& symbol, std::string& reason);

    std::string mName;
    SgOps mSgOps;
    bool mCentrosymmetric;
    bool mInversionAtOrigin;
    SgEntry mEntry;
    AsymmetricUnit mAsymmetricUnit;
    RefinableObjClock mClock;
    int mUniqueAxis;
};

} // namespace Kestrix

#endif
