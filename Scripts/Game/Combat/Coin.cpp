/*
 * Moves, draws, saves and pays out coins thrown onto the field, in two kinds that share the hop
 * arithmetic of CoinHop. The game clock calls Tick for each step; it advances the current phase in
 * the state record and then writes the position to the transform. A Coin appears or falls, lies,
 * blinks, and ends either collected, flying to the HUD target, or vanished, with a static event
 * for each ending. A GemLikeCoin makes one hop, calls its landed callback and switches itself off.
 * Init or CaptureScale has to run before the other methods, as they use the cached transform.
 */
#include "Scripts/Game/Combat/Coin.h"

#include <cmath>

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Effects/SpriteBatch.h"
#include "Scripts/Game/Flow/CoinsManager.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Random.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Vector3;

constexpr float kCoinPi = 3.14159265f;

// Without a level the answer is the not-started state, in which neither kind of coin advances.
int32_t CoinLevelState()
{
    Ref<Level> level = Level::get_Instance();
    return VeltoEngine::Object::Exists(level) ? level->GetState() : kLevelNotStarted;
}

void CoinPlaySound(int32_t sound)
{
    Ref<SoundPlayer> player = SoundPlayer::get_Instance();
    if (VeltoEngine::Object::Exists(player))
        player->Play(sound);
}

// The field's bottom edge moved up by the margin: hops stop there.
bool CoinLowerBound(float bottomMargin, Vector3& bound)
{
    Ref<Level> level = Level::get_Instance();
    // On false the bound is left as it was. The callers ignore the result, so the value already in
    // the state record stays in use.
    if (!VeltoEngine::Object::Exists(level))
        return false;
    bound = level->GetScreenBottomRight();
    bound.z += bottomMargin;
    return true;
}

// The coin placed at the point and lifted to the ground height where the
// transform puts it. The height is taken at the point as the transform gives
// it back (through the parent and back again, the same sums as a write and a
// read), so the transform is written once a step, and not at all for a coin
// lying still: every change moves the coin's collider in the physics scene.
void CoinPlaceOnGround(Ref<VeltoEngine::Transform> transform, Vector3 position)
{
    Ref<HelperClass> helper = HelperClass::get_Instance();
    if (!VeltoEngine::Object::Exists(helper))
    {
        transform->set_position(position);
        return;
    }
    Vector3 placed = position;
    Ref<VeltoEngine::Transform> parent = transform->get_parent();
    if (parent.GetObject() != nullptr)
        placed = parent->TransformPoint(parent->InverseTransformPoint(position));
    helper->ApplyDepthHeight(placed);
    transform->set_position(placed);
}

// A record read back from the preferences, or null when there is none or it
// does not parse as one of T.
template <typename T>
Ref<T> CoinLoadRecord(Ref<System::String> key)
{
    return As<T>(SaveManager::ReadRecordOrReset(key, TypeOf<T>()));
}
} // namespace

// ---- the shared hop ----

Vector3 CoinHop::LaunchVector(Vector3 position, float lowerBoundZ, Vector3 d, float speedMin, float speedMax)
{
    // Both candidates are at right angles to d on the ground. For d = (1, 0, 0) left is (0, 0, 1)
    // and right is (0, 0, -1); on the bottom edge d.x > 0 picks left, which points up the screen.
    const bool atBottom = !(position.z > lowerBoundZ);
    const Vector3 left(-d.z, 0.0f, d.x);
    const Vector3 right(d.z, 0.0f, -d.x);
    Vector3 hop;
    if (!atBottom)
        hop = VeltoEngine::Random::get_value() >= 0.5f ? left : right;
    else
        hop = d.x > 0.0f ? left : right; // the side whose z is not negative
    // The length drawn here is the ground covered by the whole hop, not a rate: Step places the
    // coin at start + hop * p, with p running to 1.
    hop = hop.Normalized() * VeltoEngine::Random::Range(speedMin, speedMax);
    // For d = (0, 0, 1) on the edge, right is (1, 0, 0), and a 45 degree turn can make it (0.71,
    // 0, -0.71) times the length. The mirroring below then changes z to 0.71.
    hop = VeltoEngine::Quaternion::AngleAxis(VeltoEngine::Random::Range(-45.0f, 45.0f), Vector3::Up()) * hop;
    hop.y = 0.0f;
    // The turn can tip a throw that runs along the bottom edge below it; from
    // the edge a coin must never be thrown off the field, so the turn is
    // mirrored up the screen.
    if (atBottom && hop.z < 0.0f)
        hop.z = -hop.z;
    return hop;
}

