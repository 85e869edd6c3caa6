/*
 * Tracks the connected screens and owns the rendering surface behind each one. A single
 * DisplayManager holds one DisplayConnection per screen, adds and drops them on screen
 * notifications, and passes the resulting list to the engine. A connection gets its view first,
 * then a Metal or GLES surface object, then the buffers, which RecreateSurface rebuilds only as
 * far as the changed settings require. The surface is held through a base pointer, and its api
 * field decides which concrete type it is cast to. The free functions at the end are the engine's
 * way in: size queries create a missing surface on demand, and the frame calls reach the Metal
 * displays.
 */
#include "Classes/Velto/DisplayManager.h"

#include <algorithm>
#include <cmath>

#include "Classes/UI/VeltoView.h"
#include "Classes/Velto/GlesSurfaces.h"
#include "Classes/Velto/MetalSurfaces.h"
#include "Classes/VeltoAppController/ShellAssert.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Classes/Video/MovieScreen.h"
#include "Platform/kit/GLContext.h"
#include "Platform/kit/GLLayer.h"
#include "Platform/kit/NotificationCenter.h"
#include "Platform/kit/View.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/ShellRenderSurfaces.h"

namespace
{
DisplayManager* g_Instance = nullptr;
}

double ScreenScale(const kit::Screen* screen)
{
    return screen != nullptr ? screen->Scale() : 1.0;
}

// Starts from the screen's own pixel size, which stays in use until a view is attached and its
// bounds take over.
DisplayConnection::DisplayConnection(kit::Screen* screen)
    : m_Screen(screen)
{
    m_ScreenSize = screen->PixelSize();
}

// The surface must be torn down as the type it was created as, so the api field is checked before
// the cast and the delete. Buffers go before the surface object that records them.
DisplayConnection::~DisplayConnection()
{
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
    {
        auto* metalSurface = static_cast<VeltoDisplaySurfaceMTL*>(m_Surface);
        EndFrameRenderingMTL(metalSurface);
        DestroyEngineSurfacesMTL(metalSurface);
        DestroySystemBufferMTL(metalSurface);
        DestroyTargetBufferMTL(metalSurface);
        DestroyDepthBufferMTL(metalSurface);
        delete metalSurface;
        m_Surface = nullptr;
    }
    else if (m_Surface != nullptr)
    {
        auto* surface = static_cast<VeltoDisplaySurfaceGLES*>(m_Surface);
        DestroySystemBufferGLES(surface);
        DestroyTargetBufferGLES(surface);
        DestroyDepthBufferGLES(surface);
        DestroyEngineSurfacesGLES(surface);
        // The layer came from the view, so the surface only lets go of the pointer. The context,
        // in contrast, was created for this surface and is deleted below.
        surface->layer = nullptr;
        // A context must not stay current once it is deleted, so it is unset first if it is the
        // current one.
        if (kit::GLContext::Current() == surface->context)
            kit::GLContext::SetCurrent(nullptr);
        delete surface->context;
        delete surface;
        m_Surface = nullptr;
    }
    // Set only when CreateView made the view. A view passed in from outside through
    // CreateWithWindow is left in its hierarchy.
    if (m_OwnedView)
        m_OwnedView->RemoveFromSuperview();
}

// Window and view are borrowed here, so they must outlive their use by the connection. The bounds
// are rounded to whole points before scaling: a width of 1024.4 at scale 2 gives 2048, not 2048.8.
void DisplayConnection::CreateWithWindow(kit::Window* window, kit::View* view)
{
    m_Window = window;
    m_View = view;
    const double scale = view->ContentScaleFactor();
    m_ScreenSize = {std::round(view->Bounds().width) * scale, std::round(view->Bounds().height) * scale};
}

// Builds a window and view for a secondary screen; the main screen's pair must come in through
// CreateWithWindow. A connection that already has a view is left unchanged, so repeated calls do
// nothing.
void DisplayConnection::CreateView(bool useRenderingView, bool showRightAway)
{
    if (m_Screen->IsMain())
    {
        ShellAssertionFailure("DisplayConnection for mainScreen should be created with createWithWindow:andView:");
        return;
    }
    if (m_View != nullptr)
        return;
    m_OwnedWindow = std::make_unique<kit::Window>(m_Screen->Bounds(), m_Screen);
    if (useRenderingView)
        m_OwnedView = std::make_unique<VeltoRenderingView>(m_Screen->Bounds());
    else
        m_OwnedView = std::make_unique<kit::View>(m_Screen->Bounds());
    // Must precede CreateWithWindow, which reads the view's scale factor to work out the pixel
    // size.
    m_OwnedView->SetContentScaleFactor(ScreenScale(m_Screen));
    CreateWithWindow(m_OwnedWindow.get(), m_OwnedView.get());
    if (showRightAway)
    {
        m_OwnedWindow->AddSubview(m_OwnedView.get());
        m_OwnedWindow->MakeKeyAndVisible();
    }
}

