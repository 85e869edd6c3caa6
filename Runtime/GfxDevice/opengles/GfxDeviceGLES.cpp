#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <new>
#include <vector>

#include "Platform/kit/GLContext.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GfxReadbackImage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/ShaderPropertySheetSource.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GLCaps.h"
#include "Runtime/GfxDevice/opengles/GLErrorCheck.h"
#include "Runtime/GfxDevice/opengles/GLTextureBlitter.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLESInternal.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/platform/GlesContextBridge.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
const char* const kGfxDeviceGLESSource = "Runtime/GfxDevice/opengles/GfxDeviceGLES";

int32_t GfxDeviceGLESRendererForLevel(int32_t level)
{
    if (level == kGLApiLevelES20)
        return kGfxRendererOpenGLES20;
    if (IsGLApiLevelES(level))
        return kGfxRendererOpenGLES3x;
    if (IsGLApiLevelDesktop(level))
        return kGfxRendererOpenGLCore;
    return kGfxRendererNull;
}

// The live device, through which the platform layer's blit resources are
// built and deleted, and the one blitter the platform layer keeps for them.
GfxDeviceGLES* g_GfxDeviceGLESBlitDevice = nullptr;
GLTextureBlitter g_GfxDeviceGLESPlatformBlitter;

bool GfxDeviceGLESCreateBlitResources(GLESBlitResources& record, int32_t variant, bool linearColorSpace)
{
    GfxDeviceGLES* device = g_GfxDeviceGLESBlitDevice;
    if (device == nullptr)
        return false;
    // In linear colour space the engine renders into sRGB surfaces, whose
    // samples come out linear: the display copy turns them back into sRGB.
    const bool convert = linearColorSpace && GetGraphicsCaps().srgbSupported;
    GLTextureBlitter& blitter = g_GfxDeviceGLESPlatformBlitter;
    const bool built = blitter.Init(*device, variant, convert);
    record.program = blitter.program;
    record.vertexBuffer = blitter.vertexBuffer;
    record.indexBuffer = blitter.indexBuffer;
    record.textureLocation = blitter.texLocation;
    record.uvOffsetAndScaleLocation = blitter.uvOffsetAndScaleLocation;
    record.blitter = &blitter;
    return built;
}

void GfxDeviceGLESDeleteBlitObjects(uint32_t program, const uint32_t* buffers, int32_t bufferCount)
{
    GfxDeviceGLES* device = g_GfxDeviceGLESBlitDevice;
    if (device == nullptr)
        return;
    GLApi& api = device->Api();
    GLTextureBlitter& blitter = g_GfxDeviceGLESPlatformBlitter;
    if (blitter.program != 0 && blitter.program == program)
    {
        blitter.Destroy(api);
        return;
    }
    // Names the record holds without the blitter: deleted as they are, the
    // caches forgetting them.
    api.DeleteProgram(program);
    for (int32_t i = 0; i < bufferCount; ++i)
    {
        uint32_t name = buffers[i];
        api.DeleteBuffer(name);
    }
}

void GfxDeviceGLESInstallBlitHooks(GfxDeviceGLES* device)
{
    g_GfxDeviceGLESBlitDevice = device;
}
} // namespace
GfxDeviceGLES* LiveGfxDeviceGLES()
{
    return g_GfxDeviceGLESBlitDevice;
}

bool CreateGlesBlitResourcesGLES(GLESBlitResources& record, int32_t variant, bool linearColorSpace)
{
    return GfxDeviceGLESCreateBlitResources(record, variant, linearColorSpace);
}

void DeleteGlesBlitObjectsGLES(uint32_t program, const uint32_t* buffers, int32_t bufferCount)
{
    GfxDeviceGLESDeleteBlitObjects(program, buffers, bufferCount);
}

GfxDeviceGLES::GfxDeviceGLES() = default;

