// The cull and render entries of a camera. Script messages sent from here may
// switch the camera off, change its settings or destroy it; every step after
// a send reads the camera again, and a camera deleted while one of these
// entries is on the stack is freed only when the outermost entry returns.
#include <atomic>
#include <chrono>
#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/ScriptCall.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCanvasHooks.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraMessages.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraShadowCache.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/GUILayer.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/RenderLoop.h"
#include "Runtime/camera/SavedRenderState.h"
#include "Runtime/camera/ScriptableRenderPipeline.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/culling/SceneCulling.h"
#include "Runtime/math/Color.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/shaders/GrabPasses.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderKeywords.h"
#include "Runtime/shaders/ShaderTags.h"

namespace
{
// Cameras between their is-rendering guards, the outer ones of a nested
// render included. An outer camera's loops hold passes of the shader
// runtimes while a script renders another camera (from its OnPreRender or
// an image effect), so the shader fix-ups, which may destroy runtimes, run
// only after the outermost render.
int32_t s_CamerasRendering = 0;

constexpr int32_t kToEnabledScripts = kMessageSendToScripts | kMessageSendToScriptsWhenEnabled;
// Set on the camera while its OnPreRender messages run, and taken off afterwards unless it was
// already there.
constexpr uint32_t kCameraRenderHideFlag = 64;

// Culls on different threads add to one total. Nothing else is published through it, so relaxed
// ordering is enough.
std::atomic<uint64_t> s_CullingNanoseconds{0};
thread_local int32_t s_CullingDepth = 0;

// Adds the time of the outermost cull on this thread to the total.
class CullingTimer
{
public:
    // Only the timer that finds the depth at zero reads the clock. If a 5 ms cull contains a 2 ms
    // cull of another camera, the total grows by 5 ms, not 7.
    CullingTimer()
    {
        if (s_CullingDepth++ == 0)
            m_Start = std::chrono::steady_clock::now();
    }
    ~CullingTimer()
    {
        if (--s_CullingDepth != 0)
            return;
        const auto elapsed = std::chrono::steady_clock::now() - m_Start;
        s_CullingNanoseconds.fetch_add(
            static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()),
            std::memory_order_relaxed);
    }
    // A copy would lower the depth a second time without having raised it.
    CullingTimer(const CullingTimer&) = delete;
    CullingTimer& operator=(const CullingTimer&) = delete;

private:
    // Set in the outermost timer only; nested ones leave it at its default and never read it.
    std::chrono::steady_clock::time_point m_Start;
};

// A camera without a game object has nobody to send to and is skipped. After this returns the
// camera may be unregistered, so callers test IsRegistered before going on.
void SendCameraMessage(Camera& camera, const ScriptMessageId& message)
{
    GameObject* gameObject = camera.GetGameObject();
    if (gameObject == nullptr)
        return;
    MessageData data;
    gameObject->DispatchMessage(message, data);
}

// The script side's static camera callback lists, reached through the class
// cache by name with the camera's wrapper; nothing happens without a script
// runtime or when the image lacks the entry. A script exception is logged by
// the call and does not stop the render.
void FireCameraScriptCallbacks(Camera& camera, ScriptMethodHandle ScriptingClassCache::*entry)
{
    ScriptingClassCache* classes = ScriptingClassCacheInstance();
    if (classes == nullptr || !(classes->*entry))
        return;
    ScriptingObjectPtr wrapper = ScriptWrapperOf(&camera);
    if (wrapper == nullptr)
        return;
    ScriptCall call;
    call.InitStatic((classes->*entry).method);
    call.PushObject(wrapper);
    call.Run();
}

// The fallback the slot below is built with. It makes a refresh request a logged no-op, so callers
// need no null test.
class NullLightProbeProxyVolumeService final : public ILightProbeProxyVolumeService
{
public:
    void UpdateProxyVolumes() override
    {
        LogServiceSkippedOnce("CameraRender: no LightProbeProxyVolumes, proxy volumes not refreshed");
    }
};
NullLightProbeProxyVolumeService s_NullLightProbeProxyVolumes;
// Defined after the fallback it refers to: statics of one source file are constructed in the order
// they are written.
OwnerServiceSlot<ILightProbeProxyVolumeService> s_LightProbeProxyVolumeSlot("LightProbeProxyVolumes",
                                                                            s_NullLightProbeProxyVolumes);

// Brings particles, then renderers, then proxy volumes up to date. A standalone render runs it
// twice, once before the cull and once more in Render after OnPreRender, whose scripts may have
// changed objects in between.
void UpdateRenderersBeforeRendering()
{
    ParticleSystemsServiceSlot().Get().PrepareParticles();
    CameraScene().UpdateRenderers();
    s_LightProbeProxyVolumeSlot.Get().UpdateProxyVolumes();
}

void SetSceneIterating(bool iterating)
{
    GetCullingScene().SetIterating(iterating);
}

