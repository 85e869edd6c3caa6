/*
 * Builds the player and item records, turns them to JSON text and back, and works out a player's
 * rank from a map of records. The list form is positional, so RecordWriteList and RecordReadList
 * have to agree on the order of the eight items; the map form nests that list under each key. The
 * object form goes by member name through JsonFromPairs and JsonToPairs. All reading of lists and
 * maps passes RecordParse first, and a failed read is logged under one of three prefixes with its
 * reason.
 */
#include "Scripts/Game/Progress/SocialRecord.h"

#include "Platform/plugins/GameCenter.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/ProgressJson.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace tovanix
{
namespace
{
constexpr const char* kRecordListFailed = "SocialRecord: the list text did not read: ";
constexpr const char* kRecordObjectFailed = "SocialRecord: the object text did not read: ";
constexpr const char* kRecordMapFailed = "SocialRecord: the saved records did not read: ";
// These keys are part of the saved text and are shared by SocialRecord and SocialItemRecord.
// Readers skip members they don't know, so a renamed key would leave that field of older texts
// unread without an error.
constexpr const char* kRecordIdKey = "id";
constexpr const char* kRecordNameKey = "name";
constexpr const char* kRecordNumberKey = "number";
// Bigger texts are refused before parsing.
constexpr size_t kRecordTextLimit = 4u << 20;

void RecordLogError(const std::string& text)
{
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(Text(text)));
}

// Checks the size first, so an oversized text costs no parsing. On false, error holds the reason
// and the caller adds its own prefix and logs it.
bool RecordParse(const std::string& text, rapidjson::Document& document, std::string& error)
{
    // 4u << 20 is 4194304 bytes; a text of exactly that size still passes.
    if (text.size() > kRecordTextLimit)
    {
        error = "the text is longer than " + std::to_string(kRecordTextLimit) + " bytes";
        return false;
    }
    // Parsing stops after the first complete value, so anything after it is ignored: [] followed
    // by other words reads as an empty list. The iterative mode keeps deeply nested input off the
    // call stack. An empty text counts as a parse error.
    document.Parse<rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
    if (document.HasParseError())
    {
        error = "not JSON";
        return false;
    }
    return true;
}

std::string RecordString(const rapidjson::Value& value)
{
    // The stored length is used instead of a terminator, so a zero character inside the text
    // doesn't cut it short. A value that isn't text gives an empty string.
    return value.IsString() ? std::string(value.GetString(), value.GetStringLength()) : std::string();
}

bool RecordInt(const std::string& text, int32_t& value)
{
    return TryParseIntText(Text(text), value);
}

// Item order is the format: RecordReadList picks items by index, so a new field can only go at the
// end, and moving one changes what saved texts mean.
void RecordWriteList(rapidjson::Writer<rapidjson::StringBuffer>& writer, const SocialRecord& record)
{
    // Numbers and the flag are written as text too. A friend with id p1, name Bo, score 250 and
    // rank 3 becomes ["p1","Bo","","","0","250","3","True"].
    const std::string texts[8] = {Utf8(record.playerId),         Utf8(record.displayName),
                                  Utf8(record.imagePath),        Utf8(record.leaderboardId),
                                  std::to_string(record.number), std::to_string(record.score),
                                  std::to_string(record.rank),   record.isFriend ? "True" : "False"};
    writer.StartArray();
    for (const std::string& text : texts)
        writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    writer.EndArray();
}

// Reads the array's items in order; false with the reason at the first bad one.
bool RecordReadList(SocialRecord& record, const rapidjson::Value& array, std::string& error)
{
    if (!array.IsArray())
    {
        error = "not a list";
        return false;
    }
    // Items past the eighth are ignored. The helper below refuses a missing item and also a bare
    // JSON number: 5 fails where "5" reads.
    const rapidjson::SizeType count = array.Size();
    auto item = [&](rapidjson::SizeType index, std::string& out) -> bool
    {
        if (index >= count || !array[index].IsString())
        {
            error = "item " + std::to_string(index) + " is missing or not text";
            return false;
        }
        out = RecordString(array[index]);
        return true;
    };
    std::string text;
    if (!item(0, text))
        return false;
    // Each field is stored as soon as its item reads, so a failure further on leaves the earlier
    // fields with their new values and the later ones as they were.
    record.playerId = Text(text);
    if (!item(1, text))
        return false;
    record.displayName = Text(text);
    if (!item(2, text))
        return false;
    record.imagePath = Text(text);
    if (!item(3, text))
        return false;
    record.leaderboardId = Text(text);
    int32_t number = 0;
    if (!item(4, text) || !RecordInt(text, number))
    {
        // If the item itself was missing or not text, the helper has already filled error and that
        // reason is kept. An empty error means the text was there but isn't an integer.
        error = error.empty() ? "the number \"" + text + "\" does not parse" : error;
        return false;
    }
    record.number = number;
    // The score is read as a 32-bit number, as the stored form always was.
    if (!item(5, text) || !RecordInt(text, number))
    {
        error = error.empty() ? "the score \"" + text + "\" does not parse" : error;
        return false;
    }
    record.score = number;
    if (!item(6, text) || !RecordInt(text, number))
    {
        error = error.empty() ? "the rank \"" + text + "\" does not parse" : error;
        return false;
    }
    record.rank = number;
    if (!item(7, text))
        return false;
    // Only the exact spelling True, as RecordWriteList writes it, sets the flag. Any other text,
    // such as true or 1, reads as false and is no error.
    record.isFriend = text == "True";
    return true;
}
} // namespace

