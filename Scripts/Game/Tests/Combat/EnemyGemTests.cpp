// The gem pile: raids at the pile, dropped gems that go home or to a nearer
// raider, gems lost with an escaping monster, the level restart and the
// pile's saved state.
#include <algorithm>
#include <string>
#include <vector>

#include "Platform/ambrel/GcIncludes.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/Gem.h"
#include "Scripts/Game/Effects/EffectGizmos.h"
#include "Scripts/Game/Flow/AchievementTracker.h"
#include "Scripts/Game/Tests/Combat/EnemyFixture.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace GameTests
{
// A real pile that records the index of each alarm it plays.
class AlarmPile : public tovanix::GemsPool
{
protected:
    void PlayAlarm(int32_t index) override { Calls().push_back("Pile.Alarm " + std::to_string(index)); }
};

namespace
{
using VeltoEngine::Vector3;

// The pile's money text and a lying gem's trigger sphere are engine
// components.
const TestClassRegistration s_GemTextClasses(&RegisterTextRenderingClasses);
const TestClassRegistration s_GemPhysicsClasses(&::RegisterPhysicsClasses);

const bool s_GemTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<AlarmPile>("GameTests", "AlarmPile",
                             [](ambrel::ClassBuilder<AlarmPile>& c) { c.Parent<tovanix::GemsPool>(); });
    });

class EnemyGemTest : public EnemyFixture
{
protected:
    void SetUp() override
    {
        EnemyFixture::SetUp();
        // The pile sits at (5, 0, 4), beside a path along x at z = 0 and
        // inside the field.
        GameObject* prefabObject = MakeObject("GemPrefab", m_PrefabRoot);
        AddScript<tovanix::Gem>(*prefabObject);
        GameObject* pileObject = MakeObject("Pile", m_Root);
        pileObject->GetTransform()->SetPosition(Vector3f(5.0f, 0.0f, 4.0f));
        Ref<VeltoEngine::GameObject> script = ScriptObject(pileObject);
        script->SetActive(false);
        m_Pile = ScriptOf<AlarmPile>(AddScript<AlarmPile>(*pileObject));
        m_Pile->capacity = 3;
        m_Pile->gemPrefab = ScriptObject(prefabObject);
        script->SetActive(true);
        m_Pile->Start();
        SetField(V(-20, 0, 20), V(20, 0, -20));
    }
    void TearDown() override
    {
        TrackGems();
        m_Pile = nullptr;
        EnemyFixture::TearDown();
    }
    // Every gem, wherever it went, is gathered under the loose container; the
    // gems go before the containers and the containers before the pile.
    void TrackGems()
    {
        Ref<VeltoEngine::Transform> loose = m_Pile->looseContainer->get_transform();
        monsters->EnsureLists();
        for (auto* list : {monsters->active.Get(), monsters->pool.Get(), monsters->dying.Get()})
            for (int32_t i = 0; i < list->Count(); ++i)
                for (int32_t g = 0; g < (*list)[i]->Gems()->Count(); ++g)
                    if (VeltoEngine::Object::Exists((*(*list)[i]->Gems())[g]->gem))
                        (*(*list)[i]->Gems())[g]->gem->get_transform()->SetParent(loose, true);
        Track(NativeOf(m_Pile->homeContainer));
        Track(NativeOf(m_Pile->looseContainer));
        for (auto container : {m_Pile->homeContainer, m_Pile->looseContainer})
        {
            Ref<VeltoEngine::Transform> t = container->get_transform();
            for (int32_t i = 0; i < t->get_childCount(); ++i)
                Track(NativeOf(t->GetChild(i)->get_gameObject()));
        }
    }
    void SetField(Vector3 topLeft, Vector3 bottomRight)
    {
        level->screenTopLeft = topLeft;
        level->screenBottomRight = bottomRight;
    }
    Ref<tovanix::Gem> SlotGem(int32_t slot) { return (*m_Pile->slots)[slot]->gem; }
    // A monster standing at the point: a walker keeps to its path, so the
    // path starts there and the monster does not move.
    Ref<tovanix::Monster> MonsterAt(Vector3 position)
    {
        Ref<tovanix::Monster> monster = MakeMonster(MakePath("At", {position, position + V(1, 0, 0)}));
        monster->speed = 0.0f;
        monster->centerOffset = V(0, 0, 0);
        monster->Setup();
        monster->Activate();
        monster->SetPosition(position);
        return monster;
    }
    static std::vector<std::string> Alarms()
    {
        std::vector<std::string> alarms;
        for (const std::string& line : Calls())
            if (line.rfind("Pile.Alarm ", 0) == 0)
                alarms.push_back(line.substr(11));
        return alarms;
    }
    int32_t CountOf(const std::string& line)
    {
        return static_cast<int32_t>(std::count(Calls().begin(), Calls().end(), line));
    }
    static inline Ref<AlarmPile> m_Pile;
};