float LinearChannel(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    if (c < 1.0f)
        return std::pow((c + 0.055f) / 1.055f, 2.4f);
    if (c == 1.0f)
        return 1.0f;
    return std::pow(c, 2.2f);
}

// The casts cut fractions off, so 10.9 becomes 10. SetViewport and Clear pass the rectangle
// through RoundRectToPixels first for that reason.
GfxRect ToGfxRect(const Rectf& rect)
{
    return GfxRect{static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y), static_cast<int32_t>(rect.width),
                   static_cast<int32_t>(rect.height)};
}

// The order matters: SaveRenderState and RestoreRenderState use the same index for the name, the
// flag and the saved texture.
const char* const kSavedDepthTextureNames[2] = {"_CameraDepthTexture", "_CameraDepthNormalsTexture"};
} // namespace

OwnerServiceSlot<ILightProbeProxyVolumeService>& LightProbeProxyVolumeServiceSlot()
{
    return s_LightProbeProxyVolumeSlot;
}

ScriptMessageId kOnPreCull("OnPreCull", kToEnabledScripts);
ScriptMessageId kOnPreRender("OnPreRender", kToEnabledScripts);
ScriptMessageId kOnPostRender("OnPostRender", kToEnabledScripts);
ScriptMessageId kOnWillRenderObject("OnWillRenderObject", kToEnabledScripts | kMessageUsesMessageBit);

// Counts the camera's cull and render entries on the stack; the last one out
// frees a camera whose delete was deferred meanwhile.
struct CameraEntryGuard
{
    // Entries nest: StandaloneRender raises the count to 1, and its Cull and Render each take it
    // to 2 and back. A delete asked for by a script meanwhile only marks the camera, so members
    // stay readable until the count reaches 0.
    explicit CameraEntryGuard(Camera& camera)
        : m_Camera(camera)
    {
        ++m_Camera.m_ActiveEntries;
    }
    ~CameraEntryGuard()
    {
        // This may free the camera, so nothing that runs after the outermost guard's destructor
        // may touch it.
        if (--m_Camera.m_ActiveEntries == 0 && m_Camera.m_DestroyPending)
            DeleteObjectAfterUnregister(&m_Camera);
    }
    // A copied guard would lower the count twice and could free the camera while an entry still
    // runs.
    CameraEntryGuard(const CameraEntryGuard&) = delete;
    CameraEntryGuard& operator=(const CameraEntryGuard&) = delete;

    Camera& m_Camera;
};

// ---- Culling ----

uint64_t CameraCullingNanoseconds()
{
    // A running total that is not reset here; a caller wanting one frame's share takes the
    // difference of two readings.
    return s_CullingNanoseconds.load(std::memory_order_relaxed);
}

