#include "Runtime/player/PlayerFramePhases.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include <algorithm>

#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/BackgroundWorker.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/BehaviourManager.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/platform/ShellBridges.h"
#include "Runtime/platform/ShellInterface.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/PlayerServices.h"

namespace
{
const FrameTimingData s_FrameTiming = {};
// The input manager's reset flag as slot 49 saw it this frame.
bool s_InputResetAtFrameStart = false;
// The time-manager frame of the last custom render-texture update (slot 80).
int32_t s_LastCustomTextureFrame = -1;

const PlayerServiceHooks& PhaseHooks() { return GetPlayerServiceHooks(); }

bool Playing() { return GetPlayStateActiveThisFrame() != 0; }
bool Rendering() { return GetIsRenderingEnabledThisFrame() != 0; }

template <typename... Args>
void CallIfSet(void (*function)(Args...), Args... args)
{
    if (function != nullptr)
        function(args...);
}

bool AskIfSet(bool (*query)())
{
    return query != nullptr && query();
}

bool DeviceExists() { return AskIfSet(PhaseHooks().isGfxDeviceCreated); }

void UpdateDelayedCalls(int32_t mask)
{
    if (DelayedCallManager* manager = DelayedCallManagerInstance())
        manager->Update(mask);
}

void PhaseTimeAndCameras()
{
    const PlayerServiceHooks& hooks = PhaseHooks();
    if (AskIfSet(hooks.hasCameraNeedingUpdate))
    {
        CallIfSet(hooks.advanceRendererFrame);
        CallIfSet(hooks.updateCameras);
    }
    if (TimeManager* time = TimeManagerInstance())
        time->Update();
}

void PhaseAsyncUploadLimits() { CallIfSet(PhaseHooks().applyAsyncUploadLimits); }

void PhaseEmpty() {}

void PhaseBackgroundCompletions()
{
    if (BackgroundWorker* worker = BackgroundWorkerInstance())
        worker->RunCompletions();
}

void PhasePointerInside()
{
    const PlayerServiceHooks& hooks = PhaseHooks();
    if (IsBatchMode() || hooks.pointerPosition == nullptr || hooks.setPointerInside == nullptr)
        return;
    float x = -1.0f;
    float y = -1.0f;
    int32_t width = 0;
    int32_t height = 0;
    const bool hasPointer = hooks.pointerPosition(&x, &y);
    if (hooks.screenSize != nullptr)
        hooks.screenSize(&width, &height);
    hooks.setPointerInside(hasPointer && x >= 0.0f && x <= static_cast<float>(width) && y >= 0.0f &&
                           y <= static_cast<float>(height));
}

void PhasePresentPrevious()
{
    if (!IsBatchMode() && CurrentPresentMode() == 0 && GetFrameRenderedNotPresented() != 0)
        PlayerPresentFrame();
}

void PhaseFrameSyncMode0()
{
    if (CurrentPresentMode() == 0)
        CallIfSet(PhaseHooks().frameSync);
}

void PhaseStreamedBundles() { CallIfSet(PhaseHooks().advanceStreamedBundleDownloads); }
void PhaseLoadQueue() { CallIfSet(PhaseHooks().pumpLoadQueue); }

void PhaseVisibilityFrame()
{
    if (Rendering())
        CallIfSet(PhaseHooks().finishVisibilityFrame);
}

void PhaseReleaseTempTextures() { ReleaseOldTempTexturesAndHook(); }

void PhaseInputAxes()
{
    if (Playing())
        CallIfSet(PhaseHooks().inputProcessFrame);
}

void PhaseDelayedCallsMask4() { UpdateDelayedCalls(4); }
void PhaseShellEvents() { DeliverShellEvents(); }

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

void PhaseRememberInputReset() { s_InputResetAtFrameStart = AskIfSet(PhaseHooks().inputResetRequested); }

void PhaseBuildSettingNotification()
{
    const PlayerServiceHooks& hooks = PhaseHooks();
    if (Playing() && AskIfSet(hooks.buildSettingNotificationWanted))
        CallIfSet(hooks.callBuildSettingNotification, int32_t{1});
}

void PhaseBehaviours()
{
    if (BehaviourManager* manager = GetBehaviourManager())
        manager->Update();
}

void PhaseDelayedCallsMask2() { UpdateDelayedCalls(2); }

void PhaseNetworkManager()
{
    if (Playing())
        CallIfSet(PhaseHooks().networkFrameUpdate);
}

void PhaseMasterServer()
{
    if (Playing())
        CallIfSet(PhaseHooks().masterServerFrameUpdate);
}

void PhaseLateBehaviours()
{
    if (LateBehaviourManager* manager = GetLateBehaviourManager())
        manager->Update();
}

void PhaseHook117() { CallPlayerLoopHook(117); }
void PhaseScreenSpaceA() { RenderScreenSpaceHooksA(); }
void PhaseSubstance() { CallIfSet(PhaseHooks().substanceUpdate); }

void PhaseCustomRenderTextures()
{
    if (!Rendering() || !DeviceExists() || !AskIfSet(PhaseHooks().isValidState))
        return;
    const TimeManager* time = TimeManagerInstance();
    const int32_t frame = time != nullptr ? time->GetFrameCount() : 0;
    if (frame == s_LastCustomTextureFrame)
        return;
    s_LastCustomTextureFrame = frame;
    CallIfSet(PhaseHooks().updateCustomRenderTextures);
}

void PhaseRenderers() { CallIfSet(PhaseHooks().updateAllRenderers); }
void PhasePluginMessages() { CallIfSet(PhaseHooks().deliverPluginMessages); }
void PhaseScreenSpaceB() { RenderScreenSpaceHooksB(); }

void PhaseRender()
{
    if (Rendering() && !IsBatchMode())
        PlayerRenderFrame(false);
}

// In batch mode nothing is drawn, but the cameras still run the work queued on them.
void PhaseBatchCameraCallbacks()
{
    if (Rendering() && IsBatchMode())
        CallIfSet(PhaseHooks().runCameraQueuedCallbacks);
}

void PhaseEndOfFrameCalls()
{
    if (Rendering())
        EndOfFrameDelayedCalls(true);
}

void PhaseScreenshot()
{
    const PlayerServiceHooks& hooks = PhaseHooks();
    if (Rendering() && hooks.rendererType != nullptr && hooks.rendererType() == 16)
        CallIfSet(hooks.captureScreenshot);
}

void PhasePresentAfterRender()
{
    if (!Rendering() || IsBatchMode())
        return;
    const int32_t mode = CurrentPresentMode();
    if (AskIfSet(PhaseHooks().isInsideFrame))
        CallIfSet(PhaseHooks().endFrame);
    PresentIfNeeded(mode);
}

void PhaseCullingCallbacks() { CallIfSet(PhaseHooks().runCullingSceneQueuedCallbacks); }

void PhaseHook96()
{
    if (Rendering())
        CallPlayerLoopHook(96);
}

void PhaseScreenChange()
{
    if (AskIfSet(PhaseHooks().hasPendingScreenChange))
    {
        SetFrameRenderedNotPresented(0);
        SetFramePresentRequested(1);
    }
}

void PhaseClearFrameInput() { CallIfSet(PhaseHooks().inputClearFrameInput); }
void PhaseClearGUIEvents() { CallIfSet(PhaseHooks().clearGUIEvents); }
void PhaseShaderReloads() { CallIfSet(PhaseHooks().processShaderReloads); }

void PhaseInputReset()
{
    if (AskIfSet(PhaseHooks().inputResetRequested) && !s_InputResetAtFrameStart)
        CallIfSet(PhaseHooks().inputResetAxes);
}

void PhaseAllocatorUpkeep() { AllocationManagerInstance().EndOfFrameUpkeep(false); }
void PhaseSocialResult() { CallIfSet(PhaseHooks().deliverSocialResult); }

void PhaseFrameSyncMode1()
{
    if (CurrentPresentMode() == 1)
        CallIfSet(PhaseHooks().frameSync);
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
    const PlayerServiceHooks& hooks = PhaseHooks();
    return hooks.presentMode != nullptr ? hooks.presentMode() : 0;
}

void PlayerRenderFrame(bool presentNow)
{
    const PlayerServiceHooks& hooks = PhaseHooks();
    if (!DeviceExists())
        return;
    bool restored = false;
    while (!AskIfSet(hooks.isValidState))
    {
        if (!AskIfSet(hooks.handleInvalidState))
        {
            EngineLog("Skipped rendering frame because GfxDevice is in invalid state (device lost)", 0, __FILE__,
                774, 4);
            return;
        }
        restored = true;
    }
    // The restored device has lost what the material sheets referred to, and
    // the contents of every texture and buffer.
    if (restored)
    {
        CallIfSet(hooks.clearMaterialPropertySheets);
        CallIfSet(hooks.deviceResourcesRecreated);
    }
    CallIfSet(hooks.renderOffscreenCameras);
    CallIfSet(hooks.setBackBufferActive);
    if (!AskIfSet(hooks.isInsideFrame))
        CallIfSet(hooks.beginFrame);
    // The main display renders even before the shell has listed its displays.
    const int32_t displayCount = std::max<int32_t>(1, DisplayListCount());
    for (int32_t display = 0; display < displayCount; ++display)
    {
        if (!IsEngineRenderedDisplay(display))
            continue;
        CallIfSet(hooks.selectDisplay, display);
        CallIfSet(hooks.setActiveDisplay, display);
        CallIfSet(hooks.renderCameras, display);
        RenderCanvasOverlayHook(display);
        RenderDisplayOverlays(display);
    }
    CallIfSet(hooks.finishCommands);
    // Nothing is ever left to resolve on this platform's devices.
    CallIfSet(hooks.setBackBufferActive);
    SetFrameRenderedNotPresented(1);
    if (presentNow)
    {
        CallIfSet(hooks.endFrame);
        PlayerPresentFrame();
    }
    CallIfSet(hooks.selectDisplay, int32_t{0});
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
    const PlayerServiceHooks& hooks = PhaseHooks();
    const bool srgb = AskIfSet(hooks.getSRGBWrite);
    CallIfSet(hooks.setSRGBWrite, false);
    RenderGUIHook(display);
    CallIfSet(hooks.renderSplashFrame);
    CallIfSet(hooks.setSRGBWrite, srgb);
}

void RenderCanvasOverlayHook(int32_t /*display*/) { CallPlayerLoopHook(115); }

void RenderScreenSpaceHooksA()
{
    CallPlayerLoopHook(111);
    CallPlayerLoopHook(112);
}

void RenderScreenSpaceHooksB()
{
    CallPlayerLoopHook(114);
    CallPlayerLoopHook(113);
}

void RenderGUIHook(int32_t /*display*/) { CallPlayerLoopHook(116); }

void ReleaseOldTempTexturesAndHook()
{
    CallIfSet(PhaseHooks().releaseUnusedTempTextures, int32_t{15});
    CallPlayerLoopHook(119);
}

void EndOfFrameDelayedCalls(bool runHook)
{
    UpdateDelayedCalls(32);
    if (runHook)
        CallPlayerLoopHook(118);
}

const FrameTimingData* FrameTimingRecord() { return &s_FrameTiming; }
