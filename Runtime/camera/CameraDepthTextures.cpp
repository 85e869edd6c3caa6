// A camera's render target and its two built-in screen-sized textures: the
// depth texture and the depth-normals texture, rendered before the camera's
// rendering path and published to shaders. Main thread.
#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/CameraShadowCache.h"
#include "Runtime/camera/CameraStack.h"
#include "Runtime/camera/DepthPass.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/camera/ShadowsService.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/math/Color.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderKeywords.h"

namespace
{
constexpr int32_t kDepthTextureDimension2D = 2;
constexpr uint32_t kDepthTextureBit = 1u << 0;
constexpr uint32_t kDepthNormalsTextureBit = 1u << 1;

// Interned on the first call and kept, so later cameras reuse the same keyword index without
// another lookup by name.
int32_t SoftParticlesKeyword()
{
    static const int32_t s_Keyword = ShaderKeywordRegistry::Intern("SOFTPARTICLES_ON");
    return s_Keyword;
}

// Binds the texture under two global names, the built-in one and its "Last" twin. Without a global
// sheet, or when the ID no longer resolves, both names keep what they had.
void PublishGlobalTexture(PassApplyContext& global, const char* name, const char* lastName, RenderTextureID texture)
{
    RenderTextureInfo info;
    if (global.globalSheet == nullptr || !GetRenderTextureInfo(texture, info))
        return;
    global.globalSheet->SetTextureByID(FastPropertyName(name), info.textureID, kDepthTextureDimension2D, 0);
    global.globalSheet->SetTextureByID(FastPropertyName(lastName), info.textureID, kDepthTextureDimension2D, 0);
}

// Takes a camera-sized temporary, names it, makes it active and clears it.
RenderTextureID BeginBuiltinTexture(const char* name, int32_t colorFormat, const ColorRGBAf& clear)
{
    // Width and height of -1 ask the pool for a camera-sized texture. On failure the function
    // returns 0 before touching the active target, so the caller can stop with nothing to undo.
    RenderTextureDesc desc;
    desc.width = -1;
    desc.height = -1;
    desc.depthFormat = 2;
    desc.colorFormat = colorFormat;
    desc.antiAliasing = 1;
    desc.readWrite = 1;
    desc.dimension = kDepthTextureDimension2D;
    desc.name = name;
    const RenderTextureID texture = CameraRenderTextures().GetTemporary(desc);
    if (texture == 0)
        return 0;
    CameraRenderTextures().SetFilterMode(texture, 0);
    // Must come before the clear, which works on whatever target is active at that moment.
    SetActiveRenderTextureID(texture);
    if (GfxDevice* device = CurrentGfxDevice())
        device->Clear(7u, clear, 1.0f, 0);
    return texture;
}

// Turns an ID from AllCameraIDs back into a camera, or null when the object is gone or is no
// camera. The walks below hold IDs instead of pointers, so a camera destroyed on the way is
// skipped.
Camera* ResolveCamera(InstanceID id)
{
    Object* object = FindInstanceIDInMemory(id);
    return IsDerivedFrom<Camera>(object) ? static_cast<Camera*>(object) : nullptr;
}

// The IDs first: detaching may send the camera between the registry's
// lists, and the list of all cameras must not change under the walk.
std::vector<InstanceID> AllCameraIDs()
{
    std::vector<InstanceID> ids;
    for (Camera* camera : Camera::GetAllCameras())
        ids.push_back(camera->GetInstanceID());
    return ids;
}
} // namespace

// Resolves the texture to one colour and one depth surface and hands them to SetTargetBuffers. ID
// 0 means the screen and takes the device's back buffers. A non-zero ID without surfaces still
// becomes the target, with null surfaces. The ID is also passed as buffer texture 0, which the
// screen test there reads.
void Camera::SetTargetTexture(RenderTextureID texture)
{
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    if (texture == 0 || !CameraRenderTextures().GetSurfaces(texture, color, depth))
    {
        GfxDevice* device = CurrentGfxDevice();
        if (texture == 0 && device != nullptr)
        {
            color = device->GetBackBufferColorSurface();
            depth = device->GetBackBufferDepthSurface();
        }
    }
    SetTargetBuffers(texture, 1, &color, depth, &texture);
}

