#pragma once
#include <cstdint>

// The texts the game keeps in the player's preferences, on the leaderboards
// and in analytics. They are read back in later runs and by the cloud
// progress store: never change one.
namespace tovanix::keys
{
// Progress.
inline constexpr const char* kScoreBonusLevel = "ScoreBonusLevel";
inline constexpr const char* kTotalScoreKey = "TotalBestScore";
inline constexpr const char* kTotalStarsKey = "TotalBestLives";
inline constexpr const char* kLastLivesGain = "LastLivesGain";
inline constexpr const char* kLifetimeKills = "LifetimeKills";
inline constexpr const char* kLifetimeCoins = "LifetimeCoins";
inline constexpr const char* kLevelStats = "LevelStats";
inline constexpr const char* kPerfectCountKey = "PerfectLevels";
inline constexpr const char* kSaveInitialised = "SaveInitialised";
inline constexpr const char* kWaveIndex = "WaveIndex";
// The saved coins: their count, and each record under this prefix and its index.
inline constexpr const char* kCoinCount = "CoinCount";
inline constexpr const char* kCoinKeyPrefix = "Coin_";
// Per stage: the stage key followed by these.
inline constexpr const char* kBestScoreSuffix = "_BestScore";
inline constexpr const char* kPreviousScoreSuffix = "_PreviousScore";
inline constexpr const char* kStarsSuffix = "_BestLives";
inline constexpr const char* kStateSuffix = "_Status";
inline constexpr const char* kPlayedSuffix = "_Completed";
// This prefix followed by a stage key.
inline constexpr const char* kUnlockPrefix = "Unlocked_";
// Special stages.
inline constexpr const char* kOpeningDoneKey = "Stage10Done";
inline constexpr const char* kSecondDoneKeyA = "Stage11Done";
inline constexpr const char* kSecondDoneKeyB = "Stage11Seen";
inline constexpr const char* kFinaleDoneKey = "Stage63Done";
// The progress store's keys beside the ones above: the per-stage state, stars
// (best lives), best score and played flag suffixes, the totals and these.
inline constexpr const char* kCycleKey = "ProgressCycle";
inline constexpr const char* kNoticeFlagKey = "NoticeShown";
inline constexpr const char* kMapFlagKey = "MapShown";
inline constexpr const char* kOpeningTriggerKey = "OpeningTrigger";
inline constexpr const char* kSecondTriggerKey = "SecondTrigger";
inline constexpr const char* kFinaleTriggerKey = "FinaleTrigger";
// Generated stage keys: the prefix, the world and the stage, no separator.
inline constexpr const char* kLevelNamePrefix = "Stage_";
inline constexpr const char* kLevelNameSeparator = "";
// Plain preferences of the cloud switch and of a declined game-centre sign-in.
inline constexpr const char* kCloudEnabledKey = "CloudEnabled";
inline constexpr const char* kCloudBlobKey = "Progress";
inline constexpr const char* kSignInDeclined = "SignInDeclined";
// The achievement tracker's long-run counters.
inline constexpr const char* kAchievementGemEvents = "AchievementGemEvents";
inline constexpr const char* kAchievementCoinsCollected = "AchievementCoinsCollected";
inline constexpr const char* kAchievementMonsterEvents = "AchievementMonsterEvents";
inline constexpr const char* kAchievementTornadoHits = "AchievementTornadoHits";
inline constexpr const char* kAchievementPowerUpEvents = "AchievementPowerUpEvents";
inline constexpr const char* kAchievementMonstersKilled = "AchievementMonstersKilled";
// Scene flow.
inline constexpr const char* kPendingScene = "PendingScene";
inline constexpr const char* kResumeFlag = "ResumeBattle";
inline constexpr const char* kResumeScene = "ResumeScene";
// Deleted by the loader scene whenever it sends a level or a resumed battle
// to the battle GUI scene.
inline constexpr const char* kResumeConsumed = "ResumeConsumed";
inline constexpr const char* kAutoPlay = "AutoPlay";
// The tower buttons a saved battle shows beyond the level's own: their count,
// and each button's name under this prefix and its index.
inline constexpr const char* kExtraButtonCount = "ExtraTowerButtons";
inline constexpr const char* kExtraButtonPrefix = "ExtraTowerButton_";
// Where the pending level's bundle is downloaded from.
inline constexpr const char* kLevelUrl = "LevelUrl";
// The stage the automatic player goes on to; the stage selector takes it.
inline constexpr const char* kAutoNextStage = "AutoNextStage";
// The pending scene after the content check: the start scene's menu opens
// its first view when it finds this marker.
inline constexpr const char* kFirstStartMarker = "FirstStart";
inline constexpr const char* kGuiSceneName = "BattleGUI";
inline constexpr const char* kReturnScene = "StageSelect";
inline constexpr const char* kAlternativeReturnScene = "StageSelectLivesGain";
inline constexpr const char* kShowLivesGain = "ShowLivesGain";
// Audio: 1 all on with the playlist, 0 the alternate track, -1 muted.
inline constexpr const char* kSoundMode = "SoundMode";
// Leaderboards.
inline constexpr const char* kTotalBoardId = "tovanix.total";
inline constexpr const char* kLevelBoardPrefix = "tovanix.level.";
inline constexpr const char* kKillsBoard = "tovanix.kills";
inline constexpr const char* kCoinsBoard = "tovanix.coins";
// Analytics.
inline constexpr const char* kFirstWinEventPrefix = "LevelFirstWin_";
inline constexpr const char* kLevelCompletedEvent = "LevelCompleted";
inline constexpr const char* kLevelCompletedStageKey = "stage";
// The debug tools: the window's persistent options (0 or 1), the speed
// setting and retry limit it hands the automatic player (the campaign cycle is
// kCycleKey).
inline constexpr const char* kDebugAutoPlayerOn = "DebugAutoPlayerOn";
inline constexpr const char* kDebugInfiniteLives = "DebugInfiniteLives";
inline constexpr const char* kDebugDoubleMoney = "DebugDoubleMoney";
inline constexpr const char* kDebugRestartOnLifeLost = "DebugRestartOnLifeLost";
inline constexpr const char* kDebugSellIdleTowerTypes = "DebugSellIdleTowerTypes";
inline constexpr const char* kDebugSpareStaticToggle = "DebugSpareStaticToggle";
inline constexpr const char* kDebugSellWeakestTower = "DebugSellWeakestTower";
inline constexpr const char* kDebugCoinMoves = "DebugCoinMoves";
inline constexpr const char* kDebugSpeedSetting = "DebugSpeedSetting";
inline constexpr const char* kDebugRetryLimit = "DebugRetryLimit";
// The save tools: a flag only the initial save writes, the special-stage and
// last-stage flags beside the stage ones, the menu's announcement state, the
// per-stage gem count (stage key followed by the suffix) and the gem total.
inline constexpr const char* kInitialSaveWritten = "InitialSaveWritten";
inline constexpr const char* kSpecialStagesOpen = "SpecialStagesOpen";
inline constexpr const char* kSpecialStagesNotice = "SpecialStagesNotice";
inline constexpr const char* kLastStageNoticeShown = "LastStageNoticeShown";
inline constexpr const char* kStageGemsSuffix = "_Gems";
inline constexpr const char* kGemTotal = "GemTotal";
// The stage selector's progress flag that the late-game test save writes
// beside the selector's view (below).
inline constexpr const char* kSelectorProgressFlag = "SelectorProgress";
inline constexpr const char* kSelectorIndex = "SelectorIndex";
// The level-select globe: its rotation (the axis through the vector save's
// three suffixes, the angle in degrees; the selected marker is kSelectorIndex),
// the first-run intro's seen flag, the flag that the pending stage is to be
// downloaded from kLevelUrl, and per stage (stage key followed by the suffix)
// an opened stage's reward still to be shown.
inline constexpr const char* kSelectorAxis = "SelectorAxis";
inline constexpr const char* kSelectorAngle = "SelectorAngle";
inline constexpr const char* kStageIntroSeen = "StageIntroSeen";
inline constexpr const char* kDownloadPending = "DownloadPending";
inline constexpr const char* kRewardPendingSuffix = "_RewardPending";
// Menu buttons: the flag choosing ModeSceneButton's scene, the stage arrows'
// unlock flag, and the remaining-items panel's feature flag, spent count and
// show-once flag (a stage's first win sets the arrows' and panel's flags and
// spends its items).
inline constexpr const char* kModeSceneFlag = "ModeSceneFlag";
inline constexpr const char* kStageArrowsUnlocked = "StageArrowsUnlocked";
inline constexpr const char* kRemainingFeature = "RemainingFeature";
inline constexpr const char* kRemainingSpent = "RemainingSpent";
inline constexpr const char* kRemainingShowOnce = "RemainingShowOnce";
// The remaining-items panel's items per stage of the catalogue; a stage's
// first win spends them.
inline constexpr int32_t kRemainingItemsPerStage = 10;
// Research levels kept from one campaign cycle to the next: each prefix
// followed by a two-digit number (1 to 7, 9, 4 and 5 in turn).
inline constexpr const char* kResearchFamilyA = "ResearchA";
inline constexpr const char* kResearchFamilyB = "ResearchB";
inline constexpr const char* kResearchFamilyC = "ResearchC";
inline constexpr const char* kResearchFamilyD = "ResearchD";
// A flag kept outside the scrambled store (plain preference).
inline constexpr const char* kPlainIntroSeen = "IntroSeen";
// The main menu: its progress stage (0 to 3, only grows) with the two flags
// that open stages 2 and 3, the bonus count of the completion, the play
// button's stored scene and its flag, the replay flags and the reset offer.
inline constexpr const char* kMenuStage = "MenuStage";
inline constexpr const char* kMenuFlagStage2 = "MenuFlagStage2";
inline constexpr const char* kMenuFlagStage3 = "MenuFlagStage3";
inline constexpr const char* kMenuBonusCount = "MenuBonusCount";
inline constexpr const char* kMenuStoredSceneFlag = "MenuStoredSceneFlag";
inline constexpr const char* kMenuStoredScene = "MenuStoredScene";
inline constexpr const char* kMenuReplayFlag = "MenuReplayFlag";
inline constexpr const char* kMenuReplayStarted = "MenuReplayStarted";
inline constexpr const char* kMenuResetOffer = "MenuResetOffer";
// Plain preferences: the title scene's first-run mark.
inline constexpr const char* kPlainFirstRun = "FirstRun";
// Stage statuses.
inline constexpr int kStatusNotAvailable = 0;
inline constexpr int kStatusCompleted = 1;
inline constexpr int kStatusAvailable = 2;
inline constexpr int kStatusPerfect = 4;
inline constexpr int kStatusLockedInMenu = 3;
inline constexpr int kStatusWaiting = 5;
} // namespace tovanix::keys
