#include "Runtime/player/PlayerFramePhases.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/IntermediateRenderer.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/BackgroundWorker.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/files/assetbundles/StreamedBundleDownload.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/graphics/AsyncUploadQueue.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/networking/NetworkService.h"
#include "Runtime/objects/BehaviourManager.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/platform/GUIEventQueue.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/PluginMessageQueue.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/platform/ShellBridges.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/PlayerOwnerServices.h"
#include "Runtime/player/PlayerSplashHooks.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/services/Screenshot.h"
#include "Runtime/shaders/CustomRenderTextureUpdater.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
const FrameTimingData s_FrameTiming = {};
// The input manager's reset flag as slot 49 saw it this frame.
bool s_InputResetAtFrameStart = false;

bool Playing()
{
    return GetPlayStateActiveThisFrame() != 0;
}
bool Rendering()
{
    return GetIsRenderingEnabledThisFrame() != 0;
}

bool DeviceIsValid()
{
    GfxDevice* device = CurrentGfxDevice();
    return device != nullptr && device->IsValidState();
}

void UpdateDelayedCalls(int32_t mask)
{
    if (DelayedCallManager* manager = DelayedCallManagerInstance())
        manager->Update(mask);
}

// The back buffer becomes the device's target (no texture, mip 0, face -1).
void SetBackBufferActive()
{
    RenderTexture::SetActive(nullptr, 0, -1);
}

void PhaseTimeAndCameras()
{
    if (const ModuleRegistry::FrameStartHookFunction hook = ModuleRegistry::FrameStartHook();
        hook != nullptr && !hook())
        return;
    CameraRegistry* cameras = GetCameraRegistry();
    if (cameras != nullptr && cameras->AnyCameraNeedsMotionVectors())
    {
        GetRendererUpdateManager().AdvanceMotionVectorFrame();
        // The frame's advance may have reached scripts: look the registry up again.
        if (CameraRegistry* registry = GetCameraRegistry())
            registry->UpdatePreviousViewProjections();
    }
    if (TimeManager* time = TimeManagerInstance())
        time->Update();
}

// The upload queue runs once at the start of every frame with the current
// quality level's time slice and buffer size, loading or not.
void PhaseAsyncUploadLimits()
{
    ProcessAsyncUploadsForQuality();
}

void PhaseEmpty() {}

void PhaseBackgroundCompletions()
{
    if (BackgroundWorker* worker = BackgroundWorkerInstance())
        worker->RunCompletions();
}

void PhasePointerInside()
{
    if (IsBatchMode())
        return;
    const InputManager* input = InputManagerInstance();
    ScreenManager* screen = ScreenManagerInstance();
    if (input == nullptr || screen == nullptr)
        return;
    const float x = input->m_MousePosition.x;
    const float y = input->m_MousePosition.y;
    screen->SetPointerInside(x >= 0.0f && x <= static_cast<float>(screen->GetWidth()) && y >= 0.0f &&
                             y <= static_cast<float>(screen->GetHeight()));
}

void PhasePresentPrevious()
{
    if (!IsBatchMode() && CurrentPresentMode() == 0 && GetFrameRenderedNotPresented() != 0)
        PlayerPresentFrame();
}

void PhaseFrameSyncMode0()
{
    if (CurrentPresentMode() == 0)
        FrameJobSyncHook();
}

void PhaseStreamedBundles()
{
    UpdateStreamedBundleDownloads();
}
void PhaseLoadQueue()
{
    PumpLoadQueue();
}

void PhaseVisibilityFrame()
{
    if (Rendering())
        GetCullingScene().FinishVisibilityFrame();
}

void PhaseReleaseTempTextures()
{
    ReleaseOldTempTexturesAndHook();
}

void PhaseInputAxes()
{
    if (Playing())
        if (InputManager* input = InputManagerInstance())
            input->ProcessFrame();
}

void PhaseDelayedCallsMask4()
{
    UpdateDelayedCalls(4);
}
void PhaseShellEvents()
{
    DeliverShellEvents();
}

void PhaseFixedBehaviours()
{
    if (Playing())
        if (FixedBehaviourManager* manager = GetFixedBehaviourManager())
            manager->Update();
}

void PhaseWaitForFixedUpdate()
{
    if (Playing())
        UpdateDelayedCalls(1);
}

bool InputResetRequested()
{
    const InputManager* input = InputManagerInstance();
    return input != nullptr && input->GetTextFieldInput();
}

void PhaseRememberInputReset()
{
    s_InputResetAtFrameStart = InputResetRequested();
}

void PhaseBuildSettingNotification()
{
    if (Playing() && MouseEventsWantedByBuild())
        SendMouseEventsPass(1);
}

void PhaseBehaviours()
{
    if (BehaviourManager* manager = GetBehaviourManager())
        manager->Update();
}

void PhaseDelayedCallsMask2()
{
    UpdateDelayedCalls(2);
}

void PhaseNetworkManager()
{
    if (Playing())
        NetworkServiceSlot().Get().NetworkFrameUpdate();
}

void PhaseMasterServer()
{
    if (Playing())
        NetworkServiceSlot().Get().MasterServerFrameUpdate();
}

