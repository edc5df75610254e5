#ifndef KESTRIX_DIFFRACTION_SCATTERINGCORR_H
#define KESTRIX_DIFFRACTION_SCATTERINGCORR_H

#include <string>

#include "framework/QuorVector.h"
#include "framework/RefinableObjClock.h"

namespace Kestrix {

class ScatteringData;

// An angle-dependent factor applied to the intensity of every reflection of
// one data object. The factors are a cache: they are recomputed only when
// the reflections' angles (or what else the factor depends on) changed since
// the last calculation, so a trial that only moves atoms costs a clock
// comparison.
class ScatteringCorr {
public:
    // Remembers data (not owned); nothing computed yet (clock 0).
    explicit ScatteringCorr(const ScatteringData& data);
    ScatteringCorr(const ScatteringCorr&) = delete;
    ScatteringCorr& operator=(const ScatteringCorr&) = delete;
    virtual ~ScatteringCorr();

    virtual const std::string& GetName() const = 0;
    virtual const std::string& GetClassName() const = 0;
    // Brings the factors up to date: one per reflection of the data object,
    // in its reflection order, active or not.
    virtual void CalcCorr() const = 0;

    // CalcCorr, then the factors. A failure of the data object (no crystal,
    // no reflections, no wavelength) passes through and leaves the previous
    // factors and clock.
    const QuorVector<float>& GetCorr() const;
    // Time of the last calculation of the factors.
    const RefinableObjClock& GetClockCorr() const { return mClockCorr; }

protected:
    const ScatteringData* mpData;
    mutable QuorVector<float> mCorr;
    mutable RefinableObjClock mClockCorr;
};

// Lorentz factor of a powder pattern, 1 / sin(2 theta).
//
// A reflection that cannot be reached (theta at or beyond 90 degrees: the
// data object marks one whose lambda x sin(theta)/lambda exceeds 1 with
// theta = pi) or whose factor is not finite gets 0: it adds nothing.
class LorentzCorr : public ScatteringCorr {
public:
    explicit LorentzCorr(const ScatteringData& data);
    const std::string& GetName() const override;
    const std::string& GetClassName() const override;
    void CalcCorr() const override;
};

// Polarisation factor (1 + A cos^2(2 theta)) / (1 + A), with
// A = (1 - f) / (1 + f) from the beam's linear polarisation rate f.
class PolarizationCorr : public ScatteringCorr {
public:
    explicit PolarizationCorr(const ScatteringData& data);
    const std::string& GetName() const override;
    const std::string& GetClassName() const override;
    // Also recomputes when A moved by at least a relative 1e-4.
    void CalcCorr() const override;

protected:
    // A of the last calculation.
    mutable float mPolarAfactor = 1.0f;
};

// Slit-aperture factor 1 / sin(theta); unreachable reflections (theta beyond
// 90 degrees) and factors that are not finite give 0, as for LorentzCorr.
class PowderSlitApertureCorr : public ScatteringCorr {
public:
    explicit PowderSlitApertureCorr(const ScatteringData& data);
    const std::string& GetName() const override;
    const std::string& GetClassName() const override;
    void CalcCorr() const override;
};

} // namespace Kestrix

#endif
