#ifndef KESTRIX_DIFFRACTION_DIFFRACTIONDATASINGLECRYSTAL_H
#define KESTRIX_DIFFRACTION_DIFFRACTIONDATASINGLECRYSTAL_H

#include <iosfwd>
#include <string>

#include "diffraction/Radiation.h"
#include "diffraction/ScatteringData.h"
#include "framework/ObjRegistry.h"
#include "framework/QuorVector.h"
#include "framework/RefObjOpt.h"
#include "framework/RefinableObjClock.h"

namespace Kestrix {

class Crystal;

// One set of single-crystal data: reflections of one crystal with observed
// intensities, their sigmas and weights, and the beam they were measured
// with. It computes Icalc = scale x |F|^2 and offers the optimiser the
// unweighted and weighted R factors on intensities, each at the scale that
// minimises it. Without observed data it simulates the crystal's
// intensities for a generated list.
//
// With the option "Twinning correction" on, the R factors compare sums over
// groups of reflections of (nearly) equal sin(theta)/lambda instead of
// single reflections.
// Bodies in this header's .cpp, SingleCrystalWindowHooks.cpp and persistence/DiffractionDataSingleCrystalXML.cpp.
class DiffractionDataSingleCrystal : public ScatteringData {
public:
    // No reflections, no crystal, scale 1, X-rays of 1 A.
    DiffractionDataSingleCrystal();
    // As the default constructor, attached to crystal.
    explicit DiffractionDataSingleCrystal(Crystal& crystal);
    // Reflections, crystal, radiation settings, observed and calculated
    // values, scale and option choice of old; the twinning groups and the
    // clocks start afresh. Registers like a new object.
    DiffractionDataSingleCrystal(const DiffractionDataSingleCrystal& old);
    DiffractionDataSingleCrystal& operator=(const DiffractionDataSingleCrystal&) = delete;
    // Leaves the registries; the crystal is not deleted.
    ~DiffractionDataSingleCrystal() override;

    DiffractionDataSingleCrystal* Clone() const override;
    const Radiation& GetRadiation() const override { return mRadiation; }
    Radiation& GetRadiation() { return mRadiation; }
    // Sorts the reflections (ScatteringData::SortReflections); Iobs, Sigma
    // and Weight follow their reflections when they described the list,
    // otherwise they become 100, 1 and 1 (a generated list of a data set
    // without observations). The returned permutation of the old list holds
    // a dropped (0 0 0) at its head and one entry per kept reflection after it.
    // An empty list stays empty.
    QuorVector<long> SortReflections(float maxTheta) override;

    // ScatteringData::GenHKLFullSpace; the new list has no observations:
    // every reflection gets Iobs 100, Sigma 1 and Weight 1 (the
    // has-observed-data flag is left as it was).
    void GenHKLFullSpace(float maxTheta, bool unique = false) override;

    const std::string& GetClassName() const override;
    // The data set's panel (WXDiffractionSingleCrystal), built by the window
    // library inside parent and remembered.
    WXRefinableObj* WXCreate(wxWindow* parent) override;

    // R factors over the active reflections (or the twinning groups), with
    // the Icalc present; none computes Icalc. A ratio whose denominator is 0
    // or that is not finite gives 1, so a cost is never NaN. Without observed
    // data they throw KestrixException.
    virtual float Rw() const;
    virtual float R() const;
    virtual float Chi2() const;
    // Multiply the scale (and Icalc) by the factor that minimises Rw or R. A
    // fit that cannot be made (denominator 0, a factor 0 or not finite)
    // keeps the scale.
    virtual void FitScaleFactorForRw();
    virtual void FitScaleFactorForR();
    // FitScaleFactorForR, then R.
    virtual float GetBestRFactor();
    // Sigma = sqrt(|Iobs|).
    virtual void SetSigmaToSqrtIobs();
    // Weight = 1/Sigma^2 where Sigma >= minRelativeSigma x max|Sigma|, else 0;
    // a sigma of 0 always gets weight 0.
    virtual void SetWeightToInvSigmaSq(float minRelativeSigma);
    // Listings on standard output.
    virtual void PrintObsData() const;
    virtual void PrintObsCalcData() const;
    // Not available for single-crystal data: throws KestrixException.
    virtual void SetUseOnlyLowAngleData(bool useOnlyLowAngle, unsigned long nbRefl = 0, float theta = 0);

    // 0 "Best R()", 1 "Best Rw()". Another id: the "Not Found !" message on
    // standard output and KestrixException.
    int GetCostFunctionCount() const override;
    const std::string& GetCostFunctionName(int id) const override;
    const std::string& GetCostFunctionDescription(int id) const override;
    float GetCostFunctionValue(int id) override;

