// One coin's life: the throw and its hop, lying, blinking, vanishing,
// collection by tap, the money rain's fall, its saved record; and the
// gem-like hop a gem rides when a boss throws it off.
#include <cmath>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Random.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/Gem.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Effects/SpriteBatch.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Combat/CoinFixture.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace GameTests
{
namespace
{
using VeltoEngine::Vector3;

// The effect pool looks for particle emitters in the coin effects; a coin
// removes its collider.
const TestClassRegistration s_CoinRegisterParticles(&::RegisterLegacyParticleClasses);
const TestClassRegistration s_CoinRegisterPhysics(&::RegisterPhysicsClasses);

class CoinTest : public CoinFixture
{
protected:
    void TearDown() override
    {
        Statics<tovanix::FxManager>().Instance = nullptr;
        Statics<tovanix::SpriteManager>().Instance = nullptr;
        CoinFixture::TearDown();
    }
    // An effect pool with effects 24, 32 and 35, each a plain object parked
    // at (0, -50, 0) until played.
    void MakeCoinEffects()
    {
        GameObject* managerObject = MakeObject("Effects", m_Root);
        Ref<VeltoEngine::GameObject> script = ScriptObject(managerObject);
        script->SetActive(false);
        Ref<tovanix::FxManager> effects = ScriptOf<tovanix::FxManager>(AddScript<tovanix::FxManager>(*managerObject));
        effects->effects = Array<tovanix::FxEntry>::New(3);
        const int32_t ids[] = {tovanix::Coin::kSmallEffect, tovanix::Coin::kMediumEffect, tovanix::Coin::kLargeEffect};
        for (int32_t i = 0; i < 3; ++i)
        {
            GameObject* prefab = MakeObject("Effect " + std::to_string(ids[i]), m_PrefabRoot);
            Ref<tovanix::FxEntry> entry = New<tovanix::FxEntry>();
            entry->effectId = ids[i];
            entry->prefab = ScriptObject(prefab);
            (*effects->effects)[i] = entry;
        }
        script->SetActive(true); // Awake clones the effects under the manager
        for (int32_t i = 0; i < 3; ++i)
        {
            Ref<VeltoEngine::GameObject> instance = (*effects->effects)[i]->instance;
            Track(NativeOf(instance));
            instance->get_transform()->set_position(V(0, -50, 0));
        }
        m_Effects = effects;
    }
    // The ids of the effects played (moved off their parking place).
    std::vector<int32_t> PlayedEffects()
    {
        std::vector<int32_t> played;
        for (int32_t i = 0; i < m_Effects->effects->Count(); ++i)
            if ((*m_Effects->effects)[i]->instance->get_transform()->get_position().y > -40.0f)
                played.push_back((*m_Effects->effects)[i]->effectId);
        return played;
    }
    // A renderer on the coin's own object, taken as the coin's renderer.
    static Ref<VeltoEngine::Renderer> GiveRenderer(Ref<tovanix::Coin> coin)
    {
        auto* renderer = NewTestObject<::MeshRenderer>();
        NativeOf(coin->get_gameObject())->AddComponentInternal(renderer);
        coin->renderer = Ref<VeltoEngine::Renderer>(static_cast<VeltoEngine::Renderer*>(ScriptWrapperOf(renderer)));
        return coin->renderer;
    }
    static inline Ref<tovanix::FxManager> m_Effects;
};

TEST_F(CoinTest, TheThrowIsOneHopThatEndsAtRestWithTheDefaultTuning)
{
    Ref<tovanix::Coin> coin = SpawnCoin(V(0, 0, 0), 10.0f);
    tovanix::CoinState* s = coin->State();
    const Vector3 hop = s->hop;
    // Across the direction of travel (+x), 0.25 to 0.4 long, turned at most 45 degrees.
    EXPECT_GE(hop.Length(), 0.25f - 1e-5f);
    EXPECT_LE(hop.Length(), 0.4f + 1e-5f);
    EXPECT_GE(std::fabs(hop.z), std::fabs(hop.x) - 1e-5f);
    EXPECT_EQ(CountOf("Sound.Play 22"), 1);

    // Paused, nothing moves or grows.
    level->SetState(3);
    Steps(30);
    EXPECT_FLOAT_EQ(s->hopTimer, 1.0f);
    EXPECT_EQ(coin->scale, 0.0f);
    level->SetState(2);

    Steps(30); // mid-hop: raised by the arc, growing
    EXPECT_EQ(coin->GetPhase(), tovanix::kCoinAppear);
    EXPECT_NEAR(s->position.z, hop.z * 0.5f + 2.0f, 1e-3f);
    EXPECT_NEAR(coin->scale, 0.5f, 1e-3f);
    ASSERT_TRUE(StepUntilPhase(coin, tovanix::kCoinLying, 40));
    EXPECT_EQ(s->hopTimer, 0.0f); // 0.05 x 0.9 is below 0.2: no bounce
    EXPECT_FLOAT_EQ(coin->scale, 1.0f);
    const Vector3 rest = s->position;
    EXPECT_NEAR((rest - hop).Length(), 0.0f, 1e-5f);
    Steps(60);
    EXPECT_EQ(s->position.x, rest.x);
    EXPECT_EQ(s->position.z, rest.z);
    // The transform follows with its height from its depth.
    EXPECT_FLOAT_EQ(coin->get_transform()->get_position().x, rest.x);
}

TEST_F(CoinTest, ALongerFirstBounceHopsAgainDownTheScreen)
{
    Ref<tovanix::Coin> coin = SpawnCoin(V(0, 0, 0), 10.0f);
    coin->State()->hopDistance = 1.0f;
    ASSERT_TRUE(StepUntilPhase(coin, tovanix::kCoinLying, 70));
    tovanix::CoinState* s = coin->State();
    EXPECT_FLOAT_EQ(s->hopTimer, 1.0f);
    EXPECT_FLOAT_EQ(s->hopDistance, 0.9f);
    EXPECT_FLOAT_EQ(s->hopHeight, 1.8f);
    EXPECT_NEAR(s->hop.Length(), 0.9f, 1e-5f);
    EXPECT_NEAR(s->hop.z, -0.9f / std::sqrt(2.0f), 1e-5f);
}

TEST_F(CoinTest, FromTheBottomEdgeACoinIsNeverThrownOffTheField)
{
    const Vector3 directions[] = {V(1, 0, 0),     V(-1, 0, 0),      V(0, 0, 1), V(0, 0, -1),
                                  V(0.05f, 0, 1), V(-0.05f, 0, -1), V(1, 0, 1), V(-1, 0, 1)};
    bool sawDown = false;
    for (uint32_t seed = 1; seed <= 200; ++seed)
    {
        GetGlobalRandomState().Seed(seed);
        for (const Vector3& d : directions)
        {
            for (const float z : {kLowerBoundZ, kLowerBoundZ - 2.0f})
            {
                const Vector3 hop = tovanix::CoinHop::LaunchVector(V(0, 0, z), kLowerBoundZ, d, 0.25f, 0.4f);
                EXPECT_GE(hop.z, 0.0f) << "seed " << seed << " direction " << d.x << "," << d.z;
            }
            // Above the edge either side may come up.
            sawDown = sawDown || tovanix::CoinHop::LaunchVector(V(0, 0, 0), kLowerBoundZ, d, 0.25f, 0.4f).z < 0.0f;
        }
    }
    EXPECT_TRUE(sawDown);
}

TEST_F(CoinTest, AHopThatPassesTheLowerBoundStopsOnIt)
{
    Ref<tovanix::Coin> coin = SpawnCoin(V(0, 0, kLowerBoundZ + 0.2f), 10.0f);
    tovanix::CoinState* s = coin->State();
    s->hop = V(0, 0, -3); // steeper than the arc rises
    s->hopHeight = 0.0f;
    Steps(10);
    EXPECT_EQ(s->hopTimer, 0.0f);
    EXPECT_EQ(s->position.z, kLowerBoundZ);
    ASSERT_TRUE(StepUntilPhase(coin, tovanix::kCoinLying, 60)); // once grown
    Steps(30);
    EXPECT_EQ(s->position.z, kLowerBoundZ);
}

TEST_F(CoinTest, ALyingCoinBlinksFromFiveSecondsLeftThenVanishesAsLost)
{
    RecordCoinEvents();
    Ref<tovanix::Coin> coin = SpawnCoin(V(0, 0, 0), 10.0f);
    Ref<VeltoEngine::Renderer> renderer = GiveRenderer(coin);
    ASSERT_TRUE(StepUntilPhase(coin, tovanix::kCoinBlinking));
    tovanix::CoinState* s = coin->State();
    EXPECT_LE(s->lifetime, 5.0f);
    EXPECT_GT(s->lifetime, 5.0f - 1.5f / 60.0f);
    // Shown and hidden for a second each.
    Steps(15);
    EXPECT_TRUE(renderer->get_enabled());
    Steps(45);
    EXPECT_FALSE(renderer->get_enabled());
    Steps(60);
    EXPECT_TRUE(renderer->get_enabled());
    Steps(40);
    EXPECT_FALSE(renderer->get_enabled());
    ASSERT_TRUE(StepUntilPhase(coin, tovanix::kCoinVanishing, 200));
    EXPECT_TRUE(renderer->get_enabled());
    EXPECT_EQ(CountOf("Lost 10"), 1);
    coin->Collect(); // too late
    EXPECT_EQ(CountOf("Collected 10"), 0);
    // It shrinks away over the grow time and is gone.
    Steps(30);
    EXPECT_NEAR(coin->scale, 0.5f, 0.02f);
    Steps(31);
    EXPECT_EQ(coin->scale, 0.0f);
    EXPECT_FALSE(coin->get_enabled());
    RunScriptTestFrame();
    EXPECT_EQ(Coins()->Count(), 0);
    EXPECT_EQ(CountOf("Lost 10"), 1);
}

TEST_F(CoinTest, ATapCollectsOnceWithTheEffectOfItsDenomination)
{
    MakeCoinEffects();
    RecordCoinEvents();
    struct Denomination
    {
        float value;
        int32_t effect;
    };
    // The spawner's medium and large values (100, 500) are the thresholds.
    const Denomination cases[] = {{10.0f, 24}, {99.0f, 24}, {100.0f, 32}, {499.0f, 32}, {500.0f, 35}, {1000.0f, 35}};
    for (const Denomination& c : cases)
    {
        SCOPED_TRACE(c.value);
        Calls().clear();
        for (int32_t i = 0; i < m_Effects->effects->Count(); ++i)
            (*m_Effects->effects)[i]->instance->get_transform()->set_position(V(0, -50, 0));
        const float money = status->stats->money;
        Ref<tovanix::Coin> coin = SpawnCoin(V(4, 0, 2), c.value);
        Steps(70);
        // The battlefield's tap, with the hit point.
        Vector3 point = V(4, 0, 2);
        coin->get_gameObject()->SendMessage(tovanix::Text(tovanix::texts::kTapMessage),
                                            Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<Vector3>(), &point)),
                                            VeltoEngine::SendMessageOptions::RequireReceiver);
        EXPECT_EQ(PlayedEffects(), std::vector<int32_t>{c.effect});
        EXPECT_EQ(CountOf("Sound.Play 23"), 1);
        EXPECT_EQ(CountOf("Collected " + std::to_string(static_cast<int32_t>(c.value))), 1);
        EXPECT_FLOAT_EQ(status->stats->money, money + c.value); // the game status pays it
        coin->Collect();
        coin->Expire();
        EXPECT_EQ(Calls().size(), 3u) << "a second tap or a late expiry does nothing";
    }
    EXPECT_EQ(status->stats->coinsCollected, 6);
}

