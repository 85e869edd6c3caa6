/*
 * Stands in for a game-centre service, answering each operation from a random draw, from JSON
 * files in a persistent folder, or from both. An entry point creates a game object of its own for
 * the operation, stores the arguments on its component and calls Run, which schedules Finish after
 * a random wait. Finish has Decide raise the matching success or failure event and then destroys
 * the object. Callers get their answers through the static events, which all simulators share
 * together with the signed-in flag. Arguments must be stored before Run, and the score board files
 * are both read and rewritten here.
 */
#include "Scripts/Game/Progress/SocialSimulator.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/CloudSimulator.h"
#include "Scripts/Game/Progress/FileTools.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/GameObject.h"

namespace tovanix
{
namespace
{
constexpr const char* kSimObjectName = "SocialSimulator";
constexpr const char* kSimSignInFailed = "The simulated sign-in failed.";
constexpr const char* kSimAchievementFailed = "The simulated achievement report failed.";
// The two parts enclose the board's file name, so the text tells which file has to exist.
constexpr const char* kSimMissingBoardA = "There is no leaderboard file ";
constexpr const char* kSimMissingBoardB = ".";
constexpr const char* kSimScoreFailed = "The simulated score report failed.";
constexpr const char* kSimScoreNotWritten = "The simulated score could not be written to ";
constexpr const char* kSimFriendsFailed = "The simulated friend list failed.";
constexpr const char* kSimPhotoFailed = "The simulated photo load failed.";
constexpr const char* kSimPlayersFailed = "The simulated player load failed.";
constexpr const char* kSimScoresFailed = "The simulated score load failed.";
// Starts the log lines and also the failure text that Finish passes to listeners after an
// exception.
constexpr const char* kSimFileError = "SocialSimulator: ";

void SimLogError(const std::string& text)
{
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(text)));
}

// Scales the random value linearly between the bounds: with 1.1 and 1.5, a value of 0.5 gives 1.3.
float SimWait(float low, float high)
{
    return low + SimulationRandomValue() * (high - low);
}

// A file that cannot be opened gives an empty string and no error. LoadList then reports it as not
// being a list, because empty text does not parse.
std::string SimReadFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}
} // namespace

// ---- files ----

std::string SocialSimulator::FilePath(const std::string& name)
{
    // The empty string means that the name was refused or that there is no folder. Exists and
    // SaveList test for it before they touch the disk.
    if (!IsPlainFileName(name))
        return "";
    const std::string folder = PersistentFilePath(kFolder);
    return folder.empty() ? std::string() : folder + "/" + name;
}

// The id becomes part of a file name, so an id with characters that IsPlainFileName refuses makes
// FilePath empty, and the board then counts as absent.
std::string SocialSimulator::BoardFileName(const std::string& leaderboardId)
{
    return kBoardPrefix + leaderboardId + kBoardSuffix;
}

bool SocialSimulator::Exists(const std::string& name)
{
    const std::string path = FilePath(name);
    // With the error_code overload a file system error reads as "not there" instead of throwing. A
    // directory of that name does not count either.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Returns a list in every case, never null. A missing file gives an empty one silently; a file
// that nests too deep or is not an array gives an empty one after a log line. Callers cannot tell
// these cases from a board without records.
Ref<SocialRecordList> SocialSimulator::LoadList(const std::string& name)
{
    Ref<SocialRecordList> list = New<SocialRecordList>();
    if (!Exists(name))
        return list;
    const std::string text = SimReadFile(FilePath(name));
    // Each record is printed again for its reader, recursively: a file nesting
    // deeper than any record does is refused before that.
    rapidjson::Document document;
    const JsonParseOutcome parsed = ParseJsonNestingLimited(document, text.data(), text.size());
    if (parsed.tooDeep)
    {
        SimLogError(kSimFileError + name + " nests deeper than " + std::to_string(kJsonMaxNestingDepth) + " levels");
        return list;
    }
    if (!parsed.Ok() || !document.IsArray())
    {
        SimLogError(kSimFileError + name + " is not a list of records");
        return list;
    }
    // Records keep the order of the file, which is the order that score listeners receive.
    for (const rapidjson::Value& item : document.GetArray())
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        item.Accept(writer);
        Ref<SocialRecord> record = SocialRecord::Make("", "", false);
        record->FromListText(buffer.GetString());
        list->Add(record);
    }
    return list;
}

