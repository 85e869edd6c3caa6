/*
 * Drives the legacy particle emitters: once per frame UpdateAllLegacyEmitters walks a circular
 * list of emitters on active game objects and updates them in turn. An update refreshes
 * m_UpdateInfo, lets TimedEmit turn the emission rate into a whole number of births, then passes
 * the particle array to the animator and flags the renderer. EmitParticles adds the slots and
 * works out the shared base velocity, and SetupParticles, here the ellipsoid version, fills them
 * in. The previous and current emitter positions run through all of this, so they have to be
 * advanced or reset before particles are set up. Random draws come from file-level streams with
 * fixed seeds, shared by all emitters.
 */
#include "Runtime/particles/ParticleEmitter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/math/Quaternion.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/particles/ParticleAnimator.h"
#include "Runtime/particles/ParticleRenderer.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/transform/Transform.h"

// Each class start-up puts its stream's reseeding into the list run after a
// scene load has finished; the clean-up takes it out again.
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ParticleEmitter, "ParticleEmitter", "", 88, kClassAbstract,
                                            &RegisterLegacyEmissionReseed, nullptr, &UnregisterLegacyEmissionReseed)
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(EllipsoidParticleEmitter, "EllipsoidParticleEmitter", "", 15,
                                            kClassFlagsNone, &RegisterLegacyEllipsoidReseed, nullptr,
                                            &UnregisterLegacyEllipsoidReseed)

namespace
{
constexpr float kLegacyTwoPi = 6.2831855f;
constexpr float kLegacyMaxEnergy = 1e20f;

// Separate streams keep draws in one stage from shifting the sequence another stage sees.
RandomState s_LegacyEmissionRandom;
RandomState s_LegacyEllipsoidRandom;
RandomState s_LegacyAnimatorRandom;

// The three streams hold their seeds from process start.
struct LegacyParticleRandomSeeder
{
    // The seeder object is defined below the three streams, so within this translation unit they
    // are constructed before it seeds them.
    LegacyParticleRandomSeeder()
    {
        s_LegacyEmissionRandom.Seed(kLegacyEmissionSeed);
        s_LegacyEllipsoidRandom.Seed(kLegacyEllipsoidSeed);
        s_LegacyAnimatorRandom.Seed(kLegacyAnimatorSeed);
    }
} s_LegacyParticleRandomSeeder;

float ClampLegacyEnergy(float energy)
{
    // NaN compares false both ways and becomes 0.
    if (!(energy > 0.0f))
        return 0.0f;
    // An infinite energy comes out as 1e20, which keeps later arithmetic on it finite.
    return energy < kLegacyMaxEnergy ? energy : kLegacyMaxEnergy;
}

// A direction of length 1e-5 or less contributes nothing.
Vector3f LegacyUnitOrZero(const Vector3f& direction)
{
    // A NaN length also fails the comparison and gives the zero vector, so the division runs only
    // on a usable length.
    const float length = Magnitude(direction);
    return length > 1e-5f ? direction / length : Vector3f();
}
} // namespace

// ---- Shared records and streams ----

void LegacyParticleUpdateInfo::ResetBounds()
{
    // An inverted box stands for "empty": the first point passed to GrowBounds replaces both
    // corners, so no flag for the first point is needed.
    const float inf = std::numeric_limits<float>::infinity();
    boundsMin = Vector3f(inf, inf, inf);
    boundsMax = Vector3f(-inf, -inf, -inf);
}

void LegacyParticleUpdateInfo::GrowBounds(const Vector3f& point)
{
    // The current bound is the first argument on purpose: std::min and std::max return it when the
    // comparison with a NaN coordinate is false, so a NaN point leaves the box unchanged.
    boundsMin =
        Vector3f(std::min(boundsMin.x, point.x), std::min(boundsMin.y, point.y), std::min(boundsMin.z, point.z));
    boundsMax =
        Vector3f(std::max(boundsMax.x, point.x), std::max(boundsMax.y, point.y), std::max(boundsMax.z, point.z));
}

