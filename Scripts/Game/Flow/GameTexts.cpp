#include "Scripts/Game/Flow/GameTexts.h"

#include <cstdio>
#include <cstring>

#include "Scripts/Game/Flow/GameKeys.h"

namespace tovanix
{
namespace
{
#define TOVANIX_TEXT(group, name) GameTexts::Entry{group, #name, texts::name}
#define TOVANIX_KEY(name) GameTexts::Entry{"keys", #name, keys::name}
const GameTexts::Entry kGameTextTable[] = {
    TOVANIX_TEXT("messages", kTapMessage),
    TOVANIX_TEXT("messages", kDragDroppedMessage),
    TOVANIX_TEXT("messages", kDragReleasedMessage),
    TOVANIX_TEXT("messages", kCoinLoadStateMessage),
    TOVANIX_TEXT("tags", kTapTargetTag),
    TOVANIX_TEXT("tags", kPickupTag),
    TOVANIX_TEXT("tags", kTowerTag),
    TOVANIX_TEXT("logs", kDuplicateInstance),
    TOVANIX_TEXT("logs", kTouchLogPrefix),
    TOVANIX_TEXT("logs", kCameraSizeRangeError),
    TOVANIX_TEXT("logs", kDebugDamageLog),
    TOVANIX_TEXT("suffixes", kVectorXSuffix),
    TOVANIX_TEXT("suffixes", kVectorYSuffix),
    TOVANIX_TEXT("suffixes", kVectorZSuffix),
    TOVANIX_KEY(kPendingScene),
    TOVANIX_KEY(kResumeFlag),
    TOVANIX_KEY(kResumeScene),
    TOVANIX_KEY(kAutoPlay),
    TOVANIX_KEY(kGuiSceneName),
    TOVANIX_KEY(kStageStatusSuffix),
    TOVANIX_KEY(kStageCompletedSuffix),
    TOVANIX_KEY(kStageUnlockedPrefix),
    TOVANIX_KEY(kWaveIndex),
    TOVANIX_KEY(kCoinCount),
    TOVANIX_KEY(kCoinKeyPrefix),
};
#undef TOVANIX_TEXT
#undef TOVANIX_KEY

void AppendGameTextJsonString(std::string& out, const char* text)
{
    out += '"';
    for (const char* c = text; *c != '\0'; ++c)
    {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (ch == '"' || ch == '\\')
        {
            out += '\\';
            out += static_cast<char>(ch);
        }
        else if (ch < 0x20)
        {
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

std::span<const GameTexts::Entry> GameTexts::All()
{
    return kGameTextTable;
}

std::string GameTexts::ToJson()
{
    // Groups in the order they first appear; each group's entries in order.
    std::string out = "{";
    bool firstGroup = true;
    for (size_t i = 0; i < std::size(kGameTextTable); ++i)
    {
        const char* group = kGameTextTable[i].group;
        bool seen = false;
        for (size_t j = 0; j < i && !seen; ++j)
            seen = std::strcmp(kGameTextTable[j].group, group) == 0;
        if (seen)
            continue;
        if (!firstGroup)
            out += ',';
        firstGroup = false;
        AppendGameTextJsonString(out, group);
        out += ":{";
        bool firstEntry = true;
        for (size_t j = i; j < std::size(kGameTextTable); ++j)
        {
            if (std::strcmp(kGameTextTable[j].group, group) != 0)
                continue;
            if (!firstEntry)
                out += ',';
            firstEntry = false;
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
