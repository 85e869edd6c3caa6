#pragma once
// What a controller evaluation changes from frame to frame, kept apart from
// the read-only controller constant: one ControllerMemory per controller
// instance (with one StateMachineMemory per state machine), the layer input
// and workspace of a controller instance, and the AvatarMemory of an animator
// avatar for root and feet tracking. Every record is made and freed through
// the sorvik allocator the caller passes; creation returns null (having freed
// what it made) when the allocator is exhausted, and destruction accepts null.
#include <cstdint>

#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Runtime/animation/sorvik/Xform.h"

namespace sorvik
{
struct ControllerMemory
{
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineMemory>> m_StateMachineMemory;
    uint32_t m_LayerCount = 0;
    OffsetPtr<float> m_LayerWeights;
    OffsetPtr<ValueArray> m_Values;
    // 0 at creation; the evaluation advances it to 1 and 2.
    int32_t m_FirstEval = 0;
    bool m_InPlayback = false;
};

struct ControllerLayerInputEntry
{
    uint32_t words[6] = {};
};

struct ControllerLayerInput
{
    float m_Weight = 1.0f;
    uint64_t m_First = 0;
    uint64_t m_Second = 0;
    ControllerLayerInputEntry* m_Layers = nullptr;
};

struct ControllerWorkspace
{
    StateMachineWorkspace** m_StateMachineWorkspace = nullptr;
    StateMachineOutput** m_StateMachineOutput = nullptr;
    uint32_t m_StateMachineCount = 0;
    // Per motion set, as many as the largest machine has; null when none has.
    int32_t* m_MotionSetWork = nullptr;
    uint32_t m_MotionSetWorkCount = 0;
    // One byte per bool or trigger value; null when there are none.
    uint8_t* m_BoolValues = nullptr;
    uint32_t m_BoolValueCount = 0;
};

struct AvatarMemory
{
    xform m_AvatarX;
    xform m_LeftFootX;
    xform m_RightFootX;
    float4 m_Pivot;
    float m_PivotWeight = 0.5f;
    bool m_FirstEval = true;
    bool m_SkeletonPoseOutputReady = false;
};

// Layer weights start at each layer's default weight, the values as a copy of
// the constant's defaults (per type the smaller count), each state machine in
// its default state.
ControllerMemory* CreateControllerMemory(const ControllerConstant& constant, memory::Allocator& allocator);
void DestroyControllerMemory(ControllerMemory* controllerMemory, memory::Allocator& allocator);

ControllerWorkspace* CreateControllerWorkspace(const ControllerConstant& constant, memory::Allocator& allocator);
void DestroyControllerWorkspace(ControllerWorkspace* workspace, memory::Allocator& allocator);

ControllerLayerInput* CreateControllerLayerInput(const ControllerConstant& constant, memory::Allocator& allocator);
void DestroyControllerLayerInput(ControllerLayerInput* input, memory::Allocator& allocator);

// Identity transforms, pivot 0, pivot weight 0.5, first evaluation pending.
AvatarMemory* CreateAvatarMemory(memory::Allocator& allocator);
void DestroyAvatarMemory(AvatarMemory* avatarMemory, memory::Allocator& allocator);

// The last step of freeing a constant built at run time (its owner has freed
// the layers, machines and values): the two pointer arrays, then the record.
void DestroyControllerConstantArrays(ControllerConstant* constant, memory::Allocator& allocator);
} // namespace sorvik
