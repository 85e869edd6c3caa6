#pragma once
// kit::ShmPresenter: shows a GL framebuffer in an X11 window through an
// MIT-SHM image, for EGL drivers that draw in software. Such a driver's
// window surface sends every swapped frame through the X socket: a blit into
// the surface's back buffer (converting the pixel order), then a copy into
// the protocol stream and another out of it in the server. Here the frame is
// read once, straight into memory the server maps, turned there into the
// window's pixel order while its rows are flipped to run top to bottom, and
// drawn from it.
// Main thread only, in the context that drew the frame (the X display is the
// one the SDL window lives on).
#include <cstdint>
#include <memory>
#include <vector>

namespace kit
{
class ShmPresenter
{
public:
    // Null unless the display offers shared images the server can attach and
    // the window's pixels are 32-bit words of 8-bit red, green and blue from
    // the high byte down in the low-byte-first order.
    static std::unique_ptr<ShmPresenter> Create(void* display, unsigned long window, int width, int height);
    ~ShmPresenter();
    ShmPresenter(const ShmPresenter&) = delete;
    ShmPresenter& operator=(const ShmPresenter&) = delete;

    // Puts the colour of readFramebuffer (width x height pixels, scaled to
    // the window when the sizes differ) on the window. When readback is given
    // it receives the shown image, rows top to bottom, RGBA. False when GL
    // could not read the frame; nothing is shown then.
    bool Present(unsigned readFramebuffer, int width, int height, std::vector<uint8_t>* readback);

private:
    struct Segment; // the XShmSegmentInfo the image points at
    ShmPresenter();
    bool EnsureScaleTarget();

    void* m_Display = nullptr;  // Display*
    unsigned long m_Window = 0; // Window
    void* m_Image = nullptr;    // XImage*, its data in the segment
    void* m_Gc = nullptr;       // GC
    std::unique_ptr<Segment> m_Segment;
    bool m_Attached = false;
    bool m_SegmentRemoved = false;
    int m_Width = 0;
    int m_Height = 0;
    // The server reads the segment after the put returns: the next frame
    // waits for it before writing there.
    bool m_PutPending = false;
    std::vector<uint32_t> m_Row; // one row of the image while rows change places
    // The window-sized target a scaled frame is blitted into, and the
    // context whose objects they are.
    unsigned m_ScaleFramebuffer = 0;
    unsigned m_ScaleRenderbuffer = 0;
    void* m_ScaleContext = nullptr;
};
} // namespace kit
