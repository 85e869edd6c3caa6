// NativeWindow on SDL2 (X11) with an EGL window surface.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstring>

#include "Platform/kit/Application.h"
#include "Platform/kit/GLContext.h"
#include "Platform/kit/NativeWindow.h"

namespace kit
{
std::unique_ptr<NativeWindow> NativeWindow::Open(const char* title, int width, int height)
{
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
    if (window == nullptr)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !UseNativeDisplay(info.info.x11.display))
    {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    EGLDisplay display = EglDisplayHandle();
    EGLSurface surface = eglCreateWindowSurface(display, static_cast<EGLConfig>(EglConfigHandle()),
        static_cast<EGLNativeWindowType>(info.info.x11.window), nullptr);
    if (surface == EGL_NO_SURFACE)
    {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    std::unique_ptr<NativeWindow> result(new NativeWindow());
    result->m_Window = window;
    result->m_Surface = surface;
    result->m_Width = width;
    result->m_Height = height;
    return result;
}

NativeWindow::~NativeWindow()
{
    if (m_Surface != nullptr)
        eglDestroySurface(EglDisplayHandle(), m_Surface);
    if (m_Window != nullptr)
    {
        SDL_DestroyWindow(static_cast<SDL_Window*>(m_Window));
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

bool NativeWindow::Present(GLContext& context, unsigned readFramebuffer, int width, int height)
{
    EGLDisplay display = EglDisplayHandle();
    EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
    EGLContext previousContext = eglGetCurrentContext();
    if (eglMakeCurrent(display, m_Surface, m_Surface, context.NativeHandle()) != EGL_TRUE)
        return false;
    // Framebuffer bindings are context state and survive the surface switch;
    // the layer restores them afterwards.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width, height, 0, 0, m_Width, m_Height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    if (m_Readback)
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        const size_t row = static_cast<size_t>(m_Width) * 4;
        std::vector<uint8_t> pixels(row * static_cast<size_t>(m_Height));
        glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        m_LastFrame.resize(pixels.size());
        for (int y = 0; y < m_Height; ++y)
            std::memcpy(&m_LastFrame[static_cast<size_t>(y) * row], &pixels[static_cast<size_t>(m_Height - 1 - y) * row], row);
    }
    const bool swapped = eglSwapBuffers(display, m_Surface) == EGL_TRUE;
    eglMakeCurrent(display, previousDraw, previousRead, previousContext);
    return swapped;
}

bool NativeWindow::PumpEvents(Application* application)
{
    bool any = false;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        any = true;
        if (application == nullptr)
            continue;
        if (event.type == SDL_QUIT)
            application->Terminate();
        else if (event.type == SDL_WINDOWEVENT)
        {
            switch (event.window.event)
            {
            case SDL_WINDOWEVENT_FOCUS_LOST: application->Resign(); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED: application->Activate(); break;
            case SDL_WINDOWEVENT_MINIMIZED: application->EnterBackground(); break;
            case SDL_WINDOWEVENT_RESTORED: application->EnterForeground(); break;
            case SDL_WINDOWEVENT_CLOSE: application->Terminate(); break;
            default: break;
            }
        }
    }
    return any;
}
} // namespace kit