void Camera::SetTargetBuffers(RenderTextureID texture, int32_t count, RenderSurfaceBase* const* colors,
                              RenderSurfaceBase* depth, const RenderTextureID* bufferTextures)
{
    // A count of 0 becomes 1 and 12 becomes 8, so colors must hold at least one entry even when
    // the caller passes 0.
    count = std::clamp(count, 1, 8);
    if (texture == m_TargetTexture)
    {
        // A non-zero ID identifies its surfaces, so the same ID means no change. ID 0 is shared by
        // the back buffer and by loose buffers, so there the count and each surface are compared.
        if (texture != 0)
            return;
        bool same = count == m_ColorSurfaceCount && depth == m_DepthSurface;
        for (int32_t i = 0; same && i < count; ++i)
            same = colors[i] == m_ColorSurfaces[i];
        if (same)
            return;
    }
    // Both answers describe the state before the change and must be taken before the members are
    // overwritten. A camera not added to the manager gets a null registry and only has its own
    // members updated.
    CameraRegistry* registry = IsAddedToManager() ? GetCameraRegistry() : nullptr;
    const bool current = registry != nullptr && registry->GetCurrentCamera() == this;
    const bool wasScreen = !RenderTextureResolves(m_TargetTexture) && m_BufferTextures[0] == 0;

    // Shadow results cached for the old target are not this target's.
    m_ShadowCache->Clear();
    m_TargetTexture = texture;
    // The current target is what rendering uses now and falls back to 0 when the ID does not
    // resolve, while m_TargetTexture keeps the ID that was asked for.
    m_CurrentTarget = RenderTextureResolves(texture) ? texture : 0;
    for (int32_t i = 0; i < 8; ++i)
    {
        // Slots past the count are cleared, so going from four buffers to one leaves no old
        // surface pointers in slots 1 to 3.
        m_ColorSurfaces[i] = i < count ? colors[i] : nullptr;
        m_BufferTextures[i] = i < count && bufferTextures != nullptr ? bufferTextures[i] : 0;
    }
    m_ColorSurfaceCount = count;
    m_DepthSurface = depth;
    if (m_ImplicitAspect)
        ResetAspect();

    if (registry == nullptr)
        return;
    // Adding the camera again lets the registry file it by its new target. Only the current camera
    // moving between two off-screen targets stays in place: from texture 5 to 9 just the running
    // stack's target is updated, while from 5 to 0 nowScreen is true and the camera is removed and
    // added.
    const bool nowScreen = texture == 0 && m_BufferTextures[0] == 0;
    if (!current || wasScreen || nowScreen)
    {
        registry->RemoveCamera(this);
        registry->AddCamera(this);
    }
    else if (CameraStackState* stack = registry->GetCurrentStack())
    {
        stack->SetTargetTexture(texture);
    }
}

