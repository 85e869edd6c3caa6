// GLContext and GLLayer on EGL (Mesa): the surfaceless platform when headless,
// the X11 platform when the SDL window back end chose it.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/kit/Device.h"
#include "Platform/kit/GLContext.h"
#include "Platform/kit/GLLayer.h"

namespace kit
{
// Shared by the contexts that share objects with each other. Layers refer to it weakly, so it goes
// with its last context; the pointers here are not owned, and each layer takes itself out in
// DetachStorage, at the latest from its destructor.
struct ShareGroup
{
    std::vector<GLLayer*> layers; // layers whose storage lives in this group
};

namespace
{
// The process's one EGL display and what was learned when it was opened. A display other than
// EGL_NO_DISPLAY means that the whole of EnsureDisplay succeeded.
struct EglState
{
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig config = nullptr;
    bool surfaceless = false;
    bool native = false;
    void* nativeDisplay = nullptr;
};

EglState g_Egl;
GLContext* g_Current = nullptr;
int g_LiveContexts = 0;

// Matches whole names in a space-separated list. Looking for "EGL_KHR_image" in
// "EGL_KHR_image_base EGL_KHR_image", the first hit is followed by '_' and passed over; the second
// has a space before it and the end of the text after it, so it counts.
bool HasToken(const char* list, const char* name)
{
    if (list == nullptr)
        return false;
    const size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length)
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
            return true;
    return false;
}

// A software driver takes the memory for each draw's vertices from the C
// library's heap and gives it back when the draw is done. glibc returns the
// free top of its heap to the system as soon as it passes the trim threshold
// (and maps and unmaps blocks above the mapping threshold each time), so a
// frame of large draws grew and shrank the heap again and again, and every
// draw's first writes into it were page faults: in the dense stage's frames
// at 1280 x 720 on llvmpipe, a fifth of the main thread's time. Kept
// instead, the memory serves the next draws; the process keeps at most the
// trim threshold of free heap top.
void KeepHeapForSoftwareDraws()
{
#if defined(__GLIBC__)
    // 32 MB is the largest mapping threshold glibc takes on 64-bit systems.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // 64 MB. Setting a threshold by hand also stops glibc from adjusting the two by itself as
    // blocks are freed.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
}

// Opens the display on first use and returns at once afterwards. g_Egl takes the display only
// after the last step that can fail, so a failed attempt leaves it unset and the next call tries
// again.
bool EnsureDisplay()
{
    if (g_Egl.display != EGL_NO_DISPLAY)
        return true;
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr)
        return false;
    EGLDisplay display = g_Egl.nativeDisplay != nullptr
                             ? getPlatformDisplay(EGL_PLATFORM_X11_KHR, g_Egl.nativeDisplay, nullptr)
                             : getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor))
        return false;
    // Asked after eglInitialize, because the driver's name is known only for an initialized
    // display.
    if (EglDriverDrawsInSoftware(display))
        KeepHeapForSoftwareDraws();
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint surfaceType = g_Egl.nativeDisplay != nullptr ? (EGL_WINDOW_BIT | EGL_PBUFFER_BIT) : EGL_PBUFFER_BIT;
    // The renderable type is a mask whose bits must all be present, so one config serves both ES 2
    // and ES 3 contexts. Desktop GL is not asked for here, which is why Make checks for it
    // separately. The color sizes are minimums.
    const EGLint attributes[] = {EGL_RENDERABLE_TYPE,
                                 EGL_OPENGL_ES2_BIT | EGL_OPENGL_ES3_BIT,
                                 EGL_SURFACE_TYPE,
                                 surfaceType,
                                 EGL_RED_SIZE,
                                 8,
                                 EGL_GREEN_SIZE,
                                 8,
                                 EGL_BLUE_SIZE,
                                 8,
                                 EGL_ALPHA_SIZE,
                                 8,
                                 EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1)
    {
        eglTerminate(display);
        return false;
    }
    g_Egl.display = display;
    g_Egl.config = config;
    g_Egl.native = g_Egl.nativeDisplay != nullptr;
    // Decides whether Make has to give each context a small surface of its own to be made current
    // with.
    g_Egl.surfaceless = HasToken(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    return true;
}

