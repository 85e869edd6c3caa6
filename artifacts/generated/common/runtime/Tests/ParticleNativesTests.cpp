// Legacy particle natives through the script classes' own members.
#include <atomic>
#include <cmath>
#include <set>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticleAnimator.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Particles.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
// A namespace-scope constant, so the registration object is constructed during static
// initialization, before a test body runs. The lambda registers Renderer ahead of the legacy
// particle classes.
const TestClassRegistration s_ParticleNativesRegisterClasses(
    []
    {
        Renderer::RegisterClass();
        RegisterLegacyParticleClasses();
    });

class ParticleNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        m_GameObject = NewScriptTestObject("sparks");
        m_Emitter = NewTestObject<EllipsoidParticleEmitter>();
        m_GameObject->AddComponentInternal(m_Emitter);
        // The load step is called by hand after the component is added. The emitter then holds the
        // origin as its position, which later tests rely on when they move the object.
        m_Emitter->OnLoaded(0);
        m_Animator = NewTestObject<ParticleAnimator>();
        m_GameObject->AddComponentInternal(m_Animator);
        // Tests act through these script wrappers and check the engine objects directly, so a
        // value has to cross the native to pass. A failed assert below skips the test body, but
        // TearDown still runs.
        m_Self = static_cast<VeltoEngine::ParticleEmitter*>(ScriptWrapperOf(m_Emitter));
        m_AnimatorSelf = static_cast<VeltoEngine::ParticleAnimator*>(ScriptWrapperOf(m_Animator));
        ASSERT_NE(m_Self, nullptr);
        ASSERT_NE(m_AnimatorSelf, nullptr);
    }
    void TearDown() override { DestroyScriptTestObject(m_GameObject); }

    GameObject* m_GameObject = nullptr;
    EllipsoidParticleEmitter* m_Emitter = nullptr;
    ParticleAnimator* m_Animator = nullptr;
    VeltoEngine::ParticleEmitter* m_Self = nullptr;
    VeltoEngine::ParticleAnimator* m_AnimatorSelf = nullptr;
};

TEST_F(ParticleNativesTest, BurstsAndSingleParticlesStopAtTheLimit)
{
    // The cap is 16250 living particles. 16000 + 1000 would be 17000 and is cut to 16250, a full
    // emitter takes none of the 10, and a zero or negative burst leaves the 5 that are there.
    const struct
    {
        uint32_t alive;
        int32_t burst;
        size_t after;
    } cases[] = {{0, 20000, 16250}, {16000, 1000, 16250}, {16250, 10, 16250}, {5, 0, 5}, {5, -3, 5}};
    for (const auto& c : cases)
    {
        // The fixture's one emitter is reused by each row, so it is emptied first; otherwise the
        // previous row's particles would count towards this row's limit.
        m_Emitter->ClearParticles();
        m_Emitter->EmitParticles(c.alive, 0.0f);
        m_Self->Emit(c.burst);
        EXPECT_EQ(m_Emitter->GetParticles().size(), c.after) << c.alive << " + " << c.burst;
    }
    // The last row left 5 particles alive, so one more makes 6.
    m_Self->EmitOne(VeltoEngine::Vector3{}, VeltoEngine::Vector3{}, 1.0f, 1.0f, VeltoEngine::Color(1, 1, 1, 1));
    EXPECT_EQ(m_Emitter->GetParticles().size(), 6u);
    // 6 + 16250 would exceed the cap, so this only fills the emitter up. The single particle after
    // it finds no room and is dropped without an error.
    m_Emitter->EmitParticles(16250, 0.0f);
    m_Self->EmitOne(VeltoEngine::Vector3{}, VeltoEngine::Vector3{}, 1.0f, 1.0f, VeltoEngine::Color(1, 1, 1, 1));
    EXPECT_EQ(m_Emitter->GetParticles().size(), 16250u);
}

TEST_F(ParticleNativesTest, ABurstOfNoneOnlyRestartsTheEmissionPosition)
{
    m_Emitter->EmitParticles(2, 0.0f);
    // The object moves after the two particles were emitted, so the emitter's stored position is
    // out of date until something restarts it.
    m_GameObject->GetTransform()->SetPosition(Vector3f(3.0f, 0.0f, 0.0f));
    m_Self->Emit(0);
    EXPECT_EQ(m_Emitter->GetParticles().size(), 2u);
    EXPECT_EQ(m_Emitter->GetCurrentPosition(), Vector3f(3.0f, 0.0f, 0.0f));
    // Previous must equal current. If the burst refreshed only the current position, the previous
    // one would still be the origin here.
    EXPECT_EQ(m_Emitter->GetPreviousPosition(), Vector3f(3.0f, 0.0f, 0.0f));
}

