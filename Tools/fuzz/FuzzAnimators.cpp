// Stored animators: the input is one option byte, then (for the tolerant
// reader) a stored type tree in the flat form with its length in four bytes,
// then the component's data. Bit 0 of the option byte picks the other byte
// order, bit 1 the tolerant reader. What read is put on a small hierarchy
// (a root and a child "Arm") and loaded as the player would: it binds with
// the settings read and runs both passes once; the hierarchy is destroyed
// again after each input.
#include <cstdint>
#include <cstdlib>

#include "Runtime/animation/Animator.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/player/HeadlessStartup.h"
#include "Runtime/services/BatchDeletion.h"
#include "Runtime/services/ComponentAddition.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/transform/Transform.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzStartAnimatorWorld()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    FuzzInitializeEngine();
    if (StartHeadlessEngine() == nullptr)
        std::abort();
    // Destroyed objects are freed at once, on this thread: a use after free
    // shows with the input that causes it.
    StopBatchDeleteThread();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzStartAnimatorWorld();
    FuzzInput input(data, size);
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    auto* animator = static_cast<Animator*>(
        Object::Produce(Animator::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    animator->Reset();
    stored.ReadInto(*animator);
    (void)animator->GetUpdateModeValue();
    (void)animator->GetCullingModeValue();
    (void)animator->GetController();
    GameObject* root = CreateGameObjectWithComponents("Walker", {"Transform"});
    GameObject* arm = CreateGameObjectWithComponents("Arm", {"Transform"});
    if (root == nullptr || arm == nullptr)
        std::abort();
    arm->GetTransform()->SetParent(root->GetTransform(), 0);
    root->AddComponentInternal(animator);
    animator->OnLoaded(0);
    animator->ProcessOutputs(true, true);
    DestroyObjectWithRules(root, true);
    return 0;
}