// Sends the pre-cull messages, fills the culling parameters, runs the scene and light culling
// jobs, and then sends the visibility messages. Every early return leaves output.done unset, and
// Render draws nothing from such an output, so callers need no separate result.
void Camera::Cull(const CameraCullingRequest& request, CameraCullingOutput& output)
{
    const CullingTimer timer;
    CameraEntryGuard guard(*this);
    if (m_IsCulling)
    {
        EngineLog("Recursive culling with the same camera is not possible.", 0, __FILE__, __LINE__, kLogModeError,
                  GetInstanceID());
        return;
    }
    if (!IsValidToRender())
        return;
    GetEngineCallbacks().CameraCullBegin.Invoke(this);
    CameraRegistry* registry = GetCameraRegistry();
    // Kept as an ID, because the camera that is current now may itself be destroyed by the
    // messages below.
    const int32_t rememberedCamera = registry != nullptr ? registry->GetCurrentCameraID() : 0;
    CameraStackState* rememberedStack = registry != nullptr ? registry->GetCurrentStack() : nullptr;
    SendCameraMessage(*this, kOnPreCull);
    if (IsRegistered())
        FireCameraScriptCallbacks(*this, &ScriptingClassCache::cameraFireOnPreCull);
    // The object still exists here, held by the entry guard, but an unregistered camera is on its
    // way out and must not be culled.
    if (!IsRegistered())
        return;
    // Checked after the messages, since OnPreCull may switch the camera off. Standalone renders
    // pass the flag, which lets disabled cameras through.
    if ((request.flags & kCullEvenIfDisabled) == 0)
    {
        GameObject* gameObject = GetGameObject();
        if (gameObject == nullptr || !gameObject->IsActiveInHierarchy() || !GetEnabled())
            return;
    }
    // The messages may have rendered another camera on the way.
    if (registry != nullptr && registry->GetCurrentCameraID() != rememberedCamera)
        registry->SetCurrentCameraID(rememberedCamera, rememberedStack);
    // Settings changed by the messages are read again here.
    if (!IsValidToRender())
        return;

    // Raised only now, so none of the returns above has to lower it; both exits below do.
    m_IsCulling = true;
    SceneCullingParameters& parameters = output.parameters;
    parameters.cameraInstanceID = GetInstanceID();
    parameters.orthographic = m_Orthographic;
    parameters.position = GetPosition();
    parameters.fieldOfView = m_FieldOfView;
    parameters.orthographicSize = m_OrthographicSize;
    parameters.pixelHeight = static_cast<int32_t>(GetPixelRect().height);
    parameters.cullingMatrix = GetCullingMatrix();
    ExtractProjectionPlanes(parameters.cullingMatrix, parameters.planes);
    parameters.planeCount = 6;
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    // The camera looks down its negative Z axis. The direction is normalised because a scaled
    // matrix would stretch the plane distances; a zero axis is left as it is rather than divided
    // by zero.
    Vector3f forward = cameraToWorld.GetAxisZ() * -1.0f;
    const float forwardLength = std::sqrt(forward.x * forward.x + forward.y * forward.y + forward.z * forward.z);
    if (forwardLength > 0.0f)
        forward = forward * (1.0f / forwardLength);
    const Vector3f& p = parameters.position;
    // The camera's position measured along its view direction from the world origin. The near and
    // far planes and the layer distances are all offsets from this value.
    const float along = p.x * forward.x + p.y * forward.y + p.z * forward.z;
    // Near and far are rebuilt from the clip distances. Looking along +Z from z = 10 with near 0.3
    // and far 100, the planes lie at z = 10.3 and z = 110. With an explicitly set view matrix, the
    // planes extracted from the culling matrix stay.
    if (m_ImplicitWorldToCamera)
    {
        parameters.planes[4] = Plane(forward, -along - m_NearClip);
        parameters.planes[5] = Plane(forward * -1.0f, along + m_FarClip);
    }
    parameters.layerMask = m_CullingMask.m_Bits;
    // Planar layer limits are absolute positions along the view direction: with along at 10, a
    // layer distance of 50 gives 60, and 0 means the far clip. Spherical limits are copied as
    // plain distances, a 0 included, so readers need cullingType to tell the two forms apart.
    if (!m_LayerCullSpherical)
    {
        for (int32_t i = 0; i < 32; ++i)
            parameters.layerFarDistances[i] =
                along + (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip);
        parameters.cullingType = 1;
    }
    else
    {
        for (int32_t i = 0; i < 32; ++i)
            parameters.layerFarDistances[i] = m_LayerCullDistances[i];
        parameters.cullingType = 2;
    }
    parameters.renderingPath = CalculateRenderingPath();
    parameters.cullLights = (request.flags & kCullLights) != 0;
    parameters.useOcclusion = false;
    parameters.cullingCallback = request.cullingCallback;
    parameters.cullingCallbackData = request.cullingCallbackData;

    ICameraSceneService& renderers = CameraScene();
    renderers.UpdateRenderers();
    // Every source is emptied first, so an output used before cannot keep node pointers from its
    // last cull where FillSources sets nothing.
    for (SceneNodeList& source : parameters.sources)
        source = SceneNodeList();
    GetCullingScene().FillSources(parameters);
    renderers.ComputeLODMasks(parameters);
    // Script-owned culling groups learn what this camera sees (their events
    // run scripts before the scene is culled).
    CameraCullingGroupsServiceSlot().Get().CullCullingGroups(parameters);
    // Scripts run by this cull ("OnWillRenderObject") may add intermediate
    // renderers, which moves the lists' storage: the cull and everything that
    // reads its output use copies of the lists as they stand now.
    output.SnapshotIntermediateRenderers(kSourceGlobalIntermediate, GetGlobalIntermediateRenderers());
    output.SnapshotIntermediateRenderers(kSourceCameraIntermediate, *m_IntermediateRenderers);
    // Emptied for a reused output, with room for the case that the whole source is visible.
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
    {
        output.visible[s].Clear();
        output.visible[s].Reserve(static_cast<size_t>(parameters.sources[s].count));
    }

    // A shader given with the request wins over the one set on the camera. The request carries its
    // tag as an interned number, the camera as text, so only the second is interned here.
    if (request.replacementShader != nullptr)
    {
        output.replacementShader = request.replacementShader;
        output.replacementTag = request.replacementTag;
    }
    else if (Shader* replacement = GetReplacementShader())
    {
        output.replacementShader = replacement;
        output.replacementTag = ShaderTagRegistry::Intern(m_ReplacementTag.c_str());
    }

    ILightCullingService& lightCulling = LightCullingServiceSlot().Get();
    if (parameters.cullLights)
        lightCulling.PrepareShadowCulling(*this, output, m_FarClip);

    // The jobs are chained: renderer callbacks are scheduled after the scene culling whose lists
    // they take, and light culling comes last. Their sync points live in the output, which must
    // outlive the jobs.
    ScheduleSceneCulling(parameters, output.visible, output.cullingSync);
    ScheduleVisibleRendererCallbacks(output);
    if (parameters.cullLights)
    {
        // Light-culling callbacks (the particle module's) read what the
        // visible-renderer callbacks wrote.
        if (GetEngineCallbacks().LightCulling.GetCount() != 0)
            WaitJobSyncPoint(output.callbackSync);
        ScheduleLightCulling(*this, output);
    }
    // The CullingDone listeners below get raw pointers and counts of the visible lists, so the
    // jobs filling them must be finished.
    WaitJobSyncPoint(output.cullingSync);
    // The visibility messages below run scripts: no job reads the nodes then.
    WaitJobSyncPoint(output.callbackSync);
    {
        // The culling scene turns the lists into became-visible notifications.
        CullingResults results;
        results.staticVisible = output.visible[kSourceStaticScene].data();
        results.staticCount = static_cast<int32_t>(output.visible[kSourceStaticScene].size());
        results.dynamicVisible = output.visible[kSourceDynamicScene].data();
        results.dynamicCount = static_cast<int32_t>(output.visible[kSourceDynamicScene].size());
        GetEngineCallbacks().CullingDone.Invoke(&results, nullptr);
    }
    DispatchWillRenderObject(output);
    // A renderer those messages destroyed keeps its node until the scene
    // applies its pending changes; nothing of this frame may reach it.
    DropRemovedVisibleNodes(output);
    // Destroyed by its own visibility messages: the cull ends with output.done unset, so nothing
    // is rendered from it.
    if (!IsRegistered())
    {
        m_IsCulling = false;
        return;
    }
    // Updated a second time because the OnWillRenderObject scripts may have changed renderers
    // since the first update.
    CameraScene().UpdateRenderers();
    for (int32_t type = 0; type < 10; ++type)
        if (!output.visibleByType[type].empty())
            RunVisibleRendererCallbacks(type, output.visibleByType[type].data(), output.visibleByType[type].size(),
                                        *this);
    // Set only after all the steps above have run; Render refuses an output without it.
    output.done = true;
    m_IsCulling = false;
}

