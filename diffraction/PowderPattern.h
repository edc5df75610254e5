#ifndef KESTRIX_DIFFRACTION_POWDERPATTERN_H
#define KESTRIX_DIFFRACTION_POWDERPATTERN_H

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "diffraction/PowderPatternComponent.h"
#include "diffraction/Radiation.h"
#include "framework/ObjRegistry.h"
#include "framework/QuorMatrix.h"
#include "framework/QuorVector.h"
#include "framework/RefinableObj.h"
#include "framework/RefinableObjClock.h"

namespace Kestrix {

// One observed (or simulated) powder pattern on an equidistant 2theta grid,
// with everything that makes its calculated counterpart: its radiation, its
// components (backgrounds and crystalline phases, owned), one scale factor
// per component, three 2theta corrections, excluded regions and an upper
// limit of sin(theta)/lambda that restricts all work to the leading points.
//
// The optimiser judges it by four cost functions, R and Rw of the profile and
// of integration intervals, each at the best-fitting scale factors. They run
// at every trial, so the summation is redone only when a component, a scale
// factor or the active range changed, and the fits update the calculated
// intensities in place.
//
// Angles are held in radians. The calculated pattern is a cache: readers are
// const and bring it up to date.
// Bodies in diffraction/PowderPattern{,RFactors,Import,IntegratedR}.cpp and persistence/PowderPatternXML.cpp.
class PowderPattern : public RefinableObj {
public:
    // Empty grid, default radiation, no components; joins gPowderPatternRegistry
    // and gTopRefinableObjRegistry.
    PowderPattern();
    PowderPattern(const PowderPattern&) = delete;
    PowderPattern& operator=(const PowderPattern&) = delete;
    // Deletes the components; leaves the registries.
    ~PowderPattern() override;

    const std::string& GetClassName() const override;

    // Components.
    // Appends component, which the pattern then owns; a scalable one gets the
    // parameter "Scale_" + its name. The pattern holds at most 20 components;
    // a 21st, a component already in this pattern or one that belongs to
    // another pattern is refused with KestrixException, nothing changed.
    void AddComponent(PowderPatternComponent& component);
    // Called by a component of this pattern that is being destroyed: it leaves
    // the components, its scale factor goes and the later ones move down.
    void ComponentDestroyed(PowderPatternComponent& component);
    long GetComponentCount() const { return mPowderPatternComponentRegistry.GetCount(); }
    // std::out_of_range outside the list.
    PowderPatternComponent& GetComponent(long i);
    const PowderPatternComponent& GetComponent(long i) const;
    ObjRegistry<PowderPatternComponent>& GetComponentRegistry() { return mPowderPatternComponentRegistry; }
    const ObjRegistry<PowderPatternComponent>& GetComponentRegistry() const { return mPowderPatternComponentRegistry; }
    // Scale-table entry i (the scale factor of component i).
    float GetScaleFactor(long i) const { return mScaleFactor(i); }

    // Hands the sin(theta)/lambda limit to every component, then prepares it.
    void Prepare() override;
    // Stored only; reaches the components at the next Prepare.
    virtual void SetMaxSinThetaOvLambda(float limit);
    float GetMaxSinThetaOvLambda() const { return mMaxSinThetaOvLambda; }
    // The parameters "2Theta0", "2ThetaDispl", "2ThetaTransp".
    virtual void InitRefParList();

