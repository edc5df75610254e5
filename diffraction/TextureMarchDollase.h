#ifndef KESTRIX_DIFFRACTION_TEXTUREMARCHDOLLASE_H
#define KESTRIX_DIFFRACTION_TEXTUREMARCHDOLLASE_H

#include <functional>
#include <iosfwd>
#include <string>

#include "diffraction/ScatteringCorr.h"
#include "framework/ObjRegistry.h"
#include "framework/RefinableObj.h"
#include "framework/RefinableObjClock.h"
#include "framework/WindowHooks.h"

namespace Kestrix {

class ScatteringData;
class TextureMarchDollase;
class WXTexturePhaseMarchDollase;
class XMLQuorTag;

// One texture phase: the share of the sample whose crystallites have the
// preferred direction (H K L), with its March coefficient r (1: random,
// below 1: reflections along the direction enhanced, above 1: weakened).
// Bodies in diffraction/TextureMarchDollase.cpp and persistence/TextureMarchDollaseXML.cpp.
class TexturePhaseMarchDollase {
public:
    TexturePhaseMarchDollase(float fraction, float march, float h, float k, float l, TextureMarchDollase& texture);
    // The texture's parameters point into the phase.
    TexturePhaseMarchDollase(const TexturePhaseMarchDollase&) = delete;
    TexturePhaseMarchDollase& operator=(const TexturePhaseMarchDollase&) = delete;
    // Deletes the phase's window, if any.
    ~TexturePhaseMarchDollase();

    // The phases have no names of their own; listings of the phase registry
    // show the class name.
    const std::string& GetName() const;
    const std::string& GetClassName() const;

    float GetFraction() const { return mFraction; }
    float GetMarchCoeff() const { return mMarchCoeff; }
    float GetH() const { return mH; }
    float GetK() const { return mK; }
    float GetL() const { return mL; }
    TextureMarchDollase& GetTexture() const { return *mpTexture; }

    // The phase's row in the texture window, built by the installed
    // TextureWindowHooks (KestrixException without a window library).
    WXTexturePhaseMarchDollase* WXCreate(wxWindow* parent);
    WXTexturePhaseMarchDollase* WXGetWindow() const { return mpWindow; }
    void WXDestroy();
    // Forgets the window without deleting it (called by its destructor).
    void WXDetach() { mpWindow = nullptr; }

    // The "TexturePhaseMarchDollase" element, read and written by the
    // texture's; no line end after the end tag.
    void WriteXML(std::ostream& os, int depth) const;
    void ReadXML(std::istream& is, const XMLQuorTag& tag);

private:
    friend class TextureMarchDollase;

    float mFraction;
    float mMarchCoeff;
    float mH, mK, mL;
    // Length of (H K L) in orthonormal reciprocal coordinates, taken when an
    // optimisation starts.
    float mNorm = 0;
    TextureMarchDollase* mpTexture;
    // The best configuration so far: random moves are drawn around it.
    float mSavedFraction, mSavedMarchCoeff, mSavedH, mSavedK, mSavedL;
    WXTexturePhaseMarchDollase* mpWindow = nullptr;
};

// Preferred orientation after March and Dollase: an intensity correction per
// reflection, made of any number of texture phases; what the phases leave
// of the sample is random. Also a refinable object: the fraction, March
// coefficient and direction of each phase are its parameters, and its random
// move pulls them towards the best configuration found so far.
// Bodies in diffraction/TextureMarchDollase.cpp and persistence/TextureMarchDollaseXML.cpp.
class TextureMarchDollase : public ScatteringCorr, public RefinableObj {
public:
    // Corrects the reflections of data (which must have a crystal before the
    // correction or the moves are used); no phases.
    explicit TextureMarchDollase(const ScatteringData& data);
    TextureMarchDollase(const TextureMarchDollase&) = delete;
    TextureMarchDollase& operator=(const TextureMarchDollase&) = delete;
    // Deletes the phases.
    ~TextureMarchDollase() override;

    // "TextureMarchDollase", as correction and as refinable object alike.
    const std::string& GetName() const override;
    const std::string& GetClassName() const override;

    // Adds a phase with its five fixed parameters "Fraction_<n>",
    // "MarchCoeff_<n>", "H_<n>", "K_<n>", "L_<n>" (n its index), printing the
    // texture before and after. A value that is not finite, a fraction
    // outside 0..1 or a March coefficient outside 0.1..10 is refused with
    // KestrixException before anything changes.
    void AddPhase(float fraction, float march, float h, float k, float l);
    int GetPhaseCount() const;
    // std::out_of_range for a phase that does not exist.
    float GetFraction(int phase) const;
    float GetMarchCoeff(int phase) const;
    float GetH(int phase) const;
    float GetK(int phase) const;
    float GetL(int phase) const;
    ObjRegistry<TexturePhaseMarchDollase>& GetPhaseRegistry() { return mPhaseRegistry; }
    const ObjRegistry<TexturePhaseMarchDollase>& GetPhaseRegistry() const { return mPhaseRegistry; }
    // Ticked by every change of a phase parameter and by AddPhase.
    const RefinableObjClock& GetClockTexture() const { return mClockTexture; }

    // Cauchy-distributed moves centred on the best configuration, bounded by
    // the amplitude times each parameter's move step; only when "Intensities"
    // belongs to type. The parameters move by this rule alone.
    void ApplyRandomMove(float amplitude, const RefParType* type) override;
    // How far the phases are from the best configuration.
    virtual float GetTextureCost() const;
    // Frees the three direction parameters of a phase together when one of
    // them is free, and takes the phases' norms; then the base operation.
    void StartOptimization(bool allowApproximations, bool enableRestraints) override;
    // The current values become the centre of the following moves.
    void MarkNewBestConfiguration() override;
    // The texture's panel is built by its component's window: this returns
    // the current window and builds none.
    WXRefinableObj* WXCreate(wxWindow* parent) override;
    // The "TextureMarchDollase" element, written without the line end after
    // its end tag; reading adds its phases to those the texture has.
    void WriteXML(std::ostream& os, int depth) const override;
    void ReadXML(std::istream& is, const XMLQuorTag& tag) override;

protected:
    // Random part plus, per phase, the March-Dollase function averaged over
    // the directions equivalent to the phase's; recomputed when a phase
    // parameter, the number of active reflections or the reflections'
    // positions in reciprocal space changed.
    void CalcCorr() const override;

private:
    ObjRegistry<TexturePhaseMarchDollase> mPhaseRegistry;
    RefinableObjClock mClockTexture;
};

// Window operations of the texture phases, installed by the window library
// at start-up (see framework/WindowHooks.h). Without them a phase window
// cannot be built (KestrixException) and the destruction does nothing.
struct TextureWindowHooks {
    std::function<WXTexturePhaseMarchDollase*(wxWindow* parent, TexturePhaseMarchDollase* phase)> createPhaseWindow;
    std::function<void(WXTexturePhaseMarchDollase* window)> destroyPhaseWindow;
};
TextureWindowHooks& GetTextureWindowHooks();
// Installs hooks and returns the previous ones.
TextureWindowHooks SetTextureWindowHooks(const TextureWindowHooks& hooks);

} // namespace Kestrix

#endif
