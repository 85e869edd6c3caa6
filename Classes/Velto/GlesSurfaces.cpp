/*
 * Creates and destroys the framebuffers, renderbuffers and textures of an OpenGL ES display
 * surface, wraps them for the engine, and finishes and presents each frame. The steps build on one
 * another: the system buffer sets the colour format, the target step may add a texture and a
 * multisample buffer, depth attaches to the framebuffer that is drawn into, and the engine
 * surfaces wrap the resulting names. A name of 0 means the object is absent, and later steps
 * choose their path by testing for it. At the end of a frame PreparePresentGLES must run before
 * PresentGLES. Extension flags and object counters are shared by all surfaces.
 */
#include "Classes/Velto/GlesSurfaces.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
// The extension tokens after the core header, which defines their types.
#include <GLES2/gl2ext.h>

#include <cstdio>
#include <cstdlib>

#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/RenderPluginDelegate.h"
#include "Classes/Velto/TextureCache.h"
#include "Classes/VeltoAppController/ShellAssert.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/GLContext.h"
#include "Platform/kit/GLLayer.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/ShellRenderSurfaces.h"

namespace
{
GlesExtensionFlags g_Extensions;
GlesObjectCounters g_Counters;

GLuint GenFramebuffer()
{
    GLuint name = 0;
    glGenFramebuffers(1, &name);
    ++g_Counters.framebuffersMade;
    ++g_Counters.framebuffersLive;
    return name;
}
GLuint GenRenderbuffer()
{
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    ++g_Counters.renderbuffersMade;
    ++g_Counters.renderbuffersLive;
    return name;
}
GLuint GenTexture()
{
    GLuint name = 0;
    glGenTextures(1, &name);
    ++g_Counters.texturesMade;
    ++g_Counters.texturesLive;
    return name;
}
// Takes the name by reference and zeroes it, so a repeated destroy does nothing and the live count
// drops once per object. The renderbuffer and texture versions below follow the same rule.
void DeleteFramebuffer(uint32_t& name)
{
    if (name == 0)
        return;
    glDeleteFramebuffers(1, &name);
    --g_Counters.framebuffersLive;
    name = 0;
}
void DeleteRenderbuffer(uint32_t& name)
{
    if (name == 0)
        return;
    glDeleteRenderbuffers(1, &name);
    --g_Counters.renderbuffersLive;
    name = 0;
}
void DeleteTexture(uint32_t& name)
{
    if (name == 0)
        return;
    glDeleteTextures(1, &name);
    --g_Counters.texturesLive;
    name = 0;
}

// Through the back end's state cache when there is one, so that it stays true.
void BindFramebuffer(GLenum target, GLuint framebuffer)
{
    // A false result means the back end did not take the binding, so GL is called directly.
    if (!BindFramebufferGLES(target == GL_READ_FRAMEBUFFER ? 1 : 0, framebuffer))
        glBindFramebuffer(target, framebuffer);
}

int ContextApi(const VeltoDisplaySurfaceGLES* surface)
{
    // A surface without a context counts as ES 2, which sends callers down the extension path.
    return surface->context != nullptr ? surface->context->Api() : 2;
}

// The multisample storage call of the context's API: the core call from ES 3,
// the Apple extension before.
void RenderbufferStorageMultisample(const VeltoDisplaySurfaceGLES* surface, GLsizei samples, GLenum format, GLsizei w,
                                    GLsizei h)
{
    if (ContextApi(surface) >= 3)
    {
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
        return;
    }
    using Fn = void (*)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
    // Looked up once and kept for later calls. If the entry point is missing, the bound
    // renderbuffer gets no storage from this call.
    static Fn apple = reinterpret_cast<Fn>(eglGetProcAddress("glRenderbufferStorageMultisampleAPPLE"));
    if (apple != nullptr)
        apple(GL_RENDERBUFFER, samples, format, w, h);
}

// Tells the driver that the attachments' contents need not be kept. It works on the framebuffer
// bound to the given target, so callers bind first; on ES 2 without the extension it does nothing.
void Discard(const VeltoDisplaySurfaceGLES* surface, GLenum target, GLsizei count, const GLenum* attachments)
{
    if (ContextApi(surface) >= 3)
    {
        glInvalidateFramebuffer(target, count, attachments);
        return;
    }
    if (!g_Extensions.discardSupported)
        return;
    using Fn = void (*)(GLenum, GLsizei, const GLenum*);
    static Fn discard = reinterpret_cast<Fn>(eglGetProcAddress("glDiscardFramebufferEXT"));
    if (discard != nullptr)
        discard(target, count, attachments);
}

bool HasMultisample(const VeltoDisplaySurfaceGLES* surface)
{
    // A sample count of 0 or 1 means no multisampling, even where the device supports it.
    return g_Extensions.multisamplingSupported && surface->msaaSamples > 1;
}
} // namespace

