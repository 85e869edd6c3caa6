#pragma once
// The player loop: one frame of the engine is one call of PlayerLoop, which
// calls the phase functions that the subsystems stored in the slot table, in
// one fixed order, and repeats the fixed-time phases while the time manager
// says that fixed time lags game time. It owns no work of its own.
//
// Slots 0-109 are frame phases (all but slot 96 are called by PlayerLoop);
// slots 96 and 110-119 are hooks that phases call from inside their own work
// (CallPlayerLoopHook). A null slot is skipped wherever it is called.
//
// Rules: main thread only; no locks. Subsystems store their phases at start-up
// and set them back to null at shutdown; PlayerLoop never writes the table. A
// frame allocates nothing, looks nothing up and walks no list.
#include <cstdint>

using PlayerLoopFunction = void (*)();

inline constexpr int kPlayerLoopSlotCount = 120;

// The global slot table, all null at process start.
extern PlayerLoopFunction PlayerLoopSlotTable[kPlayerLoopSlotCount];

// Stores (or, with null, clears) one slot; a slot outside 0-119 is logged and
// ignored.
void SetPlayerLoopSlot(int slot, PlayerLoopFunction function);
PlayerLoopFunction GetPlayerLoopSlot(int slot);

// Calls a hook slot when it is set; phases use it for slots 96 and 110-119.
inline void CallPlayerLoopHook(int slot)
{
    if (slot >= 0 && slot < kPlayerLoopSlotCount && PlayerLoopSlotTable[slot] != nullptr)
        PlayerLoopSlotTable[slot]();
}

// The two screen-space hook pairs: A (slots 111, 112) gives screen-space
// canvases their frame before a camera culls; B (slots 114, 113) hands camera
// and world canvases to the camera lists. The screenshot capture calls both;
// a camera calls A itself just before it culls.
inline void RenderScreenSpaceHooksA()
{
    CallPlayerLoopHook(111);
    CallPlayerLoopHook(112);
}
inline void RenderScreenSpaceHooksB()
{
    CallPlayerLoopHook(114);
    CallPlayerLoopHook(113);
}

// The display a per-display hook (slots 115 and 116) works for: the render
// step sets it before calling the hook, since slot functions take no
// argument. 0 until set; values outside 0-7 are stored as 0.
void SetPlayerLoopHookDisplay(int32_t display);
int32_t GetPlayerLoopHookDisplay();

// One frame. A call made while a frame runs (from inside a phase) is refused
// with a logged error and does nothing; the outer frame goes on. An exception
// thrown by a phase leaves the loop ready for the next frame and reaches the
// caller; the later phases of that frame do not run.
void PlayerLoop();

// The time manager's fixed-step question: true when one more fixed step is due
// (the manager has then switched to fixed time and advanced it), false when
// fixed time has caught up. The time manager installs it when its class starts
// and removes it (null) when it stops; without one no fixed step runs.
using AdvanceFixedStepFunction = bool (*)();
void SetAdvanceFixedStepFunction(AdvanceFixedStepFunction function);
AdvanceFixedStepFunction GetAdvanceFixedStepFunction();

// Player state values. Setters store the value as given, without checks or
// side effects.
// The copy of PlayStateActive taken once at the start of every frame.
uint8_t GetPlayStateActiveThisFrame();
// 1 (initially) when this frame renders; the shell sets it before each frame.
uint8_t GetIsRenderingEnabledThisFrame();
void SetIsRenderingEnabledThisFrame(uint8_t value);
// A present was asked for by the screen manager; initially 1.
uint8_t GetFramePresentRequested();
void SetFramePresentRequested(uint8_t value);
// The back buffer holds a frame not yet presented; initially 1.
uint8_t GetFrameRenderedNotPresented();
void SetFrameRenderedNotPresented(uint8_t value);
// Frames per second wanted; -1 until a script sets it.
int32_t GetTargetFrameRate();
void SetTargetFrameRate(int32_t value);
// 0 running, 2 paused; the engine's pause entry owns the rules.
uint32_t GetPlayerPauseState();
void SetPlayerPauseState(uint32_t value);

// Sets the debugger-attach flag when the environment variable
// "VELTO_GIVE_CHANCE_TO_ATTACH_DEBUGGER" exists, whatever its value; once set,
// later calls do nothing. Engine start-up calls it once.
void CheckDebuggerAttachVariable();
bool GetDebuggerAttachRequested();

// True while a frame runs.
bool IsPlayerLoopRunning();
