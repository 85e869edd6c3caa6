/*
 * Steps a legacy particle array in place and hands results back through the caller's objects: the
 * shortened array, and the update info with new bounds and a size limit. UpdateAnimator settles
 * the autodestruct state first, because an empty array ends the call there, then computes the
 * factors of the step once and applies them to the survivors. autodestructState links the calls:
 * loading or the script setter arms it, a step that sees particles raises it to 2, and a later
 * empty step tests it through ShouldAutodestruct.
 */
#include "Runtime/particles/ParticleAnimator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/transform/Transform.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(ParticleAnimator, "ParticleAnimator", "", 12, kClassFlagsNone,
                                            &RegisterLegacyAnimatorReseed, nullptr, &UnregisterLegacyAnimatorReseed)

namespace
{
uint32_t LegacyColorBits(ColorRGBA32 color)
{
    uint32_t bits;
    std::memcpy(&bits, &color, 4);
    return bits;
}

// NaN counts as 0, like a value below the range.
float ClampLegacyDamping(float damping)
{
    return damping > 1.0f ? 1.0f : (damping >= 0.0f ? damping : 0.0f);
}
} // namespace

ColorRGBA32 LegacyBlendColor(ColorRGBA32 a, ColorRGBA32 b, uint32_t w)
{
    static_assert(std::endian::native == std::endian::little, "red is the lowest byte of the colour word");
    const uint32_t kRB = 0x00FF00FFu;
    const uint32_t kGA = 0xFF00FF00u;
    const uint32_t A = LegacyColorBits(a);
    const uint32_t B = LegacyColorBits(b);
    // Differences may go negative and wrap as unsigned values; the mask drops the bits that the
    // shift and the wrap leave outside the two channels. Red 255 towards 0 at w = 128 gives 255 -
    // 128 = 127, since the shift rounds the change of -127.5 down.
    const uint32_t low = ((A & kRB) + ((w * ((B & kRB) - (A & kRB))) >> 8)) & kRB;
    // Green and alpha are shifted down before the product, so multiplying by w brings them back to
    // their own place already scaled by 256, and alpha does not overflow the word.
    const uint32_t high = ((A & kGA) + w * (((B & kGA) >> 8) - ((A & kGA) >> 8))) & kGA;
    const uint32_t bits = low | high;
    ColorRGBA32 result;
    std::memcpy(static_cast<void*>(&result), &bits, 4);
    return result;
}

ParticleAnimator::ParticleAnimator(MemoryLabel label, ObjectCreationMode mode)
    : Velto::Component(label, mode)
{
    // The default keys are white and fade in and out: index 0 is the colour at birth, index 4 the
    // colour at death.
    const uint8_t alphas[5] = {10, 180, 255, 180, 10};
    for (int32_t i = 0; i < 5; ++i)
        colorAnimation[i] = ColorRGBA32(255, 255, 255, alphas[i]);
}

ParticleAnimator::~ParticleAnimator() = default;

template <typename TransferFunction>
void ParticleAnimator::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // The quoted names are the stored field names and need not match the members, so renaming
        // one would lose the value in existing data.
        TransferField(transfer, "Does Animate Color?", m_DoesAnimateColor);
        TransferAlign(transfer);
        static const char* const kKeyNames[5] = {"colorAnimation[0]", "colorAnimation[1]", "colorAnimation[2]",
                                                 "colorAnimation[3]", "colorAnimation[4]"};
        for (int32_t i = 0; i < 5; ++i)
            TransferField(transfer, kKeyNames[i], colorAnimation[i]);
        TransferField(transfer, "worldRotationAxis", worldRotationAxis);
        TransferField(transfer, "localRotationAxis", localRotationAxis);
        TransferField(transfer, "sizeGrow", sizeGrow);
        TransferField(transfer, "rndForce", rndForce);
        TransferField(transfer, "force", force);
        TransferField(transfer, "damping", damping);
        TransferField(transfer, "stopSimulation", stopSimulation, 1);
        // Only on or off is stored. State 2 is written as true and loads into a fresh animator as
        // 1, so particles must be seen again before it counts as 2.
        bool autodestruct = autodestructState != 0;
        TransferField(transfer, "autodestruct", autodestruct);
        if constexpr (kTransferReadsValues<TransferFunction>)
        {
            // A stored true keeps a request already under way (1 or 2).
            if (TransferReadLastField(transfer))
                autodestructState = !autodestruct ? 0 : (autodestructState == 0 ? 1 : autodestructState);
        }
    }
    damping = ClampLegacyDamping(damping);
}

VELTO_IMPLEMENT_TRANSFERS(ParticleAnimator)

bool ParticleAnimator::ShouldAutodestruct(const LegacyParticleUpdateInfo& updateInfo) const
{
    if (autodestructState == 0 || !PlayStateActive())
        return false;
    // State 1 has seen no particles in a step yet, so an empty array ends the effect only if the
    // emitter has emitted and stopped. State 2 has seen some, so the first empty step is enough,
    // even while the emitter is still emitting.
    return autodestructState == 2 || (updateInfo.everEmitted && !updateInfo.emitting);
}