const GlesExtensionFlags& GlesExtensions()
{
    return g_Extensions;
}
bool IsMultisamplingSupported()
{
    return g_Extensions.multisamplingSupported;
}
void MarkMultisamplingSupported()
{
    g_Extensions.multisamplingSupported = true;
}
GlesObjectCounters& GlesCounters()
{
    return g_Counters;
}

void InitRenderingGLES()
{
    const int32_t api = ShellSelectedRenderingAPI();
    if (api != apiOpenGLES2 && api != apiOpenGLES3)
        ShellFatalAssert("api == apiOpenGLES2 || api == apiOpenGLES3");
    if (api == apiOpenGLES3)
    {
        // ES 3 has all three features in its core, so no extension string is queried.
        g_Extensions = GlesExtensionFlags{true, true, true};
        return;
    }
    // Extension strings can only be read with a context current, hence the scope before the three
    // queries.
    ScopedGLESContext scope(SelectedGLESContext());
    g_Extensions.discardSupported = kit::GLContext::HasExtension("GL_EXT_discard_framebuffer");
    g_Extensions.multisamplingSupported = kit::GLContext::HasExtension("GL_APPLE_framebuffer_multisample");
    g_Extensions.packedDepthStencilSupported = kit::GLContext::HasExtension("GL_OES_packed_depth_stencil");
}

kit::GLContext* CreateSharedGLESContext(const kit::GLContext* context, int32_t api)
{
    // The api argument counts only when there is no context to share with; otherwise the new
    // context takes that context's API. The caller owns the result, as release() gives up the
    // smart pointer.
    return kit::GLContext::Create(context != nullptr ? context->Api() : api, context).release();
}

void SetCurrentGLESContext(kit::GLContext* context)
{
    kit::GLContext::SetCurrent(context);
}
kit::GLContext* CurrentGLESContext()
{
    return kit::GLContext::Current();
}

ScopedGLESContext::ScopedGLESContext(kit::GLContext* context)
{
    Enter(context);
}

ScopedGLESContext::ScopedGLESContext(const VeltoDisplaySurfaceBase* surface)
{
    // A Metal surface or a null one leaves the current context alone, and the destructor then has
    // nothing to restore. The check must precede the cast, since only a GLES record has a context
    // field.
    if (surface != nullptr && surface->api != apiMetal)
        Enter(static_cast<const VeltoDisplaySurfaceGLES*>(surface)->context);
}

void ScopedGLESContext::Enter(kit::GLContext* context)
{
    m_Previous = kit::GLContext::Current();
    // Nothing is switched for a null context or one that is already current, so nested scopes on
    // the same context cost no extra switch. The destructor restores only if the switch succeeded.
    if (context != nullptr && context != m_Previous)
    {
        m_Switched = kit::GLContext::SetCurrent(context);
    }
}

ScopedGLESContext::~ScopedGLESContext()
{
    if (m_Switched && !kit::GLContext::SetCurrent(m_Previous))
    {
        // Carrying on with the wrong context current would send later GL calls to another
        // context's objects, so the process stops here.
        std::fputs("ScopedGLESContext: could not restore the previous context\n", stderr);
        std::abort();
    }
}

void CreateSystemBufferGLES(VeltoDisplaySurfaceGLES* surface)
{
    ScopedGLESContext scope(surface->context);
    // The old buffer goes first, even when the missing layer or context then ends the call. If the
    // depth buffer hung on the system framebuffer it is gone as well and has to be created again.
    DestroySystemBufferGLES(surface);
    if (surface->layer == nullptr || surface->context == nullptr)
        return;
    surface->layer->SetOpaque(true);
    surface->layer->SetRetainedBacking(false);
    // CreateTargetBufferGLES uses this format for its multisample storage, so the system buffer
    // has to be created before the target.
    surface->colorFormat = GL_RGBA8_OES;
    surface->systemColorRenderbuffer = GenRenderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    // The colour storage comes from the layer instead of glRenderbufferStorage, which is what lets
    // PresentRenderbuffer show it.
    surface->context->RenderbufferStorageFromLayer(surface->layer);
    surface->systemFramebuffer = GenFramebuffer();
    BindFramebuffer(GL_FRAMEBUFFER, surface->systemFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, surface->systemColorRenderbuffer);
}