Vector3 CoinHop::BounceVector(float hopDistance)
{
    const float side = VeltoEngine::Random::get_value() > 0.5f ? 1.0f : -1.0f;
    return Vector3(side, 0.0f, -1.0f).Normalized() * hopDistance;
}

// Half a sine wave: 0 at p = 0 and p = 1, the full height at p = 0.5, about 0.71 of it at p =
// 0.25.
float CoinHop::ArcHeight(float hopHeight, float p)
{
    return hopHeight * std::sin(p * kCoinPi);
}

// State may be any record with the members used here, which lets both coin kinds share the code.
// The caller decides what a landing means for its phase; only the motion is changed here.
template <typename State>
CoinHopStep CoinHop::Step(State& s, const Tuning& tuning, float dt, bool clampAtBottom)
{
    if (s.hopTimer <= 0.0f)
        return CoinHopStep::Idle;
    s.hopTimer -= dt;
    if (s.hopTimer > 0.0f)
    {
        const float p = 1.0f - s.hopTimer / tuning.hopDuration;
        s.position = s.start + s.hop * p + Vector3::Forward() * ArcHeight(s.hopHeight, p);
        // The height of the arc is part of the position being tested. Clearing the timer ends the
        // hops for good, since the next call returns Idle.
        if (s.position.z < s.lowerBound.z)
        {
            s.hopTimer = 0.0f;
            if (clampAtBottom)
                s.position.z = s.lowerBound.z;
            return CoinHopStep::HitBottom;
        }
        return CoinHopStep::Moving;
    }
    // The landing point is set without the arc, which is 0 at the end of a hop. Time left over
    // from dt is dropped.
    s.hopTimer = 0.0f;
    s.position = s.start + s.hop;
    // The distance shrinks before it is compared, so each bounce is shorter than the last. With
    // decay 0.5, minimum 2 and a distance of 10, the bounces are 5 and 2.5 long; 1.25 is too short
    // and the coin rests.
    s.hopDistance *= tuning.bounceDecay;
    if (s.hopDistance >= tuning.minHopDistance)
    {
        s.hopHeight *= tuning.bounceDecay;
        s.start = s.position;
        s.hop = BounceVector(s.hopDistance);
        s.hopTimer = tuning.hopDuration;
    }
    return CoinHopStep::Landed;
}

// The template is defined in this source file, so each state type used elsewhere needs its
// instantiation here.
template CoinHopStep CoinHop::Step<CoinState>(CoinState&, const Tuning&, float, bool);
template CoinHopStep CoinHop::Step<GemLikeCoinState>(GemLikeCoinState&, const Tuning&, float, bool);

void CoinState::DescribeClass(ambrel::ClassBuilder<CoinState>& c)
{
    c.VELTO_FIELD(CoinState, value)
        .VELTO_FIELD(CoinState, blinkPhase)
        .VELTO_FIELD(CoinState, blinkSpeed)
        .VELTO_FIELD(CoinState, hopTimer)
        .VELTO_FIELD(CoinState, lifetime)
        .VELTO_FIELD(CoinState, flightDuration)
        .VELTO_FIELD(CoinState, flightTimer)
        .VELTO_FIELD(CoinState, hopDistance)
        .VELTO_FIELD(CoinState, hopHeight)
        .VELTO_FIELD(CoinState, hop)
        .VELTO_FIELD(CoinState, start)
        .VELTO_FIELD(CoinState, spriteLift)
        .VELTO_FIELD(CoinState, spriteOffset)
        .VELTO_FIELD(CoinState, screenUp)
        .VELTO_FIELD(CoinState, lowerBound)
        .VELTO_FIELD(CoinState, position)
        .VELTO_FIELD(CoinState, phase);
}

// ---- Coin ----

void Coin::add_Collected(Ref<CoinHandler> handler)
{
    auto& statics = Statics<Coin>();
    AddEventHandler(statics.Collected, handler);
}
void Coin::remove_Collected(Ref<CoinHandler> handler)
{
    auto& statics = Statics<Coin>();
    RemoveEventHandler(statics.Collected, handler);
}
void Coin::add_Lost(Ref<CoinHandler> handler)
{
    auto& statics = Statics<Coin>();
    AddEventHandler(statics.Lost, handler);
}
void Coin::remove_Lost(Ref<CoinHandler> handler)
{
    auto& statics = Statics<Coin>();
    RemoveEventHandler(statics.Lost, handler);
}

