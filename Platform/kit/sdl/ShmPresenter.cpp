#include "Platform/kit/sdl/ShmPresenter.h"

#include <EGL/egl.h>
#include <GLES3/gl3.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace kit
{
struct ShmPresenter::Segment
{
    XShmSegmentInfo info{};
};

ShmPresenter::ShmPresenter()
    : m_Segment(std::make_unique<Segment>())
{
    m_Segment->info.shmid = -1;
    m_Segment->info.shmaddr = reinterpret_cast<char*>(-1);
}

namespace
{
bool g_AttachFailed = false;

int NoteAttachError(Display*, XErrorEvent*)
{
    g_AttachFailed = true;
    return 0;
}

// GL's RGBA bytes as little-endian words (0xAABBGGRR) to the window's
// 0xAARRGGBB: red and blue change places. Four at a time in a vector, which
// the compiler keeps in one register at any optimisation level: a frame of
// a million pixels is converted at about the speed it is copied.
using PixelQuad = uint32_t __attribute__((vector_size(16)));

template <typename Word>
inline Word RgbaToWindowPixels(Word rgba)
{
    return (rgba & 0xFF00FF00u) | ((rgba & 0xFFu) << 16) | ((rgba >> 16) & 0xFFu);
}

void ConvertRow(const uint32_t* from, uint32_t* to, size_t count)
{
    size_t x = 0;
    for (; x + 4 <= count; x += 4)
    {
        PixelQuad quad;
        std::memcpy(&quad, from + x, sizeof(quad));
        quad = RgbaToWindowPixels(quad);
        std::memcpy(to + x, &quad, sizeof(quad));
    }
    for (; x < count; ++x)
        to[x] = RgbaToWindowPixels(from[x]);
}
} // namespace

std::unique_ptr<ShmPresenter> ShmPresenter::Create(void* nativeDisplay, unsigned long window, int width, int height)
{
    auto* display = static_cast<Display*>(nativeDisplay);
    if (display == nullptr || window == 0 || width <= 0 || height <= 0 || XShmQueryExtension(display) == False)
        return nullptr;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.visual == nullptr)
        return nullptr;
    const Visual* visual = attributes.visual;
    if (visual->red_mask != 0xFF0000ul || visual->green_mask != 0xFF00ul || visual->blue_mask != 0xFFul)
        return nullptr;

    std::unique_ptr<ShmPresenter> presenter(new ShmPresenter());
    presenter->m_Display = display;
    presenter->m_Window = window;
    presenter->m_Width = width;
    presenter->m_Height = height;
    // The image keeps a pointer to the segment record: it lives as long.
    XShmSegmentInfo& segment = presenter->m_Segment->info;
    XImage* image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                                    nullptr, &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr)
        return nullptr;
    presenter->m_Image = image;
    if (image->bits_per_pixel != 32 || image->byte_order != LSBFirst || image->bytes_per_line < width * 4 ||
        image->bytes_per_line % 4 != 0)
        return nullptr;
    const size_t bytes = static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height);
    segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment.shmid < 0)
        return nullptr;
    segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    if (segment.shmaddr == reinterpret_cast<char*>(-1))
        return nullptr;
    image->data = segment.shmaddr;
    segment.readOnly = False;

    // A server on another machine (or in another IPC namespace) cannot map
    // the segment: it answers the attach with an error, which must not end
    // the program.
    XSync(display, False);
    g_AttachFailed = false;
    XErrorHandler previous = XSetErrorHandler(&NoteAttachError);
    const Bool attached = XShmAttach(display, &segment);
    XSync(display, False);
    XSetErrorHandler(previous);
    if (attached == False || g_AttachFailed)
        return nullptr;
    presenter->m_Attached = true;
    // Marked for removal now, so that the segment goes once both sides have
    // detached, however the program ends.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    presenter->m_SegmentRemoved = true;
    presenter->m_Gc = XCreateGC(display, window, 0, nullptr);
    if (presenter->m_Gc == nullptr)
        return nullptr;
    presenter->m_Row.resize(static_cast<size_t>(width));
    return presenter;
}

