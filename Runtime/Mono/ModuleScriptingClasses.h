#pragma once
// The class caches of five engine modules, from the engine assembly
// "VeltoEngine.dll": animation (legacy animation, animator, animation
// playables), text rendering, the canvas, the immediate-mode GUI and physics.
// Each is
// built, published, registered and released exactly like the core cache
// (ScriptingClassCache.h): on first use, record zeroed and published before it
// fills, required misses logged, released by the runtime manager's clear list
// and rebuilt by the next access.
//
// Main thread; no lock.
#include "Runtime/Mono/ScriptingClassCache.h"

// The animation module's cache: legacy animation, animator and animation playables.
class AnimationScriptingClasses
{
public:
    ScriptingClassPtr animationEvent = nullptr;
    ScriptingClassPtr animationState = nullptr;              // optional
    ScriptingClassPtr animator = nullptr;                    // optional
    ScriptingClassPtr animatorClipInfo = nullptr;            // optional
    ScriptingClassPtr animatorControllerParameter = nullptr; // optional
    ScriptingClassPtr animatorStateInfo = nullptr;
    ScriptingClassPtr animatorTransitionInfo = nullptr;
    ScriptingClassPtr animationClipPlayable = nullptr;
    ScriptingClassPtr animationLayerMixerPlayable = nullptr;
    ScriptingClassPtr animationMixerPlayable = nullptr;
    ScriptingClassPtr animationOffsetPlayable = nullptr;
    ScriptingClassPtr animationPlayable = nullptr;
    ScriptingClassPtr animatorControllerPlayable = nullptr;
    ScriptingClassPtr humanBone = nullptr;
    ScriptingClassPtr sharedBetweenAnimatorsAttribute = nullptr;
    ScriptingClassPtr skeletonBone = nullptr;
    ScriptingClassPtr stateMachineBehaviour = nullptr;
};
static_assert(sizeof(AnimationScriptingClasses) == 17 * sizeof(void*), "one word per class, two per method");

// The text-rendering module's cache.
class TextRenderingScriptingClasses
{
public:
    ScriptingClassPtr characterInfo = nullptr; // optional
    ScriptMethodHandle fontInvokeTextureRebuiltInternal;
    ScriptingClassPtr textGenerator = nullptr; // optional
    ScriptingClassPtr uiCharInfo = nullptr;    // optional
    ScriptingClassPtr uiLineInfo = nullptr;    // optional
    ScriptingClassPtr uiVertex = nullptr;      // optional
};
static_assert(sizeof(TextRenderingScriptingClasses) == 7 * sizeof(void*), "one word per class, two per method");

// The canvas module's cache.
class UIScriptingClasses
{
public:
    ScriptMethodHandle canvasSendWillRenderCanvases;
};
static_assert(sizeof(UIScriptingClasses) == 2 * sizeof(void*), "one word per class, two per method");

// The immediate-mode GUI module's cache.
class IMGUIScriptingClasses
{
public:
    ScriptMethodHandle eventInternalMakeMasterEventCurrent;
    ScriptMethodHandle guiCallWindowDelegate;
    ScriptingClassPtr guiSkin = nullptr;
    ScriptingClassPtr guiStyle = nullptr;
    ScriptMethodHandle guiTargetAttributeGetGUITargetAttrValue;
    ScriptMethodHandle guiUtilityEndContainerGUIFromException;
    ScriptMethodHandle guiUtilityEndGUIFromException;
    ScriptMethodHandle guiUtilityProcessEvent;
    ScriptMethodHandle guiUtilityBeginGUI;
    ScriptMethodHandle guiUtilityEndGUI;
    ScriptingClassPtr sliderState = nullptr;
};
static_assert(sizeof(IMGUIScriptingClasses) == 19 * sizeof(void*), "one word per class, two per method");

// The physics module's cache: the records it fills for collision messages and
// ray queries. Without the ContactPoint class a converted collision carries no
// contacts; without the RaycastHit class RaycastAll has no array to make.
class PhysicsScriptingClasses
{
public:
    ScriptingClassPtr collision = nullptr;
    ScriptingClassPtr contactPoint = nullptr; // optional
    ScriptingClassPtr controllerColliderHit = nullptr;
    ScriptMethodHandle physicsRaycast;
    ScriptMethodHandle physicsRaycastAll;
    ScriptingClassPtr raycastHit = nullptr; // optional
};
static_assert(sizeof(PhysicsScriptingClasses) == 8 * sizeof(void*), "one word per class, two per method");

// The physics entries in record order, for tests that check what is looked up.
const ScriptClassCacheEntry* PhysicsScriptingClassesEntries(size_t& count);

AnimationScriptingClasses* AnimationScriptingClassesInstance();
TextRenderingScriptingClasses* TextRenderingScriptingClassesInstance();
UIScriptingClasses* UIScriptingClassesInstance();
IMGUIScriptingClasses* IMGUIScriptingClassesInstance();
PhysicsScriptingClasses* PhysicsScriptingClassesInstance();
// The physics cache when it is built, null otherwise; never builds it.
PhysicsScriptingClasses* PhysicsScriptingClassesIfBuilt();