// Makes the record on first use. The raw pointer is good only while the coin holds that same
// record, and LoadState replaces it, so fetch it anew after anything that may load or call
// listeners.
CoinState* Coin::State()
{
    if (state.GetObject() == nullptr)
        state = New<CoinState>();
    return state.Get();
}

void Coin::Init()
{
    cachedTransform = get_transform();
    CoinState* s = State();
    s->blinkSpeed = blinkSpeed;
    // A full timer means the first hop starts at p = 0. Launch supplies the direction, and
    // FallFrom reuses the same timer for the fall.
    s->hopTimer = hopDuration;
    s->start = s->position = cachedTransform->get_position();
    s->lifetime = lifetime;
    s->hopDistance = initialHopDistance;
    s->hopHeight = hopHeight;
    // The coin starts invisible; StepGrow brings it to full size.
    cachedTransform->set_localScale(Vector3::Zero());
}

void Coin::SubscribeClock()
{
    CoinState* s = State();
    // DrawSprite multiplies this vector by a lift in world units, so it has to have length 1.
    s->screenUp.NormalizeInPlace();
    Ref<HelperClass> helper = HelperClass::get_Instance();
    if (VeltoEngine::Object::Exists(helper))
    {
        s->spriteLift = Vector3::Up() * (helper->baseHeight + helper->heightRange);
        s->spriteOffset = Vector3::Up() * (helper->heightRange + 0.5f * helper->baseHeight);
    }
    CoinLowerBound(bottomMargin, s->lowerBound);
    CoinPlaySound(kAppearSound);
    if (tickHandler.GetObject() == nullptr)
    {
        tickHandler = GameClockHandler::Create<&Coin::Tick>(Ref<Coin>(this));
        drawHandler = GameClockHandler::Create<&Coin::Draw>(Ref<Coin>(this));
    }
    // Removing before adding keeps the coin subscribed once, however often this is called. A
    // double subscription would run its timers twice a step.
    GameClock::RemoveStepped(tickHandler);
    GameClock::RemoveFrameStepsDone(drawHandler);
    GameClock::AddStepped(tickHandler);
    GameClock::AddFrameStepsDone(drawHandler);
}

void Coin::OnDisable()
{
    if (tickHandler.GetObject() == nullptr)
        return;
    GameClock::RemoveStepped(tickHandler);
    GameClock::RemoveFrameStepsDone(drawHandler);
}

// Uses the position and the lower bound from the state record, so call it after Init and
// SubscribeClock have filled them.
void Coin::Launch(Vector3 direction)
{
    CoinState* s = State();
    s->hop = CoinHop::LaunchVector(s->position, s->lowerBound.z, direction, launchSpeedMin, launchSpeedMax);
}

void Coin::FallFrom(Vector3 point)
{
    // The coin has its full size at once, because StepGrow does not run in the falling phase.
    // scaleTimer has to match, as Collect takes the flight time from it and StepShrink counts it
    // down.
    scale = fullScale;
    scaleTimer = growDuration;
    ApplyScale();
    CoinState* s = State();
    // The x of the landing place is kept, so the coin falls straight down its own column. Landing
    // at (3, 0, 2) from the point (9, 0, 12) gives the start (3, 0, 12) and the hop (0, 0, -10).
    s->start = Vector3(s->position.x, point.y, point.z);
    s->hop = s->position - s->start;
    s->position = s->start;
    cachedTransform->set_position(s->position);
    s->phase = kCoinFalling;
}

void Coin::Collect()
{
    CoinState* s = State();
    // A lifetime of 0 marks a coin that is already collected or vanishing, so a second tap pays
    // nothing.
    if (!(s->lifetime > 0.0f))
        return;
    // StepShrink counts scaleTimer down from its present value, so this gives the flight the same
    // length. A coin grown for 0.1 of 0.4 seconds gets a flight of 0.1.
    s->flightDuration = scaleTimer;
    s->lifetime = 0.0f;
    s->flightTimer = 0.0f;
    s->phase = kCoinCollected;
    s->start = s->position;
    // A level without a HUD target lets the coin shrink where it lies rather
    // than lose its value to a missing object.
    Ref<Level> level = Level::get_Instance();
    Ref<VeltoEngine::GameObject> target = VeltoEngine::Object::Exists(level) ? level->GetPowerUpTarget() : nullptr;
    s->hop = VeltoEngine::Object::Exists(target) ? target->get_transform()->get_position() - s->start : Vector3::Zero();
    if (VeltoEngine::Object::Exists(marker))
        VeltoEngine::Object::DestroyNoDelay(marker);
    marker = nullptr;
    float medium = 100.0f;
    float large = 500.0f;
    if (CoinsManager::HasLiveInstance())
    {
        medium = CoinsManager::get_Instance()->mediumCoinValue;
        large = CoinsManager::get_Instance()->largeCoinValue;
    }
    // Each limit belongs to the larger effect: with 100 and 500, a value of 99 is small, 100
    // medium and 500 large.
    const int32_t effect = s->value < medium ? kSmallEffect : s->value < large ? kMediumEffect : kLargeEffect;
    if (FxManager::HasLiveInstance())
        FxManager::get_Instance()->PlayAt(effect, cachedTransform->get_position());
    CoinPlaySound(kCollectSound);
    DestroyCollider();
    // Raised last, when the record is complete and the collider is on its way out, so a listener
    // sees a coin that cannot be collected again.
    RaiseCollected(Ref<Coin>(this));
}