// Indexes the records by player id. The exception for a duplicate id is not handled here: it
// leaves Decide and is turned into the operation's failure event by Finish.
Ref<SocialRecordMap> SocialSimulator::LoadMap(const std::string& name)
{
    Ref<SocialRecordList> list = LoadList(name);
    Ref<SocialRecordMap> map = New<SocialRecordMap>();
    for (int32_t index = 0; index < list->Count(); ++index)
        map->Add((*list)[index]->playerId, (*list)[index]); // a duplicate id raises
    return map;
}

bool SocialSimulator::SaveList(const std::string& name, Ref<SocialRecordList> list)
{
    // An empty list counts as saved without any write, so a file already there keeps its contents.
    if (list->Count() == 0)
        return true;
    const std::string path = FilePath(name);
    if (path.empty())
    {
        SimLogError(kSimFileError + name + " is not a plain file name");
        return false;
    }
    std::error_code error;
    // The result is not looked at: if the folder could not be made, the write below fails and
    // reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::string text = "[";
    for (int32_t index = 0; index < list->Count(); ++index)
        text += (index > 0 ? "," : "") + (*list)[index]->ToListText();
    text += "]";
    if (WriteFileAtomically(path, text))
        return true;
    SimLogError(kSimFileError + name + ": " + std::strerror(errno));
    return false;
}

// ---- operations ----

bool SocialSimulator::IsSignedIn()
{
    // The flag is static, so it outlives the simulator object that set it. Only the sign-in and
    // sign-out cases of Decide change it in this code.
    return Events().signedIn;
}

// Decide finds the player's own board entry by this exact text. After a change of device name the
// old entry no longer matches and a second one is added.
Ref<System::String> SocialSimulator::LocalPlayerId()
{
    return Text(kLocalPrefix + Utf8(VeltoEngine::SystemInfo::get_deviceName()));
}

Ref<System::String> SocialSimulator::LocalPlayerName()
{
    return Text(Utf8(VeltoEngine::SystemInfo::get_deviceName()));
}

// Only creates the object and sets its kind; nothing is scheduled until the caller has filled in
// the arguments and calls Run.
Ref<SocialSimulator> SocialSimulator::Start(int32_t kind)
{
    Ref<VeltoEngine::GameObject> gameObject = New<VeltoEngine::GameObject>();
    gameObject->set_name(Text(kSimObjectName));
    Ref<SocialSimulator> simulator = gameObject->AddComponent<SocialSimulator>();
    simulator->operation = kind;
    return simulator;
}

void SocialSimulator::SignIn()
{
    Start(kSignIn)->Run();
}
void SocialSimulator::SignOut()
{
    Start(kSignOut)->Run();
}
void SocialSimulator::ReportAchievement(Ref<System::String> id)
{
    Ref<SocialSimulator> simulator = Start(kReportAchievement);
    simulator->argument = id;
    simulator->Run();
}
void SocialSimulator::ReportScore(Ref<System::String> leaderboardId, int64_t value)
{
    Ref<SocialSimulator> simulator = Start(kReportScore);
    simulator->argument = leaderboardId;
    simulator->score = value;
    simulator->Run();
}
void SocialSimulator::LoadFriends()
{
    Start(kLoadFriends)->Run();
}
// The first parameter is ignored; only the player id selects the photo.
void SocialSimulator::LoadPhoto(Ref<System::Object>, Ref<System::String> playerId)
{
    Ref<SocialSimulator> simulator = Start(kLoadPhoto);
    simulator->argument = playerId;
    simulator->Run();
}
void SocialSimulator::LoadPlayers(Ref<Array<System::String>> ids)
{
    Ref<SocialSimulator> simulator = Start(kLoadPlayers);
    simulator->playerIds = ids;
    simulator->Run();
}
void SocialSimulator::LoadScores(Ref<System::String> leaderboardId)
{
    Ref<SocialSimulator> simulator = Start(kLoadScores);
    simulator->argument = leaderboardId;
    simulator->Run();
}

// Keeps the object through a scene change, so that an operation still waiting then can deliver its
// answer.
void SocialSimulator::Awake()
{
    VeltoEngine::Object::DontDestroyOnLoad(Ref<VeltoEngine::Object>(get_gameObject()));
}

void SocialSimulator::Run()
{
    // Score loads wait 1.1 to 1.5, everything else 0.1 to 0.5. Finish is looked up by its name as
    // text, so renaming the method means changing this text and the entry in DescribeClass too.
    const bool slow = operation == kLoadScores;
    Invoke(Text("Finish"), slow ? SimWait(1.1f, 1.5f) : SimWait(0.1f, 0.5f));
}

