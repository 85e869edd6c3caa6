#pragma once
// tovanix.TowerRange: the circle drawn around a tower. As an indicator it is
// scaled to the weapon's range diameter and faded through a renderer fade;
// its world radius is measured from that renderer's bounds after every scale
// change, and every range query of the tower uses the measured radius. The
// main range is also the fire trigger: after every clock step, while the
// level runs, an armed and enabled range calls Tower::Fire when the tower is
// ready and a monster it may hit is inside.
//
// tovanix.TowerRangeGlow: a glow that fades in while a monster the tower can
// hit is inside its range and out when none is (per engine frame).
//
// Main thread only; the scale animation runs on engine frame time.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class Monster;
class MonsterDistance;
class RendererFade;
class Tower;

class TowerRange : public VeltoEngine::MonoBehaviour
{
public:
    using MonsterList = System::Collections::Generic::List<Monster>;
    using DistanceList = System::Collections::Generic::List<MonsterDistance>;

    Ref<MonsterList> trackedMonsters;
    Ref<Tower> owner;
    bool armed = false;
    float scale = 1.0f;
    Ref<RendererFade> fader;
    float animTime = 0.0f;
    float animSpeed = 0.0f;
    float targetDiameter = 0.0f;
    float worldRadius = 1.0f;
    Ref<VeltoEngine::Transform> cachedTransform;
    Ref<GameClockHandler> postStepHandler;

    void Awake();
    void OnDestroy();

    // The post-step handler: the trigger, then the scale animation.
    void Tick();
    void SetDiameter(float diameter);
    // Reaches the diameter in half a second; nothing when it is already the
    // target, even while an animation runs.
    void AnimateDiameterTo(float diameter);
    VeltoEngine::Vector3 GetCenter() { return cachedTransform->get_position(); }
    float GetRadius() { return worldRadius; }
    float GetScale() { return scale; }
    void SetArmed(bool value) { armed = value; }
    bool IsArmed() { return armed; }
    void CollectMonsters(Ref<DistanceList> out);

    bool IsShown();
    void Flash();
    void SetShown(bool shown);
    void Toggle();
    void UseSecondFadeSpeeds();

    void ClearTracked();
    void PruneTracked();

    static void DescribeClass(ambrel::ClassBuilder<TowerRange>& c);

private:
    void StepScaleAnimation();
    void MeasureRadius();
    Ref<VeltoEngine::Renderer> FadeRenderer();
};

enum TowerGlowState : int32_t
{
    TowerGlowIdle = 0,
    TowerGlowFadingIn = 1,
    TowerGlowFadingOut = 2,
    TowerGlowFull = 3,
};

class TowerRangeGlow : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Tower> tower;
    float fadeSpeed = 2.0f;
    Ref<VeltoEngine::Renderer> glowRenderer;
    Ref<VeltoEngine::Transform> glowTransform;
    int32_t glowState = TowerGlowIdle;
    float alpha = 0.0f;
    float baseRed = 1.0f;
    float baseGreen = 1.0f;
    float baseBlue = 1.0f;
    float appliedAlpha = 0.0f;
    Ref<VeltoEngine::Material> glowMaterial;
    Ref<VeltoEngine::Behaviour> halo;
    Ref<VeltoEngine::Transform> center;
    Ref<System::Action<>> repositionHandler;

    void Awake();
    void Start();
    void Update();
    // Follows the current weapon's muzzle after a level change.
    void Reposition();
    int32_t GetGlowState() { return glowState; }
    float GetAlpha() { return alpha; }

    static void DescribeClass(ambrel::ClassBuilder<TowerRangeGlow>& c);

private:
    void SetVisualsEnabled(bool enabled);
    void ApplyAlpha();
};
} // namespace tovanix