// The form all the others start from. The image path and board id become empty texts here, not
// null, so a made record has all four of its texts set.
Ref<SocialRecord> SocialRecord::Make(const std::string& id, const std::string& name, bool friendFlag)
{
    Ref<SocialRecord> record = New<SocialRecord>();
    record->playerId = Text(id);
    record->displayName = Text(name);
    record->imagePath = Text("");
    record->leaderboardId = Text("");
    record->isFriend = friendFlag;
    return record;
}

// The longer forms chain: each calls the next shorter one and adds a single field. The type of the
// third argument, text or integer, decides whether it is an image path or a number.
Ref<SocialRecord> SocialRecord::Make(const std::string& id, const std::string& name, const std::string& imagePath,
                                     bool friendFlag)
{
    Ref<SocialRecord> record = Make(id, name, friendFlag);
    record->imagePath = Text(imagePath);
    return record;
}

Ref<SocialRecord> SocialRecord::Make(const std::string& id, const std::string& name, int32_t number, bool friendFlag)
{
    Ref<SocialRecord> record = Make(id, name, friendFlag);
    record->number = number;
    return record;
}

Ref<SocialRecord> SocialRecord::Make(const std::string& id, const std::string& name, const std::string& imagePath,
                                     int64_t score, bool friendFlag)
{
    Ref<SocialRecord> record = Make(id, name, imagePath, friendFlag);
    record->score = score;
    return record;
}

Ref<SocialRecord> SocialRecord::Make(const std::string& id, const std::string& name, int32_t number, int64_t score,
                                     bool friendFlag)
{
    Ref<SocialRecord> record = Make(id, name, number, friendFlag);
    record->score = score;
    return record;
}

// Score comes before rank in the argument list. Both are integers, so swapping them in a call
// still compiles.
Ref<SocialRecord> SocialRecord::Make(const std::string& id, const std::string& name, const std::string& imagePath,
                                     int64_t score, int32_t rank, bool friendFlag)
{
    Ref<SocialRecord> record = Make(id, name, imagePath, score, friendFlag);
    record->rank = rank;
    return record;
}

Ref<SocialRecord> SocialRecord::Make(const std::string& id, const std::string& name, int32_t number, int64_t score,
                                     int32_t rank, bool friendFlag)
{
    Ref<SocialRecord> record = Make(id, name, number, score, friendFlag);
    record->rank = rank;
    return record;
}

// Fields are copied by reference or value onto a new record, so later assignments to one record
// don't show in the other. The photo of the copy is null. other has to be a real record, since its
// fields are read at once.
Ref<SocialRecord> SocialRecord::Copy(Ref<SocialRecord> other)
{
    Ref<SocialRecord> record = New<SocialRecord>();
    record->playerId = other->playerId;
    record->displayName = other->displayName;
    record->imagePath = other->imagePath;
    record->leaderboardId = other->leaderboardId;
    record->score = other->score;
    record->rank = other->rank;
    record->number = other->number;
    record->isFriend = other->isFriend;
    return record;
}

// Make supplies the fields a player entry doesn't carry, such as the empty board id; AssignPlayer
// then adds the image path.
Ref<SocialRecord> SocialRecord::FromPlayer(const plugins::GameCenterPlayer& player)
{
    Ref<SocialRecord> record = Make(player.id, player.alias, player.isFriend);
    record->AssignPlayer(player);
    return record;
}

