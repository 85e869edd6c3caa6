/*
 * Registers the engine's classes and modules in one fixed sequence, then runs the functions that
 * other code queued through AddEngineClassRegistration, and finishes with the message parameter
 * types. The queue is a fixed array with a count, filled beforehand and read only by that final
 * loop. On the way, the audio module is connected to the player settings and to the plug-ins'
 * effect lists through two small adapters defined here. No step reports a result, so the order of
 * the calls is what keeps the dependencies right.
 */
#include "Runtime/player/EngineClassRegistrations.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioEffect.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/analytics/VeltoAnalyticsManager.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/GUILayer.h"
#include "Runtime/camera/GUITexture.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/LensFlares.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/loading/PreloadData.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/lighting/Skybox.h"
#include "Runtime/networking/MasterServerInterface.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/particles/ParticleGeometryRenderer.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/physics/PhysicsModule.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/renderers/SpriteRenderer.h"
#include "Runtime/renderers/TrailRenderer.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/services/PluginCallbackList.h"
#include "Runtime/services/ResourceManager.h"
#include "Runtime/shaders/ShaderModule.h"
#include "Runtime/substance/ProceduralMaterial.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include "Runtime/transform/TransformHierarchy.h"

namespace
{
// The audio manager reads the phone's audio-session settings by name.
class AudioPlayerSettings final : public IAudioPlayerSettingService
{
public:
    // Looks the settings object up on each call, so the service can be registered before player
    // settings exist. Until then the answer is 0 with *found false, which lets a caller tell a
    // missing setting from a stored 0.
    int32_t GetPlayerSettingByName(const char* name, bool* found) override
    {
        const PlayerSettings* settings = PlayerSettingsInstance();
        if (settings == nullptr)
        {
            *found = false;
            return 0;
        }
        return settings->GetSettingByName(name, found);
    }
};
// Has static lifetime because RegisterAllEngineClasses hands its address to the service slot.
AudioPlayerSettings s_AudioPlayerSettings;

constexpr int kMaxExtraEngineClassRegistrations = 32;
// This array and its count are constant-initialised, so they are ready before any dynamic
// initialiser runs, and a static object elsewhere may already add a registration.
EngineClassRegistration s_ExtraEngineClassRegistrations[kMaxExtraEngineClassRegistrations] = {};
// Entries 0 to count - 1 are never null, because AddEngineClassRegistration is the only writer and
// turns null away.
int s_ExtraEngineClassRegistrationCount = 0;

// Plug-ins hand out the engine's effect record; the audio module reads it as
// its effect definition.
int64_t AudioPluginDefinitions(uint32_t index, AudioEffectDefinition*** out)
{
    // Starts as null so that *out is null when the call leaves it unset. Only the pointer type
    // changes afterwards and no record is copied, so the two effect structs must keep the same
    // memory layout.
    PluginAudioEffectDefinition** definitions = nullptr;
    const int64_t count = GetPluginAudioEffectDefinitions(index, &definitions);
    *out = reinterpret_cast<AudioEffectDefinition**>(definitions);
    return count;
}
} // namespace

void AddEngineClassRegistration(EngineClassRegistration registration)
{
    // The loop that runs the queue calls its entries unchecked, so null has to be stopped here.
    if (registration == nullptr)
        return;
    // Tested before the write, which keeps the index at 31 or below. A 33rd registration is logged
    // and dropped, while the 32 already queued stay. Adding the same function twice takes two
    // entries and runs it twice.
    if (s_ExtraEngineClassRegistrationCount == kMaxExtraEngineClassRegistrations)
    {
        ErrorPrintf("AddEngineClassRegistration: more than %d registrations\n", kMaxExtraEngineClassRegistrations);
        return;
    }
    s_ExtraEngineClassRegistrations[s_ExtraEngineClassRegistrationCount++] = registration;
}

void RegisterAllEngineClasses()
{
    // The most basic classes lead, since a base must be registered before what derives from it.
    // Put a new class below its base and below any module whose classes it uses.
    EditorExtension::RegisterClass();
    NamedObject::RegisterClass();
    RegisterGameObjectClasses();
    RegisterTransformModule();
    TextAsset::RegisterClass();
    MonoScript::RegisterClass();
    PreloadData::RegisterClass();
    RegisterAssetBundleClasses();
    MonoManager::RegisterClass();
    ::MonoBehaviour::RegisterClass();
    RuntimeInitializeOnLoadManager::RegisterClass();
    TimeManager::RegisterClass();
    InputManager::RegisterClass();
    PlayerSettings::RegisterClass();
    BuildSettings::RegisterClass();
    VeltoAnalyticsManager::RegisterClass();
    ResourceManager::RegisterClass();
    NetworkManager::RegisterClass();
    MasterServerInterface::RegisterClass();
    GraphicsSettings::RegisterClass();
    Camera::RegisterClass();
    GUILayer::RegisterClass();
    GUIElement::RegisterClass();
    GUITexture::RegisterClass();
    RegisterFlareClasses();
    QualitySettings::RegisterClass();
    // Must stay above the renderer kinds and the legacy particle classes further down, which count
    // on it being registered.
    Renderer::RegisterClass();
    RegisterAudioClasses();
    RegisterShaderModule();
    // Meshes before physics: mesh colliders use the mesh's messages.
    RegisterMeshClasses();
    // The renderer kinds scenes hold, after Renderer and the mesh classes.
    MeshFilter::RegisterClass();
    MeshRenderer::RegisterClass();
    LineRenderer::RegisterClass();
    TrailRenderer::RegisterClass();
    SkinnedMeshRenderer::RegisterClass();
    RegisterSpriteClasses();
    Light::RegisterClass();
    LightProbes::RegisterClass();
    LightmapSettings::RegisterClass();
    RegisterEnlightenModule();
    RenderSettings::RegisterClass();
    Skybox::RegisterClass();
    // Legacy animation culls by its game object's renderers.
    RegisterAnimationClasses();
    // Both audio connections are made before RegisterAudioModule, so the settings service and the
    // plug-in table are already in place when the module starts.
    AudioPlayerSettingServiceSlot().Register(&s_AudioPlayerSettings);
    SetAudioPluginRegistry({&GetPluginCount, &AudioPluginDefinitions});
    RegisterAudioModule();
    // Preloaded clips decode on a job worker while the scene is read.
    SetAudioClipLoadingThreadHook(&OpenAudioClipOnJobWorker);
    RegisterPhysicsClasses();
    RegisterPhysicsModule();
    // After Renderer: the particle renderer's class start-up replaces the
    // default update of renderer type 4 with its own.
    RegisterLegacyParticleClasses();
    RegisterLegacyParticleModule();
    RegisterParticleSystemClass();
    RegisterParticleGeometryRendererClass();
    RegisterParticleSystemModule();
    RegisterTextureModule();
    // Procedural materials and textures derive from the material and texture
    // classes.
    RegisterProceduralMaterialClasses();
    // Fonts and text meshes after textures and meshes, whose classes they use.
    RegisterTextRenderingClasses();
    RegisterTextRenderingModule();
    // Canvases after meshes, textures and cameras, whose classes they use.
    RegisterCanvasClasses();
    RegisterIMGUIModule();
    // Runs after the engine's own classes, so an extra class may derive from any of them. The
    // count is read again on each pass: if entry 0 of 2 adds another, the count becomes 3 and the
    // new one runs in this same loop.
    for (int i = 0; i < s_ExtraEngineClassRegistrationCount; ++i)
        s_ExtraEngineClassRegistrations[i]();
    // Comes last, when the queued registrations have run too.
    RegisterMessageParameterTypes();
}
