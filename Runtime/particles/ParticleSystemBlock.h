#pragma once
// The stored part of a particle system after its component base: the main
// settings inline, the run-time state (stored as nothing) and one field per
// module, each named and typed by the module's type name, each followed by the
// module's validation in every back end (also when a tolerant read found no
// field for it). The system's entry has version 5; the main settings' upgrades
// test that version. Modules whose stored form has not joined yet keep their
// defaults.
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleSystemMainSettings.h"
#include "Runtime/particles/ParticleSystemModules.h"

struct ParticleSystemBlock
{
    static constexpr int16_t kVersion = 5;

    // The fields inside an entry whose version the caller has set.
    template <typename TTransfer>
    void TransferFields(TTransfer& transfer);
    // As the root of a stream: the version, then the fields.
    template <typename TTransfer>
    void Transfer(TTransfer& transfer)
    {
        TransferSetVersion(transfer, kVersion);
        TransferFields(transfer);
    }

    ParticleSystemMainSettings settings;
    ParticleSystemRuntimeState state;
    ParticleSystemModules modules;
};

VELTO_STRUCT_SERIALIZE_TRAITS(ParticleSystemBlock, "ParticleSystem")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ParticleSystemBlock& block)
{
    block.Transfer(transfer);
}

extern template void ParticleSystemBlock::TransferFields(TypeTreeBuilder&);
extern template void ParticleSystemBlock::TransferFields(DirectBinaryRead&);
extern template void ParticleSystemBlock::TransferFields(SwappedBinaryRead&);
extern template void ParticleSystemBlock::TransferFields(DirectBinaryWrite&);
extern template void ParticleSystemBlock::TransferFields(TolerantBinaryRead&);
extern template void ParticleSystemBlock::TransferFields(IDRemapTransfer&);
