#pragma once
// The settings scene's own controls: the language button and the volume
// setting its sliders drive.
// - LanguageButton: a tap on its collider while the loading cover is idle
//   switches the game between its two languages (Localizer::SetLanguage,
//   which saves the choice and tells every localised label and texture).
// - VolumeSetting: listens to a SliderControl or a GUICtrlScreenSlider and
//   sets a volume from its value (the listener's, which every source plays
//   at, or one source's), saved under its preference key when a slider
//   moves and put back at start; a knob follows the value between two heights. Without a slider it
//   only puts the saved volume back, as the first scene does for the run.
// Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class GUICtrlScreenSlider;
class SliderControl;

class LanguageButton : public VeltoEngine::MonoBehaviour
{
public:
    int32_t firstLanguage = 1;
    int32_t secondLanguage = 2;
    Ref<VeltoEngine::Collider> hitCollider;
    // Played on each switch (optional).
    Ref<VeltoEngine::AudioSource> sound;

    void Update();
    // The language a tap switches to from the current one.
    int32_t NextLanguage(int32_t current) const { return current == firstLanguage ? secondLanguage : firstLanguage; }
    void Switch();

    static void DescribeClass(ambrel::ClassBuilder<LanguageButton>& c);
};

class VolumeSetting : public VeltoEngine::MonoBehaviour
{
public:
    Ref<SliderControl> slider;
    Ref<GUICtrlScreenSlider> screenSlider;
    // The source whose volume the value sets; none: the listener's.
    Ref<VeltoEngine::AudioSource> source;
    Ref<System::String> preferenceKey;
    Ref<VeltoEngine::Transform> knob;
    float knobLow = 0.0f;
    float knobHigh = 0.0f;

    Ref<System::Action<Ref<SliderControl>>> sliderHandler;
    Ref<System::Action<Ref<GUICtrlScreenSlider>>> screenSliderHandler;

    void Start();
    void OnDestroy();
    // Sets the volume and the knob; the value is clamped to 0 .. 1 (a saved
    // value may have been edited by hand). A slider's change also saves it;
    // putting the saved value back writes nothing.
    void Apply(float value);
    void Save(float value);
    void OnSlider(Ref<SliderControl> sender);
    void OnScreenSlider(Ref<GUICtrlScreenSlider> sender);

    static void DescribeClass(ambrel::ClassBuilder<VolumeSetting>& c);
};
} // namespace tovanix