    // Grid and data.
    // min and step in radians; a step that is not positive or values that are
    // not finite throw KestrixException, nothing changed.
    void Set2ThetaGrid(float min, float step, unsigned int count);
    // obs must have one value per point (else a line on standard output and
    // KestrixException, nothing changed); sigma = sqrt(|obs|), weights
    // 1/sigma^2 with the 0.001 floor; the integration intervals are rebuilt
    // at their next use.
    void SetPowderPatternObs(const QuorVector<float>& obs);
    void SetSigmaToSqrtIobs();
    // weight = 1/sigma^2, a sigma below minRelativeSigma x the largest
    // counting as that value; all sigmas 0 give weights 1.
    void SetWeightToInvSigmaSq(float minRelativeSigma);
    // Radians; kept sorted by their minimum.
    void AddExcludedRegion(float min2Theta, float max2Theta);
    long GetExcludedRegionCount() const { return mExcludedRegionMin2Theta.size(); }
    const QuorVector<float>& GetExcludedRegionMin() const { return mExcludedRegionMin2Theta; }
    const QuorVector<float>& GetExcludedRegionMax() const { return mExcludedRegionMax2Theta; }

    unsigned int GetPointCount() const { return mNbPoint; }
    float Get2ThetaMin() const { return m2ThetaMin; }
    float Get2ThetaStep() const { return m2ThetaStep; }
    // One step beyond the last point.
    float Get2ThetaMax() const;
    const QuorVector<float>& GetObservedPattern() const { return mPowderPatternObs; }
    const QuorVector<float>& GetSigma() const { return mPowderPatternSigma; }
    const QuorVector<float>& GetWeight() const { return mPowderPatternWeight; }
    // CalcPowderPattern, then the calculated intensities.
    const QuorVector<float>& GetCalculatedPattern() const;
    // Sum of the non-scalable components (empty without any), as of the last summation.
    const QuorVector<float>& GetBackgroundSum() const { return mPowderPatternBackgroundCalc; }
    const Radiation& GetRadiation() const { return mRadiation; }
    Radiation& GetRadiation() { return mRadiation; }
    // First wavelength of the radiation (A).
    float GetWavelength() const;
    const RefinableObjClock& GetGridClock() const { return mClockGrid; }
    const RefinableObjClock& Get2ThetaCorrClock() const { return mClock2ThetaCorr; }
    const RefinableObjClock& GetClockCalc() const { return mClockPowderPatternCalc; }

    // Forwarded to the radiation.
    void SetRadiationType(int type);
    void SetWavelength(float lambda);
    void SetWavelengthByName(const std::string& name, float alpha2Alpha1Ratio = 0.5f);

    // Positions.
    // Observed position of a reflection whose ideal position is ttheta:
    // ttheta + zero + displacement / cos(ttheta / 2) + transparency x sin(ttheta).
    float Get2ThetaCorr(float ttheta) const;
    // Grid point at or below the corrected position: (Get2ThetaCorr(ttheta) -
    // 2theta min) / step, computed in single precision and truncated toward
    // zero. May lie before 0 or beyond the grid: callers clamp.
    long GetPointIndex(float ttheta) const;

    // Calculation.
    // Sums the components at the current scale factors (only when stale).
    void CalcPowderPattern() const;
    // Number of leading points below the sin(theta)/lambda limit.
    void UpdateActivePointCount() const;
    unsigned int GetActivePointCount() const { return mNbPointUsed; }
    const RefinableObjClock& GetClockActivePointCount() const { return mClockNbPointUsed; }

    // 0 "Best R", 1 "Best Rw", 2 "Best R, integrated", 3 "Best Rw,integrated".
    // Another id: the "Not Found !" line on standard output and KestrixException.
    // A crystalline phase whose cell has no real volume gives kInvalidCellCost.
    int GetCostFunctionCount() const override;
    const std::string& GetCostFunctionName(int id) const override;
    const std::string& GetCostFunctionDescription(int id) const override;
    // Fits the scale factors, then the R factor; leaves the fitted scales.
    float GetCostFunctionValue(int id) override;

    // Profile R factors at the current scale factors, over the included points
    // (active, not excluded). Without observed data (or weights) for the
    // active points they throw KestrixException; with nothing observed (a zero
    // denominator) or a value that is not finite they give 1.
    float GetR() const;
    float GetRw() const;
    // Joint least-squares fit of the scale factors of the scalable components
    // against obs - background. Nothing to fit (no scalable component) or a
    // system without a finite solution keeps the scale factors.
    void FitScaleFactorForR();
    void FitScaleFactorForRw();

