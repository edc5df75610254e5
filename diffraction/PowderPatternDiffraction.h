#ifndef KESTRIX_DIFFRACTION_POWDERPATTERNDIFFRACTION_H
#define KESTRIX_DIFFRACTION_POWDERPATTERNDIFFRACTION_H

#include <iosfwd>
#include <string>

#include "diffraction/PowderPatternComponent.h"
#include "diffraction/ScatteringCorr.h"
#include "diffraction/ScatteringData.h"
#include "diffraction/TextureMarchDollase.h"
#include "framework/QuorMatrix.h"
#include "framework/QuorVector.h"
#include "framework/RefObjOpt.h"
#include "framework/RefinableObjClock.h"
#include "framework/WindowHooks.h"

namespace Kestrix {

class PowderPattern;
class Radiation;

// Choices of the option "Profile Type".
enum PowderProfileType : int { PROFILE_GAUSSIAN = 0, PROFILE_LORENTZIAN = 1, PROFILE_PSEUDO_VOIGT = 2 };

// The crystalline phase of a powder pattern: one crystal seen through the
// pattern's radiation and 2theta grid. As a ScatteringData it generates the
// crystal's reflections and their structure factors; as a component it gives
// the pattern its calculated profile, |F|^2 x multiplicity x corrections
// spread over the grid with a sampled peak profile (twice, as a doublet, for
// an X-ray tube), and an integration interval per reflection.
//
// Everything is cached behind change clocks: a trial that moves atoms only
// recomputes the structure factors, the intensities and the sum of the
// sampled profiles; the corrections and the profile matrix stay.
// Bodies in diffraction/PowderPatternDiffraction.cpp and persistence/PowderPatternDiffractionXML.cpp.
class PowderPatternDiffraction : public ScatteringData, public PowderPatternComponent {
public:
    // Pseudo-Voigt, U = V = 0, W = 3e-5 rad^2, Eta0 = 0.5, Eta1 = 0, width
    // factor 5, scalable, imaginary scattering ignored; no crystal, no pattern.
    PowderPatternDiffraction();
    // Copies the profile type, the width factor and U, V, W, Eta0, Eta1 only:
    // no crystal, no reflections, no profile parameters, a texture without
    // phases, not scalable, no pattern. Until it joins a pattern the copy
    // reads its radiation from the pattern of old, so that its structure
    // factors can be computed.
    PowderPatternDiffraction(const PowderPatternDiffraction& old);
    PowderPatternDiffraction& operator=(const PowderPatternDiffraction&) = delete;
    ~PowderPatternDiffraction() override;

    PowderPatternDiffraction* Clone() const override;
    const std::string& GetClassName() const override;
    // The parent pattern's radiation (for a copy not yet in a pattern, that
    // of the original's pattern); KestrixException when there is none.
    const Radiation& GetRadiation() const override;
    // Withdraws from the previous crystal, and the next Prepare generates
    // the reflections of the new one.
    void SetCrystal(Crystal& crystal) override;

    void SetPowderPattern(PowderPattern& pattern) override;
    // Its crystal destroyed, the phase regenerates its reflections for the
    // next crystal; the original's pattern destroyed, a copy has no
    // radiation until it joins a pattern.
    void UsedObjectDestroyed(RefinableObj& obj) override;
    const QuorVector<float>& GetCalculatedPattern() const override;
    // Needs a crystal, reflections and a pattern; a beam neither
    // monochromatic nor from an X-ray tube throws KestrixException.
    void CalcPowderPattern() const override;
    // Per reflection, the points within 2 FWHM of its (corrected) position;
    // the indices may lie outside the pattern (the pattern clamps them).
    // Both null while the phase has no reflections.
    void GetIntegrationLimits(const QuorVector<long>*& first, const QuorVector<long>*& last) const override;
    void SetMaxSinThetaOvLambda(float limit) override;
    // Generates the reflections when the crystal's space group or lattice,
    // the wavelength or the pattern's grid changed since the last generation
    // (or none was made for this crystal yet).
    void Prepare() override;
    // A change of the approximation flag recomputes the profiles (half as
    // wide during a run).
    void StartOptimization(bool allowApproximations, bool enableRestraints) override;
    void FinishOptimization() override;
    // All the phase's own parameters share one gene group.
    void FillGeneGroups(RefinableObj& list, QuorVector<unsigned int>& groups, unsigned int& firstGroup) override;
    // Builds the phase's window through the installed PowderWindowHooks.
    WXRefinableObj* WXCreate(wxWindow* parent) override;
    // The "PowderPatternCrystal" element, written without the line end after
    // its end tag (the pattern's element writes it); its crystal is found by
    // name among the registered crystals.
    void WriteXML(std::ostream& os, int depth) const override;
    void ReadXML(std::istream& is, const XMLQuorTag& tag) override;

