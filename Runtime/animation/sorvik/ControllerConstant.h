#pragma once
// The compiled animator controller: its layers (with their body and skeleton
// masks), state machines and the layout and defaults of its parameter values,
// and the stored form of every record of that blob (Blob.h), the state-machine
// and blend-tree records of StateMachine.h included.
//
// Stored data comes from outside: ValidateControllerConstant checks every index
// the evaluation follows before a constant is kept. Clip indices are not
// damage: old data keeps identifiers there, and an index past the clip list
// reads as no clip.
#include <cstdint>
#include <string>

#include "Runtime/animation/sorvik/HumanPose.h"
#include "Runtime/animation/sorvik/StateMachine.h"

namespace sorvik
{
struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
};

struct SkeletonMask
{
    BlobArray<SkeletonMaskElement> m_Data;
};

struct LayerConstant
{
    // Stored data always carries these four; a tolerant read of data without
    // them leaves 0 (the first machine, its first motion set, no weight).
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    // 0 override, 1 additive.
    int32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;
};

struct ControllerConstant
{
    BlobArray<OffsetPtr<LayerConstant>> m_LayerArray;
    BlobArray<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;
};

// Only older state data holds it: per-state lists of the clip identifiers its
// nodes named, each list's clips numbered from m_IndexOffset on.
struct LeafInfoConstant
{
    BlobArray<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;
};

constexpr int16_t kStateConstantVersion = 3;
constexpr int16_t kBlendTreeNodeConstantVersion = 2;

// The first index problem found, as text; empty when the constant is sound.
// Indices checked: layers' state machine and motion set, each machine's
// motion-set count (at most the layer count), default states,
// transition and selector destinations (state, selector 30000 + n, or none),
// per-motion-set blend-tree indices (-1 for none) and blend-tree children
// (each after its parent inside the tree). Missing records count as damage.
std::string ValidateControllerConstant(const ControllerConstant& constant);

#define VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(Record)                                                                  \
    void TransferValue(TypeTreeBuilder& transfer, Record& record);                                                     \
    void TransferValue(DirectBinaryRead& transfer, Record& record);                                                    \
    void TransferValue(SwappedBinaryRead& transfer, Record& record);                                                   \
    void TransferValue(DirectBinaryWrite& transfer, Record& record);                                                   \
    void TransferValue(TolerantBinaryRead& transfer, Record& record);

VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(ControllerConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(LayerConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(HumanPoseMask)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(SkeletonMask)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(SkeletonMaskElement)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(StateMachineConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(StateConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(TransitionConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(ConditionConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(SelectorStateConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(SelectorTransitionConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(LeafInfoConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(BlendTreeConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(BlendTreeNodeConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(Blend1dDataConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(Blend2dDataConstant)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(MotionNeighborList)
VELTO_SORVIK_DECLARE_RECORD_TRANSFERS(BlendDirectDataConstant)
} // namespace sorvik

// Smallest stored sizes, padding included: they bound stored counts.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::ControllerConstant, "ControllerConstant", 36)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::LayerConstant, "LayerConstant", 40)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::HumanPoseMask, "HumanPoseMask", 12)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::SkeletonMask, "SkeletonMask", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::SkeletonMaskElement, "SkeletonMaskElement", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::StateMachineConstant, "StateMachineConstant", 20)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::StateConstant, "StateConstant", 52)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::TransitionConstant, "TransitionConstant", 44)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::ConditionConstant, "ConditionConstant", 16)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::SelectorStateConstant, "SelectorStateConstant", 12)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::SelectorTransitionConstant, "SelectorTransitionConstant", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::LeafInfoConstant, "LeafInfoConstant", 8)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::BlendTreeConstant, "BlendTreeConstant", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::BlendTreeNodeConstant, "BlendTreeNodeConstant", 64)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::Blend1dDataConstant, "Blend1dDataConstant", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::Blend2dDataConstant, "Blend2dDataConstant", 20)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::MotionNeighborList, "MotionNeighborList", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(sorvik::BlendDirectDataConstant, "BlendDirectDataConstant", 8)