// Hiding also detaches the window from its screen, and showing attaches it again. Without a window
// the call does nothing.
void DisplayConnection::ShouldShowWindow(bool show)
{
    if (m_Window == nullptr)
        return;
    m_Window->SetHidden(!show);
    m_Window->SetScreen(show ? m_Screen : nullptr);
}

// A missing surface gives null quietly; a surface of the other kind trips the assertion and then
// gives null. SurfaceMTL mirrors this.
VeltoDisplaySurfaceGLES* DisplayConnection::SurfaceGLES() const
{
    if (m_Surface != nullptr && m_Surface->api == apiMetal)
    {
        ShellAssertionFailure("_surface->api != apiMetal");
        return nullptr;
    }
    return static_cast<VeltoDisplaySurfaceGLES*>(m_Surface);
}

VeltoDisplaySurfaceMTL* DisplayConnection::SurfaceMTL() const
{
    if (m_Surface != nullptr && m_Surface->api != apiMetal)
    {
        ShellAssertionFailure("_surface->api == apiMetal");
        return nullptr;
    }
    return static_cast<VeltoDisplaySurfaceMTL*>(m_Surface);
}

// Creates the surface object but none of its buffers; RecreateSurface does that. The API is read
// once, at the first call, and an existing surface is kept whatever is selected later.
void DisplayConnection::InitRendering()
{
    if (m_Surface != nullptr)
        return;
    if (ShellSelectedRenderingAPI() == apiMetal)
    {
        // The layer draws with the system device the API choice created.
        auto* surface = new VeltoDisplaySurfaceMTL();
        surface->device = metal::Ref<metal::Device>(MetalDevice());
        surface->layer = metal::Ref<metal::Layer>::Adopt(new metal::Layer());
        // Without a device the surface is still made, but it has no command queue.
        if (surface->device)
            surface->commandQueue = metal::Ref<metal::CommandQueue>::Adopt(surface->device->NewCommandQueue());
        surface->api = apiMetal;
        m_Surface = surface;
        return;
    }
    auto* surface = new VeltoDisplaySurfaceGLES();
    kit::Layer* layer = m_View != nullptr ? m_View->GetLayer() : nullptr;
    auto* renderingView = static_cast<VeltoRenderingView*>(m_View);
    // Only a view with a GL layer supplies one; otherwise the surface keeps a null layer.
    surface->layer = renderingView != nullptr && layer != nullptr && renderingView->HasGLLayer()
                         ? static_cast<kit::GLLayer*>(layer)
                         : nullptr;
    surface->context = CreateSharedGLESContext(SelectedGLESContext(), ShellSelectedRenderingAPI());
    surface->api = ShellSelectedRenderingAPI();
    m_Surface = surface;
}

