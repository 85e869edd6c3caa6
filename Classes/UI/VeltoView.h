#pragma once
// The rendering views. VeltoRenderingView's layer kind is chosen once at run
// time for the rendering API (a GL layer for OpenGL ES 2 and 3, a plain layer
// otherwise). VeltoView is the main screen's view: it reports its drawable size
// and orientation to the engine on layout and recreates the main surface when
// the wanted surface changes. Main thread only.
#include <cstdint>
#include <memory>

#include "Platform/kit/GLLayer.h"
#include "Platform/kit/Touch.h"

class VeltoRenderingView : public kit::View
{
public:
    using kit::View::View;
    // Installs the layer kind for the API (2 or 3: a GL layer).
    static void InitializeForAPI(int32_t api);
    static int32_t LayerApi();
    bool HasGLLayer() const { return m_GLLayer; }

protected:
    std::unique_ptr<kit::Layer> CreateLayer() override;

private:
    bool m_GLLayer = false;
};

// Takes the screen's touches and hands them to the engine's touch table.
class VeltoView : public VeltoRenderingView, public kit::TouchResponder
{
public:
    VeltoView(kit::Rect frame, double scale);
    ~VeltoView() override;
    void HandleTouches(const std::vector<kit::Touch>& changed, const std::vector<kit::Touch>& all) override;
    void HandleScroll(double dx, double dy) override;
    // From the main screen's bounds and scale.
    static std::unique_ptr<VeltoView> InitFromMainScreen();

    void OnUpdateSurfaceSize(kit::Size size);
    void LayoutSubviews() override;
    void WillRotateToOrientation(int32_t to, int32_t from);
    void DidRotate();
    void RecreateGLESSurfaceIfNeeded();
    void RecreateGLESSurface();

    int32_t ContentOrientation() const { return m_CurOrientation; }
    kit::Size SurfaceSize() const { return m_SurfaceSize; }
    bool NeedsRecreate() const { return m_RecreateView; }

private:
    kit::Size m_SurfaceSize;
    int32_t m_CurOrientation = 0;
    bool m_RecreateView = false;
};
