// GfxDeviceGLES: the device's render surfaces, framebuffers, load and store actions, render
// targets and resolves.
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
const char* const kGfxDeviceGLESSurfacesSource = "Runtime/GfxDevice/opengles/GfxDeviceGLESSurfaces";
} // namespace

// Colour and depth surfaces use the same record type, so the argument does not affect the size.
size_t GfxDeviceGLES::GetRenderSurfaceRecordSize(bool)
{
    return sizeof(RenderSurfaceGLES);
}

namespace
{
// Counts the halvings of the longer side down to 1, rounding down. A 256x64 surface has 9 levels,
// and so does a 300x10 one: 300, 150, 75, 37, 18, 9, 4, 2, 1. Sizes of 1 or less give 1.
int32_t GfxDeviceGLESMipCount(int32_t width, int32_t height)
{
    int32_t levels = 1;
    for (int32_t size = std::max(width, height); size > 1; size >>= 1)
        ++levels;
    return levels;
}
} // namespace

// Makes the GL object behind a colour surface and, if the surface has a texture ID, the texture
// record that lets shaders sample it. The reference count is created first, so a placeholder has
// one too although it gets no GL object. Formats without a usable row fail with a logged error
// before anything is generated.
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
    // Row 0 and compressed rows cannot be rendered to, so they are turned into 0 and share the
    // error path below.
    const GLenum internalFormat = row > 0 && !m_Api.Translation().IsCompressed(row) ? desc.internalFormat : 0;
    if (internalFormat == 0)
    {
        EngineLogFormat(kGfxDeviceGLESSurfacesSource, __LINE__, kGfxDeviceGLESErrorMode,
                        "RenderTexture: format %d is not supported as a render target on OpenGL ES",
                        static_cast<int>(format));
        return false;
    }
    if (surface->width <= 0 || surface->height <= 0 || m_Api.glGenTextures == nullptr)
        return false;
    // The clamped count is written back, so the surface reports what was really made: 8 samples on
    // a device with a limit of 4 become 4, and 0 becomes 1. The inner max keeps the range valid
    // when the device reports a limit of 0.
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
        // The texture is bound only to set it up. The earlier binding is saved here and put back
        // after the last parameter call, so drawing state is not disturbed.
        const GLApi::SavedTextureBinding saved = m_Api.BindForWork(gl->textureName, target);
        m_Api.glTexStorage2D(target, levels, internalFormat, surface->width, surface->height);
        m_Api.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        m_Api.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        m_Api.RestoreAfterWork(saved);
        // Render textures are sampled by texture ID like any other texture.
        if (surface->textureID != 0)
        {
            TextureGLES& texture = GetOrCreateTexture(surface->textureID, cube ? kGLTexDimCube : kGLTexDim2D, false);
            // If the ID stood for another GL texture until now, the units recorded as holding that
            // one are forgotten first. Once the name is overwritten below, the old one can no
            // longer be found through this ID.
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
            // Storage from glTexStorage2D has a fixed size, format and level count, so the record
            // is marked as one that cannot be respecified.
            texture.immutable = true;
        }
    }
    return CheckGLErrors(m_Api, "Creating a colour render surface", kGfxDeviceGLESSurfacesSource, __LINE__);
}

// Makes either a depth texture that shaders can sample or a renderbuffer. The depthFormat argument
// only decides whether there is a depth surface at all: 0 fails, and every other value leads to
// the same packed depth-stencil row. The sample count is clamped and written back as for colour.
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
        // In compare mode a shader lookup returns the result of the test rather than the depth: it
        // passes where the reference is less than or equal to the stored value.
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
    return CheckGLErrors(m_Api, "Creating a depth render surface", kGfxDeviceGLESSurfacesSource, __LINE__);
}