    // Integrated R factors (intervals of the crystalline phases' reflections).
    void PrepareIntegratedR() const;
    float GetIntegratedR() const;
    float GetIntegratedRw() const;
    void FitScaleFactorForIntegratedR();
    void FitScaleFactorForIntegratedRw();

    // One least-squares function: calculated against observed, with the weights.
    int GetLSQFunctionCount() const override;
    const QuorVector<float>& GetLSQCalc(int id) const override;
    const QuorVector<float>& GetLSQObs(int id) const override;
    const QuorVector<float>& GetLSQWeight(int id) const override;

    // All scale factors of the pattern in one gene group, the 2theta
    // corrections in another.
    void FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup) override;

    // Text listing: name, header, one line per point (2theta in degrees, obs,
    // sigma, calc, weight). Runs no summation; values not held are written as 0.
    void PrintObsCalc(std::ostream& os) const;

    WXRefinableObj* WXCreate(wxWindow* parent) override;

    // The "PowderPattern" element of the working-set files, with its
    // radiation, its components (each followed by the element that adds it
    // with its scale), its observed points and its excluded regions.
    void WriteXML(std::ostream& os, int depth) const override;
    void ReadXML(std::istream& is, const XMLQuorTag& tag) override;

    // Imports of pattern files: grid, observed intensities, sigma, weights.
    // The file is read whole and checked before the pattern changes: a file
    // that cannot be opened, a number that cannot be read, a file that ends
    // early or a header giving no usable grid throw KestrixException naming
    // the file (and the line) and leave the pattern as it was. Header lines
    // of any length are skipped.
    void ImportPowderPatternFullprof(const std::string& fileName);
    void ImportPowderPatternPSI_DMC(const std::string& fileName);
    void ImportPowderPatternILL_D1AD2B(const std::string& fileName);
    void ImportPowderPatternXdd(const std::string& fileName);
    void ImportPowderPatternSietronicsCPI(const std::string& fileName);
    void ImportPowderPattern2ThetaObsSigma(const std::string& fileName, int nbHeaderLines = 0);
    void ImportPowderPattern2ThetaObs(const std::string& fileName, int nbHeaderLines = 0);

protected:
    // Shared by the profile and integrated fits.
    // Registry indices of the scalable components into mScalableComponentIndex;
    // sizes the normal matrix, right-hand side and solution to n.
    void BuildScalableIndex();
    // Solves mFitNormalMatrix x = mFitRhs, then for each scalable component
    // adds c_j x (x_j - s_j) to the calculated intensities over the active
    // points, stores s_j = x_j, ticks the scale clock and then the calculation
    // clock. A system without a finite solution changes nothing.
    void SolveAndApplyScaleFactors();
    // The solution of mFitNormalMatrix x = mFitRhs into mFitSolution; false
    // when the system has no finite solution.
    bool SolveScaleFactors();
    // The calculated intensities over the active points from the components
    // at the current scale factors.
    void ResumCalculatedPattern() const;
    // Each component's calculated pattern and the scale it is summed at (1
    // for those that are not scaled).
    void ComponentsAtTheirScales(std::vector<const float*>& c, std::vector<double>& s) const;
    // The profile fit (caller names it in errors) and the integrated fit,
    // weighted for Rw.
    void FitProfileScaleFactors(const char* caller, bool weighted);
    // The profile fit, then R (Rw if weighted) summed in the same pass that
    // re-sums the fitted pattern: the value of GetR() or GetRw() after
    // FitProfileScaleFactors.
    float FitProfileScaleFactorsAndR(const char* caller, bool weighted);
    // The normal equations of the profile fit over the included points.
    void FillProfileFit(bool weighted);
    void FitIntegratedScaleFactors(bool weighted);
    // The calculated vector of component i (as of its last calculation).
    const QuorVector<float>& GetComponentCalc(long i) const
    {
        return mPowderPatternComponentRegistry.GetByIndex(i).mCalcPattern;
    }
    // sqrt(num / den) in double precision; 1 when den is not positive or the
    // quotient not finite, so that a cost is never NaN.
    static float RatioToRFactor(double num, double den);
    // Throws KestrixException unless obs (and, for withWeight, the weights)
    // hold the active points.
    void CheckObservedData(const char* caller, bool withWeight) const;