TEST_F(CoinTest, ACollectedCoinFliesToTheHudWhileItShrinks)
{
    Ref<tovanix::Coin> coin = SpawnCoin(V(4, 0, 2), 10.0f);
    Ref<VeltoEngine::GameObject> pointer = ScriptObject(MakeObject("Pointer", m_PrefabRoot));
    ASSERT_TRUE(StepUntilPhase(coin, tovanix::kCoinLying, 70));
    coin->AttachMarker(pointer);
    ASSERT_TRUE(VeltoEngine::Object::Exists(coin->marker));
    const Vector3 from = coin->State()->position;
    coin->Collect();
    EXPECT_FALSE(VeltoEngine::Object::Exists(coin->marker));
    EXPECT_EQ(coin->GetPhase(), tovanix::kCoinCollected);
    EXPECT_FLOAT_EQ(coin->State()->flightDuration, 1.0f);
    Steps(30);
    const Vector3 half = from + (V(10, 0, 10) - from) * 0.5f;
    EXPECT_NEAR(coin->State()->position.x, half.x, 1e-3f);
    EXPECT_NEAR(coin->State()->position.z, half.z, 1e-3f);
    EXPECT_NEAR(coin->scale, 0.5f, 0.02f);
    Steps(31);
    EXPECT_NEAR(coin->State()->position.x, 10.0f, 1e-4f);
    EXPECT_EQ(coin->scale, 0.0f);
    RunScriptTestFrame();
    EXPECT_EQ(Coins()->Count(), 0);

    // A level without a HUD target still pays: the coin shrinks where it lies.
    level->powerUpTarget = nullptr;
    const float money = status->stats->money;
    Ref<tovanix::Coin> other = SpawnCoin(V(4, 0, 2), 10.0f);
    Steps(70);
    const Vector3 here = other->State()->position;
    other->Collect();
    EXPECT_FLOAT_EQ(status->stats->money, money + 10.0f);
    Steps(30);
    EXPECT_EQ(other->State()->position.x, here.x);
    EXPECT_EQ(other->State()->position.z, here.z);
}

