#pragma once
// The compiled form of an animation clip that the animator samples: its curves
// in three encodings (a key stream, dense frames, constants) with the binding
// of the values they produce, the clip's time range, its root and foot
// transforms at start and stop, its speeds, its looping and root-motion
// switches, and the map from the 161 human and root curve slots to its values.
// The root of a constant blob (Blob.h) held by an AnimationClip.
//
// Value numbering: the streamed curves first, then the dense curves, then the
// constants.
//
// Key stream (StreamedClip::data, 32-bit words): frames in increasing time,
// each {time (float), key count n, n keys of {curve index, a, b, c, d}} with
// the segment a·u³ + b·u² + c·u + d, u the time past the frame's time.
#include <cstdint>

#include "Runtime/animation/sorvik/Blob.h"
#include "Runtime/animation/sorvik/ValueArray.h"
#include "Runtime/animation/sorvik/Xform.h"

namespace sorvik
{
struct HumanGoal
{
    xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    float3 m_HintT;
    float m_HintWeightT = 0.0f;
};

struct HandPose
{
    static constexpr size_t kFingerValueCount = 20;
    xform m_GrabX;
    StaticArray<float, kFingerValueCount> m_DoFArray{};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;
};

struct HumanPose
{
    static constexpr size_t kGoalCount = 4;
    static constexpr size_t kMuscleCount = 55;
    static constexpr size_t kTranslationDoFCount = 8;
    xform m_RootX;
    float3 m_LookAtPosition;
    float4 m_LookAtWeight;
    StaticArray<HumanGoal, kGoalCount> m_GoalArray{};
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    StaticArray<float, kMuscleCount> m_DoFArray{};
    StaticArray<float3, kTranslationDoFCount> m_TDoFArray{};
};

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;
};

struct StreamedClip
{
    BlobArray<uint32_t> data;
    uint32_t curveCount = 0;
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    BlobArray<float> m_SampleArray;
};

struct ConstantClip
{
    BlobArray<float> data;
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;
};

struct ClipMuscleConstant
{
    static constexpr size_t kSlotCount = 161;
    static constexpr int16_t kVersion = 3;

    ClipMuscleConstant();

    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_StopX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float3 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    StaticArray<int32_t, kSlotCount> m_IndexArray;
    BlobArray<ValueDelta> m_ValueArrayDelta;
    BlobArray<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;
};
static_assert(alignof(ClipMuscleConstant) == 16, "the root is 16-byte aligned");

// The clip's values: streamed, dense and constant curves together.
uint32_t ClipValueCount(const Clip& clip);
// The most values a clip can have: what the animation set's slot maps address.
constexpr uint64_t kMaxClipValueCount = 32768;

// Checks what a sampler reads: every frame's keys lie inside the key stream and
// name a streamed curve (else the stream is emptied: its curves keep their
// numbers and sample as 0); the dense samples cover every frame (else the
// part has no frames and samples as 0); every curve slot names a value or is
// -1 (else it becomes -1); the start/stop and reference values cover every
// value (else they read as absent); a clip claiming more than
// kMaxClipValueCount values keeps none. False when anything was repaired.
bool RepairClipMuscleConstant(ClipMuscleConstant& constant);

void TransferValue(TypeTreeBuilder& transfer, ClipMuscleConstant& constant);
void TransferValue(DirectBinaryRead& transfer, ClipMuscleConstant& constant);
void TransferValue(SwappedBinaryRead& transfer, ClipMuscleConstant& constant);
void TransferValue(DirectBinaryWrite& transfer, ClipMuscleConstant& constant);
void TransferValue(TolerantBinaryRead& transfer, ClipMuscleConstant& constant);
} // namespace sorvik

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::HumanGoal, "HumanGoal", 64)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::HandPose, "HandPose", 60)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::HumanPose, "HumanPose", 200)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::ValueDelta, "ValueDelta", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::StreamedClip, "StreamedClip", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::DenseClip, "DenseClip", 20)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::ConstantClip, "ConstantClip", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::Clip, "Clip", 36)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::ClipMuscleConstant, "ClipMuscleConstant", 455)
