/*
 * Connects the script-visible social classes with the engine's Game Center functions. A load or
 * report request first checks the cached sign-in flag of one shared local player, answers its
 * callback at once when that player is signed out, and otherwise passes the callback to a native
 * call. Static methods take the answers: descriptions, friends and users are gathered record by
 * record in shared buffers before the callback runs, while achievements and scores come as whole
 * arrays. Leaderboard results go through a wrapper object that writes into the script's own board.
 * The last function registers the types by name.
 */
#include "Scripts/VeltoEngine/SocialPlatforms.h"

#include <cstdio>
#include <string>

#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine::SocialPlatforms
{
namespace
{
// The text must end in a zero byte, because only the pointer is passed on, without a length.
Ref<System::String> Text(const char* text)
{
    return System::String::New(text);
}

// A null string becomes an empty one, so the text forms below can join fields without checking
// them. In those texts a null field and an empty field look the same.
std::string Utf8Of(const Ref<System::String>& text)
{
    return text.GetObject() != nullptr ? text->ToUtf8() : std::string();
}

const char* YesNo(bool value)
{
    return value ? "true" : "false";
}

// The date as year-month-day hours:minutes:seconds (proleptic Gregorian).
std::string DateText(const System::DateTime& date)
{
    // Ticks count from 0001-01-01. The division drops any part of a second, so the text shows
    // whole seconds only.
    const int64_t seconds = date.ticks / System::DateTime::kTicksPerSecond;
    // 719162 days lie between 0001-01-01 and 1970-01-01, so a date on the latter day gives 0 here.
    int64_t days = seconds / 86400 - 719162; // days since 1970-01-01
    const int64_t daySeconds = seconds % 86400;
    // Year, month and day from the day count (eras of 400 years from March).
    days += 719468;
    // An era is 146097 days, the length of 400 Gregorian years. Integer division truncates towards
    // zero, so a negative day count is first lowered by 146096 to round down instead, which keeps
    // dayOfEra within 0 to 146096. For 1970-01-01 days is now 719468, era is 4 and dayOfEra is
    // 135080.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out so that dividing by 365 gives whole years: one less per 1460 days,
    // one back per 36524 days, and one less on the last day of the era. Day 135080 gives 135080 -
    // 92 + 3 - 0 = 134991 and so year 369. Without the last term, day 146096 would come out as
    // year 400 instead of 399.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    // Years here begin on 1 March, which puts a leap day at the very end, where it cannot shift
    // the months before it. For the example: 135080 - (134685 + 92 - 3) = 306.
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months in a row from March span 153 days, so this linear formula finds the month
    // without a table: 0 is March and 11 is February. Day 306 gives 1532 / 153 = 10, which is
    // January.
    const int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    // Subtracts the days before the month and counts from 1: 306 - 1532 / 5 + 1 = 1.
    const int64_t day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    // Turns the March-based index into a calendar month: 0 becomes 3, 9 becomes 12 and 10 becomes
    // 1.
    const int64_t month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // January and February close the March-based year but belong to the next calendar year: 369 +
    // 4 * 400 + 1 = 1970.
    const int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // A date with a four-digit year needs 19 characters and the closing zero. snprintf cuts longer
    // text at the size of the buffer.
    char text[40];
    // The time of day is split from one count: 45296 seconds print as 12:34:56. The casts to long
    // long match %lld whatever type int64_t stands for on the platform.
    std::snprintf(text, sizeof(text), "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", static_cast<long long>(year),
                  static_cast<long long>(month), static_cast<long long>(day), static_cast<long long>(daySeconds / 3600),
                  static_cast<long long>(daySeconds / 60 % 60), static_cast<long long>(daySeconds % 60));
    return text;
}

// The message is wrapped in a script string and passed on as a plain object, the form in which
// Debug::LogAsMessage is called here.
void LogPlain(const std::string& message)
{
    Debug::LogAsMessage(Ref<System::Object>(System::String::New(message.c_str())));
}

// Seconds since 1970-01-01 00:00:00 as a date of unspecified kind (the UTC
// instant, not marked as such).
System::DateTime FromUnixSeconds(int64_t seconds)
{
    System::DateTime date;
    // Zero gives exactly kUnixEpochTicks, and a negative count gives a date before 1970.
    date.ticks = System::DateTime::kUnixEpochTicks + seconds * System::DateTime::kTicksPerSecond;
    return date;
}

// A null buffer or one of another length is replaced by a new array, and nothing is copied into
// it. A buffer of the same length comes back with its old elements still in place, so each stays
// visible until a setter overwrites that index.
template <typename T>
Ref<Array<T>> ResizedBuffer(const Ref<Array<T>>& buffer, int32_t size)
{
    // An answer of the same length keeps the array the script may hold.
    if (buffer.GetObject() != nullptr && buffer->get_Length() == size)
        return buffer;
    return Array<T>::New(size);
}

// The callback arrives as a plain object and has to be cast back to its delegate type before it
// can be called. When the cast yields null, as for a request made without a callback, nothing is
// called.
void InvokeSuccess(const Ref<System::Object>& callback, bool success)
{
    Ref<GameCenter::GameCenterPlatform::SuccessCallback> typed =
        Cast<GameCenter::GameCenterPlatform::SuccessCallback>(callback);
    if (typed.GetObject() != nullptr)
        typed->Invoke(success);
}

// A null text equals nothing, not even an empty expected text. The comparison is by UTF-8 bytes,
// so it is case-sensitive.
bool Utf8Equals(const Ref<System::String>& text, const char* expected)
{
    return text.GetObject() != nullptr && text->ToUtf8() == expected;
}

// These prefixes are joined to the method signature by the compiler's merging of adjacent string
// literals, so what follows them must be a literal too. They spell the full script-side class
// name, which has to stay in step with the names registered at the end.
#define VELTO_GC_PLATFORM "VeltoEngine.SocialPlatforms.GameCenter.GameCenterPlatform::"
#define VELTO_GC_BOARD "VeltoEngine.SocialPlatforms.GameCenter.GcLeaderboard::"

// Without a signed-in player, a request's callback gets an empty array at once.
template <typename T>
void AnswerEmpty(const Ref<System::Action<Ref<Array<T>>>>& callback)
{
    // The callback runs inside the request itself, before the request method returns to the
    // script. It gets an empty array and not null, so it can read the length without a check.
    if (callback.GetObject() != nullptr)
        callback->Invoke(Array<T>::New(0));
}

// The counterpart for requests whose callback takes a success flag. It too runs before the request
// returns.
void AnswerFalse(const Ref<System::Action<bool>>& callback)
{
    if (callback.GetObject() != nullptr)
        callback->Invoke(false);
}

// Asks the engine anew on each call. The authenticated field of the local player, in contrast, is
// a snapshot taken by the last PopulateLocalUser.
bool InternalAuthenticated()
{
    // The call object is a function-local static, built when control first passes here and reused
    // afterwards. The C++ signature in the template argument and the one in the text must agree,
    // as the compiler cannot compare them. The same pattern is used for the other native calls
    // below.
    static InternalCall<bool()> s_Call(VELTO_GC_PLATFORM "Internal_Authenticated()");
    return s_Call();
}
} // namespace

// ---- players, achievements, scores ----

void PlayerProfile::Ctor()
{
    displayName = Text("Player");
    // This id doubles as a marker: GetLocalPlayer takes an account that still carries it as one
    // not yet filled in from the engine.
    playerId = Text(kDefaultPlayerId);
    isFriend = false;
    presence = 3;
    image = New<Texture2D>(32, 32);
}

// The values are stored as given. A null name, id or picture stays null and is not replaced by the
// defaults of the other constructor.
void PlayerProfile::Ctor(Ref<System::String> name, Ref<System::String> id, bool friendFlag, int32_t state,
                         Ref<Texture2D> picture)
{
    displayName = name;
    playerId = id;
    isFriend = friendFlag;
    presence = state;
    image = picture;
}

void PlayerProfile::DescribeClass(ambrel::ClassBuilder<PlayerProfile>& c)
{
    using Default = void (PlayerProfile::*)();
    using Full = void (PlayerProfile::*)(Ref<System::String>, Ref<System::String>, bool, int32_t, Ref<Texture2D>);
    c.Implements<IPlayerProfile>()
        .Method<&PlayerProfile::get_userName>("get_userName", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&PlayerProfile::get_id>("get_id", ambrel::kMethodPublic | ambrel::kMethodVirtual);
    // Ctor is overloaded, so its address alone would be ambiguous; each cast selects one overload
    // by its parameter list. A changed constructor signature has to be changed here as well.
    c.Field("displayName", &PlayerProfile::displayName, ambrel::kFieldPrivate)
        .Field("playerId", &PlayerProfile::playerId, ambrel::kFieldPrivate)
        .Field("isFriend", &PlayerProfile::isFriend, ambrel::kFieldPrivate)
        .Field("presence", &PlayerProfile::presence, ambrel::kFieldPrivate)
        .Field("image", &PlayerProfile::image, ambrel::kFieldPrivate)
        .Constructor<static_cast<Default>(&PlayerProfile::Ctor)>()
        .Constructor<static_cast<Full>(&PlayerProfile::Ctor)>()
        .Method<&PlayerProfile::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

void PlayerAccount::Ctor()
{
    // The base constructor is called explicitly, and first, to set the default id and name.
    // Without it the account would lack the id that GetLocalPlayer compares against.
    PlayerProfile::Ctor();
    friends = Array<PlayerProfile>::New(0);
    authenticated = false;
    underage = false;
}

void PlayerAccount::Authenticate(Ref<Completion> callback)
{
    // Passes this account to the one shared platform, which Instance creates if there is none yet.
    // The outcome is written to the platform's own localPlayer, whichever account the call was
    // made on.
    ActiveSocialPlatform::Instance()->AuthenticatePlayer(this, callback);
}

void PlayerAccount::DescribeClass(ambrel::ClassBuilder<PlayerAccount>& c)
{
    c.Parent<PlayerProfile>()
        .Field("friends", &PlayerAccount::friends, ambrel::kFieldPrivate)
        .Field("authenticated", &PlayerAccount::authenticated, ambrel::kFieldPrivate)
        .Field("underage", &PlayerAccount::underage, ambrel::kFieldPrivate)
        .Implements<IPlayerAccount>()
        .Method<&PlayerAccount::Authenticate>("Authenticate", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Method<&PlayerAccount::get_authenticated>("get_authenticated", ambrel::kMethodPublic | ambrel::kMethodVirtual)
        .Constructor<&PlayerAccount::Ctor>()
        .Method<&PlayerAccount::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

// The shorter constructors pass their defaults along to the longest one, which alone assigns the
// fields. A new field therefore needs an assignment in one place only.
void AchievementState::Ctor()
{
    Ctor(Text(kPlaceholderId), 0.0);
}

void AchievementState::Ctor(Ref<System::String> achievementId, double percent)
{
    // Not completed, not hidden, and with a value-initialized date in place of a report time.
    Ctor(achievementId, percent, false, false, System::DateTime{});
}

void AchievementState::Ctor(Ref<System::String> achievementId, double percent, bool isCompleted, bool isHidden,
                            System::DateTime reported)
{
    id = achievementId;
    // Stored without a range check, and completed is not derived from it: 100 percent with
    // isCompleted false stays not completed.
    percentCompleted = percent;
    completed = isCompleted;
    hidden = isHidden;
    lastReportedDate = reported;
}

void AchievementState::DescribeClass(ambrel::ClassBuilder<AchievementState>& c)
{
    c.Field("completed", &AchievementState::completed, ambrel::kFieldPrivate)
        .Field("hidden", &AchievementState::hidden, ambrel::kFieldPrivate)
        .Field("lastReportedDate", &AchievementState::lastReportedDate, ambrel::kFieldPrivate)
        .Field("id", &AchievementState::id, ambrel::kFieldPrivate)
        .Field("percentCompleted", &AchievementState::percentCompleted, ambrel::kFieldPrivate)
        .Constructor<static_cast<void (AchievementState::*)()>(&AchievementState::Ctor)>()
        .Constructor<static_cast<void (AchievementState::*)(Ref<System::String>, double)>(&AchievementState::Ctor)>()
        .Constructor<static_cast<void (AchievementState::*)(Ref<System::String>, double, bool, bool, System::DateTime)>(
            &AchievementState::Ctor)>()
        .Method<&AchievementState::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

void AchievementInfo::Ctor(Ref<System::String> achievementId, Ref<System::String> achievementTitle,
                           Ref<Texture2D> picture, Ref<System::String> achieved, Ref<System::String> unachieved,
                           bool isHidden, int32_t worth)
{
    id = achievementId;
    title = achievementTitle;
    image = picture;
    achievedText = achieved;
    unachievedText = unachieved;
    hidden = isHidden;
    points = worth;
}

void AchievementInfo::DescribeClass(ambrel::ClassBuilder<AchievementInfo>& c)
{
    c.Field("title", &AchievementInfo::title, ambrel::kFieldPrivate)
        .Field("image", &AchievementInfo::image, ambrel::kFieldPrivate)
        .Field("achievedText", &AchievementInfo::achievedText, ambrel::kFieldPrivate)
        .Field("unachievedText", &AchievementInfo::unachievedText, ambrel::kFieldPrivate)
        .Field("hidden", &AchievementInfo::hidden, ambrel::kFieldPrivate)
        .Field("points", &AchievementInfo::points, ambrel::kFieldPrivate)
        .Field("id", &AchievementInfo::id, ambrel::kFieldPrivate)
        .Constructor<&AchievementInfo::Ctor>()
        .Method<&AchievementInfo::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

void ScoreEntry::Ctor(Ref<System::String> board, int64_t amount)
{
    // A score made by a script belongs to the default player id, is dated now, has an empty
    // formatted text and carries rank -1. Scores from the engine use the longer constructor and
    // bring their own values.
    Ctor(board, amount, Text(PlayerProfile::kDefaultPlayerId), System::DateTime::get_Now(), Text(""), -1);
}

void ScoreEntry::Ctor(Ref<System::String> board, int64_t amount, Ref<System::String> player, System::DateTime when,
                      Ref<System::String> formatted, int32_t position)
{
    boardId = board;
    value = amount;
    playerId = player;
    date = when;
    formattedValue = formatted;
    rank = position;
}

void ScoreEntry::DescribeClass(ambrel::ClassBuilder<ScoreEntry>& c)
{
    c.Field("date", &ScoreEntry::date, ambrel::kFieldPrivate)
        .Field("formattedValue", &ScoreEntry::formattedValue, ambrel::kFieldPrivate)
        .Field("playerId", &ScoreEntry::playerId, ambrel::kFieldPrivate)
        .Field("rank", &ScoreEntry::rank, ambrel::kFieldPrivate)
        .Field("boardId", &ScoreEntry::boardId, ambrel::kFieldPrivate)
        .Field("value", &ScoreEntry::value, ambrel::kFieldPrivate)
        .Constructor<static_cast<void (ScoreEntry::*)(Ref<System::String>, int64_t)>(&ScoreEntry::Ctor)>()
        .Constructor<static_cast<void (ScoreEntry::*)(Ref<System::String>, int64_t, Ref<System::String>,
                                                      System::DateTime, Ref<System::String>, int32_t)>(
            &ScoreEntry::Ctor)>()
        .Method<&ScoreEntry::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

// Fills each reference field with a placeholder or an empty array, so a board that was never
// loaded can be read and printed without null checks.
void GenericLeaderboard::Ctor()
{
    id = Text(kPlaceholderId);
    // The two numbers are from and count, so a new board asks for ten ranks starting at rank 1.
    range = ScoreRange{1, 10};
    userScope = 0;
    timeScope = 2;
    loading = false;
    // int64_t{0} gives the argument the exact type of the two-argument constructor; a bare 0 would
    // be an int.
    localPlayerScore = New<ScoreEntry>(Text(kPlaceholderId), int64_t{0});
    maxRange = 0;
    scores = Array<ScoreEntry>::New(0);
    title = Text(kPlaceholderId);
    // An empty filter means that no user ids were chosen. LoadLeaderboard turns it into null for
    // the native call.
    userFilter = Array<System::String>::New(0);
}

void GenericLeaderboard::DescribeClass(ambrel::ClassBuilder<GenericLeaderboard>& c)
{
    c.Field("loading", &GenericLeaderboard::loading, ambrel::kFieldPrivate)
        .Field("localPlayerScore", &GenericLeaderboard::localPlayerScore, ambrel::kFieldPrivate)
        .Field("maxRange", &GenericLeaderboard::maxRange, ambrel::kFieldPrivate)
        .Field("scores", &GenericLeaderboard::scores, ambrel::kFieldPrivate)
        .Field("title", &GenericLeaderboard::title, ambrel::kFieldPrivate)
        .Field("userFilter", &GenericLeaderboard::userFilter, ambrel::kFieldPrivate)
        .Field("id", &GenericLeaderboard::id, ambrel::kFieldPrivate)
        .Field("userScope", &GenericLeaderboard::userScope, ambrel::kFieldPrivate)
        .Field("range", &GenericLeaderboard::range, ambrel::kFieldPrivate)
        .Field("timeScope", &GenericLeaderboard::timeScope, ambrel::kFieldPrivate)
        .Constructor<&GenericLeaderboard::Ctor>()
        .Method<&GenericLeaderboard::ToString>("ToString", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

// ---- text forms ----

Ref<System::String> PlayerProfile::ToString()
{
    // The joined string is a temporary that lives until the end of the full expression, so the
    // pointer from c_str stays valid while Text reads it. Default values would print "friend
    // false, presence 3" at the end.
    return Text(("player " + Utf8Of(playerId) + " (" + Utf8Of(displayName) + "), friend " + YesNo(isFriend) +
                 ", presence " + std::to_string(presence))
                    .c_str());
}

Ref<System::String> PlayerAccount::ToString()
{
    // The qualified call runs the base version directly. An unqualified ToString would call this
    // same method again without end. A null friends array counts as 0 friends.
    return Text((PlayerProfile::ToString()->ToUtf8() + ", signed in " + YesNo(authenticated) + ", underage " +
                 YesNo(underage) + ", " + std::to_string(friends.GetObject() != nullptr ? friends->get_Length() : 0) +
                 " friends")
                    .c_str());
}

Ref<System::String> AchievementState::ToString()
{
    // std::to_string writes a double with six decimals, so 12.5 appears as "12.500000%".
    return Text(("achievement " + Utf8Of(id) + ": " + std::to_string(percentCompleted) + "%, completed " +
                 YesNo(completed) + ", hidden " + YesNo(hidden) + ", reported " + DateText(lastReportedDate))
                    .c_str());
}

Ref<System::String> AchievementInfo::ToString()
{
    return Text(("achievement " + Utf8Of(id) + " \"" + Utf8Of(title) + "\": " + Utf8Of(achievedText) + " / " +
                 Utf8Of(unachievedText) + ", " + std::to_string(points) + " points, hidden " + YesNo(hidden))
                    .c_str());
}

Ref<System::String> ScoreEntry::ToString()
{
    // The raw value is printed, not formattedValue, so two entries that differ only in their
    // formatted text print alike.
    return Text(("score " + std::to_string(value) + " on " + Utf8Of(boardId) + " by " + Utf8Of(playerId) + ", rank " +
                 std::to_string(rank) + ", " + DateText(date))
                    .c_str());
}

Ref<System::String> GenericLeaderboard::ToString()
{
    // The range is shown as start and count, not as first and last rank: from 1, count 10 and
    // maxRange 250 print as "ranks 1+10 of 250". Null arrays count as 0.
    return Text(("board " + Utf8Of(id) + " \"" + Utf8Of(title) + "\", loading " + YesNo(loading) + ", ranks " +
                 std::to_string(range.from) + "+" + std::to_string(range.count) + " of " + std::to_string(maxRange) +
                 ", " + std::to_string(scores.GetObject() != nullptr ? scores->get_Length() : 0) +
                 " scores, user scope " + std::to_string(userScope) + ", time scope " + std::to_string(timeScope) +
                 ", " + std::to_string(userFilter.GetObject() != nullptr ? userFilter->get_Length() : 0) +
                 " filtered ids")
                    .c_str());
}

namespace GameCenter
{
// ---- records ----

Ref<PlayerProfile> GcUserProfileData::ToProfile() const
{
    // Only a flag of exactly 1 marks a friend; 2 would not. The record carries no presence, so
    // each profile gets 3, the same value as in the default constructor.
    return New<PlayerProfile>(displayName, playerId, friendFlag == 1, 3, image);
}

void GcUserProfileData::StoreInto(const Ref<Array<PlayerProfile>>& profiles, int32_t index) const
{
    // A null array is tested first, since get_Length may be asked only of an array that exists.
    // Valid indexes run from 0 to length - 1; any other record is logged and dropped, and the rest
    // of the batch is unaffected.
    if (profiles.GetObject() == nullptr || index < 0 || index >= profiles->get_Length())
    {
        LogPlain("Social: a player profile for index " + std::to_string(index) + " lies outside the " +
                 std::to_string(profiles.GetObject() != nullptr ? profiles->get_Length() : 0) +
                 " profiles received; it is dropped");
        return;
    }
    (*profiles)[index] = ToProfile();
}

Ref<AchievementInfo> GcAchievementDescriptionData::ToInfo() const
{
    // Any nonzero m_Hidden counts as hidden, unlike the friend flag of a profile, which must be
    // exactly 1.
    return New<AchievementInfo>(m_Id, m_Title, m_Image, m_AchievedText, m_UnachievedText, m_Hidden != 0, m_Points);
}

Ref<AchievementState> GcAchievementData::ToState() const
{
    // The flags are turned into bool by a test against zero, and the report time from Unix seconds
    // into a date. A report time of 0 therefore becomes 1970-01-01.
    return New<AchievementState>(m_Id, m_Percent, m_Completed != 0, m_Hidden != 0, FromUnixSeconds(m_LastReported));
}

Ref<ScoreEntry> GcScoreData::ToEntry() const
{
    // The 64-bit score arrives in two halves of 32 bits. They are joined as unsigned values, so a
    // negative high half is not shifted as a signed number, and the sign comes back in the final
    // cast. High 1 with low 5 gives 4294967301; high -1 with low 4294967291 gives -5.
    const uint64_t bits = (static_cast<uint64_t>(static_cast<uint32_t>(m_ValueHigh)) << 32) | m_ValueLow;
    return New<ScoreEntry>(m_Board, static_cast<int64_t>(bits), m_PlayerId, FromUnixSeconds(m_Date), m_FormattedText,
                           m_Rank);
}

// ---- leaderboard loads ----

void GcLeaderboard::Ctor(Ref<GenericLeaderboard> board)
{
    // Keeps a reference to the script's board and does not copy it, so the setters below change
    // the object the script holds.
    m_GenericLeaderboard = board;
}

void GcLeaderboard::Internal_LoadScores(Ref<System::String> board, int32_t from, int32_t count,
                                        Ref<Array<System::String>> userIds, int32_t userScope, int32_t timeScope,
                                        Ref<System::Object> callback)
{
    // The signature text lists only the declared parameters, while the C++ signature starts with
    // one more pointer for the instance. Both lists must keep the same order after it.
    static InternalCall<void(System::Object*, System::String*, int32_t, int32_t, Array<System::String>*, int32_t,
                             int32_t, System::Object*)>
        s_Call(VELTO_GC_BOARD "Internal_LoadScores(System.String,System.Int32,System.Int32,System.String[],"
                              "System.Int32,System.Int32,System.Object)");
    s_Call(this, board.Get(), from, count, userIds.Get(), userScope, timeScope, callback.Get());
}

bool GcLeaderboard::Loading()
{
    static InternalCall<bool(System::Object*)> s_Call(VELTO_GC_BOARD "Loading()");
    return s_Call(this);
}

void GcLeaderboard::Dispose()
{
    static InternalCall<void(System::Object*)> s_Call(VELTO_GC_BOARD "Dispose()");
    s_Call(this);
}

void GcLeaderboard::Finalize()
{
    // A wrapper whose load never started holds nothing native.
    if (m_InternalLeaderboard != nullptr)
        Dispose();
}

// Replaces the whole score list of the board. A null record array gives an empty list, not null,
// and a wrapper without a board ignores the records.
void GcLeaderboard::SetScores(Ref<Array<GcScoreData>> records)
{
    if (m_GenericLeaderboard.GetObject() == nullptr)
        return;
    const int32_t count = records.GetObject() != nullptr ? records->get_Length() : 0;
    // The new array is filled completely before it is assigned, so the board's scores field never
    // points to a partly filled list.
    Ref<Array<ScoreEntry>> entries = Array<ScoreEntry>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*entries)[i] = (*records)[i].ToEntry();
    m_GenericLeaderboard->scores = entries;
}

void GcLeaderboard::SetLocalScore(GcScoreData record)
{
    // The setters of this class skip a missing board silently, so an answer for a wrapper made
    // without one does nothing.
    if (m_GenericLeaderboard.GetObject() != nullptr)
        m_GenericLeaderboard->localPlayerScore = record.ToEntry();
}

void GcLeaderboard::SetMaxRange(uint32_t value)
{
    if (m_GenericLeaderboard.GetObject() != nullptr)
        m_GenericLeaderboard->maxRange = value;
}

void GcLeaderboard::SetTitle(Ref<System::String> text)
{
    if (m_GenericLeaderboard.GetObject() != nullptr)
        m_GenericLeaderboard->title = text;
}

void GcLeaderboard::DescribeClass(ambrel::ClassBuilder<GcLeaderboard>& c)
{
    // The setters are registered as private and under exact names. Renaming one in C++ does not
    // change the text, which must stay as the caller expects it.
    c.Field("m_InternalLeaderboard", &GcLeaderboard::m_InternalLeaderboard, ambrel::kFieldPrivate)
        .Field("m_GenericLeaderboard", &GcLeaderboard::m_GenericLeaderboard, ambrel::kFieldPrivate)
        .Constructor<&GcLeaderboard::Ctor>()
        .Method<&GcLeaderboard::Internal_LoadScores>("Internal_LoadScores", ambrel::kMethodPrivate)
        .Method<&GcLeaderboard::Loading>("Loading")
        .Method<&GcLeaderboard::Dispose>("Dispose")
        .Method<&GcLeaderboard::Wraps>("Wraps")
        .Method<&GcLeaderboard::SetScores>("SetScores", ambrel::kMethodPrivate)
        .Method<&GcLeaderboard::SetLocalScore>("SetLocalScore", ambrel::kMethodPrivate)
        .Method<&GcLeaderboard::SetMaxRange>("SetMaxRange", ambrel::kMethodPrivate)
        .Method<&GcLeaderboard::SetTitle>("SetTitle", ambrel::kMethodPrivate)
        .Finalizer<&GcLeaderboard::Finalize>();
}

// ---- the platform ----

Ref<PlayerAccount> GameCenterPlatform::GetLocalPlayer()
{
    if (Statics<GameCenterPlatform>().localPlayer.GetObject() == nullptr)
        Statics<GameCenterPlatform>().localPlayer = New<PlayerAccount>();
    Ref<PlayerAccount> player = Statics<GameCenterPlatform>().localPlayer;
    // Refreshes only while the engine reports a sign-in and the account still has the default id.
    // Once a real id is stored, later calls return the account without reading the details again.
    // An account asked for before the sign-in is thus filled in by the first call after it.
    if (InternalAuthenticated() && Utf8Equals(player->playerId, PlayerProfile::kDefaultPlayerId))
        PopulateLocalUser();
    return Statics<GameCenterPlatform>().localPlayer;
}

// The callback is stored before the native call starts, so it is in place even if the answer
// arrives during that call. There is a single slot: a second request before the answer replaces
// the first callback.
void GameCenterPlatform::AuthenticatePlayerWithError(Ref<PlayerAccount>, Ref<AuthenticateCallback> callback)
{
    Statics<GameCenterPlatform>().authenticateCallback = callback;
    static InternalCall<void()> s_Call(VELTO_GC_PLATFORM "Internal_Authenticate()");
    s_Call();
}

// The interface overloads only cast to the concrete account type and forward. The type of the
// callback selects the overload.
void GameCenterPlatform::Authenticate(Ref<IPlayerAccount> player, Ref<SuccessCallback> callback)
{
    AuthenticatePlayer(Cast<PlayerAccount>(player), callback);
}

void GameCenterPlatform::Authenticate(Ref<IPlayerAccount> player, Ref<AuthenticateCallback> callback)
{
    AuthenticatePlayerWithError(Cast<PlayerAccount>(player), callback);
}

void GameCenterPlatform::AuthenticatePlayer(Ref<PlayerAccount> player, Ref<SuccessCallback> callback)
{
    // The native answer carries a success flag and an error text, so the simpler callback is
    // wrapped in one that drops the text. The lambda captures the reference by value because the
    // answer may come after this method has returned and its parameter is gone.
    AuthenticatePlayerWithError(player, AuthenticateCallback::FromLambda(
                                            [callback](bool success, Ref<System::String>)
                                            {
                                                if (callback.GetObject() != nullptr)
                                                    callback->Invoke(success);
                                            }));
}

// Reads the stored flag, not the engine's current state, but goes through GetLocalPlayer, which
// may first fill a fresh account. Callers must stop when it answers false, and have to answer
// their own callback, since this method only logs.
bool GameCenterPlatform::VerifyAuthenticated()
{
    if (GetLocalPlayer()->authenticated)
        return true;
    LogPlain("Social: the local player is not signed in; the request is answered at once");
    return false;
}

void GameCenterPlatform::LoadFriendsOf(Ref<PlayerAccount>, Ref<SuccessCallback> callback)
{
    if (!VerifyAuthenticated())
        return AnswerFalse(callback);
    static InternalCall<void(System::Object*)> s_Call(VELTO_GC_PLATFORM "Internal_LoadFriends(System.Object)");
    // The callback itself travels through the native call as an untyped object.
    // TriggerFriendsCallbackWrapper takes one in that form, casts it back and invokes it.
    s_Call(callback.Get());
}

void GameCenterPlatform::LoadDescriptions(Ref<DescriptionsCallback> callback)
{
    // Answers with an empty array here and does not touch descriptionCache, so descriptions from
    // an earlier load remain in it.
    if (!VerifyAuthenticated())
        return AnswerEmpty(callback);
    static InternalCall<void(System::Object*)> s_Call(VELTO_GC_PLATFORM
                                                      "Internal_LoadAchievementDescriptions(System.Object)");
    s_Call(callback.Get());
}

void GameCenterPlatform::ReportAchievementProgress(Ref<System::String> id, double percent,
                                                   Ref<SuccessCallback> callback)
{
    if (!VerifyAuthenticated())
        return AnswerFalse(callback);
    static InternalCall<void(System::String*, double, System::Object*)> s_Call(
        VELTO_GC_PLATFORM "Internal_ReportProgress(System.String,System.Double,System.Object)");
    // The percentage is passed on unchanged, neither rounded nor limited to 0 to 100.
    s_Call(id.Get(), percent, callback.Get());
}

void GameCenterPlatform::LoadAchievementStates(Ref<StatesCallback> callback)
{
    if (!VerifyAuthenticated())
        return AnswerEmpty(callback);
    static InternalCall<void(System::Object*)> s_Call(VELTO_GC_PLATFORM "Internal_LoadAchievements(System.Object)");
    s_Call(callback.Get());
}

void GameCenterPlatform::ReportScoreValue(int64_t value, Ref<System::String> board, Ref<SuccessCallback> callback)
{
    if (!VerifyAuthenticated())
        return AnswerFalse(callback);
    static InternalCall<void(int64_t, System::String*, System::Object*)> s_Call(
        VELTO_GC_PLATFORM "Internal_ReportScore(System.Int64,System.String,System.Object)");
    // The score goes out as one 64-bit number, while scores that come back in GcScoreData are
    // split into two halves.
    s_Call(value, board.Get(), callback.Get());
}

void GameCenterPlatform::LoadScoresOf(Ref<System::String> board, Ref<ScoresCallback> callback)
{
    if (!VerifyAuthenticated())
        return AnswerEmpty(callback);
    static InternalCall<void(System::String*, System::Object*)> s_Call(
        VELTO_GC_PLATFORM "Internal_LoadScores(System.String,System.Object)");
    s_Call(board.Get(), callback.Get());
}

void GameCenterPlatform::LoadLeaderboard(Ref<System::Object> board, Ref<SuccessCallback> callback)
{
    if (!VerifyAuthenticated())
        return AnswerFalse(callback);
    Ref<GenericLeaderboard> generic = Cast<GenericLeaderboard>(board);
    // The wrapper ties the native load to this board, so the setters of GcLeaderboard know where
    // to put the results.
    Ref<GcLeaderboard> load = New<GcLeaderboard>(generic);
    auto& loads = Statics<GameCenterPlatform>().leaderboardLoads;
    // The static constructor already creates the list; this covers the case where the field is
    // null.
    if (loads.GetObject() == nullptr)
        loads = New<System::Collections::Generic::List<GcLeaderboard>>();
    // Added before the load starts. The static list keeps the wrapper reachable after this method
    // returns, so that its finalizer does not dispose the native load while it runs, and so that
    // IsLeaderboardLoading can find it.
    loads->Add(load);
    Ref<Array<System::String>> filter = generic->userFilter;
    // An empty filter is passed as null. Only the local reference changes; the board keeps its
    // empty array.
    if (filter.GetObject() != nullptr && filter->get_Length() == 0)
        filter = nullptr;
    load->Internal_LoadScores(generic->id, generic->range.from, generic->range.count, filter, generic->userScope,
                              generic->timeScope, callback);
}

bool GameCenterPlatform::IsLeaderboardLoading(Ref<System::Object> board)
{
    // A signed-out player has no load to report, so the answer is false, the same as for a board
    // that was never loaded.
    if (!VerifyAuthenticated())
        return false;
    Ref<System::Collections::Generic::List<GcLeaderboard>> loads = Statics<GameCenterPlatform>().leaderboardLoads;
    if (loads.GetObject() == nullptr)
        return false;
    for (int32_t i = 0; i < loads->get_Count(); ++i)
    {
        Ref<GcLeaderboard> load = loads->get_Item(i);
        // The scan goes in the order in which the loads were added and stops at the first one that
        // wraps the board; that wrapper alone decides the answer.
        if (load->Wraps(Cast<GenericLeaderboard>(board)))
            return load->Loading();
    }
    return false;
}

void GameCenterPlatform::ShowAchievementsScreen()
{
    // There is no callback to answer here, so a signed-out request leaves only the log line of
    // VerifyAuthenticated.
    if (!VerifyAuthenticated())
        return;
    static InternalCall<void()> s_Call(VELTO_GC_PLATFORM "Internal_ShowAchievementsUI()");
    s_Call();
}

void GameCenterPlatform::ShowLeaderboardScreen()
{
    if (!VerifyAuthenticated())
        return;
    static InternalCall<void()> s_Call(VELTO_GC_PLATFORM "Internal_ShowLeaderboardUI()");
    s_Call();
}

void GameCenterPlatform::LoadProfiles(Ref<Array<System::String>> ids, Ref<ProfilesCallback> callback)
{
    if (!VerifyAuthenticated())
        return AnswerEmpty(callback);
    static InternalCall<void(Array<System::String>*, System::Object*)> s_Call(
        VELTO_GC_PLATFORM "Internal_LoadUsers(System.String[],System.Object)");
    s_Call(ids.Get(), callback.Get());
}

Ref<GenericLeaderboard> GameCenterPlatform::NewLeaderboard()
{
    // Each call gives a new board with placeholder values. It is not added to leaderboardLoads
    // until LoadLeaderboard is called with it.
    return New<GenericLeaderboard>();
}

Ref<AchievementState> GameCenterPlatform::NewAchievement()
{
    return New<AchievementState>();
}

// Does not check the sign-in; the engine is asked directly. The native call takes no callback
// argument, so the callback waits in a static slot that has to be filled before the call. Passing
// null clears a callback left from an earlier reset.
void GameCenterPlatform::ResetAchievements(Ref<SuccessCallback> callback)
{
    Statics<GameCenterPlatform>().resetCallback = callback;
    static InternalCall<void()> s_Call(VELTO_GC_PLATFORM "Internal_ResetAllAchievements()");
    s_Call();
}

void GameCenterPlatform::ShowCompletionBanner(bool value)
{
    static InternalCall<void(bool)> s_Call(VELTO_GC_PLATFORM "Internal_ShowDefaultAchievementBanner(System.Boolean)");
    s_Call(value);
}

// Goes straight to the engine without the sign-in check that ShowLeaderboardScreen makes. The
// board id and time scope are passed on unchecked.
void GameCenterPlatform::ShowLeaderboardScreenFor(Ref<System::String> board, int32_t timeScope)
{
    static InternalCall<void(System::String*, int32_t)> s_Call(
        VELTO_GC_PLATFORM "Internal_ShowSpecificLeaderboardUI(System.String,System.Int32)");
    s_Call(board.Get(), timeScope);
}

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result, Ref<System::String> error)
{
    // Runs first, and even without a callback, so the local player already shows the new state
    // when the callback reads it. After a failed sign-in it also updates the authenticated flag.
    PopulateLocalUser();
    // The local reference keeps the callback alive once the slot has been cleared.
    Ref<AuthenticateCallback> callback = Statics<GameCenterPlatform>().authenticateCallback;
    if (callback.GetObject() == nullptr)
        return;
    // Cleared before the call: the callback may start a new authentication.
    Statics<GameCenterPlatform>().authenticateCallback = nullptr;
    // Only a result of exactly 1 counts as success. The error text is passed on as it came,
    // whatever the result.
    callback->Invoke(result == 1, error);
}

void GameCenterPlatform::PopulateLocalUser()
{
    static InternalCall<System::String*()> s_UserName(VELTO_GC_PLATFORM "Internal_UserName()");
    static InternalCall<System::String*()> s_UserId(VELTO_GC_PLATFORM "Internal_UserID()");
    static InternalCall<bool()> s_Underage(VELTO_GC_PLATFORM "Internal_Underage()");
    static InternalCall<Texture2D*()> s_UserImage(VELTO_GC_PLATFORM "Internal_UserImage()");
    // The account is created here and not through GetLocalPlayer, because that method calls this
    // one while the id is still the default, and the two could then call each other without end.
    if (Statics<GameCenterPlatform>().localPlayer.GetObject() == nullptr)
        Statics<GameCenterPlatform>().localPlayer = New<PlayerAccount>();
    Ref<PlayerAccount> player = Statics<GameCenterPlatform>().localPlayer;
    // The existing object is updated in place, so a script that already holds the account sees the
    // new values. The friends list, the friend flag and the presence are left as they were.
    player->authenticated = InternalAuthenticated();
    player->displayName = s_UserName();
    player->playerId = s_UserId();
    player->underage = s_Underage();
    player->image = s_UserImage();
}

// Comes first in a description load: it sizes the cache, then descriptions and images are stored
// by index, and the trigger method hands the array over. Descriptions must precede their images,
// since an image needs an existing entry.
void GameCenterPlatform::ClearAchievementDescriptions(int32_t size)
{
    Statics<GameCenterPlatform>().descriptionCache =
        ResizedBuffer(Statics<GameCenterPlatform>().descriptionCache, size);
}

void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
{
    // Works on whatever array ClearAchievementDescriptions left. Before the first such call that
    // is the empty array from the static constructor, in which no index is valid.
    Ref<Array<AchievementInfo>> cache = Statics<GameCenterPlatform>().descriptionCache;
    Ref<AchievementInfo> info = data.ToInfo();
    // Outside the array: the runtime's index error.
    (*cache)[index] = info;
}

void GameCenterPlatform::SetAchievementDescriptionImage(Ref<Texture2D> texture, int32_t index)
{
    Ref<Array<AchievementInfo>> cache = Statics<GameCenterPlatform>().descriptionCache;
    const int32_t length = cache.GetObject() != nullptr ? cache->get_Length() : 0;
    // The tests run from left to right, so the element is read only after the index is known to be
    // in range. An entry that is still null has nothing to attach an image to and is treated like
    // a bad index.
    if (index < 0 || index >= length || (*cache)[index].GetObject() == nullptr)
    {
        LogPlain("Social: an achievement image for index " + std::to_string(index) + " has no description among " +
                 std::to_string(length) + "; it is dropped");
        return;
    }
    (*cache)[index]->image = texture;
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback(Ref<System::Object> callback)
{
    Ref<DescriptionsCallback> typed = Cast<DescriptionsCallback>(callback);
    Ref<Array<AchievementInfo>> cache = Statics<GameCenterPlatform>().descriptionCache;
    if (typed.GetObject() == nullptr || cache.GetObject() == nullptr)
        return;
    // An empty result is only logged; the callback still runs, so a script waiting for the answer
    // is not left hanging.
    if (cache->get_Length() == 0)
        LogPlain("Social: no achievement descriptions were received");
    // The script receives the cache array itself, not a copy. A later load of the same size writes
    // into that array, while one of another size leaves it alone and starts a new one.
    typed->Invoke(cache);
}

void GameCenterPlatform::ClearFriends(int32_t size)
{
    Statics<GameCenterPlatform>().friendsBuffer = ResizedBuffer(Statics<GameCenterPlatform>().friendsBuffer, size);
}

void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t index)
{
    // An index outside the buffer is logged and dropped by StoreInto, whereas
    // SetAchievementDescription raises an error for it.
    data.StoreInto(Statics<GameCenterPlatform>().friendsBuffer, index);
}

void GameCenterPlatform::SetFriendImage(Ref<Texture2D> texture, int32_t index)
{
    SafeSetUserImage(Statics<GameCenterPlatform>().friendsBuffer, texture, index);
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(Ref<System::Object> callback, int32_t result)
{
    // The friends list is stored on the local player before the callback runs, so the callback can
    // already read it there. This happens whatever the result says. The account and friendsBuffer
    // then share one array.
    Ref<Array<PlayerProfile>> friends = Statics<GameCenterPlatform>().friendsBuffer;
    if (friends.GetObject() != nullptr)
    {
        // The account may not exist yet when the answer arrives, so it is created on demand here
        // as well.
        if (Statics<GameCenterPlatform>().localPlayer.GetObject() == nullptr)
            Statics<GameCenterPlatform>().localPlayer = New<PlayerAccount>();
        Statics<GameCenterPlatform>().localPlayer->friends = friends;
    }
    InvokeSuccess(callback, result == 1);
}

void GameCenterPlatform::ClearUsers(int32_t size)
{
    // Users and friends have separate buffers, so loading profiles by id does not disturb the
    // friends list of the local player.
    Statics<GameCenterPlatform>().usersBuffer = ResizedBuffer(Statics<GameCenterPlatform>().usersBuffer, size);
}

void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t index)
{
    data.StoreInto(Statics<GameCenterPlatform>().usersBuffer, index);
}

void GameCenterPlatform::SetUserImage(Ref<Texture2D> texture, int32_t index)
{
    SafeSetUserImage(Statics<GameCenterPlatform>().usersBuffer, texture, index);
}

// There is no success flag in this answer: the callback always gets usersBuffer itself, with
// whatever profiles have been stored. Entries that were dropped or never set in a new buffer are
// null.
void GameCenterPlatform::TriggerUsersCallbackWrapper(Ref<System::Object> callback)
{
    Ref<ProfilesCallback> typed = Cast<ProfilesCallback>(callback);
    if (typed.GetObject() != nullptr)
        typed->Invoke(Statics<GameCenterPlatform>().usersBuffer);
}

void GameCenterPlatform::SafeSetUserImage(Ref<Array<PlayerProfile>> buffer, Ref<Texture2D> texture, int32_t index)
{
    const int32_t length = buffer.GetObject() != nullptr ? buffer->get_Length() : 0;
    // Shared by friends and users. A null buffer counts as length 0, so it fails the range test
    // before any element is read; a slot without a profile is refused too.
    if (index < 0 || index >= length || (*buffer)[index].GetObject() == nullptr)
    {
        LogPlain("Social: a player image for index " + std::to_string(index) + " has no profile among " +
                 std::to_string(length));
        LogPlain("Social: the player image is dropped");
        return;
    }
    (*buffer)[index]->image = texture;
}

// The records arrive together in one array, so no shared buffer is involved and each callback gets
// an array of its own. Without a usable callback nothing is converted.
void GameCenterPlatform::AchievementCallbackWrapper(Ref<System::Object> callback, Ref<Array<GcAchievementData>> result)
{
    Ref<StatesCallback> typed = Cast<StatesCallback>(callback);
    if (typed.GetObject() == nullptr)
        return;
    // Null and empty results are treated alike: the script gets an array of length 0, never null.
    const int32_t count = result.GetObject() != nullptr ? result->get_Length() : 0;
    if (count == 0)
        LogPlain("Social: no achievements were received");
    Ref<Array<AchievementState>> states = Array<AchievementState>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*states)[i] = (*result)[i].ToState();
    typed->Invoke(states);
}

void GameCenterPlatform::ScoreLoaderCallbackWrapper(Ref<System::Object> callback, Ref<Array<GcScoreData>> result)
{
    Ref<ScoresCallback> typed = Cast<ScoresCallback>(callback);
    if (typed.GetObject() == nullptr)
        return;
    const int32_t count = result.GetObject() != nullptr ? result->get_Length() : 0;
    // Unlike GcLeaderboard::SetScores, which writes into a board, this converts the records for
    // the callback alone and stores nothing on the platform.
    Ref<Array<ScoreEntry>> entries = Array<ScoreEntry>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*entries)[i] = (*result)[i].ToEntry();
    typed->Invoke(entries);
}

// This and the next two wrappers do the same work but are registered under separate names, one for
// each kind of request.
void GameCenterPlatform::ProgressCallbackWrapper(Ref<System::Object> callback, bool success)
{
    InvokeSuccess(callback, success);
}

void GameCenterPlatform::ScoreCallbackWrapper(Ref<System::Object> callback, bool success)
{
    InvokeSuccess(callback, success);
}

void GameCenterPlatform::LeaderboardCallbackWrapper(Ref<System::Object> callback, bool success)
{
    InvokeSuccess(callback, success);
}

void GameCenterPlatform::TriggerResetAchievementCallback(bool result)
{
    // The slot is not cleared afterwards, unlike authenticateCallback, so the callback stays
    // stored until the next ResetAchievements replaces it.
    Ref<SuccessCallback> callback = Statics<GameCenterPlatform>().resetCallback;
    if (callback.GetObject() != nullptr)
        callback->Invoke(result);
}

void GameCenterPlatform::DescribeClass(ambrel::ClassBuilder<GameCenterPlatform>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    using AuthenticateSuccess = void (GameCenterPlatform::*)(Ref<IPlayerAccount>, Ref<SuccessCallback>);
    using AuthenticateWithError = void (GameCenterPlatform::*)(Ref<IPlayerAccount>, Ref<AuthenticateCallback>);
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    // Authenticate is registered twice under one name. The two entries differ only in the callback
    // type, and the casts pick the matching C++ overload.
    c.Implements<ISocialService>()
        .Method<&GameCenterPlatform::get_localUser>("get_localUser", kVirtual)
        .Method<static_cast<AuthenticateSuccess>(&GameCenterPlatform::Authenticate)>("Authenticate", kVirtual)
        .Method<static_cast<AuthenticateWithError>(&GameCenterPlatform::Authenticate)>("Authenticate", kVirtual);
    // Static fields are registered by the address of their member in s_Statics, so that storage
    // has to stay where it is.
    c.StaticField("authenticateCallback", &s_Statics.authenticateCallback, ambrel::kFieldPrivate)
        .StaticField("descriptionCache", &s_Statics.descriptionCache, ambrel::kFieldPrivate)
        .StaticField("friendsBuffer", &s_Statics.friendsBuffer, ambrel::kFieldPrivate)
        .StaticField("usersBuffer", &s_Statics.usersBuffer, ambrel::kFieldPrivate)
        .StaticField("resetCallback", &s_Statics.resetCallback, ambrel::kFieldPrivate)
        .StaticField("localPlayer", &s_Statics.localPlayer, ambrel::kFieldPrivate)
        .StaticField("leaderboardLoads", &s_Statics.leaderboardLoads, ambrel::kFieldPrivate)
        .StaticConstructor<&GameCenterPlatform::StaticConstructor>()
        .Method<&GameCenterPlatform::GetLocalPlayer>("GetLocalPlayer")
        .Method<&GameCenterPlatform::AuthenticatePlayerWithError>("AuthenticatePlayerWithError")
        .Method<&GameCenterPlatform::AuthenticatePlayer>("AuthenticatePlayer")
        .Method<&GameCenterPlatform::VerifyAuthenticated>("VerifyAuthenticated", ambrel::kMethodPrivate)
        .Method<&GameCenterPlatform::LoadFriendsOf>("LoadFriendsOf")
        .Method<&GameCenterPlatform::LoadDescriptions>("LoadDescriptions")
        .Method<&GameCenterPlatform::ReportAchievementProgress>("ReportAchievementProgress")
        .Method<&GameCenterPlatform::LoadAchievementStates>("LoadAchievementStates")
        .Method<&GameCenterPlatform::ReportScoreValue>("ReportScoreValue")
        .Method<&GameCenterPlatform::LoadScoresOf>("LoadScoresOf")
        .Method<&GameCenterPlatform::LoadLeaderboard>("LoadLeaderboard")
        .Method<&GameCenterPlatform::IsLeaderboardLoading>("IsLeaderboardLoading")
        .Method<&GameCenterPlatform::ShowAchievementsScreen>("ShowAchievementsScreen")
        .Method<&GameCenterPlatform::ShowLeaderboardScreen>("ShowLeaderboardScreen")
        .Method<&GameCenterPlatform::LoadProfiles>("LoadProfiles")
        .Method<&GameCenterPlatform::NewLeaderboard>("NewLeaderboard")
        .Method<&GameCenterPlatform::NewAchievement>("NewAchievement")
        .Method<&GameCenterPlatform::ResetAchievements>("ResetAchievements", ambrel::kMethodStatic)
        .Method<&GameCenterPlatform::ShowCompletionBanner>("ShowCompletionBanner", ambrel::kMethodStatic)
        .Method<&GameCenterPlatform::ShowLeaderboardScreenFor>("ShowLeaderboardScreenFor", ambrel::kMethodStatic)
        .Method<&GameCenterPlatform::AuthenticateCallbackWrapper>("AuthenticateCallbackWrapper", kStatic)
        .Method<&GameCenterPlatform::PopulateLocalUser>("PopulateLocalUser", kStatic)
        .Method<&GameCenterPlatform::ClearAchievementDescriptions>("ClearAchievementDescriptions", kStatic)
        .Method<&GameCenterPlatform::SetAchievementDescription>("SetAchievementDescription", kStatic)
        .Method<&GameCenterPlatform::SetAchievementDescriptionImage>("SetAchievementDescriptionImage", kStatic)
        .Method<&GameCenterPlatform::TriggerAchievementDescriptionCallback>("TriggerAchievementDescriptionCallback",
                                                                            kStatic)
        .Method<&GameCenterPlatform::ClearFriends>("ClearFriends", kStatic)
        .Method<&GameCenterPlatform::SetFriends>("SetFriends", kStatic)
        .Method<&GameCenterPlatform::SetFriendImage>("SetFriendImage", kStatic)
        .Method<&GameCenterPlatform::TriggerFriendsCallbackWrapper>("TriggerFriendsCallbackWrapper", kStatic)
        .Method<&GameCenterPlatform::ClearUsers>("ClearUsers", kStatic)
        .Method<&GameCenterPlatform::SetUser>("SetUser", kStatic)
        .Method<&GameCenterPlatform::SetUserImage>("SetUserImage", kStatic)
        .Method<&GameCenterPlatform::TriggerUsersCallbackWrapper>("TriggerUsersCallbackWrapper", kStatic)
        .Method<&GameCenterPlatform::SafeSetUserImage>("SafeSetUserImage", kStatic)
        .Method<&GameCenterPlatform::AchievementCallbackWrapper>("AchievementCallbackWrapper", kStatic)
        .Method<&GameCenterPlatform::ScoreLoaderCallbackWrapper>("ScoreLoaderCallbackWrapper", kStatic)
        .Method<&GameCenterPlatform::ProgressCallbackWrapper>("ProgressCallbackWrapper", kStatic)
        .Method<&GameCenterPlatform::ScoreCallbackWrapper>("ScoreCallbackWrapper", kStatic)
        .Method<&GameCenterPlatform::LeaderboardCallbackWrapper>("LeaderboardCallbackWrapper", kStatic)
        .Method<&GameCenterPlatform::TriggerResetAchievementCallback>("TriggerResetAchievementCallback", kStatic);
}

// Gives the buffers and the list a non-null empty start, so a setter that runs before any Clear
// call meets an array of length 0. The local player is left out because it is created on demand,
// and the callback slots are filled by requests.
void GameCenterPlatform::StaticConstructor()
{
    s_Statics.descriptionCache = Array<AchievementInfo>::New(0);
    s_Statics.friendsBuffer = Array<PlayerProfile>::New(0);
    s_Statics.usersBuffer = Array<PlayerProfile>::New(0);
    s_Statics.leaderboardLoads = New<System::Collections::Generic::List<GcLeaderboard>>();
}
} // namespace GameCenter

Ref<GameCenter::GameCenterPlatform> ActiveSocialPlatform::Instance()
{
    // The platform is created on first use and then kept, so callers share one instance.
    if (Statics<ActiveSocialPlatform>()._active.GetObject() == nullptr)
        Statics<ActiveSocialPlatform>()._active = SelectPlatform();
    return Statics<ActiveSocialPlatform>()._active;
}

Ref<GameCenter::GameCenterPlatform> ActiveSocialPlatform::SelectPlatform()
{
    // The one place that decides which platform class is used. Another choice here would also need
    // the return types and the _active field to fit it.
    return New<GameCenter::GameCenterPlatform>();
}

void ActiveSocialPlatform::DescribeClass(ambrel::ClassBuilder<ActiveSocialPlatform>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    // Instance is registered as get_Instance, the naming form of a property getter, so scripts see
    // a property where C++ has a method.
    c.StaticField("_active", &s_Statics._active, ambrel::kFieldPrivate)
        .Method<&ActiveSocialPlatform::Instance>("get_Instance", kStatic)
        .Method<&ActiveSocialPlatform::SelectPlatform>("SelectPlatform",
                                                       ambrel::kMethodPrivate | ambrel::kMethodStatic);
}

void SocialApi::DescribeClass(ambrel::ClassBuilder<SocialApi>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Method<&SocialApi::GetActive>("get_Active", kStatic).Method<&SocialApi::GetLocalUser>("get_localUser", kStatic);
}

// Types listed without a lambda have a DescribeClass method above. The interfaces and the plain
// records are described here in place.
void DescribeSocialPlatformClasses(ambrel::ImageBuilder& image)
{
    using namespace GameCenter;
    constexpr const char* kSocial = "VeltoEngine.SocialPlatforms";
    constexpr const char* kGameCenter = "VeltoEngine.SocialPlatforms.GameCenter";
    // Interface methods have no body of their own, so they are marked abstract as well as virtual.
    // The implementing classes register the same names without the abstract flag.
    constexpr uint32_t kAbstract = ambrel::kMethodPublic | ambrel::kMethodVirtual | ambrel::kMethodAbstract;
    image.Add<IPlayerProfile>(kSocial, "IPlayerProfile",
                              [](ambrel::ClassBuilder<IPlayerProfile>& c)
                              {
                                  c.Method<&IPlayerProfile::get_userName>("get_userName", kAbstract)
                                      .Method<&IPlayerProfile::get_id>("get_id", kAbstract);
                              });
    image.Add<IPlayerAccount>(kSocial, "IPlayerAccount",
                              [](ambrel::ClassBuilder<IPlayerAccount>& c)
                              {
                                  c.Method<&IPlayerAccount::Authenticate>("Authenticate", kAbstract)
                                      .Method<&IPlayerAccount::get_authenticated>("get_authenticated", kAbstract);
                              });
    image.Add<ISocialService>(
        kSocial, "ISocialService",
        [](ambrel::ClassBuilder<ISocialService>& c)
        {
            using Success = void (ISocialService::*)(Ref<IPlayerAccount>, Ref<System::Action<bool>>);
            using WithError =
                void (ISocialService::*)(Ref<IPlayerAccount>, Ref<System::Action<bool, Ref<System::String>>>);
            // The two overloads are told apart by their callback parameter, as in the platform
            // class that implements them. The names must match there, or a call through the
            // interface would not find its method.
            c.Method<&ISocialService::get_localUser>("get_localUser", kAbstract)
                .Method<static_cast<Success>(&ISocialService::Authenticate)>("Authenticate", kAbstract)
                .Method<static_cast<WithError>(&ISocialService::Authenticate)>("Authenticate", kAbstract);
        });
    image.Add<PlayerProfile>(kSocial, "PlayerProfile");
    image.Add<PlayerAccount>(kSocial, "PlayerAccount");
    image.Add<AchievementState>(kSocial, "AchievementState");
    image.Add<AchievementInfo>(kSocial, "AchievementInfo");
    image.Add<ScoreEntry>(kSocial, "ScoreEntry");
    image.Add<ScoreRange>(kSocial, "ScoreRange",
                          [](ambrel::ClassBuilder<ScoreRange>& c)
                          { c.Field("from", &ScoreRange::from).Field("count", &ScoreRange::count); });
    image.Add<GenericLeaderboard>(kSocial, "GenericLeaderboard");
    image.Add<ActiveSocialPlatform>(kSocial, "ActiveSocialPlatform");
    // The only type here placed in the outer VeltoEngine namespace; the others go under kSocial or
    // kGameCenter.
    image.Add<SocialApi>("VeltoEngine", "SocialApi");
    // The field names of this and the following records are given as text, so renaming a C++
    // member leaves the registered name unchanged.
    image.Add<GcUserProfileData>(kGameCenter, "GcUserProfileData",
                                 [](ambrel::ClassBuilder<GcUserProfileData>& c)
                                 {
                                     c.Field("displayName", &GcUserProfileData::displayName)
                                         .Field("playerId", &GcUserProfileData::playerId)
                                         .Field("friendFlag", &GcUserProfileData::friendFlag)
                                         .Field("image", &GcUserProfileData::image);
                                 });
    image.Add<GcAchievementDescriptionData>(
        kGameCenter, "GcAchievementDescriptionData",
        [](ambrel::ClassBuilder<GcAchievementDescriptionData>& c)
        {
            c.Field("m_Id", &GcAchievementDescriptionData::m_Id)
                .Field("m_Title", &GcAchievementDescriptionData::m_Title)
                .Field("m_Image", &GcAchievementDescriptionData::m_Image)
                .Field("m_AchievedText", &GcAchievementDescriptionData::m_AchievedText)
                .Field("m_UnachievedText", &GcAchievementDescriptionData::m_UnachievedText)
                .Field("m_Hidden", &GcAchievementDescriptionData::m_Hidden)
                .Field("m_Points", &GcAchievementDescriptionData::m_Points);
        });
    image.Add<GcAchievementData>(kGameCenter, "GcAchievementData",
                                 [](ambrel::ClassBuilder<GcAchievementData>& c)
                                 {
                                     c.Field("m_Id", &GcAchievementData::m_Id)
                                         .Field("m_Percent", &GcAchievementData::m_Percent)
                                         .Field("m_Completed", &GcAchievementData::m_Completed)
                                         .Field("m_Hidden", &GcAchievementData::m_Hidden)
                                         .Field("m_LastReported", &GcAchievementData::m_LastReported);
                                 });
    image.Add<GcScoreData>(kGameCenter, "GcScoreData",
                           [](ambrel::ClassBuilder<GcScoreData>& c)
                           {
                               // The score value is exposed as its two stored halves; ToEntry is
                               // where they become one number.
                               c.Field("m_Board", &GcScoreData::m_Board)
                                   .Field("m_ValueLow", &GcScoreData::m_ValueLow)
                                   .Field("m_ValueHigh", &GcScoreData::m_ValueHigh)
                                   .Field("m_Date", &GcScoreData::m_Date)
                                   .Field("m_FormattedText", &GcScoreData::m_FormattedText)
                                   .Field("m_PlayerId", &GcScoreData::m_PlayerId)
                                   .Field("m_Rank", &GcScoreData::m_Rank);
                           });
    image.Add<GcLeaderboard>(kGameCenter, "GcLeaderboard");
    image.Add<GameCenterPlatform>(kGameCenter, "GameCenterPlatform");
}
} // namespace VeltoEngine::SocialPlatforms
