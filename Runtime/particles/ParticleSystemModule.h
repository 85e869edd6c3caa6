#pragma once
// The common base of the particle-system modules and the transfer of its one
// setting. A module holds no reference to other modules or to its system: the
// component hands it the main settings, the run-time state and the particle
// storage on every call. The component tests `enabled` before each call
// (InitialModule excepted) and runs a module's Validate after every transfer.
#include "Runtime/serialize/TransferField.h"

class ParticleSystemModule
{
public:
    virtual ~ParticleSystemModule() = default;

    bool enabled = false;
};

// "enabled": a bool of byte size 1, then the stream aligned to 4. A tolerant
// read without the field keeps the current value.
template <typename TTransfer>
void TransferModuleEnabled(ParticleSystemModule& module, TTransfer& transfer)
{
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
        return;
    TransferField(transfer, "enabled", module.enabled);
    TransferAlign(transfer);
}
