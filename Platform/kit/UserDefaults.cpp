#include "Platform/kit/UserDefaults.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include <rapidjson/allocators.h>
#include <rapidjson/internal/stack.h>

// The preference file's reader and writer take their work stacks from an
// allocator of the kit's own. The library's stacks start without storage and
// test for room with null + size > null, which the language leaves undefined;
// for this allocator room is the difference of the two pointers, defined for
// null too. (The engine fixes the library's default allocator the same way;
// the kit includes no engine header, hence a type of its own.)
namespace kit
{
class PreferenceJsonAllocator : public rapidjson::CrtAllocator
{
};
} // namespace kit

namespace rapidjson::internal
{
template <>
template <typename T>
RAPIDJSON_FORCEINLINE void Stack<kit::PreferenceJsonAllocator>::Reserve(size_t count)
{
    if (RAPIDJSON_UNLIKELY(static_cast<size_t>(stackEnd_ - stackTop_) < sizeof(T) * count))
        Expand<T>(count);
}
} // namespace rapidjson::internal

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Platform/kit/RunLoop.h"

namespace kit
{
namespace
{
bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : (slash == 0 ? std::string("/") : path.substr(0, slash));
}

// Reads the file's one shape, an object of [type code, value] pairs, as the
// reader's events arrive. The reader runs iteratively and the handler only
// counts the containers of an entry it skips, so no file, however deep,
// reaches the stack. Text that does not start an object is damaged as a
// whole; a member that is not a well-formed pair (a bare number, a short
// list, an object, a value that does not fit its type code, a NaN or an
// infinity) is dropped alone and its key noted, so one bad entry costs only
// itself. Where the text stops being JSON inside the object (cut short, a
// flipped byte) the entry in hand is dropped; ReadPreferenceFile then goes on
// at the next entry that reads whole.
class PreferenceFileReader
{
public:
    PreferenceFileReader(std::map<std::string, PreferenceValue>& values, std::vector<std::string>& dropped,
                         std::vector<std::string>& repeated, const rapidjson::MemoryStream& stream, bool probe)
        : m_Values(values)
        , m_Dropped(dropped)
        , m_Repeated(repeated)
        , m_Stream(stream)
        , m_Probe(probe)
    {
    }