TEST_F(CoinTest, RainedCoinsFallStraightDownOntoTheirPlaceThenBounceOnce)
{
    Ref<tovanix::Coin> coin = CoinOf(manager->SpawnCoin(V(3, 0, 1)));
    coin->AssignValue(10.0f);
    coin->FallFrom(V(-20, 0, 20)); // the field's top corner
    tovanix::CoinState* s = coin->State();
    EXPECT_EQ(coin->GetPhase(), tovanix::kCoinFalling);
    EXPECT_EQ(coin->scale, 1.0f);
    EXPECT_EQ(s->hop.x, 0.0f);
    EXPECT_FLOAT_EQ(s->hop.z, -19.0f);
    Steps(30);
    EXPECT_FLOAT_EQ(s->position.x, 3.0f);
    EXPECT_NEAR(s->position.z, 10.5f, 1e-3f);
    ASSERT_TRUE(StepUntilPhase(coin, tovanix::kCoinLying, 40));
    EXPECT_FLOAT_EQ(s->start.x, 3.0f);
    EXPECT_FLOAT_EQ(s->start.z, 1.0f);
    EXPECT_FLOAT_EQ(s->hopTimer, 1.0f); // one small bounce from the landing point
    EXPECT_NEAR(s->hop.Length(), 0.05f, 1e-6f);
}

