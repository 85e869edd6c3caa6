// Frame driving and the rendering-API choice of the application controller.
#include <memory>

#include "Classes/UI/KeyboardDelegate.h"
#include "Classes/UI/VeltoView.h"
#include "Classes/Velto/DeviceSettings.h"
#include "Classes/Velto/DisplayManager.h"
#include "Classes/Velto/GlesSurfaces.h"
#include "Classes/Velto/MetalSurfaces.h"
#include "Classes/Velto/MotionSensors.h"
#include "Classes/Velto/RenderPluginDelegate.h"
#include "Classes/VeltoAppController/ShellAssert.h"
#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Classes/Video/MovieScreen.h"

#include "Platform/kit/Application.h"
#include "Platform/kit/Device.h"
#include "Platform/kit/DisplayLink.h"
#include "Platform/kit/GLContext.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/metal/Metal.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/ShellRenderSurfaces.h"

namespace
{
int32_t g_SelectedApi = 0;
// Batch mode's choice: no API, the null device's answer, made on purpose.
bool g_NullDeviceSelected = false;
std::unique_ptr<kit::GLContext> g_GlesContext;
bool g_ProcessTouchEvents = false;
bool g_TouchModeChosen = false;
int32_t g_MetalBundleLoads = 0;
metal::Ref<metal::Bundle> g_MetalBundle;
metal::Ref<metal::Device> g_MetalDevice;

// Loads the Metal framework and creates the system device. There is no GPU
// for Metal on this platform, so both are missing unless a kit device was
// installed (tests): the choice then falls through to OpenGL ES.
bool LoadMetalBundle()
{
    ++g_MetalBundleLoads;
    metal::Ref<metal::Bundle> bundle =
        metal::Ref<metal::Bundle>::Adopt(metal::LoadFrameworkBundle("/System/Library/Frameworks/Metal.framework"));
    metal::Ref<metal::Device> device = metal::Ref<metal::Device>::Adopt(metal::CreateSystemDefaultDevice());
    if (!bundle || !device)
        return false;
    g_MetalBundle = bundle;
    g_MetalDevice = device;
    return true;
}
} // namespace

int32_t MetalBundleLoadAttempts()
{
    return g_MetalBundleLoads;
}

metal::Bundle* MetalBundle()
{
    return g_MetalBundle.Get();
}

metal::Device* MetalDevice()
{
    return g_MetalDevice.Get();
}

metal::CommandQueue* MetalCommandQueue()
{
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    VeltoDisplaySurfaceBase* surface = main != nullptr ? main->Surface() : nullptr;
    if (surface == nullptr || surface->api != apiMetal)
        return nullptr;
    return static_cast<VeltoDisplaySurfaceMTL*>(surface)->commandQueue.Get();
}

bool VeltoAppController::Paused() const
{
    return IsPlayerPaused();
}
void VeltoAppController::SetPaused(bool paused)
{
    VeltoPause(paused ? 1 : 0);
}

void VeltoAppController::CreateDisplayLink()
{
    m_DisplayLink = std::make_unique<kit::DisplayLink>([this] { RepaintDisplayLink(); });
    CallbackFramerateChange(TargetFrameIntervalForDisplay());
    m_DisplayLink->AddToRunLoop(kit::RunLoop::Main());
}

void VeltoAppController::DestroyDisplayLink()
{
    if (!m_DisplayLink)
        return;
    m_DisplayLink->Invalidate();
    // The link may be firing right now (the quit path runs inside a tick); it
    // is released on a later turn.
    std::shared_ptr<kit::DisplayLink> released(std::move(m_DisplayLink));
    kit::RunLoop::Main().Post([released] {});
}

void VeltoAppController::RepaintDisplayLink()
{
    kit::DisplayLink* link = m_DisplayLink.get();
    if (link != nullptr)
        link->SetPaused(true);
    if (!ShellFlags().inBackground)
    {
        Repaint();
        ProcessTouchEvents();
    }
    // The frame may have destroyed the link (stop request).
    if (m_DisplayLink && m_DisplayLink.get() == link)
        link->SetPaused(false);
}

void VeltoAppController::Repaint()
{
    CheckOrientationRequest();
    if (m_VeltoView)
        m_VeltoView->RecreateGLESSurfaceIfNeeded();
    ShowDeferredKeyboard();
    if (!IsPlayerPaused())
        RunEngineFrame();
    else
        DrawFullScreenMovie(); // the paused engine draws nothing: a full-screen movie shows instead
}

void RunEngineFrame()
{
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    ScopedGLESContext scope(main != nullptr ? main->Surface() : nullptr);
    UpdateFrameInput();
    RunPlayerLoopFromShell();
}

bool VeltoAppController::ProcessesTouchEvents() const
{
    return g_ProcessTouchEvents;
}

void VeltoAppController::ProcessTouchEvents()
{
    kit::Application* app = kit::Application::Shared();
    if (!g_ProcessTouchEvents || (app != nullptr && app->IsIgnoringInteractionEvents()))
        return;
    // The mode and deadline are chosen once; the deadline has passed on every
    // later pass, so the run loop never waits.
    g_TouchModeChosen = true;
    kit::RunLoop::Main().AcceptInput();
    ++m_TouchPasses;
}

