/*
 * Runs the registration function of one engine area after another and keeps a list of the natives
 * they registered. An area calls RegisterEngineNative, which adds the function to the runtime's
 * table and then reports here through RecordEngineInternalCall. A file-level flag decides whether
 * that report is stored, so a repeated run fills the runtime's table again but leaves the list
 * alone.
 */
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/MonoManager.h"

namespace
{
std::vector<RegisteredInternalCall>& InternalCallRegistrarRecord()
{
    static std::vector<RegisteredInternalCall> s_Record;
    return s_Record;
}
// Starts true so that a native registered on its own, before any full run, is recorded as well.
bool s_InternalCallRegistrarRecording = true;
} // namespace

// Only the pointers are stored, so name and parameters must live as long as the record does;
// string literals do.
void RecordEngineInternalCall(const char* name, const char* parameters, const std::type_info& signature)
{
    if (s_InternalCallRegistrarRecording)
        InternalCallRegistrarRecord().push_back(RegisteredInternalCall{name, parameters, &signature});
}

void RegisterEngineInternalCalls()
{
    // A second run (a restarted runtime) registers the same natives again but
    // keeps the first record, so the record names each native once.
    s_InternalCallRegistrarRecording = InternalCallRegistrarRecord().empty();
    RegisterComponentNatives();
    RegisterObjectNatives();
    RegisterGameObjectNatives();
    RegisterTransformNatives();
    RegisterMonoBehaviourNatives();
    RegisterSceneManagerNatives();
    RegisterInputNatives();
    RegisterMathNatives();
    RegisterApplicationNatives();
    RegisterResourceNatives();
    RegisterAsyncOperationNatives();
    RegisterPreferenceNatives();
    RegisterAnimationNatives();
    RegisterPlayableNatives();
    RegisterAudioNatives();
    RegisterMeshNatives();
    RegisterLineRendererNatives();
    RegisterRendererNatives();
    RegisterShaderNatives();
    RegisterTextRenderingNatives();
    RegisterPhysicsNatives();
    RegisterParticleNatives();
    RegisterScriptableObjectNatives();
    RegisterWWWNatives();
    RegisterCameraNatives();
    RegisterDisplayNatives();
    RegisterCullingGroupNatives();
    RegisterTextureNatives();
    RegisterAnalyticsNatives();
    RegisterIMGUINatives();
    RegisterGUINatives();
    RegisterGUIStyleNatives();
    RegisterCanvasNatives();
    RegisterGUITextureNatives();
    RegisterNotificationNatives();
    RegisterGameCenterNatives();
    RegisterNetworkNatives();
    // Later single registrations reach the runtime's table but not the record.
    s_InternalCallRegistrarRecording = false;
}

void InstallEngineInternalCallRegistrar()
{
    SetInternalCallRegistrar(&RegisterEngineInternalCalls);
}

const std::vector<RegisteredInternalCall>& RegisteredEngineInternalCalls()
{
    return InternalCallRegistrarRecord();
}
