/*
 * Keeps a molecule fragment as a Z-matrix and turns it into atom positions on demand. AddAtom
 * appends rows that may refer back to earlier rows alone, gives each value a refinable parameter,
 * and lists the rows that scatter as components. Reading coordinates or components goes through
 * UpdateCoordinates, which places the rows in order in Cartesian space, and UpdateComponentList,
 * which converts them to fractional ones. Clocks link the steps: a change ticks mClockScatterer,
 * the next read finds the cached results older and recomputes them, so code that alters a row
 * directly must tick that clock. The user interface is reached through a replaceable set of window
 * hooks.
 */
#include "structure/ZScatterer.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPower.h"
#include "structure/ZMoveMinimizer.h"

namespace Kestrix {

namespace {

// Angles are held in radians throughout; kTwoPi is their full turn and kDegreeScale the factor
// from radians to degrees (180/pi).
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kDegreeScale = 57.29578f;

// One set shared by the whole program. Being local to the function, it is constructed at the first
// call, so it can be used during the start-up of other static objects.
ZScattererWindowHooks& Hooks()
{
    static ZScattererWindowHooks hooks;
    return hooks;
}

// Builds the number part of a parameter name. Arguments beyond those the format consumes are
// ignored, so one signature serves one to four numbers: "%d-%d" with 3 and 0 gives "3-0". Four
// ints of at most 11 characters and three dashes need 47 characters, which fits the buffer.
std::string Format(const char* format, int a, int b = 0, int c = 0, int d = 0)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}

} // namespace

ZScattererWindowHooks& GetZScattererWindowHooks() { return Hooks(); }

// Hands back the set that was in force, so that a caller can install its own for a while and then
// restore the old one.
ZScattererWindowHooks SetZScattererWindowHooks(const ZScattererWindowHooks& hooks)
{
    ZScattererWindowHooks previous = Hooks();
    Hooks() = hooks;
    return previous;
}

// ---------------------------------------------------------------- ZAtom

ZAtom::ZAtom(ZScatterer& owner, const ScatteringPower* power, int bondAtom, float bondLength, int angleAtom, float angle,
             int dihedralAtom, float dihedral, float occupancy, const std::string& name)
    : mpScattPow(power), mBondAtom(bondAtom), mAngleAtom(angleAtom), mDihedralAtom(dihedralAtom),
      mBondLength(bondLength), mAngle(angle), mDihedral(dihedral), mOccupancy(occupancy), mName(name),
      mpOwner(&owner)
{
}

ZAtom::~ZAtom() = default;

const std::string& ZAtom::GetClassName() const
{
    static const std::string className = "ZAtom";
    return className;
}

// A null power turns the row into a dummy and a non-null one makes a dummy scatter, so the number
// of components can change here. The rebuilt list has no positions yet: the tick makes the next
// UpdateCoordinates run, whose own tick in turn makes UpdateComponentList refill them.
void ZAtom::SetScatteringPower(const ScatteringPower* power)
{
    mpScattPow = power;
    // The component list follows, so that neither the structure factors nor
    // the drawing keep the old power.
    mpOwner->RebuildComponentRows();
    mpOwner->mClockScatterer.Tick();
}

WXZAtom* ZAtom::WXCreate(wxWindow* parent)
{
    const ZScattererWindowHooks& hooks = GetZScattererWindowHooks();
    if (!hooks.createZAtomWindow)
        throw KestrixRefusal("ZAtom::WXCreate(): no window library to show the Z-matrix row " + mName);
    mWindow = hooks.createZAtomWindow(parent, this);
    return mWindow;
}

// ---------------------------------------------------------------- ZScatterer

ZScatterer::ZScatterer(const std::string& name, Crystal& crystal, float x, float y, float z, float phi, float chi,
                       float psi)
    : mPhi(phi), mChi(chi), mPsi(psi), mZAtomRegistry("List of ZAtoms")
{
    RefuseNonFiniteCoordinates(name, x, y, z, "ZScatterer::ZScatterer()");
    SetName(name);
    mXYZ(0) = x;
    mXYZ(1) = y;
    mXYZ(2) = z;
    SetCrystal(crystal);
    InitRefParList();
}