    // Symmetry-unique reflections up to half the pattern's 2theta max.
    virtual void GenerateHKL();
    // |F|^2 x multiplicity x corrections of the active reflections.
    virtual void CalcReflectionIntensities() const;
    // The option "Profile Type" and the parameters U, V, W, Eta0, Eta1.
    virtual void InitRefParList();
    // Lorentz x polarisation (X-rays only) x slit aperture x texture (when it
    // has phases).
    void CalcIntensityCorrection() const;
    // Samples the profile of every reflection on the grid. A grid without a
    // positive step, or a profile matrix too large to hold, throws
    // KestrixException; so does a profile type without a shape.
    void CalcProfileMatrix() const;

    RefObjOpt& GetProfileTypeOption() { return mOptProfileType; }
    const RefObjOpt& GetProfileTypeOption() const { return mOptProfileType; }
    TextureMarchDollase& GetTexture() { return mCorrTextureMarchDollase; }
    const TextureMarchDollase& GetTexture() const { return mCorrTextureMarchDollase; }
    float GetProfileWidthFactor() const { return mFullProfileWidthFactor; }
    float GetU() const { return mU; }
    float GetV() const { return mV; }
    float GetW() const { return mW; }
    float GetEta0() const { return mEta0; }
    float GetEta1() const { return mEta1; }
    // Width law: full width at half maximum (radians of 2theta) of a
    // reflection at the Bragg angle theta.
    float GetFwhm(float theta) const;

protected:
    // The parent's grid; KestrixException without a parent.
    const PowderPattern& GetParent() const;
    // Adds intensity x profile row `row`, centred on grid point `point`, to
    // the calculated pattern; the points outside the pattern are skipped.
    void PlaceProfile(long row, float intensity, long point) const;

    RefinableObjClock mClockProfilePar;
    mutable RefinableObjClock mClockIntensityCorr;
    mutable RefinableObjClock mClockProfileCalc;
    mutable RefinableObjClock mClockIntensityCalc;
    RefObjOpt mOptProfileType;
    // A profile extends over +/- this many FWHM of the highest-angle reflection.
    float mFullProfileWidthFactor = 5.0f;
    // Width coefficients (rad^2) and pseudo-Voigt mixing.
    float mU = 0.0f, mV = 0.0f, mW = 3e-5f;
    float mEta0 = 0.5f, mEta1 = 0.0f;
    mutable QuorVector<float> mIntensityCorr;
    LorentzCorr mCorrLorentz;
    PolarizationCorr mCorrPolar;
    PowderSlitApertureCorr mCorrSlitAperture;
    TextureMarchDollase mCorrTextureMarchDollase;
    mutable QuorVector<float> mIhklCalc;
    // One row of 2n + 1 samples per reflection; column k is the profile at
    // grid point A(i) - n + k.
    mutable QuorMatrix<float> mSavedPowderReflProfile;
    mutable long mSavedPowderReflProfileNbPoint = 0;
    mutable QuorVector<long> mIntegratedReflMin, mIntegratedReflMax;

private:
    void InitOptions();
    // Withdraws from the pattern whose radiation a copy used.
    void LeaveRadiationSource();

    // The reflections must be generated for a new crystal, whatever the
    // clocks say.
    bool mNeedHKLGeneration = true;
    // Pattern whose radiation a copy uses until it joins a pattern itself.
    const PowderPattern* mpRadiationSource = nullptr;
    // Grid point of each reflection's peak, or of its two tube lines
    // (2 per reflection), with the corrections of the pattern: they change
    // with the profile matrix or the beam.
    mutable QuorVector<long> mPeakPoint;
    mutable RefinableObjClock mClockPeakPoint;
    // Beam settings the peak points were placed for: the window edits the
    // tube values in place, without a clock.
    mutable int mLastSpectrum = -1;
    mutable float mLastDeltaLambda = 0;
    mutable float mLastTubeRatio = 0;
};

} // namespace Kestrix

#endif