TEST_F(CoinTest, EachFrameACoinQueuesOneSpriteLiftedByItsArcOrItsFall)
{
    // A sprite batch that only queues: it never wakes, so it has no mesh.
    GameObject* batch = MakeObject("Sprites", m_PrefabRoot);
    Ref<tovanix::SpriteManager> sprites = ScriptOf<tovanix::SpriteManager>(AddScript<tovanix::SpriteManager>(*batch));
    sprites->requests = New<tovanix::SpriteManager::RequestList>();
    sprites->requestPool = Array<tovanix::SpriteRequest>::New(4);
    for (int32_t i = 0; i < 4; ++i)
        (*sprites->requestPool)[i] = New<tovanix::SpriteRequest>();
    Statics<tovanix::SpriteManager>().Instance = sprites;

    Ref<tovanix::Coin> coin = SpawnCoin(V(0, 0, 0), 10.0f);
    Ref<tovanix::Coin> rain = CoinOf(manager->SpawnCoin(V(3, 0, 1)));
    rain->FallFrom(V(-20, 0, 20));
    Steps(29);
    sprites->requests->Clear();
    Steps(1);
    ASSERT_EQ(sprites->requests->Count(), 2);
    struct Expected
    {
        Ref<tovanix::Coin> coin;
        float lift;
    };
    tovanix::CoinState* s = coin->State();
    tovanix::CoinState* r = rain->State();
    const Expected expected[] = {
        {coin, 2.0f * std::sin(3.14159265f * (1.0f - s->hopTimer))}, // the arc, up the screen
        {rain, 19.0f * r->hopTimer},                                 // what is left of the fall
    };
    for (int32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        tovanix::CoinState* state = expected[i].coin->State();
        const Vector3 want = state->position + V(0, 0.35f, 0) + V(1, 0, -1).Normalized() * expected[i].lift;
        Ref<tovanix::SpriteRequest> request = (*sprites->requests)[i];
        EXPECT_EQ(request->frame, 24);
        EXPECT_NEAR((request->position - want).Length(), 0.0f, 1e-4f);
        EXPECT_FLOAT_EQ(request->scale, 1.7f * expected[i].coin->scale);
    }
}