// Adds no flag for disabled cameras, so with extraFlags 0, as the registry's passes use it, a
// camera switched off by its OnPreCull is not culled.
void Camera::CullWithFlags(Camera& camera, CameraCullingOutput& output, uint32_t extraFlags)
{
    CameraCullingRequest request;
    request.camera = &camera;
    request.flags = extraFlags | kCullLights | (camera.m_OcclusionCulling ? kCullUseOcclusion : 0u);
    camera.Cull(request, output);
}

// Also the entry for standalone renders without a replacement. With a null shader the tag becomes
// 0, and Cull falls back to the camera's own replacement shader if it has one.
void Camera::CullWithReplacement(Camera& camera, Shader* shader, const char* tag, CameraCullingOutput& output)
{
    CameraCullingRequest request;
    request.camera = &camera;
    request.flags = kCullEvenIfDisabled | kCullLights | (camera.m_OcclusionCulling ? kCullUseOcclusion : 0u);
    request.replacementShader = shader;
    request.replacementTag = shader != nullptr && tag != nullptr ? ShaderTagRegistry::Intern(tag) : 0;
    camera.Cull(request, output);
}

// ---- Rendering ----

void Camera::DefaultPerformRenderFunction::Perform(Camera* camera, int32_t renderingPath, CameraCullingOutput* output)
{
    if (camera == nullptr || output == nullptr)
        return;
    // The path was worked out during the cull, so a script that changes the setting afterwards
    // affects the next cull, not this render.
    RunRenderPath(camera->GetRenderLoop(), renderingPath, *output, false);
}

Camera::DefaultPerformRenderFunction& Camera::DefaultPerformRenderFunction::Instance()
{
    // Constructed on first use and shared by all cameras; Perform works only on its arguments.
    static DefaultPerformRenderFunction s_Instance;
    return s_Instance;
}

