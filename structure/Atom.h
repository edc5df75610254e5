#ifndef KESTRIX_STRUCTURE_ATOM_H
#define KESTRIX_STRUCTURE_ATOM_H

#include <iosfwd>
#include <string>

#include "structure/ScatteringComponentList.h"
#include "structure/Scatterer.h"

namespace Kestrix {

class ScatteringPower;

// One atom at a fractional position, with an occupancy and a scattering
// power (owned by the crystal), contributing one scattering component. An
// atom without a power is a dummy: it has a position but no occupancy
// parameter and contributes a component without a power.
// Bodies in structure/Atom.cpp, structure/AtomDrawGL.cpp and persistence/AtomXML.cpp.
class Atom : public Scatterer {
public:
    // A dummy atom at 0, 0, 0 with the parameters "x", "y", "z".
    Atom();
    // Occupancy 1.
    Atom(float x, float y, float z, const std::string& name, const ScatteringPower* power);
    // Same name, position, occupancy and power, and the same settings
    // (limits, fixed flags, steps) on every parameter.
    Atom(const Atom& old);
    ~Atom() override;

    Atom* Clone() const override;
    const std::string& GetClassName() const override;
    int GetComponentCount() const override { return 1; }
    // Writes the position and occupancy into the component and returns it.
    const ScatteringComponentList& GetComponentList() const override;
    // The atom's name, whatever i.
    std::string GetComponentName(int i) const override;
    // One line on standard output.
    void Print() const override;
    // The "Atom" element of the working-set files; the atom's crystal must
    // be set before reading (the power is found in it by name).
    void WriteXML(std::ostream& os, int depth) const override;
    void ReadXML(std::istream& is, const XMLQuorTag& tag) override;
    // The atom's sphere and its symmetric copies inside the limits
    // (structure/AtomDrawGL.cpp, with the drawing of the crystal).
    void DrawGL(bool onlyIndependentAtoms, float xMin, float xMax, float yMin, float yMax, float zMin, float zMax,
                bool displayEnantiomer) const override;
    // "x", "y", "z" and, unless dummy, "<name>occup" (fixed, 0.01..1, step 0.2).
    void InitRefParList() override;
    // x, y and z share one gene group; the occupancy has its own.
    void FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup) override;
    WXRefinableObj* WXCreate(wxWindow* parent) override;

    // Stores name, power and position. With a power: the atom becomes its
    // client (and leaves the clients of the previous power), takes the
    // occupancy and rebuilds its four parameters. Without: occupancy 0, the
    // parameters stay, and the clock ticks so that the crystal's list follows.
    void Init(float x, float y, float z, const std::string& name, const ScatteringPower* power,
              float occupancy = 1.0f);
    // 0.5 for a dummy atom, else the power's radius.
    float GetRadius() const;
    bool IsDummy() const;
    // KestrixException for a dummy atom.
    const ScatteringPower& GetScatteringPower() const;

private:
    // Leaves the clients of the current power, if that power still exists.
    void LeavePowerClients();

    mutable ScatteringComponentList mScattCompList;
    const ScatteringPower* mpScattPow = nullptr;
    // Index of mpScattPow in the global table, to tell whether it still exists.
    int mScattPowIndex = -1;
};

} // namespace Kestrix

#endif