RandomState& EmissionRandom()
{
    return s_LegacyEmissionRandom;
}
RandomState& EllipsoidRandom()
{
    return s_LegacyEllipsoidRandom;
}
RandomState& AnimatorRandom()
{
    return s_LegacyAnimatorRandom;
}
void SeedLegacyEmissionRandom()
{
    s_LegacyEmissionRandom.Seed(kLegacyEmissionSeed);
}
void SeedLegacyEllipsoidRandom()
{
    s_LegacyEllipsoidRandom.Seed(kLegacyEllipsoidSeed);
}
void SeedLegacyAnimatorRandom()
{
    s_LegacyAnimatorRandom.Seed(kLegacyAnimatorSeed);
}

ActiveEmitterNode& GetActiveEmitterList()
{
    // The head is a sentinel without an emitter behind it. Linking it to itself on first use makes
    // an empty list a ring of one, so linking and unlinking need no special case for the ends.
    static ActiveEmitterNode s_Head;
    if (s_Head.next == nullptr)
        s_Head.next = s_Head.previous = &s_Head;
    return s_Head;
}

uint32_t LegacyClampedParticleCount(float value)
{
    // A negative product would wrap to billions and NaN is undefined when
    // converted: both reserve and emit nothing.
    if (!(value > 0.0f))
        return 0;
    // Checked before the cast because converting a float outside the range of uint32_t is
    // undefined; positive infinity ends here too. Smaller values are truncated, so 3.9 gives 3.
    if (value >= float(kMaxLegacyParticles))
        return kMaxLegacyParticles;
    return static_cast<uint32_t>(value);
}

uint32_t LegacyEmissionCapacityTarget(float maxEmission, float maxEnergy, bool oneShot)
{
    // Gives the number of particles that can be alive at once. A one-shot burst needs just its
    // size, rounded to nearest: 10.6 gives 11. A continuous emitter needs rate times lifetime,
    // with a fraction rounded up: 3 per second living 1.1 seconds is 3.3 and gives 4. A negative
    // or NaN product becomes 0 and reserves nothing.
    float product = oneShot ? maxEmission : maxEmission * maxEnergy;
    if (!(product > 0.0f))
        product = 0.0f;
    product = std::min(product, float(kMaxLegacyParticles));
    return static_cast<uint32_t>(product + (oneShot ? 0.5f : 0.99999994f));
}

// ---- ParticleEmitter ----

ParticleEmitter::ParticleEmitter(MemoryLabel label, ObjectCreationMode mode)
    : Velto::Component(label, mode)
    , m_Particles(kMemParticles)
{
    // The frame's walk sees only list nodes and gets back to the emitter through this pointer.
    m_ListNode.owner = this;
}

ParticleEmitter::~ParticleEmitter()
{
    // A freed emitter never stays reachable from the frame's walk.
    UnlinkFromActiveList();
}

template <typename TransferFunction>
void ParticleEmitter::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 2);
    // The fields below hold plain values and no object references, so an ID remap is done after
    // the base class.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "m_Enabled", m_Enabled, 1);
    TransferField(transfer, "m_Emit", m_Emit);
    TransferAlign(transfer);
    TransferField(transfer, "minSize", minSize);
    TransferField(transfer, "maxSize", maxSize);
    TransferField(transfer, "minEnergy", minEnergy);
    TransferField(transfer, "maxEnergy", maxEnergy);
    TransferField(transfer, "minEmission", minEmission);
    TransferField(transfer, "maxEmission", maxEmission);
    TransferField(transfer, "worldVelocity", worldVelocity);
    TransferField(transfer, "localVelocity", localVelocity);
    TransferField(transfer, "rndVelocity", rndVelocity);
    TransferField(transfer, "emitterVelocityScale", emitterVelocityScale);
    // The division depends on the field having really been read; otherwise a default value would
    // be shrunk as well. A stored 2.0 becomes 0.05.
    if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
    {
        // Version-1 data stored the share of the emitter's velocity 40 times larger.
        if (transfer.IsVersion(1) && transfer.DidReadLastField())
            emitterVelocityScale /= 40.0f;
    }
    TransferField(transfer, "tangentVelocity", tangentVelocity);
    TransferField(transfer, "angularVelocity", angularVelocity);
    TransferField(transfer, "rndAngularVelocity", rndAngularVelocity);
    TransferField(transfer, "rndRotation", rndRotation);
    TransferField(transfer, "Simulate in Worldspace?", m_UseWorldSpace);
    TransferField(transfer, "m_OneShot", m_OneShot);
}

