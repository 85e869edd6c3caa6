/*
 * Runs one frame of the engine by calling the functions stored in a slot table, in a fixed order:
 * the early phases once, the fixed phases once per step that the installed step function grants,
 * then the late phases once. Other modules fill the slots and install the step function
 * beforehand; an empty slot is skipped, and without a step function no fixed phase runs. The rest
 * is frame and player state kept in plain file-level variables, which the accessors read and write
 * without locking.
 */
#include "Runtime/Mono/PlayerLoop.h"

#include <cstdlib>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/InstalledFunctionReport.h"
#include "Runtime/objects/BaseObject.h"

PlayerLoopFunction PlayerLoopSlotTable[kPlayerLoopSlotCount] = {};

namespace
{
// The call order. Phases that were added late sit out of numeric order (3 before
// 2, 46 first in every fixed pass, 55, 74, 75, 108, 73, 109 and 107 where their
// work belongs); slot 96 is a hook and is never called from here.
constexpr uint8_t kEarlyPhases[] = {0,  1,  3,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16,
                                    17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33};
constexpr uint8_t kFixedPhases[] = {34, 46, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45};
constexpr uint8_t kLatePhases[] = {47, 48, 49, 50,  55, 51, 52, 53,  54,  56,  57,  58,  59,  60, 61, 62,
                                   63, 64, 65, 66,  67, 68, 69, 74,  75,  108, 76,  70,  71,  72, 77, 78,
                                   79, 80, 81, 82,  83, 84, 85, 86,  73,  87,  88,  89,  109, 90, 91, 92,
                                   93, 94, 95, 107, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106};

uint8_t s_PlayStateActiveThisFrame = 0;
uint8_t s_IsRenderingEnabledThisFrame = 1;
uint8_t s_FramePresentRequested = 1;
uint8_t s_FrameRenderedNotPresented = 1;
int32_t s_TargetFrameRate = -1;
uint32_t s_PlayerPauseState = 0;
uint8_t s_DebuggerAttachRequested = 0;
uint8_t s_InPlayerLoop = 0;
AdvanceFixedStepFunction s_AdvanceFixedStep = nullptr;
// The lambda reads the pointer whenever it is called, so it answers for the function installed at
// that moment.
const InstalledFunctionReport s_AdvanceFixedStepReport("AdvanceFixedStepFunction",
                                                       [] { return s_AdvanceFixedStep != nullptr; });

template <size_t N>
inline void RunPhases(const uint8_t (&order)[N])
{
    for (uint8_t slot : order)
    {
        // Read the slot at call time: an earlier phase may have stored or
        // cleared it.
        if (PlayerLoopFunction function = PlayerLoopSlotTable[slot])
            function();
    }
}

// Clears the re-entry flag on every way out, an exception included.
struct ReentryFlagScope
{
    ReentryFlagScope() { s_InPlayerLoop = 1; }
    ~ReentryFlagScope() { s_InPlayerLoop = 0; }
    ReentryFlagScope(const ReentryFlagScope&) = delete;
    ReentryFlagScope& operator=(const ReentryFlagScope&) = delete;
};
} // namespace

void SetPlayerLoopSlot(int slot, PlayerLoopFunction function)
{
    // Refuses an index such as -1 or kPlayerLoopSlotCount, which would write outside the table;
    // the table is then left as it was.
    if (slot < 0 || slot >= kPlayerLoopSlotCount)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "SetPlayerLoopSlot(): slot %d is outside 0-%d", slot,
                        kPlayerLoopSlotCount - 1);
        return;
    }
    // Replaces whatever the slot held; null empties it, and RunPhases then passes over it.
    PlayerLoopSlotTable[slot] = function;
}

PlayerLoopFunction GetPlayerLoopSlot(int slot)
{
    // Out of range answers null without a report, the same answer as for an empty slot.
    return slot >= 0 && slot < kPlayerLoopSlotCount ? PlayerLoopSlotTable[slot] : nullptr;
}