ShmPresenter::~ShmPresenter()
{
    auto* display = static_cast<Display*>(m_Display);
    auto* image = static_cast<XImage*>(m_Image);
    XShmSegmentInfo& segment = m_Segment->info;
    if (m_Attached)
    {
        XShmDetach(display, &segment);
        XSync(display, False);
    }
    if (m_Gc != nullptr)
        XFreeGC(display, static_cast<GC>(m_Gc));
    if (image != nullptr)
    {
        // The data is the segment, not Xlib's to free.
        image->data = nullptr;
        XDestroyImage(image);
    }
    if (segment.shmaddr != reinterpret_cast<char*>(-1))
        shmdt(segment.shmaddr);
    if (segment.shmid >= 0 && !m_SegmentRemoved)
        shmctl(segment.shmid, IPC_RMID, nullptr);
    // GL names belong to the context that made them; another context's
    // names are left alone (they go with that context).
    if (m_ScaleContext != nullptr && eglGetCurrentContext() == m_ScaleContext)
    {
        glDeleteFramebuffers(1, &m_ScaleFramebuffer);
        glDeleteRenderbuffers(1, &m_ScaleRenderbuffer);
    }
}

bool ShmPresenter::EnsureScaleTarget()
{
    if (m_ScaleFramebuffer != 0 && eglGetCurrentContext() == m_ScaleContext)
        return true;
    m_ScaleContext = eglGetCurrentContext();
    glGenRenderbuffers(1, &m_ScaleRenderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_ScaleRenderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, m_Width, m_Height);
    glGenFramebuffers(1, &m_ScaleFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_ScaleFramebuffer);
    glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_ScaleRenderbuffer);
    return glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool ShmPresenter::Present(unsigned readFramebuffer, int width, int height, std::vector<uint8_t>* readback)
{
    auto* display = static_cast<Display*>(m_Display);
    auto* image = static_cast<XImage*>(m_Image);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    GLuint source = readFramebuffer;
    if (width != m_Width || height != m_Height)
    {
        if (!EnsureScaleTarget())
            return false;
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_ScaleFramebuffer);
        glBlitFramebuffer(0, 0, width, height, 0, 0, m_Width, m_Height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        source = m_ScaleFramebuffer;
    }
    // The frame is read straight into the segment, so the last put must be
    // done with it first.
    if (m_PutPending)
        XSync(display, False);
    m_PutPending = false;
    const int rowWords = image->bytes_per_line / 4;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    if (rowWords != m_Width)
        glPixelStorei(GL_PACK_ROW_LENGTH, rowWords);
    glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, image->data);
    if (rowWords != m_Width)
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (glGetError() != GL_NO_ERROR)
        return false;

    // GL's rows run bottom to top: each pair of rows changes places, turned
    // into the window's pixel order on the way, in one pass over the image.
    const size_t width32 = static_cast<size_t>(m_Width);
    auto row = [&](int y)
    {
        return reinterpret_cast<uint32_t*>(image->data +
                                           static_cast<size_t>(y) * static_cast<size_t>(image->bytes_per_line));
    };
    for (int top = 0, bottom = m_Height - 1; top <= bottom; ++top, --bottom)
    {
        if (top == bottom)
        {
            ConvertRow(row(top), row(top), width32);
            break;
        }
        std::memcpy(m_Row.data(), row(top), width32 * 4);
        ConvertRow(row(bottom), row(top), width32);
        ConvertRow(m_Row.data(), row(bottom), width32);
    }
    XShmPutImage(display, m_Window, static_cast<GC>(m_Gc), image, 0, 0, 0, 0, static_cast<unsigned>(m_Width),
                 static_cast<unsigned>(m_Height), False);
    XFlush(display);
    m_PutPending = true;

    if (readback != nullptr)
    {
        // Swapping red and blue again gives GL's order back.
        readback->resize(width32 * 4 * static_cast<size_t>(m_Height));
        for (int y = 0; y < m_Height; ++y)
            ConvertRow(row(y), reinterpret_cast<uint32_t*>(&(*readback)[static_cast<size_t>(y) * width32 * 4]),
                       width32);
    }
    return true;
}
} // namespace kit