// Removes the cached framebuffers that refer to the surface from every context. Framebuffer
// objects are not shared between GL contexts, so each context keeps its own cache and is told
// whether it is the current one. Only deletions in the current context affect the bindings
// recorded by the device.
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
                    // GL falls back to framebuffer 0 when the bound one is deleted. The members
                    // follow, and the dirty flag makes the next bind look up a framebuffer for the
                    // active setup again.
                    m_ActiveFramebuffer = 0;
                    m_ActiveFramebufferHandle = GLObjectHandle{};
                    m_FramebufferDirty = true;
                }
        });
}

// Takes the surface out of everything that points at it before its GL objects go: cached
// framebuffers, the pending mip list, then the active setup. After that the reference count
// decides whether the GL objects are deleted or left to the remaining copies. A null surface is
// ignored.
void GfxDeviceGLES::DestroySurfaceObject(RenderSurfaceBase* surface)
{
    if (surface == nullptr || m_Api.glDeleteTextures == nullptr)
        return;
    RenderSurfaceGLES* gl = GfxDeviceGLESSurface(surface);
    DeleteFramebuffersUsing(*gl);
    // The list holds plain pointers, and GeneratePendingMips would otherwise use this surface at
    // the next target change.
    m_PendingMipSurfaces.erase(std::remove(m_PendingMipSurfaces.begin(), m_PendingMipSurfaces.end(), surface),
                               m_PendingMipSurfaces.end());
    bool inActiveSetup = m_ActiveSetup.depth == surface;
    for (int32_t i = 0; i < m_ActiveSetup.colorCount; ++i)
        inActiveSetup = inActiveSetup || m_ActiveSetup.color[i] == surface;
    // The shell remakes its own surfaces in place (a resize): only a render
    // texture of the engine's is reported.
    if (inActiveSetup && surface != m_BackBufferColor && surface != m_BackBufferDepth &&
        (surface->flags & kSurfaceExternalGLES) == 0)
    {
        // Drawing on into a destroyed target would go nowhere: the back buffer
        // takes over.
        EngineLogFormat(kGfxDeviceGLESSurfacesSource, __LINE__, kGfxDeviceGLESErrorMode,
                        "RenderTexture warning: Destroying active render texture. Switching to main context.");
        RenderTargetSetup backBuffer;
        backBuffer.color[0] = m_BackBufferColor;
        backBuffer.colorCount = m_BackBufferColor != nullptr ? 1 : 0;
        backBuffer.depth = m_BackBufferDepth;
        // The setup is assigned directly rather than through ApplyRenderTargets, which would first
        // run store actions on the surface being destroyed. The dirty flag leaves the actual
        // binding to the next bind.
        m_ActiveSetup = backBuffer;
        m_FramebufferDirty = true;
    }
    else if (inActiveSetup)
    {
        // Only the slots that held the surface are emptied; colorCount stays as it was.
        // GetOrCreateFramebuffer copes with this by trimming empty slots at the end and skipping
        // those in between.
        for (int32_t i = 0; i < m_ActiveSetup.colorCount; ++i)
            if (m_ActiveSetup.color[i] == surface)
                m_ActiveSetup.color[i] = nullptr;
        if (m_ActiveSetup.depth == surface)
            m_ActiveSetup.depth = nullptr;
    }
    // Copies share one counter through the pointer. With two owners the count drops from 2 to 1
    // and this branch is taken; with one it drops to 0 and the GL objects are released below. A
    // surface without a counter is treated as the only owner.
    if (gl->referenceCount != nullptr && --*gl->referenceCount > 0)
    {
        // Copies of the surface still render into the GL objects: only this
        // surface's own texture ID goes.
        if (const TextureGLES* texture = FindTexture(surface->textureID);
            texture != nullptr && texture->name == gl->textureName)
            ForgetTexture(surface->textureID, false);
        // The counter still belongs to the remaining copies, so the pointer is dropped here
        // without being deleted.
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
    // The recorded units are cleared before the deletion. GL may hand the same number to a new
    // texture, which a stale record would then take for already bound.
    if (gl->textureName != 0)
        ForgetTextureUnitsHolding(gl->textureName);
    // The GL objects of a surface made outside the device are their maker's.
    if ((surface->flags & kSurfaceExternalGLES) == 0)
    {
        if (gl->textureName != 0)
            m_Api.DeleteTexture(gl->textureName);
        m_Api.DeleteRenderbuffer(gl->renderbufferName);
    }
    // Clearing the names keeps the record from referring to deleted objects if the surface is
    // created again or destroyed twice.
    gl->textureName = 0;
    gl->renderbufferName = 0;
}

// Registers a surface that was copied from another as one more owner of the same GL objects,
// raising a count of 1 to 2. DestroySurfaceObject lowers it again and deletes only for the last
// owner. If the copy has a texture ID of its own, that ID gets a texture record naming the same GL
// texture.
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
    // The record is copied to a local first, because GetOrCreateTexture may add an entry, and the
    // pointer from FindTexture should not be relied on across that.
    const TextureGLES copy = *previous;
    GetOrCreateTexture(surface->textureID, kGLTexDim2D, false) = copy;
}

