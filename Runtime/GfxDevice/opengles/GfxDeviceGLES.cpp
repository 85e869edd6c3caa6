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
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/platform/GlesContextBridge.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/platform/ShellInterface.h"

namespace
{
constexpr uint32_t kGfxDeviceGLESClearColor = 1;
constexpr uint32_t kGfxDeviceGLESClearDepth = 2;
constexpr uint32_t kGfxDeviceGLESClearStencil = 4;
constexpr uint32_t kGfxDeviceGLESErrorMode = 1;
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

RenderSurfaceGLES* GfxDeviceGLESSurface(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceGLES*>(surface);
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

size_t GfxDeviceGLES::GetRenderSurfaceRecordSize(bool)
{
    return sizeof(RenderSurfaceGLES);
}

namespace
{
int32_t GfxDeviceGLESMipCount(int32_t width, int32_t height)
{
    int32_t levels = 1;
    for (int32_t size = std::max(width, height); size > 1; size >>= 1)
        ++levels;
    return levels;
}
} // namespace

bool GfxDeviceGLES::CreateColorSurfaceObject(RenderSurfaceBase* surface, int32_t format)
{
    RenderSurfaceGLES* gl = GfxDeviceGLESSurface(surface);
    if (gl->referenceCount == nullptr)
        gl->referenceCount = new int32_t(1);
    // The colour placeholder of a depth-only target has no GL object.
    if ((surface->flags & kSurfaceNoTextureBacking) != 0)
        return true;
    // Surface flag 4: the surface is written in sRGB.
    const int32_t row = m_Api.Translation().FormatOfRenderTexture(format, (surface->flags & 4u) != 0);
    const GLFormatDesc& desc = m_Api.Translation().FormatDesc(row);
    const GLenum internalFormat = row > 0 && !m_Api.Translation().IsCompressed(row) ? desc.internalFormat : 0;
    if (internalFormat == 0)
    {
        EngineLogFormat(kGfxDeviceGLESSource, __LINE__, kGfxDeviceGLESErrorMode,
                        "RenderTexture: format %d is not supported as a render target on OpenGL ES",
                        static_cast<int>(format));
        return false;
    }
    if (surface->width <= 0 || surface->height <= 0 || m_Api.glGenTextures == nullptr)
        return false;
    surface->samples = std::clamp(surface->samples, 1, std::max(GetGraphicsCaps().gles.maxAASamples, 1));
    gl->internalFormat = internalFormat;
    // A multisampled colour surface is a renderbuffer; the single-sampled
    // resolve texture beside it is a surface of its own.
    if (surface->samples > 1)
        gl->renderbufferName = m_Api.CreateRenderbuffer(surface->samples, row, surface->width, surface->height);
    else
    {
        // Surface flag 2: a full mip chain. Cubes have six faces.
        const bool cube = surface->dimension == kGLTexDimCube;
        const GLenum target = cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        const int32_t levels = (surface->flags & 2u) != 0 ? GfxDeviceGLESMipCount(surface->width, surface->height) : 1;
        gl->textureName = m_Api.GenTexture();
        const GLApi::SavedTextureBinding saved = m_Api.BindForWork(gl->textureName, target);
        m_Api.glTexStorage2D(target, levels, internalFormat, surface->width, surface->height);
        m_Api.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        m_Api.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_Api.RestoreAfterWork(saved);
        // Render textures are sampled by texture ID like any other texture.
        if (surface->textureID != 0)
        {
            TextureGLES& texture = GetOrCreateTexture(surface->textureID, cube ? kGLTexDimCube : kGLTexDim2D, false);
            if (texture.name != 0 && texture.name != gl->textureName)
                ForgetTextureUnitsHolding(texture.name);
            texture.name = gl->textureName;
            texture.target = target;
            texture.format = row;
            texture.internalFormat = internalFormat;
            texture.width = surface->width;
            texture.height = surface->height;
            texture.depth = 1;
            texture.mipCount = levels;
            texture.immutable = true;
        }
    }
    return CheckGLErrors(m_Api, "Creating a colour render surface", kGfxDeviceGLESSource, __LINE__);
}

bool GfxDeviceGLES::CreateDepthSurfaceObject(RenderSurfaceBase* surface, int32_t depthFormat)
{
    RenderSurfaceGLES* gl = GfxDeviceGLESSurface(surface);
    if (gl->referenceCount == nullptr)
        gl->referenceCount = new int32_t(1);
    if (depthFormat == 0 || surface->width <= 0 || surface->height <= 0 || m_Api.glGenRenderbuffers == nullptr)
        return false;
    surface->samples = std::clamp(surface->samples, 1, std::max(GetGraphicsCaps().gles.maxAASamples, 1));
    // The depth-stencil row: packed 24/8 where the driver has it.
    const int32_t row = GLTranslation::RowOfInternalFormat(GL_DEPTH24_STENCIL8);
    gl->internalFormat = m_Api.Translation().FormatDesc(row).internalFormat;
    // A depth surface with a texture ID is sampled: a single-sampled 2D depth
    // texture, compared against the reference for the shadow-compare flag 8.
    if (surface->textureID != 0 && surface->samples == 1 && surface->dimension == kGLTexDim2D &&
        m_Api.glGenTextures != nullptr)
    {
        gl->textureName = m_Api.GenTexture();
        const GLApi::SavedTextureBinding saved = m_Api.BindForWork(gl->textureName, GL_TEXTURE_2D);
        m_Api.glTexStorage2D(GL_TEXTURE_2D, 1, gl->internalFormat, surface->width, surface->height);
        m_Api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        m_Api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        if ((surface->flags & 8u) != 0)
        {
            m_Api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            m_Api.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
        m_Api.RestoreAfterWork(saved);
        TextureGLES& texture = GetOrCreateTexture(surface->textureID, kGLTexDim2D, false);
        if (texture.name != 0 && texture.name != gl->textureName)
            ForgetTextureUnitsHolding(texture.name);
        texture.name = gl->textureName;
        texture.target = GL_TEXTURE_2D;
        texture.format = row;
        texture.internalFormat = gl->internalFormat;
        texture.width = surface->width;
        texture.height = surface->height;
        texture.depth = 1;
        texture.mipCount = 1;
        texture.immutable = true;
    }
    else
        gl->renderbufferName = m_Api.CreateRenderbuffer(surface->samples, row, surface->width, surface->height);
    return CheckGLErrors(m_Api, "Creating a depth render surface", kGfxDeviceGLESSource, __LINE__);
}

void GfxDeviceGLES::DeleteFramebuffersUsing(const RenderSurfaceGLES& surface)
{
    if (m_Contexts == nullptr)
        return;
    ContextGLES* current = m_Contexts->Current();
    m_Contexts->ForEach(
        [&](ContextGLES& context)
        {
            const bool isCurrent = &context == current;
            const std::vector<uint32_t> deleted = context.ForgetSurface(&surface, isCurrent);
            if (!isCurrent || deleted.empty())
                return;
            // GL unbound what it deleted, and a later framebuffer may reuse the
            // number: the recorded bindings no longer say what GL holds.
            m_Api.ForgetFramebufferBindings();
            for (uint32_t name : deleted)
                if (name == m_ActiveFramebuffer)
                {
                    m_ActiveFramebuffer = 0;
                    m_ActiveFramebufferHandle = GLObjectHandle{};
                    m_FramebufferDirty = true;
                }
        });
}

void GfxDeviceGLES::DestroySurfaceObject(RenderSurfaceBase* surface)
{
    if (surface == nullptr || m_Api.glDeleteTextures == nullptr)
        return;
    RenderSurfaceGLES* gl = GfxDeviceGLESSurface(surface);
    DeleteFramebuffersUsing(*gl);
    for (int32_t i = 0; i < m_ActiveSetup.colorCount; ++i)
        if (m_ActiveSetup.color[i] == surface)
            m_ActiveSetup.color[i] = nullptr;
    if (m_ActiveSetup.depth == surface)
        m_ActiveSetup.depth = nullptr;
    if (gl->referenceCount != nullptr && --*gl->referenceCount > 0)
    {
        // Copies of the surface still render into the GL objects: only this
        // surface's own texture ID goes.
        if (const TextureGLES* texture = FindTexture(surface->textureID);
            texture != nullptr && texture->name == gl->textureName)
            ForgetTexture(surface->textureID, false);
        gl->referenceCount = nullptr;
        gl->textureName = 0;
        gl->renderbufferName = 0;
        return;
    }
    delete gl->referenceCount;
    gl->referenceCount = nullptr;
    // The last surface owns the GL texture; its record goes with it.
    if (const TextureGLES* texture = FindTexture(surface->textureID);
        texture != nullptr && gl->textureName != 0 && texture->name == gl->textureName)
        ForgetTexture(surface->textureID, false);
    if (gl->textureName != 0)
        ForgetTextureUnitsHolding(gl->textureName);
    // The GL objects of a surface made outside the device are their maker's.
    if ((surface->flags & kSurfaceExternalGLES) == 0)
    {
        if (gl->textureName != 0)
            m_Api.DeleteTexture(gl->textureName);
        m_Api.DeleteRenderbuffer(gl->renderbufferName);
    }
    gl->textureName = 0;
    gl->renderbufferName = 0;
}

void GfxDeviceGLES::InitSurfaceFromExisting(RenderSurfaceBase* surface, int32_t previousTextureID)
{
    if (surface == nullptr)
        return;
    RenderSurfaceGLES* gl = GfxDeviceGLESSurface(surface);
    if (gl->referenceCount == nullptr)
        gl->referenceCount = new int32_t(1);
    ++*gl->referenceCount;
    if (surface->textureID == previousTextureID || surface->textureID == 0)
        return;
    const TextureGLES* previous = FindTexture(previousTextureID);
    if (previous == nullptr)
        return;
    const TextureGLES copy = *previous;
    GetOrCreateTexture(surface->textureID, kGLTexDim2D, false) = copy;
}

int32_t GfxDeviceGLES::WrapExternalSurface(RenderSurfaceBase* surface, uint32_t glName)
{
    int32_t textureID = surface != nullptr ? surface->textureID : 0;
    if (textureID == 0)
        textureID = CreateTextureID();
    if (surface != nullptr)
        surface->textureID = textureID;
    TextureGLES& texture = GetOrCreateTexture(textureID, kGLTexDim2D, false);
    texture = TextureGLES{};
    texture.name = glName;
    texture.external = true;
    if (surface != nullptr)
    {
        const RenderSurfaceGLES* gl = GfxDeviceGLESSurface(surface);
        if (gl->internalFormat != 0)
            texture.format = GLTranslation::RowOfInternalFormat(gl->internalFormat);
        texture.internalFormat = gl->internalFormat;
        texture.width = surface->width;
        texture.height = surface->height;
    }
    return textureID;
}

RenderSurfaceBase* GfxDeviceGLES::CreateSurfaceFromNative(RenderSurfaceBase* surface, bool isColor, int32_t dimension,
                                                          int32_t textureID, uint32_t renderbuffer,
                                                          uint32_t internalFormat, uint32_t flags,
                                                          const NativeSurfaceSizeGLES& size)
{
    if (surface == nullptr)
        surface = AllocRenderSurface(isColor);
    RenderSurfaceGLES* gl = GfxDeviceGLESSurface(surface);
    if ((flags & kSurfaceNoTextureBacking) != 0)
    {
        std::memset(static_cast<void*>(gl), 0, sizeof(RenderSurfaceGLES));
        new (gl) RenderSurfaceGLES();
        gl->colorSurface = isColor;
        gl->width = size.width;
        gl->height = size.height;
        gl->samples = 1;
        gl->flags = kSurfaceNoTextureBacking | (size.external ? kSurfaceExternalGLES : 0u);
        gl->dimension = kGLTexDim2D;
        gl->referenceCount = new int32_t(1);
        return surface;
    }
    gl->colorSurface = isColor;
    gl->textureID = textureID;
    gl->flags = flags | (size.external ? kSurfaceExternalGLES : 0u);
    gl->dimension = dimension;
    gl->width = size.width;
    gl->height = size.height;
    gl->samples = std::clamp(size.samples, 1, std::max(GetGraphicsCaps().gles.maxAASamples, 1));
    gl->renderbufferName = renderbuffer;
    gl->internalFormat = internalFormat;
    if (gl->referenceCount == nullptr)
        gl->referenceCount = new int32_t(1);
    if (textureID != 0)
    {
        TextureGLES& texture = GetOrCreateTexture(textureID, dimension, false);
        texture.width = size.width;
        texture.height = size.height;
        if (internalFormat != 0)
        {
            texture.format = GLTranslation::RowOfInternalFormat(internalFormat);
            texture.internalFormat = internalFormat;
        }
        gl->textureName = texture.name;
    }
    return surface;
}

uint32_t GfxDeviceGLES::FramebufferFor(const RenderTargetSetup& setup)
{
    return GetOrCreateFramebuffer(setup).name;
}

GLObjectHandle GfxDeviceGLES::GetOrCreateFramebuffer(const RenderTargetSetup& setup)
{
    FramebufferKeyGLES key;
    key.colorCount = std::clamp(setup.colorCount, 0, static_cast<int32_t>(kMaxColorRenderTargets));
    for (int32_t i = 0; i < key.colorCount; ++i)
        key.color[i] = setup.color[i];
    // Trailing empty slots name the same framebuffer as the shorter list.
    while (key.colorCount > 0 && key.color[key.colorCount - 1] == nullptr)
        --key.colorCount;
    key.depth = setup.depth;
    key.mipLevel = setup.mipLevel;
    key.cubeFace = setup.cubemapFace;
    if (key.colorCount == 0 && key.depth == nullptr)
        return m_BackBufferHandle.name != 0 ? m_BackBufferHandle : GLObjectHandle::Default();
    // The back buffer's own framebuffer lives in the master context; other
    // contexts build theirs through the cache.
    ContextGLES* context = m_Contexts != nullptr ? m_Contexts->Current() : nullptr;
    if (context == nullptr)
        return GLObjectHandle::Default();
    const RenderSurfaceBase* color0 = key.colorCount > 0 ? key.color[0] : nullptr;
    if (key.colorCount <= 1 && (color0 == nullptr || color0->backBuffer) &&
        (key.depth == nullptr || key.depth->backBuffer) && m_BackBufferFramebuffer != 0 &&
        context == m_Contexts->Master())
        return m_BackBufferHandle;
    FramebufferCacheGLES& cache = context->Framebuffers();
    auto found = cache.find(key);
    if (found != cache.end())
        return GLObjectHandle::Of(found->second, context->NativeHandle());
    GLObjectHandle previous = m_Api.GetFramebuffer(0);
    if (previous.IsEmpty())
    {
        GLint bound = 0;
        m_Api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        previous = GLObjectHandle::Of(static_cast<uint32_t>(bound), context->NativeHandle());
    }
    const GLObjectHandle handle = m_Api.GenFramebuffer();
    const GLuint name = handle.name;
    m_Api.BindFramebuffer(0, handle);
    GLenum drawBuffers[kMaxColorRenderTargets] = {};
    for (int32_t i = 0; i < key.colorCount; ++i)
    {
        drawBuffers[i] = GL_NONE;
        const RenderSurfaceGLES* gl = static_cast<const RenderSurfaceGLES*>(key.color[i]);
        if (gl == nullptr)
            continue;
        const GLenum point = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        if (gl->textureName != 0)
        {
            // Attached by mip level, and a cube by its face (the first when none).
            const GLenum target =
                gl->dimension == kGLTexDimCube
                    ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(std::clamp(key.cubeFace, 0, 5))
                    : GL_TEXTURE_2D;
            m_Api.glFramebufferTexture2D(GL_FRAMEBUFFER, point, target, gl->textureName, key.mipLevel);
        }
        else if (gl->renderbufferName != 0)
            m_Api.glFramebufferRenderbuffer(GL_FRAMEBUFFER, point, GL_RENDERBUFFER, gl->renderbufferName);
        else
            continue;
        drawBuffers[i] = point;
    }
    m_Api.SetDrawBuffers(key.colorCount, drawBuffers);
    if (key.depth != nullptr)
    {
        const RenderSurfaceGLES* gl = static_cast<const RenderSurfaceGLES*>(key.depth);
        if (gl->renderbufferName != 0)
            m_Api.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                            gl->renderbufferName);
        else if (gl->textureName != 0)
            m_Api.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, gl->textureName,
                                         0);
    }
    m_Api.CheckFramebuffer(name, 1);
    m_Api.BindFramebuffer(0, previous);
    cache.emplace(key, name);
    return handle;
}

void GfxDeviceGLES::InvalidateAttachments(uint32_t colorMask, bool depth)
{
    if (!GetGraphicsCaps().gles.hasInvalidateFramebuffer || m_Api.glInvalidateFramebuffer == nullptr ||
        (colorMask == 0 && !depth))
        return;
    // Framebuffer 0 names its buffers, framebuffer objects their attachments.
    const bool defaultFramebuffer = m_ActiveFramebuffer == 0;
    GLenum attachments[kMaxColorRenderTargets + 2];
    GLsizei count = 0;
    for (int32_t i = 0; i < kMaxColorRenderTargets; ++i)
    {
        if ((colorMask & (1u << i)) == 0)
            continue;
        if (!defaultFramebuffer)
            attachments[count++] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        else if (i == 0)
            attachments[count++] = GL_COLOR;
    }
    if (depth && (!defaultFramebuffer || m_ActiveSetup.depth != nullptr))
    {
        attachments[count++] = defaultFramebuffer ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
        attachments[count++] = defaultFramebuffer ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    }
    if (count > 0)
        m_Api.glInvalidateFramebuffer(GL_FRAMEBUFFER, count, attachments);
}

void GfxDeviceGLES::ApplyStoreActions()
{
    // The contents of attachments whose store action is don't care are not
    // needed once the target changes: the driver may drop them instead of
    // writing them back. Each action applies once.
    uint32_t colorMask = 0;
    for (int32_t i = 0; i < m_ActiveSetup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceBase* surface = m_ActiveSetup.color[i];
        const bool surfaceDontCare = surface != nullptr && surface->storeAction == 1;
        if (surfaceDontCare || m_ActiveSetup.colorStoreAction[i] == 1)
            colorMask |= 1u << i;
        if (surface != nullptr)
            surface->storeAction = 0;
        m_ActiveSetup.colorStoreAction[i] = 0;
    }
    RenderSurfaceBase* depth = m_ActiveSetup.depth;
    const bool depthDontCare = (depth != nullptr && depth->storeAction == 1) || m_ActiveSetup.depthStoreAction == 1;
    if (depth != nullptr)
        depth->storeAction = 0;
    m_ActiveSetup.depthStoreAction = 0;
    // Only what GL has bound can be invalidated.
    if (!m_FramebufferDirty && !m_ActiveFramebufferHandle.IsEmpty())
        InvalidateAttachments(colorMask, depthDontCare && depth != nullptr);
}

void GfxDeviceGLES::ApplyLoadActions()
{
    // Attachments whose load action is don't care start undefined: telling
    // the driver saves it loading them. Each action applies once.
    uint32_t colorMask = 0;
    for (int32_t i = 0; i < m_ActiveSetup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceBase* surface = m_ActiveSetup.color[i];
        if ((surface != nullptr && surface->loadAction == 2) || m_ActiveSetup.colorLoadAction[i] == 2)
            colorMask |= 1u << i;
        if (surface != nullptr)
            surface->loadAction = 0;
    }
    RenderSurfaceBase* depth = m_ActiveSetup.depth;
    const bool depthDontCare = (depth != nullptr && depth->loadAction == 2) || m_ActiveSetup.depthLoadAction == 2;
    if (depth != nullptr)
        depth->loadAction = 0;
    InvalidateAttachments(colorMask, depthDontCare && depth != nullptr);
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    bool active = m_ActiveSetup.depth == surface;
    for (int32_t i = 0; i < m_ActiveSetup.colorCount && i < kMaxColorRenderTargets; ++i)
        active = active || m_ActiveSetup.color[i] == surface;
    // Where the driver takes invalidations the contents may be dropped when
    // the target changes (store) and need not be loaded at the next bind
    // (load); elsewhere both stay as they are.
    const bool invalidate = GetGraphicsCaps().gles.hasInvalidateFramebuffer;
    surface->storeAction = active && invalidate ? 1 : 0;
    surface->loadAction = invalidate ? 2 : 0;
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* destination)
{
    if (destination == nullptr)
        return;
    // Kind 9: framebuffer reads of what a shader wrote.
    if (const TextureGLES* texture = FindTexture(destination->textureID); texture != nullptr)
        IssueBarrierIfNeeded(9, texture->written);
    BindActiveTargets();
    RenderSurfaceBase* source = m_ActiveSetup.depth;
    if (!GetGraphicsCaps().gles.hasBlitFramebuffer || source == nullptr || source == destination ||
        (destination->flags & kSurfaceNoTextureBacking) != 0)
        return;
    RenderTargetSetup target;
    target.depth = destination;
    const GLuint draw = FramebufferFor(target);
    // Depth blits take no scaling: the rectangle both surfaces have.
    const int32_t width = std::min(source->width, destination->width);
    const int32_t height = std::min(source->height, destination->height);
    m_Api.CopyFramebuffer(m_ActiveFramebuffer, 1, draw, width, height, 1);
    CheckGLErrors(m_Api, "ResolveDepthIntoTexture", kGfxDeviceGLESSource, __LINE__);
}

void GfxDeviceGLES::ApplyRenderTargets(const RenderTargetSetup& setup)
{
    ApplyStoreActions();
    m_ActiveSetup = setup;
    if (setup.mipLevel != 0 && !GetGraphicsCaps().gles.hasMipLevelRendering)
    {
        EngineLogFormat(kGfxDeviceGLESSource, __LINE__, kLogModeWarning,
                        "Warning: Rendering to mipmap levels other than zero is not supported on this device");
        m_ActiveSetup.mipLevel = 0;
    }
    m_FramebufferDirty = true;
    BindActiveTargets();
    ApplyLoadActions();
    const RenderSurfaceBase* first = setup.colorCount > 0 && setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    if (first != nullptr)
        SetViewport(GfxRect{0, 0, first->width, first->height});
    // A clear load action is done here, so that drawing starts from it.
    uint32_t clearFlags = 0;
    if (setup.colorCount > 0 && setup.colorLoadAction[0] == 1)
        clearFlags |= kGfxDeviceGLESClearColor;
    if (setup.depth != nullptr && setup.depthLoadAction == 1)
        clearFlags |= kGfxDeviceGLESClearDepth | kGfxDeviceGLESClearStencil;
    if (clearFlags != 0)
        Clear(clearFlags, ColorRGBAf{}, 1.0f, 0);
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int32_t index)
{
    if (index < 0 || index >= m_ActiveSetup.colorCount || index >= kMaxColorRenderTargets)
        return nullptr;
    return m_ActiveSetup.color[index];
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface()
{
    return m_ActiveSetup.depth;
}

int32_t GfxDeviceGLES::GetActiveRenderTargetCount()
{
    return m_ActiveSetup.colorCount;
}

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source != nullptr && destination != nullptr && (!source->colorSurface || !destination->colorSurface))
    {
        EngineLogFormat(kGfxDeviceGLESSource, __LINE__, kLogModeWarning,
                        "RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const RenderSurfaceGLES* from = source != nullptr ? GfxDeviceGLESSurface(source) : nullptr;
    const RenderSurfaceGLES* to = destination != nullptr ? GfxDeviceGLESSurface(destination) : nullptr;
    if (from == nullptr || to == nullptr || from->renderbufferName == 0 || to->textureName == 0)
    {
        EngineLogFormat(kGfxDeviceGLESSource, __LINE__, kLogModeWarning, "RenderTexture: Resolving NULL buffers.");
        return;
    }
    // Kind 9: framebuffer reads of what a shader wrote.
    if (const TextureGLES* texture = FindTexture(destination->textureID); texture != nullptr)
        IssueBarrierIfNeeded(9, texture->written);
    BindActiveTargets();
    RenderTargetSetup readSetup;
    readSetup.color[0] = source;
    readSetup.colorCount = 1;
    RenderTargetSetup drawSetup;
    drawSetup.color[0] = destination;
    drawSetup.colorCount = 1;
    const GLuint read = FramebufferFor(readSetup);
    const GLuint draw = FramebufferFor(drawSetup);
    const GfxRect sourceRect{0, 0, source->width, source->height};
    const GfxRect destinationRect{0, 0, destination->width, destination->height};
    const bool twoStep = source->samples > 1 &&
                         (sourceRect.width != destinationRect.width || sourceRect.height != destinationRect.height) &&
                         !GetGraphicsCaps().gles.hasScaledMultisampleBlit;
    // A scaled resolve the driver cannot do in one blit goes through a
    // single-sampled copy of the source's size.
    GLuint intermediate = 0;
    uint32_t intermediateColor = 0;
    if (twoStep)
    {
        intermediateColor = m_Api.CreateRenderbuffer(1, GLTranslation::RowOfInternalFormat(from->internalFormat),
                                                     source->width, source->height);
        m_Api.glGenFramebuffers(1, &intermediate);
        GLint previous = 0;
        m_Api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
        m_Api.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, intermediate);
        m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, intermediateColor);
        m_Api.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    }
    m_Api.BlitFramebuffer(read, 3, draw, intermediate, sourceRect, destinationRect, 0);
    if (twoStep)
    {
        m_Api.glDeleteFramebuffers(1, &intermediate);
        m_Api.DeleteRenderbuffer(intermediateColor);
    }
    CheckGLErrors(m_Api, "ResolveColorSurface", kGfxDeviceGLESSource, __LINE__);
}