void VeltoAppController::CallbackGfxInited()
{
    if (ShellSelectedRenderingAPI() == apiMetal)
        InitRenderingMetal();
    else
        InitRenderingGLES();
    ShellFlags().rendererReady = true;
    ShouldAttachRenderDelegate();
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    if (m_RenderDelegate && m_RenderDelegate->RespondsTo("mainDisplayInited:"))
    {
        main->InitRendering();
        m_RenderDelegate->MainDisplayInited(main->Surface());
    }
    if (m_VeltoView)
        m_VeltoView->RecreateGLESSurface();
    if (main->Surface() != nullptr)
        main->Surface()->allowScreenCapture = 1;
}

void VeltoAppController::CallbackPresent(const VeltoFrameStats*)
{
    if (ShellFlags().suppressPresent || ShellFlags().inBackground)
        return;
    DisplayManager::Instance().Present();
    ++m_PresentedFrames;
}

void VeltoAppController::CallbackFramerateChange(int32_t target)
{
    int32_t interval = 1;
    if (target > 0)
        interval = static_cast<int32_t>(60.0f / static_cast<float>(target));
    if (interval < 1)
        interval = 1;
    g_ProcessTouchEvents = interval == 1 && GetProcessorCount() > 1;
    if (m_DisplayLink)
        m_DisplayLink->SetFrameInterval(interval);
}

void VeltoAppController::SelectRenderingAPI()
{
    if (g_SelectedApi != 0 || g_NullDeviceSelected)
    {
        ShellAssertionFailure("[VeltoAppController selectRenderingApi] called twice");
        return;
    }
    // Batch mode makes no graphics device, so it makes no context either (the
    // first one starts the whole software renderer) and loads no Metal bundle:
    // the API stays 0 and everything that asks answers as for the null device.
    if (ShellBatchModeAtStart())
    {
        g_NullDeviceSelected = true;
        return;
    }
    int32_t preferences[3] = {};
    const int32_t count = ChooseRenderingAPIs(3, preferences);
    for (int32_t i = 0; i < count && g_SelectedApi == 0; ++i)
    {
        const int32_t api = preferences[i];
        if (api == apiOpenGLES2 || (api == apiOpenGLES3 && ShellFlags().iOS7OrLater))
        {
            g_GlesContext = kit::GLContext::Create(api);
            if (g_GlesContext)
                g_SelectedApi = api;
        }
        else if (api == apiMetal && ShellFlags().iOS8OrLater && LoadMetalBundle())
            g_SelectedApi = api;
    }
}

int32_t VeltoAppController::RenderingAPI() const
{
    if (g_SelectedApi == 0 && !g_NullDeviceSelected)
        ShellAssertionFailure(
            "[VeltoAppController renderingAPI] called before [VeltoAppController selectRenderingApi]");
    return g_SelectedApi;
}

void NotifyGfxInited()
{
    if (VeltoAppController* controller = VeltoAppController::Current())
        controller->CallbackGfxInited();
}

void NotifyPresent(const VeltoFrameStats* stats)
{
    if (VeltoAppController* controller = VeltoAppController::Current())
        controller->CallbackPresent(stats);
}

void NotifyFramerateChange(int32_t rate)
{
    if (VeltoAppController* controller = VeltoAppController::Current())
        controller->CallbackFramerateChange(rate);
}

void InitMainDisplayRendering()
{
    if (DisplayConnection* main = DisplayManager::Instance().MainDisplay())
        main->InitRendering();
}
int32_t ShellSelectedRenderingAPI()
{
    return g_SelectedApi;
}
kit::GLContext* SelectedGLESContext()
{
    return g_GlesContext.get();
}

RenderSurfaceBase* MainDisplayRenderColor()
{
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    return main != nullptr && main->Surface() != nullptr ? main->Surface()->renderColorBuffer : nullptr;
}

RenderSurfaceBase* MainDisplayRenderDepth()
{
    DisplayConnection* main = DisplayManager::Instance().MainDisplay();
    return main != nullptr && main->Surface() != nullptr ? main->Surface()->renderDepthBuffer : nullptr;
}

void UseMainDisplayRenderBuffers()
{
    SetBackBufferFromSurfaces(MainDisplayRenderColor(), MainDisplayRenderDepth());
}

void ResetShellModuleState()
{
    ShellFlags() = ShellFlagSet();
    DisplayManager::Destroy();
    if (kit::GLContext::Current() == g_GlesContext.get())
        kit::GLContext::SetCurrent(nullptr);
    g_GlesContext.reset();
    // After the display's contexts: see ReleaseMovieFrame.
    ReleaseMovieScreen();
    g_SelectedApi = 0;
    g_NullDeviceSelected = false;
    g_ProcessTouchEvents = false;
    g_TouchModeChosen = false;
    g_MetalBundleLoads = 0;
    g_MetalBundle.Reset();
    g_MetalDevice.Reset();
    VeltoRenderingView::InitializeForAPI(0);
    ResetDeviceSettingsCache();
    KeyboardDelegate::DestroyForTests();
    StopMotionSensors();
}
