#include "Tools/fuzz/FuzzSeedSupport.h"

#include "Runtime/animation/Animator.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace fuzzseeds
{
// An animator as a reset leaves it, one away from its defaults (fixed step,
// culled, root motion) and the same without a transform hierarchy.
void AnimatorSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    MakeFolder(s_Root + "/animators");
    auto* animator = static_cast<Animator*>(
        Object::Produce(Animator::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    animator->Reset();
    ObjectReadSeed(*animator, 0, "default", "animators");
    animator->m_CullingMode = 2;
    animator->m_UpdateMode = 1;
    animator->m_ApplyRootMotion = true;
    animator->m_LinearVelocityBlending = true;
    animator->m_AllowConstantClipSamplingOptimization = false;
    ObjectReadSeed(*animator, 0, "settings", "animators");
    animator->m_HasTransformHierarchy = false;
    ObjectReadSeed(*animator, 0, "optimised", "animators");
    DestroyObject(animator);
}
} // namespace fuzzseeds