void DestroySystemBufferGLES(VeltoDisplaySurfaceGLES* surface)
{
    ScopedGLESContext scope(surface->context);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    BindFramebuffer(GL_FRAMEBUFFER, 0);
    if (surface->systemColorRenderbuffer != 0)
    {
        // The renderbuffer is bound again so that the null layer call applies to it and lets go of
        // the layer's storage before the name is deleted.
        glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
        if (surface->context != nullptr)
            surface->context->RenderbufferStorageFromLayer(nullptr);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        DeleteRenderbuffer(surface->systemColorRenderbuffer);
    }
    // The depth buffer hangs on the system framebuffer when there is neither a
    // target nor a multisample framebuffer.
    if (surface->targetFramebuffer == 0 && surface->msaaFramebuffer == 0)
        DeleteRenderbuffer(surface->depthRenderbuffer);
    DeleteFramebuffer(surface->systemFramebuffer);
}

void CreateTargetBufferGLES(VeltoDisplaySurfaceGLES* surface)
{
    ScopedGLESContext scope(surface->context);
    DestroyTargetBufferGLES(surface);
    const GLsizei width = static_cast<GLsizei>(surface->targetWidth),
                  height = static_cast<GLsizei>(surface->targetHeight);
    // A separate texture is needed only if the render size differs from the system size or the
    // texture cache is wanted. For example, a 1280x720 target on a 2560x1440 system buffer gets
    // one; with equal sizes and no cache, drawing goes to the multisample or system framebuffer.
    if (surface->targetWidth != surface->systemWidth || surface->targetHeight != surface->systemHeight ||
        surface->useTextureCache)
    {
        if (surface->useTextureCache)
            surface->textureCache = CreateTextureCache();
        if (surface->textureCache != nullptr)
        {
            // The texture name here belongs to the cache texture, so it is not counted as made and
            // must not be deleted as an own texture.
            surface->cacheTexture = CreateCacheTexture(surface->textureCache, surface->targetWidth,
                                                       surface->targetHeight, &surface->cachePixelBuffer);
            surface->targetColorRT =
                surface->cacheTexture != nullptr ? GetGLTextureFromCVTextureCache(surface->cacheTexture) : 0;
        }
        else
            surface->targetColorRT = GenTexture();
        // The caller's 2D texture binding is saved here and put back once the target is set up.
        GLint previousTexture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        glBindTexture(GL_TEXTURE_2D, surface->targetColorRT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // A cache texture already has its storage from the pixel buffer; only an own texture is
        // allocated here.
        if (surface->textureCache == nullptr)
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        surface->targetFramebuffer = GenFramebuffer();
        BindFramebuffer(GL_FRAMEBUFFER, surface->targetFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, surface->targetColorRT, 0);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    }
    if (HasMultisample(surface))
    {
        surface->msaaColorRenderbuffer = GenRenderbuffer();
        glBindRenderbuffer(GL_RENDERBUFFER, surface->msaaColorRenderbuffer);
        surface->msaaFramebuffer = GenFramebuffer();
        BindFramebuffer(GL_FRAMEBUFFER, surface->msaaFramebuffer);
        // Storage goes to the renderbuffer bound above; binding the framebuffer in between does
        // not change that. It has the target's size, so the resolve copies pixel for pixel.
        RenderbufferStorageMultisample(surface, surface->msaaSamples, surface->colorFormat, width, height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  surface->msaaColorRenderbuffer);
    }
}

void DestroyTargetBufferGLES(VeltoDisplaySurfaceGLES* surface)
{
    ScopedGLESContext scope(surface->context);
    // This test has to come before the cache is released below, because textureCache tells whether
    // the texture is the surface's own to delete.
    if (surface->targetColorRT != 0 && surface->textureCache == nullptr)
        DeleteTexture(surface->targetColorRT);
    surface->targetColorRT = 0;
    BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    BindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    ReleaseSurfaceTextureCache(surface);
    DeleteFramebuffer(surface->targetFramebuffer);
    DeleteRenderbuffer(surface->msaaColorRenderbuffer);
    DeleteFramebuffer(surface->msaaFramebuffer);
}

// Must run after the target step, whose framebuffers decide where the depth buffer is attached,
// and again whenever that step is repeated.
void CreateDepthBufferGLES(VeltoDisplaySurfaceGLES* surface)
{
    ScopedGLESContext scope(surface->context);
    DestroyDepthBufferGLES(surface);
    // The name stays 0 here, which makes CreateEngineSurfacesGLES use a placeholder for depth.
    if (surface->disableDepthAndStencil)
        return;
    const bool packed = g_Extensions.packedDepthStencilSupported;
    // Without the packed format there is depth only, and no stencil attachment is made below.
    surface->depthFormat = packed ? GL_DEPTH24_STENCIL8_OES : GL_DEPTH_COMPONENT24_OES;
    surface->depthRenderbuffer = GenRenderbuffer();
    glBindRenderbuffer(GL_RENDERBUFFER, surface->depthRenderbuffer);
    const GLsizei width = static_cast<GLsizei>(surface->targetWidth),
                  height = static_cast<GLsizei>(surface->targetHeight);
    // The sample count must match that of the colour buffer, or the framebuffer would be
    // incomplete.
    if (!HasMultisample(surface))
        glRenderbufferStorage(GL_RENDERBUFFER, surface->depthFormat, width, height);
    else
        RenderbufferStorageMultisample(surface, surface->msaaSamples, surface->depthFormat, width, height);
    // Depth belongs to the framebuffer the scene is drawn into: multisample first, then target,
    // then system.
    const GLuint owner = surface->msaaFramebuffer != 0     ? surface->msaaFramebuffer
                         : surface->targetFramebuffer != 0 ? surface->targetFramebuffer
                                                           : surface->systemFramebuffer;
    BindFramebuffer(GL_FRAMEBUFFER, owner);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
    if (packed)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, surface->depthRenderbuffer);
}