bool GfxDeviceGLES::ReadPixels(int32_t x, int32_t y, int32_t width, int32_t height, void* destination)
{
    if (destination == nullptr || width <= 0 || height <= 0 || m_Api.glReadPixels == nullptr)
        return false;
    BindActiveTargets();
    const RenderSurfaceBase* color0 = m_ActiveSetup.colorCount > 0 ? m_ActiveSetup.color[0] : nullptr;
    if (color0 == nullptr || x < 0 || y < 0 || x + width > color0->width || y + height > color0->height)
        return false;
    ResolvedRead resolved = ResolveActiveTargetForRead(color0, x, y, width, height);
    m_Api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_Api.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, destination);
    ReleaseResolvedRead(resolved);
    return CheckGLErrors(m_Api, "ReadPixels", kGfxDeviceGLESSource, __LINE__);
}

GfxDeviceGLES::ResolvedRead GfxDeviceGLES::ResolveActiveTargetForRead(const RenderSurfaceBase* color, int32_t x,
                                                                      int32_t y, int32_t width, int32_t height)
{
    ResolvedRead read;
    if (color == nullptr || m_Api.glBlitFramebuffer == nullptr || m_Api.glGenFramebuffers == nullptr)
        return read;
    // The query answers for the bound draw framebuffer, which is the active
    // target: it holds for the shell's surfaces and the back buffer alike,
    // whatever sample count their records carry.
    GLint samples = 0;
    m_Api.glGetIntegerv(GL_SAMPLES, &samples);
    if (samples <= 1)
        return read;
    GLint source = 0;
    m_Api.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &source);
    m_Api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &read.savedDraw);
    // A resolving blit may not move pixels (GL ES 3): the copy has the
    // target's size, and the part of the rectangle inside the target keeps
    // its place (what lies outside reads as undefined, as it would anyway).
    const int32_t left = std::max(x, 0);
    const int32_t bottom = std::max(y, 0);
    const int32_t right = std::min(x + width, color->width);
    const int32_t top = std::min(y + height, color->height);
    if (right <= left || top <= bottom)
        return read;
    read.savedRead = source;
    read.color = m_Api.CreateRenderbuffer(1, GrabSurfaceRow(color), color->width, color->height);
    m_Api.glGenFramebuffers(1, &read.framebuffer);
    m_Api.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, read.framebuffer);
    m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, read.color);
    m_Api.ForgetFramebufferBindings();
    const GfxRect rect{left, bottom, right - left, top - bottom};
    m_Api.BlitFramebuffer(static_cast<uint32_t>(source), 1, read.framebuffer, 0, rect, rect, 0);
    m_Api.glBindFramebuffer(GL_READ_FRAMEBUFFER, read.framebuffer);
    return read;
}

