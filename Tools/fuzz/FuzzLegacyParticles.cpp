// Stored legacy particle components: the input is one option byte, then (for
// the tolerant reader) a stored type tree in the flat form with its length in
// four bytes, then the object's data. Bit 0 of the option byte picks the other
// byte order, bit 1 the tolerant reader, bits 2-3 the class (ellipsoid
// emitter, animator, renderer). What was read is used as the frame code uses
// it, without a game object.
#include <cstdint>

#include "Runtime/particles/ParticleAnimator.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/particles/ParticleRenderer.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzLegacyParticleClasses()
{
    Renderer::RegisterClass();
    RegisterLegacyParticleClasses();
}

template <typename TObject>
TObject* FuzzProduceLegacyParticleObject()
{
    return static_cast<TObject*>(
        Object::Produce(TObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&FuzzLegacyParticleClasses);
    FuzzInput input(data, size);
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    const uint8_t options = stored.Options();
    switch ((options >> 2) & 3)
    {
    case 0:
    {
        auto* emitter = FuzzProduceLegacyParticleObject<EllipsoidParticleEmitter>();
        stored.ReadInto(*emitter);
        (void)LegacyEmissionCapacityTarget(emitter->maxEmission, emitter->maxEnergy, emitter->m_OneShot);
        emitter->EmitParticles(3, 0.0f);
        DestroyObject(emitter);
        break;
    }
    case 1:
    {
        auto* animator = FuzzProduceLegacyParticleObject<ParticleAnimator>();
        stored.ReadInto(*animator);
        LegacyParticleArray particles(kMemTempAlloc);
        LegacyParticle particle;
        particle.energy = particle.startEnergy = 1.0f;
        particles.PushBack(particle);
        LegacyParticleUpdateInfo info;
        animator->UpdateAnimator(particles, info, 0.25f);
        DestroyObject(animator);
        break;
    }
    default:
    {
        auto* renderer = FuzzProduceLegacyParticleObject<ParticleRenderer>();
        stored.ReadInto(*renderer);
        renderer->CheckConsistency();
        const uint32_t tiles = LegacyTileTableCount(renderer->m_UVAnimation.xTile, renderer->m_UVAnimation.yTile);
        (void)LegacyFramesOverLifetime(tiles, renderer->m_UVAnimation.cycles);
        DestroyObject(renderer);
        break;
    }
    }
    return 0;
}
