#pragma once
// The stored lists of an animation clip (curve records of every kind, packed
// rotation curves, the binding constant and events) as one record, read by the
// animation_clips target and written by the seed generator.
#include <vector>

#include "Runtime/animation/AnimationSerialization.h"

struct FuzzAnimationRecord
{
    std::vector<QuaternionCurve> rotationCurves;
    std::vector<CompressedAnimationCurve> compressedCurves;
    std::vector<Vector3Curve> positionCurves;
    std::vector<FloatCurve> floatCurves;
    std::vector<PPtrCurve> pptrCurves;
    AABB bounds;
    AnimationClipBindingConstant bindings;
    std::vector<AnimationEvent> events;
};
VELTO_STRUCT_SERIALIZE_TRAITS(FuzzAnimationRecord, "FuzzAnimationRecord")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, FuzzAnimationRecord& record)
{
    TransferField(transfer, "m_RotationCurves", record.rotationCurves);
    TransferField(transfer, "m_CompressedRotationCurves", record.compressedCurves);
    TransferField(transfer, "m_PositionCurves", record.positionCurves);
    TransferField(transfer, "m_FloatCurves", record.floatCurves);
    TransferField(transfer, "m_PPtrCurves", record.pptrCurves);
    TransferField(transfer, "m_Bounds", record.bounds);
    TransferField(transfer, "m_ClipBindingConstant", record.bindings);
    TransferField(transfer, "m_Events", record.events);
}

// Variant 0 holds one short curve of each kind, variant 1 longer ones with
// separate out-slopes.
inline void FillFuzzAnimationRecord(FuzzAnimationRecord& record, int variant)
{
    const int keys = variant == 0 ? 2 : 5;
    QuaternionCurve rotation;
    rotation.path = core::string("Arm");
    Vector3Curve position;
    FloatCurve value;
    value.attribute = core::string("m_IsActive");
    for (int i = 0; i < keys; ++i)
    {
        KeyframeTpl<Quaternionf> key(0.25f * float(i), Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
        key.inSlope = Quaternionf(0.1f * float(i), 0.0f, 0.0f, 0.0f);
        key.outSlope = variant == 0 ? key.inSlope : Quaternionf(0.0f, 0.2f, 0.0f, 0.0f);
        rotation.curve.m_Curve.PushBack(key);
        position.curve.m_Curve.PushBack(KeyframeTpl<Vector3f>(0.25f * float(i), Vector3f(float(i), 0.0f, 1.0f)));
        value.curve.m_Curve.PushBack(Keyframe(0.25f * float(i), float(i & 1)));
    }
    record.rotationCurves.push_back(rotation);
    CompressedAnimationCurve packed;
    CompressedAnimationCurve::Compress(packed, rotation);
    record.compressedCurves.push_back(packed);
    record.positionCurves.push_back(position);
    record.floatCurves.push_back(value);
    PPtrCurve swap;
    swap.attribute = core::string("m_Sprite");
    swap.curve.push_back({0.5f, PPtr<Object>()});
    record.pptrCurves.push_back(swap);
    GenericBinding binding;
    binding.path = 0x04D72634u;
    record.bindings.genericBindings.PushBack(binding);
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = core::string("OnStep");
    record.events.push_back(event);
}

// Uses a record that read the way the clip uses one.
inline void ExerciseFuzzAnimationRecord(FuzzAnimationRecord& record)
{
    for (const CompressedAnimationCurve& packed : record.compressedCurves)
    {
        QuaternionCurve curve;
        CompressedAnimationCurve::Decompress(packed, curve);
        curve.curve.SampleClamped(0.3f);
        CompressedAnimationCurve again;
        CompressedAnimationCurve::Compress(again, curve);
    }
    for (QuaternionCurve& curve : record.rotationCurves)
        curve.curve.SampleClamped(0.3f);
    for (Vector3Curve& curve : record.positionCurves)
        curve.curve.SampleClamped(0.3f);
    for (FloatCurve& curve : record.floatCurves)
        curve.curve.SampleClamped(0.3f);
}