VELTO_IMPLEMENT_TRANSFERS(ParticleEmitter)

Transform* ParticleEmitter::GetEmitterTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

void ParticleEmitter::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        ResetEmitterPositions();
    // TimedEmit fires a one-shot burst only into an empty array, so leftover particles would hold
    // back the burst after a load.
    if (m_OneShot)
        ClearParticles();
    UpdateListMembership();
}

void ParticleEmitter::Deactivate(int32_t mode)
{
    // Clearing this makes the emitter count as one that has not emitted until an update with
    // m_Emit set runs again. The node is unlinked directly, so the result does not depend on what
    // the game object reports about its active state at this moment.
    m_UpdateInfo.everEmitted = false;
    UnlinkFromActiveList();
    Super::Deactivate(mode);
}

void ParticleEmitter::LinkIntoActiveList()
{
    // Repeated calls are harmless, which lets UpdateListMembership run after any state change.
    if (m_ListNode.IsLinked())
        return;
    ActiveEmitterNode& head = GetActiveEmitterList();
    // Inserts at the tail, just before the sentinel, so emitters update in the order they were
    // linked. The old tail is reached through head.previous, which therefore has to be overwritten
    // last.
    m_ListNode.previous = head.previous;
    m_ListNode.next = &head;
    head.previous->next = &m_ListNode;
    head.previous = &m_ListNode;
}

void ParticleEmitter::UnlinkFromActiveList()
{
    // Deactivate and the destructor can both get here; the second call finds no links and returns.
    if (!m_ListNode.IsLinked())
        return;
    m_ListNode.previous->next = m_ListNode.next;
    m_ListNode.next->previous = m_ListNode.previous;
    m_ListNode.previous = m_ListNode.next = nullptr;
}

void ParticleEmitter::UpdateListMembership()
{
    // Membership follows the active state of the game object alone, not m_Emit or m_Enabled. An
    // emitter that has stopped emitting must stay in the list so that its living particles still
    // reach the animator.
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        LinkIntoActiveList();
    else
        UnlinkFromActiveList();
}

void ParticleEmitter::ResetEmitterPositions()
{
    // Making both positions equal sets the emitter's movement to zero, so the next particles are
    // neither smeared along the path from an old position nor given velocity from it. Local-space
    // emitters use the origin.
    Transform* transform = m_UseWorldSpace ? GetEmitterTransform() : nullptr;
    m_CurrentPosition = m_PreviousPosition = transform != nullptr ? transform->GetPosition() : Vector3f();
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.Clear();
    UpdateListMembership();
}

void ParticleEmitter::SetEmit(bool value)
{
    if (m_Emit == value)
        return;
    m_Emit = value;
    UpdateListMembership();
    // TimedEmit does not run while emission is off, so the stored positions may be far behind.
    // Without the reset the first births would spread over everything the emitter travelled in
    // between.
    if (value)
        ResetEmitterPositions();
}

// The order matters: m_UpdateInfo is filled first because the autodestruct test and the animator
// both read it, and emission precedes the animator so that new particles pass through it in the
// frame of their birth. With m_Enabled off the animator is skipped too, so existing particles
// stand still.
void ParticleEmitter::UpdateEmitter(float deltaTime)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !m_Enabled)
        return;
    m_UpdateInfo.maxSize = maxSize;
    m_UpdateInfo.maxSizeWithGrowth = maxSize;
    m_UpdateInfo.maxEnergy = ClampLegacyEnergy(maxEnergy);
    m_UpdateInfo.worldSpace = m_UseWorldSpace;
    if (m_Emit)
        m_UpdateInfo.everEmitted = true;
    m_UpdateInfo.emitting = m_Emit;

    auto* animator =
        static_cast<ParticleAnimator*>(gameObject->FindComponentOfType(ParticleAnimator::GetClassInfoStatic()));
    // A finished one-shot effect that is about to be destroyed emits no last burst.
    const bool finishing =
        animator != nullptr && m_OneShot && m_Particles.empty() && animator->ShouldAutodestruct(m_UpdateInfo);
    if (m_Emit && !finishing)
        TimedEmit(deltaTime);
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_UpdateInfo, deltaTime);
    // The animator only schedules destruction; look the renderer up afresh all the same.
    gameObject = GetGameObject();
    if (gameObject == nullptr)
        return;
    if (auto* renderer =
            static_cast<ParticleRenderer*>(gameObject->FindComponentOfType(ParticleRenderer::GetClassInfoStatic())))
        renderer->MarkTransformDirty();
}

