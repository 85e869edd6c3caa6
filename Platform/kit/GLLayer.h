#pragma once
// kit::GLLayer: the layer of a GL rendering view. A context gives a renderbuffer
// this layer's storage (bounds x scale pixels); presenting copies it to the
// screen's native window, when the screen has one, and into the capture buffer
// when capture is on. Presenting restores every GL binding and the current
// context and surface it changed. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/kit/View.h"

namespace kit
{
class GLContext;
struct ShareGroup;

// Where a screen's layers are shown (the SDL window). The layer's storage is
// attached to the read framebuffer when Present runs, in the layer's context.
class PresentTarget
{
public:
    virtual ~PresentTarget() = default;
    virtual bool Present(GLContext& context, unsigned readFramebuffer, int width, int height) = 0;
    // Whether the alpha of a presented frame reaches the screen (a window
    // that the desktop blends with what lies behind it). A target that does
    // not know says yes.
    virtual bool ShowsAlpha() const { return true; }
};

class GLLayer : public Layer
{
public:
    ~GLLayer() override;

    bool RetainedBacking() const { return m_Retained; }
    void SetRetainedBacking(bool retained) { m_Retained = retained; }
    // "RGBA8" is the only colour format.

    // Storage size in pixels; 0 x 0 without storage.
    int StorageWidth() const { return m_Width; }
    int StorageHeight() const { return m_Height; }
    bool HasStorage() const { return m_Renderbuffer != 0; }
    int PresentCount() const { return m_PresentCount; }

    void SetCaptureEnabled(bool enabled) { m_Capture = enabled; }
    bool CaptureEnabled() const { return m_Capture; }
    // The last presented image, rows top to bottom, RGBA.
    const std::vector<uint8_t>& CapturedPixels() const { return m_Captured; }
    int CaptureWidth() const { return m_CaptureWidth; }
    int CaptureHeight() const { return m_CaptureHeight; }
    // (r, g, b, a) at (x, y) from the top left; zeros outside.
    uint32_t CapturedPixel(int x, int y) const;

    // For GLContext.
    void AttachStorage(const std::shared_ptr<ShareGroup>& group, unsigned renderbuffer, int width, int height);
    void DetachStorage();
    bool Holds(const ShareGroup* group, unsigned renderbuffer) const;
    bool Present(GLContext& context);

private:
    std::weak_ptr<ShareGroup> m_Group;
    unsigned m_Renderbuffer = 0;
    int m_Width = 0;
    int m_Height = 0;
    bool m_Retained = false;
    bool m_Capture = false;
    int m_PresentCount = 0;
    std::vector<uint8_t> m_Captured;
    int m_CaptureWidth = 0;
    int m_CaptureHeight = 0;
};

// A view whose layer is a GL layer.
class GLView : public View
{
public:
    using View::View;
    GLLayer* GetGLLayer() { return static_cast<GLLayer*>(GetLayer()); }

protected:
    std::unique_ptr<Layer> CreateLayer() override { return std::make_unique<GLLayer>(); }
};
} // namespace kit
