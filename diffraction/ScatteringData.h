#ifndef KESTRIX_DIFFRACTION_SCATTERINGDATA_H
#define KESTRIX_DIFFRACTION_SCATTERINGDATA_H

#include <iostream>
#include <vector>

#include "framework/QuorVector.h"
#include "framework/RefinableObj.h"
#include "framework/RefinableObjClock.h"
#include "structure/ReflectionData.h"
#include "structure/ScatteringComponentList.h"

namespace Kestrix {

class Crystal;
class Radiation;
class SpaceGroup;

// Base of everything that computes diffraction from one crystal: the list of
// reflections with their multiplicities and places in reciprocal space, and
// the structure factors of the crystal for them. RefinableObj is a virtual
// base, so that a class that is also a powder-pattern component shares one.
//
// The calculation is a chain of cached steps: each runs only when one of its
// input clocks is newer than its own result's clock, and the crystal's
// scattering components are compared with the copy kept from the last run.
// The results are caches, so the read operations are const. The scattering
// powers read the reflections through ReflectionData.
// Bodies in diffraction/ScatteringData.cpp and ScatteringDataStructureFactor.cpp.
class ScatteringData : virtual public RefinableObj, public ReflectionData {
public:
    // Empty list, no crystal, Global Biso 0, active limit 10 1/A.
    ScatteringData();
    // The same crystal (not a copy), flags, limit, Global Biso, reflections
    // and multiplicities; everything computed is recomputed on demand.
    ScatteringData(const ScatteringData& old);
    ScatteringData& operator=(const ScatteringData&) = delete;
    ~ScatteringData() override;

    // A new copy of the object.
    virtual ScatteringData* Clone() const = 0;
    // Replaces the list by (h, k, l); multiplicities are left to the caller.
    virtual void SetHKL(const QuorVector<float>& h, const QuorVector<float>& k, const QuorVector<float>& l);
    // Every reflection with sin(theta)/lambda below sin(maxTheta)/lambda
    // (maxTheta in radians; <= 0 gives an empty list), sorted, without
    // (0 0 0) and systematic absences; with `unique`, equivalent reflections
    // are merged and counted in the multiplicities. No wavelength above
    // 0.01 A, no crystal, or more index triples than a list can hold throw
    // KestrixException before the list changes.
    virtual void GenHKLFullSpace(float maxTheta, bool unique = false);
    // The radiation in use.
    virtual const Radiation& GetRadiation() const = 0;
    // Withdraws from the previous crystal (sub-object, client), attaches
    // this one, and makes the next calculation start afresh.
    virtual void SetCrystal(Crystal& crystal);
    // A crystal destroyed before the data is forgotten: the data keep their
    // reflections, and every calculation then reports that there is no
    // crystal until SetCrystal gives another.
    void UsedObjectDestroyed(RefinableObj& obj) override;
    // Table of H K L, |F|^2, Re(F), Im(F), theta (degrees), sin(theta)/lambda.
    virtual void PrintStructureFactors(std::ostream& os = std::cout) const;
    // The approximation flag (tabulated sin/cos) follows allowApproximations
    // until FinishOptimization; a change of it makes the next calculation
    // start afresh.
    void StartOptimization(bool allowApproximations, bool enableRestraints) override;
    void FinishOptimization() override;
    // Nothing else changes until the active reflections are next counted.
    virtual void SetMaxSinThetaOvLambda(float max);
    // Rebuilds the arrays derived from H, K, L; every reflection active.
    virtual void RebuildHklArrays();
    // Sorts by increasing sin(theta)/lambda, drops (0 0 0) and, for
    // maxTheta > 0, the reflections at or beyond sin(maxTheta)/lambda.
    // Returns the sort permutation of the old list (with the dropped
    // (0 0 0) still at its head), cut to the new count.
    virtual QuorVector<long> SortReflections(float maxTheta);

    // Keeps, in order, the reflections that are not systematically absent;
    // returns their old indices.
    QuorVector<long> RemoveExtinctReflections();

    bool HasCrystal() const { return mpCrystal != nullptr; }
    // KestrixException when no crystal is attached.
    Crystal& GetCrystal();
    const Crystal& GetCrystal() const;

    int GetReflectionCount() const final { return mNbRefl; }
    const QuorVector<float>& GetH() const final { return mH; }
    const QuorVector<float>& GetK() const final { return mK; }
    const QuorVector<float>& GetL() const final { return mL; }
    const QuorVector<int>& GetMultiplicity() const { return mMultiplicity; }
    // Each brings sin(theta)/lambda up to date first. Without a crystal or
    // reflections that throws KestrixException; a wavelength not above 0
    // writes a message to standard output and throws std::domain_error,
    // leaving every array as it was.
    const QuorVector<float>& GetReflX() const;
    const QuorVector<float>& GetReflY() const;
    const QuorVector<float>& GetReflZ() const;
    const QuorVector<float>& GetSinThetaOverLambda() const final;
    // Radians.
    const QuorVector<float>& GetTheta() const;