    bool StartObject()
    {
        const bool fits = Open();
        if (m_Level == Level::Members && m_Entries == 0)
            m_LastWhole = m_Stream.Tell();
        return fits;
    }
    bool EndObject(rapidjson::SizeType) { return Close(); }
    bool Key(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_Level == Level::Members)
        {
            m_Key.assign(text, length);
            m_Level = Level::EntryValue;
        }
        return m_Level == Level::EntryValue || m_Level == Level::Skipping;
    }
    bool StartArray()
    {
        if (m_Level == Level::Top)
            return false; // the file is one object
        if (m_Level != Level::EntryValue)
            return Open();
        m_Level = Level::Pair;
        m_ValueStarted = true;
        m_Slot = 0;
        m_Value = PreferenceValue();
        return true;
    }
    bool EndArray(rapidjson::SizeType) { return Close(); }
    bool String(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_Level != Level::Pair)
            return Scalar();
        if (m_Slot == 0)
        {
            m_Value.typeCode = length == 1 ? text[0] : '\0';
            return Filled(m_Value.typeCode == 'q' || m_Value.typeCode == 'f' || m_Value.typeCode == 'd' ||
                          m_Value.typeCode == '@');
        }
        if (m_Slot != 1 || m_Value.typeCode != '@')
            return Filled(false);
        m_Value.text.assign(text, length);
        return Filled(true);
    }
    bool Null() { return Scalar(); }
    bool Bool(bool) { return Scalar(); }
    // Every number arrives as its text (the reader's own conversion of a
    // real is not correctly rounded) and is read here to the nearest value.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool)
    {
        if (m_Level != Level::Pair)
            return Scalar();
        if (m_Slot != 1)
            return Filled(false);
        const char* end = text + length;
        if (m_Value.typeCode == 'q')
        {
            const std::from_chars_result read = std::from_chars(text, end, m_Value.integer);
            return Filled(read.ec == std::errc() && read.ptr == end);
        }
        if (m_Value.typeCode != 'f' && m_Value.typeCode != 'd')
            return Filled(false);
        // Out of range either way (past the largest finite, or so small it
        // would read as zero) is a value the writer never writes; nor does it
        // write a float past the largest float, which would read as infinite.
        const std::from_chars_result read = std::from_chars(text, end, m_Value.real);
        const double largest =
            m_Value.typeCode == 'f' ? std::numeric_limits<float>::max() : std::numeric_limits<double>::max();
        return Filled(read.ec == std::errc() && read.ptr == end && std::isfinite(m_Value.real) &&
                      std::fabs(m_Value.real) <= largest);
    }
    // Never called: every number comes as text (above).
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(int64_t) { return false; }
    bool Uint64(uint64_t) { return false; }
    bool Double(double) { return false; }

    bool Complete() const { return m_Level == Level::Done; }
    bool StartedObject() const { return m_Level != Level::Top; }
    // Whether the first entry that came to an end was kept (the test of a
    // place to go on reading at after a break).
    bool FirstEntryKept() const { return m_Entries > 0 && m_FirstKept; }
    size_t Entries() const { return m_Entries; }
    // The stream's offset just past the last entry read to its end (or past
    // the object's opening brace).
    size_t LastWhole() const { return m_LastWhole; }
    // The key of the entry in hand when the text broke off, if its value had
    // begun: the entry is dropped (one being skipped was noted already).
    bool EntryInHand(std::string& key) const
    {
        if ((m_Level != Level::EntryValue && m_Level != Level::Pair) || !m_ValueStarted)
            return false;
        key = m_Key;
        return true;
    }

private:
    enum class Level
    {
        Top,
        Members,    // between entries
        EntryValue, // after a key
        Pair,       // inside an entry's [type, value]
        Skipping,   // inside a dropped entry, m_Depth containers deep
        Done
    };

    void Ended(bool kept)
    {
        if (m_Entries++ == 0)
            m_FirstKept = kept;
        m_LastWhole = m_Stream.Tell();
        m_ValueStarted = false;
    }
    // The entry in hand does not fit: it is dropped, and the rest of it
    // (depth containers are open) is skipped.
    bool Drop(size_t depth)
    {
        m_Dropped.push_back(m_Key);
        m_ValueStarted = true;
        m_Depth = depth;
        m_Level = depth > 0 ? Level::Skipping : Level::Members;
        if (depth == 0)
            Ended(false);
        return GoOn();
    }
    // A probe (a place tried after a break) stops once its first entry is
    // not kept: the place is refused, and reading the rest would be wasted.
    bool GoOn() const { return !m_Probe || m_Entries == 0 || m_FirstKept; }
    bool Open()
    {
        switch (m_Level)
        {
        case Level::Top:
            m_Level = Level::Members;
            return true;
        case Level::EntryValue:
            return Drop(1);
        case Level::Pair:
            return Drop(2);
        case Level::Skipping:
            ++m_Depth;
            return true;
        default:
            return false;
        }
    }
    bool Close()
    {
        switch (m_Level)
        {
        case Level::Members:
            m_Level = Level::Done;
            return true;
        case Level::Pair:
            if (m_Slot != 2)
                return Drop(0);
            // The writer stores each key once: a second entry of a key is
            // damage. The last one is kept, as a JSON reader keeps it, and
            // the key is noted so the damage is told.
            if (m_Values.count(m_Key) != 0)
                m_Repeated.push_back(m_Key);
            m_Values[m_Key] = std::move(m_Value);
            m_Level = Level::Members;
            Ended(true);
            return true;
        case Level::Skipping:
            if (--m_Depth == 0)
            {
                m_Level = Level::Members;
                Ended(false);
            }
            return GoOn();
        default:
            return false;
        }
    }
    // A null, a truth value, or a number or text where no pair slot takes
    // it: a whole entry that is no pair, a pair's part, or a skipped value.
    bool Scalar()
    {
        if (m_Level == Level::EntryValue)
            return Drop(0);
        if (m_Level == Level::Pair)
            return Drop(1);
        return m_Level == Level::Skipping;
    }
    bool Filled(bool fits)
    {
        ++m_Slot;
        return fits ? true : Drop(1);
    }

    std::map<std::string, PreferenceValue>& m_Values;
    std::vector<std::string>& m_Dropped;
    std::vector<std::string>& m_Repeated;
    const rapidjson::MemoryStream& m_Stream;
    const bool m_Probe;
    Level m_Level = Level::Top;
    std::string m_Key;
    PreferenceValue m_Value;
    int m_Slot = 0;
    size_t m_Depth = 0;
    size_t m_Entries = 0;
    bool m_FirstKept = false;
    bool m_ValueStarted = false;
    size_t m_LastWhole = 0;
};