// Gives a GL texture made elsewhere a texture ID, reusing the surface's ID or creating one and
// storing it in the surface. A null surface is allowed: the record then holds just the name and
// the external mark, without size or format.
int32_t GfxDeviceGLES::WrapExternalSurface(RenderSurfaceBase* surface, uint32_t glName)
{
    int32_t textureID = surface != nullptr ? surface->textureID : 0;
    if (textureID == 0)
        textureID = CreateTextureID();
    if (surface != nullptr)
        surface->textureID = textureID;
    TextureGLES& texture = GetOrCreateTexture(textureID, kGLTexDim2D, false);
    // The record is reset first so that nothing from an earlier texture under this ID, such as its
    // mip count or format, survives beside the new name.
    texture = TextureGLES{};
    texture.name = glName;
    texture.external = true;
    if (surface != nullptr)
    {
        const RenderSurfaceGLES* gl = GfxDeviceGLESSurface(surface);
        // With no internal format known, the row keeps the default of the fresh record instead of
        // being looked up from 0.
        if (gl->internalFormat != 0)
            texture.format = GLTranslation::RowOfInternalFormat(gl->internalFormat);
        texture.internalFormat = gl->internalFormat;
        texture.width = surface->width;
        texture.height = surface->height;
    }
    return textureID;
}

// Fills a surface around GL objects that already exist, allocating the surface when none is
// passed. No texture or renderbuffer is created. A renderbuffer is given by its GL name, but a
// texture by its texture ID, whose record must already hold the GL name.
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
        // A placeholder is rebuilt from an empty record, so no texture ID, GL name or format is
        // left over from earlier use. It carries only a size and flags, and has one sample
        // whatever the caller passed.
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
    // The external flag makes DestroySurfaceObject leave the GL objects alone, and it also
    // silences the warning about destroying an active target.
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
        // The GL name is read back from the texture record. This is why an external texture has to
        // go through WrapExternalSurface under the same ID before it comes here.
        gl->textureName = texture.name;
    }
    return surface;
}

uint32_t GfxDeviceGLES::FramebufferFor(const RenderTargetSetup& setup)
{
    return GetOrCreateFramebuffer(setup).name;
}

