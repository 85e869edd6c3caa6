#pragma once
// Components that play legacy clips or pooled effects by themselves, on frame
// time: Wing cycles three clips of its object with random pauses (open
// once, beat in a loop for 1-1.5 s, close once, rest 1-1.5 s),
// KeyAnimationPlayer plays one of two clips on the left and right arrow keys,
// and PathEffectRunner runs a point along an RNS path firing a pooled effect
// there every frame. Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class RNS;

enum WingState : int32_t
{
    kWingOpening = 0,
    kWingBeating = 1,
    kWingResting = 2,
    kWingIdle = 3,
};

class Wing : public VeltoEngine::MonoBehaviour
{
public:
    // Played once and held on its last frame (wrap 8), looped (wrap 2),
    // played once (wrap 1).
    static constexpr const char* kOpenClip = "WingOpen";
    static constexpr const char* kBeatClip = "WingBeat";
    static constexpr const char* kCloseClip = "WingClose";

    Ref<VeltoEngine::Animation> anim;
    float timer = 0.0f;
    int32_t state = kWingResting;

    void Start();
    void Update();
    void Resume();
    void Rest();

    static void DescribeClass(ambrel::ClassBuilder<Wing>& c);
};

class KeyAnimationPlayer : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kLeftArrow = 276;
    static constexpr int32_t kRightArrow = 275;
    static constexpr const char* kLeftClip = "TurnLeft";
    static constexpr const char* kRightClip = "TurnRight";

    void Update();
    void Idle() {}

    static void DescribeClass(ambrel::ClassBuilder<KeyAnimationPlayer>& c);
};

class PathEffectRunner : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::GameObject> pathObject;
    float speed = 10.0f;
    int32_t effectId = 5;
    bool loop = true;
    Ref<RNS> path;
    float progress = 0.0f;
    VeltoEngine::Vector3 point{};

    void Start();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<PathEffectRunner>& c);
};
} // namespace tovanix
