#pragma once
// DialogEndGame: the screen that closes every level. On a win it reveals one
// life icon per remaining life, then the medal of a level won without losing
// a life, then counts the four score lines up one after another along a
// curve, shows the total and the stored best and celebrates a new record; on
// a loss it shows the loss panel only. Its buttons leave the level
// (continue) or play it again (retry); after repeated failures retry first
// shows a hint, and later offers an easier level through the confirmation
// dialog.
//
// The sequence runs in the dialog's own per-frame update, which stays off
// from Show until the intro animation calls EnableButtons (buttons are inert
// until then too). Every visual part is optional: a part missing from the
// scene is skipped, so a bare dialog still runs the sequence and the buttons.
// Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Scripts/Game/Effects/MusicManager.h"
#include "Scripts/Game/Menus/SuperGUI.h"
#include "Scripts/Game/Menus/Tweens.h"
#include "Scripts/Game/Progress/SocialRecord.h"
#include "Scripts/VeltoEngine/Animation.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/TextMesh.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
using MenuHandler = System::Action<>;

class DialogEndGame : public SuperGUI
{
public:
    // Steps of the results sequence, in the order they run: 1, 2, 3, 4, 6,
    // 5, 8, 9, then 0 (2 goes to 0 at once when there is no score part).
    static constexpr int32_t kIdle = 0;
    static constexpr int32_t kLifeIcons = 1;
    static constexpr int32_t kMedal = 2;
    static constexpr int32_t kCountLine1 = 3;
    static constexpr int32_t kCountLine2 = 4;
    static constexpr int32_t kCountLine4 = 5;
    static constexpr int32_t kCountLine3 = 6;
    static constexpr int32_t kBestPause = 8;
    static constexpr int32_t kFinalPause = 9;

    static constexpr const char* kContinueButton = "ContinueButton";
    static constexpr const char* kRetryButton = "RetryButton";
    // The dialog's own clips: the intro (its animation event enables the
    // buttons) and the win flourish, stopped on a loss.
    static constexpr const char* kIntroClip = "EndDialogIntro";
    static constexpr const char* kWinClip = "EndDialogWin";
    static constexpr const char* kNoRankKey = "EndDialogNoRank";
    static constexpr const char* kTotalCaptionKey = "EndDialogTotal";
    // The confirmation dialog's question of the easier-level offer.
    static constexpr int32_t kOfferKind = 2;
    // Hint popup modes: the retry hint waits for a tap; the offer's hint
    // only accompanies the question.
    static constexpr int32_t kRetryHintMode = 5;
    static constexpr int32_t kOfferHintMode = 1;
    static constexpr float kEasedAdjustment = -0.4f;
    static constexpr float kAfterEasedAdjustment = -0.2f;

