#ifndef KESTRIX_STRUCTURE_CRYSTAL_H
#define KESTRIX_STRUCTURE_CRYSTAL_H

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "framework/ObjRegistry.h"
#include "framework/QuorMatrix.h"
#include "framework/QuorVector.h"
#include "framework/RefObjOpt.h"
#include "framework/RefParType.h"
#include "framework/RefinableObj.h"
#include "framework/RefinableObjClock.h"
#include "structure/ScatteringComponentList.h"
#include "structure/SpaceGroup.h"

namespace Kestrix {

class Scatterer;
class ScatteringPower;

// What the crystal's costs return while its cell has no real volume (angles
// that cannot close, reachable during a run with free angles): finite, so the
// sums of the optimiser stay numbers, and large, so the move is rejected.
constexpr float kInvalidCellCost = 1e20f;

// One crystal structure: the cell, the space group, the scatterers that fill
// it and the scattering powers they use (both owned), and what the
// diffraction calculation reads of a structure: the scattering components,
// the constrained lattice and the conversion matrices, each recomputed only
// when a clock says an input changed.
// Bodies in structure/Crystal{,Distances,Text,DrawGL,CIF}.cpp and persistence/CrystalXML.cpp.
class Crystal : public RefinableObj {
public:
    // 10 x 11 x 12 A triclinic cell, "P1", empty name.
    Crystal();
    // Deletes the scatterers, then the scattering powers.
    ~Crystal() override;

    // Installs the group, stores the cell (no limits apply) and rebuilds the
    // lattice parameters and matrices. A cell without a real volume, a length
    // that is not positive or a value that is not finite is refused with
    // KestrixRefusal before anything changes. A symbol the group cannot
    // understand is reported by the group, which keeps the previous one.
    void Init(float a, float b, float c, float alpha, float beta, float gamma, const std::string& spaceGroup,
              const std::string& name);
    void InitOptions();
    // Creates the six lattice parameters, or only renews their used flags.
    void InitRefParList();

    const std::string& GetClassName() const override;
    // Builds the crystal's window through the installed CrystalWindowHooks.
    WXRefinableObj* WXCreate(wxWindow* parent) override;

    // The crystal owns a scatterer from AddScatterer on; RemoveScatterer
    // deletes it. A scatterer of another crystal is refused.
    void AddScatterer(Scatterer* scatterer);
    void RemoveScatterer(Scatterer* scatterer);
    // Called by a scatterer of this crystal deleted directly, while it is
    // still whole: it leaves the crystal's lists as RemoveScatterer takes
    // it out, without being deleted again.
    void ScattererDestroyed(Scatterer& scatterer);
    int GetScattererCount() const;
    // std::out_of_range outside the registry.
    Scatterer& GetScatterer(int i);
    const Scatterer& GetScatterer(int i) const;
    ObjRegistry<Scatterer>& GetScattererRegistry() { return mScattererRegistry; }
    const ObjRegistry<Scatterer>& GetScattererRegistry() const { return mScattererRegistry; }

    // The crystal owns a power from AddScatteringPower on. RemoveScatteringPower
    // deletes it, but refuses (KestrixException, nothing changed) a power that
    // a scatterer of the crystal still uses or that is not the crystal's.
    void AddScatteringPower(ScatteringPower* power);
    void RemoveScatteringPower(ScatteringPower* power);
    ObjRegistry<ScatteringPower>& GetScatteringPowerRegistry() { return mScatteringPowerRegistry; }
    const ObjRegistry<ScatteringPower>& GetScatteringPowerRegistry() const { return mScatteringPowerRegistry; }

    // Lattice parameter i (a, b, c in A, alpha, beta, gamma in radians) with
    // the space-group constraints applied: what every calculation reads.
    float LatticePar(int i) const;
    const RefinableObjClock& GetLatticeClock() const { return mClockLattice; }
    // Writes the constrained values into the stored cell.
    void ConstrainLatticeToSpaceGroup();
    SpaceGroup& GetSpaceGroup() { return mSpaceGroup; }
    const SpaceGroup& GetSpaceGroup() const { return mSpaceGroup; }