void GfxDeviceGLES::ReleaseResolvedRead(ResolvedRead& read)
{
    if (read.framebuffer == 0)
        return;
    m_Api.glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read.savedRead));
    m_Api.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(read.savedDraw));
    m_Api.glDeleteFramebuffers(1, &read.framebuffer);
    m_Api.DeleteRenderbuffer(read.color);
    read.framebuffer = 0;
    // The cache's bindings were bypassed: the next use binds the active
    // targets again.
    m_Api.ForgetFramebufferBindings();
    m_FramebufferDirty = true;
}

bool GfxDeviceGLES::ReadbackImage(void* image, int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t destinationX, int32_t destinationY)
{
    const auto* view = static_cast<const GfxReadbackImage*>(image);
    if (view == nullptr || view->data == nullptr || m_Api.glReadPixels == nullptr)
        return false;
    // Image formats a read-back can fill, with their bytes per pixel.
    const int32_t format = view->format;
    int32_t pixelBytes = 0;
    switch (format)
    {
    case 1:
        pixelBytes = 1;
        break; // Alpha8
    case 3:
        pixelBytes = 3;
        break; // RGB24
    case 4:
        pixelBytes = 4;
        break; // RGBA32
    case 5:
        pixelBytes = 4;
        break; // ARGB32
    case 6:
        pixelBytes = 16;
        break; // ARGBFloat
    case 7:
        pixelBytes = 2;
        break; // RGB565
    case 17:
        pixelBytes = 8;
        break; // RGBAHalf
    case 20:
        pixelBytes = 16;
        break; // RGBAFloat
    default:
        return false;
    }
    // Only the part of the rectangle that lands inside the image is read.
    int32_t left = std::max(destinationX, 0);
    int32_t bottom = std::max(destinationY, 0);
    const int64_t right = std::min<int64_t>(int64_t{destinationX} + width, view->width);
    const int64_t top = std::min<int64_t>(int64_t{destinationY} + height, view->height);
    if (right <= left || top <= bottom)
        return true;
    const int32_t clippedWidth = static_cast<int32_t>(right - left);
    const int32_t clippedHeight = static_cast<int32_t>(top - bottom);
    const int32_t sourceX = x + (left - destinationX);
    const int32_t sourceY = y + (bottom - destinationY);
    BindActiveTargets();

    // GL ES guarantees RGBA bytes from fixed-point targets and RGBA floats
    // from float targets; anything else is converted on the CPU.
    const RenderSurfaceBase* color0 = m_ActiveSetup.colorCount > 0 ? m_ActiveSetup.color[0] : nullptr;
    const auto* colorGL = static_cast<const RenderSurfaceGLES*>(color0);
    const bool floatTarget = colorGL != nullptr &&
                             m_Api.Translation().IsFloat(GLTranslation::RowOfInternalFormat(colorGL->internalFormat)) &&
                             (format == 6 || format == 17 || format == 20);
    const int32_t readFormat = floatTarget ? 20 : 4;
    const int32_t readBytes = floatTarget ? 16 : 4;
    const GfxImageServices& services = GetGfxImageServices();
    if (readFormat != format && services.convertImage == nullptr)
    {
        EngineLogFormat(kGfxDeviceGLESSource, __LINE__, kGfxDeviceGLESErrorMode,
                        "ReadbackImage: reading into image format %d needs pixel conversion, which is not available",
                        static_cast<int>(format));
        return false;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(clippedWidth) * static_cast<size_t>(clippedHeight) * readBytes);
    ResolvedRead resolved = ResolveActiveTargetForRead(color0, sourceX, sourceY, clippedWidth, clippedHeight);
    m_Api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    m_Api.glReadPixels(sourceX, sourceY, clippedWidth, clippedHeight, GL_RGBA,
                       floatTarget ? GL_FLOAT : GL_UNSIGNED_BYTE, pixels.data());
    ReleaseResolvedRead(resolved);
    uint8_t* destination = view->GetRowPtr(bottom) + static_cast<size_t>(left) * pixelBytes;
    if (readFormat == format)
    {
        for (int32_t row = 0; row < clippedHeight; ++row)
            std::memcpy(view->GetRowPtr(bottom + row) + static_cast<size_t>(left) * pixelBytes,
                        pixels.data() + static_cast<size_t>(row) * clippedWidth * readBytes,
                        static_cast<size_t>(clippedWidth) * readBytes);
    }
    else if (!services.convertImage(format, clippedWidth, clippedHeight, view->rowBytes, destination, readFormat,
                                    clippedWidth * readBytes, pixels.data()))
        return false;
    return CheckGLErrors(m_Api, "ReadbackImage", kGfxDeviceGLESSource, __LINE__);
}