// Bindings the present path changes, put back afterwards.
struct SavedBindings
{
    GLint readFramebuffer = 0, drawFramebuffer = 0, renderbuffer = 0, packAlignment = 4, packBuffer = 0;
    GLboolean scissor = GL_FALSE;

    // Reads the state of the context current at this moment; the same context must still be
    // current when the destructor writes it back.
    SavedBindings()
    {
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &readFramebuffer);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawFramebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &packBuffer);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
    }
    ~SavedBindings()
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(readFramebuffer));
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawFramebuffer));
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(packBuffer));
        if (scissor)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
    }
};
} // namespace

// Takes effect only before the display is opened, and any call that needs EGL may open it. Later
// calls change nothing and just tell whether the open display was made from the same handle.
bool UseNativeDisplay(void* nativeDisplay)
{
    if (g_Egl.display != EGL_NO_DISPLAY)
        return g_Egl.nativeDisplay == nativeDisplay;
    g_Egl.nativeDisplay = nativeDisplay;
    return EnsureDisplay();
}

// Does nothing while a context lives, since the GLContext destructor still needs the display.
// Afterwards the state is as at the start, with the native handle forgotten too: the next open is
// surfaceless unless UseNativeDisplay is called again.
void ShutdownGL()
{
    if (g_Egl.display == EGL_NO_DISPLAY || g_LiveContexts != 0)
        return;
    eglMakeCurrent(g_Egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglTerminate(g_Egl.display);
    g_Egl = EglState{};
}

// Mesa reports its software rasterizers, llvmpipe among them, under these driver names. When the
// query function is absent or gives no name, the answer is false and the heap settings stay as
// they are.
bool EglDriverDrawsInSoftware(void* display)
{
    using DriverName = const char* (*)(EGLDisplay);
    auto name = reinterpret_cast<DriverName>(eglGetProcAddress("eglGetDisplayDriverName"));
    const char* driver = name != nullptr ? name(static_cast<EGLDisplay>(display)) : nullptr;
    return driver != nullptr && (std::strcmp(driver, "swrast") == 0 || std::strcmp(driver, "kms_swrast") == 0);
}

void* EglDisplayHandle()
{
    return EnsureDisplay() ? g_Egl.display : nullptr;
}
void* EglConfigHandle()
{
    return EnsureDisplay() ? g_Egl.config : nullptr;
}

// Refuses an API above what the device profile allows, even if the driver has it: with maxGLESApi
// 2, asking for 3 gives null. CreateDesktopCore is not bound by the profile.
std::unique_ptr<GLContext> GLContext::Create(int api, const GLContext* share)
{
    if ((api != 2 && api != 3) || api > CurrentDevice().maxGLESApi)
        return nullptr;
    return Make(api, false, share);
}

std::unique_ptr<GLContext> GLContext::CreateDesktopCore(const GLContext* share)
{
    return Make(0, true, share);
}

std::unique_ptr<GLContext> GLContext::Make(int api, bool desktop, const GLContext* share)
{
    if (!EnsureDisplay())
        return nullptr;
    // Sharing with the given (live) context joins its whole group, whichever
    // member made the group first may already be gone.
    EGLContext shareWith = share != nullptr ? share->m_Context : EGL_NO_CONTEXT;
    EGLContext context = EGL_NO_CONTEXT;
    if (desktop)
    {
        EGLint renderable = 0;
        if (!eglGetConfigAttrib(g_Egl.display, g_Egl.config, EGL_RENDERABLE_TYPE, &renderable) ||
            (renderable & EGL_OPENGL_BIT) == 0)
            return nullptr;
        // Asked for 3.2 core, the driver answers with the newest core version
        // it has. The client API is per thread: it goes back to ES at once, so
        // every other EGL call of the kit keeps meaning ES.
        const EGLint attributes[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 2, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        // eglCreateContext makes a context for whichever API is bound on the thread, so desktop GL
        // has to be bound just around that call.
        if (eglBindAPI(EGL_OPENGL_API) != EGL_TRUE)
            return nullptr;
        context = eglCreateContext(g_Egl.display, g_Egl.config, shareWith, attributes);
        eglBindAPI(EGL_OPENGL_ES_API);
    }
    else
    {
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, api, EGL_NONE};
        context = eglCreateContext(g_Egl.display, g_Egl.config, shareWith, attributes);
    }
    if (context == EGL_NO_CONTEXT)
        return nullptr;
    std::unique_ptr<GLContext> result(new GLContext());
    result->m_Api = api;
    result->m_Desktop = desktop;
    result->m_Context = context;
    // Joining the same group object lets a layer whose storage was made in one context be found
    // and presented from another that shares with it.
    if (share != nullptr)
        result->m_Group = share->m_Group;
    else
        result->m_Group = std::make_shared<ShareGroup>();
    if (!g_Egl.surfaceless)
    {
        // Without surfaceless support a context needs some surface to become current. One pixel is
        // enough, as drawing for layers goes to renderbuffers.
        const EGLint pbuffer[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        result->m_Surface = eglCreatePbufferSurface(g_Egl.display, g_Egl.config, pbuffer);
    }
    // Counted only once everything above has succeeded, so the destructor's decrement balances it
    // and ShutdownGL can trust a zero.
    ++g_LiveContexts;
    return result;
}

GLContext::~GLContext()
{
    // Unbinding first lets EGL free the context at the destroy call below and leaves no dangling
    // g_Current.
    if (g_Current == this)
        SetCurrent(nullptr);
    if (m_Surface != nullptr)
        eglDestroySurface(g_Egl.display, m_Surface);
    // EGL frees the context once it is no longer current anywhere.
    eglDestroyContext(g_Egl.display, m_Context);
    --g_LiveContexts;
}

// With no display open, only null can succeed. A context that EGL refuses leaves g_Current as it
// was, while null clears it whatever EGL answers.
bool GLContext::SetCurrent(GLContext* context)
{
    if (g_Egl.display == EGL_NO_DISPLAY)
    {
        g_Current = nullptr;
        return context == nullptr;
    }
    if (context == nullptr)
    {
        g_Current = nullptr;
        return eglMakeCurrent(g_Egl.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
    }
    EGLSurface surface = context->m_Surface != nullptr ? context->m_Surface : EGL_NO_SURFACE;
    if (eglMakeCurrent(g_Egl.display, surface, surface, context->m_Context) != EGL_TRUE)
        return false;
    g_Current = context;
    return true;
}

GLContext* GLContext::Current()
{
    return g_Current;
}

int GLContext::LiveCount()
{
    return g_LiveContexts;
}

// Needs a current context, else false. Names the device profile hides are reported as absent even
// when the driver offers them.
bool GLContext::HasExtension(const char* name)
{
    if (g_Current == nullptr)
        return false;
    const auto& hidden = CurrentDevice().hiddenGLExtensions;
    if (std::find(hidden.begin(), hidden.end(), name) != hidden.end())
        return false;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i)
    {
        // Read one by one, since core profiles no longer offer the single extension string.
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension != nullptr && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

// Gives the bound renderbuffer storage of the layer's pixel size and ties the two together, so
// that PresentRenderbuffer can later find the layer from the binding. This context must be current
// and a renderbuffer bound.
bool GLContext::RenderbufferStorageFromLayer(GLLayer* layer)
{
    if (g_Current != this)
        return false;
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    if (bound == 0)
        return false;
    // Any other layer on this renderbuffer loses it, as its storage is about to be replaced. The
    // loop runs over a copy because DetachStorage erases from the group's list.
    for (GLLayer* holder : std::vector<GLLayer*>(m_Group->layers))
        if (holder->Holds(m_Group.get(), static_cast<unsigned>(bound)) && holder != layer)
            holder->DetachStorage();
    // A null layer only releases: the loop above has detached every holder, and the storage
    // shrinks to nothing.
    if (layer == nullptr)
    {
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 0, 0);
        return true;
    }
    // Rounded rather than cut: a width of 333.33 points at scale 3 is 999.99 and becomes 1000
    // pixels, where a plain cast would give 999.
    const int width = static_cast<int>(std::lround(layer->Bounds().width * layer->ContentsScale()));
    const int height = static_cast<int>(std::lround(layer->Bounds().height * layer->ContentsScale()));
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    if (glGetError() != GL_NO_ERROR)
        return false;
    layer->AttachStorage(m_Group, static_cast<unsigned>(bound), width, height);
    return true;
}

bool GLContext::PresentRenderbuffer()
{
    if (g_Current != this)
        return false;
    GLint bound = 0;
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
    // With nothing bound the name is 0, which Holds never accepts, so the result is false.
    for (GLLayer* layer : m_Group->layers)
        if (layer->Holds(m_Group.get(), static_cast<unsigned>(bound)))
            return layer->Present(*this);
    return false;
}

GLLayer::~GLLayer()
{
    DetachStorage();
}

void GLLayer::AttachStorage(const std::shared_ptr<ShareGroup>& group, unsigned renderbuffer, int width, int height)
{
    // Leaves any earlier group first, so a layer is listed once and in one group at a time.
    DetachStorage();
    m_Group = group;
    m_Renderbuffer = renderbuffer;
    m_Width = width;
    m_Height = height;
    group->layers.push_back(this);
}

void GLLayer::DetachStorage()
{
    // If the group's last context is already gone there is no list to leave, and only the layer's
    // own fields are cleared.
    if (auto group = m_Group.lock())
        group->layers.erase(std::remove(group->layers.begin(), group->layers.end(), this), group->layers.end());
    m_Group.reset();
    m_Renderbuffer = 0;
    m_Width = m_Height = 0;
}

// The group is compared as well because renderbuffer names are unique only within one: two
// unrelated contexts may both have a renderbuffer 1.
bool GLLayer::Holds(const ShareGroup* group, unsigned renderbuffer) const
{
    return renderbuffer != 0 && renderbuffer == m_Renderbuffer && m_Group.lock().get() == group;
}

// Gives 0 outside the captured image, and so for every pixel before the first capture. Row 0 is
// the top; bytes 11 22 33 44 (hex) come back as 0x11223344, red highest. In a capture 10 wide, x 1
// and y 2 start at byte (2 * 10 + 1) * 4 = 84.
uint32_t GLLayer::CapturedPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_CaptureWidth || y >= m_CaptureHeight)
        return 0;
    const uint8_t* p =
        &m_Captured[(static_cast<size_t>(y) * static_cast<size_t>(m_CaptureWidth) + static_cast<size_t>(x)) * 4];
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Copies the image to the capture buffer if asked, then hands it to the target of the screen that
// the owner's window is on. Without an owner, window, screen or target it still succeeds, so
// headless captures work.
bool GLLayer::Present(GLContext& context)
{
    if (m_Renderbuffer == 0 || m_Width <= 0 || m_Height <= 0)
        return false;
    bool presented = true;
    {
        // The inner block ends this object's life after the temporary framebuffer is deleted, so
        // the caller's bindings come back last, whatever the target changed.
        SavedBindings saved;
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffer);
        // A scissor test left on by the caller would clip a framebuffer blit.
        glDisable(GL_SCISSOR_TEST);
        if (m_Capture)
        {
            // With a pack buffer bound, glReadPixels would take the pointer as an offset into that
            // buffer.
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
            // Keeps rows tightly packed as the copy below expects: at width 3 a row is 12 bytes,
            // which an alignment of 8 would pad to 16.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            const size_t row = static_cast<size_t>(m_Width) * 4;
            std::vector<uint8_t> pixels(row * static_cast<size_t>(m_Height));
            glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            m_Captured.resize(pixels.size());
            // Turns the image over: at height 4, row 0 of the capture comes from row 3 of the
            // pixels read.
            for (int y = 0; y < m_Height; ++y) // GL rows run bottom to top
                std::memcpy(&m_Captured[static_cast<size_t>(y) * row],
                            &pixels[static_cast<size_t>(m_Height - 1 - y) * row], row);
            m_CaptureWidth = m_Width;
            m_CaptureHeight = m_Height;
        }
        View* view = Owner();
        Window* window = view != nullptr ? view->GetWindow() : nullptr;
        Screen* screen = window != nullptr ? window->GetScreen() : nullptr;
        if (screen != nullptr && screen->GetPresentTarget() != nullptr)
            presented = screen->GetPresentTarget()->Present(context, framebuffer, m_Width, m_Height);
        glDeleteFramebuffers(1, &framebuffer);
    }
    // Counts a present the target refused as well; only the early return above goes uncounted.
    ++m_PresentCount;
    return presented;
}
} // namespace kit