// Returns the framebuffer for a set of attachments, building it the first time the current context
// asks for it. Setups that need no object of their own get the back buffer's handle. Building
// binds the new framebuffer for a moment and then restores the earlier binding, so callers see no
// change.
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
    // A setup with no surfaces at all means the back buffer, or framebuffer 0 when the back buffer
    // has no handle of its own.
    if (key.colorCount == 0 && key.depth == nullptr)
        return m_BackBufferHandle.name != 0 ? m_BackBufferHandle : GLObjectHandle::Default();
    // The back buffer's own framebuffer lives in the master context; other
    // contexts build theirs through the cache.
    ContextGLES* context = m_Contexts != nullptr ? m_Contexts->Current() : nullptr;
    if (context == nullptr)
        return GLObjectHandle::Default();
    const RenderSurfaceBase* color0 = key.colorCount > 0 ? key.color[0] : nullptr;
    // This shortcut needs at most one colour slot, and every surface present must belong to the
    // back buffer. One ordinary surface in the setup sends it to the cache instead.
    if (key.colorCount <= 1 && (color0 == nullptr || color0->backBuffer) &&
        (key.depth == nullptr || key.depth->backBuffer) && m_BackBufferFramebuffer != 0 &&
        context == m_Contexts->Master())
        return m_BackBufferHandle;
    // The key holds surface pointers, so entries must go before a surface does;
    // DeleteFramebuffersUsing sees to that. Only the name is cached, and the handle is rebuilt
    // from it with the native handle of this context.
    FramebufferCacheGLES& cache = context->Framebuffers();
    auto found = cache.find(key);
    if (found != cache.end())
        return GLObjectHandle::Of(found->second, context->NativeHandle());
    GLObjectHandle previous = m_Api.GetFramebuffer(0);
    // An empty handle means that the binding is not recorded, so GL is asked. Without this the
    // restore at the end would bind the wrong framebuffer.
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
        // A slot starts as GL_NONE and gets its attachment point only once something is attached.
        // The list A, null, B therefore gives attachment 0, none, attachment 2, and each shader
        // output keeps its index.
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
        // The single depth-stencil attachment point covers both parts, which fits the packed
        // format chosen in CreateDepthSurfaceObject. A depth texture has just one level there, so
        // level 0 is attached whatever mip level the colour uses.
        if (gl->renderbufferName != 0)
            m_Api.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                            gl->renderbufferName);
        else if (gl->textureName != 0)
            m_Api.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, gl->textureName,
                                         0);
    }
    // The check comes after the last attachment and while the new framebuffer is still bound,
    // since completeness depends on the whole set.
    m_Api.CheckFramebuffer(name, 1);
    m_Api.BindFramebuffer(0, previous);
    cache.emplace(key, name);
    return handle;
}