void Coin::RaiseCollected(Ref<Coin> coin)
{
    // The local reference holds the handler list for the whole call, even if a listener adds or
    // removes handlers meanwhile.
    if (Ref<CoinHandler> handlers = Statics<Coin>().Collected)
        handlers->Invoke(coin);
}

void Coin::RaiseLost(Ref<Coin> coin)
{
    if (Ref<CoinHandler> handlers = Statics<Coin>().Lost)
        handlers->Invoke(coin);
}

void Coin::Expire()
{
    if (!(State()->lifetime > 0.0f))
        return;
    BeginVanishing();
}

void Coin::BeginVanishing()
{
    CoinState* s = State();
    s->phase = kCoinVanishing;
    // A vanishing coin can no longer be collected or expire: its value is
    // gone, and Lost is reported once.
    s->lifetime = 0.0f;
    // Phase 1 is the top of the blink wave. The renderer is switched on with it, since a blink may
    // have left it off and the shrinking should be seen.
    s->blinkPhase = 1.0f;
    if (VeltoEngine::Object::Exists(renderer))
        renderer->set_enabled(true);
    DestroyCollider();
    RaiseLost(Ref<Coin>(this));
}

void Coin::DestroyCollider()
{
    Ref<VeltoEngine::Collider> collider = get_gameObject()->GetComponent<VeltoEngine::Collider>();
    if (VeltoEngine::Object::Exists(collider))
        VeltoEngine::Object::DestroyNoDelay(collider);
}

void Coin::AttachMarker(Ref<VeltoEngine::GameObject> prefab)
{
    if (!VeltoEngine::Object::Exists(prefab))
        return;
    marker = VeltoEngine::Object::InstantiateAt(prefab, cachedTransform->get_position(),
                                                VeltoEngine::Quaternion::Identity());
    Ref<VeltoEngine::Transform> markerTransform = marker->get_transform();
    Ref<VeltoEngine::Transform> prefabTransform = prefab->get_transform();
    // The parent is set first, as the two writes after it are relative to the coin. The prefab's
    // own position serves as the offset from the coin, and the marker grows and shrinks with it.
    markerTransform->set_parent(cachedTransform);
    markerTransform->set_localPosition(prefabTransform->get_position());
    markerTransform->set_localScale(prefabTransform->get_localScale());
}

void Coin::SetLifetime(float seconds)
{
    // Both are written because Init copies the field into the record: the value holds whether this
    // is called before or after Init.
    lifetime = seconds;
    State()->lifetime = seconds;
}

void Coin::SaveState(Ref<System::String> key)
{
    PrefsXml::StoreObject(key, Ref<System::Object>(State()));
}

void Coin::LoadState(Ref<System::String> key)
{
    Ref<CoinState> loaded = CoinLoadRecord<CoinState>(key);
    if (loaded.GetObject() != nullptr)
    {
        // A saved coin pays at most what the manager's largest coin does.
        Ref<CoinsManager> manager = CoinsManager::get_Instance();
        // Without a manager the upper limit is 0, so a saved value above 0 is outside the range.
        const float mostValue =
            VeltoEngine::Object::Exists(manager)
                ? std::fmax(std::fmax(manager->smallCoinValue, manager->mediumCoinValue), manager->largeCoinValue)
                : 0.0f;
        // The timers only need to be finite and of a sane size. The lower limit is negative
        // because lifetime can run a little below 0 in its last step.
        constexpr float kMostTime = 1.0e6f;
        std::string damage;
        loaded->value = SaveManager::CheckSavedNumber(loaded->value, 0.0f, mostValue, 0.0f, "value", damage);
        loaded->lifetime =
            SaveManager::CheckSavedNumber(loaded->lifetime, -kMostTime, kMostTime, 0.0f, "lifetime", damage);
        loaded->hopTimer =
            SaveManager::CheckSavedNumber(loaded->hopTimer, -kMostTime, kMostTime, 0.0f, "hopTimer", damage);
        loaded->flightTimer =
            SaveManager::CheckSavedNumber(loaded->flightTimer, -kMostTime, kMostTime, 0.0f, "flightTimer", damage);
        // The four checks gather their findings in one text, so a damaged record is reported once.
        SaveManager::ReportDamagedRecord(key, damage);
        state = loaded;
        cachedTransform->set_position(loaded->position);
        return;
    }
    // Nothing that could be paid out: a cleared record, and the coin goes.
    state = New<CoinState>();
    // The object lives until the end of the frame. With lifetime 0, Collect and Expire both turn
    // the coin away until then.
    state->lifetime = 0.0f;
    state->phase = kCoinVanishing;
    scale = 0.0f;
    scaleTimer = 0.0f;
    VeltoEngine::Object::DestroyNoDelay(get_gameObject());
}