namespace
{
// What a format row holds, judged by its external format: colour channels
// and alpha. A copy may drop channels but never invent them.
struct GrabChannelClass
{
    bool known = false;
    int32_t color = 0;
    bool alpha = false;
};

GrabChannelClass GrabChannelClassOf(uint32_t externalFormat)
{
    switch (externalFormat)
    {
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_STENCIL:
        return {true, 0, false};
    case GL_RED:
    case GL_RED_INTEGER:
        return {true, 1, false};
    case GL_ALPHA:
        return {true, 0, true};
    case GL_RG:
    case GL_RG_INTEGER:
        return {true, 2, false};
    case GL_RGB:
    case GL_RGB_INTEGER:
        return {true, 3, false};
    case GL_RGBA:
    case GL_RGBA_INTEGER:
        return {true, 3, true};
    default:
        return {};
    }
}

// True when every channel of the destination class is also in the source's.
bool GrabChannelsFit(const GrabChannelClass& source, const GrabChannelClass& destination)
{
    return source.known && destination.known && (source.color > 0 || source.alpha) &&
           (destination.color > 0 || destination.alpha) && destination.color <= source.color &&
           (!destination.alpha || source.alpha);
}
} // namespace

int32_t GfxDeviceGLES::GrabSurfaceRow(const RenderSurfaceBase* surface) const
{
    const auto* gl = static_cast<const RenderSurfaceGLES*>(surface);
    // The first row of the table with the surface's internal format: the
    // short mapping of internal formats knows the render-target rows only.
    if (gl->internalFormat != 0)
    {
        const GLTranslation& table = m_Api.Translation();
        for (int32_t row = 1; row < GLTranslation::kFormatCount; ++row)
            if (table.FormatDesc(row).internalFormat == gl->internalFormat)
                return row;
        return GLTranslation::RowOfInternalFormat(gl->internalFormat);
    }
    if (!surface->backBuffer)
        return GLTranslation::kFormatRGBA8;
    const int32_t row = GetGraphicsCaps().gles.backBufferFormat;
    return (surface->flags & 4u) != 0 ? GLTranslation::SRGBTwin(row) : row;
}

