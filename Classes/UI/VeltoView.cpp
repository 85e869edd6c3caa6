/*
 * Hosts the engine's rendering in a view: it picks the layer kind, forwards touches and scrolling,
 * and keeps the engine's screen size, orientation and main display surface in step with the view.
 * Layout changes only mark the surface as stale; it is rebuilt later, in DidRotate or
 * RecreateGLESSurfaceIfNeeded. Both go through RecreateGLESSurface, which clears the mark.
 */
#include "Classes/UI/VeltoView.h"

#include "Classes/UI/OrientationSupport.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/GlesSurfaces.h"
#include "Classes/Velto/RenderPluginDelegate.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/View.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/ShellRenderSurfaces.h"
#include "Runtime/platform/TouchTable.h"

namespace
{
int32_t g_LayerApi = 0;
}

// Must run before the view's layer is created, since CreateLayer reads the value at that moment
// and a later change does not alter an existing layer.
void VeltoRenderingView::InitializeForAPI(int32_t api)
{
    g_LayerApi = api;
}
int32_t VeltoRenderingView::LayerApi()
{
    return g_LayerApi;
}

std::unique_ptr<kit::Layer> VeltoRenderingView::CreateLayer()
{
    // APIs 2 and 3 get a GL layer; every other value, including the initial 0, gets a plain one.
    m_GLLayer = g_LayerApi == 2 || g_LayerApi == 3;
    if (m_GLLayer)
        return std::make_unique<kit::GLLayer>();
    return std::make_unique<kit::Layer>();
}

VeltoView::VeltoView(kit::Rect frame, double scale)
    : VeltoRenderingView(frame)
{
    SetMultipleTouchEnabled(true);
    // The scale has to be set before OnUpdateSurfaceSize, which multiplies the size in points by
    // it.
    SetContentScaleFactor(scale);
    GetLayer();
    OnUpdateSurfaceSize(frame.size());
    kit::TouchInput::Instance().SetTarget(this, this);
}

VeltoView::~VeltoView()
{
    // Input is released only if it still points here, so destroying an old view does not cut off a
    // newer one that has taken over.
    if (kit::TouchInput::Instance().Target() == this)
        kit::TouchInput::Instance().SetTarget(nullptr, nullptr);
}

namespace
{
// Copies a touch into the engine's form, narrowing coordinates to float and adding the view's
// size. Positions stay in the units the touch came in; no content scale is applied.
PlatformTouch VeltoViewEngineTouch(const kit::Touch& touch, kit::Size bounds)
{
    PlatformTouch out;
    out.id = touch.id;
    out.view = touch.view;
    out.phase = touch.phase;
    out.type = touch.type;
    out.tapCount = touch.tapCount;
    out.timestamp = touch.timestamp;
    out.x = static_cast<float>(touch.location.x);
    out.y = static_cast<float>(touch.location.y);
    out.previousX = static_cast<float>(touch.previousLocation.x);
    out.previousY = static_cast<float>(touch.previousLocation.y);
    out.viewWidth = static_cast<float>(bounds.width);
    out.viewHeight = static_cast<float>(bounds.height);
    out.force = static_cast<float>(touch.force);
    out.maximumPossibleForce = static_cast<float>(touch.maximumPossibleForce);
    out.majorRadius = static_cast<float>(touch.majorRadius);
    out.majorRadiusTolerance = static_cast<float>(touch.majorRadiusTolerance);
    return out;
}
} // namespace

void VeltoView::HandleTouches(const std::vector<kit::Touch>& changed, const std::vector<kit::Touch>& all)
{
    if (changed.empty())
        return;
    std::vector<PlatformTouch> touches, every;
    for (const kit::Touch& touch : changed)
        touches.push_back(VeltoViewEngineTouch(touch, Bounds().size()));
    for (const kit::Touch& touch : all)
        every.push_back(VeltoViewEngineTouch(touch, Bounds().size()));
    // The first changed touch decides the phase for the whole batch, so the changed touches are
    // expected to share one phase. Phases without a case of their own are sent as moves.
    switch (changed.front().phase)
    {
    case kit::kTouchPhaseBegan:
        SendTouchesBegan(touches.data(), touches.size(), every.data(), every.size());
        break;
    case kit::kTouchPhaseEnded:
        SendTouchesEnded(touches.data(), touches.size(), every.data(), every.size());
        break;
    case kit::kTouchPhaseCancelled:
        SendTouchesCancelled(touches.data(), touches.size(), every.data(), every.size());
        break;
    default:
        SendTouchesMoved(touches.data(), touches.size(), every.data(), every.size());
        break;
    }
}

void VeltoView::HandleScroll(double dx, double dy)
{
    if (InputManager* input = InputManagerInstance())
        input->QueueMouseScroll(static_cast<float>(dx), static_cast<float>(dy));
}

std::unique_ptr<VeltoView> VeltoView::InitFromMainScreen()
{
    kit::Screen* screen = kit::ScreenList::Instance().MainScreen();
    return std::make_unique<VeltoView>(screen->Bounds(), ScreenScale(screen));
}

