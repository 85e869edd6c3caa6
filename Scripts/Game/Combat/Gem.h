#pragma once
// One gem of the level's pile: it sits in its slot, is picked up and carried
// by a monster, lies on the field where its carrier died, flies home, or is
// lost with a monster that leaves the field. The pile (`GemsPool`, in
// CombatServices.h) owns the slots; this component owns the gem's own state
// and flights, stepped on the game clock.
#include <cstdint>

#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class Monster;

enum GemState : int32_t
{
    kGemAtHome = 0,
    kGemCarried = 1,
    kGemLying = 2,
    kGemReturning = 3,
    kGemSwallowing = 5,
    kGemEjected = 6,
    kGemPickingUp = 7,
    kGemSwallowed = 8,
    kGemLost = 9,
    kGemPickingUpHidden = 10,
    kGemScattered = 11,
};

class Gem : public VeltoEngine::MonoBehaviour
{
public:
    float returnDuration = 1.0f;
    float triggerRadius = 0.7f;
    float scale = 1.0f;
    Ref<GemsPool> pool;
    int32_t state = kGemAtHome;
    float timer = 0.0f;
    VeltoEngine::Vector3 velocity;
    Ref<Monster> carrier;
    VeltoEngine::Vector3 carryOffset = VeltoEngine::Vector3(0.0f, 0.1f, 0.3f);
    VeltoEngine::Vector3 home;
    VeltoEngine::Vector3 target;
    VeltoEngine::Vector3 start;
    int32_t slot = 0;
    float flyDuration = 0.5f;
    float growDuration = 0.4f;
    bool visible = true;
    Ref<VeltoEngine::Renderer> renderer;
    float baseScale = 1.0f;
    bool initialised = false;
    Ref<GameClockHandler> tickHandler;
    // The hop of a gem thrown off a boss, on the same object (may be absent).
    Ref<GemLikeCoin> coinMotion;

    void Awake() { Init(); }
    void OnEnable();
    void OnDisable();
    void OnDestroy() { OnDisable(); }
    // Takes the scale of the object as the gem's base scale and hooks the
    // landing of its hop (once).
    void Init();

    int32_t GetState() { return state; }
    void SetState(int32_t value);
    Ref<GemsPool> GetPool() { return pool; }
    void SetPool(Ref<GemsPool> value) { pool = value; }
    int32_t GetSlot() { return slot; }
    void SetSlot(int32_t value) { slot = value; }
    VeltoEngine::Vector3 GetHome() { return home; }
    void SetHome(VeltoEngine::Vector3 value) { home = value; }
    float GetScale() { return scale; }
    // Stores the scale and applies it to the transform on all three axes.
    void SetScale(float value);
    float GetBaseScale() { return baseScale; }
    void SetBaseScale(float value) { baseScale = value; }
    bool IsLost() { return state == kGemLost; }
    Ref<Monster> GetCarrier() { return carrier; }

    void AttachTo(Ref<Monster> monster);
    void BeginPickup(Ref<Monster> monster);
    // The carrier died: the gem lies where it fell, or goes home at once when
    // it fell at the pile or off the field.
    void Release();
    // Thrown off a dying boss: it grows in while it hops off the boss.
    void Scatter(Ref<Monster> monster, VeltoEngine::Vector3 point);
    void Swallow(Ref<Monster> monster);
    void Eject(Ref<Monster> monster);
    void SetLost() { state = kGemLost; }
    // The gem came to rest (a scattered one once its hop has landed): a
    // nearer marked monster takes it, else it flies home.
    void OnLanded();
    void ReturnHome();
    bool IsInsideField();

    void Tick();

    static void DescribeClass(ambrel::ClassBuilder<Gem>& c);

private:
    VeltoEngine::Vector3 Position();
    void MoveTo(VeltoEngine::Vector3 position);
    VeltoEngine::Vector3 CarryPoint();
    void StepEased(VeltoEngine::Vector3 goal);
    void LandingTest();
    void CheckScatter();
    // A gem lying on the field carries a trigger sphere of triggerRadius;
    // every way off the field takes it away again.
    void GiveTriggerSphere();
    void DestroyTapCollider();
};
} // namespace tovanix