TEST_F(ParticleNativesTest, SingleParticlesConvertDegreesAndColour)
{
    // 180 and 360 degrees must arrive as pi and 2 pi radians. Colour channels are clamped and then
    // scaled to bytes: 2.0 gives 255, -1.0 gives 0, and 0.5 * 255 = 127.5 gives 128.
    m_Self->Emit(VeltoEngine::Vector3{1, 2, 3}, VeltoEngine::Vector3{0, 1, 0}, 0.5f, 4.0f,
                 VeltoEngine::Color(2.0f, -1.0f, 0.5f, 1.0f), 180.0f, 360.0f);
    // This form has no rotation arguments, so both angles must come out as zero. The NaN red
    // channel must become 0.
    m_Self->EmitOne(VeltoEngine::Vector3{}, VeltoEngine::Vector3{}, 1.0f, 2.0f,
                    VeltoEngine::Color(std::nanf(""), 0, 0, 0));
    ASSERT_EQ(m_Emitter->GetParticles().size(), 2u);
    // The references into the particle list are taken only after both emissions, so no growth of
    // the list can invalidate them.
    const LegacyParticle& p = m_Emitter->GetParticles()[0];
    EXPECT_EQ(p.position, Vector3f(1, 2, 3));
    EXPECT_FLOAT_EQ(p.rotation, 3.14159265f);
    EXPECT_FLOAT_EQ(p.angularVelocity, 2.0f * 3.14159265f);
    EXPECT_EQ(p.energy, 4.0f);
    EXPECT_EQ(p.color, ColorRGBA32(255, 0, 128, 255));
    const LegacyParticle& one = m_Emitter->GetParticles()[1];
    EXPECT_EQ(one.rotation, 0.0f);
    EXPECT_EQ(one.angularVelocity, 0.0f);
    EXPECT_EQ(one.color, ColorRGBA32(0, 0, 0, 0));
}

TEST_F(ParticleNativesTest, ARandomBurstIsTruncatedNeverRounded)
{
    // A draw between 2.0 and 5.9 gives 2 to 5 when truncated. Rounding would turn draws from 5.5
    // upwards into 6, which the largest count below would show.
    m_Emitter->minEmission = 2.0f;
    m_Emitter->maxEmission = 5.9f;
    std::set<size_t> counts;
    // Both end counts have to turn up at least once. With evenly spread draws each has roughly a
    // one in four chance per round, so 300 rounds make a miss negligible.
    for (int i = 0; i < 300; ++i)
    {
        m_Emitter->ClearParticles();
        m_Self->Emit();
        counts.insert(m_Emitter->GetParticles().size());
    }
    // The set is ordered, so its first element is the smallest count seen and its last the
    // largest.
    EXPECT_EQ(*counts.begin(), 2u);
    EXPECT_EQ(*counts.rbegin(), 5u);
    // The conversion is defined where a plain C++ cast is not: NaN gives 0 and 1e20 saturates at
    // the largest int32. -2.7 goes towards zero, to -2, not down to -3.
    EXPECT_EQ(VeltoEngine::LegacyBurstCount(std::nanf("")), 0);
    EXPECT_EQ(VeltoEngine::LegacyBurstCount(-2.7f), -2);
    EXPECT_EQ(VeltoEngine::LegacyBurstCount(1e20f), 2147483647);
}

TEST_F(ParticleNativesTest, SwitchesAndTheAutodestructFlag)
{
    // Moved after loading, so the stored position stays at the origin until emission restarts.
    // That makes a restart visible in the checks below.
    m_GameObject->GetTransform()->SetPosition(Vector3f(7.0f, 0.0f, 0.0f));
    EXPECT_TRUE(m_Self->get_emit());
    m_Self->set_emit(true);
    EXPECT_EQ(m_Emitter->GetCurrentPosition(), Vector3f()) << "the same value touches nothing";
    m_Self->set_emit(false);
    EXPECT_FALSE(m_Emitter->m_Emit);
    // Only the change from false to true restarts the emission position; setting true over true
    // above left it alone.
    m_Self->set_emit(true);
    EXPECT_EQ(m_Emitter->GetCurrentPosition(), Vector3f(7.0f, 0.0f, 0.0f));

    m_Self->set_enabled(false);
    EXPECT_FALSE(m_Self->get_enabled());
    EXPECT_TRUE(m_Self->get_emit()) << "enabled and emit are separate switches";
    EXPECT_TRUE(m_Emitter->IsInActiveList());
    m_Emitter->minEmission = 1.5f;
    m_Emitter->maxEmission = 9.0f;
    EXPECT_EQ(m_Self->get_minEmission(), 1.5f);
    EXPECT_EQ(m_Self->get_maxEmission(), 9.0f);

    // Starting from 2 shows that setting true writes exactly 1 and does not merely keep a value
    // that is already non-zero.
    m_Animator->autodestructState = 2;
    m_AnimatorSelf->set_autodestruct(true);
    EXPECT_EQ(m_Animator->autodestructState, 1);
    m_AnimatorSelf->set_autodestruct(false);
    EXPECT_EQ(m_Animator->autodestructState, 0);
}

TEST_F(ParticleNativesTest, ANullEmitterRaisesBeforeAnythingHappens)
{
    // A member call needs an object, so the native is called by its signature. The name lists only
    // the script parameters; self is the extra first C++ argument.
    static InternalCall<void(VeltoEngine::ParticleEmitter*, int32_t)> s_Emit2(
        "VeltoEngine.ParticleEmitter::Emit2(System.Int32)");
    RaisedMessage<System::NullReferenceException>([&] { s_Emit2(nullptr, 3); });
    EXPECT_TRUE(m_Emitter->GetParticles().empty());
}
} // namespace

