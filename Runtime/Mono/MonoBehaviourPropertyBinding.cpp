/*
 * Lets a float curve drive the enabled state of a Behaviour. A binding is accepted by its
 * attribute name, and the target's class is tested when it is bound and again at each float read
 * or write, so a target of another class reads as 0 and ignores writes. The class adds no fields
 * of its own, so one shared instance can serve every curve.
 */
#include "Runtime/Mono/MonoBehaviourPropertyBinding.h"

#include <cstring>

#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/CurveBinding.h"
#include "Runtime/objects/MessageRegistry.h"

namespace
{
Behaviour* BoundBehaviour(const CurveTarget& target)
{
    return IsDerivedFrom<Behaviour>(target.target) ? static_cast<Behaviour*>(target.target) : nullptr;
}
} // namespace

float MonoBehaviourPropertyBinding::ReadEnabled(const Behaviour& behaviour)
{
    return behaviour.GetEnabled() ? 1.0f : 0.0f;
}

void MonoBehaviourPropertyBinding::WriteEnabled(Behaviour& behaviour, float value)
{
    // Both comparisons are false for NaN, so a NaN sample disables the behaviour, as 0.0005 does;
    // -1 enables it.
    behaviour.SetEnabled(value > 0.001f || value < -0.001f);
}

bool MonoBehaviourPropertyBinding::AcceptsAttribute(const core::string& attribute, bool isObjectReference)
{
    return !isObjectReference && std::strcmp(attribute.c_str(), "m_Enabled") == 0;
}

float MonoBehaviourPropertyBinding::GetFloatValue(const CurveTarget& target) const
{
    Behaviour* behaviour = BoundBehaviour(target);
    return behaviour != nullptr ? ReadEnabled(*behaviour) : 0.0f;
}

void MonoBehaviourPropertyBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    if (Behaviour* behaviour = BoundBehaviour(target))
        WriteEnabled(*behaviour, value);
}

void MonoBehaviourPropertyBinding::SetPPtrValue(const CurveTarget& /*target*/, int32_t /*instanceID*/) const {}

int32_t MonoBehaviourPropertyBinding::GetPPtrValue(const CurveTarget& /*target*/) const
{
    return 0;
}

bool MonoBehaviourPropertyBinding::GenerateBinding(const core::string& attribute, bool isObjectReference,
                                                   GenericBinding& /*out*/) const
{
    // The generic binding stays as the caller passed it; only the answer tells whether the
    // attribute is served.
    return AcceptsAttribute(attribute, isObjectReference);
}

const RuntimeClassInfo* MonoBehaviourPropertyBinding::BindValue(Object& target, const GenericBinding& /*binding*/,
                                                                CurveTarget& /*inOut*/) const
{
    // Neither the binding nor the curve target is read or changed here: the target's class alone
    // decides.
    return IsDerivedFrom<Behaviour>(&target) ? GetMessageParameterClass(kMessageParameterBool) : nullptr;
}

const MonoBehaviourPropertyBinding& GetMonoBehaviourPropertyBinding()
{
    // Built on the first call; C++ makes that initialisation happen once even when threads race.
    static const MonoBehaviourPropertyBinding s_Binding;
    return s_Binding;
}
