/*
 * Groups cameras that draw to the same place into stacks, and decides for each stack whether it
 * draws straight to its target or through a shared intermediate texture. BuildCameraStacks
 * collects the cameras' needs as flags. CameraStackState takes a stack, or a single camera,
 * through Begin or BeginForCamera, settles the target type from those flags, and borrows pool
 * textures only when they are asked for. End gives them all back. CameraStackScope wraps this
 * around the render of one camera and restores the registry's previous camera and stack
 * afterwards.
 */
#include "Runtime/camera/CameraStack.h"

#include <cstdio>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellOwnerServices.h"

namespace
{
bool CameraStackTierUsesHDR()
{
    const GraphicsSettings* settings = GraphicsSettingsInstance();
    // Without a settings object the answer is no, which turns HDR off for every stack.
    return settings != nullptr && settings->GetActiveTierSettings().useHDR;
}

bool IsDepthOnlyFormat(int32_t format)
{
    return format == 1 || format == 3;
}

bool CameraIsDeferred(const Camera& camera)
{
    const int32_t path = camera.CalculateRenderingPath();
    return path == 2 || path == 3;
}

bool CameraEnabledAndActive(Camera& camera)
{
    GameObject* gameObject = camera.GetGameObject();
    return camera.GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy();
}
} // namespace

CameraTargetDescription CameraTargetDescription::Of(const Camera& camera)
{
    CameraTargetDescription description;
    description.viewport = camera.GetNormalizedViewportRect();
    // A target texture that no longer resolves counts as 0, so its camera groups with those
    // drawing to the back buffer.
    description.targetTexture = RenderTextureResolves(camera.GetTargetTexture()) ? camera.GetTargetTexture() : 0;
    for (int32_t i = 0; i < 8; ++i)
        description.colorSurfaces[i] = camera.GetColorSurface(i);
    description.depthSurface = camera.GetDepthSurface();
    description.targetDisplay = camera.GetTargetDisplay();
    description.explicitBufferCount = camera.GetExplicitBufferCount();
    return description;
}

bool CameraTargetDescription::operator==(const CameraTargetDescription& other) const
{
    if (!(viewport == other.viewport) || targetTexture != other.targetTexture || depthSurface != other.depthSurface ||
        targetDisplay != other.targetDisplay)
        return false;
    for (int32_t i = 0; i < 8; ++i)
        if (colorSurfaces[i] != other.colorSurfaces[i])
            return false;
    return true;
}

// Each camera is compared with the newest stack only, so the order of the IDs is kept and decides
// the grouping: targets A, A, B, A give three stacks, not two. IDs that don't resolve, and cameras
// that are disabled or inactive, are skipped and don't break a run.
void BuildCameraStacks(const dynamic_array<int32_t>& cameras, dynamic_array<CameraStack>& stacks)
{
    // The stacks already in the list are reused, each with its camera list's
    // capacity, so that a frame with the cameras of the last allocates nothing;
    // those left over are dropped at the end.
    size_t used = 0;
    for (int32_t id : cameras)
    {
        Camera* camera = ObjectCast<Camera>(ResolveInstanceID(id));
        if (camera == nullptr || !CameraEnabledAndActive(*camera))
            continue;
        const CameraTargetDescription description = CameraTargetDescription::Of(*camera);
        if (used == 0 || !(stacks[used - 1].description == description))
        {
            if (used == stacks.size())
            {
                stacks.PushBack(CameraStack());
                // The new stack's camera list takes the outer list's memory label, so both are
                // accounted to the same owner.
                stacks[used].cameras.SetLabel(stacks.GetLabel());
            }
            CameraStack& fresh = stacks[used++];
            fresh.cameras.Clear();
            fresh.flags = CameraStackFlags();
        }
        CameraStack& stack = stacks[used - 1];
        stack.cameras.PushBack(id);
        // Written for every camera, not just the first: equality leaves out explicitBufferCount,
        // so that field follows the last camera added.
        stack.description = description;
        // The flags add up: one camera with image effects is enough to send the whole stack
        // through the intermediate texture.
        stack.flags.needsIntermediate |= camera->HasImageEffects() || camera->GetForceIntoRT();
        stack.flags.hdr |= camera->GetHDR();
        stack.flags.msaa |= camera->GetAllowMSAA();
        stack.flags.hasCommandBuffers |= camera->HasCommandBuffers();
        stack.flags.deferred |= CameraIsDeferred(*camera);
    }
    stacks.Resize(used);
    const int32_t samples = GetQualityAntiAliasingSamples();
    const bool tierHDR = CameraStackTierUsesHDR();
    // Done after the grouping because a later camera can still make a stack deferred, which rules
    // out MSAA for the earlier ones as well.
    for (CameraStack& stack : stacks)
    {
        if (stack.flags.deferred || samples <= 1)
            stack.flags.msaa = false;
        if (!tierHDR)
            stack.flags.hdr = false;
    }
}

