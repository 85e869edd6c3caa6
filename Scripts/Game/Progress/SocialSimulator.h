#pragma once
// tovanix.SocialSimulator: answers the game-centre operations without a
// platform service, for development. Each operation runs on a game object of
// its own that survives scene loads: it waits a short random time, succeeds
// or fails at random, raises exactly one of the static events and destroys
// its object. Leaderboards and player lists are JSON files of records in a
// folder of the persistent data directory; ids become parts of file names
// only when the result is a plain file name, and files are written
// atomically. Nothing in the game calls it. Main thread only.
#include <cstdint>
#include <string>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/Game/Flow/IDEvent.h"
#include "Scripts/Game/Progress/SocialRecord.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class SocialSimulator : public VeltoEngine::MonoBehaviour
{
public:
    enum Operation : int32_t
    {
        kSignIn,
        kSignOut,
        kReportAchievement,
        kReportScore,
        kLoadFriends,
        kLoadPhoto,
        kLoadPlayers,
        kLoadScores,
    };

    static constexpr const char* kFolder = "social-simulator";
    static constexpr const char* kBoardPrefix = "board-";
    static constexpr const char* kBoardSuffix = ".json";
    static constexpr const char* kFriendsFile = "friends.json";
    static constexpr const char* kPlayersFile = "players.json";
    static constexpr const char* kPhotoPrefix = "photo-";
    static constexpr const char* kPhotoSuffix = ".png";
    static constexpr const char* kLocalPrefix = "sim:";

    int32_t operation = 0;
    Ref<System::String> argument; // achievement, leaderboard or player id
    int64_t score = 0;
    Ref<Array<System::String>> playerIds;

    // Static forms: a new object runs the operation.
    static void SignIn();
    static void SignOut();
    static void ReportAchievement(Ref<System::String> id);
    static void ReportScore(Ref<System::String> leaderboardId, int64_t value);
    static void LoadFriends();
    static void LoadPhoto(Ref<System::Object> unused, Ref<System::String> playerId);
    static void LoadPlayers(Ref<Array<System::String>> ids);
    static void LoadScores(Ref<System::String> leaderboardId);
    // The instance form: runs the operation set in the fields on this object.
    void Run();
    void Finish();
    void Awake();

    static bool IsSignedIn();
    static Ref<System::String> LocalPlayerId();
    static Ref<System::String> LocalPlayerName();
    // The file's path, "" when the name is not a plain file name.
    static std::string FilePath(const std::string& name);
    static std::string BoardFileName(const std::string& leaderboardId);
    static bool Exists(const std::string& name);
    // A new empty list when the file is missing or reads to nothing.
    static Ref<SocialRecordList> LoadList(const std::string& name);
    // Raises InvalidOperationException for a duplicate player id.
    static Ref<SocialRecordMap> LoadMap(const std::string& name);
    // False, with the error logged, when the file could not be written (an
    // empty list writes nothing and is true).
    static bool SaveList(const std::string& name, Ref<SocialRecordList> list);

    struct StaticFields
    {
        bool signedIn;
        IDEvent<> SimSignedIn;
        IDEvent<Ref<System::String>> SimSignInFailed;
        IDEvent<> SimSignedOut;
        IDEvent<Ref<System::String>> SimAchievementReported;
        IDEvent<Ref<System::String>, Ref<System::String>> SimAchievementFailed;
        IDEvent<Ref<System::String>> SimScoreReported;
        IDEvent<Ref<System::String>> SimScoreFailed;
        IDEvent<Ref<SocialRecordMap>> SimFriendsLoaded;
        IDEvent<Ref<System::String>> SimFriendsFailed;
        IDEvent<Ref<System::String>> SimPhotoLoaded;
        IDEvent<Ref<System::String>> SimPhotoFailed;
        IDEvent<Ref<SocialRecordList>> SimPlayersLoaded;
        IDEvent<Ref<System::String>> SimPlayersFailed;
        IDEvent<Ref<System::String>, Ref<SocialRecordList>> SimScoresLoaded;
        IDEvent<Ref<System::String>> SimScoresFailed;
    };
    static inline StaticFields s_Statics;
    static StaticFields& Events() { return Statics<SocialSimulator>(); }
    static void DescribeClass(ambrel::ClassBuilder<SocialSimulator>& c);

private:
    static Ref<SocialSimulator> Start(int32_t operation);
    void Decide();
    void RaiseFailure(const std::string& message);
};
} // namespace tovanix
