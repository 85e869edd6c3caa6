#pragma once
// tovanix.GameClock: the game's time base. Each frame it runs `speed` equal
// game steps (1 by default, more in fast-forward); every step runs the
// monsters, then the Stepped and SteppedLate handlers; after the steps the
// monsters' frame end and the FrameStepsDone handlers run. Gameplay reads
// GetDeltaTime, never the engine's delta.
//
// All state is static and lives for the whole process: the speed survives
// scene loads. A restart requested during a frame runs in the clock's second
// per-frame message (LateUpdate), between two frames' steps, never inside a
// step. One enabled clock must exist while a level runs. Speeds below 1 are
// taken as 1. Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
// No arguments, no result.
using GameClockHandler = System::Action<>;

class GameClock : public VeltoEngine::MonoBehaviour
{
public:
    struct StaticFields
    {
        // Public multicast fields: subscribers combine and remove directly.
        Ref<GameClockHandler> Stepped;
        Ref<GameClockHandler> SteppedLate;
        Ref<GameClockHandler> FrameStepsDone;
        float deltaTime;
        int32_t speed;
        int32_t requestedSpeed;
        bool restartPending;
        int32_t stepIndex;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    static float GetDeltaTime() { return Statics<GameClock>().deltaTime; }
    static int32_t GetSpeed() { return Statics<GameClock>().speed; }
    // Taken over at the next frame.
    static void SetSpeed(int32_t speed);
    static void RequestRestart(bool restart) { Statics<GameClock>().restartPending = restart; }
    static bool IsRestartPending() { return Statics<GameClock>().restartPending; }
    // The engine's frame delta, undivided.
    static void UpdateDeltaTime();

    // Subscription helpers over the public fields.
    static void AddStepped(Ref<GameClockHandler> handler);
    static void RemoveStepped(Ref<GameClockHandler> handler);
    static void AddSteppedLate(Ref<GameClockHandler> handler);
    static void RemoveSteppedLate(Ref<GameClockHandler> handler);
    static void AddFrameStepsDone(Ref<GameClockHandler> handler);
    static void RemoveFrameStepsDone(Ref<GameClockHandler> handler);

    // The stepping message.
    void Update();
    // The restart check.
    void LateUpdate();

    static void DescribeClass(ambrel::ClassBuilder<GameClock>& c);
};
} // namespace tovanix