namespace
{
// The script-level ParticleSystem tests depend on this registration as well and do not repeat it.
const TestClassRegistration s_ParticleSystemNativesClasses([] { ParticleSystem::RegisterClass(); });

using ParticleSystemPlayCall = int32_t(ambrel::EngineObjectWrapper*);
using ParticleSystemStopCall = int32_t(ambrel::EngineObjectWrapper*, int32_t);
using ParticleSystemEmitCall = void(ambrel::EngineObjectWrapper*, int32_t);
InternalCall<ParticleSystemPlayCall>
    s_SystemPlay("VeltoEngine.ParticleSystem::Internal_Play(VeltoEngine.ParticleSystem)");
InternalCall<ParticleSystemStopCall> s_SystemStop(
    "VeltoEngine.ParticleSystem::Internal_Stop(VeltoEngine.ParticleSystem,VeltoEngine.ParticleSystemStopBehavior)");
InternalCall<ParticleSystemEmitCall>
    s_SystemEmit("VeltoEngine.ParticleSystem::INTERNAL_CALL_Emit(VeltoEngine.ParticleSystem,System.Int32)");

class ParticleSystemNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        // True only when no job system existed and this fixture created the queue. TearDown then
        // destroys only a queue made here and leaves a shared one running.
        m_OwnQueue = !JobSystemExists() && CreateJobSystemQueue(1);
        m_GameObject = NewScriptTestObject("fountain");
        m_System = NewTestObject<ParticleSystem>();
        // Switched off before the component is added, so that the system starts only when a test
        // plays it.
        m_System->GetMainSettings().playOnAwake = false;
        m_GameObject->AddComponentInternal(m_System);
        m_Self = static_cast<ambrel::EngineObjectWrapper*>(ScriptWrapperOf(m_System));
        ASSERT_NE(m_Self, nullptr);
    }
    void TearDown() override
    {
        // The system is emptied and taken off the active list while its object still exists, and
        // the queue goes last.
        m_System->Stop(kParticleStopEmittingAndClear);
        m_System->RemoveFromActiveList();
        DestroyScriptTestObject(m_GameObject);
        if (m_OwnQueue)
            DestroyJobSystemQueue();
    }

    bool m_OwnQueue = false;
    GameObject* m_GameObject = nullptr;
    ParticleSystem* m_System = nullptr;
    ambrel::EngineObjectWrapper* m_Self = nullptr;
};

// Atomic because a job may run on another thread than the test that reads the count.
std::atomic<int> s_PendingUpdateRuns{0};
void PendingUpdate(void*)
{
    ++s_PendingUpdateRuns;
}

TEST_F(ParticleSystemNativesTest, PlayStopAndEmitFinishThePendingJobAndPlayAndStopAnswerFalse)
{
    // An update job still due: each call completes it before it changes the system.
    s_PendingUpdateRuns = 0;
    // The flag and the fence are set up by hand to look like an update in flight. Play has to wait
    // on the fence, which runs the job once, and then clear the flag.
    m_System->jobScheduled = true;
    SubmitJob(m_System->updateFence, &PendingUpdate, nullptr, 0);
    // The answer is 0 although the system does start, so the return value says nothing about
    // success.
    EXPECT_EQ(s_SystemPlay(m_Self), 0);
    EXPECT_EQ(s_PendingUpdateRuns.load(), 1);
    EXPECT_FALSE(m_System->jobScheduled);
    EXPECT_TRUE(m_System->IsPlaying());

    s_SystemEmit(m_Self, 5);
    EXPECT_EQ(m_System->GetParticleCount(), 5u);
    EXPECT_EQ(s_SystemStop(m_Self, kParticleStopEmitting), 0);
    EXPECT_EQ(m_System->GetParticleCount(), 5u) << "behaviour 1 lets the particles live";
    EXPECT_EQ(s_SystemStop(m_Self, kParticleStopEmittingAndClear), 0);
    EXPECT_TRUE(m_System->IsStopped());
    EXPECT_EQ(m_System->GetParticleCount(), 0u);

    // On an inactive object Play answers the same 0 but must leave the system stopped.
    m_GameObject->SetActive(false);
    EXPECT_EQ(s_SystemPlay(m_Self), 0);
    EXPECT_TRUE(m_System->IsStopped());
    m_GameObject->SetActive(true);
}

TEST_F(ParticleSystemNativesTest, ANullSystemRaisesBeforeAnythingHappens)
{
    RaisedMessage<System::NullReferenceException>([&] { s_SystemPlay(nullptr); });
    RaisedMessage<System::NullReferenceException>([&] { s_SystemStop(nullptr, 0); });
    RaisedMessage<System::NullReferenceException>([&] { s_SystemEmit(nullptr, 3); });
    EXPECT_EQ(m_System->GetParticleCount(), 0u);
}
} // namespace
