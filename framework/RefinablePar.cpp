/*
 * Changes a model number through the pointer the parameter holds, ticking the owner's clock so
 * that dependent results become stale. The value setters all finish in ApplyLimits, whereas
 * changes to limits or flags leave the number as it is until the next value change. Display-unit
 * input is divided by the display scale before it is stored. The field window is built and deleted
 * only through the installed window hooks.
 */
#include "framework/RefinablePar.h"

#include <ostream>
#include <sstream>

#include "framework/ConsoleLine.h"
#include "framework/KestrixException.h"

namespace Kestrix {

// The move step is derived here once, so limits 0 and 2 give 0.02; the limit setters do not
// recompute it.
RefinablePar::RefinablePar(const std::string& name, float* value, float min, float max, const RefParType* type,
                           int derivStepModel, bool limited, bool fixed, bool used, bool periodic,
                           float displayScale, float period)
    : Restraint(type), mName(name), mValue(value), mMin(min), mMax(max), mLimited(limited), mFixed(fixed),
      mUsed(used), mPeriodic(periodic), mPeriod(period), mMoveStep((max - min) * 0.01f), mDerivStep(0.00001f),
      mDerivStepModel(derivStepModel), mDisplayScale(displayScale), mHasClock(false), mClock(nullptr),
      mWindow(nullptr)
{
}

RefinablePar::~RefinablePar()
{
    WXDestroy();
}

void RefinablePar::SetValue(float v)
{
    TickClock();
    *mValue = v;
    ApplyLimits();
}

void RefinablePar::MoveTo(float v)
{
    // The comparison uses the value before limiting: at a limited maximum of 1, MoveTo(2) still
    // ticks and ends at 1 again.
    if (mFixed || v == *mValue) return;
    SetValue(v);
}

void RefinablePar::MoveBy(float delta)
{
    if (mFixed) return;
    TickClock();
    *mValue += delta;
    ApplyLimits();
}

void RefinablePar::SetDisplayValue(float v)
{
    TickClock();
    *mValue = v / mDisplayScale;
    ApplyLimits();
}

void RefinablePar::SetDisplayMin(float v)
{
    mMin = v / mDisplayScale;
    TickClock();
}

void RefinablePar::SetDisplayMax(float v)
{
    mMax = v / mDisplayScale;
    TickClock();
}

void RefinablePar::SetRelativeLimits(float lo, float hi)
{
    // Both limits start from the present value: 1.5 with -0.5 and 0.5 gives 1 to 2. Calling again
    // after the value has moved shifts the range.
    mMin = *mValue + lo;
    mMax = *mValue + hi;
    SetLimited(true);
}

void RefinablePar::SetLimited(bool limited)
{
    mLimited = limited;
    TickClock();
}

void RefinablePar::SetUsed(bool used)
{
    mUsed = used;
    TickClock();
}

void RefinablePar::SetPeriodic(bool periodic, float period)
{
    mPeriodic = periodic;
    mPeriod = period;
    TickClock();
}

void RefinablePar::SetDerivStep(float step)
{
    TickClock();
    mDerivStep = step;
}

void RefinablePar::CopySettings(const RefinablePar& src)
{
    mName = src.mName;
    mMin = src.mMin;
    mMax = src.mMax;
    mLimited = src.mLimited;
    mFixed = src.mFixed;
    mUsed = src.mUsed;
    mPeriodic = src.mPeriodic;
    mPeriod = src.mPeriod;
    mMoveStep = src.mMoveStep;
    mDerivStep = src.mDerivStep;
    mDerivStepModel = src.mDerivStepModel;
    mDisplayScale = src.mDisplayScale;
}

void RefinablePar::SetClock(RefinableObjClock& clock)
{
    // Only the address is kept, so the clock must outlive its use by this parameter and its
    // copies.
    mClock = &clock;
    mHasClock = true;
}

void RefinablePar::Print(std::ostream& os) const
{
    os << mName << " : " << GetDisplayValue() << " Fixed:" << mFixed << " Periodic:" << mPeriodic
       << " Limited:" << mLimited << " Min:" << GetDisplayMin() << " Max:" << GetDisplayMax() << " Step:" << mMoveStep
       << '\n';
}

void RefinablePar::Print() const
{
    std::ostringstream line;
    Print(line);
    ConsoleLine::WriteText(line.str());
}

WXFieldRefPar* RefinablePar::WXCreate(wxWindow* parent)
{
    if (mWindow != nullptr)
        throw KestrixException("RefinablePar::WXCreate():" + mName + " WXFieldRefPar already exists !");
    const WindowHooks& hooks = GetWindowHooks();
    if (!hooks.createFieldRefPar)
        throw KestrixRefusal("RefinablePar::WXCreate():" + mName + " no window library to show the parameter");
    mWindow = hooks.createFieldRefPar(parent, mName, this, 50);
    return mWindow;
}

void RefinablePar::WXDestroy()
{
    // The member is cleared before the hook runs, so a nested call during the deletion finds null
    // and does nothing.
    WXFieldRefPar* window = mWindow;
    mWindow = nullptr;
    if (window != nullptr && GetWindowHooks().destroyFieldRefPar) GetWindowHooks().destroyFieldRefPar(window);
}

// A limited value is clamped (a NaN becomes max), never wrapped; a periodic
// one is wrapped once, not reduced modulo the period.
void RefinablePar::ApplyLimits()
{
    float& v = *mValue;
    if (mLimited) {
        // The negated test is also true for NaN. The minimum is checked last, so it wins if the
        // limits are crossed.
        if (!(v <= mMax)) v = mMax;
        if (mMin > v) v = mMin;
    } else if (mPeriodic) {
        // With period 6, 7 becomes 1 and -1 becomes 5, but 13 only drops to 7; exactly 6 stays.
        // Limited parameters never get here.
        if (v > mPeriod) v -= mPeriod;
        if (!(v >= 0)) v += mPeriod;
    }
}

} // namespace Kestrix