ZScatterer::ZScatterer(const ZScatterer& old)
    : RefinableObj(), Scatterer(old), mFaces(old.mFaces), mPhi(old.mPhi), mChi(old.mChi), mPsi(old.mPsi),
      mPivotAtom(old.mPivotAtom)
{
    // Must come before the rows are added, because it clears the parameter list and would drop
    // theirs. Adding the rows through AddAtom gives the copy its own ZAtom objects and parameters
    // that point at its own values rather than at those of the source; it also repeats the checks,
    // so a row that AddAtom refuses makes the copy throw.
    InitRefParList();
    for (long i = 0; i < old.mRowCount; ++i) {
        const ZAtom& row = old.Row(static_cast<int>(i));
        AddAtom(row.mName, row.mpScattPow, row.mBondAtom, row.mBondLength, row.mAngleAtom, row.mAngle,
                row.mDihedralAtom, row.mDihedral, row.mOccupancy);
    }
    // Settings are matched by the value each parameter controls, so the copy
    // gets them whatever order the lists were built in.
    auto copySettings = [&](const float* from, const float* to) {
        // Both lists are searched by the address of the value. A value without a parameter on
        // either side is skipped silently.
        const long src = old.FindPar(from);
        const long dst = FindPar(to);
        if (src >= 0 && dst >= 0) GetPar(dst).CopySettings(old.GetPar(src));
    };
    for (int k = 0; k < 3; ++k) copySettings(old.mXYZ.data() + k, mXYZ.data() + k);
    copySettings(&old.mOccupancy, &mOccupancy);
    copySettings(&old.mPhi, &mPhi);
    copySettings(&old.mChi, &mChi);
    copySettings(&old.mPsi, &mPsi);
    for (long i = 0; i < mRowCount; ++i) {
        const ZAtom& from = old.Row(static_cast<int>(i));
        const ZAtom& to = Row(static_cast<int>(i));
        copySettings(&from.mBondLength, &to.mBondLength);
        copySettings(&from.mAngle, &to.mAngle);
        copySettings(&from.mDihedral, &to.mDihedral);
        copySettings(&from.mOccupancy, &to.mOccupancy);
    }
}

ZScatterer::~ZScatterer()
{
    // The minimiser works on this fragment's parameters, so it goes first. mRows holds plain
    // pointers and clearing it frees nothing; the rows are the same objects AddAtom put in the
    // registry and are deleted through it.
    delete mpMinimizer;
    mpMinimizer = nullptr;
    mRows.clear();
    mZAtomRegistry.DeleteAllObjects();
}

Scatterer* ZScatterer::Clone() const { return new ZScatterer(*this); }

const std::string& ZScatterer::GetClassName() const
{
    static const std::string className = "ZScatterer";
    return className;
}

// Equals the length of mComponentRow as long as mDummyCount is kept in step: 6 rows with one dummy
// give 5 components.
int ZScatterer::GetComponentCount() const { return static_cast<int>(mRowCount - mDummyCount); }

const ScatteringComponentList& ZScatterer::GetComponentList() const
{
    UpdateComponentList();
    return mComponentList;
}

// The number is that of a component, not of a row; mComponentRow translates. With a dummy in row
// 1, component 1 is row 2.
std::string ZScatterer::GetComponentName(int i) const
{
    if (i < 0 || i >= GetComponentCount())
        throw KestrixRefusal("ZScatterer::GetComponentName(): fragment " + GetName() + " has no component " +
                             std::to_string(i));
    return Row(mComponentRow(i)).mName;
}

void ZScatterer::Print() const {}

