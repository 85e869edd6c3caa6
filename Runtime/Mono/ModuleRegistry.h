#pragma once
// The module registry: engine modules (animation, audio, physics, particles,
// immediate-mode GUI, text rendering, global illumination) reach one another
// only through the interface pointers held here. A module stores its interface
// when it initialises and clears it at shutdown; every user asks and tests for
// null, so a module that is not part of the build leaves its pointer null.
//
// Beside it: the module life-cycle callback lists, filled by the modules when
// they register and run by engine start-up and shutdown.
//
// Rules: main thread only, during start-up and shutdown for the writers.
#include <cstdint>

#include "Runtime/core/FixedCallbackList.h"

class IAnimation;
class IAnimationStateNetworkProvider;
class IAudio;
class IEnlighten;
class IIMGUI;
class IParticleSystem;
class IPhysics;
class IRaycast;
class TextRenderingModule;
class IPhysics2D;
class IVRDevice;
class IGlobalIllumination;
class INetworkTransport;

namespace ModuleRegistry
{
IAnimation* Animation();
void SetAnimation(IAnimation* module);
IAnimationStateNetworkProvider* AnimationStateNetworkProvider();
void SetAnimationStateNetworkProvider(IAnimationStateNetworkProvider* module);
IAudio* Audio();
void SetAudio(IAudio* module);
IEnlighten* Enlighten();
void SetEnlighten(IEnlighten* module);
IIMGUI* IMGUI();
void SetIMGUI(IIMGUI* module);
IParticleSystem* ParticleSystem();
void SetParticleSystem(IParticleSystem* module);
IPhysics* Physics();
void SetPhysics(IPhysics* module);
IRaycast* Raycast();
void SetRaycast(IRaycast* module);
TextRenderingModule* TextRendering();
void SetTextRendering(TextRenderingModule* module);
// Nothing in this build stores the following; their users test for null.
IPhysics2D* Physics2D();
IVRDevice* VRDevice();
IGlobalIllumination* GlobalIllumination();
// Asked at the start of every frame: answering false skips the rest of the
// frame-start phase.
using FrameStartHookFunction = bool (*)();
FrameStartHookFunction FrameStartHook();
// Five slots kept for pause, GI, physics-manager, light and collider code; always
// null here. index 0-4; other indices answer null.
void* ReservedInterface(int index);
// The network transport clears it at shutdown; only its tests read it.
void SetNetworkTransport(INetworkTransport* transport);
INetworkTransport* NetworkTransport();
} // namespace ModuleRegistry

struct ModuleLifecycleCallbacks;
using ModuleLifecycleCallbackList = FixedCallbackList<ModuleLifecycleCallbacks*>;

// Four lists of 64 callbacks. List 3 runs once inside RunModuleRegistration;
// engine start-up runs list 0 after class registration and shutdown runs list
// 2; list 1 is filled but not run by start-up.
struct ModuleLifecycleCallbacks
{
    ModuleLifecycleCallbackList lists[4];
    bool done = false;
};

// The block, created on first use (under the Permanent label) and freed by the
// runtime initialisation table's clean-up at shutdown.
ModuleLifecycleCallbacks* ModuleLifecycleCallbacksInstance();

// Once per process (the block's done flag): the runtime initialisation table's
// due callbacks (lazy statics among them), then list 3 with the block. Engine
// start and shutdown both call it; the second call does nothing.
void RunModuleRegistration(ModuleLifecycleCallbacks* block);