void ParticleEmitter::TimedEmit(float deltaTime)
{
    const uint32_t capacityTarget = LegacyEmissionCapacityTarget(maxEmission, maxEnergy, m_OneShot);
    m_Particles.Reserve(capacityTarget);
    float rate = LegacyRandomBetween(EmissionRandom(), minEmission, maxEmission);
    rate = std::min(float(capacityTarget), rate);

    uint32_t count = 0;
    if (m_OneShot)
    {
        // A burst needs an empty array, so the effect fires again once all its particles have
        // died, unless the finishing check in UpdateEmitter stops it. Adding 0.5 rounds to
        // nearest: 4.6 gives 5.
        count = m_Particles.empty() ? LegacyClampedParticleCount(rate + 0.5f) : 0;
    }
    else
    {
        // The fraction of a particle left over is carried between frames, so low rates still emit.
        // At 30 per second and a 0.05 second frame with 0.7 carried, the sum is 2.2: two are born
        // and 0.2 stays.
        const float accumulated = rate * deltaTime + m_EmissionAccumulator;
        if (!(accumulated > 0.0f))
        {
            // Negative rates and NaN carry nothing into the next frame.
            m_EmissionAccumulator = 0.0f;
        }
        else
        {
            count = LegacyClampedParticleCount(accumulated);
            // When the count hits the cap, the whole part beyond it is dropped and only the
            // fraction carried, so one huge frame does not leave a backlog.
            m_EmissionAccumulator =
                accumulated - (count == kMaxLegacyParticles ? std::floor(accumulated) : float(count));
        }
    }
    // The comparison keeps the unsigned subtraction from wrapping. Births that do not fit are
    // lost, not postponed, since the accumulator has already given them up.
    const size_t room = m_Particles.capacity() > m_Particles.size() ? m_Particles.capacity() - m_Particles.size() : 0;
    count = static_cast<uint32_t>(std::min<size_t>(count, room));

    if (m_UseWorldSpace)
    {
        // The old position has to be saved before the new one is read; their difference is this
        // frame's movement.
        m_PreviousPosition = m_CurrentPosition;
        Transform* transform = GetEmitterTransform();
        m_CurrentPosition = transform != nullptr ? transform->GetPosition() : Vector3f();
    }
    else
    {
        m_PreviousPosition = m_CurrentPosition = Vector3f();
    }

    if (count >= 1)
        EmitParticles(count, deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f);
}

void ParticleEmitter::EmitParticles(uint32_t count, float inverseDeltaTime)
{
    if (count == 0)
        return;
    if (m_FirstEmission)
    {
        // Before the first emission the stored positions may not match where the emitter is, so
        // its movement is zeroed for this one batch.
        ResetEmitterPositions();
        m_FirstEmission = false;
    }
    const size_t oldCount = m_Particles.size();
    const size_t newCount = std::min<size_t>(oldCount + count, kMaxLegacyParticles);
    if (newCount <= oldCount)
        return;
    // The new slots [oldCount, newCount) are left for SetupParticles at the end of this method to
    // fill.
    m_Particles.Resize(newCount);

    Transform* transform = GetEmitterTransform();
    Matrix3x3f frame;
    // In local space the frame stays the identity, since particles are already stored in the
    // emitter's axes; the world velocity is turned into those axes instead.
    frame.MakeIdentity();
    Vector3f baseVelocity;
    if (m_UseWorldSpace)
    {
        if (transform != nullptr)
        {
            m_CurrentPosition = transform->GetPosition();
            QuaternionToMatrix3x3(transform->GetRotation(), frame);
        }
        // Movement times the inverse delta is the emitter's own velocity: 0.1 units in a 0.02
        // second frame is 5 units per second, of which emitterVelocityScale passes on a share.
        baseVelocity = frame.MultiplyVector3(localVelocity) + worldVelocity +
                       (m_CurrentPosition - m_PreviousPosition) * inverseDeltaTime * emitterVelocityScale;
    }
    else
    {
        baseVelocity = localVelocity +
                       (transform != nullptr ? transform->InverseTransformDirection(worldVelocity) : worldVelocity);
    }
    SetupParticles(m_Particles, baseVelocity, frame, oldCount);
}

