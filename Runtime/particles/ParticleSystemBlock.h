#pragma once
// The stored part of a particle system after its component base: the main
// settings inline, the run-time state (stored as nothing) and one field per
// module, each named and typed by the module's type name, each followed by the
// module's validation in every back end (also when a tolerant read found no
// field for it). The system's entry has version 5; the main settings' upgrades
// test that version.
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleSystemMainSettings.h"
#include "Runtime/particles/ParticleSystemModules.h"

// The stored fields of a particle system after its component base, for the
// component and for the block alike: the main settings, the run-time state
// and the 22 modules, each checked after its field. A tolerant read of data
// older than version 2 turns InitialModule's old inherited velocity into the
// InheritVelocityModule.
template <typename TTransfer>
void TransferParticleSystemData(TTransfer& transfer, ParticleSystemMainSettings& settings,
                                ParticleSystemRuntimeState& state, ParticleSystemModules& modules);

struct ParticleSystemBlock
{
    static constexpr int16_t kVersion = 5;

    // The fields inside an entry whose version the caller has set.
    template <typename TTransfer>
    void TransferFields(TTransfer& transfer)
    {
        TransferParticleSystemData(transfer, settings, state, modules);
    }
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

#define VELTO_PARTICLE_SYSTEM_DATA(Transfer)                                                                           \
    extern template void TransferParticleSystemData(Transfer&, ParticleSystemMainSettings&,                            \
                                                    ParticleSystemRuntimeState&, ParticleSystemModules&);
VELTO_PARTICLE_SYSTEM_DATA(TypeTreeBuilder)
VELTO_PARTICLE_SYSTEM_DATA(DirectBinaryRead)
VELTO_PARTICLE_SYSTEM_DATA(SwappedBinaryRead)
VELTO_PARTICLE_SYSTEM_DATA(DirectBinaryWrite)
VELTO_PARTICLE_SYSTEM_DATA(TolerantBinaryRead)
VELTO_PARTICLE_SYSTEM_DATA(IDRemapTransfer)
#undef VELTO_PARTICLE_SYSTEM_DATA