void Coin::ApplyScale()
{
    cachedTransform->set_localScale(Vector3::One() * scale);
}

void Coin::StepHop(float dt)
{
    CoinState* s = State();
    if (s->hopTimer <= 0.0f)
    {
        // A coin stopped by the bottom edge, or one that had no hop, comes here: it counts as
        // lying once it has grown to full size.
        if (s->phase == kCoinAppear && scale >= fullScale)
            s->phase = kCoinLying;
        return;
    }
    const CoinHop::Tuning tuning{hopDuration, bounceDecay, minHopDistance};
    // Bounces go on after the first landing, driven by StepLying and StepBlinking. A landing while
    // blinking sets the phase back to lying, and the lifetime check in StepLying returns it to
    // blinking on the next step.
    if (CoinHop::Step(*s, tuning, dt, true) == CoinHopStep::Landed)
        s->phase = kCoinLying;
}

void Coin::StepGrow()
{
    // Frame time, not game time: the coin grows in at the pace the player sees.
    scaleTimer += VeltoEngine::Time::get_deltaTime();
    if (scaleTimer < growDuration)
        scale = fullScale * scaleTimer / growDuration;
    else
    {
        // Set to the exact end values, because StepHop compares scale with fullScale, and the
        // timer later becomes the flight time.
        scaleTimer = growDuration;
        scale = fullScale;
    }
    ApplyScale();
}

void Coin::StepShrink()
{
    // Counts back from wherever growing had got to, so a half-grown coin shrinks from half size
    // without a jump.
    scaleTimer -= VeltoEngine::Time::get_deltaTime();
    if (scaleTimer > 0.0f)
    {
        scale = fullScale * scaleTimer / growDuration;
        ApplyScale();
        return;
    }
    scale = 0.0f;
    ApplyScale();
    // Off the clock at once: the object goes at the end of the frame, and
    // further steps of this frame must not destroy it again.
    set_enabled(false);
    VeltoEngine::Object::DestroyNoDelay(get_gameObject());
}

void Coin::StepLying(float dt)
{
    CoinState* s = State();
    s->lifetime -= dt;
    if (s->lifetime <= blinkTime)
        s->phase = kCoinBlinking;
    StepHop(dt);
    // Tested last, as it may change the phase and call listeners.
    if (!IsGroundSolid())
        BeginVanishing();
}

bool Coin::IsGroundSolid()
{
    // Tick writes the transform after the phase step, so this is the place the coin had at the end
    // of the previous step. A coin lying still asks the level once, and the kept answer lapses as
    // soon as the transform moves.
    const Vector3 at = cachedTransform->get_position();
    if (groundSolidKnown && at.x == groundSolidAt.x && at.y == groundSolidAt.y && at.z == groundSolidAt.z)
        return true;
    // Without a level the coin stays, but nothing is learnt about the
    // ground: only a level's answer is kept.
    Ref<Level> level = Level::get_Instance();
    if (!VeltoEngine::Object::Exists(level))
        return true;
    if (!level->IsMaskSolidAt(at))
        return false;
    groundSolidAt = at;
    groundSolidKnown = true;
    return true;
}

void Coin::StepBlinking(float dt)
{
    CoinState* s = State();
    s->lifetime -= dt;
    if (s->lifetime > 0.0f)
    {
        s->blinkPhase += s->blinkSpeed * dt;
        // A triangle wave with period 2: phase 0 gives 0, 0.5 gives 0.5, 1 gives 1 and 1.5 gives
        // 0.5 again. The coin shows while the phase is between 0.5 and 1.5, so a blink speed of 4
        // makes two blinks a second.
        const float wave = 1.0f - std::fabs(std::fmod(s->blinkPhase, 2.0f) - 1.0f);
        if (VeltoEngine::Object::Exists(renderer))
            renderer->set_enabled(wave > 0.5f);
        StepHop(dt);
        return;
    }
    BeginVanishing();
    // A listener may have changed the coin: read it again.
    StepHop(dt);
}