// Board id, rank and number stay as well, so a record already kept in a map can be refreshed in
// place without losing its standing.
void SocialRecord::AssignPlayer(const plugins::GameCenterPlayer& player)
{
    playerId = Text(player.id);
    displayName = Text(player.alias);
    isFriend = player.isFriend;
    imagePath = Text(player.imagePath);
    // Off the device no image is decoded: the photo stays absent.
    photo = nullptr;
}

// The image path stays empty and number stays 0, as neither is taken from the score entry.
Ref<SocialRecord> SocialRecord::FromScore(const plugins::GameCenterScore& entry)
{
    Ref<SocialRecord> record = Make(entry.playerId, entry.alias, entry.isFriend);
    record->leaderboardId = Text(entry.leaderboardId);
    record->score = entry.value;
    record->rank = entry.rank;
    return record;
}

std::string SocialRecord::ToListText() const
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    RecordWriteList(writer, *this);
    // The writer escapes control characters, a zero included, so reading the buffer up to its
    // terminator gives the whole text.
    return buffer.GetString();
}

void SocialRecord::FromListText(const std::string& text)
{
    // An empty text means nothing to read: the record stays as it is and nothing is logged. Other
    // text that isn't a valid list logs one error.
    if (text.empty())
        return;
    rapidjson::Document document;
    std::string error;
    // The list is read only if parsing succeeded, so error holds the reason of the first step that
    // failed.
    if (!RecordParse(text, document, error) || !RecordReadList(*this, document, error))
        RecordLogError(kRecordListFailed + error);
}

std::string SocialRecord::ToObjectText() const
{
    // Only three fields take part; score, rank, friend flag, image path and board id are not in
    // this form and have to be kept elsewhere. The number is passed on as text, which is what
    // FromObjectText parses.
    return JsonFromPairs({{kRecordIdKey, Utf8(playerId)},
                          {kRecordNameKey, Utf8(displayName)},
                          {kRecordNumberKey, std::to_string(number)}});
}

void SocialRecord::FromObjectText(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> members;
    std::string error;
    if (!JsonToPairs(text, members, &error))
    {
        RecordLogError(kRecordObjectFailed + error);
        return;
    }
    // Members may come in any order. One that is absent leaves its field untouched, and a key that
    // appears twice in the pairs ends with the later value.
    for (const auto& member : members)
    {
        if (member.first == kRecordIdKey)
            playerId = Text(member.second);
        else if (member.first == kRecordNameKey)
            displayName = Text(member.second);
        else if (member.first == kRecordNumberKey)
        {
            int32_t value = 0;
            // A bad number ends the read on the spot. With the pairs id=a, number=x, name=b the id
            // is set, while name and number keep their old values.
            if (!RecordInt(member.second, value))
            {
                RecordLogError(kRecordObjectFailed + std::string("the number does not parse"));
                return;
            }
            number = value;
        }
    }
}

std::string SocialRecord::Describe() const
{
    return "Player: " + Utf8(playerId) + ", name: " + Utf8(displayName) + ", friend: " + (isFriend ? "True" : "False");
}

void SocialRecord::DescribeClass(ambrel::ClassBuilder<SocialRecord>& c)
{
    c.VELTO_FIELD(SocialRecord, playerId)
        .VELTO_FIELD(SocialRecord, displayName)
        .VELTO_FIELD(SocialRecord, imagePath)
        .VELTO_FIELD(SocialRecord, leaderboardId)
        .VELTO_FIELD(SocialRecord, score)
        .VELTO_FIELD(SocialRecord, rank)
        .VELTO_FIELD(SocialRecord, number)
        .VELTO_FIELD(SocialRecord, isFriend)
        .VELTO_FIELD(SocialRecord, photo);
}

// Makes the four texts empty instead of null; state and the numbers get their values from the
// member initialisers.
void SocialItemRecord::Ctor()
{
    id = Text("");
    title = Text("");
    textA = Text("");
    textB = Text("");
}

Ref<SocialItemRecord> SocialItemRecord::Make(const std::string& recordId, const std::string& recordTitle,
                                             int32_t recordNumber)
{
    Ref<SocialItemRecord> record = New<SocialItemRecord>();
    // Has to run before the fields are filled, because it would overwrite id and title with empty
    // texts.
    record->Ctor();
    record->id = Text(recordId);
    record->title = Text(recordTitle);
    record->number = recordNumber;
    return record;
}

std::string SocialItemRecord::ToObjectText() const
{
    // The title is stored under the key name. state, valueA, valueB, textA and textB are not
    // written, and FromObjectText leaves them alone.
    return JsonFromPairs(
        {{kRecordIdKey, Utf8(id)}, {kRecordNameKey, Utf8(title)}, {kRecordNumberKey, std::to_string(number)}});
}