GfxDeviceGLES::~GfxDeviceGLES()
{
    if (m_Contexts != nullptr)
    {
        // The contexts are the shell's. When it has already destroyed them,
        // no context stays current, so the deletes below reach no other
        // context's names, and the records still go.
        if (!MakeGlesContextCurrent())
            ClearCurrentGlesContext();
        // Names are deleted in the context now current, the main one.
        m_Api.SetCurrentContext(CurrentNativeGLContextHandle());
        SetGlslProgramApiGLES(nullptr);
        ReleaseBackBuffer();
        ReleaseTextures();
        ReleaseSharedDeviceResources();
        // Buffers their owners have not deleted yet lose their GL storage
        // now, while the pool and the context still exist.
        GfxBufferList& buffers = GetBufferList();
        for (GfxBufferListNode* node = buffers.First(); node != buffers.Head(); node = node->next)
            static_cast<BufferGLES*>(static_cast<GfxBuffer*>(node))->DropStorage();
        m_VertexDeclarations.reset();
        m_ConstantBuffers.reset();
        ReleaseComputeResources();
        DataBufferPool::Shutdown();
        m_Contexts.reset();
        ReleaseGlesBlitResources();
        if (g_GfxDeviceGLESBlitDevice == this)
            GfxDeviceGLESInstallBlitHooks(nullptr);
    }
}

bool GfxDeviceGLES::Init(int32_t level)
{
    int32_t requested = level;
    if (!CreateMainGlesContext() || CurrentGlesContext() == nullptr)
    {
        EngineLogFormat(kGfxDeviceGLESSource, __LINE__, kGfxDeviceGLESErrorMode,
                        "OPENGL LOG: the shell has no rendering context for level %d", static_cast<int>(requested));
        return false;
    }
    // Desktop levels need a desktop context and ES levels an ES one: the
    // version the driver reports would otherwise be read as the other API's.
    if (CurrentGlesContext()->IsDesktop() != IsGLApiLevelDesktop(requested))
    {
        EngineLogFormat(kGfxDeviceGLESSource, __LINE__, kGfxDeviceGLESErrorMode,
                        "OPENGL LOG: the shell's rendering context is %s, level %d needs %s",
                        CurrentGlesContext()->IsDesktop() ? "desktop OpenGL" : "OpenGL ES", static_cast<int>(requested),
                        IsGLApiLevelDesktop(requested) ? "desktop OpenGL" : "OpenGL ES");
        return false;
    }
    m_Contexts = std::make_unique<ContextRegistryGLES>();
    GfxDeviceGLESInstallBlitHooks(this);
    SetGlslProgramApiGLES(&m_Api);
    SetGLSLProgramCreator(&CreateGlslGpuProgramGLES);
    m_Api.SetLevel(requested);
    m_Api.LoadEntryPoints(requested);
    GraphicsCaps& caps = GetGraphicsCaps();
    DetectGLCaps(m_Api, caps, requested);
    m_Level = requested;
    m_Api.SetLevel(m_Level);
    m_Api.BuildTranslation(caps);
    DataBufferPool::Get().SetApi(&m_Api);
    m_ConstantBuffers = std::make_unique<GLConstantBuffers>(m_Api);
    SetRenderer(GfxDeviceGLESRendererForLevel(m_Level));

    SetActiveContext(reinterpret_cast<void*>(static_cast<uintptr_t>(1)));
    DetectGLRenderTextureFormats(m_Api, caps);
    m_Api.InsertDebugMarker("OPENGL LOG: GfxDeviceGLES::Init - CreateMasterGraphicsContext\n");
    const bool clamped = HasCommandLineOption("force-clamped");
    ConsolePrintf("OPENGL LOG: Creating OpenGL%s%d.%d graphics device ; Context level %s ; Context handle %d\n",
                  IsGLApiLevelES(m_Level) ? " ES " : " ", static_cast<int>(caps.gles.contextMajorVersion),
                  static_cast<int>(caps.gles.contextMinorVersion), GLApiLevelLabel(m_Level, clamped),
                  static_cast<int>(reinterpret_cast<intptr_t>(m_Contexts->CurrentHandle())));
    ForgetCachedState();
    m_UserDepthBias = 0.0f;
    m_UserSlopeDepthBias = 0.0f;
    CheckGLErrors(m_Api, "GfxDeviceGLES::Init", kGfxDeviceGLESSource, __LINE__);
    return true;
}

int32_t GfxDeviceGLES::ResolveDefaultHDRRenderTextureFormat(bool linear)
{
    if (GetGraphicsCaps().renderTextureFormatSupported[2])
        return 2;
    return ResolveDefaultRenderTextureFormat(linear);
}

void GfxDeviceGLES::SetActiveContext(void* context)
{
    if (m_Contexts == nullptr)
        return;
    void* handle = context;
    if (context == reinterpret_cast<void*>(static_cast<uintptr_t>(1)))
    {
        handle = CurrentNativeGLContextHandle();
        if (!m_Contexts->Empty() && m_Contexts->Master() != nullptr)
        {
            MakeGlesContextCurrent();
            MakeContextCurrent(m_Contexts->MasterHandle());
            return;
        }
    }
    if (handle == kNoNativeGLContext)
        return;
    MakeContextCurrent(handle);
}