void Coin::StepFlight(float dt)
{
    CoinState* s = State();
    // Vanishing coins share the caller's branch and are turned back here. The timer test also
    // covers a flight time of 0, which would otherwise be a divisor below.
    if (s->phase != kCoinCollected || !(s->flightTimer < s->flightDuration))
        return;
    s->flightTimer += dt;
    // Held at the duration so the coin stops exactly on the target instead of passing it.
    if (s->flightTimer > s->flightDuration)
        s->flightTimer = s->flightDuration;
    s->position = s->start + s->hop * (s->flightTimer / s->flightDuration);
}

void Coin::StepFalling(float dt)
{
    CoinState* s = State();
    s->hopTimer -= dt;
    if (s->hopTimer > 0.0f)
    {
        // An even fall: with a quarter of the time left the coin has covered three quarters of the
        // way.
        s->position = s->start + s->hop * (1.0f - s->hopTimer / hopDuration);
        return;
    }
    s->position = s->start + s->hop;
    s->phase = kCoinLying;
    s->start = s->position;
    // The first bounce after a fall uses the full hop distance; the decay begins when StepHop
    // lands that bounce.
    s->hop = CoinHop::BounceVector(s->hopDistance);
    s->hopTimer = hopDuration;
}

void Coin::Tick()
{
    const int32_t levelState = CoinLevelState();
    // Coins go on moving after the level has ended, so those in flight still arrive. In other
    // states the timers stand still, but the coin is still placed on the ground below.
    if (levelState == kLevelRunning || levelState == kLevelEnded)
    {
        const float dt = GameClock::GetDeltaTime();
        switch (State()->phase)
        {
        case kCoinAppear:
            StepHop(dt);
            StepGrow();
            break;
        case kCoinLying:
            StepLying(dt);
            break;
        case kCoinBlinking:
            StepBlinking(dt);
            break;
        case kCoinVanishing:
        case kCoinCollected:
            StepFlight(dt);
            StepShrink();
            break;
        case kCoinFalling:
            StepFalling(dt);
            break;
        default:
            break;
        }
    }
    // The record is fetched again, because the phase step may have called listeners. A coin
    // destroyed in this step still has its transform until the frame ends.
    CoinPlaceOnGround(cachedTransform, State()->position);
}

void Coin::Draw()
{
    DrawSprite();
}

void Coin::DrawSprite()
{
    Ref<SpriteManager> sprites = SpriteManager::get_Instance();
    if (!VeltoEngine::Object::Exists(sprites))
        return;
    CoinState* s = State();
    Vector3 point = s->position + s->spriteOffset;
    if (s->hopTimer > 0.0f)
    {
        // A falling coin's sprite is lifted by the distance still to go: with a hop 10 long and a
        // quarter of the time left that is 2.5, reaching 0 at the landing. Other hops use the arc.
        const float lift = s->phase == kCoinFalling
                               ? s->hop.Length() * s->hopTimer / hopDuration
                               : CoinHop::ArcHeight(s->hopHeight, 1.0f - s->hopTimer / hopDuration);
        point = point + s->screenUp * lift;
    }
    sprites->AddScaled(spriteIndex, point, spriteSize * scale, 1.0f);
}

