/*
 * Makes one seed for each class the legacy_particles target reads. Each object is produced, given
 * a few changed fields, passed to ObjectReadSeed with the option byte that selects its class, and
 * destroyed before the next.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include "Runtime/particles/ParticleAnimator.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/particles/ParticleRenderer.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace fuzzseeds
{
// The legacy particle components with settings away from their defaults.
void LegacyParticleSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    auto* emitter = static_cast<EllipsoidParticleEmitter*>(
        Object::Produce(EllipsoidParticleEmitter::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    emitter->maxEmission = 12.0f;
    emitter->m_OneShot = true;
    emitter->m_Ellipsoid = Vector3f(2.0f, 1.0f, 0.5f);
    ObjectReadSeed(*emitter, 0, "emitter", "legacy_particles");
    DestroyObject(emitter);
    auto* animator = static_cast<ParticleAnimator*>(
        Object::Produce(ParticleAnimator::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    animator->sizeGrow = 0.5f;
    animator->rndForce = Vector3f(1.0f, 1.0f, 1.0f);
    animator->autodestructState = 1;
    // The target takes the class from bits 2-3, and 4 >> 2 = 1 is the animator. Bits 0 and 1 stay
    // clear, which selects neither the other byte order nor the tolerant reader.
    ObjectReadSeed(*animator, 4, "animator", "legacy_particles");
    DestroyObject(animator);
    auto* renderer = static_cast<ParticleRenderer*>(
        Object::Produce(ParticleRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    renderer->m_StretchParticles = 3;
    renderer->m_UVAnimation = {4, 2, 1.5f};
    // 8 >> 2 = 2 reaches the renderer through the default branch of the target's switch.
    ObjectReadSeed(*renderer, 8, "renderer", "legacy_particles");
    DestroyObject(renderer);
}
} // namespace fuzzseeds
