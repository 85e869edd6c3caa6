/*
 * Tests that freezing switches off running emitters, animations, scripts and trails, and that
 * unfreezing gives back just what the freeze took. SetUp builds enabled and disabled things side
 * by side, and Enabled() reads their flags in one fixed order, so a whole state compares as one
 * vector. Trails are followed by their time, since a freeze changes that value. The freezer
 * remembers what it changed outside the fixture, so TearDown makes it forget before the scene
 * goes.
 */
#include <gtest/gtest.h>

#include "Runtime/animation/Animation.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/renderers/TrailRenderer.h"
#include "Scripts/Game/Effects/EffectFreezer.h"
#include "Scripts/Game/Effects/MotionEffects.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/SoundFixture.h"

namespace GameTests
{
namespace
{
using tovanix::EffectFreezer;

// A scene with one of each thing the freezer switches, enabled, and one of
// each disabled by its owner; a script on the pause layer; two trails.
class EffectFreezerTest : public SoundFixture
{
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        m_Emitter = AddEmitter("Emitter", true);
        m_OffEmitter = AddEmitter("OffEmitter", false);
        m_Animation = NewTestObject<Animation>();
        // Switched off before OnLoaded so that the component does not start playing on its own.
        m_Animation->m_PlayAutomatically = false;
        MakeObject("Animated")->AddComponentInternal(m_Animation);
        m_Animation->OnLoaded(0);
        m_Script = AddScript<tovanix::RandomSpin>(*MakeObject("Spinner"));
        m_OffScript = AddScript<tovanix::RandomSpin>(*MakeObject("OffSpinner"));
        // Disabled by its owner: a restore must not turn it on.
        m_OffScript->SetEnabled(false);
        GameObject* pauseObject = MakeObject("PauseSpinner");
        // The layer is set before the script is added. Scripts on it keep running through a
        // freeze, which is why the last flag stays true in the frozen vectors.
        pauseObject->SetLayer(EffectFreezer::kUnfrozenLayer);
        m_PauseScript = AddScript<tovanix::RandomSpin>(*pauseObject);
        m_Trail = AddTrail("Trail", 2.0f, true);
        m_OffTrail = AddTrail("OffTrail", 3.0f, false);
    }
    void TearDown() override
    {
        // Without this the freezer would carry this test's objects into the next test. It comes
        // first, while those objects still exist.
        EffectFreezer::Forget();
        SoundFixture::TearDown();
    }

    ParticleEmitter* AddEmitter(const char* name, bool enabled)
    {
        auto* emitter = NewTestObject<EllipsoidParticleEmitter>();
        MakeObject(name)->AddComponentInternal(emitter);
        emitter->OnLoaded(0);
        emitter->SetEnabled(enabled);
        return emitter;
    }
    TrailRenderer* AddTrail(const char* name, float time, bool enabled)
    {
        auto* trail = NewTestObject<TrailRenderer>();
        // Reset comes before the time is set, so that the defaults it fills in cannot replace the
        // test's value.
        trail->Reset();
        MakeObject(name)->AddComponentInternal(trail);
        trail->SetTime(time);
        trail->SetEnabled(enabled);
        return trail;
    }
    // Every switchable thing's enabled flag, in SetUp's order.
    std::vector<bool> Enabled() const
    {
        return {m_Emitter->GetEnabled(), m_OffEmitter->GetEnabled(), m_Animation->GetEnabled(),
                m_Script->GetEnabled(),  m_OffScript->GetEnabled(),  m_PauseScript->GetEnabled()};
    }

    ParticleEmitter* m_Emitter = nullptr;
    ParticleEmitter* m_OffEmitter = nullptr;
    Animation* m_Animation = nullptr;
    ::MonoBehaviour* m_Script = nullptr;
    ::MonoBehaviour* m_OffScript = nullptr;
    ::MonoBehaviour* m_PauseScript = nullptr;
    TrailRenderer* m_Trail = nullptr;
    TrailRenderer* m_OffTrail = nullptr;
};

TEST_F(EffectFreezerTest, FreezingSwitchesOffWhatRunsAndRestoringGivesBackOnlyThat)
{
    const std::vector<bool> before{true, false, true, true, false, true};
    ASSERT_EQ(Enabled(), before);
    // This trail is destroyed while frozen, to show that a restore copes with a remembered object
    // that has gone.
    TrailRenderer* doomed = AddTrail("Doomed", 4.0f, true);
    const InstanceID doomedObject = doomed->GetGameObject()->GetInstanceID();

    EffectFreezer::SetFrozen(true);
    // Of the four things that were enabled, only the script on the pause layer is still on.
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, false, false, false, true}));
    EXPECT_EQ(m_Trail->GetTime(), EffectFreezer::kFrozenTrailTime);
    EXPECT_EQ(doomed->GetTime(), EffectFreezer::kFrozenTrailTime);
    // A disabled trail is not touched, so it keeps its 3 seconds.
    EXPECT_EQ(m_OffTrail->GetTime(), 3.0f);

    DestroyScriptTestObject(static_cast<GameObject*>(ResolveInstanceID(doomedObject)));
    EffectFreezer::SetFrozen(false);
    EXPECT_EQ(Enabled(), before);
    EXPECT_EQ(m_Trail->GetTime(), 2.0f);
    EXPECT_EQ(m_OffTrail->GetTime(), 3.0f);
}

// Freezing twice adds what the first freeze did not catch, and gives each
// trail back the time it had before the first.
TEST_F(EffectFreezerTest, ASecondFreezeSkipsRememberedTrailsAndCatchesNewThings)
{
    EffectFreezer::SetFrozen(true);
    TrailRenderer* late = AddTrail("Late", 5.0f, true);
    // Turned on between the freezes, it counts as running when the second one comes, so the
    // restore must turn it on again although it began the test disabled.
    m_OffScript->SetEnabled(true);
    // By now m_Trail reads kFrozenTrailTime. Remembering it a second time would replace the saved
    // 2.0 with that value, and the restore could no longer give 2.0 back.
    EffectFreezer::SetFrozen(true);
    EXPECT_EQ(late->GetTime(), EffectFreezer::kFrozenTrailTime);
    EXPECT_FALSE(m_OffScript->GetEnabled());

    EffectFreezer::SetFrozen(false);
    EXPECT_EQ(m_Trail->GetTime(), 2.0f);
    EXPECT_EQ(late->GetTime(), 5.0f);
    EXPECT_TRUE(m_OffScript->GetEnabled());
    EXPECT_TRUE(m_Script->GetEnabled());
}

TEST_F(EffectFreezerTest, ForgettingLeavesEverythingAsFrozen)
{
    // Only this test's scripts stay switched off.
    Ref<Array<VeltoEngine::MonoBehaviour>> scripts = Ref<Array<VeltoEngine::MonoBehaviour>>::FromObject(
        VeltoEngine::Object::FindObjectsOfType(TypeOf<VeltoEngine::MonoBehaviour>()).GetObject());
    // The three are Spinner, OffSpinner and PauseSpinner; a disabled script is counted too. This
    // test leaves scripts switched off, so it stops here if the scene holds any others.
    ASSERT_EQ(scripts->Count(), 3);
    EffectFreezer::SetFrozen(true);
    EffectFreezer::Forget();
    // Nothing is remembered any more, so this call changes nothing and the frozen state stays.
    EffectFreezer::SetFrozen(false);
    EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, false, false, false, true}));
    EXPECT_EQ(m_Trail->GetTime(), EffectFreezer::kFrozenTrailTime);
}
} // namespace
} // namespace GameTests
