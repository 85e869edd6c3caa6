#pragma once
// Coins and the coin-style hop. A Coin is thrown out of a killed monster (or
// a sold tower) by the coin manager, hops once across the direction of
// travel, lies on the field for its lifetime, blinks towards its end and
// vanishes unless the player taps it; a tapped coin flies to the HUD while it
// shrinks, and its value reaches the money through Coin::Collected. A
// GemLikeCoin is the same hop without lifetime, blinking or collection: a gem
// thrown off a dying boss rides it and is told when it lands.
//
// Both step on the game clock (the level's state word decides whether they
// move) and draw themselves as one batched sprite per frame. Their motion
// records (CoinState, GemLikeCoinState) hold everything a saved level needs
// and are stored as XML text. Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class Monster;

enum CoinPhase : int32_t
{
    kCoinAppear = 0,
    kCoinLying = 1,
    kCoinBlinking = 2,
    kCoinVanishing = 3,
    kCoinCollected = 4,
    kCoinFalling = 5,
};

enum GemLikeCoinPhase : int32_t
{
    kGemLikeCoinHopping = 0,
    kGemLikeCoinLanded = 1,
};

// What one step of a hop arc did.
enum class CoinHopStep
{
    Idle,      // no hop running
    Moving,    // still in the air
    HitBottom, // dropped below the field's lower bound and stopped there
    Landed,    // the hop ended (a follow-up bounce may have been set up)
};

// The hop shared by coins and gem-like coins: the first throw across a
// direction, and the arc with its decaying follow-up bounces. The records are
// passed in, so both keep their own saved layout.
class CoinHop
{
public:
    struct Tuning
    {
        float hopDuration;
        float bounceDecay;
        float minHopDistance;
    };

    // The first hop's displacement across the direction of travel d, between
    // speedMin and speedMax long and turned by up to 45 degrees either way.
    // From a point at or below the lower bound it never points to smaller z.
    static VeltoEngine::Vector3 LaunchVector(VeltoEngine::Vector3 position, float lowerBoundZ, VeltoEngine::Vector3 d,
                                             float speedMin, float speedMax);
    // One game step of the arc. clampAtBottom puts a coin that drops below
    // the lower bound back on it (a gem-like coin keeps its z).
    template <typename State>
    static CoinHopStep Step(State& s, const Tuning& tuning, float dt, bool clampAtBottom);
    // The bounce after a landing: hopDistance long, down the screen to a
    // random side.
    static VeltoEngine::Vector3 BounceVector(float hopDistance);
    // The arc's height above the ground after the fraction p of a hop.
    static float ArcHeight(float hopHeight, float p);
};