bool GfxDeviceGLES::GrabNeedsResolve(const RenderSurfaceBase* source, int32_t sourceRow, int32_t destinationRow)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.gles.hasMultisampleBlit || !caps.gles.hasBlitFramebuffer)
        return false;
    const GLTranslation& table = m_Api.Translation();
    if (table.IsFloat(sourceRow) != table.IsFloat(destinationRow))
        return true;
    if (source->backBuffer)
    {
        GLint samples = 0;
        m_Api.glGetIntegerv(GL_SAMPLES, &samples);
        return samples > 0;
    }
    return source->samples > 1;
}

void GfxDeviceGLES::GrabIntoRenderTexture(int32_t textureID, RenderSurfaceBase* surface, int32_t x, int32_t y,
                                          int32_t width, int32_t height)
{
    if (surface == nullptr || surface->backBuffer || m_Api.glCopyTexSubImage2D == nullptr)
        return;
    BindActiveTargets();
    // The texture named by the caller; the surface's own when it names none.
    TextureGLES* texture = FindTexture(textureID != 0 ? textureID : surface->textureID);
    if (texture == nullptr || texture->name == 0)
    {
        EngineLogFormat(
            kGfxDeviceGLESSource, __LINE__, kGfxDeviceGLESErrorMode,
            "GrabIntoRenderTexture could not find the destination GL texture object. Maybe it is a RenderTexture "
            "that is not created yet?");
        return;
    }
    RenderSurfaceBase* source = m_ActiveSetup.colorCount > 0 ? m_ActiveSetup.color[0] : m_BackBufferColor;
    if (source == nullptr || (source->flags & kSurfaceNoTextureBacking) != 0)
        return;
    // Copying a target into itself reads what it writes: GL leaves the result
    // undefined, so it is refused.
    if (source == surface || (static_cast<const RenderSurfaceGLES*>(source)->textureName != 0 &&
                              static_cast<const RenderSurfaceGLES*>(source)->textureName == texture->name))
    {
        EngineLogFormat(kGfxDeviceGLESSource, __LINE__, kGfxDeviceGLESErrorMode,
                        "GrabIntoRenderTexture: the destination is the render target being grabbed");
        return;
    }

    // Only what lies inside both the target and the texture is copied; a
    // pixel keeps its offset from (x, y) in the texture.
    const int64_t left = std::max(x, 0);
    const int64_t bottom = std::max(y, 0);
    const int64_t right = std::min({int64_t{x} + width, int64_t{source->width}, int64_t{x} + texture->width});
    const int64_t top = std::min({int64_t{y} + height, int64_t{source->height}, int64_t{y} + texture->height});
    if (right <= left || top <= bottom)
        return;
    const GfxRect sourceRect{static_cast<int32_t>(left), static_cast<int32_t>(bottom),
                             static_cast<int32_t>(right - left), static_cast<int32_t>(top - bottom)};
    const GfxRect destinationRect{static_cast<int32_t>(left - x), static_cast<int32_t>(bottom - y), sourceRect.width,
                                  sourceRect.height};

    const GraphicsCaps& caps = GetGraphicsCaps();
    const GLTranslation& table = m_Api.Translation();
    const int32_t destinationRow = texture->format;
    const int32_t sourceRow = GrabSurfaceRow(source);
    const GrabChannelClass sourceClass = GrabChannelClassOf(table.FormatDesc(sourceRow).externalFormat);
    const GrabChannelClass destinationClass = GrabChannelClassOf(table.FormatDesc(destinationRow).externalFormat);
    const GLObjectHandle savedDraw = m_Api.GetFramebuffer(0);
    const GLObjectHandle savedRead = m_Api.GetFramebuffer(1);
    const GLObjectHandle current = savedDraw;
    m_Api.BindFramebuffer(1, current);

    RenderTargetSetup destinationSetup;
    destinationSetup.color[0] = surface;
    destinationSetup.colorCount = 1;
    const uint32_t destinationFramebuffer = FramebufferFor(destinationSetup);

    // A multisampled source is resolved first: straight into the texture when
    // the whole target lands on it unchanged, else into a single-sampled copy
    // the rest reads from.
    GLuint temporary = 0;
    uint32_t temporaryColor = 0;
    bool sourceTextured = static_cast<const RenderSurfaceGLES*>(source)->textureName != 0;
    if (GrabNeedsResolve(source, sourceRow, destinationRow))
    {
        const bool whole = x == 0 && y == 0 && width == source->width && height == source->height;
        if (whole && (sourceRow == destinationRow || GrabChannelsFit(sourceClass, destinationClass)))
        {
            m_Api.BlitFramebuffer(current.name, 1, destinationFramebuffer, 0, sourceRect, sourceRect, 0);
            m_Api.BindFramebuffer(0, savedDraw);
            m_Api.BindFramebuffer(1, savedRead);
            CheckGLErrors(m_Api, "GrabIntoRenderTexture", kGfxDeviceGLESSource, __LINE__);
            return;
        }
        temporaryColor = m_Api.CreateRenderbuffer(1, sourceRow, source->width, source->height);
        m_Api.glGenFramebuffers(1, &temporary);
        m_Api.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, temporary);
        m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, temporaryColor);
        m_Api.ForgetFramebufferBindings();
        const GfxRect all{0, 0, source->width, source->height};
        m_Api.BlitFramebuffer(current.name, 1, temporary, 0, all, all, 0);
        m_Api.glBindFramebuffer(GL_READ_FRAMEBUFFER, temporary);
        sourceTextured = false;
    }

    BindTextureUnit(texture->name, GL_TEXTURE_2D, 0, 4);
    // The blitter converts what the formats differ in by sampling the source,
    // so it needs the source's texture by ID and a context; a source of the
    // destination's own format is copied straight from the read framebuffer,
    // textured or not. A textured target made without a texture ID (a render
    // surface of its own) could otherwise not be grabbed at all.
    ContextGLES* context = m_Contexts != nullptr ? m_Contexts->Current() : nullptr;
    const bool blitterReads = sourceTextured && context != nullptr && FindTexture(source->textureID) != nullptr;
    if (!blitterReads || table.IsInteger(sourceRow) || sourceRow == destinationRow)
    {
        const bool sameIntegerness = table.IsInteger(sourceRow) == table.IsInteger(destinationRow);
        const bool neitherFloat = !table.IsFloat(sourceRow) && !table.IsFloat(destinationRow);
        const GfxRect& s = sourceRect;
        const GfxRect& d = destinationRect;
        if (sourceRow == destinationRow || (sameIntegerness && IsGLApiLevelDesktop(m_Api.GetLevel())) ||
            (neitherFloat && GrabChannelsFit(sourceClass, destinationClass)))
            m_Api.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, d.x, d.y, s.x, s.y, s.width, s.height);
        else if (caps.gles.hasBlitFramebuffer && sameIntegerness)
        {
            GLint read = 0;
            m_Api.glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
            m_Api.BlitFramebuffer(static_cast<uint32_t>(read), 1, destinationFramebuffer, 0, s, d, 0);
        }
        else if (destinationRow == GLTranslation::kFormatRGBA8 && m_Api.glTexSubImage2D != nullptr)
        {
            std::vector<uint8_t> pixels(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4);
            m_Api.glPixelStorei(GL_PACK_ALIGNMENT, 1);
            m_Api.glReadPixels(s.x, s.y, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            m_Api.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            m_Api.glTexSubImage2D(GL_TEXTURE_2D, 0, d.x, d.y, d.width, d.height, GL_RGBA, GL_UNSIGNED_BYTE,
                                  pixels.data());
        }
        else
            EngineLogFormat(kGfxDeviceGLESSource, __LINE__, kGfxDeviceGLESErrorMode,
                            "Unsupported render texture format :%d", static_cast<int>(destinationRow));
    }
    else
    {
        // A textured source is drawn: the blitter samples it into the
        // texture's framebuffer, converting whatever the formats differ in.
        m_Api.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, destinationFramebuffer);
        m_Api.ForgetFramebufferBindings();
        context->TextureBlitter(*this, kBlitAlphaKeep, false)
            .BlitRect(*this, source->width, source->height, source->textureID, sourceRect, destinationRect);
    }

    m_Api.ForgetFramebufferBindings();
    m_Api.BindFramebuffer(0, savedDraw);
    m_Api.BindFramebuffer(1, savedRead);
    if (temporary != 0)
    {
        m_Api.glDeleteFramebuffers(1, &temporary);
        m_Api.DeleteRenderbuffer(temporaryColor);
    }
    CheckGLErrors(m_Api, "GrabIntoRenderTexture", kGfxDeviceGLESSource, __LINE__);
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