// Brings the surface in line with the requested parameters. It first compares old and new values,
// then stores the new ones, then rebuilds what the comparison marked. A render width or height of
// 0 or less means "same as the screen".
void DisplayConnection::RecreateSurface(RenderingSurfaceParams params)
{
    InitRendering();
    VeltoDisplaySurfaceBase* s = m_Surface;
    const double scale = ScreenScale(m_Screen);
    if (m_View != nullptr)
        m_ScreenSize = {m_View->Bounds().width * scale, m_View->Bounds().height * scale};
    const uint32_t newWidth = static_cast<uint32_t>(m_ScreenSize.width),
                   newHeight = static_cast<uint32_t>(m_ScreenSize.height);

    // These comparisons read the values of the previous call, so they must run before the
    // assignments below overwrite them.
    const bool systemChanged = s->systemWidth != newWidth || s->systemHeight != newHeight;
    // Zero or less asks for the system size, so a target that differs from it counts as changed.
    // With a 2048 wide system buffer and a 1024 wide target, passing -1 rebuilds the target at
    // 2048.
    const bool targetChanged =
        (params.renderWidth > 0 && static_cast<uint32_t>(params.renderWidth) != s->targetWidth) ||
        (params.renderHeight > 0 && static_cast<uint32_t>(params.renderHeight) != s->targetHeight) ||
        (params.renderWidth <= 0 && s->targetWidth != s->systemWidth) ||
        (params.renderHeight <= 0 && s->targetHeight != s->systemHeight);
    const bool samplesChanged = IsMultisamplingSupported() && s->msaaSamples != params.msaaSamples;
    const bool cacheChanged = s->useTextureCache != params.useTextureCache;
    const bool depthChanged = s->disableDepthAndStencil != params.disableDepthAndStencil;

    s->disableDepthAndStencil = params.disableDepthAndStencil;
    s->systemWidth = newWidth;
    s->systemHeight = newHeight;
    s->targetWidth = params.renderWidth > 0 ? static_cast<uint32_t>(params.renderWidth) : newWidth;
    s->targetHeight = params.renderHeight > 0 ? static_cast<uint32_t>(params.renderHeight) : newHeight;
    // Without multisampling support the count is forced to 0, and a different requested count
    // doesn't trigger a rebuild.
    s->msaaSamples = IsMultisamplingSupported() ? params.msaaSamples : 0;
    s->useTextureCache = params.useTextureCache;
    s->srgb = params.srgb;

    // Target and depth share the size and sample triggers but differ in one each: switching only
    // the texture cache rebuilds the target and keeps the depth buffer, while switching only depth
    // and stencil does the reverse.
    const bool target = systemChanged || targetChanged || samplesChanged || cacheChanged;
    const bool depth = systemChanged || targetChanged || samplesChanged || depthChanged;
    if (s->api == apiMetal)
    {
        // The system colour texture is nil between frames, so the layer's
        // set-up is applied at every recreation.
        auto* metalSurface = static_cast<VeltoDisplaySurfaceMTL*>(s);
        CreateSystemBufferMTL(metalSurface);
        if (target)
            CreateTargetBufferMTL(metalSurface);
        // A missing depth texture is also a reason to run this step, even when no setting changed.
        if (depth || !metalSurface->depthTexture)
            CreateDepthBufferMTL(metalSurface);
        CreateEngineSurfacesMTL(metalSurface);
        MarkDisplaySizeStale(m_Screen);
        return;
    }
    auto* gles = static_cast<VeltoDisplaySurfaceGLES*>(s);
    // A framebuffer of 0 means the system buffer hasn't been made yet, so it is created even if
    // the size matches.
    const bool systemBuffer = systemChanged || gles->systemFramebuffer == 0;
    if (systemBuffer)
        CreateSystemBufferGLES(gles);
    if (target)
        CreateTargetBufferGLES(gles);
    if (depth)
        CreateDepthBufferGLES(gles);
    if (target || systemBuffer)
        CreateEngineSurfacesGLES(gles);
    // The size may have changed, so the engine's idea of this screen's size is marked stale; the
    // Metal branch does the same before it returns.
    MarkDisplaySizeStale(m_Screen);
}

void DisplayConnection::Present()
{
    if (m_Surface == nullptr)
        return;
    // A Metal drawable is presented on the engine's command buffer when the
    // device ends frame rendering (PresentMTL), not here.
    if (m_Surface->api != apiMetal)
    {
        PreparePresentGLES(static_cast<VeltoDisplaySurfaceGLES*>(m_Surface));
        PresentGLES(static_cast<VeltoDisplaySurfaceGLES*>(m_Surface));
    }
    // A requested resolution is applied here, after the current frame has been handed over, so
    // buffers aren't replaced while that frame still needs them. The other settings are carried
    // over from the surface.
    if (m_NeedRecreateSurface)
    {
        RenderingSurfaceParams params;
        params.msaaSamples = m_Surface->msaaSamples;
        params.renderWidth = static_cast<int32_t>(m_RequestedRenderingSize.width);
        params.renderHeight = static_cast<int32_t>(m_RequestedRenderingSize.height);
        params.srgb = m_Surface->srgb;
        params.disableDepthAndStencil = m_Surface->disableDepthAndStencil;
        params.useTextureCache = m_Surface->textureCache != nullptr ? 1 : 0;
        RecreateSurface(params);
        m_NeedRecreateSurface = false;
    }
}

// Only records the wish; the next Present with a surface carries it out. A second request before
// then replaces the first, and a size of 0 by 0 goes back to the screen's own size.
void DisplayConnection::RequestRenderingResolution(kit::Size size)
{
    m_RequestedRenderingSize = size;
    m_NeedRecreateSurface = true;
}

