#pragma once
// The engine's own player-loop phases: the 48 core slots that
// RegisterCorePlayerLoopPhases stores (the other slots belong to modules), the
// frame rendering and present steps, and the callers of the hook slots 96 and
// 110-119, which PlayerLoop never calls itself.
//
// Each phase reads the player frame state (playing, rendering, batch mode) when
// it runs and calls the engine modules directly; modules not in this build are
// owner services (PlayerOwnerServices.h). Present mode (the device's) 0 presents the
// frame rendered in slot 90 at slot 16 of the next step, 1 at slot 94 of the
// same step, anything else never in the loop.
// Main thread only.
#include <cstdint>

// The 48 core slots, in the order PlayerLoop calls them.
inline constexpr int kCorePlayerLoopSlots[] = {0,  1,  7,  12, 13, 15, 16, 17,  18, 19, 20, 21,  24,  27,  29,  34,
                                               37, 44, 49, 51, 56, 58, 63, 64,  68, 69, 75, 71,  79,  80,  81,  84,
                                               89, 90, 91, 92, 93, 94, 95, 107, 97, 98, 99, 100, 101, 104, 105, 106};
inline constexpr int kCorePlayerLoopSlotCount = static_cast<int>(sizeof(kCorePlayerLoopSlots) / sizeof(int));
static_assert(kCorePlayerLoopSlotCount == 48, "the core fills 48 slots");

// Stores the core phases into their slots; other slots are left as they are.
void RegisterCorePlayerLoopPhases();

// Renders every engine-rendered display; presents at once when presentNow.
// Without a device nothing renders; a device that cannot be restored skips the
// frame with a logged message and leaves FrameRenderedNotPresented as it was.
void PlayerRenderFrame(bool presentNow);
// Presents the back buffer and clears FrameRenderedNotPresented.
void PlayerPresentFrame();
// Mode 1, or mode 0 with FramePresentRequested: present. Then clears the request.
void PresentIfNeeded(int32_t presentMode);
// The current device's present mode; 0 without a device.
int32_t CurrentPresentMode();

// Hook-slot callers; each skips an empty slot (the screen-space pairs are in
// Runtime/Mono/PlayerLoop.h, where the screenshot capture reaches them).
void RenderDisplayOverlays(int32_t display);
void RenderCanvasOverlayHook(int32_t display);
void RenderGUIHook(int32_t display);
void ReleaseOldTempTexturesAndHook();
void EndOfFrameDelayedCalls(bool runHook);

// Seven 64-bit words and one 32-bit word that stay zero; the graphics back ends
// copy them at the head of the frame statistics they send to the shell.
struct FrameTimingData
{
    uint64_t words[7];
    uint32_t tail;
};
const FrameTimingData* FrameTimingRecord();