// Answers 1 to 8, where 1 means no multisampling: a quality setting of 0 gives 1, and 16 gives 8.
int32_t GetQualityAntiAliasingSamples()
{
    if (!GetGraphicsCaps().msaaRenderTexturesSupported)
        return 1;
    const int32_t samples = CameraQualityServiceSlot().Get().AntiAliasing();
    return samples < 1 ? 1 : (samples > 8 ? 8 : samples);
}

// Tries the HDR formats first and falls through to the LDR ones when none is supported. With
// hdrMode 2 and format 22 unsupported, for example, the answer is 2 if the device has it,
// otherwise 8 or 7. HDR is also passed over for deferred rendering on OpenGL ES 2.0.
int32_t ChooseCameraColorFormat(bool hdr, bool deferred, bool ldrDefaultOnly)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsSettings* settings = GraphicsSettingsInstance();
    const GfxDevice* device = CurrentGfxDevice();
    const bool es2 = device != nullptr && device->GetRenderer() == kGfxRendererOpenGLES20;
    if (settings != nullptr && settings->GetActiveTierSettings().useHDR && hdr && !(es2 && deferred))
    {
        const int32_t mode = settings->GetActiveTierSettings().hdrMode;
        if (mode == 1 && caps.renderTextureFormatSupported[2])
            return 2;
        if (mode == 2 && caps.renderTextureFormatSupported[22])
            return 22;
        if (caps.renderTextureFormatSupported[2])
            return 2;
    }
    // With ldrDefaultOnly set, as GetTarget does, format 8 is never considered and the LDR answer
    // is 7.
    if (!ldrDefaultOnly && caps.renderTextureFormatSupported[8])
        return 8;
    return 7;
}

// ---- State ----

CameraStackState::~CameraStackState()
{
    End();
}

// Reads m_Flags and m_Description, so both must be set before the call. A target texture is drawn
// to directly unless HDR needs a float format it lacks, or deferred rendering meets a multisampled
// texture.
void CameraStackState::DecideTargetType()
{
    RenderTextureInfo info;
    if (m_Description.targetTexture != 0 && GetRenderTextureInfo(m_Description.targetTexture, info))
    {
        if (m_Flags.hdr && !IsDepthOnlyFormat(info.colorFormat) && !IsFloatColorFormat(info.colorFormat))
            m_TargetType = kCameraTargetIntermediate;
        else if (m_Flags.deferred && info.antiAliasing > 1)
            m_TargetType = kCameraTargetIntermediate;
        else
            m_TargetType = kCameraTargetOwn;
        return;
    }
    // No target texture here. Explicit colour buffers are drawn to directly, except by deferred
    // cameras, which go through the intermediate even then. Without explicit buffers, a plain
    // forward LDR stack with no image effects goes straight to the back buffer.
    if (m_Flags.deferred || m_Description.explicitBufferCount == 0)
        m_TargetType = m_Flags.needsIntermediate || m_Flags.hdr || m_Flags.deferred ? kCameraTargetIntermediate
                                                                                    : kCameraTargetBackBuffer;
    else
        m_TargetType = kCameraTargetOwn;
}

void CameraStackState::Begin(const CameraStack& stack)
{
    // Textures borrowed for the previous stack go back first; otherwise GetTarget would hand out
    // an intermediate made for other flags and another size.
    End();
    m_Flags = stack.flags;
    m_Description = stack.description;
    m_First = stack.cameras.empty() ? nullptr : ObjectCast<Camera>(ResolveInstanceID(stack.cameras[0]));
    m_Last = stack.cameras.empty() ? nullptr
                                   : ObjectCast<Camera>(ResolveInstanceID(stack.cameras[stack.cameras.size() - 1]));
    m_Current = m_First;
    DecideTargetType();
}

void CameraStackState::BeginForCamera(Camera& camera)
{
    End();
    m_Flags.needsIntermediate = camera.HasImageEffects() || camera.GetForceIntoRT();
    m_Flags.hdr = camera.GetHDR() && CameraStackTierUsesHDR();
    m_Flags.deferred = CameraIsDeferred(camera);
    // The same limits BuildCameraStacks applies to a stack, worked out here for one camera.
    m_Flags.msaa = !m_Flags.deferred && camera.GetAllowMSAA() && GetQualityAntiAliasingSamples() > 1;
    m_Flags.hasCommandBuffers = camera.HasCommandBuffers();
    m_Description = CameraTargetDescription::Of(camera);
    m_Current = m_First = m_Last = &camera;
    DecideTargetType();
    // Unlike Begin, this creates the intermediate at once if the target type calls for one.
    camera.SetCurrentTarget(GetTarget());
}