void GfxDeviceGLES::MakeContextCurrent(void* handle)
{
    // Set first: a context seen for the first time makes its vertex array,
    // which must be tagged with it.
    m_Api.SetCurrentContext(handle);
    ContextGLES& context = m_Contexts->MakeCurrent(handle, m_Api);
    // Surfaces destroyed while another context was current left their
    // framebuffers here; this context can delete them now.
    context.DeleteOrphanedFramebuffers();
    m_Api.AcquireContext(context.VertexArray());
    // The context's state was re-issued with framebuffer sRGB off.
    m_SRGBWriteApplied = false;
    SetSRGBWrite(m_SRGBWriteRequested);
    ResetStateRecords(true);
    m_FramebufferDirty = true;
}

void GfxDeviceGLES::ForgetCachedState()
{
    GfxThreadableDevice::ForgetCachedState();
    // Code outside the device (a native plug-in) may have bound any
    // framebuffer: the next bind reaches GL.
    m_Api.ForgetFramebufferBindings();
    m_FramebufferDirty = true;
    for (TextureUnitGLES& unit : m_TextureUnits)
        unit = TextureUnitGLES{};
    m_UnitsInUse = 0;
    ResetStateRecords(false);
    ApplyWinding();
}

void GfxDeviceGLES::AcquireThreadOwnership()
{
    MakeGlesContextCurrent();
}

void GfxDeviceGLES::ReleaseThreadOwnership()
{
    if (IsValidState() && m_Api.glFlush != nullptr)
        m_Api.glFlush();
    ClearCurrentGlesContext();
}

bool GfxDeviceGLES::IsValidState()
{
    return IsGlesContextValid();
}

bool GfxDeviceGLES::HandleInvalidState()
{
    bool lost = false;
    ResetGlesDevice(lost);
    if (lost)
        RecreateResources();
    ForgetCachedState();
    return true;
}

void GfxDeviceGLES::RecreateResources()
{
    if (m_Contexts == nullptr)
        return;
    // The dynamic buffer goes first: its chunks return their buffers to the
    // pool, which then deletes every buffer nobody holds.
    RecreateDynamicVBO();
    DataBufferPool::Get().ReleaseUnused();
    ReloadGraphicsResources(*this, 7);
    void* current = CurrentNativeGLContextHandle();
    // A back buffer the shell lent its surfaces for is drawn through a
    // framebuffer of the cache that it names itself: that one stays.
    const uint32_t backBuffer = m_BackBufferFramebufferBorrowed ? m_BackBufferFramebuffer : 0;
    m_Contexts->ForEach(
        [&](ContextGLES& context)
        {
            const bool owner = reinterpret_cast<uintptr_t>(context.NativeHandle()) == m_BackBufferHandle.context;
            context.DropDeviceObjects(context.NativeHandle() == current, owner ? backBuffer : 0);
        });
    m_Api.ForgetFramebufferBindings();
    m_ActiveFramebuffer = 0;
    m_ActiveFramebufferHandle = GLObjectHandle{};
    m_Contexts->ForgetCurrent();
    // Entering the context again binds its new vertex array and re-issues
    // the GL state defaults, so drawing can go on at once.
    if (current != kNoNativeGLContext)
        MakeContextCurrent(current);
    ForgetCachedState();
}

void GfxDeviceGLES::BeginFrame()
{
    m_InsideFrame = true;
    RenderTargetSetup setup;
    if (m_BackBufferColor != nullptr)
    {
        m_BackBufferColor->loadAction = 2;
        setup.color[0] = m_BackBufferColor;
        setup.colorCount = 1;
    }
    if (m_BackBufferDepth != nullptr)
    {
        m_BackBufferDepth->loadAction = 2;
        setup.depth = m_BackBufferDepth;
    }
    if (setup.colorCount > 0 || setup.depth != nullptr)
        ApplyRenderTargets(setup);
}

void GfxDeviceGLES::EndFrame()
{
    m_InsideFrame = false;
    // The back buffer's depth and stencil are not presented: the driver need
    // not keep them past the frame.
    if (!m_FramebufferDirty && !m_BackBufferHandle.IsEmpty() && m_ActiveFramebufferHandle == m_BackBufferHandle)
        InvalidateAttachments(0, true);
    // The layouts first made this frame join the lock-free published map, so
    // later frames find them without the cache's lock.
    if (m_VertexDeclarations != nullptr)
        m_VertexDeclarations->PublishPending();
}

