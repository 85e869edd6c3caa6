// GfxDeviceGLES: reading pixels back from the active target, and grabs into render textures.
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
const char* const kGfxDeviceGLESReadbackSource = "Runtime/GfxDevice/opengles/GfxDeviceGLESReadback";
} // namespace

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
    return CheckGLErrors(m_Api, "ReadPixels", kGfxDeviceGLESReadbackSource, __LINE__);
}

GfxDeviceGLES::ResolvedRead GfxDeviceGLES::ResolveActiveTargetForRead(const RenderSurfaceBase* color, int32_t x,
                                                                      int32_t y, int32_t width, int32_t height)
{
    ResolvedRead read;
    // Without blits, only a GL ES 2 driver's resolve extension resolves.
    const bool canResolve = m_Api.glBlitFramebuffer != nullptr ||
                            (m_Api.GetLevel() == kGLApiLevelES20 && m_Api.glResolveMultisampleFramebuffer != nullptr);
    if (color == nullptr || !canResolve || m_Api.glGenFramebuffers == nullptr)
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
        EngineLogFormat(kGfxDeviceGLESReadbackSource, __LINE__, kGfxDeviceGLESErrorMode,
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
    return CheckGLErrors(m_Api, "ReadbackImage", kGfxDeviceGLESReadbackSource, __LINE__);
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
    // A device that cannot resolve never does; one without blits resolves
    // through the GL ES 2 resolve extension, which cannot convert between
    // float and fixed-point rows.
    if (!caps.gles.hasMultisampleBlit)
        return false;
    const GLTranslation& table = m_Api.Translation();
    if (caps.gles.hasBlitFramebuffer && table.IsFloat(sourceRow) != table.IsFloat(destinationRow))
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
            kGfxDeviceGLESReadbackSource, __LINE__, kGfxDeviceGLESErrorMode,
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
        EngineLogFormat(kGfxDeviceGLESReadbackSource, __LINE__, kGfxDeviceGLESErrorMode,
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
            CheckGLErrors(m_Api, "GrabIntoRenderTexture", kGfxDeviceGLESReadbackSource, __LINE__);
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
            EngineLogFormat(kGfxDeviceGLESReadbackSource, __LINE__, kGfxDeviceGLESErrorMode,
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
    CheckGLErrors(m_Api, "GrabIntoRenderTexture", kGfxDeviceGLESReadbackSource, __LINE__);
}