void ParticleEmitter::EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy,
                                   ColorRGBA32 color, float rotationDegrees, float angularVelocityDegrees)
{
    if (m_Particles.size() >= kMaxLegacyParticles)
        return;
    // Position and velocity are stored as given, so the caller supplies them in the space the
    // emitter simulates in. The energy is not clamped here, unlike in SetupParticles.
    LegacyParticle particle;
    particle.position = position;
    particle.velocity = velocity;
    particle.size = size;
    // Angles are kept in radians: 90 degrees becomes about 1.571.
    particle.rotation = rotationDegrees / 360.0f * kLegacyTwoPi;
    particle.angularVelocity = angularVelocityDegrees / 360.0f * kLegacyTwoPi;
    particle.energy = particle.startEnergy = energy;
    particle.color = color;
    m_Particles.PushBack(particle);
    m_UpdateInfo.GrowBounds(position);
    UpdateListMembership();
}

// ---- EllipsoidParticleEmitter ----

EllipsoidParticleEmitter::EllipsoidParticleEmitter(MemoryLabel label, ObjectCreationMode mode)
    : ParticleEmitter(label, mode)
{
}

EllipsoidParticleEmitter::~EllipsoidParticleEmitter() = default;

template <typename TransferFunction>
void EllipsoidParticleEmitter::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 2);
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferAlign(transfer);
    TransferField(transfer, "m_Ellipsoid", m_Ellipsoid);
    TransferField(transfer, "m_MinEmitterRange", m_MinEmitterRange);
}

VELTO_IMPLEMENT_TRANSFERS(EllipsoidParticleEmitter)