// Turns an exception from Decide into a log line and the operation's failure event, so the
// requester is still answered. The inner Try swallows what that second raise may throw, because
// the Destroy at the end must still be reached. The self reference keeps the component alive while
// listeners run.
void SocialSimulator::Finish()
{
    Ref<SocialSimulator> self(this);
    Try([&] { self->Decide(); }, Catch<System::Exception>(
                                     [&](Ref<System::Exception> exception)
                                     {
                                         const std::string message = kSimFileError + Utf8(exception->get_Message());
                                         SimLogError(message);
                                         Try([&] { self->RaiseFailure(message); },
                                             Catch<System::Exception>([](Ref<System::Exception>) {}));
                                     }));
    VeltoEngine::Object::Destroy(Ref<VeltoEngine::Object>(self->get_gameObject()), 0.0f);
}

void SocialSimulator::RaiseFailure(const std::string& message)
{
    StaticFields& s = Events();
    Ref<System::String> text = Text(message);
    switch (operation)
    {
    case kSignIn:
        s.SimSignInFailed.RaiseChecked(text);
        break;
    case kReportAchievement:
        s.SimAchievementFailed.RaiseChecked(argument, text);
        break;
    case kReportScore:
        s.SimScoreFailed.RaiseChecked(text);
        break;
    case kLoadFriends:
        s.SimFriendsFailed.RaiseChecked(text);
        break;
    case kLoadPhoto:
        s.SimPhotoFailed.RaiseChecked(text);
        break;
    case kLoadPlayers:
        s.SimPlayersFailed.RaiseChecked(text);
        break;
    case kLoadScores:
        s.SimScoresFailed.RaiseChecked(text);
        break;
    // Signing out has no failure event, so an exception there ends with the log line alone.
    default:
        break;
    }
}

