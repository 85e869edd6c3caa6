/*
 * Handles the tap that changes the game's language and the sliders that change a volume.
 * LanguageButton polls its collider every frame and passes the next language to the Localizer.
 * VolumeSetting loads its saved value in Start, applies it and only then listens to its sliders;
 * each slider change runs through Save, which applies the value and writes it. OnDestroy takes the
 * slider handlers off again.
 */
#include "Scripts/Game/Menus/SettingsControls.h"

#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Menus/MenuButtons.h"
#include "Scripts/Game/Menus/ScreenPlanes.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"

namespace tovanix
{
// ---- LanguageButton ----

void LanguageButton::Update()
{
    // Without a loading screen instance taps are ignored too, just as while it is busy.
    if (!GUILoadingScreen::HasInstance() || GUILoadingScreen::get_Instance()->GetState() != GUILoadingScreen::kIdle)
        return;
    if (IsColliderTapped(hitCollider))
        Switch();
}

void LanguageButton::Switch()
{
    if (!Localizer::HasInstance())
    {
        VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text("LanguageButton: no Localizer in the scene")));
        return;
    }
    Ref<Localizer> localizer = Localizer::get_Instance();
    // With the default values 1 switches to 2 and 2 to 1; a current language that is neither, such
    // as 5, goes to firstLanguage.
    localizer->SetLanguage(NextLanguage(localizer->GetLanguage()));
    if (VeltoEngine::Object::Exists(sound))
        sound->PlayNow();
}

void LanguageButton::DescribeClass(ambrel::ClassBuilder<LanguageButton>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(LanguageButton, firstLanguage)
        .VELTO_FIELD(LanguageButton, secondLanguage)
        .VELTO_FIELD(LanguageButton, hitCollider)
        .VELTO_FIELD(LanguageButton, sound)
        .VELTO_METHOD(LanguageButton, Update)
        .VELTO_METHOD(LanguageButton, Switch);
}

// ---- VolumeSetting ----

void VolumeSetting::Start()
{
    // Full volume is the start value both without a key and when nothing has been saved under it.
    const float saved =
        preferenceKey.GetObject() != nullptr ? VeltoEngine::PlayerPrefs::GetFloat(preferenceKey, 1.0f) : 1.0f;
    Apply(saved);
    const float value = VeltoEngine::Mathf::ClampUnit(saved);
    if (VeltoEngine::Object::Exists(slider))
    {
        // The slider gets its value before the handler is added, so setting it up cannot come back
        // through OnSlider and save.
        slider->value = value;
        // Kept in a field because OnDestroy must remove the same handler that was added here.
        sliderHandler = System::Action<Ref<SliderControl>>::Create<&VolumeSetting::OnSlider>(Ref<VolumeSetting>(this));
        slider->add_ValueChanged(sliderHandler);
    }
    if (VeltoEngine::Object::Exists(screenSlider))
    {
        screenSlider->value = value;
        screenSliderHandler =
            System::Action<Ref<GUICtrlScreenSlider>>::Create<&VolumeSetting::OnScreenSlider>(Ref<VolumeSetting>(this));
        screenSlider->add_ValueChanged(screenSliderHandler);
    }
}

void VolumeSetting::OnDestroy()
{
    // Either side may be missing: the slider may be destroyed first, or Start may never have made
    // a handler.
    if (VeltoEngine::Object::Exists(slider) && sliderHandler.GetObject() != nullptr)
        slider->remove_ValueChanged(sliderHandler);
    if (VeltoEngine::Object::Exists(screenSlider) && screenSliderHandler.GetObject() != nullptr)
        screenSlider->remove_ValueChanged(screenSliderHandler);
}

void VolumeSetting::Apply(float value)
{
    value = VeltoEngine::Mathf::ClampUnit(value);
    // One or the other, never both: with a source set, the listener's volume is left alone.
    if (VeltoEngine::Object::Exists(source))
        source->set_volume(value);
    else
        VeltoEngine::AudioListener::set_volume(value);
    if (VeltoEngine::Object::Exists(knob))
    {
        VeltoEngine::Vector3 at = knob->get_localPosition();
        // A straight line between the two heights: from -1 to 3, a value of 0.25 gives -1 + 4 *
        // 0.25 = 0. knobHigh may lie below knobLow, which turns the direction round.
        at.y = knobLow + (knobHigh - knobLow) * value;
        knob->set_localPosition(at);
    }
}

void VolumeSetting::Save(float value)
{
    Apply(value);
    // Clamped again because Apply clamps only its own copy. Without a key the change is heard but
    // not kept.
    if (preferenceKey.GetObject() != nullptr)
        VeltoEngine::PlayerPrefs::SetFloat(preferenceKey, VeltoEngine::Mathf::ClampUnit(value));
}

void VolumeSetting::OnSlider(Ref<SliderControl> sender)
{
    Save(sender->value);
}

void VolumeSetting::OnScreenSlider(Ref<GUICtrlScreenSlider> sender)
{
    Save(sender->value);
}

void VolumeSetting::DescribeClass(ambrel::ClassBuilder<VolumeSetting>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(VolumeSetting, slider)
        .VELTO_FIELD(VolumeSetting, screenSlider)
        .VELTO_FIELD(VolumeSetting, source)
        .VELTO_FIELD(VolumeSetting, preferenceKey)
        .VELTO_FIELD(VolumeSetting, knob)
        .VELTO_FIELD(VolumeSetting, knobLow)
        .VELTO_FIELD(VolumeSetting, knobHigh)
        .VELTO_FIELD(VolumeSetting, sliderHandler, kRunTime)
        .VELTO_FIELD(VolumeSetting, screenSliderHandler, kRunTime)
        .VELTO_METHOD(VolumeSetting, Start)
        .VELTO_METHOD(VolumeSetting, OnDestroy)
        .VELTO_METHOD(VolumeSetting, Apply)
        .VELTO_METHOD(VolumeSetting, OnSlider)
        .VELTO_METHOD(VolumeSetting, OnScreenSlider);
}
} // namespace tovanix
