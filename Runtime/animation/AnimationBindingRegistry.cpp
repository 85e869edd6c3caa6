#include "Runtime/animation/AnimationBindingRegistry.h"

#include <cmath>
#include <cstring>

#include "Runtime/animation/HumanCurveTable.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/transform/Transform.h"

namespace
{
AnimationBindingRegistry* s_AnimationBindingRegistry = nullptr;
constexpr int32_t kAnimationBindingAnimatorClassID = 95;

bool AnimationBindingClassIsOrDerives(const RuntimeClassInfo* classInfo, const RuntimeClassInfo* base)
{
    for (const RuntimeClassInfo* current = classInfo; current != nullptr; current = current->GetBase())
        if (current == base)
            return true;
    return false;
}

bool AnimationBindingNonZero(float value)
{
    return value > 0.001f || value < -0.001f;
}
} // namespace

uint32_t ContinuePathHashState(uint32_t parentState, const char* name)
{
    uint32_t state = parentState;
    if (state != Crc32Begin())
        state = Crc32Update(state, "/", 1);
    return Crc32Update(state, name, std::strlen(name));
}

uint32_t FinishPathHash(uint32_t state)
{
    return state == Crc32Begin() ? 0u : Crc32End(state);
}

uint32_t AnimationPathHash(const char* path)
{
    const size_t length = std::strlen(path);
    return length == 0 ? 0u : Crc32End(Crc32Update(Crc32Begin(), path, length));
}

AnimationBindingRegistry* AnimationBindingRegistry::Get()
{
    return s_AnimationBindingRegistry;
}

void AnimationBindingRegistry::Create()
{
    if (s_AnimationBindingRegistry != nullptr)
        return;
    s_AnimationBindingRegistry = new AnimationBindingRegistry();
    s_AnimationBindingRegistry->m_IsActiveHash = AnimationPathHash("m_IsActive");
}

void AnimationBindingRegistry::Destroy()
{
    delete s_AnimationBindingRegistry;
    s_AnimationBindingRegistry = nullptr;
}

void AnimationBindingRegistry::Register(const RuntimeClassInfo* classInfo, int32_t customType,
                                        const IAnimationBinding* binding)
{
    if (customType < 0 || customType > kMaxCustomType)
        return;
    m_Registrations.push_back({classInfo, customType});
    m_Bindings[customType] = binding;
}

const IAnimationBinding* AnimationBindingRegistry::GetBinding(int32_t customType) const
{
    return customType >= 0 && customType <= kMaxCustomType ? m_Bindings[customType] : nullptr;
}

GenericBinding AnimationBindingRegistry::MakeGenericBinding(const char* path, const RuntimeClassInfo* classInfo,
                                                            int32_t scriptInstanceID, const char* attribute,
                                                            bool isObjectCurve) const
{
    GenericBinding binding;
    binding.path = AnimationPathHash(path);
    binding.attribute = AnimationPathHash(attribute);
    binding.script = scriptInstanceID;
    binding.typeID = classInfo != nullptr ? classInfo->GetClassID() : 0;
    binding.customType = 0;
    binding.isPPtrCurve = isObjectCurve ? 1 : 0;
    if (classInfo == nullptr)
        return binding;
    if (!isObjectCurve && classInfo->GetClassID() == kAnimationBindingAnimatorClassID)
    {
        const uint32_t slot = HumanCurveIndexFromHash(Crc32End(Crc32Update(Crc32Begin(), attribute,
                                                                           std::strlen(attribute))));
        if (slot != 0xffffffffu)
        {
            binding.attribute = slot;
            binding.customType = kAnimatorCustomType;
            return binding;
        }
    }
    const core::string attributeText(attribute);
    for (const Registration& registration : m_Registrations)
    {
        const IAnimationBinding* custom = m_Bindings[registration.customType];
        if (custom == nullptr || !AnimationBindingClassIsOrDerives(classInfo, registration.classInfo))
            continue;
        if (custom->GenerateBinding(attributeText, isObjectCurve, binding))
        {
            binding.customType = uint8_t(registration.customType);
            break;
        }
    }
    return binding;
}

const RuntimeClassInfo* AnimationBindingRegistry::BindFloatCurve(const GenericBinding& binding, Transform& transform,
                                                                 CurveTarget& out) const
{
    out = CurveTarget();
    GameObject* gameObject = transform.GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    const RuntimeClassInfo* classInfo = FindClassByID(binding.typeID);
    if (binding.customType != 0 && binding.customType != kAnimatorCustomType)
    {
        const IAnimationBinding* custom = GetBinding(binding.customType);
        Velto::Component* component = classInfo != nullptr ? gameObject->FindComponentOfType(classInfo) : nullptr;
        if (custom == nullptr || component == nullptr)
            return nullptr;
        CurveTarget prepared;
        prepared.kind = binding.customType;
        prepared.binding = custom;
        prepared.target = component;
        const RuntimeClassInfo* valueType = custom->BindValue(*component, binding, prepared);
        if (valueType != nullptr)
            out = prepared;
        return valueType;
    }
    if (classInfo == GameObject::GetClassInfoStatic())
    {
        // The root's own activity is never animated.
        if (binding.attribute != m_IsActiveHash || binding.path == 0)
            return nullptr;
        out.kind = 7;
        out.target = gameObject;
        return GetMessageParameterClass(kMessageParameterBool);
    }
    if (binding.typeID == kAnimationBindingAnimatorClassID)
        return GetMessageParameterClass(kMessageParameterFloat);
    return nullptr;
}

bool WriteFloatTarget(const CurveTarget& target, float value)
{
    switch (target.kind)
    {
    case 0:
        return false;
    case 5: {
        auto* field = static_cast<float*>(target.address);
        const bool changed = *field != value;
        *field = value;
        return changed;
    }
    case 6: {
        auto* field = static_cast<uint8_t*>(target.address);
        const uint8_t stored = AnimationBindingNonZero(value) ? 1 : 0;
        const bool changed = *field != stored;
        *field = stored;
        return changed;
    }
    case 7: {
        auto* gameObject = static_cast<GameObject*>(target.target);
        const bool active = AnimationBindingNonZero(value);
        if (gameObject->IsSelfActive() != active)
            gameObject->SetActive(active);
        return false;
    }
    default:
        if (target.binding != nullptr)
            target.binding->SetFloatValue(target, value);
        return false;
    }
}

float ReadFloatTarget(const CurveTarget& target)
{
    switch (target.kind)
    {
    case 0:
        return 0.0f;
    case 5:
        return *static_cast<const float*>(target.address);
    case 6:
        return *static_cast<const uint8_t*>(target.address) != 0 ? 1.0f : 0.0f;
    case 7:
        return static_cast<const GameObject*>(target.target)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        return target.binding != nullptr ? target.binding->GetFloatValue(target) : 0.0f;
    }
}