// Draws one culled camera: pre-render messages, depth textures, target setup, the render loop,
// post-render messages, halos and flares, image effects, GUI layer, cleanup. Any message may
// destroy the camera, so the local destroyed flag decides which later steps still run, while the
// entry guard keeps the members readable to the end.
void Camera::Render(CameraCullingOutput& output, const CameraMatrices* matrices, uint32_t renderFlags,
                    PerformRenderFunction* perform)
{
    CameraEntryGuard guard(*this);
    if (!IsValidToRender() || !output.done)
        return;
    // Reached when a script renders this same camera from one of its own messages. A second run
    // would reuse the render loop and target that the outer one is still working with.
    if (m_IsRendering)
    {
        EngineLog("Attempting to render from a camera that is currently rendering. Create a copy of the camera "
                  "(Camera.CopyFrom) if you wish to do this.",
                  0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    GfxDevice* device = CurrentGfxDevice();
    // Render does not end a frame it begins. StandaloneRender opens its own beforehand and so
    // knows which frame to close.
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrame();
    m_IsRendering = true;
    ++s_CamerasRendering;
    GetEngineCallbacks().CameraRenderBegin.Invoke(this);

    if ((renderFlags & kRenderFlagReplacement) == 0)
    {
        // The output holds pointers to scene nodes, so removals caused by the pre-render scripts
        // are deferred until the messages are done.
        SetSceneIterating(true);
        const uint32_t hideFlags = GetHideFlags();
        SetHideFlags(hideFlags | kCameraRenderHideFlag);
        const RenderTextureID target = m_CurrentTarget;
        SendCameraMessage(*this, kOnPreRender);
        if (IsRegistered())
            FireCameraScriptCallbacks(*this, &ScriptingClassCache::cameraFireOnPreRender);
        SetSceneIterating(false);
        if (!IsRegistered())
        {
            // Each return past this point must lower both the flag and the counter: a flag left up
            // blocks the camera for good, and a counter left up keeps ProcessPendingFixups from
            // running.
            m_IsRendering = false;
            --s_CamerasRendering;
            // Jobs may still be using the output, which belongs to the caller and may go away once
            // this returns.
            output.WaitForJobs();
            return;
        }
        // A script gave the camera another target, so the viewport is set again to match.
        if (m_CurrentTarget != target)
            SetViewport();
        // Reads the flags again instead of writing the saved ones back, which keeps a script's own
        // change: 1 becomes 65, a script adds 2 for 67, and 3 remains.
        if ((hideFlags & kCameraRenderHideFlag) == 0)
            SetHideFlags(GetHideFlags() & ~kCameraRenderHideFlag);
    }
    if (!IsValidToRender())
    {
        EngineLog("After executing OnPreRender callback Camera is no longer valid to render.", 0, __FILE__, __LINE__,
                  kLogModeWarning, GetInstanceID());
        m_IsRendering = false;
        --s_CamerasRendering;
        return;
    }

    UpdateRenderersBeforeRendering();
    // The result is not used here; the PeekSharedScene calls below read the scene afterwards.
    output.GetSharedScene();
    // Taken after the messages, so a move made in OnPreRender shows in this frame unless the
    // caller gave its own matrices.
    const CameraMatrices cameraMatrices = matrices != nullptr ? *matrices : GetCameraMatrices();
    // The depth textures are drawn while the target is the camera's own; the stack's target,
    // possibly an intermediate texture, replaces it only further down.
    m_CurrentTarget = m_TargetTexture;
    if (SharedRendererScene* scene = output.PeekSharedScene())
        if (PassApplyContext* global = GetGlobalPassApplyContext())
            RenderDepthTextures(output, *scene, *global);

    CameraRegistry* registry = GetCameraRegistry();
    // A render pipeline of the scripts renders the camera in place of the
    // built-in loops, halos, flares and image effects.
    const bool scripted = IsScriptableRenderPipelineActive();
    if (scripted)
    {
        // The pipeline takes an array of cameras, so this one goes over as an array of length one.
        Camera* self = this;
        RenderCamerasWithScriptablePipeline(&self, 1);
    }
    CameraStackState* stack = registry != nullptr ? registry->GetCurrentStack() : nullptr;
    if (stack != nullptr && !scripted)
        m_CurrentTarget = stack->GetTarget();
    if (!scripted)
        SetupRender(cameraMatrices, renderFlags);
    bool destroyed = scripted && !IsRegistered();
    if (!scripted && IsValidToRender())
    {
        // The context lives until CleanupAfterRendering releases it, so the image effects below
        // can still use it.
        RenderLoopContext::Create(*this, output.PeekSharedScene(), *m_RenderLoop);
        // A stack drawing through its intermediate texture starts from what
        // the final target holds when its first camera clears no colour.
        if (stack != nullptr && stack->GetFirstCamera() == this &&
            stack->GetTargetType() == kCameraTargetIntermediate &&
            (m_ClearFlags == kClearDepthOnly || m_ClearFlags == kClearNothing))
            CopyExistingTargetContent();
        // Without a function nothing is drawn, yet the post-render messages still go out.
        if (perform != nullptr)
            perform->Perform(this, output.parameters.renderingPath, &output);
        if ((renderFlags & kRenderFlagReplacement) == 0)
        {
            SendCameraMessage(*this, kOnPostRender);
            if (IsRegistered())
                FireCameraScriptCallbacks(*this, &ScriptingClassCache::cameraFireOnPostRender);
            destroyed = !IsRegistered();
        }
        if (device != nullptr)
            device->SetInvertWinding(false);
        // Variants found unusable while drawing are pruned before the next
        // camera draws with them.
        if (s_CamerasRendering == 1)
            Shader::ProcessPendingFixups();
    }
    // Enabled is asked again because OnPostRender may have switched the camera off. In that case
    // halos, flares and image effects are skipped, unless the caller renders regardless of the
    // switch.
    if (!scripted && !destroyed && ((renderFlags & kRenderFlagEvenIfDisabled) != 0 || GetEnabled()))
    {
        // A replacement shader, whether from the request or from the camera itself, leaves out
        // halos, flares and the render-object callbacks; image effects still run.
        if (output.replacementShader == nullptr)
        {
            HalosAndFlaresServiceSlot().Get().Draw(*this, output);
            if (registry != nullptr)
                registry->InvokeRenderObjectCallbacks();
            destroyed = !IsRegistered();
        }
        if (!destroyed)
            RenderLoopImageEffects(*m_RenderLoop, false);
        if (!destroyed && (renderFlags & kRenderFlagReplacement) == 0)
        {
            GITextureViewerServiceSlot().Get().DrawForCamera(*this);
            destroyed = !IsRegistered();
        }
    }
    // Grabs live for one camera's rendering.
    ReleaseGrabTextures();
    // Back to the camera's own target, so nothing later mistakes the stack's intermediate texture
    // for it.
    m_CurrentTarget = m_TargetTexture;
    m_IsRendering = false;
    --s_CamerasRendering;
    // Drawn after the rendering flag is lowered, and after a scripted pipeline's render too.
    // Replacement renders have no GUI layer.
    if (!destroyed && ((renderFlags & kRenderFlagEvenIfDisabled) != 0 || GetEnabled()) &&
        (renderFlags & kRenderFlagReplacement) == 0)
        RenderGUILayer();
    if (!destroyed)
        CameraEventsServiceSlot().Get().Execute(*this, 20, nullptr);
    // The jobs must end before the cleanup, which releases the loop context and the shadow and
    // depth textures. Both steps also run for a destroyed camera, whose resources still have to go
    // back.
    output.WaitForJobs();
    CleanupAfterRendering(&output);
}

void Camera::RenderGUILayer()
{
    GameObject* gameObject = GetGameObject();
    auto* layer = gameObject != nullptr
                      ? static_cast<GUILayer*>(gameObject->FindComponentOfType(GUILayer::GetClassInfoStatic()))
                      : nullptr;
    PassApplyContext* context = GetGlobalPassApplyContext();
    // The layer must sit on the camera's own game object and be enabled. It is given the camera's
    // culling mask and pixel rectangle.
    if (layer != nullptr && layer->GetEnabled() && context != nullptr)
        layer->Render(GetCullingMask(), *context, GetPixelRect());
}

// Points the device and the shader globals at this camera. RestoreRenderState calls it as well,
// with no flags, to put back the camera around a nested render without moving the viewport.
void Camera::SetupRender(const CameraMatrices& matrices, uint32_t renderFlags)
{
    // The current target is what the camera draws into: its target texture,
    // its stack's intermediate texture or the back buffer. Binding it only
    // when another is active keeps the viewport a caller set.
    if (GetActiveRenderTextureID() != m_CurrentTarget)
        SetActiveRenderTextureID(m_CurrentTarget);
    RenderTextureInfo info;
    // The back buffer, target 0, never counts as high dynamic range, nor does a texture that does
    // not resolve.
    m_RendersHDR =
        m_CurrentTarget != 0 && GetRenderTextureInfo(m_CurrentTarget, info) && IsFloatColorFormat(info.colorFormat);
    // Shaders pick their high-dynamic-range variants from the target drawn into.
    if (PassApplyContext* global = GetGlobalPassApplyContext())
    {
        // Interned once and then reused. The keyword is reset as well as set, since it is global
        // and would otherwise carry over from the camera drawn before.
        static const int32_t s_HDRKeyword = ShaderKeywordRegistry::Intern("VELTO_HDR_ON");
        if (m_RendersHDR)
            global->keywords.Set(s_HDRKeyword);
        else
            global->keywords.Reset(s_HDRKeyword);
    }
    if ((renderFlags & kRenderFlagSetViewport) != 0)
        SetViewport();
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    device->StoreProjection(matrices.projection);
    device->StoreViewTransform(matrices.worldToCamera);
    // Comes after both stores, as it combines the projection and view just stored.
    device->UpdateViewProjectionMatrices();
    SetCameraShaderGlobals(*device, matrices);
    CameraQualityServiceSlot().Get().SetBillboardCameraParams(*device, matrices.worldToCamera, matrices.position);
}

void Camera::SetViewport()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    Rectf rect = GetPixelRect();
    RenderTextureInfo info;
    // An intermediate texture is drawn whole; the stack's last camera places
    // it into the final target.
    if (m_CurrentTarget != 0 && m_CurrentTarget != m_TargetTexture && GetRenderTextureInfo(m_CurrentTarget, info))
        rect = Rectf(0.0f, 0.0f, static_cast<float>(info.width), static_cast<float>(info.height));
    // Rounded before the conversion, which would otherwise cut fractions off.
    device->SetViewport(ToGfxRect(RoundRectToPixels(rect)));
}

// Clears only the camera's rectangle of the current target. The caller may ask for colour alone,
// in which case a mode that does not clear colour ends up clearing nothing.
void Camera::Clear(bool colorOnly)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    // Looked up only in skybox mode. Without a material that mode acts as a solid colour clear, so
    // the background colour is still needed.
    Material* skybox = m_ClearFlags == kClearSkybox ? SkyboxServiceSlot().Get().SkyboxMaterial(*this) : nullptr;
    uint32_t kind = m_ClearFlags;
    ColorRGBAf color = m_BackGroundColor;
    if (m_ClearFlags == kClearSkybox && skybox != nullptr)
    {
        color = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    else if (QueryActiveColorSpace() == 1)
    {
        // In linear colour space the background colour is decoded channel by channel; alpha is not
        // a colour value and stays as it is.
        color.r = LinearChannel(color.r);
        color.g = LinearChannel(color.g);
        color.b = LinearChannel(color.b);
    }
    uint32_t bits = 0;
    switch (kind)
    {
    case kClearSkybox:
        // Bit 1 is colour, and 6 is the rest of 7. A skybox covers the whole background, so its
        // colour clear is left out; without a material, 7 clears colour too.
        bits = skybox != nullptr ? 6u : 7u;
        break;
    case kClearSolidColor:
        bits = 7u;
        break;
    case kClearDepthOnly:
        bits = 6u;
        break;
    default:
        // A camera that clears nothing leaves here, before the scissor is touched.
        return;
    }
    if (colorOnly)
        bits &= 1u;
    Rectf rect = GetPixelRect();
    RenderTextureInfo info;
    if (m_CurrentTarget != 0 && m_CurrentTarget != m_TargetTexture && GetRenderTextureInfo(m_CurrentTarget, info))
        rect = Rectf(0.0f, 0.0f, static_cast<float>(info.width), static_cast<float>(info.height));
    // The scissor keeps the clear inside this camera's rectangle, so cameras sharing a target do
    // not wipe each other. It is switched off afterwards, not put back to what it was.
    device->SetScissorRect(ToGfxRect(RoundRectToPixels(rect)));
    device->Clear(bits, color, 1.0f, 0);
    device->DisableScissor();
}

void Camera::CopyExistingTargetContent()
{
    // A target texture that no longer resolves counts as the back buffer.
    const RenderTextureID source = RenderTextureResolves(m_TargetTexture) ? m_TargetTexture : 0;
    // When the camera draws straight into the final target, what it holds is already in place and
    // there is nothing to copy.
    if (m_CurrentTarget == 0 || m_CurrentTarget == source)
        return;
    const RenderTextureID previous = GetActiveRenderTextureID();
    if (source == 0)
    {
        // The back buffer: grab the camera's rectangle of the screen.
        const Rectf rect = RoundRectToPixels(GetPixelRect());
        CameraRenderTextures().GrabScreen(m_CurrentTarget, static_cast<int32_t>(rect.x), static_cast<int32_t>(rect.y),
                                          static_cast<int32_t>(rect.width), static_cast<int32_t>(rect.height));
    }
    else
    {
        CopyTextureWithBlit(source, m_CurrentTarget, 0);
    }
    // The copy may leave another target active, so the one SetupRender bound is put back before
    // the loop draws.
    SetActiveRenderTextureID(previous);
}

void Camera::RenderSkybox()
{
    ICameraEventsService& events = CameraEventsServiceSlot().Get();
    // The events on either side of the skybox fire for every clear mode, so work attached to them
    // runs even when no skybox is drawn.
    events.Execute(*this, 14, nullptr);
    if (m_ClearFlags == kClearSkybox)
    {
        ISkyboxService& skybox = SkyboxServiceSlot().Get();
        if (skybox.SkyboxMaterial(*this) != nullptr)
            skybox.DrawSkybox(*this);
    }
    events.Execute(*this, 15, nullptr);
}

void Camera::CleanupAfterRendering(CameraCullingOutput* /*output*/)
{
    // Pairs with the context Render created, but is also reached when none was, for example after
    // a scripted pipeline's render.
    if (m_RenderLoop != nullptr)
        RenderLoop::ReleaseContext(*m_RenderLoop);
    // The lights' shadow maps and the depth textures of this render go back
    // to the pool.
    m_ShadowCache->Clear();
    ReleaseDepthTextures();
    CameraEventsServiceSlot().Get().CleanupAfterRendering(*this);
}

// Takes down everything a nested render may overwrite, for RestoreRenderState to put back. Without
// a device, registry or global context, the matching part of the record is left as it was.
void SaveRenderState(SavedRenderState& saved)
{
    if (GfxDevice* device = CurrentGfxDevice())
    {
        saved.viewport = device->GetViewport();
        saved.scissorEnabled = device->IsScissorEnabled();
        saved.scissor = device->GetScissorRect();
        saved.sRGBWrite = device->GetSRGBWrite();
        saved.world = device->GetWorldMatrix();
        saved.view = device->GetViewMatrix();
        saved.projection = device->GetProjectionMatrix();
    }
    saved.activeTexture = GetActiveRenderTextureID();
    if (CameraRegistry* registry = GetCameraRegistry())
    {
        // By ID, so a camera destroyed by the nested render resolves to null on restore instead of
        // leaving a dangling pointer.
        saved.currentCamera = registry->GetCurrentCameraID();
        saved.currentStack = registry->GetCurrentStack();
    }
    // The render publishes and then releases its own depth textures; the
    // camera around it keeps drawing with its own.
    if (PassApplyContext* global = GetGlobalPassApplyContext(); global != nullptr && global->globalSheet != nullptr)
        for (int32_t i = 0; i < 2; ++i)
        {
            const int32_t offset =
                global->globalSheet->FindTextureValueOffset(FastPropertyName(kSavedDepthTextureNames[i]));
            // A negative offset means the sheet has no such texture; the flag then tells the
            // restore to leave that name alone.
            saved.hasDepthTexture[i] = offset >= 0;
            if (offset >= 0)
                saved.depthTextures[i] = global->globalSheet->GetTextureValue(offset);
        }
}

// The order matters: the previous camera is set up first, which rebuilds its shader globals but
// also rebinds its target and matrices, and the saved values are then written over that.
void RestoreRenderState(const SavedRenderState& saved)
{
    CameraRegistry* registry = GetCameraRegistry();
    if (registry != nullptr)
        registry->SetCurrentCameraID(saved.currentCamera, saved.currentStack);
    if (Camera* previous = registry != nullptr ? registry->GetCurrentCamera() : nullptr)
        previous->SetupRender(previous->GetCameraMatrices(), 0);
    // After SetupRender, which may have bound the camera's own target, and before the viewport,
    // which binding a target can change.
    SetActiveRenderTextureID(saved.activeTexture);
    if (GfxDevice* device = CurrentGfxDevice())
    {
        device->SetSRGBWrite(saved.sRGBWrite);
        device->SetViewport(saved.viewport);
        if (saved.scissorEnabled)
            device->SetScissorRect(saved.scissor);
        else
            device->DisableScissor();
        device->StoreProjection(saved.projection);
        device->StoreViewTransform(saved.view);
        device->StoreWorldTransform(saved.world);
        // The combined matrix is rebuilt last, from the projection and view just put back.
        device->UpdateViewProjectionMatrices();
    }
    if (PassApplyContext* global = GetGlobalPassApplyContext(); global != nullptr && global->globalSheet != nullptr)
        for (int32_t i = 0; i < 2; ++i)
            if (saved.hasDepthTexture[i])
                global->globalSheet->SetTextureValue(FastPropertyName(kSavedDepthTextureNames[i]),
                                                     saved.depthTextures[i]);
}

// Culls and renders one camera outside the registry's passes, even when it is disabled. Unless the
// standalone flag is given, the state around it is saved and restored, so a script can call this
// in the middle of another camera's render.
void Camera::StandaloneRender(uint32_t renderFlags, Shader* replacement, const char* tag,
                              PerformRenderFunction* perform)
{
    CameraEntryGuard guard(*this);
    UpdateRenderersBeforeRendering();
    GfxDevice* device = CurrentGfxDevice();
    const bool saveState = (renderFlags & kRenderFlagStandalone) == 0;
    SavedRenderState saved;
    if (saveState)
        SaveRenderState(saved);
    {
        // The scope closes before RestoreRenderState runs, so the restored stack pointer is not
        // overwritten when this temporary stack goes away.
        CameraStackScope stack(*this);
        // An aspect that was not set explicitly is worked out again before the cull reads the
        // matrices.
        if (m_ImplicitAspect)
            ResetAspect();
        RunCanvasHooksBeforeCulling(*this);
        CameraCullingOutput output;
        CullWithReplacement(*this, replacement, tag, output);
        bool begunFrame = false;
        if (device != nullptr && !device->IsInsideFrame())
        {
            device->BeginFrame();
            // Remembered so that only a frame begun here is ended here; inside another camera's
            // render the outer frame stays open.
            begunFrame = true;
        }
        if (device != nullptr && !device->IsValidState())
        {
            if (begunFrame)
                device->EndFrame();
            return;
        }
        // The cull's messages may have destroyed the camera. The guard keeps the object alive, but
        // it must not be drawn.
        if (IsRegistered())
        {
            UpdateVelocity();
            Render(output, nullptr, renderFlags | kRenderFlagEvenIfDisabled | (replacement != nullptr ? 64u : 0u),
                   perform);
        }
        // Asked again after Render, whose messages may also destroy the camera. Intermediate
        // renderers last for one render, so a surviving camera's list is emptied.
        if (IsRegistered())
            m_IntermediateRenderers->Clear(0);
        if (begunFrame && device != nullptr)
            device->EndFrame();
    }
    if (saveState)
        RestoreRenderState(saved);
}