TEST_F(CoinTest, TheRecordRoundTripsFieldByFieldAndABadOneRemovesTheCoin)
{
    Ref<tovanix::Coin> coin = SpawnCoin(V(1, 0, 2), 100.0f);
    Steps(20);
    tovanix::CoinState* s = coin->State();
    s->blinkPhase = 1.25f;
    s->flightTimer = 0.5f;
    s->phase = tovanix::kCoinBlinking;
    coin->SaveState(tovanix::Text("CoinTest"));
    Ref<tovanix::Coin> copy = CoinOf(manager->SpawnCoin(V(0, 0, 0)));
    copy->LoadState(tovanix::Text("CoinTest"));
    tovanix::CoinState* t = copy->State();
    ASSERT_NE(t, s);
    const float floats[][2] = {{t->value, s->value},
                               {t->blinkPhase, s->blinkPhase},
                               {t->blinkSpeed, s->blinkSpeed},
                               {t->hopTimer, s->hopTimer},
                               {t->lifetime, s->lifetime},
                               {t->flightDuration, s->flightDuration},
                               {t->flightTimer, s->flightTimer},
                               {t->hopDistance, s->hopDistance},
                               {t->hopHeight, s->hopHeight}};
    for (const auto& pair : floats)
        EXPECT_EQ(pair[0], pair[1]);
    const Vector3 vectors[][2] = {{t->hop, s->hop},
                                  {t->start, s->start},
                                  {t->spriteLift, s->spriteLift},
                                  {t->spriteOffset, s->spriteOffset},
                                  {t->screenUp, s->screenUp},
                                  {t->lowerBound, s->lowerBound},
                                  {t->position, s->position}};
    for (const auto& pair : vectors)
    {
        EXPECT_EQ(pair[0].x, pair[1].x);
        EXPECT_EQ(pair[0].y, pair[1].y);
        EXPECT_EQ(pair[0].z, pair[1].z);
    }
    EXPECT_EQ(t->phase, s->phase);
    EXPECT_FLOAT_EQ(copy->get_transform()->get_position().x, s->position.x);

    // Absent, or not a coin's record: the coin has nothing to pay and goes.
    RecordCoinEvents();
    tovanix::PrefsXml::StoreObject(tovanix::Text("NotACoin"), Ref<System::Object>(New<tovanix::GemLikeCoinState>()));
    for (const char* key : {"NotACoin", "Missing"})
    {
        SCOPED_TRACE(key);
        Ref<tovanix::Coin> bad = CoinOf(manager->SpawnCoin(V(0, 0, 0)));
        bad->LoadState(tovanix::Text(key));
        EXPECT_EQ(bad->GetValue(), 0.0f);
        bad->Collect();
        EXPECT_EQ(CountOf("Collected 0"), 0);
        RunScriptTestFrame();
        EXPECT_FALSE(VeltoEngine::Object::Exists(bad));
    }
}

// The placement mask's natives: every point hits the placement layer (the
// rays are counted), and the pixel there is transparent while s_CoinMaskEmpty
// is set.
bool s_CoinMaskEmpty = false;
int s_CoinMaskNative = 0;
int s_CoinMaskRays = 0;
int32_t CoinMaskRaycast(Vector3f*, Vector3f*, VeltoEngine::RaycastHit*, float, int32_t, int32_t)
{
    s_CoinMaskRays += 1;
    return 1;
}
void CoinMaskTextureCoord(Vector2f* result, VeltoEngine::Object*, Vector2f*, Vector3f*, int32_t, int32_t)
{
    *result = Vector2f(0.5f, 0.5f);
}
int32_t CoinMaskSize(VeltoEngine::Texture*)
{
    return 4;
}
void CoinMaskGetPixel(VeltoEngine::Texture2D*, int32_t, int32_t, ColorRGBAf* pixel)
{
    *pixel = ColorRGBAf(1.0f, 1.0f, 1.0f, s_CoinMaskEmpty ? 0.0f : 1.0f);
}