// Starts from an empty list, so it may not be called once rows exist: their parameters would be
// lost. Each parameter gets mClockScatterer, the clock that UpdateCoordinates compares with.
void ZScatterer::InitRefParList()
{
    ClearParList();
    auto add = [this](RefinablePar par) {
        par.SetClock(mClockScatterer);
        AddPar(par);
    };
    add(RefinablePar("x", &mXYZ(0), 0, 1, gTranslationXRefParType, 0, false, false, true, true, 1, 1));
    add(RefinablePar("y", &mXYZ(1), 0, 1, gTranslationYRefParType, 0, false, false, true, true, 1, 1));
    add(RefinablePar("z", &mXYZ(2), 0, 1, gTranslationZRefParType, 0, false, false, true, true, 1, 1));
    add(RefinablePar("Occupancy", &mOccupancy, 0, 1, gOccupancyRefParType, 0, true, true, true, false, 1, 1));
    add(RefinablePar("Phi", &mPhi, 0, kTwoPi, gOrientationRefParType, 0, false, false, true, true, kDegreeScale, kTwoPi));
    add(RefinablePar("Chi", &mChi, 0, kTwoPi, gOrientationRefParType, 0, false, false, true, true, kDegreeScale, kTwoPi));
    add(RefinablePar("Psi", &mPsi, 0, kTwoPi, gOrientationRefParType, 0, false, false, true, true, kDegreeScale, kTwoPi));
}

WXRefinableObj* ZScatterer::WXCreate(wxWindow* parent)
{
    const ZScattererWindowHooks& hooks = GetZScattererWindowHooks();
    if (!hooks.createZScattererWindow)
        throw KestrixRefusal("ZScatterer::WXCreate(): no window library to show the Z-matrix " + GetName());
    mWindow = hooks.createZScattererWindow(parent, this);
    return mWindow;
}

// Returns the first fault as text, or an empty string when the references are usable. What is
// checked grows with the row: nothing for row 0, the bond atom from row 1, a different angle atom
// from row 2, the dihedral atom from row 3. The 0.999999 limit, about 0.08 degrees from a straight
// line, must stay equal to the one in PlaceRow. numberBase only shifts the numbers in the message:
// with 1, atom 3 is reported as 4.
std::string ZScatterer::FindReferenceFault(long row, int bondAtom, int angleAtom, float angle, int dihedralAtom,
                                           int numberBase)
{
    auto number = [numberBase](long i) { return std::to_string(i + numberBase); };
    auto earlier = [row](long i) { return i >= 0 && i < row; };
    if (row >= 1 && !earlier(bondAtom)) return "the bond atom " + number(bondAtom) + " is not an earlier atom";
    if (row >= 2) {
        if (!earlier(angleAtom)) return "the angle atom " + number(angleAtom) + " is not an earlier atom";
        if (angleAtom == bondAtom)
            return "the bond atom and the angle atom are the same atom (" + number(bondAtom) + ")";
    }
    // On the line through the bond and angle atoms the torsion is not read.
    if (row >= 3 && std::fabs(std::cos(angle)) < 0.999999f && !earlier(dihedralAtom))
        return "the dihedral atom " + number(dihedralAtom) + " is not an earlier atom";
    return "";
}

