#pragma once
// StartStageButton: the panel beside the selected stage of the level-select
// globe. It shows the stage's name, a preview picture cross-faded from the
// previous one, and the sub-panel of the marker's state: best score, rank and
// start button for a playable stage, the unlocking stage for a revealed one,
// the unlock counter against the requirement for a waiting one. It opens and
// closes with its own clips (Closed 0, Closing 1, Open 2, Opening 3; the clip
// events OnOpened and OnClosed end the moves); the globe's finger spin is off
// while it is open. Ranks come from the game centre's friend-score answers
// for the stage's board. Main thread only.
#include <cstdint>

#include "Scripts/Game/Progress/SocialRecord.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/TextMesh.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace tovanix
{
class TweenBase;
class PathStrip;
class PlanetStageIcon;

namespace PanelState
{
constexpr int32_t Closed = 0;
constexpr int32_t Closing = 1;
constexpr int32_t Open = 2;
constexpr int32_t Opening = 3;
} // namespace PanelState

class StartStageButton : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kOpenClip = "PanelOpen";
    static constexpr const char* kCloseClip = "PanelClose";
    static constexpr const char* kRankLineKey = "StageRankLine";
    static constexpr const char* kNoRankKey = "StageNoRank";
    static constexpr const char* kRequirementKey = "StageRequirementLine";
    static constexpr const char* kRankPlaceholder = "...";
    static constexpr const char* kCurrentTextureProperty = "_MainTex";
    static constexpr const char* kPreviousTextureProperty = "_PreviousTex";
    static constexpr const char* kBlendColorProperty = "_Color";
    static constexpr const char* kNoMarkerLog = "StartStageButton: no live marker to fill the panel with";
    static constexpr const char* kNoUnlockerLog = "StartStageButton: the revealed stage names no unlocking stage in ";

    Ref<TweenBase> startButton;
    Ref<VeltoEngine::GameObject> startButtonCollider;
    Ref<VeltoEngine::TextMesh> titleText;
    Ref<VeltoEngine::TextMesh> scoreText;
    Ref<VeltoEngine::Component> scoreLabel;
    Ref<TweenBase> waitingPanel;
    Ref<VeltoEngine::TextMesh> requirementText;
    Ref<TweenBase> revealedPanel;
    Ref<VeltoEngine::TextMesh> unlockedByText;
    Ref<TweenBase> unavailablePanel;
    Ref<VeltoEngine::GameObject> previewObject;
    Ref<VeltoEngine::Texture> lockedPreview;
    Ref<PathStrip> panelStrip;
    Ref<VeltoEngine::TextMesh> rankText;
    Ref<VeltoEngine::AudioSource> openSound;
    Ref<VeltoEngine::AudioSource> closeSoundA;
    Ref<VeltoEngine::AudioSource> closeSoundB;
    Ref<VeltoEngine::AudioSource> startSound;
    float fadeTime = 0.4f;
    float fadeTimer = 0.0f;
    int32_t state = PanelState::Closed;
    int32_t unlockCount = 0;
    VeltoEngine::Color fadeColour{1.0f, 1.0f, 1.0f, 0.0f};
    // The board whose scores the rank line waits for.
    Ref<System::String> board;
    Ref<System::Action<>> shownHandler;

    struct StaticFields
    {
        Ref<StartStageButton> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<StartStageButton> get_Instance() { return Statics<StartStageButton>().Instance; }

    void Awake();
    void OnDestroy();
    void Update();

    void SetOpen(bool open);
    bool IsOpen() { return state == PanelState::Open; }
    bool IsClosed() { return state == PanelState::Closed; }
    int32_t GetState() { return state; }
    void Fill(Ref<PlanetStageIcon> marker);
    void PlayStartSound();
    void OnOpened();
    void OnClosed();
    void ShowUnavailable(Ref<PlanetStageIcon> marker);
    void OnStartButtonShown();
    void OnScoresLoaded(Ref<System::String> leaderboardId, Ref<SocialRecordMap> entries);
    void ShowNoRank(Ref<System::String> leaderboardId, Ref<System::String> error);

    static void DescribeClass(ambrel::ClassBuilder<StartStageButton>& c);

private:
    void ShowPlayable(Ref<PlanetStageIcon> marker);
    void ShowRevealed(Ref<PlanetStageIcon> marker);
    void ShowWaiting(Ref<PlanetStageIcon> marker);
    void HidePlayable(Ref<PlanetStageIcon> marker);
    void SetPreview(Ref<PlanetStageIcon> marker, bool locked);
    void SetRankLine(const std::string& value);
};
} // namespace tovanix
