#pragma once
// tovanix.SocialRecord: the game's one record of a player or a leaderboard
// entry of the game-centre service, filled from the plug-in's players and
// score entries and kept in maps by SocialCenter and in files by the social
// simulator. Its text forms (a list of eight texts, an object of three
// members) are read back from preferences and files, so the parsers are
// outside-input readers: they never raise, they log one error and keep the
// fields set so far. SocialItemRecord is the smaller id/title/number record.
#include <cstdint>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"

namespace plugins
{
struct GameCenterPlayer;
struct GameCenterScore;
} // namespace plugins

namespace tovanix
{
class SocialRecord : public System::Object
{
public:
    Ref<System::String> playerId;
    Ref<System::String> displayName;
    Ref<System::String> imagePath;
    Ref<System::String> leaderboardId;
    int64_t score = 0;
    int32_t rank = 0;
    int32_t number = 0;
    bool isFriend = false;
    Ref<System::Object> photo; // a texture, or null

    static Ref<SocialRecord> Make(const std::string& id, const std::string& name, bool isFriend);
    // The other constructor forms: each sets the fields it names; the rest
    // keep their defaults (texts empty, numbers 0).
    static Ref<SocialRecord> Make(const std::string& id, const std::string& name, const std::string& imagePath,
                                  bool isFriend);
    static Ref<SocialRecord> Make(const std::string& id, const std::string& name, int32_t number, bool isFriend);
    static Ref<SocialRecord> Make(const std::string& id, const std::string& name, const std::string& imagePath,
                                  int64_t score, bool isFriend);
    static Ref<SocialRecord> Make(const std::string& id, const std::string& name, int32_t number, int64_t score,
                                  bool isFriend);
    static Ref<SocialRecord> Make(const std::string& id, const std::string& name, const std::string& imagePath,
                                  int64_t score, int32_t rank, bool isFriend);
    static Ref<SocialRecord> Make(const std::string& id, const std::string& name, int32_t number, int64_t score,
                                  int32_t rank, bool isFriend);
    static Ref<SocialRecord> Copy(Ref<SocialRecord> other); // every field but the photo
    static Ref<SocialRecord> FromPlayer(const plugins::GameCenterPlayer& player);
    static Ref<SocialRecord> FromScore(const plugins::GameCenterScore& entry);
    // The platform-player fields onto this record; the score stays.
    void AssignPlayer(const plugins::GameCenterPlayer& player);

    std::string ToListText() const;
    void FromListText(const std::string& text);
    std::string ToObjectText() const;
    void FromObjectText(const std::string& text);
    std::string Describe() const;

    static void DescribeClass(ambrel::ClassBuilder<SocialRecord>& c);
};

using SocialRecordMap = System::Collections::Generic::Dictionary<System::String, SocialRecord>;
using SocialRecordList = System::Collections::Generic::List<SocialRecord>;

class SocialItemRecord : public System::Object
{
public:
    int32_t state = 1; // 1 or 2
    int32_t number = 0;
    int32_t valueA = 0;
    int32_t valueB = 0;
    Ref<System::String> id;
    Ref<System::String> title;
    Ref<System::String> textA;
    Ref<System::String> textB;

    void Ctor();
    static Ref<SocialItemRecord> Make(const std::string& id, const std::string& title, int32_t number);
    bool IsSet() const { return state == 2; }
    void Set(bool on) { state = on ? 2 : 1; }
    std::string ToObjectText() const;
    void FromObjectText(const std::string& text);

    static void DescribeClass(ambrel::ClassBuilder<SocialItemRecord>& c);
};

// A map's JSON form (an object of id → record object in list form), and its
// reading back into a new map; null with one logged error when it does not read.
std::string SocialMapToText(Ref<SocialRecordMap> map);
Ref<SocialRecordMap> SocialMapFromText(const std::string& text);

// The player's place on a board of scores sorted highest first: 1 + the
// number of other entries scoring more than the player, who counts with at
// least scoreFloor (the best known locally when the board lags behind) and
// comes first among equal scores. 0 when no entry has the player's id.
int32_t RankOfPlayer(Ref<SocialRecordMap> entries, const std::string& playerId, int64_t scoreFloor);
} // namespace tovanix