void ParticleAnimator::UpdateAnimator(LegacyParticleArray& particles, LegacyParticleUpdateInfo& updateInfo,
                                      float deltaTime)
{
    if (particles.empty())
    {
        if (ShouldAutodestruct(updateInfo))
        {
            if (GameObject* gameObject = GetGameObject())
                DestroyDelayed(gameObject, -100.0f);
        }
        return;
    }
    // Done before the stopSimulation return, so a frozen effect still records that it had
    // particles.
    if (autodestructState == 1)
        autodestructState = 2;
    if (stopSimulation)
        return;
    // The bounds are rebuilt from the survivors below; the early returns above leave the previous
    // ones in place.
    updateInfo.ResetBounds();

    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    Vector3f axis;
    // The axis must be in the space the particles are simulated in, so the other of the two axes
    // is converted before they are added. Without a transform both are taken as they are.
    if (updateInfo.worldSpace)
        axis = worldRotationAxis +
               (transform != nullptr ? transform->TransformDirection(localRotationAxis) : localRotationAxis);
    else
        axis = (transform != nullptr ? transform->InverseTransformDirection(worldRotationAxis) : worldRotationAxis) +
               localRotationAxis;
    const Vector3f turn = axis * deltaTime;

    // Powers of the step time make damping and growth rates per second, independent of how time is
    // split: damping 0.25 gives 0.5 for a step of 0.5 s, and two such steps give 0.25.
    const float dampingFactor = std::pow(damping, deltaTime);
    const float growthFactor = std::pow(sizeGrow + 1.0f, deltaTime);
    // Reversed because the lookup below runs on remaining energy, which falls from the birth key
    // to the death key.
    const ColorRGBA32 keys[5] = {colorAnimation[4], colorAnimation[3], colorAnimation[2], colorAnimation[1],
                                 colorAnimation[0]};
    const Vector3f forceStep = force * deltaTime;
    const Vector3f randomForceStep = rndForce * deltaTime;
    RandomState& random = AnimatorRandom();

    size_t count = particles.size();
    LegacyParticle* data = particles.data();
    size_t i = 0;
    while (i < count)
    {
        LegacyParticle& p = data[i];
        p.energy -= deltaTime;
        if (p.energy <= 0.0f)
        {
            // The last particle takes the dead one's place and is processed next.
            p = data[count - 1];
            --count;
            // i stays put, so the particle moved here is aged in its turn, exactly once. If the
            // dead one was itself the last, the loop ends.
            continue;
        }
        if (m_DoesAnimateColor)
        {
            // Energy 1.25 of 2 gives c = 2.5, so k = 2 and w = 128: halfway between
            // colorAnimation[2] and colorAnimation[1]. The cap just under 4 keeps k at 3 or less,
            // so that keys[k + 1] stays inside the array.
            float c = std::min(p.energy * 4.0f / p.startEnergy, 4.0f - 0.00001f);
            // A particle given a NaN energy by a script keeps the first key.
            if (!(c >= 0.0f))
                c = 0.0f;
            const int32_t k = static_cast<int32_t>(c);
            const uint32_t w = static_cast<uint32_t>((c - float(k)) * 255.0f + 0.5f);
            p.color = LegacyBlendColor(keys[k], keys[k + 1], w);
        }
        Vector3f v = p.velocity * dampingFactor + forceStep;
        // Three draws are made for each survivor even when rndForce is zero, so the generator
        // advances by the same amount whatever the force.
        v.x += randomForceStep.x * (1.0f - 2.0f * LegacyRandomValue(random));
        v.y += randomForceStep.y * (1.0f - 2.0f * LegacyRandomValue(random));
        v.z += randomForceStep.z * (1.0f - 2.0f * LegacyRandomValue(random));
        // A first-order turn that is close to a rotation for small angles; the cross product is
        // perpendicular to v, so the speed rises slightly with a large turn.
        v = v + Cross(turn, v);
        p.velocity = v;
        // Uses the velocity just updated, so forces act on the position within the same step.
        p.position += v * deltaTime;
        p.size *= growthFactor;
        updateInfo.GrowBounds(p.position);
        p.rotation += p.angularVelocity * deltaTime;
        ++i;
    }
    particles.Resize(count);
    // Shrinking particles are largest at birth, so maxSize already bounds them. Growing ones are
    // bounded by a full life of maxEnergy: maxSize 2, sizeGrow 1 and maxEnergy 3 give 2 × 2³ = 16.
    updateInfo.maxSizeWithGrowth =
        sizeGrow < 0.0f ? updateInfo.maxSize : updateInfo.maxSize * std::pow(sizeGrow + 1.0f, updateInfo.maxEnergy);
}
