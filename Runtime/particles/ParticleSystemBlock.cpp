/*
 * Defines the single routine that passes a whole particle system through a transfer back end,
 * whichever direction that back end works in. Settings go first, then the run-time state, then the
 * modules, and the sequence of calls fixes the sequence of stored fields. Most modules are
 * validated straight after their own field, so later steps can rely on corrected values. Data in
 * the oldest form gets one extra conversion at the end. The template body lives here, so the back
 * ends it supports are those instantiated at the bottom.
 */
#include "Runtime/particles/ParticleSystemBlock.h"

#include <type_traits>

template <typename TTransfer>
void TransferParticleSystemData(TTransfer& transfer, ParticleSystemMainSettings& settings,
                                ParticleSystemRuntimeState& state, ParticleSystemModules& modules)
{
    settings.Transfer(transfer);
    settings.Validate();
    TransferRuntimeState(state, transfer);
    TransferField(transfer, "InitialModule", modules.initial);
    modules.initial.Validate();
    TransferField(transfer, "ShapeModule", modules.shape);
    modules.shape.Validate();
    TransferField(transfer, "EmissionModule", modules.emission);
    // Emission is checked against the system's length, so the settings must already be transferred
    // and validated. By now lengthInSec is at least 0.1.
    modules.emission.Validate(settings.lengthInSec);
    TransferField(transfer, "SizeModule", modules.size);
    TransferField(transfer, "RotationModule", modules.rotation);
    TransferField(transfer, "ColorModule", modules.color);
    TransferField(transfer, "UVModule", modules.uv);
    modules.uv.Validate();
    TransferField(transfer, "VelocityModule", modules.velocity);
    TransferField(transfer, "InheritVelocityModule", modules.inheritVelocity);
    modules.inheritVelocity.Validate();
    TransferField(transfer, "ForceModule", modules.force);
    TransferField(transfer, "ExternalForcesModule", modules.externalForces);
    TransferField(transfer, "ClampVelocityModule", modules.clampVelocity);
    modules.clampVelocity.Validate();
    TransferField(transfer, "NoiseModule", modules.noise);
    modules.noise.Validate();
    TransferField(transfer, "SizeBySpeedModule", modules.sizeBySpeed);
    modules.sizeBySpeed.Validate();
    TransferField(transfer, "RotationBySpeedModule", modules.rotationBySpeed);
    modules.rotationBySpeed.Validate();
    TransferField(transfer, "ColorBySpeedModule", modules.colorBySpeed);
    modules.colorBySpeed.Validate();
    TransferField(transfer, "CollisionModule", modules.collision);
    modules.collision.Validate();
    TransferField(transfer, "TriggerModule", modules.trigger);
    modules.trigger.Validate();
    TransferField(transfer, "SubModule", modules.sub);
    TransferField(transfer, "LightsModule", modules.lights);
    modules.lights.Validate();
    TransferField(transfer, "TrailModule", modules.trail);
    modules.trail.Validate();
    TransferField(transfer, "CustomDataModule", modules.customData);
    modules.customData.Validate();
    // Runs last because it needs InitialModule's value and must overwrite what the
    // InheritVelocityModule transfer left behind. A version 1 system with an inherited velocity of
    // 0.5 ends with the module enabled and a constant curve of 0.5; with 0 the module stays as it
    // was read. Other back ends don't compile this branch.
    if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
    {
        // Version 1 kept the inherited velocity as a start value.
        if (transfer.IsVersionAtMost(1) && modules.initial.inheritVelocity > 0.0f)
        {
            modules.inheritVelocity.enabled = true;
            modules.inheritVelocity.m_Curve.Init(kMinMaxCurveConstant, modules.initial.inheritVelocity);
        }
    }
}

// The list below must match the extern declarations in the header. A back end declared there but
// not instantiated here leaves its users with an unresolved symbol at link time.
#define VELTO_PARTICLE_SYSTEM_DATA(Transfer)                                                                           \
    template void TransferParticleSystemData(Transfer&, ParticleSystemMainSettings&, ParticleSystemRuntimeState&,      \
                                             ParticleSystemModules&);
VELTO_PARTICLE_SYSTEM_DATA(TypeTreeBuilder)
VELTO_PARTICLE_SYSTEM_DATA(DirectBinaryRead)
VELTO_PARTICLE_SYSTEM_DATA(SwappedBinaryRead)
VELTO_PARTICLE_SYSTEM_DATA(DirectBinaryWrite)
VELTO_PARTICLE_SYSTEM_DATA(TolerantBinaryRead)
VELTO_PARTICLE_SYSTEM_DATA(IDRemapTransfer)
#undef VELTO_PARTICLE_SYSTEM_DATA