void GfxDeviceGLES::PresentFrame()
{
    // The presented image must not let what lies behind the window show
    // through: the back buffer's alpha goes to 1, its colour is kept. A
    // window that drops the alpha needs no such pass, and on a software
    // rasteriser the masked clear is a full-screen draw of its own.
    if (GetGraphicsCaps().gles.opaqueBackBuffer && m_BackBufferFramebuffer != 0 && m_Api.glClear != nullptr &&
        m_Contexts != nullptr && m_Contexts->Current() == m_Contexts->Master() && GlesDisplayShowsAlpha())
    {
        BindFramebufferHandle(m_BackBufferHandle);
        const bool scissor = m_Api.IsCapEnabled(GLApi::kCapScissorTest);
        m_Api.DisableCap(GLApi::kCapScissorTest);
        const float opaque[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        m_Api.ClearBuffers(GL_COLOR_BUFFER_BIT, opaque, true, 0, 1.0f);
        // GL's colour mask no longer matches the blend record: apply it anew.
        const DeviceBlendState* blend = m_CurrentBlend;
        m_CurrentBlend = nullptr;
        SetBlendState(blend);
        if (scissor)
            m_Api.EnableCap(GLApi::kCapScissorTest);
        if (!m_ActiveFramebufferHandle.IsEmpty())
            BindFramebufferHandle(m_ActiveFramebufferHandle);
        else
            m_FramebufferDirty = true;
    }
    if (m_Api.glFlush != nullptr)
        m_Api.glFlush();
    DataBufferPool::Get().AdvanceFrame();
    PresentGlesFrame();
}

void GfxDeviceGLES::FinishCommands()
{
    if (m_Api.glFinish != nullptr)
        m_Api.glFinish();
}

void GfxDeviceGLES::SetViewport(const GfxRect& rect)
{
    m_Viewport = rect;
    if (m_Api.glViewport != nullptr)
        m_Api.glViewport(rect.x, rect.y, rect.width, rect.height);
}

void GfxDeviceGLES::SetScissorRect(const GfxRect& rect)
{
    m_Scissor = rect;
    m_ScissorOn = true;
    if (m_Api.glScissor != nullptr)
    {
        m_Api.EnableCap(GLApi::kCapScissorTest);
        m_Api.glScissor(rect.x, rect.y, rect.width, rect.height);
    }
}

void GfxDeviceGLES::SetSRGBWrite(bool enabled)
{
    m_SRGBWriteRequested = enabled;
    if (!GetGraphicsCaps().gles.hasSRGBWriteControl || m_SRGBWriteApplied == enabled || m_Api.glEnable == nullptr)
        return;
    if (enabled)
        m_Api.EnableCap(GLApi::kCapFramebufferSRGB);
    else
        m_Api.DisableCap(GLApi::kCapFramebufferSRGB);
    m_SRGBWriteApplied = enabled;
}

bool GfxDeviceGLES::GetSRGBWrite()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.srgbSupported && caps.gles.hasSRGBWriteControl && m_SRGBWriteRequested;
}

void GfxDeviceGLES::DisableScissor()
{
    m_ScissorOn = false;
    if (m_Api.glDisable != nullptr)
        m_Api.DisableCap(GLApi::kCapScissorTest);
}

void GfxDeviceGLES::BeforePluginEvent()
{
    BindActiveTargets();
    CheckGLErrors(m_Api, "OPENGL NATIVE PLUG-IN ERROR", kGfxDeviceGLESSource, __LINE__);
}

void GfxDeviceGLES::AfterPluginEvent()
{
    CheckGLErrors(m_Api, "OPENGL NATIVE PLUG-IN ERROR", kGfxDeviceGLESSource, __LINE__);
    ForgetCachedState();
}

void GfxDeviceGLES::BindActiveTargets()
{
    if (!m_FramebufferDirty || m_Api.glBindFramebuffer == nullptr)
        return;
    m_ActiveFramebufferHandle = GetOrCreateFramebuffer(m_ActiveSetup);
    m_ActiveFramebuffer = m_ActiveFramebufferHandle.name;
    BindFramebufferHandle(m_ActiveFramebufferHandle);
    m_FramebufferDirty = false;
}