// The ground does not change under a coin during a battle: a coin that lies
// still asks once, and one that moves asks again where it now lies.
TEST_F(CoinTest, ALyingCoinAsksTheMaskWhenItMovesAndVanishesAsLostOnceWhereItIsEmpty)
{
    static const bool s_Registered = []
    {
        ambrel::AddInternalCall("VeltoEngine.Physics::INTERNAL_CALL_Internal_Raycast", &CoinMaskRaycast);
        ambrel::AddInternalCall("VeltoEngine.RaycastHit::INTERNAL_CALL_CalculateRaycastTexCoord",
                                &CoinMaskTextureCoord);
        ambrel::AddInternalCall("VeltoEngine.Texture::Internal_GetWidth", &CoinMaskSize);
        ambrel::AddInternalCall("VeltoEngine.Texture::Internal_GetHeight", &CoinMaskSize);
        ambrel::AddInternalCall("VeltoEngine.Texture2D::INTERNAL_CALL_GetPixel", &CoinMaskGetPixel);
        return true;
    }();
    (void)s_Registered;
    Ref<VeltoEngine::Texture2D> mask = New<VeltoEngine::Texture2D>();
    mask->m_CachedPtr = &s_CoinMaskNative; // a live engine texture
    level->maskTexture = mask;
    RecordCoinEvents();
    s_CoinMaskEmpty = false;
    Ref<tovanix::Coin> solid = SpawnCoin(V(0, 0, 0), 10.0f);
    ASSERT_TRUE(StepUntilPhase(solid, tovanix::kCoinLying, 70));
    Steps(2);
    s_CoinMaskRays = 0;
    Steps(10);
    EXPECT_EQ(solid->GetPhase(), tovanix::kCoinLying);
    EXPECT_EQ(s_CoinMaskRays, 0);

    // Moved onto an empty point: the transform follows at the end of the
    // step, and the next step finds the hole.
    s_CoinMaskEmpty = true;
    solid->State()->position = solid->State()->position + V(1, 0, 0);
    Steps(2);
    EXPECT_EQ(solid->GetPhase(), tovanix::kCoinVanishing);
    EXPECT_EQ(s_CoinMaskRays, 1);
    Steps(10);
    EXPECT_EQ(CountOf("Lost 10"), 1);
    solid->Expire();
    solid->Collect();
    EXPECT_EQ(CountOf("Lost 10"), 1);
    EXPECT_EQ(CountOf("Collected 10"), 0);
    level->maskTexture = nullptr;
    mask->m_CachedPtr = nullptr;
    s_CoinMaskEmpty = false;
}

// The coin's transform is written once a step at the height of the point
// the container gives back: under a turned, scaled and moved container that
// is where writing the point, reading it back and writing it at its height
// puts a twin under a twin container, to the bit, every step of the hop and
// while the coin lies.
TEST_F(CoinTest, UnderATurnedScaledContainerTheCoinSitsWhereAWriteAndItsReadBackPutIt)
{
    const Vector3 offset = V(0.3f, 0.7f, -1.1f);
    const VeltoEngine::Quaternion turn = VeltoEngine::Quaternion::AngleAxis(37.0f, V(0.2f, 1.0f, 0.1f).Normalized());
    const Vector3 scale = V(1.3f, 0.9f, 1.7f);
    Ref<VeltoEngine::Transform> container = ScriptObject(m_CoinRoot)->get_transform();
    Ref<VeltoEngine::Transform> twinContainer = ScriptObject(MakeObject("Twin container", m_Root))->get_transform();
    for (const Ref<VeltoEngine::Transform>& t : {container, twinContainer})
    {
        t->set_localPosition(offset);
        t->set_localRotation(turn);
        t->set_localScale(scale);
    }
    Ref<VeltoEngine::Transform> twin =
        ScriptObject(MakeObject("Twin", NativeOf(twinContainer->get_gameObject())))->get_transform();
    Ref<tovanix::HelperClass> helper = tovanix::HelperClass::get_Instance();
    ASSERT_TRUE(VeltoEngine::Object::Exists(helper));
    Ref<tovanix::Coin> coin = SpawnCoin(V(1.25f, 0, 2.5f), 10.0f);
    ASSERT_EQ(coin->get_transform()->get_parent().GetObject(), container.GetObject());
    bool lay = false;
    for (int32_t step = 0; step < 90; ++step)
    {
        Steps(1);
        twin->set_position(coin->State()->position);
        helper->ApplyDepthHeightToTransform(twin);
        const Vector3 placed = coin->get_transform()->get_localPosition();
        const Vector3 expected = twin->get_localPosition();
        ASSERT_EQ(placed.x, expected.x) << "step " << step;
        ASSERT_EQ(placed.y, expected.y) << "step " << step;
        ASSERT_EQ(placed.z, expected.z) << "step " << step;
        lay = lay || coin->GetPhase() == tovanix::kCoinLying;
    }
    EXPECT_TRUE(lay);
}

