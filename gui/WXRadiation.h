#ifndef KESTRIX_GUI_WXRADIATION_H
#define KESTRIX_GUI_WXRADIATION_H

#include <wx/event.h>

#include "diffraction/RadiationWindowHooks.h"
#include "gui/WXQuorObjBasic.h"

class wxBoxSizer;
class wxUpdateUIEvent;

namespace Kestrix {

class Radiation;
class WXFieldOption;
class WXFieldRefPar;
template <class T> class WXFieldParLinked;

// The one-line window of a radiation, inside the panel of the data set that
// owns it: the "Radiation" and "Spectrum" options, the wavelength parameter,
// the linear polarisation rate and the two values of the X-ray tube. No
// title, menu or collapse button. Built by Radiation::WXCreate.
class WXRadiation : public WXQuorObjBasic {
public:
    WXRadiation(wxWindow* parent, Radiation* radiation);
    // The radiation forgets its row (unless it is the one going).
    ~WXRadiation() override;

    // Every row copies its value (any thread); then the controls at once on
    // the main thread, or an update event (id 26) queued for it.
    void PullFromObject() override;
    // Main thread.
    void PushToControls() override;
    virtual void OnQueuedUpdate();

    // The radiation is being deleted: the row must not reach it any more.
    void ForgetRadiation() { radiation = nullptr; }

    Radiation* GetRadiation() const { return radiation; }
    WXFieldOption* GetRadiationTypeField() const { return radiationTypeField; }
    WXFieldOption* GetSpectrumField() const { return spectrumField; }
    WXFieldRefPar* GetWavelengthField() const { return wavelengthField; }
    WXFieldParLinked<float>* GetLinearPolarRateField() const { return polarRateField; }
    WXFieldParLinked<float>* GetTubeDeltaLambdaField() const { return deltaLambdaField; }
    WXFieldParLinked<float>* GetTubeAlpha2Alpha1Field() const { return alpha2Alpha1Field; }

private:
    void OnUpdateEvent(wxUpdateUIEvent& event);

    Radiation* radiation;
    WXQuorObjBasicList childList;
    wxBoxSizer* sizer;
    WXFieldOption* radiationTypeField = nullptr;
    WXFieldOption* spectrumField = nullptr;
    WXFieldRefPar* wavelengthField = nullptr;
    WXFieldParLinked<float>* polarRateField = nullptr;
    WXFieldParLinked<float>* deltaLambdaField = nullptr;
    WXFieldParLinked<float>* alpha2Alpha1Field = nullptr;

    wxDECLARE_EVENT_TABLE();
};

// Lets every radiation show its row (Radiation::WXCreate); called once at
// the GUI's start-up. Returns the hooks it replaced.
RadiationWindowHooks InstallRadiationWindowHooks();

} // namespace Kestrix

#endif