    // One function: Icalc against Iobs with Weight (the id is not examined).
    int GetLSQFunctionCount() const override;
    const QuorVector<float>& GetLSQCalc(int id) const override;
    const QuorVector<float>& GetLSQObs(int id) const override;
    const QuorVector<float>& GetLSQWeight(int id) const override;

    // Forward to the own radiation (which is not a sub-object).
    virtual void SetRadiationType(int type);
    void SetWavelength(float lambda);
    void SetWavelengthByName(const std::string& name, float ratio = 0.5f);

    // Prints that the object has no parameters of its own ("Global Biso" is
    // ScatteringData's).
    virtual void InitRefParList();
    // Declares "Twinning correction" ("None", "Sum metrically equivalent reflections").
    void InitOptions();

    // Icalc brought up to date.
    const QuorVector<float>& GetIcalc() const;
    const QuorVector<float>& GetIobs() const { return mIobs; }
    const QuorVector<float>& GetSigma() const { return mSigma; }
    const QuorVector<float>& GetWeight() const { return mWeight; }
    // One weight per reflection, else KestrixException (nothing changed).
    void SetWeight(const QuorVector<float>& weight);
    float GetScaleFactor() const { return mScaleFactor; }
    bool HasObservedData() const { return mHasObservedData; }

    // Reflection files: "h k l Iobs" records, or "h k l Iobs sigma" records
    // after nbHeaderLines lines; exactly nbRefl records are read, in any
    // layout of white space. The data are read and checked whole before the
    // object changes: a count <= 0, a file that cannot be opened, a missing
    // or malformed record throw KestrixException naming the file (and the
    // record) and leave the object as it was. The crystal must be attached;
    // the list ends sorted by sin(theta)/lambda.
    void ImportHklIobs(const std::string& fileName, int nbRefl);
    void ImportHklIobsSigma(const std::string& fileName, int nbRefl, int nbHeaderLines = 0);
    // Replaces the list by these observed reflections (all vectors of the
    // same size, else KestrixException); weights 0, multiplicities 1, not
    // sorted. The crystal must be attached (unless the list is empty).
    void SetHklIobsSigma(const QuorVector<long>& h, const QuorVector<long>& k, const QuorVector<long>& l,
                         const QuorVector<float>& iobs, const QuorVector<float>& sigma);
    // Text table of every reflection (Iobs column only with observed data).
    // A file that cannot be written throws KestrixException.
    void WriteReflectionTable(const std::string& fileName) const;

    // The "DiffractionDataSingleCrystal" element of the working-set files;
    // its crystal is found by name among the registered crystals.
    void WriteXML(std::ostream& os, int depth) const override;
    void ReadXML(std::istream& is, const XMLQuorTag& tag) override;

protected:
    // Icalc = scale x |F|^2 (and the group sums), when |F|^2, the scale, the
    // grouping or the option changed.
    void CalcIcalc() const;
    // Groups of the active reflections of nearly equal sin(theta)/lambda,
    // rebuilt when the list, the active count or sin(theta)/lambda changed.
    void PrepareTwinningCorrection() const;

    bool mHasObservedData = false;
    QuorVector<float> mIobs;
    QuorVector<float> mSigma;
    QuorVector<float> mWeight;
    mutable QuorVector<float> mIcalc;
    float mScaleFactor = 1.0f;
    mutable RefinableObjClock mClockIcalc;
    RefinableObjClock mClockScaleFactor;
    // Twinning groups: per group, the sums of Iobs and Icalc, the weight
    // 1 / sum of Sigma^2 and the index one past its last reflection.
    RefObjOpt mTwinningOption;
    mutable QuorVector<float> mGroupIobs;
    mutable QuorVector<float> mGroupIcalc;
    mutable QuorVector<float> mGroupWeight;
    mutable QuorVector<long> mGroupIndex;
    mutable RefinableObjClock mClockTwinning;
    Radiation mRadiation;

private:
    // The values the R factors compare: per reflection, or per group.
    struct Compared;
    Compared GetCompared() const;
    bool TwinningOn() const { return mTwinningOption.GetChoice() == 1; }
    // Multiplies scale and Icalc by s, unless s cannot be a scale.
    void ApplyScale(float s);
    // Replaces the list by validated observed data, putting everything back
    // if sorting fails.
    void StoreObservedData(const QuorVector<float>& h, const QuorVector<float>& k, const QuorVector<float>& l,
                           const QuorVector<float>& iobs, const QuorVector<float>& sigma,
                           const QuorVector<float>& weight, bool sort);
    void RegisterSelf();
};

// Every single-crystal data set ("Global DiffractionDataSingleCrystal Registry").
KESTRIX_DECLARE_OBJREGISTRY(DiffractionDataSingleCrystal, gDiffractionDataSingleCrystalRegistry);

} // namespace Kestrix

#endif