// How much of a file was read: all of it, all but what lies around the
// places where it stops being JSON (the first at firstBreak), or nothing (it
// is no object).
enum class PreferenceFileRead
{
    Whole,
    Partly,
    Nothing
};

// One pass of the reader over text from `from` (an opening brace there) to
// its end or the first place it stops being JSON.
struct PreferencePass
{
    std::map<std::string, PreferenceValue> values;
    std::vector<std::string> dropped;
    std::vector<std::string> repeated;
    bool complete = false;
    bool startedObject = false;
    bool firstEntryKept = false;
    size_t entries = 0;
    size_t breakAt = 0; // offsets in the whole text
    size_t lastWhole = 0;
    bool inHand = false;
    std::string keyInHand;
};

// A number past any double's range is JSON the reader still refuses (it
// would lose the rest of the file): it is read as a null, which drops its
// entry, and the pass run again, for up to this many such numbers a file.
constexpr int kMaxRefusedNumbers = 64;

PreferencePass ReadPass(std::string& text, size_t from, int& refused, bool probe)
{
    for (;;)
    {
        PreferencePass pass;
        rapidjson::MemoryStream bytes(text.data() + from, text.size() - from);
        PreferenceFileReader handler(pass.values, pass.dropped, pass.repeated, bytes, probe);
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, PreferenceJsonAllocator> reader;
        // Numbers as text, read correctly rounded by the handler: the writer
        // writes the shortest text that such a reader maps back to the same
        // double, and a reader that misses by a unit in the last place would
        // make a value drift a little on every save and load. NaN and the
        // infinities are taken as numbers too, so the handler drops their
        // entries alone. Keys and texts must be UTF-8 (the store takes no
        // other): a byte that is not breaks the text where it stands.
        const rapidjson::ParseResult result =
            reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag |
                         rapidjson::kParseNanAndInfFlag | rapidjson::kParseValidateEncodingFlag>(bytes, handler);
        const size_t at = from + std::min(result.Offset(), text.size() - from);
        if (result.IsError() && result.Code() == rapidjson::kParseErrorNumberTooBig && refused < kMaxRefusedNumbers &&
            at < text.size())
        {
            ++refused;
            size_t end = at;
            while (end < text.size() && std::strchr("+-0123456789.eE", text[end]) != nullptr && text[end] != '\0')
                ++end;
            // Padded to the number's length, so the offsets after it (the
            // byte a later break is reported at) stay those of the file.
            const size_t length = end - at;
            text.replace(at, length, length > 4 ? "null" + std::string(length - 4, ' ') : std::string("null"));
            continue;
        }
        pass.complete = !result.IsError() && handler.Complete();
        pass.startedObject = handler.StartedObject();
        pass.firstEntryKept = handler.FirstEntryKept();
        pass.entries = handler.Entries();
        pass.breakAt = at;
        pass.lastWhole = from + handler.LastWhole();
        pass.inHand = !pass.complete && handler.EntryInHand(pass.keyInHand);
        return pass;
    }
}