// Tells the driver that the contents of the chosen attachments may be dropped. Bit i of colorMask
// stands for colour slot i, and depth always includes stencil. The call works on whatever is
// bound, so the framebuffer named by m_ActiveFramebuffer must be bound at this point.
void GfxDeviceGLES::InvalidateAttachments(uint32_t colorMask, bool depth)
{
    if (!GetGraphicsCaps().gles.hasInvalidateFramebuffer || m_Api.glInvalidateFramebuffer == nullptr ||
        (colorMask == 0 && !depth))
        return;
    // Framebuffer 0 names its buffers, framebuffer objects their attachments.
    const bool defaultFramebuffer = m_ActiveFramebuffer == 0;
    // There is room for every colour slot plus depth and stencil, which is the most the code below
    // can add.
    GLenum attachments[kMaxColorRenderTargets + 2];
    GLsizei count = 0;
    for (int32_t i = 0; i < kMaxColorRenderTargets; ++i)
    {
        if ((colorMask & (1u << i)) == 0)
            continue;
        // On a framebuffer object a mask of 5 gives attachments 0 and 2. On framebuffer 0 there is
        // a single colour buffer, so bit 0 gives GL_COLOR and the other bits are ignored.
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

// Has to run while m_ActiveSetup still describes the targets being left, which is why
// ApplyRenderTargets calls it before taking over the new setup.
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
        // Store action 1 is don't care, and it may come from the surface (see DiscardContents) or
        // from the setup. Either is enough. Both are reset even if nothing is invalidated below,
        // so a request cannot carry over to a later use of the surface.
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

// Has to run after the new targets are bound, because the invalidation applies to the bound
// framebuffer.
void GfxDeviceGLES::ApplyLoadActions()
{
    // Attachments whose load action is don't care start undefined: telling
    // the driver saves it loading them. Each action applies once.
    uint32_t colorMask = 0;
    for (int32_t i = 0; i < m_ActiveSetup.colorCount && i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceBase* surface = m_ActiveSetup.color[i];
        // Don't care is 2 for loading but 1 for storing. Load action 1 is the clear that
        // ApplyRenderTargets carries out itself.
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

// Makes no GL call. It leaves its request in the surface's two action fields, which
// ApplyStoreActions and ApplyLoadActions read and reset at later target changes.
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
    // A surface that is not bound has no store ahead of it, so it only gets the load action.
    surface->storeAction = active && invalidate ? 1 : 0;
    surface->loadAction = invalidate ? 2 : 0;
}

// Copies the active depth surface into the destination; the first argument is not used. If the
// device cannot blit, there is no active depth, or the destination is the source or a placeholder,
// nothing is copied and nothing is logged.
void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* destination)
{
    if (destination == nullptr)
        return;
    // Kind 9: framebuffer reads of what a shader wrote.
    if (const TextureGLES* texture = FindTexture(destination->textureID); texture != nullptr)
        IssueBarrierIfNeeded(9, texture->written);
    // The bind comes first so that m_ActiveFramebuffer names the framebuffer of the active setup,
    // which the copy below reads from.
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
    CheckGLErrors(m_Api, "ResolveDepthIntoTexture", kGfxDeviceGLESSurfacesSource, __LINE__);
}

// Works one target change behind. The surfaces queued at the last change have now been drawn to,
// so their mips are generated; then the new active surfaces are queued for the next change.
// ApplyRenderTargets must therefore set m_ActiveSetup before calling this.
void GfxDeviceGLES::GeneratePendingMips()
{
    for (RenderSurfaceBase* surface : m_PendingMipSurfaces)
        GenerateMips(surface);
    m_PendingMipSurfaces.clear();
    for (int32_t i = 0; i < m_ActiveSetup.colorCount && i < kMaxColorRenderTargets; ++i)
        if (RenderSurfaceBase* surface = m_ActiveSetup.color[i];
            surface != nullptr && (surface->flags & 0x2) != 0 && (surface->flags & 0x80) != 0)
            m_PendingMipSurfaces.push_back(surface);
}

// Switches the render targets in a fixed order: store actions for the old setup, the new setup and
// its bind, pending mips, load actions for the new setup, then the viewport and any clear. The
// same-setup test affects only the statistics; the other steps run either way, because the actions
// may differ for the same surfaces.
void GfxDeviceGLES::ApplyRenderTargets(const RenderTargetSetup& setup)
{
    bool same = setup.depth == m_ActiveSetup.depth && setup.colorCount == m_ActiveSetup.colorCount &&
                setup.mipLevel == m_ActiveSetup.mipLevel && setup.cubemapFace == m_ActiveSetup.cubemapFace &&
                setup.depthSlice == m_ActiveSetup.depthSlice;
    for (int32_t i = 0; same && i < kMaxColorRenderTargets; ++i)
        same = setup.color[i] == m_ActiveSetup.color[i];
    if (!same)
        ++GetFrameStats().GetCounters().renderTargetChanges;
    ApplyStoreActions();
    m_ActiveSetup = setup;
    if (setup.mipLevel != 0 && !GetGraphicsCaps().gles.hasMipLevelRendering)
    {
        EngineLogFormat(kGfxDeviceGLESSurfacesSource, __LINE__, kLogModeWarning,
                        "Warning: Rendering to mipmap levels other than zero is not supported on this device");
        // Level 0 is put into the stored setup, and the framebuffer is looked up from that, so
        // rendering goes on in the base level after the warning.
        m_ActiveSetup.mipLevel = 0;
    }
    m_FramebufferDirty = true;
    BindActiveTargets();
    GeneratePendingMips();
    ApplyLoadActions();
    // The viewport covers the whole of the first colour surface. A setup whose first slot is
    // empty, such as a depth-only one, takes the size of its depth surface.
    const RenderSurfaceBase* first = setup.colorCount > 0 && setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    if (first != nullptr)
        SetViewport(GfxRect{0, 0, first->width, first->height});
    // A clear load action is done here, so that drawing starts from it.
    uint32_t clearFlags = 0;
    if (setup.colorCount > 0 && setup.colorLoadAction[0] == 1)
        clearFlags |= kGfxDeviceGLESClearColor;
    if (setup.depth != nullptr && setup.depthLoadAction == 1)
        clearFlags |= kGfxDeviceGLESClearDepth | kGfxDeviceGLESClearStencil;
    // The clear comes last, so it acts on the new targets and cannot be undone by the invalidation
    // in ApplyLoadActions. Depth is cleared to 1 and stencil to 0.
    if (clearFlags != 0)
        Clear(clearFlags, ColorRGBAf{}, 1.0f, 0);
}

// An index outside the active slots gives null, but so does an empty slot within them, so null
// does not mark the end of the list.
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

// Counts slots, including empty ones, so GetActiveRenderColorSurface may return null for an index
// below this number.
int32_t GfxDeviceGLES::GetActiveRenderTargetCount()
{
    return m_ActiveSetup.colorCount;
}

// Resolves a colour renderbuffer into the texture of another surface, scaling if the sizes differ.
// The source must be a renderbuffer and the destination a texture, which is how
// CreateColorSurfaceObject lays out a multisampled surface and its resolve texture. Other
// combinations log a warning and copy nothing.
void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    if (source != nullptr && destination != nullptr && (!source->colorSurface || !destination->colorSurface))
    {
        EngineLogFormat(kGfxDeviceGLESSurfacesSource, __LINE__, kLogModeWarning,
                        "RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const RenderSurfaceGLES* from = source != nullptr ? GfxDeviceGLESSurface(source) : nullptr;
    const RenderSurfaceGLES* to = destination != nullptr ? GfxDeviceGLESSurface(destination) : nullptr;
    if (from == nullptr || to == nullptr || from->renderbufferName == 0 || to->textureName == 0)
    {
        EngineLogFormat(kGfxDeviceGLESSurfacesSource, __LINE__, kLogModeWarning,
                        "RenderTexture: Resolving NULL buffers.");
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
    // Both framebuffers come from the cache and stay there, so repeated resolves of the same pair
    // do not build them again.
    const GLuint read = FramebufferFor(readSetup);
    const GLuint draw = FramebufferFor(drawSetup);
    const GfxRect sourceRect{0, 0, source->width, source->height};
    const GfxRect destinationRect{0, 0, destination->width, destination->height};
    // For example, four samples at 1920x1080 going to 960x540 need two steps on a device without
    // the capability. The same source going to 1920x1080, or a source with one sample, is done in
    // one blit.
    const bool twoStep = source->samples > 1 &&
                         (sourceRect.width != destinationRect.width || sourceRect.height != destinationRect.height) &&
                         !GetGraphicsCaps().gles.hasScaledMultisampleBlit;
    // A scaled resolve the driver cannot do in one blit goes through a
    // single-sampled copy of the source's size.
    GLuint intermediate = 0;
    uint32_t intermediateColor = 0;
    if (twoStep)
    {
        // The copy has the source's size and format, because a multisample resolve without scaling
        // needs matching rectangles and formats. The scaling is then done from single-sampled
        // data.
        intermediateColor = m_Api.CreateRenderbuffer(1, GLTranslation::RowOfInternalFormat(from->internalFormat),
                                                     source->width, source->height);
        m_Api.glGenFramebuffers(1, &intermediate);
        // The draw binding is read from GL and put back once the renderbuffer is attached, so the
        // blit below starts from the same binding as in the one-step case.
        GLint previous = 0;
        m_Api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
        m_Api.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, intermediate);
        m_Api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, intermediateColor);
        m_Api.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    }
    // The intermediate name is still 0 when one blit is enough, and otherwise names the
    // single-sampled copy to go through.
    m_Api.BlitFramebuffer(read, 3, draw, intermediate, sourceRect, destinationRect, 0);
    if (twoStep)
    {
        // The intermediate objects belong to this call alone and never enter the framebuffer
        // cache, so they are deleted here on each two-step resolve.
        m_Api.glDeleteFramebuffers(1, &intermediate);
        m_Api.DeleteRenderbuffer(intermediateColor);
    }
    CheckGLErrors(m_Api, "ResolveColorSurface", kGfxDeviceGLESSurfacesSource, __LINE__);
}