void ZScatterer::AddAtom(const std::string& name, const ScatteringPower* power, int bondAtom, float bondLength,
                         int angleAtom, float angle, int dihedralAtom, float dihedral, float occupancy)
{
    // The count before the call is also the index of the new row. All checks precede the
    // allocation, so a refused row leaves the fragment unchanged.
    const long n = mRowCount;
    const std::string where = "ZScatterer::AddAtom(): fragment " + GetName() + ", row " + std::to_string(n) + " (" +
                              name + "): ";
    if (!std::isfinite(bondLength) || !std::isfinite(angle) || !std::isfinite(dihedral) || !std::isfinite(occupancy))
        throw KestrixRefusal(where + "the bond length, angles and occupancy must be finite numbers");
    const std::string fault = FindReferenceFault(n, bondAtom, angleAtom, angle, dihedralAtom, 0);
    if (!fault.empty()) throw KestrixRefusal(where + fault);

    ZAtom* row = new ZAtom(*this, power, bondAtom, bondLength, angleAtom, angle, dihedralAtom, dihedral, occupancy, name);
    const int i = static_cast<int>(n);
    auto add = [this](RefinablePar par) {
        par.SetClock(mClockScatterer);
        AddPar(par);
    };
    // The parameters keep pointers into the row, which is why rows are separate heap objects that
    // stay put when mRows grows. Row 3 bound to 0 with angle atom 1 and dihedral atom 2 yields
    // Length3-0, Angle3-0-1 and Dihed3-0-1-2. The n >= 1, 2 and 3 flags mirror the placement: row
    // 0 has no use for a length, row 1 for an angle, row 2 for a dihedral.
    add(RefinablePar("Length" + Format("%d-%d", i, bondAtom), &row->mBondLength, 1, 5, gBondLengthRefParType, 0, true,
                     false, n >= 1, false, 1, 1));
    add(RefinablePar("Angle" + Format("%d-%d-%d", i, bondAtom, angleAtom), &row->mAngle, 0, kTwoPi,
                     gBondAngleRefParType, 0, false, false, n >= 2, true, kDegreeScale, kTwoPi));
    add(RefinablePar("Dihed" + Format("%d-%d-%d-%d", i, bondAtom, angleAtom, dihedralAtom), &row->mDihedral, 0, kTwoPi,
                     gDihedralAngleRefParType, 0, false, false, n >= 3, true, kDegreeScale, kTwoPi));
    add(RefinablePar("Occupancy" + Format("%d", i), &row->mOccupancy, 0, 1, gOccupancyRefParType, 0, true, true, true,
                     false, 1, 1));

    mRows.push_back(row);
    mZAtomRegistry.Add(*row);

    // A row without a power is a dummy: it is placed like the others and later rows may refer to
    // it, but it is no component. The new entries of mComponentList and mComponentRow must go in
    // together, since they share one index.
    if (power != nullptr) {
        mComponentList.AddComponent();
        mComponentList(mComponentList.GetComponentCount() - 1).mpScattPow = power;
        mComponentRow.resizeKeepData(mComponentRow.size() + 1);
        mComponentRow(mComponentRow.size() - 1) = i;
    } else {
        ++mDummyCount;
    }

    std::cout << "Added atom:" << n << " : " << bondAtom << " : " << angleAtom << " : " << dihedralAtom << " : "
              << bondLength << " : " << angle << " : " << dihedral << std::endl;

    mRowCount = n + 1;
    mClockScatterer.Tick();
}

// Counts first to size mComponentRow, then fills it in row order, the order AddAtom also produces.
// Rows with powers P, null, P give the component rows 0 and 2 and one dummy. Positions and
// occupancies are left to UpdateComponentList, so the caller has to tick mClockScatterer
// afterwards.
void ZScatterer::RebuildComponentRows()
{
    long count = 0;
    for (long j = 0; j < mRowCount; ++j)
        if (Row(static_cast<int>(j)).mpScattPow != nullptr) ++count;
    mComponentList.Reset();
    mComponentRow.resize(count);
    long c = 0;
    for (long j = 0; j < mRowCount; ++j) {
        const ScatteringPower* power = Row(static_cast<int>(j)).mpScattPow;
        if (power == nullptr) continue;
        mComponentList.AddComponent();
        mComponentList(static_cast<int>(c)).mpScattPow = power;
        mComponentRow(c) = static_cast<int>(j);
        ++c;
    }
    mDummyCount = mRowCount - count;
}

const ZAtom& ZScatterer::Row(int i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= mRows.size())
        throw std::out_of_range("ZScatterer: fragment " + GetName() + " has no row " + std::to_string(i));
    return *mRows[static_cast<std::size_t>(i)];
}

// Finds the parameter by the address of the value it controls, so the pointer must be to the
// member itself and not to a copy.
RefinablePar& ZScatterer::ParOf(const float* value)
{
    const long i = FindPar(value);
    if (i < 0) throw KestrixRefusal("ZScatterer::ParOf(): fragment " + GetName() + " lost one of its parameters");
    return GetPar(i);
}

int ZScatterer::GetBondAtom(int row) const { return Row(row).mBondAtom; }
int ZScatterer::GetAngleAtom(int row) const { return Row(row).mAngleAtom; }
int ZScatterer::GetDihedralAtom(int row) const { return Row(row).mDihedralAtom; }
float ZScatterer::GetBondLength(int row) const { return Row(row).mBondLength; }
float ZScatterer::GetAngle(int row) const { return Row(row).mAngle; }
float ZScatterer::GetDihedral(int row) const { return Row(row).mDihedral; }