void Coin::DescribeClass(ambrel::ClassBuilder<Coin>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(Coin, lifetime)
        .VELTO_FIELD(Coin, launchSpeedMin)
        .VELTO_FIELD(Coin, launchSpeedMax)
        .VELTO_FIELD(Coin, hopDuration)
        .VELTO_FIELD(Coin, hopHeight)
        .VELTO_FIELD(Coin, blinkTime)
        .VELTO_FIELD(Coin, blinkSpeed)
        .VELTO_FIELD(Coin, initialHopDistance)
        .VELTO_FIELD(Coin, bounceDecay)
        .VELTO_FIELD(Coin, minHopDistance)
        .VELTO_FIELD(Coin, spriteIndex)
        .VELTO_FIELD(Coin, bottomMargin)
        .VELTO_FIELD(Coin, growDuration)
        .VELTO_FIELD(Coin, fullScale)
        .VELTO_FIELD(Coin, renderer)
        .VELTO_FIELD(Coin, state, kRunTime)
        .VELTO_FIELD(Coin, cachedTransform, kRunTime)
        .VELTO_FIELD(Coin, spriteSize, kRunTime)
        .VELTO_FIELD(Coin, scale, kRunTime)
        .VELTO_FIELD(Coin, scaleTimer, kRunTime)
        .VELTO_FIELD(Coin, marker, kRunTime)
        .VELTO_FIELD(Coin, tickHandler, kRunTime)
        .VELTO_FIELD(Coin, drawHandler, kRunTime)
        .VELTO_FIELD(Coin, groundSolidAt, kRunTime)
        .VELTO_FIELD(Coin, groundSolidKnown, kRunTime)
        .StaticField("Collected", &s_Statics.Collected, ambrel::kFieldPrivate)
        .StaticField("Lost", &s_Statics.Lost, ambrel::kFieldPrivate)
        .VELTO_METHOD(Coin, GetValue)
        .VELTO_METHOD(Coin, SetValue)
        .VELTO_METHOD(Coin, AssignValue)
        .VELTO_METHOD(Coin, Launch)
        .VELTO_METHOD(Coin, FallFrom)
        .VELTO_METHOD(Coin, Collect)
        .VELTO_METHOD(Coin, OnTapped)
        .VELTO_METHOD(Coin, Expire)
        .VELTO_METHOD(Coin, AttachMarker)
        .VELTO_METHOD(Coin, SetLifetime)
        .VELTO_METHOD(Coin, SaveState)
        .VELTO_METHOD(Coin, LoadState);
}

// ---- GemLikeCoin ----

void GemLikeCoinState::DescribeClass(ambrel::ClassBuilder<GemLikeCoinState>& c)
{
    c.VELTO_FIELD(GemLikeCoinState, hopTimer)
        .VELTO_FIELD(GemLikeCoinState, hopDistance)
        .VELTO_FIELD(GemLikeCoinState, hopHeight)
        .VELTO_FIELD(GemLikeCoinState, spriteSize)
        .VELTO_FIELD(GemLikeCoinState, hop)
        .VELTO_FIELD(GemLikeCoinState, start)
        .VELTO_FIELD(GemLikeCoinState, spriteOffset)
        .VELTO_FIELD(GemLikeCoinState, screenUp)
        .VELTO_FIELD(GemLikeCoinState, lowerBound)
        .VELTO_FIELD(GemLikeCoinState, position)
        .VELTO_FIELD(GemLikeCoinState, phase);
}

GemLikeCoinState* GemLikeCoin::State()
{
    if (state.GetObject() == nullptr)
        state = New<GemLikeCoinState>();
    return state.Get();
}

// Has to run before the first LaunchFrom, which sets the scale to zero; afterwards the original
// scale could no longer be read.
void GemLikeCoin::CaptureScale()
{
    cachedTransform = get_transform();
    baseScale = cachedTransform->get_localScale();
}

void GemLikeCoin::OnEnable()
{
    CoinLowerBound(bottomMargin, State()->lowerBound);
    if (tickHandler.GetObject() == nullptr)
        tickHandler = GameClockHandler::Create<&GemLikeCoin::Tick>(Ref<GemLikeCoin>(this));
    GameClock::RemoveStepped(tickHandler);
    GameClock::AddStepped(tickHandler);
}

void GemLikeCoin::OnDisable()
{
    if (tickHandler.GetObject() != nullptr)
        GameClock::RemoveStepped(tickHandler);
}

void GemLikeCoin::LaunchFrom(Ref<Monster> monster)
{
    // Enabled first, since OnEnable fills in the lower bound that Launch reads and puts Tick back
    // on the clock after an earlier Land.
    set_enabled(true);
    GemLikeCoinState* s = State();
    s->phase = kGemLikeCoinHopping;
    cachedTransform->set_localScale(Vector3::Zero());
    const Vector3 from = monster->get_transform()->get_position();
    cachedTransform->set_position(from);
    s->position = s->start = from;
    s->hopTimer = VeltoEngine::Random::Range(hopDuration, firstHopDurationMax);
    s->hopDistance = initialHopDistance;
    s->hopHeight = hopHeight;
    Vector3 direction = Vector3::Zero();
    Ref<RNS> path = monster->GetPath();
    if (VeltoEngine::Object::Exists(path))
    {
        const float progress = monster->GetProgress();
        // The direction of travel is taken from two points around the monster, a tenth of the path
        // apart. Near the start the rear point is held at 0: progress 0.02 uses the points 0 and
        // 0.07.
        direction = path->GetPointAtNormalized(progress + 0.05f) -
                    path->GetPointAtNormalized(std::fmax(progress - 0.05f, 0.0f));
    }
    Launch(direction);
}

