#ifndef KESTRIX_FRAMEWORK_REFINABLEPAR_H
#define KESTRIX_FRAMEWORK_REFINABLEPAR_H

#include <iosfwd>
#include <string>

#include "framework/RefinableObjClock.h"
#include "framework/Restraint.h"
#include "framework/WindowHooks.h"

namespace Kestrix {

class RefParType;
class RefinableObj;
class XMLQuorTag;

// One number of the model that the optimiser may change. The number stays a
// float member of its owner; the parameter points to it and carries the
// name, type, limits, flags, move step and display scale, and ticks the
// owner's clock on every change.
//
// Values and limits are held in internal units (radians, angstrom) and shown
// in display units (value x display scale).
//
// A copy controls the same number, ticks the same clock and points to the
// same window: owners build a parameter on the stack and their list keeps a
// heap copy (RefinableObj::AddPar).
// Bodies in framework/RefinablePar.cpp and persistence/RefinableParXML.cpp.
class RefinablePar : public Restraint {
public:
    // Move step (max - min) x 0.01, derivative step 1e-5, no clock, no window.
    // The value is not touched.
    RefinablePar(const std::string& name, float* value, float min, float max, const RefParType* type,
                 int derivStepModel, bool limited, bool fixed, bool used, bool periodic, float displayScale,
                 float period);
    RefinablePar(const RefinablePar& old) = default;
    RefinablePar& operator=(const RefinablePar& old) = default;
    // Destroys the field window, if any.
    ~RefinablePar() override;

    // Internal units.
    float GetValue() const { return *mValue; }
    // Ticks, stores v, applies the limits. Works on a fixed parameter too.
    void SetValue(float v);
    // Nothing when fixed or when v is the current value; else as SetValue.
    void MoveTo(float v);
    // Nothing when fixed; else ticks, adds delta, applies the limits (also for 0).
    void MoveBy(float delta);

    // Display units.
    float GetDisplayValue() const { return *mValue * mDisplayScale; }
    void SetDisplayValue(float v);
    float GetMin() const { return mMin; }
    float GetMax() const { return mMax; }
    float GetDisplayMin() const { return mMin * mDisplayScale; }
    float GetDisplayMax() const { return mMax * mDisplayScale; }
    // The current value is not brought into the new limits.
    void SetDisplayMin(float v);
    void SetDisplayMax(float v);
    // Limits value + lo, value + hi (internal units); becomes limited.
    void SetRelativeLimits(float lo, float hi);

    bool IsFixed() const { return mFixed; }
    void SetFixed(bool fixed) { mFixed = fixed; } // no tick
    bool IsLimited() const { return mLimited; }
    void SetLimited(bool limited);
    bool IsUsed() const { return mUsed; }
    void SetUsed(bool used);
    bool IsPeriodic() const { return mPeriodic; }
    void SetPeriodic(bool periodic, float period);
    float GetPeriod() const { return mPeriod; }
    float GetMoveStep() const { return mMoveStep; }
    void SetMoveStep(float step) { mMoveStep = step; } // no tick
    void SetDerivStep(float step);

    std::string GetName() const { return mName; }
    void SetName(const std::string& name) { mName = name; }

    // Copies name, limits, flags, period, steps and display scale; keeps this
    // parameter's value pointer, type, clock and window. No tick.
    void CopySettings(const RefinablePar& src);
    // Controls *value from now on (an owner that moves its numbers); no tick.
    void SetValuePointer(float* value) { mValue = value; }

    void SetClock(RefinableObjClock& clock);
    // The clock the parameter ticks; null when none was assigned.
    RefinableObjClock* GetClock() const { return mHasClock ? mClock : nullptr; }
    // SetValue and MoveBy without the tick, for a caller that changes many
    // parameters and then ticks each of their clocks (ClockTicks).
    void SetValueUnticked(float v)
    {
        *mValue = v;
        ApplyLimits();
    }
    void MoveByUnticked(float delta)
    {
        if (mFixed) return;
        *mValue += delta;
        ApplyLimits();
    }
    // Ticks the owner's clock; nothing when none was assigned.
    void TickClock()
    {
        if (mHasClock) mClock->Tick();
    }

    // One line on os, numbers in os's current format.
    void Print(std::ostream& os) const;
    // That line on standard output, numbers in the default format.
    void Print() const;

    // The "Par" element of the working-set files, written at depth levels of
    // indentation without a line end, with `name` as its "Name" (the second
    // form: the parameter's own name). ReadXML applies the attributes
    // of the start tag that the caller has read, then the value, and reads
    // the end tag.
    void WriteXML(std::ostream& os, const std::string& name, int depth) const;
    void WriteXML(std::ostream& os, int depth) const;
    void ReadXML(std::istream& is, const XMLQuorTag& tag);

    // Builds the field window inside parent; fails (KestrixException) when the
    // parameter already has one.
    WXFieldRefPar* WXCreate(wxWindow* parent);
    // Deletes the field window, if any, and forgets it.
    void WXDestroy();
    // Forgets the field window without deleting it (called by its destructor).
    void WXDetach() { mWindow = nullptr; }

private:
    friend class RefinableObj; // finds parameters by the value they control

    void ApplyLimits();

    std::string mName;
    float* mValue;
    float mMin;
    float mMax;
    bool mLimited;
    bool mFixed;
    bool mUsed;
    bool mPeriodic;
    float mPeriod;
    float mMoveStep;
    float mDerivStep;
    int mDerivStepModel;
    float mDisplayScale;
    bool mHasClock;
    RefinableObjClock* mClock;
    WXFieldRefPar* mWindow;
};

// Ticks the clocks of a series of changed parameters once per run of
// parameters sharing a clock (one atomic step instead of one per parameter),
// after their values changed: a reader that saw the new values under the old
// stamp sees the new stamp next and calculates again.
class ClockTicks {
public:
    ClockTicks() = default;
    ClockTicks(const ClockTicks&) = delete;
    ClockTicks& operator=(const ClockTicks&) = delete;
    ~ClockTicks() { Flush(); }

    void Add(const RefinablePar& par)
    {
        RefinableObjClock* clock = par.GetClock();
        if (clock == mPending) return;
        Flush();
        mPending = clock;
    }
    void Flush()
    {
        if (mPending != nullptr) mPending->Tick();
        mPending = nullptr;
    }

private:
    RefinableObjClock* mPending = nullptr;
};

} // namespace Kestrix

#endif
