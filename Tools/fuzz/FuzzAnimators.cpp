// Stored animators: the input is one option byte, then (for the tolerant
// reader) a stored type tree in the flat form with its length in four bytes,
// then the component's data. Bit 0 of the option byte picks the other byte
// order, bit 1 the tolerant reader. What read is checked and its settings
// read back as the passes read them, then destroyed.
#include <cstdint>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/Motion.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/Transform.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzAnimatorClasses()
{
    Motion::RegisterClass();
    AnimationClip::RegisterClass();
    RuntimeAnimatorController::RegisterClass();
    AnimatorController::RegisterClass();
    Animator::RegisterClass();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&FuzzAnimatorClasses);
    FuzzInput input(data, size);
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    auto* animator = static_cast<Animator*>(
        Object::Produce(Animator::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    animator->Reset();
    stored.ReadInto(*animator);
    animator->CheckConsistency();
    (void)animator->GetUpdateModeValue();
    (void)animator->GetCullingModeValue();
    (void)animator->GetController();
    DestroyObject(animator);
    return 0;
}
