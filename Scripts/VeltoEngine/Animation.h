#pragma once
// VeltoEngine.Animation, the legacy animation component, and
// VeltoEngine.AnimationState, one playing clip of it. A state is no engine
// object: its one field leads to the engine's state record, owned by the
// component, and is zero once the component has deleted the state.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Behaviour.h"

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
} // namespace VeltoEngine
