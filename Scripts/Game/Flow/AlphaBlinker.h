#pragma once
// tovanix.AlphaBlinker: makes its renderer's material pulse: the alpha of one
// colour property fades in, holds, fades out and starts again for as long as
// the component runs. States: 0 idle, 1 fading in, 2 holding, 3 fading out;
// nothing returns it to idle, and switching the component off stops it where
// it is. Other objects start it with Show and restart it with Restart, by
// message name.
//
// tovanix.LegacyDeviceHider: switches its game object off at start on device
// generations 1, 2 and 4.
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace tovanix
{
class AlphaBlinker : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kFadingIn = 1;
    static constexpr int32_t kHolding = 2;
    static constexpr int32_t kFadingOut = 3;

    float fadeInTime = 0.5f;
    float holdTime = 1.0f;
    float fadeOutTime = 0.5f;
    bool startVisible = true;
    float timer = 0.0f;
    int32_t state = kIdle;
    Ref<VeltoEngine::Renderer> blinkRenderer;
    Ref<VeltoEngine::Material> material;
    VeltoEngine::Color colour{1.0f, 1.0f, 1.0f, 1.0f};

    void Awake();
    void Restart();
    void Show();
    void Update();
    void StepFadeIn(float dt);
    void StepHold(float dt);
    void StepFadeOut(float dt);

    static void DescribeClass(ambrel::ClassBuilder<AlphaBlinker>& c);

private:
    void WriteColour();
};

class LegacyDeviceHider : public VeltoEngine::MonoBehaviour
{
public:
    void Start();
    static bool HidesOn(int32_t generation) { return generation == 1 || generation == 2 || generation == 4; }

    static void DescribeClass(ambrel::ClassBuilder<LegacyDeviceHider>& c);
};
} // namespace tovanix
