#include "Runtime/particles/ParticleSystemBlock.h"

template <typename TTransfer>
void ParticleSystemBlock::TransferFields(TTransfer& transfer)
{
    settings.Transfer(transfer);
    settings.Validate();
    TransferRuntimeState(state, transfer);
    TransferField(transfer, "InitialModule", modules.initial);
    modules.initial.Validate();
    TransferField(transfer, "ShapeModule", modules.shape);
    modules.shape.Validate();
    TransferField(transfer, "EmissionModule", modules.emission);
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
    TransferField(transfer, "TrailModule", modules.trail);
    modules.trail.Validate();
    TransferField(transfer, "CustomDataModule", modules.customData);
    modules.customData.Validate();
}

template void ParticleSystemBlock::TransferFields(TypeTreeBuilder&);
template void ParticleSystemBlock::TransferFields(DirectBinaryRead&);
template void ParticleSystemBlock::TransferFields(SwappedBinaryRead&);
template void ParticleSystemBlock::TransferFields(DirectBinaryWrite&);
template void ParticleSystemBlock::TransferFields(TolerantBinaryRead&);
template void ParticleSystemBlock::TransferFields(IDRemapTransfer&);