void SocialItemRecord::FromObjectText(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> members;
    std::string error;
    if (!JsonToPairs(text, members, &error))
    {
        RecordLogError(kRecordObjectFailed + error);
        return;
    }
    for (const auto& member : members)
    {
        if (member.first == kRecordIdKey)
            id = Text(member.second);
        else if (member.first == kRecordNameKey)
            title = Text(member.second);
        else if (member.first == kRecordNumberKey)
        {
            int32_t value = 0;
            // As in SocialRecord, members handled before a bad number keep their new values and
            // those after it are skipped.
            if (!RecordInt(member.second, value))
            {
                RecordLogError(kRecordObjectFailed + std::string("the number does not parse"));
                return;
            }
            number = value;
        }
    }
}

void SocialItemRecord::DescribeClass(ambrel::ClassBuilder<SocialItemRecord>& c)
{
    c.VELTO_FIELD(SocialItemRecord, state)
        .VELTO_FIELD(SocialItemRecord, number)
        .VELTO_FIELD(SocialItemRecord, valueA)
        .VELTO_FIELD(SocialItemRecord, valueB)
        .VELTO_FIELD(SocialItemRecord, id)
        .VELTO_FIELD(SocialItemRecord, title)
        .VELTO_FIELD(SocialItemRecord, textA)
        .VELTO_FIELD(SocialItemRecord, textB)
        .Constructor<&SocialItemRecord::Ctor>();
}

// A null map gives the same text as an empty one, {}. A map holding one record under p1 gives
// {"p1":[...]} with the eight-item list inside.
std::string SocialMapToText(Ref<SocialRecordMap> map)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    if (map.GetObject() != nullptr)
    {
        for (auto entry : *map)
        {
            const std::string key = Utf8(entry.key);
            writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
            if (entry.value.GetObject() != nullptr)
                RecordWriteList(writer, *entry.value.Get());
            else
                writer.Null();
        }
    }
    writer.EndObject();
    return buffer.GetString();
}

// Reading is all or nothing: one bad record drops the whole map, so a caller never gets part of
// one. Null means failure, while {} gives an empty map. An empty text is a failure here and is
// logged, unlike in SocialRecord::FromListText.
Ref<SocialRecordMap> SocialMapFromText(const std::string& text)
{
    rapidjson::Document document;
    std::string error;
    if (!RecordParse(text, document, error))
    {
        RecordLogError(kRecordMapFailed + error);
        return nullptr;
    }
    if (!document.IsObject())
    {
        RecordLogError(kRecordMapFailed + std::string("not an object"));
        return nullptr;
    }
    Ref<SocialRecordMap> map = New<SocialRecordMap>();
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member)
    {
        // Each member gets a record of its own, since the map keeps the reference.
        Ref<SocialRecord> record = SocialRecord::Make("", "", false);
        if (!RecordReadList(*record.Get(), member->value, error))
        {
            RecordLogError(kRecordMapFailed + error);
            return nullptr;
        }
        // The key is the member's name, not the playerId inside the record. Assigning by key lets
        // a repeated name replace the earlier entry.
        map->set_Item(Text(RecordString(member->name)), record);
    }
    return map;
}
// Makes two passes, one to find the player's entry and one to count better scores, so the map
// needs no sorting. With the player at 50, scoreFloor 80 and others at 100, 80 and 60, the player
// counts as 80, only 100 is higher, and the rank is 2.
int32_t RankOfPlayer(Ref<SocialRecordMap> entries, const std::string& playerId, int64_t scoreFloor)
{
    if (entries.GetObject() == nullptr)
        return 0;
    Ref<SocialRecord> own;
    // Matches on the record's playerId and not on the map key. Null entries are skipped; if
    // several entries match, the last one visited is used.
    for (auto entry : *entries)
        if (entry.value.GetObject() != nullptr && Utf8(entry.value->playerId) == playerId)
            own = entry.value;
    if (own.GetObject() == nullptr)
        return 0;
    // The floor only raises the score: 50 with floor 80 gives 80, and 90 with floor 80 stays 90.
    // The record itself is not changed.
    const int64_t ownScore = own->score < scoreFloor ? scoreFloor : own->score;
    int32_t rank = 1;
    // The comparison is strict, so an equal score doesn't push the player down.
    for (auto entry : *entries)
        if (entry.value.GetObject() != nullptr && entry.value.GetObject() != own.GetObject() &&
            entry.value->score > ownScore)
            rank += 1;
    return rank;
}
} // namespace tovanix