TEST_F(EnemyGemTest, PopulateFillsTheRing)
{
    EXPECT_EQ(m_Pile->GetGemsLeft(), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(VeltoEngine::Object::Exists(SlotGem(i))) << i;
        EXPECT_EQ(SlotGem(i)->GetSlot(), i);
        EXPECT_EQ(SlotGem(i)->GetState(), tovanix::kGemAtHome);
    }
    // Slot 0 lies at angle 0 on the ring of radius 1.
    EXPECT_FLOAT_EQ((*m_Pile->slots)[0]->position.x, 6.0f);
    EXPECT_FLOAT_EQ((*m_Pile->slots)[0]->position.z, 4.0f);
}

TEST_F(EnemyGemTest, TheGizmoIsOneRedSphereOfThePickupRadiusAtThePile)
{
    tovanix::GizmoRecorder recorder;
    tovanix::ScopedGizmoRecorder scoped(recorder);
    m_Pile->pickupRadius = 0.75f;
    m_Pile->OnDrawGizmos();
    ASSERT_EQ(recorder.spheres.size(), 1u);
    const tovanix::GizmoSphere& sphere = recorder.spheres[0];
    EXPECT_FLOAT_EQ(sphere.center.x, 5.0f);
    EXPECT_FLOAT_EQ(sphere.center.y, 0.0f);
    EXPECT_FLOAT_EQ(sphere.center.z, 4.0f);
    EXPECT_FLOAT_EQ(sphere.radius, 0.75f);
    EXPECT_FLOAT_EQ(sphere.color.r, 1.0f);
    EXPECT_FLOAT_EQ(sphere.color.g, 0.0f);
    EXPECT_FLOAT_EQ(sphere.color.b, 0.0f);
    EXPECT_FLOAT_EQ(sphere.color.a, 1.0f);
    EXPECT_TRUE(recorder.lines.empty());
}