    // Included points: the active ones outside the excluded regions, as
    // half-open index ranges in increasing order.
    const std::vector<std::pair<long, long>>& GetIncludedRanges() const;

    // Stores an imported grid with its data, weights 1/sigma^2, ticks the grid
    // clock, resets the integration clock and reports the import.
    void StoreImportedPattern(float min, float step, QuorVector<float>& obs, QuorVector<float>* sigma,
                              bool resizeCalc);

    mutable QuorVector<float> mPowderPatternCalc;
    mutable QuorVector<float> mPowderPatternBackgroundCalc;
    QuorVector<float> mPowderPatternObs;
    QuorVector<float> mPowderPatternSigma;
    QuorVector<float> mPowderPatternWeight;
    float m2ThetaMin = 0.0f;
    float m2ThetaStep = 0.0f;
    unsigned int mNbPoint = 0;
    Radiation mRadiation;
    RefinableObjClock mClockGrid;
    mutable RefinableObjClock mClockPowderPatternCalc;
    RefinableObjClock mClock2ThetaCorr;
    RefinableObjClock mClockScaleFactor;
    // Sorted by minimum; radians.
    QuorVector<float> mExcludedRegionMin2Theta;
    QuorVector<float> mExcludedRegionMax2Theta;
    float m2ThetaZero = 0.0f;
    float m2ThetaDisplacement = 0.0f;
    float m2ThetaTransparency = 0.0f;
    ObjRegistry<PowderPatternComponent> mPowderPatternComponentRegistry;
    // Exactly 20 entries, never reallocated: the scale parameters point into it.
    QuorVector<float> mScaleFactor;

    // Working storage of the scale fits.
    QuorVector<int> mScalableComponentIndex;
    QuorMatrix<float> mFitNormalMatrix;
    QuorMatrix<float> mFitRhs;
    QuorMatrix<float> mFitSolution;

    // Integration intervals (inclusive point indices) and their integrated
    // observed intensities and weights.
    mutable QuorVector<long> mIntegrationFirst;
    mutable QuorVector<long> mIntegrationLast;
    mutable QuorVector<float> mIntegratedObs;
    mutable QuorVector<float> mIntegratedWeight;
    // Reset to 0 by SetPowderPatternObs, the imports and AddExcludedRegion.
    mutable RefinableObjClock mClockIntegration;

    float mMaxSinThetaOvLambda = 10.0f;
    mutable unsigned int mNbPointUsed = 0;
    mutable RefinableObjClock mClockNbPointUsed;

private:
    // Steps of ReadXML: a correction's "Par", the element that adds a
    // component read just before (taking it out of pending), an excluded
    // region and the observed points.
    void ReadXMLCorrectionPar(std::istream& is, const XMLQuorTag& tag);
    void ReadXMLComponentEntry(const XMLQuorTag& tag, std::vector<std::unique_ptr<PowderPatternComponent>>& pending);
    void ReadXMLExcludedRegion(std::istream& is, const XMLQuorTag& tag);
    void ReadXMLObservedPoints(std::istream& is, const XMLQuorTag& tag);

    // Cache of GetIncludedRanges.
    mutable std::vector<std::pair<long, long>> mIncludedRanges;
};

// Every powder pattern ("List of all PowderPattern objects").
KESTRIX_DECLARE_OBJREGISTRY(PowderPattern, gPowderPatternRegistry);

} // namespace Kestrix

#endif
