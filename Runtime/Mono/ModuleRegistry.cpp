/*
 * Holds one pointer for each engine module interface and the shared block of life-cycle callback
 * lists. Modules store their interface through a setter and users read it through the matching
 * getter, which gives null until then. The pointers are borrowed: setting or clearing one frees
 * nothing. RunModuleRegistration runs the runtime initialisation callbacks and then list 3 of the
 * block, once for each block.
 */
#include "Runtime/Mono/ModuleRegistry.h"

#include "Runtime/core/Utilities/LazyStatic.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"

// The done flag takes 8 bytes with its padding, which leaves 6176 for the lists, or 1544 each. A
// change to the list's capacity or layout stops the build here.
static_assert(sizeof(ModuleLifecycleCallbacks) == 6184, "four lists of 64 callbacks and the done flag");

namespace
{
IAnimation* s_Animation = nullptr;
IAnimationStateNetworkProvider* s_AnimationStateNetworkProvider = nullptr;
IAudio* s_Audio = nullptr;
IEnlighten* s_Enlighten = nullptr;
IIMGUI* s_IMGUI = nullptr;
IParticleSystem* s_ParticleSystem = nullptr;
IPhysics* s_Physics = nullptr;
IRaycast* s_Raycast = nullptr;
TextRenderingModule* s_TextRendering = nullptr;
INetworkTransport* s_NetworkTransport = nullptr;

LazyStatic<ModuleLifecycleCallbacks> s_LifecycleCallbacks(kMemPermanent);

// The holder registers before main; the block itself is made on first use (or
// by the initialisation table, whichever comes first).
const bool s_LifecycleCallbacksRegistered = []
{
    s_LifecycleCallbacks.Register("ModuleLifecycleCallbacks", "ModuleRegistry", LazyStaticBase::kCreateAtRuntimeInit,
                                  0);
    return true;
}();
} // namespace

namespace ModuleRegistry
{
IAnimation* Animation()
{
    return s_Animation;
}
void SetAnimation(IAnimation* module)
{
    s_Animation = module;
}
IAnimationStateNetworkProvider* AnimationStateNetworkProvider()
{
    return s_AnimationStateNetworkProvider;
}
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* module)
{
    s_AnimationStateNetworkProvider = module;
}
IAudio* Audio()
{
    return s_Audio;
}
void SetAudio(IAudio* module)
{
    s_Audio = module;
}
IEnlighten* Enlighten()
{
    return s_Enlighten;
}
void SetEnlighten(IEnlighten* module)
{
    s_Enlighten = module;
}
IIMGUI* IMGUI()
{
    return s_IMGUI;
}
void SetIMGUI(IIMGUI* module)
{
    s_IMGUI = module;
}
IParticleSystem* ParticleSystem()
{
    return s_ParticleSystem;
}
void SetParticleSystem(IParticleSystem* module)
{
    s_ParticleSystem = module;
}
IPhysics* Physics()
{
    return s_Physics;
}
void SetPhysics(IPhysics* module)
{
    s_Physics = module;
}
IRaycast* Raycast()
{
    return s_Raycast;
}
void SetRaycast(IRaycast* module)
{
    s_Raycast = module;
}
TextRenderingModule* TextRendering()
{
    return s_TextRendering;
}
void SetTextRendering(TextRenderingModule* module)
{
    s_TextRendering = module;
}
// This and the four functions after it have no variable behind them, so their answer is a constant
// null and callers take their no-module path.
IPhysics2D* Physics2D()
{
    return nullptr;
}
IVRDevice* VRDevice()
{
    return nullptr;
}
IGlobalIllumination* GlobalIllumination()
{
    return nullptr;
}
FrameStartHookFunction FrameStartHook()
{
    return nullptr;
}
void* ReservedInterface(int /*index*/)
{
    return nullptr;
}
void SetNetworkTransport(INetworkTransport* transport)
{
    s_NetworkTransport = transport;
}
INetworkTransport* NetworkTransport()
{
    return s_NetworkTransport;
}
} // namespace ModuleRegistry

ModuleLifecycleCallbacks* ModuleLifecycleCallbacksInstance()
{
    (void)s_LifecycleCallbacksRegistered;
    // Tested on each call, so only the first caller to find the holder empty creates the block,
    // and later calls return the same one.
    if (s_LifecycleCallbacks.Get() == nullptr)
        LazyStatic<ModuleLifecycleCallbacks>::Create(&s_LifecycleCallbacks);
    return s_LifecycleCallbacks.Get();
}

void RunModuleRegistration(ModuleLifecycleCallbacks* block)
{
    // The flag lives in the block, so a second call with the same block returns before either
    // step.
    if (block == nullptr || block->done)
        return;
    // Set first: a callback of list 3 that starts the engine's registration
    // again must not run the list a second time.
    block->done = true;
    // Runs before list 3, so that its callbacks find the lazy statics made by this step already in
    // place.
    RunRuntimeInitCallbacks();
    // Lists 0, 1 and 2 are left alone here. Each callback receives the block itself as its
    // argument.
    block->lists[3].Invoke(block);
}
