#pragma once
// tovanix.InitSaveGame: the save tools. Static operations write the initial
// save, reset it, open stages, apply a stage's result and start the next
// campaign cycle (keeping the research levels, the per-stage records, the
// counters and totals). The component itself only asks the progress store to
// pull on start when its option is set. Main thread only.
//
// DeleteSave and StartNextCycle rewrite the whole preference store: the file
// is not written until their last write, so it holds the old save or the new
// one, never a store emptied half-way.
#include <cstdint>

#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class InitSaveGame : public VeltoEngine::MonoBehaviour
{
public:
    bool callProgressStore = false;

    void Start();

    static void InitialiseSave();
    // The initialisation flag as it was (-1 when absent, and then the initial
    // save is written).
    static int32_t EnsureInitialised();
    static void DeleteSave();
    static void UnlockSpecialStages();
    static void UnlockLastStage();
    static void PrepareTestSave();
    // A status of 4 is never lowered and a completed stage (1) never becomes
    // available (2) again; texts other than 1, 2 and 4 change nothing.
    static void ApplyStageResult(Ref<System::String> statusKey, Ref<System::String> newStatus);
    static bool IsStageDone(Ref<System::String> stageKey);
    static void OpenStage(Ref<System::String> stageKey, int32_t gemsRequired);
    // A text that is not a whole int32 changes nothing.
    static void RaiseInt(Ref<System::String> key, Ref<System::String> text, int32_t defaultValue);
    static void StartNextCycle();

    static void DescribeClass(ambrel::ClassBuilder<InitSaveGame>& c);
};
} // namespace tovanix
