#pragma once
// kit::NativeWindow: the SDL2 window that shows the main screen, with an EGL
// window surface on its X11 display. Layers on the main screen present into it
// (their storage is scaled to the window by a framebuffer blit, then swapped).
// Its event pump turns SDL events into application life-cycle events. Opening
// it chooses the X11 EGL display, so it must happen before the first context.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/kit/GLLayer.h"

namespace kit
{
class Application;

class NativeWindow final : public PresentTarget
{
public:
    // Null when there is no display to open a window on.
    static std::unique_ptr<NativeWindow> Open(const char* title, int width, int height);
    ~NativeWindow() override;

    bool Present(GLContext& context, unsigned readFramebuffer, int width, int height) override;
    // Handles the pending SDL events; answers whether there were any.
    bool PumpEvents(Application* application);

    // Keeps a copy of each presented window image (rows top to bottom, RGBA).
    void SetReadback(bool enabled) { m_Readback = enabled; }
    const std::vector<uint8_t>& LastFrame() const { return m_LastFrame; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

private:
    NativeWindow() = default;
    void* m_Window = nullptr;  // SDL_Window
    void* m_Surface = nullptr; // EGLSurface
    int m_Width = 0;
    int m_Height = 0;
    bool m_Readback = false;
    std::vector<uint8_t> m_LastFrame;
};
} // namespace kit