void GfxDeviceGLES::DestroyGpuProgram(GpuProgram* program)
{
    if (program != nullptr && program == m_CurrentProgram)
        SetGlslProgram(nullptr, nullptr, nullptr, 0);
    delete program;
}

void GfxDeviceGLES::StoreWorldTransform(const Matrix4x4f& matrix)
{
    GfxThreadableDevice::StoreWorldTransform(matrix);
    m_TransformDirty = true;
}

void GfxDeviceGLES::SetGlslProgram(GlslGpuProgramGLES* program, const GpuProgramParameters* parameters,
                                   const uint8_t* values, size_t size)
{
    m_CurrentProgram = program;
    m_CurrentParameters = program != nullptr ? parameters : nullptr;
    for (int32_t slot = 0; slot < 2; ++slot)
        m_ObjectMatrixSlots[slot] = parameters != nullptr ? parameters->ObjectMatrix(slot) : ObjectMatrixSlot{};
    if (program == nullptr || parameters == nullptr)
    {
        m_Api.UseProgram(0, false);
        return;
    }
    // Every uniform block the program declares has its buffer in the set.
    for (const ConstantBufferParameter& block : parameters->ConstantBuffers())
        m_ConstantBuffers->FindOrCreate(block.name.index, block.size, nullptr);
    program->ApplyParameters(*parameters, values, size, this, m_ConstantBuffers.get());
    m_TransformDirty = true;
}

void GfxDeviceGLES::UseProgramGLES(uint32_t program, bool usesTessellation)
{
    m_CurrentProgram = nullptr;
    m_CurrentParameters = nullptr;
    m_ObjectMatrixSlots[0] = ObjectMatrixSlot{};
    m_ObjectMatrixSlots[1] = ObjectMatrixSlot{};
    m_Api.UseProgram(program, usesTessellation);
}