void EllipsoidParticleEmitter::SetupParticles(LegacyParticleArray& particles, const Vector3f& baseVelocity,
                                              const Matrix3x3f& frameMatrix, size_t firstIndex)
{
    const TimeManager* time = TimeManagerInstance();
    const float deltaTime = time != nullptr ? time->GetActiveDeltaTime() : 0.0f;
    // The order of the draws below is part of the result: adding, removing or moving one changes
    // every later particle produced from the same seed.
    RandomState& random = EllipsoidRandom();
    const Vector3f movement = m_CurrentPosition - m_PreviousPosition;
    for (size_t i = firstIndex; i < particles.size(); ++i)
    {
        LegacyParticle& p = particles[i];
        const float energy = ClampLegacyEnergy(LegacyRandomBetween(random, minEnergy, maxEnergy));
        // The margin of 0.001 outlasts that subtraction: an energy of 0 with a delta of 0.02
        // starts at 0.021 and has 0.001 left.
        p.startEnergy = energy;
        // The animator, later in the same frame, takes the frame's delta off again.
        p.energy = energy + deltaTime + 0.001f;

        // Spread along the emitter's movement and advanced by part of the frame.
        p.position = m_PreviousPosition;
        float u = LegacyRandomValue(random);
        p.position += baseVelocity * (1.0f - u) * deltaTime;
        // A fresh draw, independent of the one above, picks a point on the line from the previous
        // to the current position; 0.25 lands a quarter of the way along.
        u = LegacyRandomValue(random);
        p.position += movement * u;

        // A uniform z with a uniform angle spreads directions evenly over the sphere, where two
        // uniform angles would crowd the poles. The ring is the circle's radius at that height: z
        // of 0.6 gives 0.8.
        const float z = 1.0f - 2.0f * LegacyRandomValue(random);
        const float theta = (1.0f - LegacyRandomValue(random)) * kLegacyTwoPi;
        u = LegacyRandomValue(random);
        // The cube root spreads particles evenly through the volume instead of bunching them at
        // the centre. m_MinEmitterRange therefore acts on the cubed radius: 0.125 leaves a hollow
        // of radius 0.5, 0 fills the ellipsoid and 1 puts everything on its surface.
        const float radius = std::pow(m_MinEmitterRange * u + (1.0f - u), 1.0f / 3.0f);
        const float ring = std::sqrt(1.0f - z * z);
        const Vector3f offset = Vector3f(ring * std::cos(theta) * m_Ellipsoid.x, ring * std::sin(theta) * m_Ellipsoid.y,
                                         z * m_Ellipsoid.z) *
                                radius;
        p.position += frameMatrix.MultiplyVector3(offset);

        p.velocity = baseVelocity;
        // The random velocity is drawn by the same method, but from the full ball, so it may be
        // close to zero; rndVelocity then stretches it along each axis.
        const float zv = 1.0f - 2.0f * LegacyRandomValue(random);
        const float thetav = (1.0f - LegacyRandomValue(random)) * kLegacyTwoPi;
        const float radiusv = std::pow(LegacyRandomValue(random), 1.0f / 3.0f);
        const float ringv = std::sqrt(1.0f - zv * zv);
        p.velocity +=
            frameMatrix.MultiplyVector3(Vector3f(ringv * std::cos(thetav) * rndVelocity.x,
                                                 ringv * std::sin(thetav) * rndVelocity.y, zv * rndVelocity.z) *
                                        radiusv);

        p.rotation = rndRotation ? (1.0f - LegacyRandomValue(random)) * kLegacyTwoPi : 0.0f;
        u = LegacyRandomValue(random);
        // The two random terms combine to a symmetric spread around angularVelocity. With 90, a
        // spread of 30 and a draw of 0.25 this is 90 + 22.5 - 7.5 = 105 degrees, about 1.833
        // radians.
        p.angularVelocity =
            (angularVelocity + rndAngularVelocity * (1.0f - u) - rndAngularVelocity * u) / 360.0f * kLegacyTwoPi;

        // Each direction is scaled to unit length first, so tangentVelocity sets speeds that do
        // not depend on how far out the particle starts. The first is horizontal and perpendicular
        // to the offset: (3, 0, 4) gives (0.8, 0, -0.6). The last points straight outwards. The
        // offset is still unrotated here, so the sum goes through the frame matrix once, below.
        const Vector3f tangent = LegacyUnitOrZero(Vector3f(offset.z, 0.0f, -offset.x)) * tangentVelocity.x +
                                 LegacyUnitOrZero(Vector3f(offset.x, 0.0f, -offset.y)) * tangentVelocity.y +
                                 LegacyUnitOrZero(offset) * tangentVelocity.z;
        p.velocity += frameMatrix.MultiplyVector3(tangent);

        p.color = ColorRGBA32(255, 255, 255, 255);
        p.size = LegacyRandomBetween(random, minSize, maxSize);
        m_UpdateInfo.GrowBounds(p.position);
    }
}

// ---- Per-frame driver ----

void UpdateAllLegacyEmitters()
{
    // A delta under 0.0001, including the 0 used without a time manager, skips the whole frame, so
    // nothing is born, aged or added to the accumulators.
    const TimeManager* time = TimeManagerInstance();
    const float deltaTime = time != nullptr ? time->GetActiveDeltaTime() : 0.0f;
    // NaN fails the comparison as well.
    if (!(deltaTime >= 0.0001f) || !PlayStateActive())
        return;
    ActiveEmitterNode& head = GetActiveEmitterList();
    ActiveEmitterNode* node = head.next;
    while (node != &head && node != nullptr)
    {
        // Saved before the update because unlinking clears the node's own pointers, which would
        // leave the walk with no way on.
        ActiveEmitterNode* following = node->next;
        node->owner->UpdateEmitter(deltaTime);
        // Nothing in an update unlinks emitters today; if one ever does, its
        // successor captured before the step is the next to run.
        node = node->IsLinked() ? node->next : following;
    }
}
