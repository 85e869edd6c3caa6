#pragma once
// VeltoEngine.Animation, the legacy animation component, and
// VeltoEngine.AnimationState, one playing clip of it. A state is no engine
// object: its one field leads to the engine's state record, owned by the
// component, and is zero once the component has deleted the state.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Behaviour.h"
#include "Scripts/VeltoEngine/Object.h"

namespace VeltoEngine
{
class Animation : public Behaviour
{
public:
    static void DescribeClass(ambrel::ClassBuilder<Animation>& c);
};

class AnimationState : public System::Object
{
public:
    void* m_Ptr = nullptr;

    static void DescribeClass(ambrel::ClassBuilder<AnimationState>& c);
};
// A clip event as a handler with an AnimationEvent parameter receives it: a
// copy of the stored event, where it came from (1 a legacy state, 2 an
// Animator, 0 neither) and the sending state.
class AnimationEvent : public System::Object
{
public:
    float m_Time = 0.0f;
    Ref<System::String> m_FunctionName;
    Ref<System::String> m_StringParameter;
    Ref<Object> m_ObjectReferenceParameter;
    float m_FloatParameter = 0.0f;
    int32_t m_IntParameter = 0;
    int32_t m_MessageOptions = 0;
    int32_t m_Source = 0;
    Ref<AnimationState> m_StateSender;

    static void DescribeClass(ambrel::ClassBuilder<AnimationEvent>& c);
};
} // namespace VeltoEngine