void GfxDeviceGLES::SetShadersThreadable(GpuProgram* const* programs, const void* const* parameterBuffers)
{
    GpuProgram* vertex = programs != nullptr ? programs[kShaderStageVertex] : nullptr;
    const auto* record = parameterBuffers != nullptr
                             ? static_cast<const GpuProgramParameterRecord*>(parameterBuffers[kShaderStageVertex])
                             : nullptr;
    if (vertex == nullptr || vertex->m_ProgramKind != GlslGpuProgramGLES::kProgramKind || !vertex->IsSupported() ||
        record == nullptr || record->parameters == nullptr)
    {
        SetGlslProgram(nullptr, nullptr, nullptr, 0);
        return;
    }
    // The stream never reaches past what its parameter set can describe.
    const size_t size = std::min(record->size, record->parameters->ValueStreamSize());
    SetGlslProgram(static_cast<GlslGpuProgramGLES*>(vertex), record->parameters, record->values, size);
}

void GfxDeviceGLES::SetShadersMainThread(GpuProgram* const*, const GpuProgramParameters* const*, GpuProgramValueSource*,
                                         const ShaderPropertySheet*)
{
    EngineLogFormat(kGfxDeviceGLESSource, __LINE__, kGfxDeviceGLESErrorMode,
                    "Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxDeviceGLES::SetShaderPropertiesCopied(const ShaderPropertySheet& sheet)
{
    if (m_CurrentProgram == nullptr || m_CurrentParameters == nullptr || sheet.PropertyCount() == 0)
        return;
    ShaderPropertySheetSource source(sheet);
    // Every draw of a batch comes here: the stream's buffer is the device's,
    // kept from draw to draw.
    std::vector<uint8_t>& stream = m_PropertyStream;
    stream.clear();
    WriteParameterValueStream(*m_CurrentParameters, source, true, stream);
    m_CurrentProgram->ApplyParameters(*m_CurrentParameters, stream.data(), stream.size(), this,
                                      m_ConstantBuffers.get());
}

bool GfxDeviceGLES::IsShaderActive(int32_t stage)
{
    if (m_CurrentProgram == nullptr)
        return false;
    switch (stage)
    {
    case kShaderStageVertex:
        return m_CurrentProgram->Shader(1) != 0;
    case kShaderStageFragment:
        return m_CurrentProgram->Shader(2) != 0;
    case kShaderStageGeometry:
        return m_CurrentProgram->HasGeometry();
    case kShaderStageHull:
        return m_CurrentProgram->HasHull();
    case kShaderStageDomain:
        return m_CurrentProgram->HasDomain();
    default:
        return false;
    }
}

void GfxDeviceGLES::UploadObjectMatrix(int32_t slot, const Matrix4x4f& matrix)
{
    const ObjectMatrixSlot& binding = m_ObjectMatrixSlots[slot];
    if (binding.location < 0 || binding.constantBufferKey >= 0)
        return;
    // The cross-compiler's matrices are arrays of four vectors.
    if (binding.instanced)
        m_Api.glUniform4fv(binding.location, 4, matrix.m_Data);
    else
        m_Api.glUniformMatrix4fv(binding.location, 1, GL_FALSE, matrix.m_Data);
}

void GfxDeviceGLES::BeforeDrawCall()
{
    BindActiveTargets();
    if (m_TransformDirty && m_CurrentProgram != nullptr)
    {
        UploadObjectMatrix(kObjectMatrixObjectToWorld, m_World);
        if (m_ObjectMatrixSlots[kObjectMatrixWorldToObject].location >= 0)
        {
            Matrix4x4f inverse;
            if (InverseOfAffine(m_World, inverse))
                UploadObjectMatrix(kObjectMatrixWorldToObject, inverse);
        }
    }
    m_TransformDirty = false;
    if (m_ConstantBuffers != nullptr)
        m_ConstantBuffers->Commit();
    // Random-write targets of fragment programs, and the barriers the draw
    // needs for what shaders wrote before it.
    if (GetGraphicsCaps().computeShadersSupported)
    {
        BindRandomWriteTargets();
        FlushBarriers();
    }
}

void GfxDeviceGLES::DrawNullGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    GLenum mode = 0;
    switch (topology)
    {
    case 0:
        mode = GL_TRIANGLES;
        break;
    case 1:
        mode = GL_TRIANGLE_STRIP;
        break;
    case 3:
        mode = GL_LINES;
        break;
    case 4:
        mode = GL_LINE_STRIP;
        break;
    case 5:
        mode = GL_POINTS;
        break;
    default:
        return;
    }
    if (vertexCount <= 0 || m_Api.glDrawArrays == nullptr)
        return;
    BeforeDrawCall();
    m_Api.DrawArrays(mode, 0, vertexCount, instanceCount);
    m_ConstantBuffers->MarkUsed();
}

GfxBuffer* GfxDeviceGLES::CreateBuffer(const GfxBufferDesc& desc, const void* initialData, uint32_t)
{
    auto* buffer = new BufferGLES(desc, initialData);
    GetBufferList().Register(buffer);
    return buffer;
}

void GfxDeviceGLES::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    if (buffer == nullptr)
        return;
    auto* gl = static_cast<BufferGLES*>(buffer);
    const size_t size = static_cast<size_t>(gl->GetDesc().size);
    gl->EnsureStorage(size);
    gl->Data()->Upload(0, size, data);
}

void* GfxDeviceGLES::BeginBufferWrite(GfxBuffer* buffer, size_t offset, size_t size)
{
    if (buffer == nullptr)
        return nullptr;
    return static_cast<BufferGLES*>(buffer)->BeginWrite(
        offset, size, GetGraphicsCaps().gles.hasMapBufferRange && m_Api.glMapBufferRange != nullptr);
}

void GfxDeviceGLES::EndBufferWrite(GfxBuffer* buffer, size_t bytesWritten)
{
    if (buffer != nullptr)
        static_cast<BufferGLES*>(buffer)->EndWrite(bytesWritten);
}

void GfxDeviceGLES::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    GetBufferList().Unregister(buffer);
    delete buffer;
}

VertexDeclaration* GfxDeviceGLES::GetVertexDeclaration(const VertexChannelLayout& layout)
{
    if (m_VertexDeclarations == nullptr)
        m_VertexDeclarations = std::make_unique<VertexDeclarationCacheGLES>();
    return m_VertexDeclarations->GetVertexDeclaration(layout);
}

// Per-frame geometry is cut from a few areas a frame (a frame's particles,
// lines, UI and text fit a few): on Mesa, making and mapping a buffer per
// chunk cost several times the chunk's draw. The areas' buffers carry the
// secondary usage flag, so a chunk's writes are staged in the buffer's CPU
// copy and uploaded with one glBufferSubData each (BufferGLES).
constexpr size_t kGLESDynamicVertexAreaBytes = size_t(1) << 20;
constexpr size_t kGLESDynamicIndexAreaBytes = size_t(256) << 10;

DynamicVBO* GfxDeviceGLES::CreateDynamicVBO()
{
    return new GenericDynamicVBO(this, false, kGLESDynamicVertexAreaBytes, kGLESDynamicIndexAreaBytes);
}