    const RefinableObjClock& GetClockTheta() const { return mClockTheta; }
    const RefinableObjClock& GetClockNbReflUsed() const { return mClockNbReflUsed; }

    // Of GetRadiation: 0 neutron, 1 X-ray, 2 electron.
    int GetRadiationType() const final;
    // A copy of the radiation's wavelength vector (element 0 is used).
    QuorVector<float> GetWavelength() const final;

    // Ignore the imaginary part of the scattering factors; makes the next
    // calculation start afresh.
    void SetIgnoreImagScattFact(bool ignore);
    bool GetIgnoreImagScattFact() const { return mIgnoreImagScattFact; }
    float GetMaxSinThetaOvLambda() const { return mMaxSinThetaOvLambda; }
    // Number of leading reflections with sin(theta)/lambda not above the
    // maximum; only these are computed.
    int CountActiveReflections() const;

    float GetGlobalBiso() const { return mGlobalBiso; }

    // Structure factors of the active reflections (0 beyond them), one
    // element per reflection.
    const QuorVector<float>& GetStructureFactorReal() const;
    const QuorVector<float>& GetStructureFactorImag() const;
    const QuorVector<float>& GetStructureFactorSq() const;
    // Runs the chain of cached steps.
    void CalcStructureFactor() const;

protected:
    // Steps of the calculation that derived classes may extend.
    virtual void UpdateScatteringComponents() const;
    virtual void CalcSinThetaLambda() const;
    virtual void CalcResonantTerms() const;

    void CalcGeometricStructureFactor(const ScatteringComponentList& components, const SpaceGroup& spaceGroup,
                                      const QuorVector<long>& powerIndex, std::vector<QuorVector<float>>& rg,
                                      std::vector<QuorVector<float>>& ig, bool useApproximation) const;
    void CalcScatteringFactors() const;
    void CalcTemperatureFactors() const;
    void CalcGlobalTemperatureFactor() const;

    // Reflections.
    int mNbRefl = 0;
    QuorVector<float> mH, mK, mL;
    QuorVector<long> mIntH, mIntK, mIntL;
    QuorVector<float> mH2Pi, mK2Pi, mL2Pi;
    mutable QuorVector<float> mX, mY, mZ;
    QuorVector<int> mMultiplicity;
    mutable QuorVector<float> mSinThetaLambda;
    mutable QuorVector<float> mTheta;
    mutable QuorVector<float> mFhklCalcReal, mFhklCalcImag, mFhklCalcSq;

    Crystal* mpCrystal = nullptr;
    float mGlobalBiso = 0.0f;
    // Set while an optimisation that allows approximations runs.
    bool mUseFastLessPreciseFunc = false;
    bool mIgnoreImagScattFact = false;
    float mMaxSinThetaOvLambda = 10.0f;
    mutable int mNbReflUsed = 0;

    RefinableObjClock mClockHKL;
    mutable RefinableObjClock mClockTheta;
    mutable RefinableObjClock mClockNbReflUsed;

    // Structure-factor calculation.
    mutable const ScatteringComponentList* mpScattCompList = nullptr;
    mutable ScatteringComponentList mLastScattCompList;
    // Global power index -> compact index (0 where unused).
    mutable QuorVector<long> mScatteringPowerIndex;
    // Compact index -> global power index.
    mutable QuorVector<long> mScatteringPowerIndex2;
    mutable int mNbScatteringPower = 0;
    // Per power (compact order), per reflection.
    mutable std::vector<QuorVector<float>> mScatteringFactor;
    mutable std::vector<QuorVector<float>> mTemperatureFactor;
    mutable std::vector<QuorVector<float>> mRealGeomSF;
    mutable std::vector<QuorVector<float>> mImagGeomSF;
    // Per power.
    mutable QuorVector<float> mFprime, mFsecond;
    mutable QuorVector<float> mGlobalTemperatureFactor;

    mutable bool mAnomalousNeedRecalc = true;
    mutable bool mThermicFactNeedRecalc = true;
    mutable bool mScattFactNeedRecalc = true;
    mutable bool mGeomFhklCalcNeedRecalc = true;
    mutable bool mFhklCalcNeedRecalc = true;

    mutable RefinableObjClock mClockStructFactor;
    mutable RefinableObjClock mClockStructFactorSq;
    mutable RefinableObjClock mClockScattFactor;
    mutable RefinableObjClock mClockScattFactorResonant;
    mutable RefinableObjClock mClockGeomStructFact;
    mutable RefinableObjClock mClockThermicFact;
    RefinableObjClock mClockGlobalBiso;
    mutable RefinableObjClock mClockGlobalTemperatureFact;

private:
    void InitRefParList();
    // Merges equivalent reflections of the sorted list (GenHKLFullSpace).
    void MergeEquivalentReflections();
    // Marks everything computed from the crystal as stale.
    void ForgetCrystalResults();

    // Scratch of the calculation, kept to avoid allocating at every trial.
    mutable QuorVector<long> mComponentPowerIndex;
    mutable QuorVector<float> mCentringFactor;
};

} // namespace Kestrix

#endif
