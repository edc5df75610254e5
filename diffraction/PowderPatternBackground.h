#ifndef KESTRIX_DIFFRACTION_POWDERPATTERNBACKGROUND_H
#define KESTRIX_DIFFRACTION_POWDERPATTERNBACKGROUND_H

#include <iosfwd>
#include <string>

#include "diffraction/PowderPatternComponent.h"
#include "framework/QuorVector.h"
#include "framework/RefinableObjClock.h"

namespace Kestrix {

// Background of a powder pattern, interpolated between points (2theta,
// intensity) given by the user; each intensity is a refinable parameter
// "Background_Point_<i>" (fixed at creation). The pattern adds it unscaled.
//
// Interpolation 0 is linear, the first and last segments extended beyond the
// points; 1 is a cubic spline through the points, constant beyond them. The
// points are used in order of 2theta whatever their stored order. With one
// point the background is that constant, with none it is 0.
// Bodies in diffraction/PowderPatternBackground.cpp and persistence/PowderPatternBackgroundXML.cpp.
class PowderPatternBackground : public PowderPatternComponent {
public:
    // Linear, no points, not scalable.
    PowderPatternBackground();
    ~PowderPatternBackground() override;

    const std::string& GetClassName() const override;

    // Reads a background point file: pairs "2theta(degrees) intensity"
    // separated by any white space. The file is read whole first: a file that
    // cannot be opened, a value that is not a number or a pair left
    // incomplete throws KestrixException naming the file (and the line) and
    // leaves the background as it was. Otherwise the points and their
    // parameters are replaced, and the count is reported to the user.
    void ImportUserBackground(const std::string& fileName);

    void SetPowderPattern(PowderPattern& pattern) override;
    const QuorVector<float>& GetCalculatedPattern() const override;
    // Throws KestrixException when the background belongs to no pattern.
    void CalcPowderPattern() const override;
    // A background has no reflections: both null.
    void GetIntegrationLimits(const QuorVector<long>*& first, const QuorVector<long>*& last) const override;
    // No effect.
    void SetMaxSinThetaOvLambda(float limit) override;
    // Nothing to prepare.
    void Prepare() override;

    // All the background's parameters in one gene group.
    void FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup) override;
    WXRefinableObj* WXCreate(wxWindow* parent) override;
    // The "PowderPatternBackground" element, written without the line end
    // after its end tag (the pattern's element writes it).
    void WriteXML(std::ostream& os, int depth) const override;
    void ReadXML(std::istream& is, const XMLQuorTag& tag) override;

    // 0 linear, 1 spline.
    int GetInterpolation() const { return mInterpolation; }
    int GetPointCount() const { return mNbPoint; }
    // Radians, in stored order.
    const QuorVector<float>& GetPoint2Theta() const { return mPoint2Theta; }
    const QuorVector<float>& GetPointIntensity() const { return mPointIntensity; }
    const RefinableObjClock& GetClockPoints() const { return mClockPoints; }

protected:
    // Replaces the points and their parameters (fixed as given by fixed, or
    // all fixed when fixed is null) and ticks the points clock.
    void SetPoints(const QuorVector<float>& twoTheta, const QuorVector<float>& intensity,
                   const QuorVector<bool>* fixed = nullptr);

    int mInterpolation = 0;
    int mNbPoint = 0;
    QuorVector<float> mPoint2Theta;
    // Each element is the value of one parameter: never resized but by SetPoints.
    QuorVector<float> mPointIntensity;
    RefinableObjClock mClockPoints;
    // Interpolation used by the last calculation (a change recomputes).
    mutable int mLastInterpolation = -1;
};

} // namespace Kestrix

#endif