void GfxDeviceGLES::BindFramebufferHandle(const GLObjectHandle& handle)
{
    m_Api.BindFramebuffer(0, handle);
    m_Api.BindFramebuffer(1, handle);
}

void GfxDeviceGLES::Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil)
{
    if (m_Api.glClear == nullptr)
        return;
    BindActiveTargets();
    RenderSurfaceBase* color0 = m_ActiveSetup.colorCount > 0 ? m_ActiveSetup.color[0] : nullptr;
    RenderSurfaceBase* depthSurface = m_ActiveSetup.depth;
    const bool colorStorage = color0 != nullptr && (color0->flags & kSurfaceNoTextureBacking) == 0;
    const bool depthStorage = depthSurface != nullptr && (depthSurface->flags & kSurfaceNoTextureBacking) == 0;
    // A clear writes through the masks, so it forces them through the state
    // records; the forced records stay current afterwards.
    GLbitfield bits = 0;
    if ((flags & kGfxDeviceGLESClearColor) != 0 && colorStorage)
    {
        bits |= GL_COLOR_BUFFER_BIT;
        SetBlendState(BlendWithWriteMask(m_CurrentBlend != nullptr ? m_CurrentBlend : m_DefaultBlend, 15));
    }
    if ((flags & kGfxDeviceGLESClearDepth) != 0 && depthStorage)
    {
        bits |= GL_DEPTH_BUFFER_BIT;
        const uint8_t compare = m_CurrentDepth != nullptr ? m_CurrentDepth->desc.compare : 0;
        SetDepthState(CreateDepthState(DepthStateDesc{true, compare}));
    }
    if ((flags & kGfxDeviceGLESClearStencil) != 0 && depthStorage)
    {
        bits |= GL_STENCIL_BUFFER_BIT;
        StencilStateDesc desc = m_CurrentStencil != nullptr ? m_CurrentStencil->desc : m_DefaultStencil->desc;
        desc.writeMask = 255;
        SetStencilState(CreateStencilState(desc), m_StencilRef < 0 ? 0 : m_StencilRef);
        // A disabled stencil record leaves the GL mask as it was.
        m_Api.glStencilMask(0xFFu);
        m_CurrentStencil = nullptr;
    }
    const float clearColor[4] = {color.r, color.g, color.b, color.a};
    m_Api.ClearBuffers(bits, clearColor, false, static_cast<int32_t>(stencil), depth);
}

void GfxDeviceGLES::ReleaseBackBuffer()
{
    for (RenderSurfaceBase** each : {&m_BackBufferColor, &m_BackBufferDepth})
    {
        if (*each == nullptr)
            continue;
        DestroySurfaceObject(*each);
        FreeRenderSurface(*each);
        *each = nullptr;
    }
    if (m_BackBufferHandle.name != 0 && !m_BackBufferFramebufferBorrowed)
        m_Api.DeleteFramebuffer(m_BackBufferHandle, GLObjectHandle::Default());
    m_BackBufferHandle = GLObjectHandle::Default();
    m_BackBufferFramebuffer = 0;
    m_BackBufferFramebufferBorrowed = false;
}

bool GfxDeviceGLES::CreateBackBuffer(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || m_Contexts == nullptr || m_Contexts->Master() == nullptr ||
        m_Contexts->Current() != m_Contexts->Master())
        return false;
    ReleaseBackBuffer();
    RenderSurfaceBase* color = CreateRenderColorSurface(0, width, height, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = CreateRenderDepthSurface(0, width, height, 1, 1, 2, 2, 0);
    RenderTargetSetup setup;
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    const GLObjectHandle handle = GetOrCreateFramebuffer(setup);
    const GLuint framebuffer = handle.name;
    // The framebuffer now belongs to the back buffer, not to the cache.
    FramebufferCacheGLES& cache = m_Contexts->Master()->Framebuffers();
    for (auto it = cache.begin(); it != cache.end(); ++it)
        if (it->second == framebuffer)
        {
            cache.erase(it);
            break;
        }
    m_BackBufferFramebuffer = framebuffer;
    m_BackBufferHandle = handle;
    color->backBuffer = true;
    depth->backBuffer = true;
    m_BackBufferColor = color;
    m_BackBufferDepth = depth;
    setup.color[0] = color;
    setup.depth = depth;
    ApplyRenderTargets(setup);
    return (color->flags & kSurfaceNoTextureBacking) == 0 && (depth->flags & kSurfaceNoTextureBacking) == 0;
}
