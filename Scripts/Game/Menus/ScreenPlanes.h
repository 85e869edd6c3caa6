#pragma once
// Flat GUI planes measured in screen fractions, and two vertical touch
// sliders. A GUIPlaneObject lies in the local X-Z plane of a GUI camera rig:
// ten local units along x (z) are the whole screen width (height), so its
// local position and scale read as fractions of the screen and convert to
// pixels with the screen size of the moment. The sliders track one finger
// that began inside their area and move their value 0..1 by the finger's
// vertical travel over the area's height; a value that ends where it began
// raises nothing. Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Rect.h"

namespace tovanix
{
class GUIPlaneObject : public VeltoEngine::MonoBehaviour
{
public:
    float x = 0.0f;
    float y = 0.0f;
    VeltoEngine::Rect localRect{};
    VeltoEngine::Rect screenRect{};

    float get_Width();
    void set_Width(float width);
    float get_Height();
    void set_Height(float height);
    float get_X() { return x; }
    void set_X(float value);
    float get_Y() { return y; }
    void set_Y(float value);
    VeltoEngine::Rect GetLocalRect();
    VeltoEngine::Rect GetScreenRect();
    float GetScreenX();
    float GetScreenY();
    void Refresh();

    static void DescribeClass(ambrel::ClassBuilder<GUIPlaneObject>& c);
};

class SliderControl;
using SliderHandler = System::Action<Ref<SliderControl>>;

// A slider's value event for listeners that do not know the slider's class.
class ISliderEvents
{
public:
    static constexpr bool kScriptInterface = true;
    virtual void add_ValueChanged(Ref<SliderHandler> handler) = 0;
    virtual void remove_ValueChanged(Ref<SliderHandler> handler) = 0;
};

class SliderControl : public GUIPlaneObject, public ISliderEvents
{
public:
    VeltoEngine::Touch touch{};
    bool tracking = false;
    float value = 1.0f;
    Ref<SliderHandler> ValueChanged;

    void Start() { Refresh(); }
    void Update();
    void add_ValueChanged(Ref<SliderHandler> handler) override;
    void remove_ValueChanged(Ref<SliderHandler> handler) override;

    static void DescribeClass(ambrel::ClassBuilder<SliderControl>& c);
};

class GUICtrlScreenSlider;
using ScreenSliderHandler = System::Action<Ref<GUICtrlScreenSlider>>;

class IScreenSliderEvents
{
public:
    static constexpr bool kScriptInterface = true;
    virtual void add_ValueChanged(Ref<ScreenSliderHandler> handler) = 0;
    virtual void remove_ValueChanged(Ref<ScreenSliderHandler> handler) = 0;
};

class GUICtrlScreenSlider : public VeltoEngine::MonoBehaviour, public IScreenSliderEvents
{
public:
    static constexpr const char* kGuiCameraName = "GUICamera";

    float value = 1.0f;
    bool tracking = false;
    VeltoEngine::Touch touch{};
    Ref<VeltoEngine::Camera> guiCamera;
    Ref<VeltoEngine::BoxCollider> box;
    Ref<ScreenSliderHandler> ValueChanged;

    void Start();
    void Update();
    void add_ValueChanged(Ref<ScreenSliderHandler> handler) override;
    void remove_ValueChanged(Ref<ScreenSliderHandler> handler) override;

    static void DescribeClass(ambrel::ClassBuilder<GUICtrlScreenSlider>& c);
};
} // namespace tovanix
