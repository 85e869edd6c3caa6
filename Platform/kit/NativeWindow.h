#pragma once
// kit::NativeWindow: the SDL2 window that shows the main screen, with an EGL
// window surface on its X11 display. Layers on the main screen present into it
// (their storage is scaled to the window by a framebuffer blit, then swapped).
// When the EGL driver draws in software and the X server can map shared
// memory, a layer's frame is put on the window from a shared image instead
// (ShmPresenter): the surface's swap would copy it twice more through the X
// socket.
// Its event pump turns SDL events into application life-cycle events. Opening
// it chooses the X11 EGL display, so it must happen before the first context.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/kit/GLLayer.h"
#include "Platform/kit/sdl/ShmPresenter.h"

namespace kit
{
class Application;

class NativeWindow final : public PresentTarget
{
public:
    // Null when there is no display to open a window on. sharedImages false
    // keeps to the surface's swap whatever the driver.
    static std::unique_ptr<NativeWindow> Open(const char* title, int width, int height, bool sharedImages = true);
    ~NativeWindow() override;
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    bool Present(GLContext& context, unsigned readFramebuffer, int width, int height) override;
    // Handles the pending SDL events; answers whether there were any.
    bool PumpEvents(Application* application);

    // Keeps a copy of each presented window image (rows top to bottom, RGBA).
    void SetReadback(bool enabled) { m_Readback = enabled; }
    const std::vector<uint8_t>& LastFrame() const { return m_LastFrame; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    // Whether frames go through a shared image rather than the swap.
    bool PresentsSharedImages() const { return m_Shared != nullptr; }
    // Only a window with an alpha channel of its own (a 32-bit visual) lets
    // the desktop show through it; a 24-bit one drops the frame's alpha.
    bool ShowsAlpha() const override { return m_VisualDepth >= 32; }
    // The window's pixel at (x, y) from the top left as the X server holds it,
    // (r, g, b) in the high three bytes and 255 in the low one; 0 outside.
    uint32_t ShownPixel(int x, int y) const;

private:
    NativeWindow() = default;
    void* m_Window = nullptr;  // SDL_Window
    void* m_Surface = nullptr; // EGLSurface
    void* m_Display = nullptr; // the X11 Display* of the window
    unsigned long m_XWindow = 0;
    std::unique_ptr<ShmPresenter> m_Shared;
    int m_Width = 0;
    int m_Height = 0;
    int m_VisualDepth = 32;
    bool m_Readback = false;
    std::vector<uint8_t> m_LastFrame;
};
} // namespace kit