// Drops each camera's pointers to a surface about to go away. It changes members directly and
// leaves m_TargetTexture and the registry alone; DetachReleasedTargetTexture does the full switch
// to the screen.
void Camera::DetachReleasedRenderSurface(RenderSurfaceBase* surface, RenderTextureID texture)
{
    for (InstanceID id : AllCameraIDs())
    {
        Camera* camera = ResolveCamera(id);
        if (camera == nullptr)
            continue;
        const bool target = texture != 0 && texture == camera->m_TargetTexture;
        const bool currentTarget = camera->m_CurrentTarget != 0 && camera->m_CurrentTarget == texture;
        // The null check matters: a camera without a depth surface holds null there and would
        // otherwise match a null argument.
        bool surfaceUsed = surface != nullptr && surface == camera->m_DepthSurface;
        for (int32_t i = 0; !surfaceUsed && surface != nullptr && i < camera->m_ColorSurfaceCount; ++i)
            surfaceUsed = camera->m_ColorSurfaces[i] == surface;
        if (surfaceUsed || target)
        {
            camera->m_ColorSurfaces[0] = nullptr;
            camera->m_DepthSurface = nullptr;
            camera->m_ColorSurfaceCount = 1;
        }
        if (currentTarget)
            camera->m_CurrentTarget = 0;
        // Logged only for loose buffers, where the target texture is 0. A camera that targets the
        // texture by ID gets its message from DetachReleasedTargetTexture.
        if (surfaceUsed && camera->m_TargetTexture == 0 && camera->GetEnabled())
            EngineLog("Releasing render texture whose render buffer is set as Camera's target buffer with "
                      "Camera.SetTargetBuffers!",
                      0, __FILE__, __LINE__, kLogModeError, camera->GetInstanceID());
    }
}

void Camera::DetachReleasedTargetTexture(RenderTextureID texture)
{
    // ID 0 is the screen; without this return every camera that draws to the screen would match
    // below.
    if (texture == 0)
        return;
    for (InstanceID id : AllCameraIDs())
    {
        Camera* camera = ResolveCamera(id);
        if (camera == nullptr || camera->m_TargetTexture != texture)
            continue;
        camera->SetTargetTexture(0);
        // Setting the target may have sent messages: look the camera up again.
        camera = ResolveCamera(id);
        if (camera != nullptr && camera->GetEnabled())
            EngineLog("Releasing render texture that is set as Camera.targetTexture!", 0, __FILE__, __LINE__,
                      kLogModeError, id);
    }
}

// Works out which of the two textures this camera needs, sets the soft particle keyword to match,
// then renders them. The wanted set starts from the camera's own mode, and the rendering path and
// shadows add or remove bits.
void Camera::RenderDepthTextures(CameraCullingOutput& output, SharedRendererScene& scene, PassApplyContext& global)
{
    const int32_t softParticles = SoftParticlesKeyword();
    // Cleared first, so a value set earlier in this context does not carry over when soft
    // particles are unavailable here.
    global.keywords.Reset(softParticles);
    const bool softAvailable = !m_Orthographic && CameraQualityServiceSlot().Get().SoftParticles();
    const int32_t path = CalculateRenderingPath();
    const bool deferred = path == 2 || path == 3;
    // Set before the early return below, so a deferred camera has the keyword even when no texture
    // is rendered here.
    if (softAvailable && deferred)
        global.keywords.Set(softParticles);

    const GraphicsCaps& caps = GetGraphicsCaps();
    uint32_t mode = m_DepthTextureMode;
    if (deferred && !caps.deferredProvidesDepthTexture)
        mode |= kDepthTextureBit;
    if (!deferred)
    {
        // Screen-space shadows sample the depth texture.
        const GraphicsSettings* settings = GraphicsSettingsInstance();
        Shader* replacement = output.replacementShader;
        const ShaderLab::RuntimeShader* runtime = replacement != nullptr ? replacement->GetRuntime() : nullptr;
        // A replacement shader without lit paths does not call for the shadow depth texture; no
        // replacement at all counts as lit.
        const bool litReplacement = replacement == nullptr || (runtime != nullptr && runtime->m_LitPaths != 0);
        IShadowsService& shadows = ShadowsServiceSlot().Get();
        if (settings != nullptr && settings->GetActiveTierSettings().useCascadedShadowMaps && litReplacement &&
            settings->m_ScreenSpaceShadows.m_Mode != 0 && shadows.MainLightCastsShadows(output) &&
            shadows.ShadowsActive())
            mode |= kDepthTextureBit;
    }
    // On a deferred path the depth bit survives only if the path does not supply the texture
    // itself, and the normals bit never does. Mode 3 thus becomes 0 when the path provides depth,
    // and 1 when it does not.
    if ((mode & kDepthTextureBit) != 0 && deferred && caps.deferredProvidesDepthTexture)
        mode &= ~kDepthTextureBit;
    if (deferred)
        mode &= ~kDepthNormalsTextureBit;
    if (mode == 0 || !caps.renderTextureFormatSupported[1] || !IsValidToRender())
        return;
    if ((mode & kDepthTextureBit) != 0 && softAvailable)
        global.keywords.Set(softParticles);

    if ((mode & kDepthTextureBit) != 0)
        RenderDepthTexture(output, scene, global);
    if ((mode & kDepthNormalsTextureBit) != 0)
        RenderDepthNormalsTexture(output, scene, global);
    // Rendering the textures made them active, so on these three OpenGL renderers the camera's own
    // target is made active again.
    GfxDevice* device = CurrentGfxDevice();
    const int32_t renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore)
        SetActiveRenderTextureID(m_CurrentTarget);
}

