#pragma once
// tovanix.TowerAnimation: the life of a tower level's model. The model's
// legacy clips play as four game-clock sequences (attack, idle, sleep, level
// change); while idle a light-like renderer flashes now and then and one part
// twitches by a small offset. The tower switches the state and calls Tick
// from its own step, so everything follows the game clock and its pause.
// The same component lists the model's charge sprites, which the tower feeds
// with its weapon's reload.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerChargeSprite.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
class AnimationSequence;

// The animation states (0 before the first switch).
struct TowerAnimState
{
    static constexpr int32_t Attack = 1;
    static constexpr int32_t Idle = 2;
    static constexpr int32_t Sleep = 3;
    static constexpr int32_t LevelChange = 4;
};

class TowerAnimation : public VeltoEngine::MonoBehaviour
{
public:
    using ClipNames = System::Collections::Generic::List<System::String>;

    // The model's children that twitch and flash.
    static constexpr const char* kTwitchPartName = "TwitchPart";
    static constexpr const char* kBlinkObjectName = "Blink";
    static constexpr float kTwitchDistance = 0.02f;
    static constexpr int32_t kSleepRepeats = 100;

    int32_t state = 0;
    int32_t stateBeforeLevelChange = 0;
    Ref<VeltoEngine::GameObject> blinkObject;
    Ref<VeltoEngine::Renderer> blinkRenderer;
    float idleDelay = 0.0f;
    float blinkTimer = 0.0f;
    VeltoEngine::Vector3 twitchOffset{1.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 partRestPosition{};
    float twitchTimer = 0.0f;
    bool twitchOut = true;
    Ref<VeltoEngine::Transform> twitchPart;
    bool hasParts = false;
    Ref<ClipNames> clipNames;
    Ref<AnimationSequence> attackSequence;
    Ref<AnimationSequence> idleSequence;
    Ref<AnimationSequence> sleepSequence;
    Ref<AnimationSequence> levelChangeSequence;
    // Scene data: the model's reload displays.
    Ref<Array<TowerChargeSprite>> chargeSprites;
    // Whether the parts, clip names and sequences have been set up.
    bool setUp = false;

    // Engine message. A state chosen before it (a tower switches a model it
    // has just instantiated) is kept.
    void Start();

    void Tick();
    void SetAttack();
    void SetIdle();
    void SetSleep();
    void SetLevelChange();

    bool IsAttacking() { return state == TowerAnimState::Attack; }
    bool IsSleeping() { return state == TowerAnimState::Sleep; }
    bool IsChangingLevel() { return state == TowerAnimState::LevelChange; }
    bool IsBlinkVisible();
    Ref<VeltoEngine::Transform> GetTwitchPart() { return twitchPart; }
    void SetBlinkVisible(bool visible);

    void AddAttackSteps(int32_t clipIndex, int32_t count, float speed);
    void AddIdleSteps(int32_t clipIndex, int32_t count, float speed);
    void AddSleepSteps(int32_t clipIndex, int32_t count, float speed);
    void AddLevelChangeSteps(int32_t clipIndex, int32_t count, float speed);
    // Appends count steps {clipIndex, speed} when the model has that clip;
    // otherwise logs an error and adds nothing.
    void AddSteps(Ref<AnimationSequence> sequence, int32_t clipIndex, int32_t count, float speed);

    static void DescribeClass(ambrel::ClassBuilder<TowerAnimation>& c);

private:
    // Finds the parts, reads the clip names and builds the sequences, once.
    void EnsureSetUp();
    void TickAttack();
    void TickIdle();
    void TickSleep();
    void TickLevelChange();
    void DrawTwitchOffset();
    bool BlinkShown();
    // A sequence without steps (its clip is missing) counts as done at once
    // and plays nothing.
    static void Restart(Ref<AnimationSequence> sequence);
    static bool Advance(Ref<AnimationSequence> sequence);
};
template <typename Fn>
void Tower::ForEachChargeSprite(Fn fn)
{
    if (!VeltoEngine::Object::Exists(towerAnimation) || towerAnimation->chargeSprites.GetObject() == nullptr)
        return;
    Ref<Array<TowerChargeSprite>> sprites = towerAnimation->chargeSprites;
    for (int32_t i = 0; i < sprites->get_Length(); ++i)
        if (Ref<TowerChargeSprite> sprite = (*sprites)[i]; sprite.GetObject() != nullptr)
            fn(sprite);
}
} // namespace tovanix