RenderTextureID CameraStackState::GetTarget()
{
    switch (m_TargetType)
    {
    case kCameraTargetOwn:
        return m_Description.targetTexture;
    case kCameraTargetBackBuffer:
        return 0;
    case kCameraTargetIntermediate:
        break;
    }
    if (m_Intermediate == 0)
    {
        RenderTextureDesc desc;
        // The pool reads -1 as the current camera's pixel size, so the registry's current camera
        // must be set before the first call.
        desc.width = -1;
        desc.height = -1;
        desc.antiAliasing = m_Flags.msaa ? GetQualityAntiAliasingSamples() : 1;
        desc.volumeDepth = 1;
        desc.colorFormat = ChooseCameraColorFormat(m_Flags.hdr, m_Flags.deferred, true);
        desc.depthFormat = 2;
        desc.dimension = 2;
        desc.flags = 0x86;
        // If the pool returns 0, the member stays 0 and the next call asks again.
        m_Intermediate = CameraRenderTextures().GetTemporary(desc);
    }
    return m_Intermediate;
}

RenderTextureID CameraStackState::GetCameraTexture(bool final)
{
    switch (m_TargetType)
    {
    case kCameraTargetBackBuffer:
        return 0;
    case kCameraTargetOwn:
        // Explicit colour buffers have no render texture of their own here.
        return m_Description.targetTexture;
    case kCameraTargetIntermediate:
        break;
    }
    // Only the last camera's final pass leaves the intermediate. In a stack of three, the first
    // two keep drawing into the shared texture and the third writes to its real target, or to 0
    // for the back buffer.
    if (final && m_Current != nullptr && m_Current == m_Last)
        return RenderTextureResolves(m_Current->GetTargetTexture()) ? m_Current->GetTargetTexture() : 0;
    return GetTarget();
}

// Never borrows a texture, so it can be asked without side effects on the pool.
RenderTextureID CameraStackState::GetFinalDestination() const
{
    if (m_TargetType == kCameraTargetBackBuffer || m_Current == nullptr)
        return 0;
    return RenderTextureResolves(m_Current->GetTargetTexture()) ? m_Current->GetTargetTexture() : 0;
}

RenderTextureID CameraStackState::GetBuiltinTemporary(int32_t type, int32_t width, int32_t height, int32_t depthFormat,
                                                      int32_t colorFormat, uint32_t flags, int32_t readWrite,
                                                      int32_t antiAliasing)
{
    // Type 1 stands for whatever is active now. It is not stored in a slot, so End does not
    // release it.
    if (type == 1)
        return GetActiveRenderTextureID();
    if (type < 0 || type >= kBuiltinTemporaryCount)
        return 0;
    // One texture per type until End: a second request gets the first one's texture even if it
    // asks for another size or format.
    if (m_Builtins[type] != 0)
        return m_Builtins[type];
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depthFormat = depthFormat;
    desc.colorFormat = colorFormat;
    desc.flags = flags;
    desc.volumeDepth = 1;
    desc.readWrite = readWrite;
    desc.antiAliasing = antiAliasing;
    const RenderTextureID texture = CameraRenderTextures().GetTemporary(desc);
    if (texture == 0)
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth "
                        "format %i)",
                        type, width, height, colorFormat, depthFormat);
    // A slot left empty asks the pool again on the next request.
    m_Builtins[type] = texture;
    return texture;
}

// Each ID is zeroed once released, so a repeated call releases nothing twice. This matters because
// the scope, both Begin methods and the destructor all call it.
void CameraStackState::End()
{
    for (RenderTextureID& texture : m_Builtins)
    {
        if (texture != 0)
            ReleaseTemporaryRenderTexture(texture);
        texture = 0;
    }
    if (m_Intermediate != 0)
        ReleaseTemporaryRenderTexture(m_Intermediate);
    m_Intermediate = 0;
}

// ---- Scope ----

CameraStackScope::CameraStackScope(Camera& camera)
{
    CameraRegistry* registry = GetCameraRegistry();
    if (registry != nullptr)
    {
        // Kept as an ID, so a camera destroyed during a nested render leaves no dangling pointer
        // here.
        m_PreviousCamera = registry->GetCurrentCameraID();
        m_PreviousStack = registry->GetCurrentStack();
        // Must come before BeginForCamera, which may request an intermediate sized by the current
        // camera.
        registry->SetCurrentCamera(&camera, &m_State);
    }
    m_State.BeginForCamera(camera);
}

CameraStackScope::~CameraStackScope()
{
    // The temporaries go back while this camera is still the current one; only then is the outer
    // render's camera and stack restored.
    m_State.End();
    if (CameraRegistry* registry = GetCameraRegistry())
        registry->SetCurrentCameraID(m_PreviousCamera, m_PreviousStack);
}