// Reads the file. Where it stops being JSON, the entries around the break
// are lost but not the rest: the file is the store's own compact form, so
// reading goes on at the first key after the last entry read whole whose
// entry reads whole and is kept (tried as the first member of an object
// opening just before it). A key there follows a separator, the object's
// opening brace or the broken byte itself (a separator flipped); a quote
// after anything else (an escaped one inside a text, above all) starts no
// key and is not tried, so a long text of quotes costs one pass, not one a
// quote. Every key met on the way whose value had begun is noted as dropped.
// Each quote is tried at most once, and the work of the places refused is
// bounded too: past it, the rest of the file is left unread.
PreferenceFileRead ReadPreferenceFile(std::string text, std::map<std::string, PreferenceValue>& values,
                                      std::vector<std::string>& dropped, std::vector<std::string>& repeated,
                                      size_t& firstBreak)
{
    int refused = 0;
    PreferencePass pass = ReadPass(text, 0, refused, false);
    if (pass.complete)
    {
        values = std::move(pass.values);
        dropped = std::move(pass.dropped);
        repeated = std::move(pass.repeated);
        return PreferenceFileRead::Whole;
    }
    if (!pass.startedObject)
        return PreferenceFileRead::Nothing;
    firstBreak = pass.breakAt;
    // The bytes the refused places may read, all told.
    const size_t budget = 8 * text.size() + (size_t(1) << 20);
    size_t spent = 0;
    std::set<std::string> noted; // the keys dropped around breaks, once each
    auto note = [&](const std::string& key)
    {
        if (noted.insert(key).second)
            dropped.push_back(key);
    };
    for (;;)
    {
        for (auto& entry : pass.values)
        {
            if (values.count(entry.first) != 0)
                repeated.push_back(entry.first);
            values[entry.first] = std::move(entry.second);
        }
        dropped.insert(dropped.end(), pass.dropped.begin(), pass.dropped.end());
        repeated.insert(repeated.end(), pass.repeated.begin(), pass.repeated.end());
        if (pass.complete)
            return PreferenceFileRead::Partly;
        if (pass.inHand)
            note(pass.keyInHand);
        else if (!pass.dropped.empty())
            noted.insert(pass.dropped.back()); // being skipped at the break: noted already
        // The next place to go on at.
        size_t quote = pass.lastWhole;
        bool resumed = false;
        const size_t broken = pass.breakAt;
        while ((quote = text.find('"', quote)) != std::string::npos && spent <= budget)
        {
            // The byte before it, white space aside (each space is passed
            // over for the one quote that follows it).
            size_t previous = quote;
            while (previous > 0 && std::strchr(" \t\r\n", text[previous - 1]) != nullptr && text[previous - 1] != '\0')
                --previous;
            const bool keyPlace = previous > 0 && (text[previous - 1] == ',' || text[previous - 1] == '{' ||
                                                   previous - 1 == broken || quote == broken);
            if (!keyPlace)
            {
                ++quote;
                continue;
            }
            const char before = text[quote - 1];
            text[quote - 1] = '{';
            PreferencePass tried = ReadPass(text, quote - 1, refused, true);
            text[quote - 1] = before;
            if (tried.firstEntryKept)
            {
                pass = std::move(tried);
                resumed = true;
                break;
            }
            spent += std::max(tried.breakAt, tried.lastWhole) - (quote - 1);
            // A key whose value began but did not read whole (or was dropped).
            if (tried.entries > 0 && !tried.dropped.empty())
                note(tried.dropped.front());
            else if (tried.inHand)
                note(tried.keyInHand);
            ++quote;
        }
        if (!resumed)
            return PreferenceFileRead::Partly;
    }
}

// Keeps the bytes of a file that did not read whole beside it, under the
// first free name of path.damaged, path.damaged.2, ...: an earlier copy is
// never overwritten. The name, or "" when none could be written.
std::string KeepDamagedCopy(const std::string& path, const std::string& bytes)
{
    constexpr int kMaxCopies = 100;
    for (int number = 1; number <= kMaxCopies; ++number)
    {
        const std::string name = path + ".damaged" + (number == 1 ? std::string() : "." + std::to_string(number));
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
        {
            if (errno == EEXIST)
                continue;
            return std::string();
        }
        const bool written = WriteAll(fd, bytes);
        if (::close(fd) != 0 || !written)
        {
            ::unlink(name.c_str());
            return std::string();
        }
        return name;
    }
    return std::string();
}

