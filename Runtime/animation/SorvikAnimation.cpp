#include "Runtime/animation/SorvikAnimation.h"

#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/animation/AnimationBindingRegistry.h"

namespace sorvik
{
ScriptMessageId kDidModifyAvatar("OnDidModifyAvatar", kMessageNoOptions);
ScriptMessageId kDidModifyOverrideClip("OnDidModifyOverrideClip", kMessageNoOptions);

namespace
{
SorvikAnimation* s_SorvikAnimation = nullptr;
} // namespace

void SorvikAnimation::RegisterBinding(const RuntimeClassInfo* classInfo, int32_t customType,
                                      const IAnimationBinding* binding)
{
    if (AnimationBindingRegistry* registry = AnimationBindingRegistry::Get())
        registry->Register(classInfo, customType, binding);
}

void SorvikAnimation::Startup()
{
    AnimationBindingRegistry::Create();
    if (s_SorvikAnimation == nullptr)
    {
        s_SorvikAnimation = new SorvikAnimation();
        ModuleRegistry::SetAnimation(s_SorvikAnimation);
    }
}

void SorvikAnimation::Shutdown()
{
    if (s_SorvikAnimation != nullptr)
    {
        if (ModuleRegistry::Animation() == s_SorvikAnimation)
            ModuleRegistry::SetAnimation(nullptr);
        delete s_SorvikAnimation;
        s_SorvikAnimation = nullptr;
    }
    AnimationBindingRegistry::Destroy();
}
} // namespace sorvik