void ZScatterer::SetPivotAtom(int row)
{
    if (row < 0 || row >= mRowCount)
        throw KestrixRefusal("ZScatterer::SetPivotAtom(): fragment " + GetName() + " has no row " +
                             std::to_string(row));
    // The pivot is the row that sits at the fragment's x, y, z. Those are not adjusted here, so a
    // new pivot shifts the whole fragment, hence the tick.
    mPivotAtom = row;
    mClockScatterer.Tick();
}

namespace {

// The fragment's orientation R = Rchi . Rphi . Rpsi.
void FragmentRotation(float phi, float chi, float psi, float rot[3][3])
{
    // Applied to a column vector, psi turns about x first, then phi about z, then chi about y.
    // With phi at 90 degrees alone, (1,0,0) goes to (0,1,0); with chi at 90 degrees alone it goes
    // to (0,0,1). Row 1 starts on the x axis, so psi does not move it.
    const float cphi = std::cos(phi), sphi = std::sin(phi);
    const float cchi = std::cos(chi), schi = std::sin(chi);
    const float cpsi = std::cos(psi), spsi = std::sin(psi);
    const float rphi[3][3] = {{cphi, -sphi, 0}, {sphi, cphi, 0}, {0, 0, 1}};
    const float rchi[3][3] = {{cchi, 0, -schi}, {0, 1, 0}, {schi, 0, cchi}};
    const float rpsi[3][3] = {{1, 0, 0}, {0, cpsi, -spsi}, {0, spsi, cpsi}};
    float tmp[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            tmp[i][j] = 0;
            for (int k = 0; k < 3; ++k) tmp[i][j] += rchi[i][k] * rphi[k][j];
        }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            rot[i][j] = 0;
            for (int k = 0; k < 3; ++k) rot[i][j] += tmp[i][k] * rpsi[k][j];
        }
}

// Offset from the bond atom of an atom at bond length l, at angle theta to
// the bond atom -> angle atom vector v (of length r) and at the given
// dihedral angle from the bond atom -> dihedral atom vector w.
void DihedralOffset(float vx, float vy, float vz, float r, float wx, float wy, float wz, float l, float cosTheta,
                    float sinTheta, float dihedral, float offset[3])
{
    // Position in a frame whose first axis runs along v. At dihedral 0 the atom lies on the same
    // side of v as w. For l = 1, theta = 90 degrees, v = (1,0,0) and w = (0,1,0), a dihedral of 0
    // gives the offset (0,1,0) and one of 90 degrees gives (0,0,-1).
    const float xb = l * cosTheta;
    const float yb = l * sinTheta * std::cos(dihedral);
    const float zb = -l * sinTheta * std::sin(dihedral);
    float rxy = std::sqrt(vx * vx + vy * vy);
    // Near the z axis the frame below is ill-defined: work a quarter turn
    // about y away from it and turn back at the end.
    bool turned = false;
    // The limit is a length, not an angle. Both vectors are turned alike, (x,y,z) to (z,y,-x), so
    // v = (0,0,1.5) becomes (1.5,0,0) and rxy rises from 0 to 1.5. The length r does not change
    // under the turn and stays valid.
    if (rxy < 0.1f) {
        float t = wx;
        wx = wz;
        wz = -t;
        t = vx;
        vx = vz;
        vz = -t;
        rxy = std::sqrt(vx * vx + vy * vy);
        turned = true;
    }
    const float ca = vx / rxy, sa = vy / rxy;
    const float xpd = ca * wx + sa * wy;
    const float ypd = ca * wy - sa * wx;
    const float cb = vz / r;
    // Rounding can bring cb * cb slightly above 1; the clamp keeps the root from becoming NaN.
    const float sb = std::sqrt(std::fmax(0.0f, 1 - cb * cb));
    const float zpd = sb * wz - cb * xpd;
    const float rpd = std::sqrt(ypd * ypd + zpd * zpd);
    float ya, za;
    // ypd and zpd are the parts of w across v. When the dihedral atom lies on the line of v, or on
    // the bond atom, both vanish and give no direction to measure from; the dihedral then counts
    // from the frame's own axis instead of dividing by zero.
    if (rpd > 0.00001f) {
        const float cg = ypd / rpd, sg = zpd / rpd;
        ya = cg * yb - sg * zb;
        za = cg * zb + sg * yb;
    } else {
        ya = yb;
        za = zb;
    }
    // Takes the offset from the frame of v back to the fragment's axes, undoing the tilt first and
    // the turn about z second.
    const float xa = sb * xb - cb * za;
    const float zq = sb * za + cb * xb;
    const float xq = ca * xa - sa * ya;
    const float yq = ca * ya + sa * xa;
    if (turned) {
        offset[0] = -zq;
        offset[1] = yq;
        offset[2] = xq;
    } else {
        offset[0] = xq;
        offset[1] = yq;
        offset[2] = zq;
    }
}

} // namespace