namespace
{
struct BuiltinDepthTexture
{
    const char* name;
    int32_t colorFormat;
    ColorRGBAf clear;
    // Command buffers run at this camera event before the pass and the next
    // one after it.
    int32_t eventBefore;
    const char* global;
    const char* lastGlobal;
};

// Gives the previous texture back, takes and clears a new one, and draws
// the pass into it with the camera pointed at it meanwhile (over its whole
// size); then publishes it. The slot stays 0 when the pool has none.
template <typename TDraw>
void RenderBuiltinDepthTexture(Camera& camera, RenderTextureID& slot, const BuiltinDepthTexture& texture,
                               PassApplyContext& global, TDraw draw)
{
    // The release ignores 0, so the first use needs no special case. The slot is overwritten right
    // after, so the returned ID is not used again.
    ReleaseTemporaryRenderTexture(slot);
    slot = BeginBuiltinTexture(texture.name, texture.colorFormat, texture.clear);
    if (slot == 0)
        return;
    // Saved and put back at the end. SetupRender has to follow the switch, because it sets the
    // viewport for the target the camera has at that time.
    const RenderTextureID target = camera.GetCurrentTarget();
    camera.SetCurrentTarget(slot);
    camera.SetupRender(camera.GetCameraMatrices(), Camera::kRenderFlagSetViewport);
    RenderNodeQueue commandNodes(kMemTempJobAlloc);
    ICameraEventsService& events = CameraEventsServiceSlot().Get();
    events.Execute(camera, texture.eventBefore, &commandNodes);
    draw();
    if (GfxDevice* device = CurrentGfxDevice())
        device->SetInvertWinding(false);
    // Published before the second event, so command buffers that run there can already sample the
    // finished texture by its global name.
    PublishGlobalTexture(global, texture.global, texture.lastGlobal, slot);
    events.Execute(camera, texture.eventBefore + 1, &commandNodes);
    camera.SetCurrentTarget(target);
}
} // namespace

void Camera::RenderDepthTexture(CameraCullingOutput& output, SharedRendererScene& scene, PassApplyContext& global)
{
    static const BuiltinDepthTexture s_Depth{
        "Camera DepthTexture", 1, ColorRGBAf(1, 1, 1, 1), 0, "_CameraDepthTexture", "_LastCameraDepthTexture"};
    // The camera's replacement shader and tag go to the depth pass too, so depth is drawn with the
    // same selection as the cull's output.
    const ReplacementShaderSelection replacement{output.replacementShader, output.replacementTag};
    RenderBuiltinDepthTexture(*this, m_DepthTexture, s_Depth, global,
                              [&] { DepthPass::RenderScene(scene, *this, replacement, false, global); });
}

