#pragma once
// tovanix.CloudSimulator: a slow, unreliable stand-in for a remote text
// store. Each load or save runs on a game object of its own that survives
// scene loads: it waits Random.value × 3 seconds, succeeds when a second draw
// is at least 0.5, raises exactly one of its events and destroys its object.
// The text lives in one file in the persistent data folder, written
// atomically. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/Game/Flow/IDEvent.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
// The simulators' random draws: Random.value unless a test fixes the sequence
// (SetSimulationRandomSource is a test observer).
float SimulationRandomValue();
void SetSimulationRandomSource(float (*source)());

class CloudSimulator : public VeltoEngine::MonoBehaviour
{
public:
    using SavedHandler = System::Action<>;
    using MessageHandler = System::Action<Ref<System::String>>;

    static constexpr const char* kFileName = "cloud-simulator.json";
    static constexpr const char* kObjectName = "CloudSimulator";
    static constexpr const char* kSaveFailedText = "The simulated cloud did not save.";
    static constexpr const char* kLoadFailedText = "The simulated cloud did not load.";
    static constexpr const char* kSaveNotWrittenText = "The simulated cloud could not write its file.";

    Ref<System::String> text; // what the running save writes
    bool saving = false;

    static void Load();
    static void Save(Ref<System::String> text);
    void StartLoad();
    void StartSave(Ref<System::String> text);
    // "" when the file is missing (nothing logged) or unreadable (logged).
    static Ref<System::String> ReadText();
    // False, with the error logged, when the file could not be written; a
    // save that ends so answers with SaveFailed, not Saved.
    static bool WriteText(Ref<System::String> text);

    static void AddSaved(Ref<SavedHandler> handler);
    static void RemoveSaved(Ref<SavedHandler> handler);
    static void AddSaveFailed(Ref<MessageHandler> handler);
    static void RemoveSaveFailed(Ref<MessageHandler> handler);
    static void AddLoaded(Ref<MessageHandler> handler);
    static void RemoveLoaded(Ref<MessageHandler> handler);
    static void AddLoadFailed(Ref<MessageHandler> handler);
    static void RemoveLoadFailed(Ref<MessageHandler> handler);

    void Awake();
    // The end of the wait (run by the engine's delayed call).
    void FinishLoad();
    void FinishSave();

    struct StaticFields
    {
        IDEvent<> Saved;
        IDEvent<Ref<System::String>> SaveFailed;
        IDEvent<Ref<System::String>> Loaded;
        IDEvent<Ref<System::String>> LoadFailed;
    };
    static inline StaticFields s_Statics;
    static void DescribeClass(ambrel::ClassBuilder<CloudSimulator>& c);

private:
    void Finish(bool load);
};
} // namespace tovanix
