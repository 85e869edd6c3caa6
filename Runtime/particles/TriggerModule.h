#pragma once
// Trigger volumes: tests the particles against up to six colliders and reacts
// per particle to being inside one during the update, outside all of them,
// entering and leaving: ignore (0), kill (1) or list the particle for the
// component's "OnParticleTrigger" (2); other values ignore.
//
// Runs in the owning system's update job; the colliders are looked up in the
// live objects there (nothing is loaded) and tested through the physics
// query service.
#include <cstddef>
#include <cstdint>

#include "Runtime/objects/BaseObject.h"
#include "Runtime/particles/ParticleSystemModule.h"

class ParticleArrays;
struct ParticleSystemUpdateContext;
namespace Velto
{
class Component;
}

enum ParticleTriggerAction : int32_t
{
    kParticleTriggerIgnore = 0,
    kParticleTriggerKill = 1,
    kParticleTriggerCallback = 2,
};

class TriggerModule : public ParticleSystemModule
{
public:
    TriggerModule() { Reset(); }
    void Reset();
    // radiusScale at least 0.01.
    void Validate();
    template <typename TTransfer>
    void Transfer(TTransfer& transfer);

    // The post pass over [first, count).
    void Update(const ParticleSystemUpdateContext& context, ParticleArrays& particles, size_t first,
                const float (&dt)[4]) const;

    int32_t inside, outside, enter, exit;
    float radiusScale;
    PPtr<Velto::Component> collisionShapes[6];
};

VELTO_STRUCT_SERIALIZE_TRAITS(TriggerModule, "TriggerModule")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, TriggerModule& module)
{
    module.Transfer(transfer);
}

extern template void TriggerModule::Transfer(TypeTreeBuilder&);
extern template void TriggerModule::Transfer(DirectBinaryRead&);
extern template void TriggerModule::Transfer(SwappedBinaryRead&);
extern template void TriggerModule::Transfer(DirectBinaryWrite&);
extern template void TriggerModule::Transfer(TolerantBinaryRead&);
extern template void TriggerModule::Transfer(IDRemapTransfer&);
