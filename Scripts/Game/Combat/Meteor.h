#pragma once
// tovanix.Meteor: one falling meteor of the meteor shower. The shower
// instantiates it around the aim point and aims it; it flies in a straight
// line from high up on an approach line to its landing point, hits every
// monster within its radius (only while the level runs), shakes the camera,
// hands its trail to the effect pool and fades out. While it falls a shadow
// sprite slides across the ground towards the landing point. It moves in
// level states 2 and 4 only. Main thread only.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class Meteor : public VeltoEngine::MonoBehaviour
{
public:
    // The shader colour property that carries the fade.
    static constexpr const char* kFadeColour = "_TintColor";
    static constexpr float kApproachLength = 11.0f;
    static constexpr float kApproachHeight = 5.0f;

    float speed = 5.0f;
    int32_t shadowSprite = 25;
    Ref<VeltoEngine::GameObject> trail;
    int32_t impactEffect = 15;
    int32_t impactSound = 47;
    float radius = 2.0f;
    float damage = 4.0f;
    float fadeDuration = 0.5f;
    VeltoEngine::Vector3 approach{};
    VeltoEngine::Vector3 target{};
    VeltoEngine::Vector3 position{0.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 shadowLift{0.0f, 1.0f, 0.0f};
    VeltoEngine::Vector3 shadowDirection{1.0f, 0.0f, -0.5f};
    Ref<VeltoEngine::Transform> cachedTransform;
    int32_t state = 0;
    float fadeTimer = 0.5f;
    Ref<Array<VeltoEngine::Renderer>> renderers;
    VeltoEngine::Color colour{1.0f, 1.0f, 1.0f, 1.0f};
    Ref<GameClockHandler> tickHandler;
    Ref<GameClockHandler> drawHandler;

    void Awake();
    void OnEnable() { SubscribeClock(); }
    void OnDisable() { UnsubscribeClock(); }
    void SubscribeClock();
    void UnsubscribeClock();
    // Only the z of the corner is used (the field's top edge); angle in radians.
    void Aim(VeltoEngine::Vector3 corner, float angle);
    VeltoEngine::Vector3 GetPosition() { return position; }
    void SetPosition(VeltoEngine::Vector3 value) { position = value; }
    int32_t GetState() { return state; }
    VeltoEngine::Vector3 GetTarget() { return target; }
    void Tick();
    void Draw();

    // The editor's sphere of the impact radius at the meteor's position.
    void DrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<Meteor>& c);

private:
    void Fall(float dt);
    void Impact();
    void Fade(float dt);
};
} // namespace tovanix