void SocialSimulator::Decide()
{
    StaticFields& s = Events();
    switch (operation)
    {
    case kSignIn:
        // Succeeds for draws below 0.9: 0.35 signs in, 0.95 fails. The flag is set before the
        // event, so a listener that calls IsSignedIn already sees the new state.
        if (SimulationRandomValue() < 0.9f)
        {
            s.signedIn = true;
            s.SimSignedIn.Raise();
        }
        else
        {
            s.signedIn = false;
            s.SimSignInFailed.Raise(Text(kSimSignInFailed));
        }
        return;
    case kSignOut:
        s.signedIn = false;
        s.SimSignedOut.Raise();
        return;
    case kReportAchievement:
        // Nothing is stored for an achievement; the draw alone decides, and both events carry its
        // id.
        if (SimulationRandomValue() < 0.8f)
            s.SimAchievementReported.Raise(argument);
        else
            s.SimAchievementFailed.Raise(argument, Text(kSimAchievementFailed));
        return;
    case kReportScore:
    case kLoadScores:
    {
        const std::string file = BoardFileName(Utf8(argument));
        // Comes before the draw, so an absent board fails every time. Reporting a score does not
        // create the board file.
        if (!Exists(file))
        {
            Ref<System::String> missing = Text(kSimMissingBoardA + file + kSimMissingBoardB);
            (operation == kReportScore ? s.SimScoreFailed : s.SimScoresFailed).Raise(missing);
            return;
        }
        // A draw of exactly 0.8 already fails. Nothing has been read or written by then, so the
        // board stays as it was.
        if (SimulationRandomValue() >= 0.8f)
        {
            (operation == kReportScore ? s.SimScoreFailed : s.SimScoresFailed)
                .Raise(Text(operation == kReportScore ? kSimScoreFailed : kSimScoresFailed));
            return;
        }
        Ref<SocialRecordList> list = LoadList(file);
        if (operation == kLoadScores)
        {
            // Every record of the board: the operation is given no players to filter by.
            s.SimScoresLoaded.Raise(argument, list);
            return;
        }
        const std::string local = Utf8(LocalPlayerId());
        bool found = false;
        // Stops at the first record with the local id. The new score replaces the stored one
        // without comparing them: 300 reported over 500 leaves 300.
        for (int32_t index = 0; index < list->Count() && !found; ++index)
        {
            if (Utf8((*list)[index]->playerId) == local)
            {
                (*list)[index]->score = score;
                found = true;
            }
        }
        // First report of this player on the board: the record goes to the end, and the sort below
        // moves it to its place.
        if (!found)
        {
            Ref<SocialRecord> record = SocialRecord::Make(local, Utf8(LocalPlayerName()), true);
            record->score = score;
            list->Add(record);
        }
        // Highest first; equal scores keep their order (an insertion sort in place).
        for (int32_t index = 1; index < list->Count(); ++index)
        {
            // Only the gap above a changed or added record has to close. For 900, 400, 700 the
            // last one swaps with 400, then stops because 900 is not below 700, giving 900, 700,
            // 400.
            for (int32_t k = index; k > 0 && (*list)[k - 1]->score < (*list)[k]->score; --k)
            {
                Ref<SocialRecord> moved = (*list)[k];
                (*list)[k] = (*list)[k - 1];
                (*list)[k - 1] = moved;
            }
        }
        // A board that could not be written is no reported score.
        if (SaveList(file, list))
            s.SimScoreReported.Raise(argument);
        else
            s.SimScoreFailed.Raise(Text(kSimScoreNotWritten + file));
        return;
    }
    case kLoadFriends:
        // Without a friends file the map is empty, and that still counts as loaded.
        if (SimulationRandomValue() < 0.8f)
            s.SimFriendsLoaded.Raise(LoadMap(kFriendsFile));
        else
            s.SimFriendsFailed.Raise(Text(kSimFriendsFailed));
        return;
    case kLoadPhoto:
    {
        const std::string name = kPhotoPrefix + Utf8(argument) + kPhotoSuffix;
        // The event carries the path of the photo file, not the image. A missing file fails
        // without using up a draw, with the same text as an unlucky one.
        if (Exists(name) && SimulationRandomValue() < 0.8f)
            s.SimPhotoLoaded.Raise(Text(FilePath(name)));
        else
            s.SimPhotoFailed.Raise(Text(kSimPhotoFailed));
        return;
    }
    case kLoadPlayers:
    {
        if (SimulationRandomValue() >= 0.8f)
        {
            s.SimPlayersFailed.Raise(Text(kSimPlayersFailed));
            return;
        }
        Ref<SocialRecordMap> players = LoadMap(kPlayersFile);
        Ref<SocialRecordList> found = New<SocialRecordList>();
        // The answer follows the order of the requested ids and leaves out null and unknown ones,
        // so it can be shorter than the request: A, X, B with X not in the file gives A, B. A null
        // array skips the loop and gives an empty list, which is still a success.
        for (int32_t index = 0; playerIds.GetObject() != nullptr && index < playerIds->Count(); ++index)
        {
            Ref<SocialRecord> record;
            if ((*playerIds)[index].GetObject() != nullptr && players->TryGetValue((*playerIds)[index], record))
                found->Add(record);
        }
        s.SimPlayersLoaded.Raise(found);
        return;
    }
    default:
        return;
    }
}

void SocialSimulator::DescribeClass(ambrel::ClassBuilder<SocialSimulator>& c)
{
    // The arguments belong to one pending operation, so they are marked as not serialized.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(SocialSimulator, argument, kRunTime)
        .VELTO_FIELD(SocialSimulator, playerIds, kRunTime)
        .StaticField("SimSignedIn", &s_Statics.SimSignedIn.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimSignInFailed", &s_Statics.SimSignInFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimSignedOut", &s_Statics.SimSignedOut.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimAchievementReported", &s_Statics.SimAchievementReported.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimAchievementFailed", &s_Statics.SimAchievementFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimScoreReported", &s_Statics.SimScoreReported.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimScoreFailed", &s_Statics.SimScoreFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimFriendsLoaded", &s_Statics.SimFriendsLoaded.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimFriendsFailed", &s_Statics.SimFriendsFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimPhotoLoaded", &s_Statics.SimPhotoLoaded.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimPhotoFailed", &s_Statics.SimPhotoFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimPlayersLoaded", &s_Statics.SimPlayersLoaded.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimPlayersFailed", &s_Statics.SimPlayersFailed.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimScoresLoaded", &s_Statics.SimScoresLoaded.m_Listeners, ambrel::kFieldPrivate)
        .StaticField("SimScoresFailed", &s_Statics.SimScoresFailed.m_Listeners, ambrel::kFieldPrivate)
        .VELTO_METHOD(SocialSimulator, Finish)
        .VELTO_METHOD(SocialSimulator, Run);
}
} // namespace tovanix