void DestroyDepthBufferGLES(VeltoDisplaySurfaceGLES* surface)
{
    ScopedGLESContext scope(surface->context);
    DeleteRenderbuffer(surface->depthRenderbuffer);
}

// Wraps the GL names for the engine. With 4 samples and a scaled target, the render colour surface
// wraps the multisample renderbuffer, the resolved one the target texture and the system one the
// layer's renderbuffer. With neither a multisample nor a target framebuffer, the render surfaces
// stand for the system buffer itself. Run it again after buffers are recreated, since the surfaces
// hold the old names.
void CreateEngineSurfacesGLES(VeltoDisplaySurfaceGLES* surface)
{
    ScopedGLESContext scope(surface->context);
    const SurfaceDescriptor target{static_cast<int32_t>(surface->targetWidth),
                                   static_cast<int32_t>(surface->targetHeight), 1, surface->msaaSamples, 1};
    const SurfaceDescriptor system{static_cast<int32_t>(surface->systemWidth),
                                   static_cast<int32_t>(surface->systemHeight), 1, 1, 1};
    GLuint framebuffer = surface->systemFramebuffer;
    uint32_t texture = 0, renderbuffer = surface->systemColorRenderbuffer;
    if (surface->msaaFramebuffer != 0)
        framebuffer = surface->msaaFramebuffer, renderbuffer = surface->msaaColorRenderbuffer;
    else if (surface->targetFramebuffer != 0)
        framebuffer = surface->targetFramebuffer, texture = surface->targetColorRT, renderbuffer = 0;
    // The existing render surface is passed in and the result stored back, unlike the system
    // surfaces, which are destroyed and made anew below.
    surface->renderColorBuffer =
        CreateGLESRenderSurface(surface->renderColorBuffer, true, texture, renderbuffer, surface->colorFormat, target);
    if (surface->depthRenderbuffer != 0)
        surface->renderDepthBuffer = CreateGLESRenderSurface(surface->renderDepthBuffer, false, 0,
                                                             surface->depthRenderbuffer, surface->depthFormat, target);
    else
        surface->renderDepthBuffer = CreatePlaceholderSurface(surface->renderDepthBuffer, false, target);
    RegisterSystemFramebufferGLES(surface->renderColorBuffer, surface->renderDepthBuffer, framebuffer);

    DestroyRenderSurface(surface->systemColorBuffer);
    DestroyRenderSurface(surface->systemDepthBuffer);
    DestroyRenderSurface(surface->resolvedColorBuffer);
    surface->systemColorBuffer = surface->systemDepthBuffer = surface->resolvedColorBuffer = nullptr;
    // Drawing goes straight to the system framebuffer here, so the system fields stay null.
    if (surface->msaaFramebuffer == 0 && surface->targetFramebuffer == 0)
        return;
    surface->systemColorBuffer =
        CreateGLESRenderSurface(nullptr, true, 0, surface->systemColorRenderbuffer, surface->colorFormat, system);
    surface->systemDepthBuffer = CreatePlaceholderSurface(nullptr, false, system);
    RegisterSystemFramebufferGLES(surface->systemColorBuffer, surface->systemDepthBuffer, surface->systemFramebuffer);
    // Only this combination has a separate resolve result; with multisampling alone the resolve
    // goes directly into the system framebuffer.
    if (surface->msaaFramebuffer != 0 && surface->targetFramebuffer != 0)
        surface->resolvedColorBuffer =
            CreateGLESRenderSurface(nullptr, true, surface->targetColorRT, 0, surface->colorFormat, target);
}