    Ref<VeltoEngine::Behaviour> perfectMedal;
    Ref<VeltoEngine::GameObject> winPanel;
    Ref<VeltoEngine::GameObject> losePanel;
    Ref<VeltoEngine::GameObject> gameOverObject;
    Ref<VeltoEngine::GameObject> perfectBadge;
    Ref<VeltoEngine::GameObject> nextButton;
    Ref<ScaleTween> recordBadge;
    Ref<VeltoEngine::TextMesh> rankText;
    Ref<VeltoEngine::AudioSource> countSound;
    Ref<AudioFader> musicFade;
    Ref<VeltoEngine::AudioSource> clickSound;
    Ref<VeltoEngine::AudioSource> retrySound;
    float iconInterval = 0.5f;
    Ref<VeltoEngine::Texture> lifeTexture;
    Ref<VeltoEngine::Texture> markedLifeTexture;
    Ref<VeltoEngine::AnimationCurve> tallyCurve;
    float tallyDuration = 0.5f;
    Ref<VeltoEngine::AudioSource> recordSound;
    Ref<VeltoEngine::AudioSource> tallyEndSound;
    Ref<VeltoEngine::TextMesh> bestText;
    Ref<VeltoEngine::TextMesh> captionText;
    Ref<VeltoEngine::TextMesh> valuesText;
    Ref<VeltoEngine::TextMesh> totalText;
    Ref<VeltoEngine::TextMesh> totalCaptionText;
    int32_t offerAtFailures = 5;
    int32_t hintAtFailures = 3;
    Ref<Array<System::String>> offerHints;
    Ref<Array<System::String>> retryHints;
    Ref<Array<VeltoEngine::GameObject>> lifeIcons;
    int32_t best = 0;
    float iconTimer = 0.0f;
    int32_t iconCount = 0;
    VeltoEngine::Vector3 startScale{};
    int32_t markedLives = 0;
    float timer = 0.0f;
    int32_t state = kIdle;
    int32_t shownLine1 = 0;
    int32_t shownLine2 = 0;
    int32_t shownLine4 = 0;
    int32_t shownLine3 = 0;
    int32_t shownTotal = 0;
    int32_t configuredOfferAt = 5;
    bool noScore = false;
    bool buttonsEnabled = false;
    bool pending = false;
    bool hideLives = false;
    bool hideScore = false;
    // Whether the start-up step has run (a dialog shown before its first
    // frame runs it then, so the scale it restores is the scene's).
    bool initialized = false;

    struct StaticFields
    {
        Ref<MenuHandler> Restarting;
    };
    static inline StaticFields s_Statics;
    static void add_Restarting(Ref<MenuHandler> handler);
    static void remove_Restarting(Ref<MenuHandler> handler);
    static void RaiseRestarting();

    void Update();

    void Init() override;
    void Show(bool show) override;
    void OnButton(Ref<System::String> buttonName) override;
    void OnDestroy() override;

    bool get_HideLives() { return hideLives; }
    void set_HideLives(bool hide) { hideLives = hide; }
    bool get_HideScore() { return hideScore; }
    void set_HideScore(bool hide) { hideScore = hide; }
    // Whether the dialog is on screen (its screen's visibility).
    virtual bool IsShown() { return IsVisible(); }
    // Shown, or a hint or offer started by retry is still waiting.
    bool IsOpenOrPending() { return IsShown() || pending; }

    void EnableButtons();
    void Continue();
    void Retry();
    void OnBackKey();
    void OnRetryHintClosed();
    void OnOfferAnswered(bool answer, int32_t kind);
    void OnScoresLoaded(Ref<System::String> leaderboardId, Ref<SocialRecordMap> entries);
    void ShowNoRank(Ref<System::String> leaderboardId, Ref<System::String> error);
    void CheckRecord();
    void PlayGameOver();
    // Caption `step` (1 to 7): its localised format filled with the six
    // localised pieces.
    Ref<System::String> FormatCaption(int32_t step);
    // The leaderboard of the current level.
    static Ref<System::String> LeaderboardId();

    static void DescribeClass(ambrel::ClassBuilder<DialogEndGame>& c);

private:
    void ShowWithSequence();
    void HideDialog();
    void StepLifeIcons(float delta);
    void StepMedal(float delta);
    // One frame of the count-up of score line `line` (0 to 3) into `shown`;
    // true when it has ended.
    bool CountUp(float delta, int32_t line, int32_t& shown);
    void EndCountUp(int32_t nextState, int32_t captionStep);
    void SkipToEnd();
    void RevealIcon(int32_t index);
    void WriteValues(int32_t linesDone, bool withRunning, int32_t running);
    void WriteTotal(bool withCaption);
    void SetCaption(int32_t step);
    void Restart();
    void SubscribeBackKey();
    void UnsubscribeBackKey();
    void DropRetryHandlers();
    // The four score lines' targets: parts 1, 2, 4 and 3 + 5.
    static void LineTargets(int32_t (&lines)[4]);
    static int32_t TotalScore();
};

} // namespace tovanix