void ZScatterer::UpdateCoordinates() const
{
    const Crystal& crystal = GetCrystal();
    // The translation to the pivot depends on the cell, so a new cell makes
    // the coordinates stale too.
    if (mClockCoordinates > mClockScatterer && mClockCoordinates > crystal.GetLatticeClock()) return;
    // Leaves without ticking, so the first row added later still finds the coordinates stale.
    if (mRowCount == 0) return;

    float rot[3][3];
    FragmentRotation(mPhi, mChi, mPsi, rot);
    mCartX.resize(mRowCount);
    mCartY.resize(mRowCount);
    mCartZ.resize(mRowCount);
    // The order matters: the first three rows carry the orientation, each later row is built from
    // rows already placed and so inherits it, and the shift to the pivot comes last because it
    // needs the pivot row's position.
    PlaceFirstRows(rot);
    for (long j = 3; j < mRowCount; ++j) PlaceRow(j);
    MoveToPivotPosition(crystal);
    // Ticked at the end, so that when PlaceRow throws the coordinates remain stale and the next
    // read tries again.
    mClockCoordinates.Tick();
}

// Row 0 is the origin, row 1 lies on the x axis and row 2 in the xy plane, before the rotation.
void ZScatterer::PlaceFirstRows(const float rot[3][3]) const
{
    float* px = mCartX.data();
    float* py = mCartY.data();
    float* pz = mCartZ.data();
    px[0] = py[0] = pz[0] = 0;
    if (mRowCount > 1) {
        px[1] = Row(1).mBondLength;
        py[1] = pz[1] = 0;
    }
    if (mRowCount > 2) {
        const ZAtom& row = Row(2);
        const float l = row.mBondLength;
        const float c = std::cos(row.mAngle), s = std::sin(row.mAngle);
        // The angle is measured at the bond atom, from the direction of the other atom: +x when
        // bound to row 0, -x when bound to row 1. With row 1 at x = 1.5, a length of 1 and an
        // angle of 120 degrees, binding to row 1 gives x = 1.5 + 0.5 = 2 and y = 0.866.
        px[2] = row.mBondAtom == 0 ? l * c : px[1] - l * c;
        py[2] = l * s;
        pz[2] = 0;
    }
    for (long j = 1; j < mRowCount && j < 3; ++j) {
        const float x = px[j], y = py[j], z = pz[j];
        px[j] = rot[0][0] * x + rot[0][1] * y + rot[0][2] * z;
        py[j] = rot[1][0] * x + rot[1][1] * y + rot[1][2] * z;
        pz[j] = rot[2][0] * x + rot[2][1] * y + rot[2][2] * z;
    }
}