    // Recomputes the four matrices when the lattice changed. A cell without a
    // real volume keeps the last good matrices and marks the cell invalid.
    void UpdateMatrices() const;
    // False while the constrained cell has no real volume.
    bool IsCellValid() const;
    // Turns (h, k, l) into orthonormal reciprocal coordinates: |B.h| = 1/d.
    const QuorMatrix<float>& GetBMatrix() const;
    // In-place conversions.
    void FractionalToOrthonormal(float& x, float& y, float& z) const;
    void OrthonormalToFractional(float& x, float& y, float& z) const;
    void MillerToOrthonormal(float& h, float& k, float& l) const;
    void OrthonormalToMiller(float& x, float& y, float& z) const;

    // One component per component of every scatterer, in registry order,
    // with the dynamical occupancy corrections; rebuilt when a scatterer, the
    // scatterer list, the lattice or the space group changed.
    virtual const ScatteringComponentList& GetComponentList() const;

    // Optimisation.
    // Sets the scatterers' translation steps to 0.1 A, then the base operation.
    void StartOptimization(bool allowApproximations, bool enableRestraints) override;
    // Default move, or (2% of trials, two scatterers or more) a swap of the
    // positions of two scatterers.
    void ApplyRandomMove(float amplitude, const RefParType* type) override;
    // The six lattice parameters share one gene group.
    void FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup) override;
    // One cost function, "BumpMergeCost()". Another id throws KestrixException.
    int GetCostFunctionCount() const override;
    const std::string& GetCostFunctionName(int id) const override;
    const std::string& GetCostFunctionDescription(int id) const override;
    float GetCostFunctionValue(int id) override;

    // Distances, correction, anti-bump cost.
    // Squared distances (A^2) from the symmetric copies retained near the
    // asymmetric unit to every component, kept for the pairs closer than
    // maxDist (found through a grid of cells over the unit cell). Rebuilt
    // when the components or the matrices changed, or when a wider
    // neighbourhood than the one it was built for is asked.
    void UpdateDistanceTable(float maxDist) const;
    // Correction of every component into the component list.
    void CalcDynPopCorr(float overlapDist, float mergeDist) const;
    // Every correction 1.
    void ResetDynPopCorr() const;
    // Stores dist^2 and allowMerge for the pair of the powers' dynamical-
    // occupancy indices (both orders). The tables grow beyond 400 x 400 when
    // an index needs it; a negative index, distance or one not finite is
    // refused with KestrixException.
    void SetAntiBumpDistance(const ScatteringPower& p1, const ScatteringPower& p2, float dist, bool allowMerge);
    // Merging allowed exactly when both powers have the same index.
    void SetAntiBumpDistance(const ScatteringPower& p1, const ScatteringPower& p2, float dist);
    // Empty until the first SetAntiBumpDistance, then square, by index pair.
    const QuorMatrix<float>& GetAntiBumpDist2Table() const { return mAntiBumpDist2; }
    const QuorMatrix<bool>& GetAntiBumpMergeTable() const { return mAntiBumpMerge; }
    float BumpMergeCost() const;
    // n x n (A): shortest distance from each component to a copy of each
    // other, ignoring a component's own copies closer than minDistance; 0
    // where none was found.
    QuorMatrix<float> GetMinDistanceTable(float minDistance) const;

    // The "Crystal" element of the working-set files. Reading replaces the
    // crystal's scatterers and scattering powers by those of the element.
    void WriteXML(std::ostream& os, int depth) const override;
    void ReadXML(std::istream& is, const XMLQuorTag& tag) override;

    // Text description and table of minimal distances.
    void WriteText(std::ostream& os) const;
    void PrintMinDistanceTable(float minDistance, std::ostream& os) const;
    // Draws the cell and every scatterer into the current display list.
    virtual void DrawGL(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax, float zMin,
                        float zMax) const;
    // The structure as one CIF 1.1 data block: the constrained cell, the
    // group with every operation, one atom site per component of an atomic
    // power as the structure factors see it (no occupancy correction);
    // fullerene-like shells as comments (body in structure/CrystalCIF.cpp).
    virtual void WriteCIF(std::ostream& os) const;

private:
    // True when the six values are finite and their angles close.
    static bool CellHasRealVolume(const float cell[6]);
    // Whether the space-group constraints apply, and the constrained copy of
    // the six values in cell.
    bool LatticeConstraintsApply() const;
    void ApplyLatticeConstraints(float cell[6]) const;
    // Used flags and lattice clock after the constraint option changed.
    void OnLatticeConstraintChanged();
    // The neighbourhood the distance table should cover for the costs.
    float WorkingDistance() const;
    void EnsureAntiBumpTables(int index);

