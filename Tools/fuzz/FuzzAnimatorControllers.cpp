// Stored animator controllers: the input is one option byte, then (for the
// tolerant reader) a stored type tree in the flat form with its length in four
// bytes, then the controller's data. Bit 0 of the option byte picks the other
// byte order, bit 1 the tolerant reader. What read is loaded as the player
// would (index check, animation set) and its evaluation records are made from
// the constant and freed.
#include <cstdint>

#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/Motion.h"
#include "Runtime/animation/sorvik/ControllerMemory.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzControllerClasses()
{
    Motion::RegisterClass();
    AnimationClip::RegisterClass();
    RuntimeAnimatorController::RegisterClass();
    AnimatorController::RegisterClass();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&FuzzControllerClasses);
    FuzzInput input(data, size);
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    auto* controller = static_cast<AnimatorController*>(
        Object::Produce(AnimatorController::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    controller->Reset();
    stored.ReadInto(*controller);
    controller->OnLoaded(0);
    (void)controller->StringFromID(1);
    if (const sorvik::ControllerConstant* constant = controller->GetControllerConstant())
    {
        sorvik::memory::SorvikAllocator allocator(kMemAnimation);
        sorvik::ControllerMemory* controllerMemory = sorvik::CreateControllerMemory(*constant, allocator);
        sorvik::ControllerWorkspace* workspace = sorvik::CreateControllerWorkspace(*constant, allocator);
        sorvik::ControllerLayerInput* layerInput = sorvik::CreateControllerLayerInput(*constant, allocator);
        sorvik::DestroyControllerLayerInput(layerInput, allocator);
        sorvik::DestroyControllerWorkspace(workspace, allocator);
        sorvik::DestroyControllerMemory(controllerMemory, allocator);
    }
    DestroyObject(controller);
    return 0;
}
