/*
 * Gives each legacy particle test a fresh world in which time, random numbers and object
 * destruction are under the test's control. SetUp installs a time manager that reads a file-level
 * clock, a delayed-call manager and a destroy service, and TearDown takes them out again after the
 * objects they served. Tests build objects with MakeEffect, move time with SetFrameDelta and then
 * run delayed destructions with RunDelayedCalls. Objects are remembered by instance ID rather than
 * by pointer, so a test may destroy them itself.
 */
#include "Runtime/particles/Tests/LegacyParticlesTestSupport.h"

#include "Runtime/culling/CullingScene.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
const TestClassRegistration s_LegacyParticlesGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_LegacyParticlesClasses(
    []
    {
        TimeManager::RegisterClass();
        DelayedCallManager::RegisterClass();
        Renderer::RegisterClass();
        RegisterLegacyParticleClasses();
    });

// Kept at file level because the time manager is given a plain function pointer, which cannot
// carry a fixture with it.
double s_LegacyParticlesRealTime = 0.0;
double LegacyParticlesFakeClock()
{
    return s_LegacyParticlesRealTime;
}

// Acts on game objects alone: for an object of another type the cast yields null and nothing is
// destroyed. The restriction flag is ignored.
void LegacyParticlesDestroyRule(Object* object, bool)
{
    if (auto* gameObject = ObjectCast<GameObject>(object))
        DestroyTransformObject(gameObject);
}

struct LegacyParticlesDestroyRuleService final : IDestroyObjectWithRulesService
{
    void DestroyObjectWithRules(Object* object, bool skipRestrictionCheck) override
    {
        LegacyParticlesDestroyRule(object, skipRestrictionCheck);
    }
};
LegacyParticlesDestroyRuleService s_LegacyParticlesDestroyRuleService;
} // namespace

void LegacyParticlesFixture::SetUp()
{
    EnsureTransformTestEnvironment();
    // An earlier test may have moved the clock, so each one starts again from the same value.
    s_LegacyParticlesRealTime = 100.0;
    m_Time = static_cast<TimeManager*>(
        Object::Produce(TimeManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Time->Reset();
    // The fake clock goes in before ResetTime and the updates, so that the frames that follow are
    // measured against it.
    m_Time->SetRealtimeClock(&LegacyParticlesFakeClock);
    m_Time->ResetTime(true);
    SetManagerInTable(kTimeManagerSlot, m_Time);
    // The first frames after a reset step by 0 and by a small step.
    m_Time->Update();
    // The clock stands still across both updates. They use up the two special frames, so the first
    // SetFrameDelta of a test already gets its own delta.
    m_Time->Update();
    m_Delayed = NewTestObject<DelayedCallManager>();
    SetManagerInTable(kDelayedCallManagerSlot, m_Delayed);
    DestroyObjectWithRulesServiceSlot().Register(&s_LegacyParticlesDestroyRuleService);
    ReseedStreams();
}

void LegacyParticlesFixture::TearDown()
{
    // A delayed destruction may already have removed an object; its ID then finds nothing and is
    // skipped, so nothing is destroyed twice.
    for (InstanceID id : m_Objects)
        if (auto* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(id)))
            DestroyTransformObject(gameObject);
    m_Objects.clear();
    DestroyObjectWithRulesServiceSlot().Register(nullptr);
    DestroyObject(m_Delayed);
    DestroyObject(m_Time);
    GetCullingScene().ApplyPendingChanges();
    // The list is circular, so it is empty when its head points to itself.
    EXPECT_EQ(GetActiveEmitterList().next, &GetActiveEmitterList()) << "no emitter outlives its test";
}

void LegacyParticlesFixture::SetFrameDelta(float deltaTime)
{
    // Summing in double keeps the exact comparison below possible: near 100 a double resolves
    // steps of 2^-46, so 0.1f is added without loss, while a float would round it to steps of
    // 2^-17.
    s_LegacyParticlesRealTime += double(deltaTime);
    m_Time->Update();
    ASSERT_EQ(m_Time->GetActiveDeltaTime(), deltaTime);
}

// Each component is attached to the game object before its OnLoaded runs, and the emitter comes
// before the optional two.
GameObject& LegacyParticlesFixture::MakeEffect(const char* name, const Vector3f& position, bool animator, bool renderer)
{
    GameObject* gameObject = NewTransformObject(name);
    m_Objects.push_back(gameObject->GetInstanceID());
    gameObject->GetTransform()->SetPosition(position);
    auto* emitter = NewTestObject<EllipsoidParticleEmitter>();
    gameObject->AddComponentInternal(emitter);
    emitter->OnLoaded(0);
    if (animator)
    {
        auto* component = NewTestObject<ParticleAnimator>();
        gameObject->AddComponentInternal(component);
        component->OnLoaded(0);
    }
    if (renderer)
    {
        auto* component = NewTestObject<ParticleRenderer>();
        gameObject->AddComponentInternal(component);
        component->OnLoaded(0);
    }
    return *gameObject;
}

// Returns a reference because MakeEffect adds an emitter to each object; the animator and renderer
// are optional there, so their lookups return pointers.
EllipsoidParticleEmitter& LegacyParticlesFixture::EmitterOf(GameObject& gameObject)
{
    return *static_cast<EllipsoidParticleEmitter*>(
        gameObject.FindComponentOfType(EllipsoidParticleEmitter::GetClassInfoStatic()));
}

ParticleAnimator* LegacyParticlesFixture::AnimatorOf(GameObject& gameObject)
{
    return static_cast<ParticleAnimator*>(gameObject.FindComponentOfType(ParticleAnimator::GetClassInfoStatic()));
}

ParticleRenderer* LegacyParticlesFixture::RendererOf(GameObject& gameObject)
{
    return static_cast<ParticleRenderer*>(gameObject.FindComponentOfType(ParticleRenderer::GetClassInfoStatic()));
}

void LegacyParticlesFixture::RunDelayedCalls()
{
    m_Delayed->Update(kRunFrame);
}

bool LegacyParticlesFixture::IsAlive(InstanceID id) const
{
    return FindInstanceIDInMemory(id) != nullptr;
}

// The streams are global, so without the call in SetUp a test's random values would depend on the
// tests run before it.
void LegacyParticlesFixture::ReseedStreams()
{
    SeedLegacyEmissionRandom();
    SeedLegacyEllipsoidRandom();
    SeedLegacyAnimatorRandom();
}
