#ifndef KESTRIX_STRUCTURE_ZSCATTERER_H
#define KESTRIX_STRUCTURE_ZSCATTERER_H

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "framework/ObjRegistry.h"
#include "framework/QuorMatrix.h"
#include "framework/QuorVector.h"
#include "framework/RefinableObjClock.h"
#include "structure/ScatteringComponentList.h"
#include "structure/Scatterer.h"

class wxWindow;

namespace Kestrix {

class Crystal;
class RefParType;
class ScatteringPower;
class WXZAtom;
class XMLQuorTag;
class ZMoveMinimizer;
class ZScatterer;

// One row of a Z-matrix: an atom placed by its distance to an earlier row
// (the bond atom), the angle it makes with a second one (the angle atom) and
// the torsion angle it makes with a third (the dihedral atom). A row without
// scattering power is a dummy: a reference point that scatters nothing.
// Rows are created by ZScatterer::AddAtom only and owned by their fragment.
// Bodies in structure/ZScatterer.cpp and persistence/ZScattererXML.cpp.
class ZAtom {
public:
    ZAtom(ZScatterer& owner, const ScatteringPower* power, int bondAtom, float bondLength, int angleAtom, float angle,
          int dihedralAtom, float dihedral, float occupancy, const std::string& name);
    ZAtom(const ZAtom&) = delete;
    ZAtom& operator=(const ZAtom&) = delete;
    ~ZAtom();

    // "ZAtom".
    const std::string& GetClassName() const;
    const std::string& GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }
    ZScatterer& GetZScatterer() { return *mpOwner; }
    const ZScatterer& GetZScatterer() const { return *mpOwner; }

    int GetBondAtom() const { return mBondAtom; }
    int GetAngleAtom() const { return mAngleAtom; }
    int GetDihedralAtom() const { return mDihedralAtom; }
    // Angstrom.
    float GetBondLength() const { return mBondLength; }
    // Radians.
    float GetAngle() const { return mAngle; }
    float GetDihedral() const { return mDihedral; }
    float GetOccupancy() const { return mOccupancy; }

    // Null for a dummy row.
    const ScatteringPower* GetScatteringPower() const { return mpScattPow; }
    // Replaces the row's power and its component in the fragment (a dummy
    // row given a power gains a component, a row given none loses it), and
    // ticks the fragment clock so that the crystal sees the change.
    void SetScatteringPower(const ScatteringPower* power);

    // Builds the row's window through the installed ZScattererWindowHooks.
    WXZAtom* WXCreate(wxWindow* parent);
    WXZAtom* WXGetWindow() const { return mWindow; }

    // The "ZAtom" element of the working-set files, written and read by the
    // fragment's own XML (the row must belong to the fragment before reading).
    void WriteXML(std::ostream& os, int depth) const;
    void ReadXML(std::istream& is, const XMLQuorTag& tag);

private:
    friend class ZScatterer;

    const ScatteringPower* mpScattPow;
    int mBondAtom;
    int mAngleAtom;
    int mDihedralAtom;
    float mBondLength;
    float mAngle;
    float mDihedral;
    float mOccupancy;
    std::string mName;
    ZScatterer* mpOwner;
    WXZAtom* mWindow = nullptr;
};

// A molecular fragment given as a Z-matrix. Row 0 sits at the origin of the
// fragment, row 1 on its x axis, row 2 in its xy plane, every later row by
// bond length, bond angle and torsion angle (IUPAC sign) from earlier rows.
// The orientation (phi, chi, psi) turns the fragment about row 0, then the
// pivot row is put at the fragment's fractional position. Every internal
// coordinate, the position and the orientation are refinable parameters,
// all ticking the scatterer clock; Cartesian coordinates and components are
// recomputed lazily when that clock (or the cell) says they are stale.
// Bodies in structure/ZScatterer{,FenskeHall,DrawGL}.cpp, ZMoveMinimizer.cpp and persistence/ZScattererXML.cpp.
class ZScatterer : public Scatterer {
public:
    // No row yet; position and orientation as given (fractions, radians).
    ZScatterer(const std::string& name, Crystal& crystal, float x, float y, float z, float phi, float chi, float psi);
    // Same rows (sharing the scattering powers), pivot, faces and parameter
    // settings; same crystal, but not added to it.
    ZScatterer(const ZScatterer& old);
    ~ZScatterer() override;

    Scatterer* Clone() const override;
    const std::string& GetClassName() const override;
    int GetComponentCount() const override;
    // One component per non-dummy row, in row order.
    const ScatteringComponentList& GetComponentList() const override;
    // The name of the i-th non-dummy row.
    std::string GetComponentName(int i) const override;
    // Writes nothing.
    void Print() const override;
    // Atoms and bonds, or the faces of a polyhedron, of every symmetric copy
    // whose row 0 lies inside the fractional box.
    void DrawGL(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax, float zMin, float zMax,
                bool displayEnantiomer) const override;
    // "x", "y", "z", "Occupancy", "Phi", "Chi", "Psi"; the rows add theirs.
    void InitRefParList() override;
    WXRefinableObj* WXCreate(wxWindow* parent) override;
    // The "ZScatterer" element of the working-set files (polyhedra too, read
    // back as plain fragments); the fragment must know its crystal before
    // reading, since the rows find their powers in it.
    void WriteXML(std::ostream& os, int depth) const override;
    void ReadXML(std::istream& is, const XMLQuorTag& tag) override;