// Writes the values as the reader above reads them; false (nothing to keep)
// when the writer refuses a part, so a bad value never yields a file that the
// next start would find damaged.
bool WritePreferenceFile(const std::map<std::string, PreferenceValue>& values, std::string& bytes)
{
    using PreferenceBuffer = rapidjson::GenericStringBuffer<rapidjson::UTF8<>, PreferenceJsonAllocator>;
    PreferenceBuffer buffer;
    rapidjson::Writer<PreferenceBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>, PreferenceJsonAllocator> writer(buffer);
    bool written = writer.StartObject();
    for (auto entry = values.begin(); written && entry != values.end(); ++entry)
    {
        const PreferenceValue& v = entry->second;
        const char code[2] = {v.typeCode, '\0'};
        written = writer.Key(entry->first.c_str(), static_cast<rapidjson::SizeType>(entry->first.size())) &&
                  writer.StartArray() && writer.String(code, 1);
        if (!written)
            break;
        if (v.typeCode == 'q')
            written = writer.Int64(v.integer);
        else if (v.typeCode == '@')
            written = writer.String(v.text.c_str(), static_cast<rapidjson::SizeType>(v.text.size()));
        else if (v.typeCode == 'f' || v.typeCode == 'd')
            written = std::isfinite(v.real) && writer.Double(v.real);
        else
            written = false;
        written = written && writer.EndArray();
    }
    written = written && writer.EndObject() && writer.IsComplete();
    if (written)
        bytes.assign(buffer.GetString(), buffer.GetSize());
    return written;
}
} // namespace

UserDefaults& UserDefaults::Standard()
{
    static UserDefaults s_Defaults;
    return s_Defaults;
}

UserDefaults::LoadResult UserDefaults::Open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Path = path;
    m_Values.clear();
    m_Dropped.clear();
    m_Repeated.clear();
    m_FirstBreak = std::string::npos;
    m_DamagedCopy.clear();
    m_SaveScheduled = false;
    m_SaveOwed = false;
    ++m_Generation;
    // A temporary file left by a writer that died before its rename: the
    // file itself is whole, the leftover is of no use.
    ::unlink((path + ".tmp").c_str());
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return LoadResult::Missing;
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string text = bytes.str();
    std::map<std::string, PreferenceValue> values;
    std::vector<std::string> dropped;
    std::vector<std::string> repeated;
    size_t firstBreak = std::string::npos;
    const PreferenceFileRead read = ReadPreferenceFile(text, values, dropped, repeated, firstBreak);
    if (read == PreferenceFileRead::Nothing)
    {
        // Kept aside for a look later; the store starts empty. Where no copy
        // could be kept the file stays (the next save replaces it).
        m_DamagedCopy = KeepDamagedCopy(path, text);
        if (!m_DamagedCopy.empty())
            ::unlink(path.c_str());
        return LoadResult::Damaged;
    }
    m_Values = std::move(values);
    if (read == PreferenceFileRead::Whole && dropped.empty() && repeated.empty())
        return LoadResult::Loaded;
    // The whole file is kept aside too, since the next save leaves the
    // dropped entries (and any unread rest, and all but the last entry of a
    // repeated key) out.
    m_Dropped = std::move(dropped);
    m_Repeated = std::move(repeated);
    m_FirstBreak = firstBreak;
    m_DamagedCopy = KeepDamagedCopy(path, text);
    return LoadResult::Repaired;
}

std::vector<std::string> UserDefaults::DroppedKeys() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Dropped;
}

std::vector<std::string> UserDefaults::RepeatedKeys() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Repeated;
}

size_t UserDefaults::FirstBreak() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_FirstBreak;
}