void GemLikeCoin::Launch(Vector3 direction)
{
    GemLikeCoinState* s = State();
    s->hop = CoinHop::LaunchVector(s->position, s->lowerBound.z, direction, launchSpeedMin, launchSpeedMax);
}

void GemLikeCoin::Tick()
{
    // Land can switch the coin off while the clock is still working through its steps; such a late
    // call does nothing.
    if (!get_enabled())
        return;
    const int32_t levelState = CoinLevelState();
    if (levelState == kLevelRunning || levelState == kLevelEnded)
    {
        GemLikeCoinState* s = State();
        if (s->phase == kGemLikeCoinHopping)
        {
            const CoinHop::Tuning tuning{hopDuration, bounceDecay, minHopDistance};
            const CoinHopStep step = CoinHop::Step(*s, tuning, GameClock::GetDeltaTime(), false);
            // One hop is all this kind makes: Step may already have prepared a bounce, but the
            // phase change keeps it from being played. Landing is reported on the next step, after
            // the final position has reached the transform.
            if (step == CoinHopStep::Landed || step == CoinHopStep::HitBottom)
                s->phase = kGemLikeCoinLanded;
        }
        else if (s->phase == kGemLikeCoinLanded)
            Land();
    }
    CoinPlaceOnGround(cachedTransform, State()->position);
}

void GemLikeCoin::Land()
{
    if (Ref<GemLikeCoinLanded> callback = landed)
        callback->Invoke();
    // Comes after the callback, so a relaunch from inside the callback would be switched off again
    // here; relaunch once Land has returned.
    set_enabled(false);
}

void GemLikeCoin::DrawSprite()
{
    Ref<SpriteManager> sprites = SpriteManager::get_Instance();
    if (!VeltoEngine::Object::Exists(sprites))
        return;
    GemLikeCoinState* s = State();
    Vector3 point = s->position + s->spriteOffset;
    if (s->hopTimer > 0.0f)
        point = point + s->screenUp * CoinHop::ArcHeight(s->hopHeight, 1.0f - s->hopTimer / hopDuration);
    sprites->AddScaled(spriteIndex, point, s->spriteSize, 1.0f);
}

void GemLikeCoin::SaveState(Ref<System::String> key)
{
    PrefsXml::StoreObject(key, Ref<System::Object>(State()));
}

void GemLikeCoin::LoadState(Ref<System::String> key)
{
    Ref<GemLikeCoinState> loaded = CoinLoadRecord<GemLikeCoinState>(key);
    // A missing record leaves the object in place with a fresh state, where Coin would destroy
    // itself.
    if (loaded.GetObject() == nullptr)
    {
        state = New<GemLikeCoinState>();
        return;
    }
    state = loaded;
    cachedTransform->set_position(loaded->position);
}

void GemLikeCoin::DescribeClass(ambrel::ClassBuilder<GemLikeCoin>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GemLikeCoin, launchSpeedMin)
        .VELTO_FIELD(GemLikeCoin, launchSpeedMax)
        .VELTO_FIELD(GemLikeCoin, hopDuration)
        .VELTO_FIELD(GemLikeCoin, firstHopDurationMax)
        .VELTO_FIELD(GemLikeCoin, hopHeight)
        .VELTO_FIELD(GemLikeCoin, initialHopDistance)
        .VELTO_FIELD(GemLikeCoin, bounceDecay)
        .VELTO_FIELD(GemLikeCoin, minHopDistance)
        .VELTO_FIELD(GemLikeCoin, spriteIndex)
        .VELTO_FIELD(GemLikeCoin, bottomMargin)
        .VELTO_FIELD(GemLikeCoin, landed, kRunTime)
        .VELTO_FIELD(GemLikeCoin, state, kRunTime)
        .VELTO_FIELD(GemLikeCoin, baseScale, kRunTime)
        .VELTO_FIELD(GemLikeCoin, cachedTransform, kRunTime)
        .VELTO_FIELD(GemLikeCoin, tickHandler, kRunTime)
        .VELTO_METHOD(GemLikeCoin, LaunchFrom)
        .VELTO_METHOD(GemLikeCoin, IsLanded)
        .VELTO_METHOD(GemLikeCoin, Land)
        .VELTO_METHOD(GemLikeCoin, SaveState)
        .VELTO_METHOD(GemLikeCoin, LoadState);
}
} // namespace tovanix