// Must come before anything calls Instance, which creates the manager by itself. If one exists
// already, the assertion fires and the existing one is kept.
void DisplayManager::Initialize()
{
    if (g_Instance != nullptr)
    {
        ShellAssertionFailure("[DisplayManager Initialize] called after creating handler");
        return;
    }
    g_Instance = new DisplayManager();
}

DisplayManager& DisplayManager::Instance()
{
    if (g_Instance == nullptr)
        g_Instance = new DisplayManager();
    return *g_Instance;
}

void DisplayManager::Destroy()
{
    // The display surfaces' contexts go with the displays: the engine's bridge
    // must not keep them. A movie's frame texture goes first, while the
    // context that made it lives.
    ForgetGlesContexts();
    ReleaseMovieFrame();
    delete g_Instance;
    g_Instance = nullptr;
}

// Observes screen changes, registers the screens already present, and only then looks up the main
// one, since Display finds nothing but registered screens.
DisplayManager::DisplayManager()
{
    kit::NotificationCenter& center = kit::NotificationCenter::Default();
    center.AddObserver(this, kit::kScreenDidConnectNotification,
                       [this](const kit::Notification& n)
                       { ScreenDidConnect(static_cast<kit::Screen*>(const_cast<void*>(n.object))); });
    center.AddObserver(this, kit::kScreenDidDisconnectNotification,
                       [this](const kit::Notification& n)
                       { ScreenDidDisconnect(static_cast<kit::Screen*>(const_cast<void*>(n.object))); });
    for (kit::Screen* screen : kit::ScreenList::Instance().Screens())
        RegisterScreen(screen);
    m_Main = Display(kit::ScreenList::Instance().MainScreen());
}

DisplayManager::~DisplayManager()
{
    // The observers' callbacks capture this object, so they must be removed before it goes.
    kit::NotificationCenter::Default().RemoveObserver(this);
}

void DisplayManager::RegisterScreen(kit::Screen* screen)
{
    // Null and already registered screens are ignored, so a connect notification for a screen
    // found at start-up adds no second connection.
    if (screen == nullptr || Display(screen) != nullptr)
        return;
    m_Connections.push_back(std::make_unique<DisplayConnection>(screen));
}

DisplayConnection* DisplayManager::Display(const kit::Screen* screen) const
{
    for (const auto& connection : m_Connections)
        if (connection->GetScreen() == screen)
            return connection.get();
    return nullptr;
}

// Gives the connections in the order they were registered. The pointers are borrowed and lose
// their target when a screen disconnects.
std::vector<DisplayConnection*> DisplayManager::Order() const
{
    std::vector<DisplayConnection*> order;
    for (const auto& connection : m_Connections)
        order.push_back(connection.get());
    return order;
}

void DisplayManager::Present()
{
    EnumerateDisplays([](DisplayConnection* connection) { connection->Present(); });
}

void DisplayManager::UpdateDisplayListInVelto()
{
    // Room for the main screen and seven others; further screens are not passed on.
    void* screens[kMaxDisplays];
    // The main screen takes index 0 when there is one, and the loop skips it so that it isn't
    // listed twice.
    int32_t count = 0;
    if (m_Main != nullptr)
        screens[count++] = m_Main->GetScreen();
    for (const auto& connection : m_Connections)
        if (connection.get() != m_Main && count < kMaxDisplays)
            screens[count++] = connection->GetScreen();
    RefreshDisplaysFromShell(screens, count);
}

void DisplayManager::ScreenDidConnect(kit::Screen* screen)
{
    RegisterScreen(screen);
    UpdateDisplayListInVelto();
}

void DisplayManager::ScreenDidDisconnect(kit::Screen* screen)
{
    auto it = std::find_if(m_Connections.begin(), m_Connections.end(),
                           [&](const auto& c) { return c->GetScreen() == screen; });
    // An unknown screen changes nothing, so the engine's list isn't refreshed either.
    if (it == m_Connections.end())
        return;
    // Must come before the erase, which destroys the connection and with it the surface these two
    // buffers are read from.
    if ((*it)->Surface() != nullptr)
        ReleaseDisplaySurfaces((*it)->Surface()->renderColorBuffer, (*it)->Surface()->renderDepthBuffer);
    m_Connections.erase(it);
    UpdateDisplayListInVelto();
}

int32_t DisplayCount()
{
    return DisplayManager::Instance().DisplayCount();
}

