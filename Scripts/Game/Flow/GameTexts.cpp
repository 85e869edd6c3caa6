/*
 * Builds one constant table that pairs each listed identifier with its text and a group name, and
 * offers it in two forms: a read-only view of the rows and a JSON object keyed by group and then
 * by identifier. Two macros fill the rows from the texts and keys namespaces, so the table holds
 * no second copy of a string. The JSON is made by walking the table in order and passing every
 * group, name and text through one escaping helper. Nothing is cached or changed at run time, so
 * calls need no order and repeated calls give the same result.
 */
#include "Scripts/Game/Flow/GameTexts.h"

#include <cstdio>
#include <cstring>

#include "Scripts/Game/Flow/GameKeys.h"

namespace tovanix
{
namespace
{
// The # operator turns the identifier itself into the name string, while texts::name fetches its
// value, so the two cannot drift apart and a misspelt identifier fails to compile. For example,
// the row for kPickupTag in group "tags" becomes {"tags", "kPickupTag", "Pickup"}.
#define TOVANIX_TEXT(group, name)                                                                                      \
    GameTexts::Entry                                                                                                   \
    {                                                                                                                  \
        group, #name, texts::name                                                                                      \
    }
// Same row shape for preference keys: the value comes from the keys namespace and the group is
// fixed as "keys", so a key row cannot land in another group by mistake.
#define TOVANIX_KEY(name)                                                                                              \
    GameTexts::Entry                                                                                                   \
    {                                                                                                                  \
        "keys", #name, keys::name                                                                                      \
    }
// Row order decides the output order of both All and ToJson. Rows of one group need not be
// adjacent: "tags" and "messages" rows resume after the first "logs" row. An identifier must be
// unique within its group, because it becomes a member name of one JSON object. The same
// identifier may occur in two groups, as kDebugInfiniteLives does: under "debug" it is the label,
// under "keys" the preference key. A constant shows up in the table only once it has a row here.
const GameTexts::Entry kGameTextTable[] = {
    TOVANIX_TEXT("messages", kTapMessage),
    TOVANIX_TEXT("messages", kDragDroppedMessage),
    TOVANIX_TEXT("messages", kDragReleasedMessage),
    TOVANIX_TEXT("messages", kCoinLoadStateMessage),
    TOVANIX_TEXT("tags", kTapTargetTag),
    TOVANIX_TEXT("tags", kPickupTag),
    TOVANIX_TEXT("tags", kTowerTag),
    TOVANIX_TEXT("logs", kDuplicateInstance),
    TOVANIX_TEXT("tags", kGuiButtonTag),
    TOVANIX_TEXT("messages", kGuiPressMessage),
    TOVANIX_TEXT("messages", kGuiShownMessage),
    TOVANIX_TEXT("messages", kGuiHiddenMessage),
    TOVANIX_TEXT("names", kSpecialTowerName),
    TOVANIX_TEXT("logs", kTowerPrefabMissing),
    TOVANIX_TEXT("logs", kTowerButtonNoPrefab),
    TOVANIX_TEXT("logs", kTowerButtonNoChildren),
    TOVANIX_TEXT("logs", kTouchLogPrefix),
    TOVANIX_TEXT("logs", kCameraSizeRangeError),
    TOVANIX_TEXT("logs", kDebugDamageLog),
    TOVANIX_TEXT("names", kAutoFamilyA),
    TOVANIX_TEXT("names", kAutoFamilyB),
    TOVANIX_TEXT("names", kAutoKind1),
    TOVANIX_TEXT("names", kAutoKind2),
    TOVANIX_TEXT("names", kAutoKind3),
    TOVANIX_TEXT("names", kAutoKind4),
    TOVANIX_TEXT("names", kAutoSpecialMonster),
    TOVANIX_TEXT("names", kAutoTower1),
    TOVANIX_TEXT("names", kAutoTower2),
    TOVANIX_TEXT("names", kAutoTower3),
    TOVANIX_TEXT("names", kAutoEffectGroup),
    TOVANIX_TEXT("suffixes", kVectorXSuffix),
    TOVANIX_TEXT("suffixes", kVectorYSuffix),
    TOVANIX_TEXT("suffixes", kVectorZSuffix),
    TOVANIX_TEXT("logs", kLookupComponent),
    TOVANIX_TEXT("logs", kLookupOn),
    TOVANIX_TEXT("logs", kLookupMissingChild),
    TOVANIX_TEXT("logs", kLookupChild),
    TOVANIX_TEXT("logs", kLookupMissingObject),
    TOVANIX_TEXT("logs", kLookupNoObjectOfType),
    TOVANIX_TEXT("logs", kLookupNoObjectWithTag),
    TOVANIX_TEXT("messages", kBroadcastFirstMessage),
    TOVANIX_TEXT("messages", kBroadcastSecondMessage),
    TOVANIX_TEXT("properties", kBlinkColorProperty),
    TOVANIX_TEXT("logs", kProfilerHeader),
    TOVANIX_TEXT("logs", kProfilerSeparator),
    TOVANIX_TEXT("logs", kProfilerScopePrefix),
    TOVANIX_TEXT("logs", kProfilerObjectSeparator),
    TOVANIX_TEXT("logs", kProfilerEndWithoutBegin),
    TOVANIX_TEXT("logs", kProfilerEndWithoutBeginTail),
    TOVANIX_TEXT("logs", kProfilerTotal),
    TOVANIX_TEXT("logs", kProfilerTotalUnit),
    TOVANIX_TEXT("logs", kProfilerFrames),
    TOVANIX_KEY(kPendingScene),
    TOVANIX_KEY(kResumeFlag),
    TOVANIX_KEY(kResumeScene),
    TOVANIX_KEY(kAutoPlay),
    TOVANIX_KEY(kExtraButtonCount),
    TOVANIX_KEY(kExtraButtonPrefix),
    TOVANIX_KEY(kLevelUrl),
    TOVANIX_KEY(kAutoNextStage),
    TOVANIX_KEY(kGuiSceneName),
    TOVANIX_KEY(kStateSuffix),
    TOVANIX_KEY(kPlayedSuffix),
    TOVANIX_KEY(kUnlockPrefix),
    TOVANIX_KEY(kWaveIndex),
    TOVANIX_TEXT("achievements", kAchievementTowerTopLevel),
    TOVANIX_TEXT("achievements", kAchievementGuideDone),
    TOVANIX_TEXT("achievements", kAchievementGems),
    TOVANIX_TEXT("achievements", kAchievementCoins),
    TOVANIX_TEXT("achievements", kAchievementOneTowerKind),
    TOVANIX_TEXT("achievements", kAchievementNoUpgradeAllLives),
    TOVANIX_TEXT("achievements", kAchievementNoCoinMissed),
    TOVANIX_TEXT("achievements", kAchievementRich),
    TOVANIX_TEXT("achievements", kAchievementLastLife),
    TOVANIX_TEXT("achievements", kAchievementTowerPattern),
    TOVANIX_TEXT("achievements", kAchievementTowerValue),
    TOVANIX_TEXT("achievements", kAchievementMonsterEvents),
    TOVANIX_TEXT("achievements", kAchievementTornadoHits),
    TOVANIX_TEXT("achievements", kAchievementPowerUps),
    TOVANIX_TEXT("achievements", kAchievementMassEffect),
    TOVANIX_TEXT("achievements", kAchievementUpgradeAll),
    TOVANIX_TEXT("achievements", kAchievementSoundToggle),
    TOVANIX_TEXT("achievements", kAchievementLastStage),
    TOVANIX_TEXT("achievements", kAchievementShotTargets),
    TOVANIX_TEXT("achievements", kAchievementLaserTargets),
    TOVANIX_TEXT("achievements", kAchievementKills),
    TOVANIX_TEXT("achievements", kAchievementSecrets),
    TOVANIX_TEXT("achievements", kAchievementGlobeSpins),
    TOVANIX_TEXT("achievements", kAchievementSoundCount),
    TOVANIX_TEXT("achievements", kAchievementScreenDone),
    TOVANIX_TEXT("achievements", kAchievementIntroSeen),
    TOVANIX_TEXT("tutorial", kChallengeDeviceWord),
    TOVANIX_TEXT("tutorial", kChallengeDesktopWord),
    TOVANIX_TEXT("tutorial", kCoinChallengePlaceholder),
    TOVANIX_KEY(kAchievementGemEvents),
    TOVANIX_KEY(kAchievementCoinsCollected),
    TOVANIX_KEY(kAchievementMonsterEvents),
    TOVANIX_KEY(kAchievementTornadoHits),
    TOVANIX_KEY(kAchievementPowerUpEvents),
    TOVANIX_KEY(kAchievementMonstersKilled),
    TOVANIX_KEY(kCoinCount),
    TOVANIX_KEY(kCoinKeyPrefix),
    TOVANIX_TEXT("debug", kDebugWindowTitle),
    TOVANIX_TEXT("debug", kDebugWindowDuplicate),
    TOVANIX_TEXT("debug", kDebugDoubleMoney),
    TOVANIX_TEXT("debug", kDebugExtraMoney),
    TOVANIX_TEXT("debug", kDebugInfiniteLives),
    TOVANIX_TEXT("debug", kDebugHealthBars),
    TOVANIX_TEXT("debug", kDebugSpareToggle),
    TOVANIX_TEXT("debug", kDebugUnlockAll),
    TOVANIX_TEXT("debug", kDebugResetSave),
    TOVANIX_TEXT("debug", kDebugGameCentre),
    TOVANIX_TEXT("debug", kDebugAutoStart),
    TOVANIX_TEXT("debug", kDebugAutoStop),
    TOVANIX_TEXT("debug", kDebugRestartOnLifeLost),
    TOVANIX_TEXT("debug", kDebugSellIdleTypes),
    TOVANIX_TEXT("debug", kDebugSpareStaticToggle),
    TOVANIX_TEXT("debug", kDebugSellWeakest),
    TOVANIX_TEXT("debug", kDebugCoinMoves),
    TOVANIX_TEXT("debug", kDebugTooltip),
    TOVANIX_TEXT("debug", kDebugAcceleration),
    TOVANIX_TEXT("debug", kDebugVectorA),
    TOVANIX_TEXT("debug", kDebugVectorB),
    TOVANIX_TEXT("debug", kDebugOrientation),
    TOVANIX_TEXT("debug", kDebugSpareNumber),
    TOVANIX_TEXT("debug", kDebugMaxRestarts),
    TOVANIX_TEXT("debug", kDebugRetryLimit),
    TOVANIX_TEXT("debug", kDebugSpeed),
    TOVANIX_TEXT("debug", kDebugCycle),
    TOVANIX_TEXT("debug", kDebugBestWave),
    TOVANIX_TEXT("debug", kDebugRestarts),
    TOVANIX_TEXT("debug", kDebugAttempts),
    TOVANIX_TEXT("debug", kDebugWaveLine),
    TOVANIX_TEXT("debug", kDebugWaveReached),
    TOVANIX_TEXT("debug", kDebugWaveAttempts),
    TOVANIX_TEXT("debug", kDebugLineEnd),
    TOVANIX_TEXT("debug", kDebugIdSeparator),
    TOVANIX_TEXT("debug", kDebugIdMissing),
    TOVANIX_KEY(kDebugAutoPlayerOn),
    TOVANIX_KEY(kDebugInfiniteLives),
    TOVANIX_KEY(kDebugDoubleMoney),
    TOVANIX_KEY(kDebugRestartOnLifeLost),
    TOVANIX_KEY(kDebugSellIdleTowerTypes),
    TOVANIX_KEY(kDebugSpareStaticToggle),
    TOVANIX_KEY(kDebugSellWeakestTower),
    TOVANIX_KEY(kDebugCoinMoves),
    TOVANIX_KEY(kDebugSpeedSetting),
    TOVANIX_KEY(kDebugRetryLimit),
    TOVANIX_KEY(kInitialSaveWritten),
    TOVANIX_KEY(kSpecialStagesOpen),
    TOVANIX_KEY(kSpecialStagesNotice),
    TOVANIX_KEY(kLastStageNoticeShown),
    TOVANIX_KEY(kStageGemsSuffix),
    TOVANIX_KEY(kGemTotal),
    TOVANIX_KEY(kSelectorProgressFlag),
    TOVANIX_KEY(kSelectorIndex),
    TOVANIX_KEY(kSelectorAxis),
    TOVANIX_KEY(kSelectorAngle),
    TOVANIX_KEY(kStageIntroSeen),
    TOVANIX_KEY(kDownloadPending),
    TOVANIX_KEY(kRewardPendingSuffix),
    TOVANIX_KEY(kModeSceneFlag),
    TOVANIX_KEY(kStageArrowsUnlocked),
    TOVANIX_KEY(kRemainingFeature),
    TOVANIX_KEY(kRemainingSpent),
    TOVANIX_KEY(kRemainingShowOnce),
    TOVANIX_KEY(kResearchFamilyA),
    TOVANIX_KEY(kResearchFamilyB),
    TOVANIX_KEY(kResearchFamilyC),
    TOVANIX_KEY(kResearchFamilyD),
    TOVANIX_KEY(kPlainIntroSeen),
    TOVANIX_KEY(kMenuStage),
    TOVANIX_KEY(kMenuFlagStage2),
    TOVANIX_KEY(kMenuFlagStage3),
    TOVANIX_KEY(kMenuBonusCount),
    TOVANIX_KEY(kMenuStoredSceneFlag),
    TOVANIX_KEY(kMenuStoredScene),
    TOVANIX_KEY(kMenuReplayFlag),
    TOVANIX_KEY(kMenuReplayStarted),
    TOVANIX_KEY(kMenuResetOffer),
    TOVANIX_KEY(kPlainFirstRun),
};
#undef TOVANIX_TEXT
#undef TOVANIX_KEY

// Appends text to out as a quoted JSON string. The text must be non-null and end with a zero byte,
// since the loop stops only there; an empty text gives just the two quotes. Existing content of
// out is kept, which lets ToJson build the whole document in one string.
void AppendGameTextJsonString(std::string& out, const char* text)
{
    out += '"';
    for (const char* c = text; *c != '\0'; ++c)
    {
        // Plain char may be signed. Without this cast, bytes from 0x80 up could turn negative,
        // pass the test for control characters below and be escaped wrongly. As unsigned values
        // they reach the last branch, so UTF-8 sequences are copied byte for byte.
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (ch == '"' || ch == '\\')
        {
            // A quote or backslash would end the string early or start an escape, so a backslash
            // goes in front. The quote that closes kProfilerEndWithoutBegin, for instance, is
            // written as a backslash and a quote.
            out += '\\';
            out += static_cast<char>(ch);
        }
        else if (ch < 0x20)
        {
            // The escape takes six characters plus the terminating zero, seven in all, so eight
            // bytes are enough for every value below 0x20.
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", ch);
            out += escaped;
        }
        else
            out += static_cast<char>(ch);
    }
    out += '"';
}
} // namespace

// The span points straight at the constant table, so nothing is copied and the view stays valid
// for as long as the program runs.
std::span<const GameTexts::Entry> GameTexts::All()
{
    return kGameTextTable;
}

// Works in two nested passes: the outer loop finds the first row of each group, the inner one
// gathers that group's rows from the rest of the table. The cost grows with the square of the row
// count, which suits a fixed table of this size but not a call made every frame.
std::string GameTexts::ToJson()
{
    // Groups in the order they first appear; each group's entries in order.
    std::string out = "{";
    bool firstGroup = true;
    // With the present table, row 0 opens "messages" and rows 1 to 3 are skipped as already
    // written. Row 4 opens "tags", row 7 "logs" and row 12 "names".
    for (size_t i = 0; i < std::size(kGameTextTable); ++i)
    {
        const char* group = kGameTextTable[i].group;
        bool seen = false;
        // Looks for an earlier row with the same group. The groups are compared by content,
        // because equal string literals are not guaranteed to share one address.
        for (size_t j = 0; j < i && !seen; ++j)
            seen = std::strcmp(kGameTextTable[j].group, group) == 0;
        // The group was written in full when its first row was met; writing it again would put a
        // duplicate member into the outer object.
        if (seen)
            continue;
        // The comma goes before every group but the first, so none trails after the last one,
        // which JSON would reject. The flag is cleared only after the skip above, so it counts
        // groups written, not rows visited.
        if (!firstGroup)
            out += ',';
        firstGroup = false;
        AppendGameTextJsonString(out, group);
        out += ":{";
        bool firstEntry = true;
        // Starting at i is enough: the check above has shown that no earlier row belongs to this
        // group.
        for (size_t j = i; j < std::size(kGameTextTable); ++j)
        {
            // Rows of other groups that lie in between are passed over here. This is how
            // kGuiPressMessage in row 9 still joins the "messages" object opened at row 0.
            if (std::strcmp(kGameTextTable[j].group, group) != 0)
                continue;
            // Same comma rule as for groups, but the flag is created anew for each group, so every
            // inner object starts without a comma.
            if (!firstEntry)
                out += ',';
            firstEntry = false;
            // The identifier is the member name and the text its value, so a reader looks texts up
            // by the name that the code uses.
            AppendGameTextJsonString(out, kGameTextTable[j].name);
            out += ':';
            AppendGameTextJsonString(out, kGameTextTable[j].text);
        }
        out += '}';
    }
    out += '}';
    return out;
}
} // namespace tovanix
