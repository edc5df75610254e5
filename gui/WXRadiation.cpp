/*
 * Builds a single line of edit fields bound to one radiation and keeps it in step with that
 * object. The constructor gives each field both to the sizer, which places it, and to the child
 * list, which refreshes it. A refresh has two steps: values are copied from the object on the
 * calling thread, then written to the controls on the main thread, directly or through a queued
 * event. The installer at the end passes creation, destruction and refresh to the diffraction side
 * as plain functions.
 */
#include "gui/WXRadiation.h"

#include <wx/sizer.h>
#include <wx/thread.h>

#include "diffraction/Radiation.h"
#include "framework/RefObjOpt.h"
#include "framework/RefinablePar.h"
#include "gui/WXFieldOption.h"
#include "gui/WXFieldParLinked.h"
#include "gui/WXFieldRefPar.h"
#include "gui/WXRefinableObj.h"

namespace Kestrix {

namespace {
// Returns the first option with exactly this name, or null, on which the constructor leaves that
// field out and its pointer null.
RefObjOpt* FindOption(Radiation& radiation, const std::string& name)
{
    for (long i = 0; i < radiation.GetOptionCount(); ++i)
        if (radiation.GetOption(i).GetName() == name) return &radiation.GetOption(i);
    return nullptr;
}
} // namespace

wxBEGIN_EVENT_TABLE(WXRadiation, WXQuorObjBasic)
    EVT_UPDATE_UI(ID_WXQUOROBJ_UPDATE, WXRadiation::OnUpdateEvent)
wxEND_EVENT_TABLE()

WXRadiation::WXRadiation(wxWindow* parentWindow, Radiation* rad) : WXQuorObjBasic(parentWindow), radiation(rad)
{
    sizer = new wxBoxSizer(wxHORIZONTAL);
    auto add = [this](WXQuorObjBasic* row) {
        sizer->Add(row, 0);
        childList.Add(row);
    };
    if (RefObjOpt* type = FindOption(*rad, "Radiation")) {
        radiationTypeField = type->WXCreate(this);
        add(radiationTypeField);
    }
    if (RefObjOpt* spectrum = FindOption(*rad, "Spectrum")) {
        spectrumField = spectrum->WXCreate(this);
        add(spectrumField);
    }
    // The parameter is looked up by the address of the first wavelength value, not by name.
    if (RefinablePar* wavelength = rad->GetPar(rad->GetWavelength().data())) {
        // Through the parameter, so that it remembers its row.
        wavelengthField = wavelength->WXCreate(this);
        wavelengthField->SetLabel("Wavelength:");
        add(wavelengthField);
    }
    // The lambdas capture this and so read the radiation member at each call. PullFromObject
    // returns early once that member is null, before a child is asked to fetch its value.
    polarRateField = new WXFieldParLinked<float>(
        this, "Linear Polar Rate:", -1, [this]() { return radiation->GetLinearPolarRate(); },
        [this](float v) { radiation->SetLinearPolarRate(v); }, 50);
    add(polarRateField);
    deltaLambdaField = new WXFieldParLinked<float>(
        this, "Tube-DeltaLambda:", -1, [this]() { return radiation->GetXRayTubeDeltaLambda(); },
        [this](float v) { radiation->SetXRayTubeDeltaLambda(v); }, 50);
    add(deltaLambdaField);
    alpha2Alpha1Field = new WXFieldParLinked<float>(
        this, "Tube-Alpha2/Alpha1:", -1, [this]() { return radiation->GetXRayTubeAlpha2Alpha1Ratio(); },
        [this](float v) { radiation->SetXRayTubeAlpha2Alpha1Ratio(v); }, 50);
    add(alpha2Alpha1Field);

    PullFromObject();
    SetSizer(sizer);
    sizer->Layout();
    sizer->Fit(this);
}

WXRadiation::~WXRadiation()
{
    // Null here means ForgetRadiation came first because the radiation itself is going. Otherwise
    // the window goes first, and the radiation must drop its pointer to it.
    if (radiation != nullptr) radiation->WXDetachRadiationWindow();
}

void WXRadiation::PullFromObject()
{
    if (radiation == nullptr) return;
    childList.PullFromObjectAll();
    // wxWidgets controls may be written only on the main thread. QueueEvent takes ownership of the
    // event, so it is not deleted here.
    if (wxIsMainThread())
        PushToControls();
    else
        QueueEvent(new wxUpdateUIEvent(ID_WXQUOROBJ_UPDATE));
}

void WXRadiation::PushToControls()
{
    childList.PushToControlsAll();
}

void WXRadiation::OnQueuedUpdate()
{
    // No second pull: the values were already copied when the event was queued.
    PushToControls();
}

void WXRadiation::OnUpdateEvent(wxUpdateUIEvent& /*event*/)
{
    OnQueuedUpdate();
}

RadiationWindowHooks InstallRadiationWindowHooks()
{
    RadiationWindowHooks hooks;
    hooks.createRadiationWindow = [](WXRefinableObj* ownerPanel, Radiation* radiation) {
        return new WXRadiation(ownerPanel, radiation);
    };
    hooks.destroyRadiationWindow = [](WXRadiation* window) {
        // Must come before Destroy, as the destructor would otherwise call back into a radiation
        // that is being deleted.
        window->ForgetRadiation();
        window->Destroy();
    };
    hooks.pullFromObject = [](WXRadiation* window) { window->PullFromObject(); };
    return SetRadiationWindowHooks(hooks);
}

} // namespace Kestrix
