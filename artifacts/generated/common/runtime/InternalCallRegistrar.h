#pragma once
// The registrar of the engine's internal calls: every native of the scripting
// interface is registered here, once, before the script runtime starts
// (InitializeScriptRuntime runs the installed registrar before the runtime's
// own initialisation). Natives live for the whole process; nothing is ever
// unregistered.
//
// Each native is registered with its C++ signature (ambrel::AddInternalCall),
// so a script-side declaration with another signature refuses to bind, and
// with the parameter list of its script-side declaration, which the registry
// test binds through. The names come from InternalCallManifest.txt beside
// this file; a name that no native here serves stays unregistered, and
// script code calling it gets MissingMethodException on every call.
//
// Main thread, at start-up.
#include <cstdint>
#include <typeinfo>
#include <vector>

#include "Platform/ambrel/Script.h"

struct RegisteredInternalCall
{
    const char* name;       // "VeltoEngine.Transform::INTERNAL_get_position"
    const char* parameters; // the declaration's list: "VeltoEngine.Vector3&"
    const std::type_info* signature;
};

// Registers every native (all areas). Calling it again re-registers the same
// natives; the record of registrations is not duplicated.
void RegisterEngineInternalCalls();
// Installs RegisterEngineInternalCalls as the hook InitializeScriptRuntime
// runs before the runtime starts.
void InstallEngineInternalCallRegistrar();
// What RegisterEngineInternalCalls registered, in registration order.
const std::vector<RegisteredInternalCall>& RegisteredEngineInternalCalls();

// One registration: the runtime's typed table and the record above.
void RecordEngineInternalCall(const char* name, const char* parameters, const std::type_info& signature);
template <typename R, typename... A>
void RegisterEngineNative(const char* name, const char* parameters, R (*function)(A...))
{
    ambrel::AddInternalCall(name, function);
    RecordEngineInternalCall(name, parameters, typeid(R(A...)));
}

// The areas, one source unit each.
void RegisterComponentNatives();
void RegisterObjectNatives();
void RegisterGameObjectNatives();
void RegisterTransformNatives();
void RegisterMonoBehaviourNatives();
void RegisterSceneManagerNatives();
void RegisterInputNatives();
void RegisterMathNatives();
void RegisterApplicationNatives();
void RegisterResourceNatives();
void RegisterAsyncOperationNatives();
void RegisterPreferenceNatives();
void RegisterAnimationNatives();
void RegisterPlayableNatives();
void RegisterAudioNatives();
void RegisterMeshNatives();
void RegisterLineRendererNatives();
void RegisterRendererNatives();
void RegisterShaderNatives();
void RegisterTextRenderingNatives();
void RegisterPhysicsNatives();
void RegisterParticleNatives();
void RegisterScriptableObjectNatives();
void RegisterWWWNatives();
void RegisterCameraNatives();
void RegisterDisplayNatives();
void RegisterCullingGroupNatives();
void RegisterTextureNatives();
void RegisterAnalyticsNatives();
void RegisterIMGUINatives();
void RegisterGUINatives();
void RegisterGUIStyleNatives();
void RegisterCanvasNatives();
void RegisterGUITextureNatives();
void RegisterNotificationNatives();
void RegisterGameCenterNatives();
void RegisterNetworkNatives();
// The per-frame mouse-event pass: whether the build settings ask for it, and
// the call of the scripting interface's pass with its skip flag.
bool MouseEventsWantedByBuild();
void SendMouseEventsPass(int32_t skipRenderTextureCameras);
// Makes the scene manager and installs it with the engine services and the
// player's first-scene load (start-up runs it; tests may too); the second undoes it.
void InstallRuntimeSceneManager();
void UninstallRuntimeSceneManager();
// The scene manager's service to scene loads (the after-first-scene load
// methods); the install above registers it.
void RegisterSceneManagerServices();
void UnregisterSceneManagerServices();
