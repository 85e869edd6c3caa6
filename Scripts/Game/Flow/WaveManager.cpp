/*
 * Runs a battle's waves as a chain: announcing a wave starts its countdown, the end of its
 * spawning moves currentIndex on, and that step announces the next one. Awake counts the children,
 * publishes the static instance and subscribes to the events; Start then fills the wave list that
 * the other methods index. currentIndex is the shared position and equals waveCount once the last
 * wave has finished spawning. Cleared and started waves leave it alone.
 */
#include "Scripts/Game/Flow/WaveManager.h"

#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
// Creates the list on first use, so callers need no null test. The pointer is borrowed: the waves
// field keeps the list alive.
WaveManager::WaveList* WaveManager::Waves()
{
    if (waves.GetObject() == nullptr)
        waves = New<WaveList>();
    return waves.Get();
}

void WaveManager::Awake()
{
    Waves();
    StaticFields& statics = Statics<WaveManager>();
    if (VeltoEngine::Object::Exists(statics.Instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    statics.Instance = Ref<WaveManager>(this);
    const int32_t bonusLevel = SaveManager::ReadIntOrReset(keys::kScoreBonusLevel, 0);
    // The saved level is clamped to 0..3 and mapped in steps of 0.2: 0 gives -0.2, 1 gives 0, 2
    // gives 0.2 and 3 gives 0.4.
    difficultyFactor = static_cast<float>(VeltoEngine::Mathf::ClampInt(bonusLevel, 0, 3)) * 0.2f - 0.2f;
    // Counted here, before Start fills the list: with waveCount still 0, IsFinished would be true
    // at index 0.
    waveCount = get_transform()->get_childCount();
    Ref<WaveManager> self(this);
    startedHandler = WaveHandler::Create<&WaveManager::OnWaveStarted>(self);
    clearedHandler = WaveHandler::Create<&WaveManager::OnWaveCleared>(self);
    finishedHandler = WaveHandler::Create<&WaveManager::OnWaveSpawningFinished>(self);
    pauseHandler = System::Action<bool>::Create<&WaveManager::OnPauseChanged>(self);
    GameStatus::add_WaveStarted(startedHandler);
    GameStatus::add_WaveCleared(clearedHandler);
    Wave::add_Finished(finishedHandler);
    GameStatus::add_PauseChanged(pauseHandler);
}

// Child order is wave order: child i becomes wave number i and list entry i. OnWaveCleared relies
// on this when it compares a wave's number with currentIndex.
void WaveManager::Start()
{
    Ref<VeltoEngine::Transform> own = get_transform();
    for (int32_t i = 0; i < waveCount; ++i)
    {
        Ref<Wave> wave = own->GetChild(i)->GetComponent<Wave>();
        wave->SetWaveNumber(i); // a child without a Wave raises here
        Waves()->Add(wave);
        totalMonsterCount += wave->count; // the wave's monster count setting
    }
    wavesStarted = true;
}

void WaveManager::OnDestroy()
{
    GameStatus::remove_WaveStarted(startedHandler);
    GameStatus::remove_WaveCleared(clearedHandler);
    Wave::remove_Finished(finishedHandler);
    GameStatus::remove_PauseChanged(pauseHandler);
}

void WaveManager::AnnounceNextWave()
{
    if (currentIndex >= waveCount || currentIndex >= Waves()->Count())
        return;
    announcedCount += 1;
    Ref<Wave> wave = (*Waves())[currentIndex];
    wave->StartCountdown();
    GameStatus::get_Instance()->RaiseWaveReady(wave);
}

// The index moves first, so the announcement concerns the following wave. After the last of 3
// waves it goes from 2 to 3, and IsFinished becomes true: it speaks of spawning, not of a cleared
// field.
void WaveManager::OnWaveSpawningFinished(Ref<Wave>)
{
    currentIndex += 1;
    AnnounceNextWave();
}

void WaveManager::OnWaveCleared(Ref<Wave> wave)
{
    if (currentIndex >= waveCount || currentIndex >= Waves()->Count())
        return;
    // The wave just before the current one may bring it in early even with monsters left; another
    // wave needs an empty field. At index 4, clearing wave 3 passes at once, clearing wave 2 only
    // with a monster count of 0.
    if (wave->GetWaveNumber() != currentIndex - 1 && MonsterManager::get_Instance()->GetCount() != 0)
        return;
    Ref<Wave> current = (*Waves())[currentIndex];
    if (current->GetState() == 1)
        current->SkipCountdown();
}

void WaveManager::OnWaveStarted(Ref<Wave>)
{
    // The list holds the waves the start step found: a restored or advanced
    // index may lie past it.
    if (currentIndex <= 0 || currentIndex > Waves()->Count())
        return;
    // At index 3 this is wave 2. An index equal to Count is still allowed, since only the entry
    // before it is read.
    Ref<Wave> previous = (*Waves())[currentIndex - 1];
    if (previous->GetState() == 6)
        previous->SetLeaveTimer(0.0f);
}

void WaveManager::OnPauseChanged(bool paused)
{
    // Reads the field instead of calling Waves(), so a pause event creates no list.
    Ref<WaveList> list = waves;
    for (int32_t i = 0; list.GetObject() != nullptr && i < list->Count(); ++i)
        (*list)[i]->SetAnimationPaused(paused);
}

void WaveManager::HurryCurrentWave()
{
    if (currentIndex < waveCount)
        (*Waves())[currentIndex]->Skip();
}

void WaveManager::ResetLevel()
{
    for (int32_t i = 0; i < Waves()->Count(); ++i)
    {
        Ref<Wave> wave = (*Waves())[i];
        wave->Reset();
    }
    announcedCount = 0;
    currentIndex = startIndex;
    // Waves before startIndex are skipped, so their rewards are paid out: a startIndex of 2
    // credits waves 0 and 1. Nothing is announced here; that takes a separate AnnounceNextWave
    // call.
    for (int32_t i = 0; i < startIndex; ++i)
        GameStatus::get_Instance()->AddMoney(static_cast<float>((*Waves())[i]->GetReward()));
}

void WaveManager::EndLevel()
{
    for (int32_t i = 0; i < Waves()->Count(); ++i)
    {
        Ref<Wave> wave = (*Waves())[i];
        wave->StopForGameOver();
    }
}

void WaveManager::SaveState()
{
    SaveManager::SetInt(keys::kWaveIndex, currentIndex);
    for (int32_t i = 0; i < Waves()->Count(); ++i)
    {
        Ref<Wave> wave = (*Waves())[i];
        wave->SaveState();
    }
}

void WaveManager::RestoreState()
{
    // A saved index outside the level's waves would address no wave.
    currentIndex = SaveManager::ReadCountOrReset(Text(keys::kWaveIndex), waveCount);
    SaveManager::DeleteKey(Text(keys::kWaveIndex));
    for (int32_t i = 0; i < Waves()->Count(); ++i)
    {
        Ref<Wave> wave = (*Waves())[i];
        wave->LoadState();
    }
}

bool WaveManager::IsSavedStateReady()
{
    // Before Start the list is empty and the loop below would report ready. A level without waves
    // is ready once Start has run.
    if (!wavesStarted)
        return false;
    for (int32_t i = 0; i < Waves()->Count(); ++i)
        if (!(*Waves())[i]->IsStarted())
            return false;
    return true;
}

void WaveManager::SetDifficultyFactor(float factor)
{
    // The factor is stored before the waves recount, so GetDifficultyFactor already returns the
    // new one. The total is rebuilt from 0, so repeated calls do not add up.
    difficultyFactor = factor;
    totalMonsterCount = 0;
    for (int32_t i = 0; i < Waves()->Count(); ++i)
    {
        Ref<Wave> wave = (*Waves())[i];
        wave->PrepareCounts();
        totalMonsterCount += wave->GetTotalCount();
    }
}

void WaveManager::SetWaveHeld(int32_t index, bool held)
{
    if (index < 0 || index >= Waves()->Count())
        Raise<System::ArgumentOutOfRangeException>("index");
    (*Waves())[index]->SetPaused(held);
}

Ref<Wave> WaveManager::GetWave(int32_t index)
{
    if (index >= Waves()->Count())
        return nullptr;
    return (*Waves())[index];
}

void WaveManager::DescribeClass(ambrel::ClassBuilder<WaveManager>& c)
{
    // Run-time fields are not serialized; of the fields described here, only startIndex is.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(WaveManager, startIndex)
        .VELTO_FIELD(WaveManager, totalMonsterCount, kRunTime)
        .VELTO_FIELD(WaveManager, currentIndex, kRunTime)
        .VELTO_FIELD(WaveManager, waveCount, kRunTime)
        .VELTO_FIELD(WaveManager, waves, kRunTime)
        .VELTO_FIELD(WaveManager, announcedCount, kRunTime)
        .VELTO_FIELD(WaveManager, wavesStarted, kRunTime)
        .VELTO_FIELD(WaveManager, difficultyFactor, kRunTime)
        .VELTO_FIELD(WaveManager, startedHandler, kRunTime)
        .VELTO_FIELD(WaveManager, clearedHandler, kRunTime)
        .VELTO_FIELD(WaveManager, finishedHandler, kRunTime)
        .VELTO_FIELD(WaveManager, pauseHandler, kRunTime)
        .StaticField("Instance", &s_Statics.Instance)
        .VELTO_METHOD(WaveManager, AnnounceNextWave)
        .VELTO_METHOD(WaveManager, HurryCurrentWave)
        .VELTO_METHOD(WaveManager, ResetLevel)
        .VELTO_METHOD(WaveManager, EndLevel)
        .VELTO_METHOD(WaveManager, IsFinished)
        .VELTO_METHOD(WaveManager, SetDifficultyFactor)
        .VELTO_METHOD(WaveManager, SetWaveHeld)
        .VELTO_METHOD(WaveManager, GetWave)
        .VELTO_METHOD(WaveManager, GetWaveCount)
        .VELTO_METHOD(WaveManager, GetCurrentIndex)
        .VELTO_METHOD(WaveManager, GetWavesLeft);
}
} // namespace tovanix