// Makes sure a connection has a view and a usable surface before its sizes are read. A surface
// object alone isn't enough: for Metal a drawable width of 0, and for GLES a system framebuffer of
// 0, means the buffers are still to be made.
void EnsureDisplaySurface(DisplayConnection* connection)
{
    if (connection->GetView() == nullptr)
        connection->CreateView(true);
    VeltoDisplaySurfaceBase* base = connection->Surface();
    const bool metalSurface = base != nullptr && base->api == apiMetal;
    VeltoDisplaySurfaceGLES* surface =
        base != nullptr && !metalSurface ? static_cast<VeltoDisplaySurfaceGLES*>(base) : nullptr;
    if (metalSurface ? static_cast<VeltoDisplaySurfaceMTL*>(base)->layer->drawableWidth == 0
                     : surface == nullptr || surface->systemFramebuffer == 0)
    {
        RenderingSurfaceParams params;
        // -1 in both directions asks for a target as large as the screen.
        params.renderWidth = -1;
        params.renderHeight = -1;
        params.disableDepthAndStencil = DisableDepthAndStencilBuffers() ? 1 : 0;
        connection->RecreateSurface(params);
        // Selects the main display's context again after the work on this connection, or passes
        // null when the main display has no GLES surface.
        SetCurrentGLESContext(MainDisplayGLESContext());
    }
}

// Reports the size of the screen's own buffer, creating the surface if needed. For a screen that
// isn't registered, width and height are left untouched, so callers should set them beforehand.
void DisplaySystemSize(void* screen, int32_t* width, int32_t* height)
{
    DisplayConnection* connection = DisplayManager::Instance().Display(static_cast<kit::Screen*>(screen));
    if (connection == nullptr)
        return;
    EnsureDisplaySurface(connection);
    *width = static_cast<int32_t>(connection->Surface()->systemWidth);
    *height = static_cast<int32_t>(connection->Surface()->systemHeight);
}

// Reports the size rendered into, which can be smaller than the screen's: after a 1024 by 768
// request has been applied on a 2048 by 1536 screen, this gives 1024 by 768 and DisplaySystemSize
// still gives 2048 by 1536.
void DisplayRenderingSize(void* screen, int32_t* width, int32_t* height)
{
    DisplayConnection* connection = DisplayManager::Instance().Display(static_cast<kit::Screen*>(screen));
    if (connection == nullptr)
        return;
    EnsureDisplaySurface(connection);
    *width = static_cast<int32_t>(connection->Surface()->targetWidth);
    *height = static_cast<int32_t>(connection->Surface()->targetHeight);
}

kit::GLContext* MainDisplayGLESContext()
{
    // Reads g_Instance directly, because Instance would create a manager just to answer this
    // question. The result is null before start-up, without a surface, and under Metal.
    DisplayConnection* main = g_Instance != nullptr ? g_Instance->MainDisplay() : nullptr;
    return main != nullptr && main->Surface() != nullptr && main->Surface()->api != apiMetal
               ? main->SurfaceGLES()->context
               : nullptr;
}

void DisplayManager::StartFrameRendering()
{
    EnumerateDisplays(
        [](DisplayConnection* c)
        {
            // Displays without a surface, or with a GLES one, are skipped: only Metal surfaces
            // have a per-frame start and end.
            if (c->Surface() != nullptr && c->Surface()->api == apiMetal)
                StartFrameRenderingMTL(c->SurfaceMTL());
        });
}

void DisplayManager::EndFrameRendering()
{
    EnumerateDisplays(
        [](DisplayConnection* c)
        {
            if (c->Surface() != nullptr && c->Surface()->api == apiMetal)
                EndFrameRenderingMTL(c->SurfaceMTL());
        });
}

void StartFrameRenderingAllDisplays()
{
    DisplayManager::Instance().StartFrameRendering();
}
void EndFrameRenderingAllDisplays()
{
    DisplayManager::Instance().EndFrameRendering();
}

// Drops just the engine's surfaces on each display. The connections, their surface objects and the
// GLES contexts stay, and no manager is created if none exists.
void DestroyAllDisplaySurfaces()
{
    if (g_Instance != nullptr)
        g_Instance->EnumerateDisplays(
            [](DisplayConnection* c)
            {
                if (c->Surface() == nullptr)
                    return;
                if (c->Surface()->api == apiMetal)
                    DestroyEngineSurfacesMTL(c->SurfaceMTL());
                else
                    DestroyEngineSurfacesGLES(c->SurfaceGLES());
            });
}
