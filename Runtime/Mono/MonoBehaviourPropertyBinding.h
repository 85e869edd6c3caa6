#pragma once
// The animation binding that lets a float curve switch a script component on
// and off through the attribute "m_Enabled": a value above 0.001 or below
// -0.001 enables it, anything else disables it; reading gives 1 or 0. Object
// curves are not served.
// The animation module registers it under custom type 24.
#include <cstdint>

#include "Runtime/objects/IAnimationBinding.h"

class Behaviour;

class MonoBehaviourPropertyBinding final : public IAnimationBinding
{
public:
    // The operations on the bound behaviour itself.
    static float ReadEnabled(const Behaviour& behaviour);
    static void WriteEnabled(Behaviour& behaviour, float value);
    // True only for "m_Enabled" on a float curve.
    static bool AcceptsAttribute(const core::string& attribute, bool isObjectReference);

    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    void SetPPtrValue(const CurveTarget& target, int32_t instanceID) const override;
    int32_t GetPPtrValue(const CurveTarget& target) const override;
    bool GenerateBinding(const core::string& attribute, bool isObjectReference, GenericBinding& out) const override;
    // The bool value class for a behaviour target, else null.
    const RuntimeClassInfo* BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const override;
};

// The process-wide binding.
const MonoBehaviourPropertyBinding& GetMonoBehaviourPropertyBinding();
constexpr uint8_t kMonoBehaviourBindingCustomType = 24;