namespace
{
int32_t s_PlayerLoopHookDisplay = 0;
}

void SetPlayerLoopHookDisplay(int32_t display)
{
    // Keeps 0 to 7; anything else, such as -1 or 8, becomes 0.
    s_PlayerLoopHookDisplay = display >= 0 && display < 8 ? display : 0;
}

int32_t GetPlayerLoopHookDisplay()
{
    return s_PlayerLoopHookDisplay;
}

void PlayerLoop()
{
    if (s_InPlayerLoop)
    {
        EngineLog("An abnormal situation has occurred: the PlayerLoop internal function has been called recursively. "
                  "Please contact Customer Support with a sample project so that we can reproduce the problem and "
                  "troubleshoot it.",
                  0, "", 51, kLogModeError);
        return;
    }
    // Must come after the recursion test: if a nested call built this scope before returning, its
    // destructor would clear the flag while the outer loop is still running.
    ReentryFlagScope reentry;
    // Sampled once, before the first phase, so every phase that asks GetPlayStateActiveThisFrame
    // gets the same answer even if the play state changes during the frame.
    s_PlayStateActiveThisFrame = PlayStateActive() ? 1 : 0;

    // The step function is asked before each fixed pass: answers of true, true, false give two
    // passes, and an immediate false gives none.
    RunPhases(kEarlyPhases);
    // The loop has no bound of its own: the time manager's maximum-step rule
    // limits how many fixed steps one frame takes.
    while (s_AdvanceFixedStep != nullptr && s_AdvanceFixedStep())
        RunPhases(kFixedPhases);
    RunPhases(kLatePhases);
}

void SetAdvanceFixedStepFunction(AdvanceFixedStepFunction function)
{
    // Null is allowed and ends the fixed passes; PlayerLoop rereads the pointer before each one,
    // so clearing it from a fixed phase takes effect once that pass finishes.
    s_AdvanceFixedStep = function;
}

AdvanceFixedStepFunction GetAdvanceFixedStepFunction()
{
    return s_AdvanceFixedStep;
}

uint8_t GetPlayStateActiveThisFrame()
{
    return s_PlayStateActiveThisFrame;
}

uint8_t GetIsRenderingEnabledThisFrame()
{
    return s_IsRenderingEnabledThisFrame;
}

void SetIsRenderingEnabledThisFrame(uint8_t value)
{
    s_IsRenderingEnabledThisFrame = value;
}

uint8_t GetFramePresentRequested()
{
    return s_FramePresentRequested;
}

void SetFramePresentRequested(uint8_t value)
{
    s_FramePresentRequested = value;
}

uint8_t GetFrameRenderedNotPresented()
{
    return s_FrameRenderedNotPresented;
}

void SetFrameRenderedNotPresented(uint8_t value)
{
    s_FrameRenderedNotPresented = value;
}

int32_t GetTargetFrameRate()
{
    return s_TargetFrameRate;
}

void SetTargetFrameRate(int32_t value)
{
    s_TargetFrameRate = value;
}

uint32_t GetPlayerPauseState()
{
    return s_PlayerPauseState;
}

void SetPlayerPauseState(uint32_t value)
{
    s_PlayerPauseState = value;
}

void CheckDebuggerAttachVariable()
{
    // Once set, the flag stays set and the environment is not read again.
    if (s_DebuggerAttachRequested)
        return;
    // Only the variable's presence counts, so a value of 0 also sets the flag.
    if (std::getenv("VELTO_GIVE_CHANCE_TO_ATTACH_DEBUGGER") != nullptr)
        s_DebuggerAttachRequested = 1;
}

bool GetDebuggerAttachRequested()
{
    return s_DebuggerAttachRequested != 0;
}

bool IsPlayerLoopRunning()
{
    return s_InPlayerLoop != 0;
}