void GfxDeviceGLES::SetVertexAttributes(uint32_t channelMask, const VertexDeclaration* declaration,
                                        const VertexStream* streams, uint32_t firstVertex, int32_t streamCount,
                                        uint32_t defaultVertexCount)
{
    const VertexDeclarationGLES* layout = VertexDeclarationCacheGLES::FromDeclaration(declaration);
    const int32_t maxAttributes = GetGraphicsCaps().gles.maxVertexAttribs;
    uint32_t bound = 0;
    int32_t location = 0;
    for (int32_t channel = 0; channel < kChannelCount && (channelMask >> channel) != 0; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const ChannelInfo& info = layout->layout.channels[channel];
        const int32_t here = location++;
        if (info.dimension == 0 || info.stream > streamCount)
            continue;
        GfxBuffer* source = nullptr;
        uint32_t stride = 0;
        if (info.stream == streamCount)
        {
            if (defaultVertexCount == 0)
                continue;
            const int32_t kind = (channel == 1 || channel == 7) ? 1 : 0;
            source = GetCachedDefaultVertexBuffer(kind);
            stride = 16;
        }
        else
        {
            source = streams[info.stream].buffer;
            stride = streams[info.stream].stride;
        }
        // A buffer never written has no GL storage to point at yet.
        auto* buffer = static_cast<BufferGLES*>(source);
        if (buffer == nullptr || buffer->Data() == nullptr || buffer->Data()->Name() == 0)
            continue;
        if (here >= maxAttributes)
        {
            ConsolePrintf("OpenGL warning: Trying to bind too many vertex attributes (got %i max is %i).\n", here,
                          maxAttributes);
            continue;
        }
        const int32_t kind = info.format == 4 ? 2 : (info.format == 2 || info.format == 3) ? 1 : 0;
        const int32_t components = info.format == 2 ? 4 : info.dimension;
        const uintptr_t offset = info.offset + static_cast<uintptr_t>(firstVertex) * stride;
        m_Api.SetVertexAttribute(here, buffer->Data()->Name(), kind, components, info.format, stride, offset);
        bound |= 1u << here;
    }
    // Every attribute from 1 up that this draw does not feed is disabled. With
    // the cache on, only those the records hold enabled need the call, which
    // is then all it would do: a draw of the same layout as the one before
    // makes none, instead of one for every unused location.
    uint32_t stale = maxAttributes >= 32 ? ~0u : maxAttributes > 0 ? (1u << maxAttributes) - 1u : 0u;
    stale &= ~bound & ~1u;
    if (m_Api.CacheEnabled())
        stale &= m_Api.EnabledAttributes();
    while (stale != 0)
    {
        m_Api.DisableVertexAttribute(__builtin_ctz(stale));
        stale &= stale - 1;
    }
}

void GfxDeviceGLES::DrawBuffers(GfxBuffer* indexBuffer, const VertexStream* streams, int32_t streamCount,
                                const DrawRange* ranges, int32_t rangeCount, VertexDeclaration* declaration,
                                uint32_t channels)
{
    if (declaration == nullptr || ranges == nullptr || rangeCount <= 0)
        return;
    uint32_t maxVertices = 0;
    for (int32_t i = 0; i < rangeCount; ++i)
        maxVertices = std::max(maxVertices, ranges[i].vertexCount);
    const bool baseVertexDraws = GetGraphicsCaps().gles.hasBaseVertex && m_Api.glDrawElementsBaseVertex != nullptr;
    if (baseVertexDraws)
        SetVertexAttributes(channels, declaration, streams, 0, streamCount, maxVertices);
    BeforeDrawCall();
    auto* indices = static_cast<BufferGLES*>(indexBuffer);
    uint32_t lastBaseVertex = 0xFFFFFFFFu;
    GfxDeviceStats& stats = GetFrameStats();
    for (int32_t i = 0; i < rangeCount; ++i)
    {
        const DrawRange& range = ranges[i];
        GLenum mode = 0;
        switch (range.topology)
        {
        case kPrimitiveTriangles:
            mode = GL_TRIANGLES;
            break;
        case kPrimitiveTriangleStrip:
            mode = GL_TRIANGLE_STRIP;
            break;
        case kPrimitiveLines:
            mode = GL_LINES;
            break;
        case kPrimitiveLineStrip:
            mode = GL_LINE_STRIP;
            break;
        case kPrimitivePoints:
            mode = GL_POINTS;
            break;
        default:
            continue; // quads are turned into triangles before they get here
        }
        GLint baseVertex = static_cast<GLint>(range.baseVertex);
        if (!baseVertexDraws && range.baseVertex != lastBaseVertex)
        {
            SetVertexAttributes(channels, declaration, streams, range.baseVertex, streamCount, maxVertices);
            lastBaseVertex = range.baseVertex;
        }
        if (!baseVertexDraws)
            baseVertex = 0;
        const GLsizei instances = static_cast<GLsizei>(std::max<uint32_t>(range.instanceCount, 1));
        if (indices != nullptr && indices->Data() != nullptr)
        {
            m_Api.BindIndexBuffer(indices->Data()->Name());
            const void* first = reinterpret_cast<const void*>(static_cast<uintptr_t>(range.firstIndexByte));
            const GLsizei count = static_cast<GLsizei>(range.indexCount);
            m_Api.DrawElements(mode, first, count, baseVertex, instances);
        }
        else
            m_Api.DrawArrays(mode, static_cast<GLint>(range.firstVertex), static_cast<GLsizei>(range.vertexCount),
                             instances);

        const uint32_t n = indices != nullptr ? range.indexCount : range.vertexCount;
        uint32_t primitives = 0;
        switch (range.topology)
        {
        case kPrimitiveTriangles:
            primitives = n / 3;
            break;
        case kPrimitiveTriangleStrip:
            primitives = n >= 2 ? n - 2 : 0;
            break;
        case kPrimitiveLines:
            primitives = n / 2;
            break;
        case kPrimitiveLineStrip:
            primitives = n >= 1 ? n - 1 : 0;
            break;
        default:
            primitives = n;
            break;
        }
        GfxDeviceStats::Counters& counters = stats.GetCounters();
        counters.drawCalls += 1;
        counters.primitives += static_cast<int32_t>(static_cast<uint32_t>(instances) * primitives);
        counters.vertices += static_cast<int32_t>(static_cast<uint32_t>(instances) * range.vertexCount);
        if (i == 0)
            counters.batches += 1;
    }
    if (indices != nullptr && indices->Data() != nullptr)
        indices->Data()->MarkUsed();
    m_ConstantBuffers->MarkUsed();
    for (int32_t s = 0; s < streamCount; ++s)
        if (auto* stream = static_cast<BufferGLES*>(streams[s].buffer); stream != nullptr && stream->Data() != nullptr)
            stream->Data()->MarkUsed();
}

GfxDevice* CreateGfxDeviceGLES(int32_t renderer, uint32_t)
{
    int32_t level = kGLApiLevelNone;
    if (renderer == kGfxRendererOpenGLES20)
        level = kGLApiLevelES20;
    else if (renderer == kGfxRendererOpenGLES3x)
        level = kGLApiLevelES31AEP;
    else if (renderer == kGfxRendererOpenGLCore)
        level = kGLApiLevelCore45;
    if (level == kGLApiLevelES31AEP)
    {
        switch (VeltoSelectedRenderingAPI())
        {
        case 2:
            level = kGLApiLevelES20;
            break;
        case 3:
            level = kGLApiLevelES30;
            break;
        case 4:
            level = kGLApiLevelES31;
            break;
        case 5:
            level = kGLApiLevelES31AEP;
            break;
        default:
            break;
        }
    }
    auto* device = new GfxDeviceGLES();
    if (!device->Init(level))
    {
        delete device;
        return nullptr;
    }
    return device;
}

void RegisterGfxDeviceGLES()
{
    for (int32_t renderer : {kGfxRendererOpenGLES20, kGfxRendererOpenGLES3x, kGfxRendererOpenGLCore})
        RegisterGfxDeviceCreator(renderer, &CreateGfxDeviceGLES);
}