// Draws with the shader from the graphics settings, matched by the "RenderType" tag, and ignores
// the camera's own replacement. Without such a shader nothing is rendered or published.
void Camera::RenderDepthNormalsTexture(CameraCullingOutput&, SharedRendererScene& scene, PassApplyContext& global)
{
    const GraphicsSettings* settings = GraphicsSettingsInstance();
    Shader* shader = settings != nullptr && settings->m_DepthNormals.m_Mode != 0
                         ? settings->m_DepthNormals.m_Shader.ResolveChecked()
                         : nullptr;
    if (shader == nullptr)
        return;
    // The clear colour encodes a normal facing the camera at the far plane.
    static const BuiltinDepthTexture s_DepthNormals{
        "Camera DepthNormalsTexture",    0, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f), 2, "_CameraDepthNormalsTexture",
        "_LastCameraDepthNormalsTexture"};
    RenderBuiltinDepthTexture(*this, m_DepthNormalsTexture, s_DepthNormals, global,
                              [&] { ReplacementPass::RenderScene(scene, *this, shader, "RenderType", global); });
}

void Camera::ReleaseDepthTextures()
{
    ReleaseTemporaryRenderTexture(m_DepthTexture);
    ReleaseTemporaryRenderTexture(m_DepthNormalsTexture);
    // Zeroed so that a second call, or the next render into the slot, does not release the same
    // texture twice.
    m_DepthTexture = 0;
    m_DepthNormalsTexture = 0;
}

// ---- Built-in targets and native render-event callbacks ----

RenderTextureID GetBuiltinRenderTarget(const Camera* camera, int32_t type)
{
    // Type 2 depends on the camera alone and works outside a camera stack. The other types need a
    // current stack and give 0 without one.
    if (type == 2)
        return camera != nullptr ? camera->GetCurrentTarget() : 0;
    const CameraRegistry* registry = GetCameraRegistry();
    const CameraStackState* stack = registry != nullptr ? registry->GetCurrentStack() : nullptr;
    if (stack == nullptr)
        return 0;
    if (type == 1)
        return GetActiveRenderTextureID();
    return stack->GetBuiltinSlot(type);
}

// Duplicates are kept: an entry added twice runs twice, and one removal takes out both.
void Camera::AddRenderEventCallback(int32_t kind, RenderEventCallback callback, void* userData)
{
    if (callback != nullptr)
        m_RenderEventCallbacks.PushBack(RenderEventCallbackEntry{callback, userData, kind});
}

void Camera::RemoveRenderEventCallback(int32_t kind, RenderEventCallback callback, void* userData)
{
    // Walks from the end because Erase shifts later entries down; going forward, two equal
    // neighbours would leave the second one behind. An empty list ends the loop at once.
    for (size_t i = m_RenderEventCallbacks.size(); i-- > 0;)
    {
        const RenderEventCallbackEntry& entry = m_RenderEventCallbacks[i];
        if (entry.kind == kind && entry.callback == callback && entry.userData == userData)
            m_RenderEventCallbacks.Erase(i);
    }
}

void Camera::InvokeRenderEventCallbacks(int32_t kind)
{
    // The callbacks of the list as the call began, in order; one that an
    // earlier callback removed is skipped, one it added waits for the next
    // call.
    dynamic_array<RenderEventCallbackEntry> due(kMemTempAlloc);
    for (const RenderEventCallbackEntry& entry : m_RenderEventCallbacks)
        if (entry.kind == kind)
            due.PushBack(entry);
    for (const RenderEventCallbackEntry& entry : due)
    {
        // The live list is searched again before each call, since callbacks may change it. Entries
        // match by value, so one removed and added again meanwhile still runs.
        const bool listed = std::any_of(m_RenderEventCallbacks.begin(), m_RenderEventCallbacks.end(),
                                        [&](const RenderEventCallbackEntry& live) {
                                            return live.kind == entry.kind && live.callback == entry.callback &&
                                                   live.userData == entry.userData;
                                        });
        if (listed)
            entry.callback(*this, entry.userData);
    }
}