void PhaseLateBehaviours()
{
    if (LateBehaviourManager* manager = GetLateBehaviourManager())
        manager->Update();
}

void PhaseHook117()
{
    CallPlayerLoopHook(117);
}
void PhaseScreenSpaceA()
{
    RenderScreenSpaceHooksA();
}
void PhaseSubstance()
{
    ProceduralMaterialServiceSlot().Get().Update(false);
}

// Once per rendered frame, after the late update: the updater itself skips a
// second call in one frame.
void PhaseCustomRenderTextures()
{
    if (!Rendering() || !DeviceIsValid())
        return;
    if (CustomRenderTextureUpdater* updater = GetCustomRenderTextureUpdater())
        updater->Update(false);
}

void PhaseRenderers()
{
    GetRendererUpdateManager().UpdateAll(GetCullingScene());
}
void PhasePluginMessages()
{
    DeliverPluginMessages();
}
// Hooks 114 and 113 hand camera and world canvases to the camera lists; only
// the screenshot capture calls them. Every camera already takes its canvases
// just before it culls, so calling them here too would draw each of those
// canvases twice.
void PhaseScreenSpaceB() {}

void PhaseRender()
{
    if (Rendering() && !IsBatchMode())
        PlayerRenderFrame(false);
    // Intermediate renderers (canvas batches) serve one frame's rendering, or
    // none when nothing renders: each frame adds its own, so the lists must
    // not grow from frame to frame.
    if (CameraRegistry* cameras = GetCameraRegistry())
        cameras->ClearIntermediateRenderers();
    ClearGlobalIntermediateRenderers();
}

// In batch mode nothing is drawn, but the cameras still run the work queued on
// them. The shell turns rendering off for every batch-mode step, so this step
// asks for batch mode alone: "rendering and batch mode" would never hold, and
// the queued work would wait until the cameras went.
void PhaseBatchCameraCallbacks()
{
    if (IsBatchMode())
        QueuedRenderCallbackServiceSlot().Get().RunCameraQueuedCallbacks();
}

void PhaseEndOfFrameCalls()
{
    if (Rendering())
        EndOfFrameDelayedCalls(true);
}

void PhaseScreenshot()
{
    const GfxDevice* device = CurrentGfxDevice();
    if (Rendering() && device != nullptr && device->GetRenderer() == kGfxRendererMetal)
        ScreenshotManager::CaptureScreenshot();
}

void PhasePresentAfterRender()
{
    if (!Rendering() || IsBatchMode())
        return;
    const int32_t mode = CurrentPresentMode();
    if (GfxDevice* device = CurrentGfxDevice(); device != nullptr && device->IsInsideFrame())
        device->EndFrame();
    PresentIfNeeded(mode);
}

void PhaseCullingCallbacks()
{
    QueuedRenderCallbackServiceSlot().Get().RunCullingSceneQueuedCallbacks();
}

void PhaseHook96()
{
    if (Rendering())
        CallPlayerLoopHook(96);
}

void PhaseScreenChange()
{
    const ScreenManager* screen = ScreenManagerInstance();
    if (screen != nullptr && screen->HasPendingScreenChange())
    {
        SetFrameRenderedNotPresented(0);
        SetFramePresentRequested(1);
    }
}

void PhaseClearFrameInput()
{
    if (InputManager* input = InputManagerInstance())
        input->ClearFrameInput();
}

void PhaseClearGUIEvents()
{
    GUIEventQueue::Instance().Clear();
}
void PhaseShaderReloads()
{
    Shader::ProcessPendingFixups();
}

void PhaseInputReset()
{
    if (InputResetRequested() && !s_InputResetAtFrameStart)
        if (InputManager* input = InputManagerInstance())
            input->ResetInputAxes();
}

void PhaseAllocatorUpkeep()
{
    AllocationManagerInstance().EndOfFrameUpkeep(false);
}
void PhaseSocialResult()
{
    SocialResultServiceSlot().Get().DeliverSocialResult();
}

void PhaseFrameSyncMode1()
{
    if (CurrentPresentMode() == 1)
        FrameJobSyncHook();
}

struct CorePhase
{
    int slot;
    PlayerLoopFunction function;
};