TEST_F(EnemyGemTest, APileShowsTheMoneyBobbingAndParksGemsWithTheFirstGemsScale)
{
    // A pile of its own: a gem prefab whose object is scaled unevenly around
    // the Gem (on a child, which keeps its own uniform scale), and a text
    // above the pile.
    GameObject* prefabObject = MakeObject("TallGemPrefab", m_PrefabRoot);
    prefabObject->GetTransform()->SetLocalScale(Vector3f(0.8f, 1.2f, 1.6f));
    GameObject* bodyObject = MakeObject("TallGemBody", prefabObject);
    AddScript<tovanix::Gem>(*bodyObject);
    GameObject* pileObject = MakeObject("TextPile", m_Root);
    pileObject->GetTransform()->SetPosition(Vector3f(-5.0f, 0.0f, 4.0f));
    GameObject* textObject = MakeObject("MoneyText", pileObject);
    textObject->GetTransform()->SetPosition(Vector3f(-5.0f, 1.0f, 3.0f));
    Ref<VeltoEngine::TextMesh> text = ScriptObject(textObject)->AddComponent<VeltoEngine::TextMesh>();
    ASSERT_TRUE(VeltoEngine::Object::Exists(text));
    status->stats->money = 125.0f;
    status->stats->shownMoney = 125.0f;
    Ref<VeltoEngine::GameObject> script = ScriptObject(pileObject);
    script->SetActive(false);
    Ref<tovanix::GemsPool> pile = ScriptOf<tovanix::GemsPool>(AddScript<tovanix::GemsPool>(*pileObject));
    pile->capacity = 2;
    pile->textBobAmplitude = 0.25f;
    pile->gemPrefab = ScriptObject(prefabObject);
    script->SetActive(true);
    pile->Start();
    EXPECT_EQ(tovanix::Utf8(text->get_text()), "125");

    // The text's depth swings by textBobAmplitude with the pile's period (2 s):
    // a quarter period on, it is a full swing deep; its height stays.
    Steps(30);
    EXPECT_NEAR(text->get_transform()->get_position().z, 3.0f + 0.25f, 0.01f);
    EXPECT_FLOAT_EQ(text->get_transform()->get_position().y, 1.0f);
    // The gems' homes bob by bobAmplitude around their ring places, each from
    // its own angle: the first gem's from 0, the second's half a turn on.
    const float swings[] = {1.0f, -1.0f};
    for (int32_t i = 0; i < 2; ++i)
    {
        Ref<tovanix::GemPoolSlot> slot = (*pile->slots)[i];
        ASSERT_NE(slot->gem.GetObject(), nullptr);
        EXPECT_NEAR(slot->gem->GetHome().z, slot->position.z + swings[i] * pile->bobAmplitude, 0.01f) << i;
    }
    status->stats->money = 130.0f;
    status->stats->shownMoney = 130.0f;
    Steps(1);
    EXPECT_EQ(tovanix::Utf8(text->get_text()), "130");

    // A gem dropped on the field lies with the first gem's scale.
    Ref<tovanix::Monster> carrier = MonsterAt(V(-3, 0, 1));
    ASSERT_TRUE(pile->TryGiveGem(carrier));
    Ref<VeltoEngine::GameObject> gem = (*carrier->Gems())[0]->gem;
    carrier->ReleaseGems();
    const Vector3 scale = gem->get_transform()->get_localScale();
    EXPECT_FLOAT_EQ(scale.x, 0.8f);
    EXPECT_FLOAT_EQ(scale.y, 1.2f);
    EXPECT_FLOAT_EQ(scale.z, 1.6f);
    pile->ReturnGem(gem);
    monsters->Release(carrier);

    Track(NativeOf(pile->homeContainer));
    Track(NativeOf(pile->looseContainer));
    for (auto container : {pile->homeContainer, pile->looseContainer})
        for (int32_t i = 0; i < container->get_transform()->get_childCount(); ++i)
        {
            Ref<VeltoEngine::Transform> child = container->get_transform()->GetChild(i);
            Track(NativeOf(child->get_gameObject()));
            for (int32_t j = 0; j < child->get_childCount(); ++j)
                Track(NativeOf(child->GetChild(j)->get_gameObject()));
        }
}

TEST_F(EnemyGemTest, ABossAtTheEdgeOfThePileTakesNothingAnOrdinaryMonsterDoes)
{
    // Both stand 0.4 from the pile: inside pickupRadius (0.5), outside half.
    Ref<tovanix::MonsterBoss> boss = MakeBoss(MakePath("At", {V(5.4f, 0, 4), V(6.4f, 0, 4)}));
    boss->speed = 0.0f;
    boss->centerOffset = V(0, 0, 0);
    boss->Setup();
    Steps(1);
    EXPECT_EQ(boss->GetGemCount(), 0);
    EXPECT_EQ(m_Pile->GetGemsLeft(), 3);
    EXPECT_TRUE(boss->IsGemTarget());

    Ref<tovanix::Monster> monster = MonsterAt(V(4.6f, 0, 4));
    Steps(1);
    EXPECT_EQ(monster->GetGemCount(), 1);
    EXPECT_EQ(m_Pile->GetGemsLeft(), 2);
    Ref<tovanix::Gem> gem = (*monster->Gems())[0]->gem->GetComponent<tovanix::Gem>();
    EXPECT_EQ(gem->GetState(), tovanix::kGemPickingUp);
    EXPECT_EQ(Alarms(), std::vector<std::string>({"0"}));
}

