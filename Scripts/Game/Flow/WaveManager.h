#pragma once
// tovanix.WaveManager: owns the waves of a battle (its children, in order)
// and decides which comes next: it announces one wave at a time, moves on when
// the current one has spawned everything, brings a waiting wave in early when
// the field is clear, hurries the current wave, holds waves for the tutorial,
// pauses their animation with the level, scales their monsters by a factor
// from the saved bonus level, and takes part in restart, save, restore and
// the level's end. Reached through the static Instance.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/Wave.h"

namespace tovanix
{
class WaveManager : public VeltoEngine::MonoBehaviour
{
public:
    using WaveList = System::Collections::Generic::List<Wave>;

    int32_t startIndex = 0;
    int32_t totalMonsterCount = 0;
    int32_t currentIndex = 0;
    int32_t waveCount = 0;
    Ref<WaveList> waves;
    int32_t announcedCount = 0;
    bool wavesStarted = false;
    float difficultyFactor = 0.0f;
    Ref<WaveHandler> startedHandler;
    Ref<WaveHandler> clearedHandler;
    Ref<WaveHandler> finishedHandler;
    Ref<System::Action<bool>> pauseHandler;

    struct StaticFields
    {
        Ref<WaveManager> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<WaveManager> get_Instance() { return Statics<WaveManager>().Instance; }

    void Awake();
    void Start();
    void OnDestroy();
    WaveList* Waves();

    void OnWaveStarted(Ref<Wave> wave);
    void OnWaveCleared(Ref<Wave> wave);
    void OnWaveSpawningFinished(Ref<Wave> wave);
    void OnPauseChanged(bool paused);

    void AnnounceNextWave();
    void HurryCurrentWave();
    void ResetLevel();
    void EndLevel();
    void SaveState();
    void RestoreState();
    bool IsSavedStateReady();
    bool IsFinished() { return currentIndex >= waveCount; }
    void SetDifficultyFactor(float factor);
    void StoreDifficultyFactor(float factor) { difficultyFactor = factor; }
    float GetDifficultyFactor() { return difficultyFactor; }
    void SetWaveHeld(int32_t index, bool held);

    // None for an index at or past the end.
    Ref<Wave> GetWave(int32_t index);
    int32_t GetCurrentIndex() { return currentIndex; }
    int32_t GetWaveCount() { return waveCount; }
    int32_t GetAnnouncedCount() { return announcedCount; }
    int32_t GetWavesLeft() { return Waves()->Count() - announcedCount; }

    static void DescribeClass(ambrel::ClassBuilder<WaveManager>& c);
};
} // namespace tovanix