std::string UserDefaults::DamagedCopy() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_DamagedCopy;
}

void UserDefaults::SetScheduler(Scheduler scheduler)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Scheduler = std::move(scheduler);
}

void UserDefaults::SetInteger(const std::string& key, int64_t value)
{
    PreferenceValue v;
    v.typeCode = 'q';
    v.integer = value;
    Store(key, v);
}

bool UserDefaults::SetFloat(const std::string& key, float value)
{
    // No JSON form holds a NaN or an infinity: refused here, the key keeps its
    // value and the file stays readable.
    if (!std::isfinite(value))
        return false;
    PreferenceValue v;
    v.typeCode = 'f';
    v.real = value;
    Store(key, v);
    return true;
}

void UserDefaults::SetString(const std::string& key, const std::string& value)
{
    PreferenceValue v;
    v.typeCode = '@';
    v.text = value;
    Store(key, v);
}

void UserDefaults::Store(const std::string& key, PreferenceValue value)
{
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Values[key] = std::move(value);
        schedule = ClaimSaveLocked();
    }
    if (schedule)
        ScheduleSave();
}

std::optional<PreferenceValue> UserDefaults::Find(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto found = m_Values.find(key);
    if (found == m_Values.end())
        return std::nullopt;
    return found->second;
}

bool UserDefaults::Contains(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Values.find(key) != m_Values.end();
}

void UserDefaults::Remove(const std::string& key)
{
    bool schedule = false;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (m_Values.erase(key) != 0)
            schedule = ClaimSaveLocked();
    }
    if (schedule)
        ScheduleSave();
}

std::vector<std::string> UserDefaults::Keys() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<std::string> keys;
    for (const auto& entry : m_Values)
        keys.push_back(entry.first);
    return keys;
}

bool UserDefaults::Synchronize()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Holds > 0)
    {
        m_SaveOwed = true;
        return true;
    }
    return WriteLocked();
}

void UserDefaults::HoldSaves()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_Holds;
}

bool UserDefaults::ReleaseSaves()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_Holds == 0 || --m_Holds > 0 || !m_SaveOwed)
        return true;
    m_SaveOwed = false;
    return WriteLocked();
}

void UserDefaults::Close()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Values.clear();
    m_Path.clear();
    m_SaveScheduled = false;
    m_SaveOwed = false;
    ++m_Generation;
}

bool UserDefaults::ClaimSaveLocked()
{
    if (m_Path.empty())
        return false;
    if (m_Holds > 0)
    {
        m_SaveOwed = true;
        return false;
    }
    if (m_SaveScheduled)
        return false;
    m_SaveScheduled = true;
    return true;
}

void UserDefaults::ScheduleSave()
{
    Scheduler scheduler;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        scheduler = m_Scheduler;
        generation = m_Generation;
    }
    if (!scheduler)
    {
        // A key may change on any thread, but the loop's timers are the main
        // thread's alone: the timer is set from a post, which any thread may make.
        RunLoop* loop = &RunLoop::Main();
        scheduler = [loop](double delay, std::function<void()> work) {
            loop->Post([loop, delay, work = std::move(work)]() mutable { loop->PerformAfter(delay, std::move(work)); });
        };
    }
    scheduler(1.0,
              [this, generation]
              {
                  std::lock_guard<std::mutex> lock(m_Lock);
                  if (generation != m_Generation || !m_SaveScheduled)
                      return;
                  if (m_Holds > 0)
                  {
                      // Falls due inside a hold: the release writes instead.
                      m_SaveScheduled = false;
                      m_SaveOwed = true;
                      return;
                  }
                  WriteLocked();
              });
}

bool UserDefaults::WriteLocked()
{
    m_SaveScheduled = false;
    if (m_Path.empty())
        return false;
    std::string bytes;
    if (!WritePreferenceFile(m_Values, bytes))
        return false;

    const std::string temporary = m_Path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), m_Path.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename itself reaches the disk with its folder.
    const int folder = ::open(FolderOf(m_Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}
} // namespace kit
