#pragma once
// The game's own texts that scenes, prefabs and the scripts must agree on:
// message method names, tags, log lines and key suffixes. Receivers in the
// content (coin prefabs, tagged objects) are written by the content builder
// from the same table through ToJson, so a renamed text cannot leave a
// receiver behind. Preference keys stay in GameKeys.h (the table lists them
// too). Never change a text that saved data already holds.
#include <span>
#include <string>

namespace tovanix::texts
{
// Message sent to objects hit by a tap (value: the hit point).
inline constexpr const char* kTapMessage = "OnTapped";
// Objects with this tag on the tower layer take the tap message instead of
// being selected; the camera's press treats it as its first tap tag.
inline constexpr const char* kTapTargetTag = "TapTarget";
// The camera's second tap tag (pickups such as coins and gems).
inline constexpr const char* kPickupTag = "Pickup";
// Tower objects the camera may hold for a long-press selection.
inline constexpr const char* kTowerTag = "Tower";
// Sent to a dragged object that a new grab replaces (no receiver needed).
inline constexpr const char* kDragDroppedMessage = "OnDragDropped";
// Sent to a dragged object when its finger lifts (value: true).
inline constexpr const char* kDragReleasedMessage = "OnDragReleased";
// Sent to a restored coin (value: the key of its saved record).
inline constexpr const char* kCoinLoadStateMessage = "LoadState";
// GUI buttons carry this tag on layer 8; a press on one sends it the press
// message (value: the finger id; no receiver needed). The tower-bar buttons
// take it with their press step.
inline constexpr const char* kGuiButtonTag = "GUIButton";
inline constexpr const char* kGuiPressMessage = "Press";
// Sent to the GUI's overlay target when a screen is shown or hidden.
inline constexpr const char* kGuiShownMessage = "OnGuiShown";
inline constexpr const char* kGuiHiddenMessage = "OnGuiHidden";
// The bank tower's prefab: only one bank may stand, so building one takes
// this button off the tower bar and selling it puts the button back.
inline constexpr const char* kSpecialTowerName = "TowerBank";
// Logged, followed by the name, when no tower button has a prefab of that name.
inline constexpr const char* kTowerPrefabMissing = "No tower button for the prefab: ";
// Logged, followed by the button's name and why, when the GUI leaves a tower
// button of its scene out of the bar.
inline constexpr const char* kTowerButtonLeftOut = "GUICamera: a tower button is left out of the bar: ";
// Logged when the level-start routine finds no level: play does not begin.
inline constexpr const char* kLevelMissing = "GUICamera: no level is loaded; play does not begin";
// Logged by a tower button without a prefab, and without children.
inline constexpr const char* kTowerButtonNoPrefab = "GUITowerButton: the tower prefab is missing";
inline constexpr const char* kTowerButtonNoChildren = "GUITowerButton: the button has no children";
// Logged, followed by the object's name, when a second scene instance of a
// class with a static instance wakes.
inline constexpr const char* kDuplicateInstance = "A second instance replaces the first: ";
// A saved vector's key followed by one of these holds x, y and z.
inline constexpr const char* kVectorXSuffix = "_x";
inline constexpr const char* kVectorYSuffix = "_y";
inline constexpr const char* kVectorZSuffix = "_z";
// Prefix of TouchController::Log.
inline constexpr const char* kTouchLogPrefix = "Touch: ";
// The camera's start size leaves no room to zoom in.
inline constexpr const char* kCameraSizeRangeError = "CameraInput: the start size is not above the minimum size";
// Logged by a debug-damage tap.
inline constexpr const char* kDebugDamageLog = "Debug damage tap";
// The automatic player reads monster prefab names by fragments (ordinal
// substring tests): two families and four kinds. It answers them with three
// tower prefabs, looked up by name in the battle GUI's tower set; against the
// special monster it only upgrades. It may clear one effect group.
inline constexpr const char* kAutoFamilyA = "Walker";
inline constexpr const char* kAutoFamilyB = "Flyer";
inline constexpr const char* kAutoKind1 = "Small";
inline constexpr const char* kAutoKind2 = "Medium";
inline constexpr const char* kAutoKind3 = "Large";
inline constexpr const char* kAutoKind4 = "Giant";
inline constexpr const char* kAutoSpecialMonster = "SwarmQueen";
inline constexpr const char* kAutoTower1 = "TowerBasic";
inline constexpr const char* kAutoTower2 = "TowerHeavy";
inline constexpr const char* kAutoTower3 = "TowerAir";
inline constexpr const char* kAutoEffectGroup = "AutoPlayerEffects";

// The object lookups' exception phrases, joined with the names involved:
// component + type + on + object (+ child + name); missing child + object +
// child + name; missing object + name; no object of type + type; no object
// with tag + tag.
inline constexpr const char* kLookupComponent = "Required component ";
inline constexpr const char* kLookupOn = " is missing on ";
inline constexpr const char* kLookupMissingChild = "Required child is missing on ";
inline constexpr const char* kLookupChild = ", child ";
inline constexpr const char* kLookupMissingObject = "Required object is missing: ";
inline constexpr const char* kLookupNoObjectOfType = "No object of type ";
inline constexpr const char* kLookupNoObjectWithTag = "No object with tag ";
// The two messages MessageBroadcast sends to every script component.
inline constexpr const char* kBroadcastFirstMessage = "OnBroadcastFirst";
inline constexpr const char* kBroadcastSecondMessage = "OnBroadcastSecond";
// The material colour property AlphaBlinker writes.
inline constexpr const char* kBlinkColorProperty = "_Color";
// The frame profiler's report and error texts.
inline constexpr const char* kProfilerHeader = "FrameProfiler report";
inline constexpr const char* kProfilerSeparator = " | ";
inline constexpr const char* kProfilerScopePrefix = "Scope: ";
inline constexpr const char* kProfilerObjectSeparator = ".";
inline constexpr const char* kProfilerEndWithoutBegin = "FrameProfiler: End of \"";
inline constexpr const char* kProfilerEndWithoutBeginTail = "\" without a Begin";
inline constexpr const char* kProfilerTotal = "Total ";
inline constexpr const char* kProfilerTotalUnit = " ms";
inline constexpr const char* kProfilerFrames = ", frames ";
// The debug window: its title, the warning for a second window, the labels
// and tooltips of its controls, the automatic player's start and stop texts,
// the captions of its rows and the wave table's pieces.
inline constexpr const char* kDebugWindowTitle = "Debug";
inline constexpr const char* kDebugWindowDuplicate = "DebugWindow: a second debug window replaces the first";
inline constexpr const char* kDebugDoubleMoney = "Double money";
inline constexpr const char* kDebugExtraMoney = "+10000 money";
inline constexpr const char* kDebugInfiniteLives = "Infinite lives";
inline constexpr const char* kDebugHealthBars = "Health bars";
inline constexpr const char* kDebugSpareToggle = "Spare";
inline constexpr const char* kDebugUnlockAll = "Unlock all stages";
inline constexpr const char* kDebugResetSave = "Reset save";
inline constexpr const char* kDebugGameCentre = "Game centre";
inline constexpr const char* kDebugAutoStart = "Start bot";
inline constexpr const char* kDebugAutoStop = "Stop bot";
inline constexpr const char* kDebugRestartOnLifeLost = "Restart on life lost";
inline constexpr const char* kDebugSellIdleTypes = "Sell idle types";
inline constexpr const char* kDebugSpareStaticToggle = "Spare static";
inline constexpr const char* kDebugSellWeakest = "Sell weakest";
inline constexpr const char* kDebugCoinMoves = "Coin moves";
inline constexpr const char* kDebugTooltip = "Debug option";
inline constexpr const char* kDebugAcceleration = "Acc: ";
inline constexpr const char* kDebugVectorA = "A: ";
inline constexpr const char* kDebugVectorB = "B: ";
inline constexpr const char* kDebugOrientation = "Orientation: ";
inline constexpr const char* kDebugSpareNumber = "Spare number";
inline constexpr const char* kDebugMaxRestarts = "Max restarts";
inline constexpr const char* kDebugRetryLimit = "Retry limit";
inline constexpr const char* kDebugSpeed = "Speed";
inline constexpr const char* kDebugCycle = "Cycle";
inline constexpr const char* kDebugBestWave = "Best wave: ";
inline constexpr const char* kDebugRestarts = "Restarts: ";
inline constexpr const char* kDebugAttempts = "Attempts: ";
inline constexpr const char* kDebugWaveLine = "Wave ";
inline constexpr const char* kDebugWaveReached = ": reached ";
inline constexpr const char* kDebugWaveAttempts = ", attempts ";
inline constexpr const char* kDebugLineEnd = "\n";
// The debug message collector: the separator after each part, and the error
// when no collector is in the scene.
inline constexpr const char* kDebugIdSeparator = " ";
inline constexpr const char* kDebugIdMissing = "DebugID: no DebugID in the scene";
// Achievement keys of the game-centre service, in the order the tracker
// numbers them (1 to 25).
inline constexpr const char* kAchievementTowerTopLevel = "tovanix.achievement.tower_top_level";
inline constexpr const char* kAchievementGuideDone = "tovanix.achievement.guide_done";
inline constexpr const char* kAchievementGems = "tovanix.achievement.gems";
inline constexpr const char* kAchievementCoins = "tovanix.achievement.coins";
inline constexpr const char* kAchievementOneTowerKind = "tovanix.achievement.one_tower_kind";
inline constexpr const char* kAchievementNoUpgradeAllLives = "tovanix.achievement.no_upgrade_all_lives";
inline constexpr const char* kAchievementNoCoinMissed = "tovanix.achievement.no_coin_missed";
inline constexpr const char* kAchievementRich = "tovanix.achievement.rich";
inline constexpr const char* kAchievementLastLife = "tovanix.achievement.last_life";
inline constexpr const char* kAchievementTowerPattern = "tovanix.achievement.tower_pattern";
inline constexpr const char* kAchievementTowerValue = "tovanix.achievement.tower_value";
inline constexpr const char* kAchievementMonsterEvents = "tovanix.achievement.monster_events";
inline constexpr const char* kAchievementTornadoHits = "tovanix.achievement.tornado_hits";
inline constexpr const char* kAchievementPowerUps = "tovanix.achievement.power_ups";
inline constexpr const char* kAchievementMassEffect = "tovanix.achievement.mass_effect";
inline constexpr const char* kAchievementUpgradeAll = "tovanix.achievement.upgrade_all";
inline constexpr const char* kAchievementSoundToggle = "tovanix.achievement.sound_toggle";
inline constexpr const char* kAchievementLastStage = "tovanix.achievement.last_stage";
inline constexpr const char* kAchievementShotTargets = "tovanix.achievement.shot_targets";
inline constexpr const char* kAchievementLaserTargets = "tovanix.achievement.laser_targets";
inline constexpr const char* kAchievementKills = "tovanix.achievement.kills";
inline constexpr const char* kAchievementSecrets = "tovanix.achievement.secrets";
inline constexpr const char* kAchievementGlobeSpins = "tovanix.achievement.globe_spins";
inline constexpr const char* kAchievementSoundCount = "tovanix.achievement.sound_count";
inline constexpr const char* kAchievementScreenDone = "tovanix.achievement.screen_done";
inline constexpr const char* kAchievementIntroSeen = "tovanix.achievement.intro_seen";
// The ability challenge's introduction speaks of tapping; off the device
// the word becomes the desktop one.
inline constexpr const char* kChallengeDeviceWord = "tap";
inline constexpr const char* kChallengeDesktopWord = "click";
// Replaced by the number of coins in the coin challenge's success text.
inline constexpr const char* kCoinChallengePlaceholder = "#";

} // namespace tovanix::texts

namespace tovanix
{
class GameTexts
{
public:
    struct Entry
    {
        const char* group; // "messages", "tags", "logs", "suffixes" or "keys"
        const char* name;  // the identifier code uses
        const char* text;
    };

    // Every text above and the preference keys, grouped, in a fixed order.
    static std::span<const Entry> All();
    // {"group": {"name": "text", ...}, ...} with the groups and names in the
    // order of All: what the content builder reads.
    static std::string ToJson();
};
} // namespace tovanix