TEST_F(EnemyGemTest, AlarmIndexCountsUpAsGemsAreTakenAndDownAsTheyReturn)
{
    ASSERT_TRUE(VeltoEngine::Object::Exists(m_Pile->TakeGem()));
    Ref<VeltoEngine::GameObject> second = m_Pile->TakeGem();
    m_Pile->TakeGem();
    EXPECT_FALSE(VeltoEngine::Object::Exists(m_Pile->TakeGem())); // empty pile
    EXPECT_EQ(Alarms(), std::vector<std::string>({"0", "1", "2"}));
    m_Pile->ReturnGem(second);
    EXPECT_EQ(m_Pile->GetGemsLeft(), 1);
    m_Pile->TakeGem();
    EXPECT_EQ(Alarms().back(), "2");
}

TEST_F(EnemyGemTest, AGemComingHomeToAnOccupiedSlotLogsAndTakesTheFirstFreeOne)
{
    Ref<VeltoEngine::GameObject> first = m_Pile->TakeGem();  // slot 0
    Ref<VeltoEngine::GameObject> second = m_Pile->TakeGem(); // slot 1
    ASSERT_TRUE(VeltoEngine::Object::Exists(second));
    m_Pile->ReturnGem(nullptr); // a replacement fills slot 0
    ASSERT_TRUE(VeltoEngine::Object::Exists(SlotGem(0)));
    ScopedLogCapture log;
    m_Pile->ReturnGem(first);
    ASSERT_EQ(log.Errors().size(), 1u);
    Ref<tovanix::Gem> gem = first->GetComponent<tovanix::Gem>();
    EXPECT_EQ(gem->GetSlot(), 1);
    EXPECT_EQ(SlotGem(1).GetObject(), gem.GetObject());
    EXPECT_FLOAT_EQ(first->get_transform()->get_position().x, (*m_Pile->slots)[1]->position.x);
    EXPECT_FLOAT_EQ(first->get_transform()->get_position().z, (*m_Pile->slots)[1]->position.z);
    EXPECT_EQ(m_Pile->GetGemsLeft(), 3);
    // The gem whose slot was taken stays home there: nothing moves it back.
    Steps(2);
    EXPECT_FLOAT_EQ(first->get_transform()->get_position().x, (*m_Pile->slots)[1]->position.x);
    m_Pile->ReturnGem(second); // a full pile takes nothing more
    EXPECT_EQ(m_Pile->GetGemsLeft(), 3);
    second->get_transform()->SetParent(m_Pile->looseContainer->get_transform(), true);
}

TEST_F(EnemyGemTest, ASwallowedGemShrinksIntoItsMonsterAndAnEjectedOneGrowsOutAndLies)
{
    Ref<tovanix::Monster> monster = MonsterAt(V(2, 0, 1));
    Ref<VeltoEngine::GameObject> object = m_Pile->TakeGem();
    Ref<tovanix::Gem> gem = object->GetComponent<tovanix::Gem>();
    const Vector3 centre = monster->GetCenter();
    gem->Swallow(monster);
    Steps(15); // half of the 0.5 s flight
    EXPECT_EQ(gem->GetState(), tovanix::kGemSwallowing);
    EXPECT_NEAR(gem->GetScale(), 0.5f, 0.02f);
    Steps(16);
    EXPECT_EQ(gem->GetState(), tovanix::kGemSwallowed);
    EXPECT_FLOAT_EQ(gem->GetScale(), 0.0f);
    EXPECT_NEAR((object->get_transform()->get_position() - centre).Length(), 0.0f, 1e-4f);
    Steps(5); // swallowed: nothing moves
    EXPECT_EQ(gem->GetState(), tovanix::kGemSwallowed);

    gem->Eject(monster);
    EXPECT_EQ(gem->GetState(), tovanix::kGemEjected);
    EXPECT_FALSE(VeltoEngine::Object::Exists(gem->GetCarrier()));
    // Gone, so it cannot pick the gem up again once it lies beside it.
    monsters->Release(monster);
    Steps(12); // half of the 0.4 s growth
    EXPECT_NEAR(gem->GetScale(), 0.5f, 0.05f);
    Steps(13);
    // It lands one unit from the monster's centre, on the field and away from
    // the pile, at full size.
    EXPECT_EQ(gem->GetState(), tovanix::kGemLying);
    EXPECT_FLOAT_EQ(gem->GetScale(), gem->GetBaseScale());
    Vector3 offset = object->get_transform()->get_position() - centre;
    offset.y = 0.0f;
    EXPECT_NEAR(offset.Length(), 1.0f, 1e-4f);
    object->get_transform()->SetParent(m_Pile->looseContainer->get_transform(), true);
}