// Frees the engine's wrappers and clears the fields; the GL objects have their own destroy
// functions.
void DestroyEngineSurfacesGLES(VeltoDisplaySurfaceGLES* surface)
{
    ScopedGLESContext scope(surface->context);
    RenderSurfaceBase** fields[] = {&surface->renderColorBuffer, &surface->systemColorBuffer,
                                    &surface->renderDepthBuffer, &surface->systemDepthBuffer,
                                    &surface->resolvedColorBuffer};
    for (RenderSurfaceBase** field : fields)
    {
        DestroyRenderSurface(*field);
        *field = nullptr;
    }
}

// Brings the finished image into the system buffer in a fixed order: resolve the samples, take a
// requested screenshot, tell the plugin delegate, blit the target to the system buffer, then
// discard what is no longer needed. Screenshot and delegate thus come after the resolve but before
// the blit.
void PreparePresentGLES(VeltoDisplaySurfaceGLES* surface)
{
    {
        ScopedGLESContext scope(surface->context);
        if (HasMultisample(surface))
        {
            BindFramebuffer(GL_READ_FRAMEBUFFER, surface->msaaFramebuffer);
            BindFramebuffer(GL_DRAW_FRAMEBUFFER,
                            surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer);
            // Only colour is resolved, so depth and stencil can be dropped before the blit.
            const GLenum depthStencil[] = {GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
            Discard(surface, GL_READ_FRAMEBUFFER, 2, depthStencil);
            const GLint w = static_cast<GLint>(surface->targetWidth), h = static_cast<GLint>(surface->targetHeight);
            glBlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
            ++g_Counters.resolves;
        }
        // The capture reads the resolved image at render size if there is a target, not the one
        // scaled to the screen.
        if (surface->allowScreenCapture && IsScreenshotRequested())
        {
            BindFramebuffer(GL_READ_FRAMEBUFFER,
                            surface->targetFramebuffer != 0 ? surface->targetFramebuffer : surface->systemFramebuffer);
            CaptureScreenshot();
        }
    }
    if (RenderPluginDelegate* delegate = ShellRenderDelegate();
        delegate != nullptr && delegate->RespondsTo("onFrameResolved"))
        delegate->OnFrameResolved();
    // Without a target texture the image is already in the system framebuffer and no blit is
    // needed.
    if (surface->targetColorRT != 0)
    {
        ScopedGLESContext scope(MainDisplayGLESContext());
        if (surface->systemColorBuffer == nullptr || surface->systemDepthBuffer == nullptr)
            ShellFatalAssert("surface->systemColorBuffer != 0 && surface->systemDepthBuffer != 0");
        // The source is the resolved texture when multisampling is on, since the render surface
        // then wraps the multisample buffer.
        BlitToSystemBuffers(surface->resolvedColorBuffer != nullptr ? surface->resolvedColorBuffer
                                                                    : surface->renderColorBuffer,
                            surface->systemColorBuffer, surface->systemDepthBuffer);
        ++g_Counters.blits;
    }
    if (g_Extensions.discardSupported)
    {
        ScopedGLESContext scope(surface->context);
        const GLenum all[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT};
        if (surface->msaaFramebuffer != 0)
            Discard(surface, GL_READ_FRAMEBUFFER, 3, all);
        if (surface->targetFramebuffer != 0)
        {
            BindFramebuffer(GL_FRAMEBUFFER, surface->targetFramebuffer);
            Discard(surface, GL_FRAMEBUFFER, 3, all);
        }
        // Starting at the second entry leaves out the colour attachment, which PresentGLES still
        // has to show; only depth and stencil are dropped.
        BindFramebuffer(GL_FRAMEBUFFER, surface->systemFramebuffer);
        Discard(surface, GL_FRAMEBUFFER, 2, all + 1);
    }
}

void PresentGLES(VeltoDisplaySurfaceGLES* surface)
{
    ScopedGLESContext scope(surface->context);
    // A surface whose system buffer was not created or is already destroyed is skipped and not
    // counted.
    if (surface->context == nullptr || surface->systemColorRenderbuffer == 0)
        return;
    // PresentRenderbuffer takes no buffer argument, so the system colour renderbuffer is bound
    // first.
    glBindRenderbuffer(GL_RENDERBUFFER, surface->systemColorRenderbuffer);
    surface->context->PresentRenderbuffer();
    ++g_Counters.presents;
}
