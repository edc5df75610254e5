/*
 * Gives every scattering power an index into a fixed global table and keeps the table, the in-use
 * flags and the registry in step with construction and destruction. The destructor clears the flag
 * but leaves the table pointer behind, so GetScatteringPower tests the flag before it hands a
 * pointer out. The remaining methods hold state that derived powers share: the colour name with
 * its RGB values, Biso, and the occupancy index with its own clock.
 */
#include "structure/ScatteringPower.h"

#include <cstring>
#include <iostream>

#include "framework/KestrixException.h"
#include "framework/RefinablePar.h"
#include "structure/ColourTable.h"

namespace Kestrix {

ScatteringPower* gScatteringPowerTable[gMaxScatteringPowerCount] = {};
bool gScatteringPowerInUse[gMaxScatteringPowerCount] = {};
int gNextScatteringPowerId = 0;

KESTRIX_DEFINE_OBJREGISTRY(ScatteringPower, gScatteringPowerRegistry, "Global ScatteringPower Registry");

namespace {
struct PowerTypes {
    // Children store the address of their parent, so a parent is declared before them: members are
    // constructed in declaration order.
    RefParType power{gRootRefParType, "Scattering Power"};
    RefParType resonant{&power, "Resonant Scatt."};
    RefParType temperature{&power, "Temperature"};
    RefParType isotropic{&temperature, "Isotropic"};
    RefParType anisotropic{&isotropic, "Anisotropic"};
};
const PowerTypes& Types()
{
    // Built on the first call and never deleted, so the references stay valid during static
    // initialisation and until the process ends.
    static const PowerTypes* types = new PowerTypes;
    return *types;
}

// The index of the next power, or the limit message when the run has used
// them all up. Destroyed powers keep their indices.
int TakeScatteringPowerIndex()
{
    if (gNextScatteringPowerId >= gMaxScatteringPowerCount) {
#ifdef KESTRIX_FUZZ
        ++gScatteringPowerLimitRefusals;
#endif
        throw KestrixException("ScatteringPower::ScatteringPower()       Reached maximum number of ScatteringPower "
                               "objects (1000!)\n"
                               "Indices of deleted scattering powers are not reused: save your work to a file and "
                               "restart the program, then load the file to go on.");
    }
    // The counter is not advanced here. The constructor does that after it has filled the table,
    // and a refusal comes before its body touches any global state.
    return gNextScatteringPowerId;
}
} // namespace

#ifdef KESTRIX_FUZZ
long gScatteringPowerLimitRefusals = 0;

void ReuseFreeScatteringPowerIndices()
{
    // With indices 0 and 2 in use and the counter at 5, the loop stops at 3; the gap at index 1
    // stays unused.
    int next = gNextScatteringPowerId;
    while (next > 0 && !gScatteringPowerInUse[next - 1]) --next;
    for (int i = next; i < gMaxScatteringPowerCount; ++i) gScatteringPowerTable[i] = nullptr;
    gNextScatteringPowerId = next;
}
#endif

KESTRIX_DEFINE_REFPARTYPE(gScatteringPowerRefParType, Types().power);
KESTRIX_DEFINE_REFPARTYPE(gResonantScattRefParType, Types().resonant);
KESTRIX_DEFINE_REFPARTYPE(gTemperatureRefParType, Types().temperature);
KESTRIX_DEFINE_REFPARTYPE(gIsotropicRefParType, Types().isotropic);
KESTRIX_DEFINE_REFPARTYPE(gAnisotropicRefParType, Types().anisotropic);

ScatteringPower::ScatteringPower() : mScatteringPowerId(TakeScatteringPowerIndex())
{
    gScatteringPowerTable[mScatteringPowerId] = this;
    // Clearing comes before the power sets its own flag; in the other order index 0 would count as
    // free.
    if (mScatteringPowerId == 0)
        for (bool& inUse : gScatteringPowerInUse) inUse = false;
    gScatteringPowerInUse[mScatteringPowerId] = true;
    ++gNextScatteringPowerId;
    gScatteringPowerRegistry.Add(*this);
    ScatteringPower::SetDefaultColour();
}

ScatteringPower::~ScatteringPower()
{
    gScatteringPowerInUse[mScatteringPowerId] = false;
    gScatteringPowerRegistry.Remove(*this);
}

const std::string& ScatteringPower::GetClassName() const
{
    static const std::string className = "ScatteringPower";
    return className;
}

const std::string& ScatteringPower::GetSymbol() const { return GetName(); }

void ScatteringPower::FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup)
{
    FillOneGeneGroup(list, groups, firstGroup);
}

void ScatteringPower::SetDefaultColour() { mColourName = "White"; }

void ScatteringPower::ResolveRGBColour()
{
    // The table ends at a row with an empty name. The comparison is exact, including upper and
    // lower case.
    for (const ColourTableRow* row = gColourTable; row->name[0] != '\0'; ++row) {
        if (mColourName == row->name) {
            mColourRGB[0] = row->red;
            mColourRGB[1] = row->green;
            mColourRGB[2] = row->blue;
            return;
        }
    }
    std::cout << "Could not find colour:" << mColourName << " for ScatteringPower " << GetName() << std::endl;
    mColourRGB[0] = mColourRGB[1] = mColourRGB[2] = 1.0f;
}

float& ScatteringPower::GetBisoRef()
{
    // The tick precedes the caller's write, so fetch the reference again for a later change:
    // writing through a kept one ticks nothing.
    mClock.Tick();
    return mBiso;
}

void ScatteringPower::SetDynPopCorrIndex(int index)
{
    if (index == mDynPopCorrIndex) return;
    mDynPopCorrIndex = index;
    mClockDynPopCorrIndex.Tick();
}

void ScatteringPower::SetRGBColour(float r, float g, float b)
{
    mColourRGB[0] = r;
    mColourRGB[1] = g;
    mColourRGB[2] = b;
}

ScatteringPower* GetScatteringPower(int index)
{
    // The range tests come first because they guard the flag lookup.
    if (index >= 0 && index < gMaxScatteringPowerCount && gScatteringPowerInUse[index])
        return gScatteringPowerTable[index];
    std::cout << index << std::endl;
    for (bool inUse : gScatteringPowerInUse) std::cout << (inUse ? 1 : 0) << '\n';
    std::cout << std::endl;
    throw KestrixException("GetScatteringPower(i):this Scattering power does not exist !!");
}

} // namespace Kestrix