TEST_F(EnemyGemTest, ADroppedGemFliesHomeUnlessAMarkedMonsterIsNearer)
{
    const struct
    {
        const char* name;
        bool marked;    // a marked, empty-handed monster stands at (4.2, 0, 4.3)
        Vector3 dropAt; // where the carrier dies
        bool goesHome;
    } cases[] = {
        {"at the pile, nobody marked", false, V(5.5f, 0, 4), true},
        {"on the field, nobody marked", false, V(2, 0, 1), false},
        {"at the pile, a marked monster nearer than home", true, V(4.2f, 0, 4), false},
        {"off the field", false, V(30, 0, 1), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Pile->Reset();
        Calls().clear();
        Ref<tovanix::Monster> waiting;
        if (c.marked)
        {
            waiting = MonsterAt(V(4.2f, 0, 4.3f));
            waiting->SetGemTarget(true);
        }
        Ref<tovanix::Monster> carrier = MonsterAt(c.dropAt);
        ASSERT_TRUE(m_Pile->TryGiveGem(carrier));
        Ref<tovanix::Gem> gem = (*carrier->Gems())[0]->gem->GetComponent<tovanix::Gem>();
        const int32_t gemEvents = tovanix::AchievementTracker::get_Instance()->gemEvents;
        carrier->ReleaseGems();
        // Off the field: an empty-handed monster at the pile would raid it.
        monsters->Release(carrier);
        // Only a gem sent home counts for the achievement tracker.
        EXPECT_EQ(tovanix::AchievementTracker::get_Instance()->gemEvents - gemEvents, c.goesHome ? 1 : 0);
        if (c.goesHome)
        {
            EXPECT_EQ(gem->GetState(), tovanix::kGemReturning);
            EXPECT_EQ(CountOf("Sound.Play 24"), 1);
            Steps(59);
            EXPECT_EQ(gem->GetState(), tovanix::kGemReturning);
            Steps(2);
            EXPECT_EQ(gem->GetState(), tovanix::kGemAtHome);
            EXPECT_EQ(m_Pile->GetGemsLeft(), 3);
        }
        else if (c.marked)
        {
            EXPECT_EQ(CountOf("Sound.Play 29"), 1);
            EXPECT_EQ(waiting->GetGemCount(), 1);
            EXPECT_EQ(gem->GetCarrier().GetObject(), waiting.GetObject());
        }
        else
        {
            EXPECT_EQ(gem->GetState(), tovanix::kGemLying);
            EXPECT_EQ(CountOf("Sound.Play 41"), 1);
        }
        if (waiting.GetObject() != nullptr)
        {
            waiting->DropGems();
            monsters->Release(waiting);
            RunScriptTestFrame(); // the dropped gem's object goes now
        }
    }
}

// A gem lying on the field carries a trigger sphere of its triggerRadius
// (one only, however often it comes to lie); a monster taking it or the pile
// taking it back removes that sphere (and no other collider), and a gem that
// goes straight home never gets one.
TEST_F(EnemyGemTest, AGemLyingOnTheFieldCarriesATriggerSphereThatGoesWhenItLeavesTheField)
{
    auto colliders = [](Ref<VeltoEngine::GameObject> object)
    { return object->GetComponentsOfType(TypeOf<VeltoEngine::Collider>())->get_Length(); };
    auto sphereOf = [](Ref<VeltoEngine::GameObject> object)
    { return As<VeltoEngine::SphereCollider>(object->GetComponent<VeltoEngine::Collider>()); };

    // Dropped on the field by a dying carrier, then taken by a monster.
    Ref<tovanix::Monster> carrier = MonsterAt(V(2, 0, 1));
    ASSERT_TRUE(m_Pile->TryGiveGem(carrier));
    Ref<VeltoEngine::GameObject> dropped = (*carrier->Gems())[0]->gem;
    Ref<tovanix::Gem> gem = dropped->GetComponent<tovanix::Gem>();
    gem->triggerRadius = 0.9f;
    carrier->ReleaseGems();
    monsters->Release(carrier);
    ASSERT_EQ(gem->GetState(), tovanix::kGemLying);
    Ref<VeltoEngine::SphereCollider> sphere = sphereOf(dropped);
    ASSERT_TRUE(VeltoEngine::Object::Exists(sphere));
    EXPECT_TRUE(sphere->get_isTrigger());
    EXPECT_FLOAT_EQ(sphere->get_radius(), 0.9f);
    gem->Release();
    EXPECT_EQ(colliders(dropped), 1);
    Ref<tovanix::Monster> taker = MonsterAt(V(8, 0, -3));
    ASSERT_TRUE(taker->TryTakeGem(dropped, m_Pile));
    RunScriptTestFrame();
    EXPECT_EQ(colliders(dropped), 0);
    taker->DropGems();
    monsters->Release(taker);
    RunScriptTestFrame();

    // Thrown out of a monster away from the pile, it lies with the sphere
    // until the pile takes it back.
    Ref<tovanix::Monster> swallower = MonsterAt(V(2, 0, 1));
    Ref<VeltoEngine::GameObject> thrown = m_Pile->TakeGem();
    Ref<tovanix::Gem> thrownGem = thrown->GetComponent<tovanix::Gem>();
    thrownGem->Swallow(swallower);
    Steps(31); // the 0.5 s flight
    thrownGem->Eject(swallower);
    monsters->Release(swallower);
    Steps(25); // the 0.4 s growth
    ASSERT_EQ(thrownGem->GetState(), tovanix::kGemLying);
    ASSERT_TRUE(VeltoEngine::Object::Exists(sphereOf(thrown)));
    EXPECT_FLOAT_EQ(sphereOf(thrown)->get_radius(), 0.7f);
    // A collider of another kind is not the gem's to remove.
    Ref<VeltoEngine::Collider> own = thrown->AddComponent<VeltoEngine::BoxCollider>();
    m_Pile->ReturnGem(thrown);
    RunScriptTestFrame();
    EXPECT_EQ(colliders(thrown), 1);
    EXPECT_TRUE(VeltoEngine::Object::Exists(own));
    VeltoEngine::Object::DestroyNoDelay(own);
    RunScriptTestFrame();

    // Dropped at the pile it flies home and never lies.
    Ref<tovanix::Monster> atPile = MonsterAt(V(5.5f, 0, 4));
    ASSERT_TRUE(m_Pile->TryGiveGem(atPile));
    Ref<VeltoEngine::GameObject> home = (*atPile->Gems())[0]->gem;
    atPile->ReleaseGems();
    monsters->Release(atPile);
    EXPECT_EQ(home->GetComponent<tovanix::Gem>()->GetState(), tovanix::kGemReturning);
    EXPECT_EQ(colliders(home), 0);
}

TEST_F(EnemyGemTest, GemsLeaveWithAnEscapingMonsterAndARestartRebuildsThePile)
{
    Ref<tovanix::Monster> carrier = MonsterAt(V(1, 0, 0));
    for (int32_t i = 0; i < 2; ++i)
    {
        carrier->Gems()->Clear();
        m_Pile->TryGiveGem(carrier);
        Ref<tovanix::Gem> gem = (*carrier->Gems())[0]->gem->GetComponent<tovanix::Gem>();
        carrier->DropGems();
        EXPECT_TRUE(gem->IsLost());
        RunScriptTestFrame();
        EXPECT_FALSE(VeltoEngine::Object::Exists(gem));
    }
    EXPECT_EQ(m_Pile->GetGemsLeft(), 1);
    m_Pile->Reset();
    EXPECT_EQ(m_Pile->GetGemsLeft(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(VeltoEngine::Object::Exists(SlotGem(i))) << i;
    // A full pile takes no more.
    m_Pile->ReturnGem(nullptr);
    EXPECT_EQ(m_Pile->GetGemsLeft(), 3);
}

TEST_F(EnemyGemTest, PileStateRoundTripsAndAStoredCountIsClamped)
{
    Ref<tovanix::Monster> carrier = MonsterAt(V(2, 0, 1));
    m_Pile->TryGiveGem(carrier);
    carrier->ReleaseGems(); // one gem lies on the field
    m_Pile->TakeGem();      // one is carried away
    ASSERT_EQ(m_Pile->GetGemsLeft(), 1);
    m_Pile->SaveState();
    m_Pile->Reset();
    ASSERT_EQ(m_Pile->GetGemsLeft(), 3);
    m_Pile->LoadState();
    EXPECT_EQ(m_Pile->GetGemsLeft(), 1);
    ASSERT_EQ(m_Pile->looseContainer->get_transform()->get_childCount(), 1);
    Vector3 lying = m_Pile->looseContainer->get_transform()->GetChild(0)->get_position();
    EXPECT_FLOAT_EQ(lying.x, 2.0f);

    // A stored gemsLeft beyond the pile's size restores a full pile, not more.
    m_Pile->Reset();
    tovanix::HelperClass::SaveInt(0, tovanix::Text("GemsPool.looseCount"));
    tovanix::HelperClass::SaveInt(99, tovanix::Text("GemsPool.gemsLeft"));
    m_Pile->LoadState();
    EXPECT_EQ(m_Pile->GetGemsLeft(), 3);
    monsters->Release(carrier);
}
TEST_F(EnemyGemTest, ACarriedGemIsRestoredFromTheLevelsPileOnly)
{
    Ref<tovanix::GemsPool> levelPile = level->gemsPool;
    level->gemsPool = m_Pile;
    Ref<tovanix::Monster> carrier = MonsterAt(V(2, 0, 1));
    ASSERT_TRUE(m_Pile->TryGiveGem(carrier));
    carrier->SaveState(tovanix::Text("GemTest.carrier"));
    Ref<tovanix::Monster> restored = MonsterAt(V(3, 0, 1));
    {
        ScopedLogCapture logs; // the test path is not one of the level's
        restored->LoadState(tovanix::Text("GemTest.carrier"), New<tovanix::MonsterState>());
    }
    ASSERT_EQ(restored->GetGemCount(), 1);
    EXPECT_EQ(m_Pile->GetGemsLeft(), 1);
    Ref<tovanix::Gem> gem = (*restored->Gems())[0]->gem->GetComponent<tovanix::Gem>();
    EXPECT_EQ(gem->GetState(), tovanix::kGemPickingUp);
    EXPECT_EQ(gem->GetCarrier().Get(), restored.Get());

    // A stored pile name that is not the level's pile's takes nothing.
    carrier->SaveState(tovanix::Text("GemTest.carrier"));
    m_Pile->get_gameObject()->set_name(tovanix::Text("Renamed"));
    Ref<tovanix::Monster> stray = MonsterAt(V(4, 0, 1));
    {
        ScopedLogCapture logs;
        stray->LoadState(tovanix::Text("GemTest.carrier"), New<tovanix::MonsterState>());
        EXPECT_FALSE(logs.Errors().empty());
    }
    EXPECT_EQ(stray->GetGemCount(), 0);
    EXPECT_EQ(m_Pile->GetGemsLeft(), 1);
    level->gemsPool = levelPile;
}
} // namespace
} // namespace GameTests
