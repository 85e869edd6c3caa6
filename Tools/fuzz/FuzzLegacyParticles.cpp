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
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzLegacyParticleClasses()
{
    Renderer::RegisterClass();
    RegisterLegacyParticleClasses();
}

template <typename TObject>
void FuzzReadLegacyParticleObject(TObject& object, const TypeTree& stored, uint8_t options,
                                  const dynamic_array<uint8_t>& bytes)
{
    MemoryCacheReader reader(bytes);
    const TransferOptions transferOptions = (options & 1) != 0 ? kTransferSwapEndianess : kTransferNoOptions;
    if ((options & 2) != 0)
    {
        TolerantBinaryRead transfer;
        transfer.Init(stored.Root(), 0, static_cast<int64_t>(bytes.size()), transferOptions, kMemDefault)
            .Init(reader, 0, bytes.size());
        object.Transfer(transfer);
        transfer.GetCursor().Finish();
    }
    else if ((options & 1) != 0)
    {
        SwappedBinaryRead transfer(transferOptions, kMemDefault);
        transfer.GetCursor().Init(reader, 0, bytes.size());
        object.Transfer(transfer);
        transfer.GetCursor().Finish();
    }
    else
    {
        DirectBinaryRead transfer(transferOptions, kMemDefault);
        transfer.GetCursor().Init(reader, 0, bytes.size());
        object.Transfer(transfer);
        transfer.GetCursor().Finish();
    }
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
    const uint8_t options = input.Byte();
    TypeTree stored;
    if ((options & 2) != 0)
    {
        const uint32_t treeLength = input.U32();
        if (treeLength > input.Size())
            return 0;
        const uint8_t* cursor = input.Data();
        if (!stored.Read(cursor, input.Data() + treeLength, 17, false) || stored.Root().IsNull())
            return 0;
        for (uint32_t i = 0; i < treeLength; ++i)
            input.Byte();
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.AssignExternal(const_cast<uint8_t*>(input.Data()), input.Size());
    switch ((options >> 2) & 3)
    {
        case 0:
        {
            auto* emitter = FuzzProduceLegacyParticleObject<EllipsoidParticleEmitter>();
            FuzzReadLegacyParticleObject(*emitter, stored, options, bytes);
            (void)LegacyEmissionCapacityTarget(emitter->maxEmission, emitter->maxEnergy, emitter->m_OneShot);
            emitter->EmitParticles(3, 0.0f);
            DestroyObject(emitter);
            break;
        }
        case 1:
        {
            auto* animator = FuzzProduceLegacyParticleObject<ParticleAnimator>();
            FuzzReadLegacyParticleObject(*animator, stored, options, bytes);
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
            FuzzReadLegacyParticleObject(*renderer, stored, options, bytes);
            renderer->CheckConsistency();
            const uint32_t tiles = LegacyTileTableCount(renderer->m_UVAnimation.xTile, renderer->m_UVAnimation.yTile);
            (void)LegacyFramesOverLifetime(tiles, renderer->m_UVAnimation.cycles);
            DestroyObject(renderer);
            break;
        }
    }
    return 0;
}