void VeltoView::OnUpdateSurfaceSize(kit::Size size)
{
    // Kept in points, so that LayoutSubviews can compare it directly with the bounds; the engine
    // is told pixels.
    m_SurfaceSize = size;
    const double scale = ContentScaleFactor();
    m_CurOrientation = UpdateScreenSizeAndOrientation(static_cast<uint32_t>(size.width * scale),
                                                      static_cast<uint32_t>(size.height * scale), m_CurOrientation);
}

void VeltoView::LayoutSubviews()
{
    // The comparison must come before OnUpdateSurfaceSize, which overwrites the remembered size
    // and would hide the change.
    if (!(Bounds().size() == m_SurfaceSize))
        m_RecreateView = true;
    OnUpdateSurfaceSize(Bounds().size());
}

void VeltoView::WillRotateToOrientation(int32_t to, int32_t from)
{
    to = ClampOrientationCode(to);
    // A from of 0 means there is no earlier orientation to turn from, so the target is taken as it
    // is. Otherwise the engine's own orientation is turned by the same angle, which keeps any
    // offset between the two: with the engine at 3, a turn from 1 to 3 leads to 2.
    if (from == 0)
        m_CurOrientation = to;
    else
        m_CurOrientation =
            OrientationAfterTransform(m_CurOrientation, TransformBetweenOrientations(ClampOrientationCode(from), to));
}

void VeltoView::DidRotate()
{
    // The surface is rebuilt first so that the frame below is drawn at the new size. A paused
    // player gets no frame.
    if (m_RecreateView)
        RecreateGLESSurface();
    if (ShellFlags().appReady && !IsPlayerPaused())
        RunEngineFrame();
}

void VeltoView::RecreateGLESSurfaceIfNeeded()
{
    int32_t width = 0, height = 0;
    RequestedSurfaceSize(&width, &height);
    const int32_t samples = SurfaceMSAASamples();
    const bool srgb = UseSRGBSurface();
    const bool noDepth = DisableDepthAndStencilBuffers();
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    const VeltoDisplaySurfaceBase* surface = main != nullptr ? main->Surface() : nullptr;
    // No size known yet means the system size.
    const uint32_t wantedWidth = width > 0            ? static_cast<uint32_t>(width)
                                 : surface != nullptr ? surface->systemWidth
                                                      : 0;
    const uint32_t wantedHeight = height > 0           ? static_cast<uint32_t>(height)
                                  : surface != nullptr ? surface->systemHeight
                                                       : 0;
    // Rebuilds when the view was marked, when there is no surface yet, or when a setting differs.
    // Sample counts are compared only where multisampling is supported, since elsewhere a
    // requested count the surface cannot match would force a rebuild on each call.
    if (!m_RecreateView && surface != nullptr && surface->targetWidth == wantedWidth &&
        surface->targetHeight == wantedHeight && (surface->disableDepthAndStencil != 0) == noDepth &&
        (surface->srgb != 0) == srgb && (!IsMultisamplingSupported() || surface->msaaSamples == samples))
        return;
    RecreateGLESSurface();
}

void VeltoView::RecreateGLESSurface()
{
    // Before the renderer is ready there is nothing to rebuild, and the mark is dropped rather
    // than kept for later.
    if (!ShellFlags().rendererReady)
    {
        m_RecreateView = false;
        return;
    }
    RenderingSurfaceParams params;
    params.msaaSamples = SurfaceMSAASamples();
    RequestedSurfaceSize(&params.renderWidth, &params.renderHeight);
    params.srgb = UseSRGBSurface() ? 1 : 0;
    params.disableDepthAndStencil = DisableDepthAndStencilBuffers() ? 1 : 0;
    params.useTextureCache = 0;
    RenderPluginDelegate* delegate = ShellRenderDelegate();
    // The delegate receives the parameters by pointer before they are used, so its changes to
    // size, samples or format reach the new surface.
    if (delegate != nullptr && delegate->RespondsTo("onBeforeMainDisplaySurfaceRecreate:"))
        delegate->OnBeforeMainDisplaySurfaceRecreate(&params);
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    main->RecreateSurface(params);
    // The engine must be handed the new color and depth buffers before a frame runs, as the
    // earlier ones belong to the replaced surface.
    ApplyRecreatedSurfaces(main->Surface()->renderColorBuffer, main->Surface()->renderDepthBuffer);
    // The delegate may have been replaced by the previous call.
    delegate = ShellRenderDelegate();
    if (delegate != nullptr && delegate->RespondsTo("onAfterMainDisplaySurfaceRecreate"))
        delegate->OnAfterMainDisplaySurfaceRecreate();
    if (ShellFlags().appReady)
    {
        // Set just around this one frame and cleared even when the player is paused, so later
        // frames are not affected. After a rotation, DidRotate then runs another frame with the
        // flag off.
        ShellFlags().suppressPresent = true;
        if (!IsPlayerPaused())
            RunEngineFrame();
        ShellFlags().suppressPresent = false;
    }
    m_RecreateView = false;
}