    // x, y, z form one gene group, phi, chi, psi another.
    void FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup) override;
    // The default move, or (2% of the trials of a fragment of ten rows or
    // more) one torsion turned, the rest of the molecule then put back by the
    // conformation minimiser.
    void ApplyRandomMove(float amplitude, const RefParType* type) override;
    // Deletes the conformation minimiser of the run, then the base operation.
    void FinishOptimization() override;

    // Appends a row with its "Length", "Angle", "Dihed" and "Occupancy"
    // parameters; a null power makes a dummy row. The references the row
    // uses must name earlier rows (KestrixException otherwise).
    void AddAtom(const std::string& name, const ScatteringPower* power, int bondAtom, float bondLength, int angleAtom,
                 float angle, int dihedralAtom, float dihedral, float occupancy);
    ObjRegistry<ZAtom>& GetZAtomRegistry() { return mZAtomRegistry; }
    const ObjRegistry<ZAtom>& GetZAtomRegistry() const { return mZAtomRegistry; }
    // The fields of one row; std::out_of_range for a row that does not exist.
    int GetBondAtom(int row) const;
    int GetAngleAtom(int row) const;
    int GetDihedralAtom(int row) const;
    float GetBondLength(int row) const;
    float GetAngle(int row) const;
    float GetDihedral(int row) const;

    float GetPhi() const { return mPhi; }
    float GetChi() const { return mChi; }
    float GetPsi() const { return mPsi; }
    int GetPivotAtom() const { return mPivotAtom; }
    // KestrixException for a row that does not exist.
    void SetPivotAtom(int row);

    // Cartesian coordinates (A) of every row, recomputed when stale.
    // KestrixException when the bond and angle atoms of a row coincide.
    void UpdateCoordinates() const;
    const QuorVector<float>& GetOrthXCoords() const;
    const QuorVector<float>& GetOrthYCoords() const;
    const QuorVector<float>& GetOrthZCoords() const;
    void UpdateComponentList() const;

    // Fenske-Hall Z-matrix text (".fhz"). The import reads the whole file
    // before it changes anything: a malformed file, or a fragment that
    // already has rows, is refused with KestrixException and leaves the
    // fragment and the crystal as they were. The export refuses dummy rows.
    void ImportFenskeHallZMatrix(std::istream& is);
    void ExportFenskeHallZMatrix(std::ostream& os) const;

    // Why the references of a new row at index row are unusable, or "" when
    // they are sound: the bond atom (from row 1 on), the angle atom (from row
    // 2 on) and the dihedral atom (from row 3 on, unless the angle is 0 or
    // 180 degrees) must name earlier rows, and the bond and angle atoms must
    // differ. Rows are numbered from numberBase in the text (0, or 1 for
    // files that count from 1).
    static std::string FindReferenceFault(long row, int bondAtom, int angleAtom, float angle, int dihedralAtom,
                                          int numberBase);

protected:
    // The conformation minimiser of the current run, if a torsion move made one.
    const ZMoveMinimizer* GetMinimizer() const { return mpMinimizer; }
    // One torsion move of candidate b (2 for psi, else row b's dihedral) of
    // the given kind (0 one atom moves, 1 the branch turns, 2 no
    // minimisation), building the minimiser when there is none yet.
    void MoveTorsion(int b, int kind, float amplitude);

    // Drawing plan of a polyhedron: one row per triangular face holding the
    // indices of its three rows; empty for a plain fragment.
    QuorMatrix<long> mFaces;

private:
    // Row i; std::out_of_range when absent.
    const ZAtom& Row(int i) const;
    // The fragment's parameter controlling value.
    RefinablePar& ParOf(const float* value);
    void RebuildComponentRows();
    void CreateMinimizer();
    // Frees the minimiser's copy of the parameter on value, unless the
    // fragment's own parameter is fixed.
    void FreeInMinimizer(const float* value);
    void FreeRowInMinimizer(int row);
    // Steps of UpdateCoordinates: rows 0 to 2 in the fragment's orientation,
    // each later row from its earlier reference rows, then the whole
    // fragment moved so that its pivot atom sits at the fragment's position.
    void PlaceFirstRows(const float rot[3][3]) const;
    void PlaceRow(long j) const;
    void MoveToPivotPosition(const Crystal& crystal) const;

    mutable ScatteringComponentList mComponentList;
    long mRowCount = 0;
    long mDummyCount = 0;
    QuorVector<int> mComponentRow;
    float mPhi = 0;
    float mChi = 0;
    float mPsi = 0;
    ObjRegistry<ZAtom> mZAtomRegistry;
    // The registered rows in order, for lock-free access in the coordinate
    // loop (rows are only ever appended; the registry owns them).
    std::vector<ZAtom*> mRows;
    int mPivotAtom = 0;
    mutable QuorVector<float> mCartX;
    mutable QuorVector<float> mCartY;
    mutable QuorVector<float> mCartZ;
    mutable RefinableObjClock mClockCoordinates;
    ZMoveMinimizer* mpMinimizer = nullptr;

    friend class ZAtom;
};

// The windows of a fragment (WXZScatterer) and of a row (WXZAtom) belong to
// the window library, which installs their makers here at start-up.
struct ZScattererWindowHooks {
    std::function<WXRefinableObj*(wxWindow* parent, ZScatterer* fragment)> createZScattererWindow;
    std::function<WXZAtom*(wxWindow* parent, ZAtom* row)> createZAtomWindow;
};
ZScattererWindowHooks& GetZScattererWindowHooks();
// Installs hooks and returns the previous ones.
ZScattererWindowHooks SetZScattererWindowHooks(const ZScattererWindowHooks& hooks);

} // namespace Kestrix

#endif
