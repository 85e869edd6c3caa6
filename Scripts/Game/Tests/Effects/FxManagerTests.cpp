/*
 * Tests the effect pool: cloning prefabs at Awake, playing bursts by effect ID, switching
 * emission, adopting finished effects and rebuilding. Each test configures a single entry through
 * Configure, which wakes the manager again, then drives the manager directly and reads the native
 * emitters behind the script objects. Destruction is checked through instance IDs after a test
 * frame has run. The manager is held in a static reference and in the class's own Instance, so
 * both are cleared before the base fixture destroys the objects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/particles/ParticleAnimator.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/SoundFixture.h"

namespace GameTests
{
namespace
{
using tovanix::FxEntry;
using tovanix::FxManager;
using VeltoEngine::Vector3;

// An effect pool over a prefab "Spark": an emitter of 5 particles a burst at
// its exact position (no ellipsoid), emitting, with an auto-destructing
// animator.
class FxManagerTest : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        // The prefab emits and, below, destroys itself when done, so a clone that does neither
        // shows that Awake changed it.
        m_Prefab = MakeEffectObject("Spark", true);
        ParticleAnimator* animator = NewTestObject<ParticleAnimator>();
        m_Prefab->AddComponentInternal(animator);
        animator->OnLoaded(0);
        animator->SetAutodestructScript(true);
        m_ManagerObject = MakeObject("Effects");
        s_Manager = Add<FxManager>(m_ManagerObject);
    }
    void TearDown() override
    {
        // Both references are static and would outlive this test's objects, so they go before the
        // base class destroys those.
        s_Manager = nullptr;
        Statics<FxManager>().Instance = nullptr;
        SoundFixture::TearDown();
    }

    GameObject* MakeEffectObject(const char* name, bool emit)
    {
        GameObject* object = MakeObject(name);
        auto* emitter = NewTestObject<EllipsoidParticleEmitter>();
        // Equal limits take the randomness out of the emission: one burst is exactly 5 particles,
        // which the counts in the tests rely on.
        emitter->minEmission = emitter->maxEmission = 5.0f;
        emitter->m_Ellipsoid = Vector3f(0.0f, 0.0f, 0.0f);
        emitter->m_Emit = emit;
        object->AddComponentInternal(emitter);
        emitter->OnLoaded(0);
        return object;
    }
    static Ref<VeltoEngine::GameObject> Script(GameObject* object)
    {
        return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object));
    }
    static ParticleEmitter& EmitterOf(GameObject* object)
    {
        return *static_cast<ParticleEmitter*>(object->FindComponentOfType(ParticleEmitter::GetClassInfoStatic()));
    }
    // Configures the entries and wakes the manager again.
    Ref<FxEntry> Configure(int32_t id, GameObject* prefab)
    {
        // Replaces the whole effect list with this one entry. A null prefab is allowed and gives
        // an entry that has an ID but nothing to clone. The returned entry is the one the manager
        // fills in, so tests read its instance, emitters and animators after the call.
        Ref<FxEntry> entry = New<FxEntry>();
        entry->effectId = id;
        entry->prefab = prefab != nullptr ? Script(prefab) : nullptr;
        s_Manager->effects = Array<FxEntry>::New(1);
        (*s_Manager->effects)[0] = entry;
        // Cleared so that this Awake runs with no manager registered from an earlier one.
        Statics<FxManager>().Instance = nullptr;
        s_Manager->Awake();
        return entry;
    }
    void Adopt(GameObject* object) { s_Manager->Adopt(Script(object)); }

    GameObject* m_Prefab = nullptr;
    GameObject* m_ManagerObject = nullptr;
    // Static so that the captureless lambdas given to RaisedClassName can use it.
    static inline Ref<FxManager> s_Manager;
};

TEST_F(FxManagerTest, AwakeClonesEachEffectOnceUnderTheManagerQuietAndKeptAlive)
{
    Ref<FxEntry> entry = Configure(7, m_Prefab);
    ASSERT_TRUE(VeltoEngine::Object::Exists(entry->instance));
    EXPECT_EQ(s_Manager->get_transform()->get_childCount(), 1);
    EXPECT_EQ(entry->instance->get_transform()->get_parent().GetObject(), s_Manager->get_transform().GetObject());
    GameObject* clone = NativeOf(entry->instance);
    EXPECT_FALSE(EmitterOf(clone).GetEmit());
    auto* animator = static_cast<ParticleAnimator*>(clone->FindComponentOfType(ParticleAnimator::GetClassInfoStatic()));
    // The clone is reused by later plays, so it must not keep the autodestruct set on the prefab;
    // otherwise it could vanish once its particles had died.
    EXPECT_EQ(animator->autodestructState, 0);
    EXPECT_EQ(entry->emitters->Count(), 1);
    EXPECT_EQ(entry->animators->Count(), 1);
    // The prefab itself is untouched.
    EXPECT_TRUE(EmitterOf(m_Prefab).GetEmit());
}

TEST_F(FxManagerTest, TwoPlaysInAFrameEndAtTheSecondPositionWithBothBursts)
{
    Ref<FxEntry> entry = Configure(7, m_Prefab);
    s_Manager->PlayAt(7, Vector3(1.0f, 0.0f, 0.0f));
    s_Manager->PlayAt(7, Vector3(5.0f, 2.0f, 0.0f));
    const Vector3 at = entry->instance->get_transform()->get_position();
    EXPECT_EQ(at.x, 5.0f);
    EXPECT_EQ(at.y, 2.0f);
    const LegacyParticleArray& particles = EmitterOf(NativeOf(entry->instance)).GetParticles();
    // Moving the instance for the second play must not drag the first burst along: particles 0 to
    // 4 stay at x = 1 and 5 to 9 start at x = 5, so the first and last particle stand for the two
    // bursts.
    ASSERT_EQ(particles.size(), 10u);
    EXPECT_FLOAT_EQ(particles[0].position.x, 1.0f);
    EXPECT_FLOAT_EQ(particles[9].position.x, 5.0f);
    EXPECT_FLOAT_EQ(particles[9].position.y, 2.0f);
}

TEST_F(FxManagerTest, AnAbsentIdIsAnErrorPerPlayAndAMissingKeyForEmitSwitches)
{
    Ref<FxEntry> entry = Configure(7, m_Prefab);
    {
        ScopedLogCapture log;
        s_Manager->PlayAt(8, Vector3(1.0f, 0.0f, 0.0f));
        s_Manager->PlayAt(8, Vector3(1.0f, 0.0f, 0.0f));
        // Two plays give two errors: an unknown ID is reported at each play, not just the first.
        EXPECT_EQ(log.Errors().size(), 2u);
    }
    EXPECT_EQ(EmitterOf(NativeOf(entry->instance)).GetParticles().size(), 0u);
    // Unlike PlayAt, which logs and returns, the emit switches raise on an ID that is not in the
    // pool.
    EXPECT_EQ(RaisedClassName([] { s_Manager->SetEmit(8, true); }), "KeyNotFoundException");
    EXPECT_EQ(RaisedClassName([] { s_Manager->SetEmitAt(8, true, Vector3()); }), "KeyNotFoundException");

    s_Manager->SetEmitAt(7, true, Vector3(3.0f, 0.0f, 0.0f));
    EXPECT_TRUE(EmitterOf(NativeOf(entry->instance)).GetEmit());
    EXPECT_EQ(entry->instance->get_transform()->get_position().x, 3.0f);
}

TEST_F(FxManagerTest, AMonsterDeathPlaysItsEffectWhereItWasShownAndEffectZeroPlaysNone)
{
    Ref<FxEntry> entry = Configure(7, m_Prefab);
    Ref<tovanix::Monster> monster = Add<tovanix::Monster>(MakeObject("Monster"));
    monster->State()->position = Vector3(9.0f, 9.0f, 9.0f); // not where it was drawn
    monster->State()->displayPosition = Vector3(2.0f, 0.5f, -3.0f);
    {
        ScopedLogCapture log;
        monster->PlayDeathEffect(); // deathEffect 0: none
        // The pool holds just ID 7, so really playing effect 0 would log an absent ID. An empty
        // log shows that no play was tried.
        EXPECT_TRUE(log.Errors().empty());
    }
    EXPECT_EQ(EmitterOf(NativeOf(entry->instance)).GetParticles().size(), 0u);

    monster->deathEffect = 7;
    monster->PlayDeathEffect();
    const Vector3 at = entry->instance->get_transform()->get_position();
    EXPECT_FLOAT_EQ(at.x, 2.0f);
    // The shown height 0.5 comes back as 0.501: the default offset lifts the effect by 0.001 and
    // leaves x and z alone.
    EXPECT_FLOAT_EQ(at.y, 0.501f); // with the default offset
    EXPECT_FLOAT_EQ(at.z, -3.0f);
    EXPECT_EQ(EmitterOf(NativeOf(entry->instance)).GetParticles().size(), 5u);
}

// A damaged scene's entry without a prefab is logged once, at the spawn; the
// scripts that play it (every frame, some of them) then play nothing.
TEST_F(FxManagerTest, AMissingPrefabIsLoggedOnceAndItsEntryPlaysNothing)
{
    ScopedLogCapture log;
    Configure(3, nullptr);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"An effect of the effect pool has no prefab."});
    EXPECT_EQ(s_Manager->get_transform()->get_childCount(), 0);
    // RaisedClassName gives an empty string when nothing is raised. ID 3 is in the pool although
    // it has no instance, so this differs from the absent ID, which logs or raises.
    EXPECT_EQ(RaisedClassName([] { s_Manager->PlayAt(3, Vector3()); }), "");
    EXPECT_EQ(RaisedClassName([] { s_Manager->SetEmit(3, true); }), "");
    EXPECT_EQ(RaisedClassName([] { s_Manager->SetEmitAt(3, true, Vector3()); }), "");
    EXPECT_EQ(log.Errors().size(), 1u);
}

TEST_F(FxManagerTest, DestroyIdleEmittersTakesOnlyStoppedEmittersOfTheNamedChildren)
{
    Configure(7, m_Prefab);
    GameObject* idle = MakeEffectObject("Smoke", true);
    GameObject* nested = MakeEffectObject("Puff", true);
    Script(nested)->get_transform()->SetParent(Script(idle)->get_transform());
    GameObject* emitting = MakeEffectObject("Smoke", true);
    GameObject* other = MakeEffectObject("Fire", false);
    GameObject* bare = MakeObject("Bare");
    // The owner's hand-over: emission off in the whole hierarchy, then adopt.
    FxManager::SetEmitInChildren(Script(idle), false);
    // An object without any emitter must pass through the hand-over as well.
    FxManager::SetEmitInChildren(Script(bare), false);
    EXPECT_FALSE(EmitterOf(nested).GetEmit());
    for (GameObject* object : {idle, emitting, other})
        Adopt(object);
    // Taken before the destruction, because the pointers must not be used afterwards.
    const InstanceID ids[] = {idle->GetInstanceID(), nested->GetInstanceID(), emitting->GetInstanceID(),
                              other->GetInstanceID()};

    // The first Smoke is stopped, so it goes and takes its child Puff with it. The second Smoke
    // still emits and Fire has another name, so both stay.
    s_Manager->DestroyIdleEmitters(tovanix::Text("Smoke"));
    RunScriptTestFrame();
    EXPECT_EQ(ResolveInstanceID(ids[0]), nullptr);
    EXPECT_EQ(ResolveInstanceID(ids[1]), nullptr);
    EXPECT_NE(ResolveInstanceID(ids[2]), nullptr);
    EXPECT_NE(ResolveInstanceID(ids[3]), nullptr);
}

TEST_F(FxManagerTest, RebuildDiscardsEveryChildAndSpawnsTheEffectsAgain)
{
    Ref<FxEntry> entry = Configure(7, m_Prefab);
    const InstanceID firstClone = NativeOf(entry->instance)->GetInstanceID();
    GameObject* adopted = MakeEffectObject("Smoke", true);
    const InstanceID adoptedId = adopted->GetInstanceID();
    Adopt(adopted);
    s_Manager->Rebuild();
    RunScriptTestFrame();
    EXPECT_EQ(ResolveInstanceID(firstClone), nullptr);
    EXPECT_EQ(ResolveInstanceID(adoptedId), nullptr);
    // The old clone and the adopted Smoke are gone, and the one child left is the new clone.
    EXPECT_EQ(s_Manager->get_transform()->get_childCount(), 1);
    s_Manager->PlayAt(7, Vector3(2.0f, 0.0f, 0.0f));
    // The same entry now points at the new clone, whose 5 particles come from this single play.
    EXPECT_EQ(EmitterOf(NativeOf(entry->instance)).GetParticles().size(), 5u);
}
} // namespace
} // namespace GameTests