    QuorVector<float> mCellPar;
    SpaceGroup mSpaceGroup;
    ObjRegistry<Scatterer> mScattererRegistry;
    mutable QuorMatrix<float> mBMatrix;
    mutable QuorMatrix<float> mBMatrixInverse;
    mutable QuorMatrix<float> mOrthMatrix;
    mutable QuorMatrix<float> mOrthMatrixInverse;
    // The distance table as neighbour lists: the copies near component i
    // are mNeighbourCopy[mNeighbourStart[i] .. mNeighbourStart[i + 1]), in
    // copy order, at the squared distances mNeighbourDist2.
    mutable std::vector<int> mNeighbourStart;
    mutable std::vector<int> mNeighbourCopy;
    mutable std::vector<float> mNeighbourDist2;
    mutable QuorVector<long> mDistTableIndex;
    mutable ScatteringComponentList mScattCompList;
    RefObjOpt mUseDynPopCorr;
    QuorMatrix<float> mAntiBumpDist2;
    QuorMatrix<bool> mAntiBumpMerge;
    ObjRegistry<ScatteringPower> mScatteringPowerRegistry;
    RefinableObjClock mClockScattererList;
    RefinableObjClock mClockLattice;
    mutable RefinableObjClock mClockMatrices;
    mutable RefinableObjClock mClockScattCompList;
    mutable RefinableObjClock mClockDistTable;
    RefinableObjClock mClockLatticeConstraint;
    mutable RefinableObjClock mClockDynPopCorr;
    RefObjOpt mDisplayEnantiomer;
    // A change of choice changes the cell every calculation reads: the
    // crystal renews what follows from it at once.
    class ConstrainLatticeOption : public RefObjOpt {
    public:
        explicit ConstrainLatticeOption(Crystal& crystal) : mCrystal(crystal) {}
        void SetChoice(int choice) override;

    private:
        Crystal& mCrystal;
    };
    ConstrainLatticeOption mConstrainLattice{*this};

    // Neighbourhood (A) the distance table was last built for.
    mutable float mDistTableMaxDist = 0;
    // Largest anti-bump distance stored (A).
    float mAntiBumpMaxDist = 0;
    mutable bool mCellValid = true;
    // Scratch of the distance table: fixed-point copies and references.
    mutable QuorVector<int> mDistCopyXYZ;
    mutable QuorVector<int> mDistRefXYZ;
    // The copies binned by grid cell for the neighbour lists.
    mutable std::vector<int> mDistCellStart;
    mutable std::vector<int> mDistCellItem;
    mutable std::vector<int> mDistCellXYZ;
    // The scatterers and powers as the component list walks them, without the lock.
    mutable RegistrySnapshot<Scatterer> mScattererSnapshot;
    mutable RegistrySnapshot<ScatteringPower> mPowerSnapshot;
};

// The window of a crystal (WXCrystal) belongs to the window library, which
// installs its maker here at start-up; a test may install a recording one.
struct CrystalWindowHooks {
    std::function<WXRefinableObj*(wxWindow* parent, Crystal* crystal)> createCrystalWindow;
};
CrystalWindowHooks& GetCrystalWindowHooks();
// Installs hooks and returns the previous ones.
CrystalWindowHooks SetCrystalWindowHooks(const CrystalWindowHooks& hooks);

// "List of all Crystals".
KESTRIX_DECLARE_OBJREGISTRY(Crystal, gCrystalRegistry);

// "Crystal" > "Unit Cell" > "Length", "Angle".
KESTRIX_DECLARE_REFPARTYPE(gCrystalRefParType);
KESTRIX_DECLARE_REFPARTYPE(gUnitCellRefParType);
KESTRIX_DECLARE_REFPARTYPE(gUnitCellLengthRefParType);
KESTRIX_DECLARE_REFPARTYPE(gUnitCellAngleRefParType);

} // namespace Kestrix

#endif