class GemLikeCoinTest : public CoinFixture
{
protected:
    // An active object with a disabled hop (as the gem prefab has it) and,
    // when asked, a gem on top.
    Ref<tovanix::GemLikeCoin> MakeHopper(const char* name, Ref<tovanix::Gem>* gem = nullptr)
    {
        GameObject* object = MakeObject(name, m_Root);
        Ref<tovanix::GemLikeCoin> hop = ScriptOf<tovanix::GemLikeCoin>(AddScript<tovanix::GemLikeCoin>(*object));
        hop->set_enabled(false);
        if (gem != nullptr)
            *gem = ScriptOf<tovanix::Gem>(AddScript<tovanix::Gem>(*object));
        return hop;
    }
};

TEST_F(GemLikeCoinTest, AHopOffAMonsterLandsOnceAndSwitchesItselfOff)
{
    Ref<tovanix::RNS> path = MakePath("Line", {V(0, 0, 0), V(10, 0, 0)});
    Ref<tovanix::Monster> monster = MakeMonster(path);
    monster->SetPosition(V(5, 0, 0));
    Ref<tovanix::GemLikeCoin> hop = MakeHopper("Hopper");
    int32_t landings = 0;
    hop->SetLanded(tovanix::GemLikeCoinLanded::FromLambda([&landings] { ++landings; }));
    hop->LaunchFrom(monster);
    EXPECT_TRUE(hop->get_enabled());
    tovanix::GemLikeCoinState* s = hop->State();
    EXPECT_FLOAT_EQ(s->start.x, monster->get_transform()->get_position().x);
    EXPECT_EQ(s->hopTimer, 1.0f);
    // Across the path (+x): the throw runs mostly along z.
    EXPECT_GE(std::fabs(s->hop.z), std::fabs(s->hop.x) - 1e-5f);
    Steps(59);
    EXPECT_FALSE(hop->IsLanded());
    Steps(3);
    EXPECT_EQ(landings, 1);
    EXPECT_FALSE(hop->get_enabled());
    EXPECT_NEAR((s->position - (s->start + s->hop)).Length(), 0.0f, 1e-5f);
    Steps(30);
    EXPECT_EQ(landings, 1);

    // Below the field's lower bound it lands where it is, z unclamped.
    hop->LaunchFrom(monster);
    s->start = s->position = V(0, 0, kLowerBoundZ + 0.01f);
    s->hop = V(0, 0, -3);
    s->hopHeight = 0.0f;
    Steps(3);
    EXPECT_EQ(landings, 2);
    EXPECT_LT(s->position.z, kLowerBoundZ);
}

TEST_F(GemLikeCoinTest, AGemThrownOffABossHopsBeforeItGoesHome)
{
    Ref<tovanix::RNS> path = MakePath("Line", {V(0, 0, 0), V(10, 0, 0)});
    Ref<tovanix::Monster> monster = MakeMonster(path);
    monster->SetPosition(V(5, 0, 0));
    GameObject* pileObject = MakeObject("Pile", m_Root);
    pileObject->GetTransform()->SetPosition(Vector3f(-5.0f, 0.0f, 5.0f));
    Ref<PileDouble> pile = ScriptOf<PileDouble>(AddScript<PileDouble>(*pileObject));
    Ref<tovanix::Gem> gem;
    Ref<tovanix::GemLikeCoin> hop = MakeHopper("Thrown Gem", &gem);
    gem->SetPool(pile);
    gem->SetHome(V(-5, 0, 5));
    gem->Scatter(monster, V(0, 0, 0));
    EXPECT_EQ(gem->GetState(), tovanix::kGemScattered);
    EXPECT_TRUE(hop->get_enabled());
    Steps(40); // grown in, still in the air
    EXPECT_EQ(gem->GetState(), tovanix::kGemScattered);
    EXPECT_GT((gem->get_transform()->get_position() - V(5, 0, 0)).Length(), 0.1f);
    Calls().clear();
    Steps(25);
    EXPECT_EQ(gem->GetState(), tovanix::kGemReturning);
    EXPECT_FALSE(hop->get_enabled());
    EXPECT_EQ(CountOf("Sound.Play 24"), 1);
    // Home again, the hop stays off.
    gem->SetState(tovanix::kGemAtHome);
    EXPECT_FALSE(hop->get_enabled());
}
} // namespace
} // namespace GameTests