void ZScatterer::PlaceRow(long j) const
{
    float* px = mCartX.data();
    float* py = mCartY.data();
    float* pz = mCartZ.data();
    const ZAtom& row = *mRows[static_cast<std::size_t>(j)];
    const int b = row.mBondAtom, a = row.mAngleAtom, d = row.mDihedralAtom;
    // A row's references are checked when it is added; the dihedral atom
    // only where the angle then needed it.
    if (b < 0 || b >= j || a < 0 || a >= j)
        throw KestrixRefusal("ZScatterer::UpdateCoordinates(): row " + row.mName + " of fragment " + GetName() +
                             " does not refer to earlier rows");
    const float l = row.mBondLength;
    const float cosTheta = std::cos(row.mAngle), sinTheta = std::sin(row.mAngle);
    const float vx = px[a] - px[b], vy = py[a] - py[b], vz = pz[a] - pz[b];
    const float r = std::sqrt(vx * vx + vy * vy + vz * vz);
    // Coincident bond and angle atoms define no direction for the angle, and r is a divisor below.
    if (r < 0.00001f)
        throw KestrixException("ZScatterer::UpdateCoordinates(): two atoms (" + Row(b).mName + " and " +
                               Row(a).mName + ") have the same coordinates (d<1e-5): aborting.");
    // On the line itself the sign of the cosine chooses the side: near 0 degrees the atom goes
    // towards the angle atom, near 180 away from it. For l = 2 and v = (1,0,0), 180 degrees gives
    // the offset (-2,0,0).
    if (std::fabs(cosTheta) >= 0.999999f) {
        const float f = l * cosTheta / r;
        px[j] = px[b] + f * vx;
        py[j] = py[b] + f * vy;
        pz[j] = pz[b] + f * vz;
        return;
    }
    // Checked again here because the angle can change after the row was added: a row accepted at
    // 180 degrees without a usable dihedral atom needs one once its angle moves to, say, 170.
    if (d < 0 || d >= j)
        throw KestrixRefusal("ZScatterer::UpdateCoordinates(): row " + row.mName + " of fragment " + GetName() +
                             " has no earlier dihedral atom for its angle");
    float offset[3];
    DihedralOffset(vx, vy, vz, r, px[d] - px[b], py[d] - py[b], pz[d] - pz[b], l, cosTheta, sinTheta,
                   row.mDihedral, offset);
    px[j] = px[b] + offset[0];
    py[j] = py[b] + offset[1];
    pz[j] = pz[b] + offset[2];
}

void ZScatterer::MoveToPivotPosition(const Crystal& crystal) const
{
    float* px = mCartX.data();
    float* py = mCartY.data();
    float* pz = mCartZ.data();
    // Copies, because the conversion works in place and the fractional position must survive. If
    // the pivot was built at (1.5,0,0) and belongs at (5,5,5), every row moves by (3.5,5,5).
    float X = mXYZ(0), Y = mXYZ(1), Z = mXYZ(2);
    crystal.FractionalToOrthonormal(X, Y, Z);
    const float dx = X - px[mPivotAtom], dy = Y - py[mPivotAtom], dz = Z - pz[mPivotAtom];
    for (long j = 0; j < mRowCount; ++j) {
        px[j] += dx;
        py[j] += dy;
        pz[j] += dz;
    }
}

// The reference is to the cached vector, whose contents change with the next recalculation; copy
// it to keep a conformation.
const QuorVector<float>& ZScatterer::GetOrthXCoords() const
{
    UpdateCoordinates();
    return mCartX;
}

const QuorVector<float>& ZScatterer::GetOrthYCoords() const
{
    UpdateCoordinates();
    return mCartY;
}

const QuorVector<float>& ZScatterer::GetOrthZCoords() const
{
    UpdateCoordinates();
    return mCartZ;
}

void ZScatterer::UpdateComponentList() const
{
    // Has to run before the clocks are compared: if it recalculates, it ticks mClockCoordinates
    // and so marks the component list as stale.
    UpdateCoordinates();
    const Crystal& crystal = GetCrystal();
    if (mClockComponentList > mClockCoordinates && mClockComponentList > crystal.GetLatticeClock()) return;
    const int count = GetComponentCount();
    for (int i = 0; i < count; ++i) {
        const int j = mComponentRow(i);
        float x = mCartX(j), y = mCartY(j), z = mCartZ(j);
        crystal.OrthonormalToFractional(x, y, z);
        ScatteringComponent& component = mComponentList(i);
        // The fractional coordinates are stored as converted, without being brought into [0, 1),
        // so the atoms of a fragment stay together across a cell border. The occupancy is that of
        // the row alone.
        component.mX = x;
        component.mY = y;
        component.mZ = z;
        component.mOccupancy = Row(j).mOccupancy;
    }
    mClockComponentList.Tick();
}

} // namespace Kestrix