const CorePhase kCorePhases[] = {
    {0, &PhaseTimeAndCameras},
    {1, &PhaseAsyncUploadLimits},
    {7, &PhaseEmpty},
    {12, &PhaseBackgroundCompletions},
    {13, &PhasePointerInside},
    {15, &PhaseEmpty},
    {16, &PhasePresentPrevious},
    {17, &PhaseFrameSyncMode0},
    {18, &PhaseStreamedBundles},
    {19, &PhaseLoadQueue},
    {20, &PhaseVisibilityFrame},
    {21, &PhaseReleaseTempTextures},
    {24, &PhaseInputAxes},
    {27, &PhaseDelayedCallsMask4},
    {29, &PhaseShellEvents},
    {34, &PhaseEmpty},
    {37, &PhaseFixedBehaviours},
    {44, &PhaseWaitForFixedUpdate},
    {49, &PhaseRememberInputReset},
    {51, &PhaseBuildSettingNotification},
    {56, &PhaseBehaviours},
    {58, &PhaseDelayedCallsMask2},
    {63, &PhaseNetworkManager},
    {64, &PhaseMasterServer},
    {68, &PhaseLateBehaviours},
    {69, &PhaseHook117},
    {75, &PhaseDelayedCallsMask2},
    {71, &PhaseScreenSpaceA},
    {79, &PhaseSubstance},
    {80, &PhaseCustomRenderTextures},
    {81, &PhaseRenderers},
    {84, &PhasePluginMessages},
    {89, &PhaseScreenSpaceB},
    {90, &PhaseRender},
    {91, &PhaseBatchCameraCallbacks},
    {92, &PhaseEndOfFrameCalls},
    {93, &PhaseScreenshot},
    {94, &PhasePresentAfterRender},
    {95, &PhaseCullingCallbacks},
    {107, &PhaseHook96},
    {97, &PhaseScreenChange},
    {98, &PhaseClearFrameInput},
    {99, &PhaseClearGUIEvents},
    {100, &PhaseShaderReloads},
    {101, &PhaseInputReset},
    {104, &PhaseAllocatorUpkeep},
    {105, &PhaseSocialResult},
    {106, &PhaseFrameSyncMode1},
};
static_assert(sizeof(kCorePhases) / sizeof(kCorePhases[0]) == 48, "one function per core slot");
} // namespace

void RegisterCorePlayerLoopPhases()
{
    for (const CorePhase& phase : kCorePhases)
        SetPlayerLoopSlot(phase.slot, phase.function);
}

int32_t CurrentPresentMode()
{
    const GfxDevice* device = CurrentGfxDevice();
    return device != nullptr ? device->GetPresentMode() : 0;
}

void PlayerRenderFrame(bool presentNow)
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    bool restored = false;
    while (!device->IsValidState())
    {
        if (!device->HandleInvalidState())
        {
            EngineLog("Skipped rendering frame because GfxDevice is in invalid state (device lost)", 0, __FILE__, 774,
                      4);
            return;
        }
        restored = true;
    }
    // The restored device has lost what the material sheets referred to, and
    // the contents of every texture and buffer.
    if (restored)
    {
        Material::ClearAllPropertySheets();
        InvokeGfxDeviceResourcesReleasedCallbacks();
        InvokeGfxDeviceResourcesRecreatedCallbacks();
    }
    if (CameraRegistry* cameras = GetCameraRegistry())
        cameras->RenderOffscreenCameras();
    // Cameras and their scripts may have replaced the device: look it up again.
    device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    SetBackBufferActive();
    if (!device->IsInsideFrame())
        device->BeginFrame();
    // The main display renders even before the shell has listed its displays.
    // This platform draws every engine-rendered display into the one back
    // buffer: selecting a display leaves the device's target as it is.
    const int32_t displayCount = std::max<int32_t>(1, DisplayListCount());
    for (int32_t display = 0; display < displayCount; ++display)
    {
        if (!IsEngineRenderedDisplay(display))
            continue;
        if (CameraRegistry* cameras = GetCameraRegistry())
            cameras->RenderCameras(display, nullptr);
        RenderCanvasOverlayHook(display);
        RenderDisplayOverlays(display);
    }
    device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    device->FinishCommands();
    // Nothing is ever left to resolve on this platform's devices.
    SetBackBufferActive();
    SetFrameRenderedNotPresented(1);
    if (presentNow)
    {
        device->EndFrame();
        PlayerPresentFrame();
    }
}

void PlayerPresentFrame()
{
    if (GfxDevice* device = CurrentGfxDevice())
    {
        device->SetFlipProjection(false);
        device->PresentFrameToDisplay(-1);
    }
    SetFrameRenderedNotPresented(0);
}

void PresentIfNeeded(int32_t presentMode)
{
    if (presentMode == 1 || (presentMode == 0 && GetFramePresentRequested() != 0))
        PlayerPresentFrame();
    SetFramePresentRequested(0);
}

void RenderDisplayOverlays(int32_t display)
{
    GfxDevice* device = CurrentGfxDevice();
    const bool srgb = device != nullptr && device->GetSRGBWrite();
    if (device != nullptr)
        device->SetSRGBWrite(false);
    RenderGUIHook(display);
    RenderSplashFrame();
    if (GfxDevice* after = CurrentGfxDevice())
        after->SetSRGBWrite(srgb);
}

void RenderCanvasOverlayHook(int32_t display)
{
    SetPlayerLoopHookDisplay(display);
    CallPlayerLoopHook(115);
}

void RenderGUIHook(int32_t display)
{
    SetPlayerLoopHookDisplay(display);
    CallPlayerLoopHook(116);
}

void ReleaseOldTempTexturesAndHook()
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->AgeFreeTextures(15);
    CallPlayerLoopHook(119);
}

void EndOfFrameDelayedCalls(bool runHook)
{
    UpdateDelayedCalls(32);
    if (runHook)
        CallPlayerLoopHook(118);
}

const FrameTimingData* FrameTimingRecord()
{
    return &s_FrameTiming;
}