// The coin's motion record. Field order is the saved layout.
class CoinState : public System::Object
{
public:
    float value = 0.0f;
    float blinkPhase = 1.0f;
    float blinkSpeed = 0.0f;
    float hopTimer = 0.0f;
    float lifetime = 10.0f;
    float flightDuration = 1.0f;
    float flightTimer = 0.0f;
    float hopDistance = 0.0f;
    float hopHeight = 0.0f;
    VeltoEngine::Vector3 hop{0.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 start{0.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 spriteLift{0.0f, 1.0f, 0.0f};
    VeltoEngine::Vector3 spriteOffset{0.0f, 1.0f, 0.0f};
    VeltoEngine::Vector3 screenUp{1.0f, 0.0f, -1.0f};
    VeltoEngine::Vector3 lowerBound{0.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 position{0.0f, 0.0f, 0.0f};
    int32_t phase = kCoinAppear;

    static void DescribeClass(ambrel::ClassBuilder<CoinState>& c);
};

class Coin;
using CoinHandler = System::Action<Ref<Coin>>;

class Coin : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kAppearSound = 22;
    static constexpr int32_t kCollectSound = 23;
    static constexpr int32_t kSmallEffect = 24;
    static constexpr int32_t kMediumEffect = 32;
    static constexpr int32_t kLargeEffect = 35;

    float lifetime = 10.0f;
    float launchSpeedMin = 0.25f;
    float launchSpeedMax = 0.4f;
    float hopDuration = 1.0f;
    float hopHeight = 2.0f;
    float blinkTime = 5.0f;
    float blinkSpeed = 1.0f;
    float initialHopDistance = 0.05f;
    float bounceDecay = 0.9f;
    float minHopDistance = 0.2f;
    int32_t spriteIndex = 24;
    float bottomMargin = 1.5f;
    float growDuration = 1.0f;
    float fullScale = 1.0f;
    Ref<VeltoEngine::Renderer> renderer;
    Ref<CoinState> state;
    Ref<VeltoEngine::Transform> cachedTransform;
    float spriteSize = 1.7f;
    float scale = 0.0f;
    float scaleTimer = 0.0f;
    Ref<VeltoEngine::GameObject> marker;
    Ref<GameClockHandler> tickHandler;
    Ref<GameClockHandler> drawHandler;
    // Where the ground under the lying coin was last found solid. The level's
    // ground and mask do not change during a battle, so the answer holds
    // until the coin moves: the ray is cast again only then.
    VeltoEngine::Vector3 groundSolidAt{0.0f, 0.0f, 0.0f};
    bool groundSolidKnown = false;

    struct StaticFields
    {
        Ref<CoinHandler> Collected;
        Ref<CoinHandler> Lost;
    };
    static inline StaticFields s_Statics;
    static void add_Collected(Ref<CoinHandler> handler);
    static void remove_Collected(Ref<CoinHandler> handler);
    static void add_Lost(Ref<CoinHandler> handler);
    static void remove_Lost(Ref<CoinHandler> handler);
    // Raise the events for a coin (the coin itself does at collection and
    // when it vanishes).
    static void RaiseCollected(Ref<Coin> coin);
    static void RaiseLost(Ref<Coin> coin);

    void Awake() { Init(); }
    void OnEnable() { SubscribeClock(); }
    void OnDisable();
    void OnDestroy() { OnDisable(); }
    void Init();
    void SubscribeClock();

    // The record, made when missing (a clone starts without one).
    CoinState* State();
    float GetValue() { return State()->value; }
    void SetValue(float value) { State()->value = value; }
    void AssignValue(float value) { State()->value = value; }
    int32_t GetPhase() { return State()->phase; }

    void Launch(VeltoEngine::Vector3 direction);
    // Falls from the height of the point (its y and z) down to where it lies.
    void FallFrom(VeltoEngine::Vector3 point);
    // The tap handler; acts only while the coin can still be collected.
    void Collect();
    // The battlefield's tap message.
    void OnTapped(VeltoEngine::Vector3) { Collect(); }
    void Expire();
    void AttachMarker(Ref<VeltoEngine::GameObject> prefab);
    void SetLifetime(float seconds);
    void SaveState(Ref<System::String> key);
    // A record that cannot be read back (absent, malformed, of another type)
    // leaves the coin worthless: it is removed at once.
    void LoadState(Ref<System::String> key);

    void Tick();
    void Draw();
    void DrawSprite();

    static void DescribeClass(ambrel::ClassBuilder<Coin>& c);

private:
    void StepHop(float dt);
    void StepGrow();
    void StepShrink();
    void StepLying(float dt);
    void StepBlinking(float dt);
    void StepFlight(float dt);
    void StepFalling(float dt);
    // Vanishing: renderer on, Lost raised, collider gone.
    void BeginVanishing();
    // Whether the level's mask is solid under the coin's transform; asks the
    // level only when the transform moved since the last solid answer.
    bool IsGroundSolid();
    void DestroyCollider();
    void ApplyScale();
};

class GemLikeCoinState : public System::Object
{
public:
    float hopTimer = 0.0f;
    float hopDistance = 0.0f;
    float hopHeight = 0.0f;
    float spriteSize = 1.0f;
    VeltoEngine::Vector3 hop{0.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 start{0.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 spriteOffset{0.0f, 1.0f, 0.0f};
    VeltoEngine::Vector3 screenUp{1.0f, 0.0f, -1.0f};
    VeltoEngine::Vector3 lowerBound{0.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 position{0.0f, 0.0f, 0.0f};
    int32_t phase = kGemLikeCoinHopping;

    static void DescribeClass(ambrel::ClassBuilder<GemLikeCoinState>& c);
};

// No arguments: the hop has landed.
using GemLikeCoinLanded = System::Action<>;

class GemLikeCoin : public VeltoEngine::MonoBehaviour
{
public:
    float launchSpeedMin = 0.25f;
    float launchSpeedMax = 0.4f;
    float hopDuration = 1.0f;
    float firstHopDurationMax = 1.0f;
    float hopHeight = 2.0f;
    float initialHopDistance = 0.05f;
    float bounceDecay = 0.9f;
    float minHopDistance = 0.2f;
    int32_t spriteIndex = 24;
    float bottomMargin = 1.5f;
    Ref<GemLikeCoinLanded> landed;
    Ref<GemLikeCoinState> state;
    VeltoEngine::Vector3 baseScale{1.0f, 1.0f, 1.0f};
    Ref<VeltoEngine::Transform> cachedTransform;
    Ref<GameClockHandler> tickHandler;

    void Awake() { CaptureScale(); }
    void OnEnable();
    void OnDisable();
    void OnDestroy() { OnDisable(); }
    void LateUpdate() { DrawSprite(); }
    void CaptureScale();

    GemLikeCoinState* State();
    void LaunchFrom(Ref<Monster> monster);
    void Launch(VeltoEngine::Vector3 direction);
    bool IsLanded() { return State()->phase == kGemLikeCoinLanded; }
    void SetLanded(Ref<GemLikeCoinLanded> callback) { landed = callback; }
    void Tick();
    void Land();
    void DrawSprite();
    void SaveState(Ref<System::String> key);
    void LoadState(Ref<System::String> key);

    static void DescribeClass(ambrel::ClassBuilder<GemLikeCoin>& c);
};
} // namespace tovanix
