#include "Runtime/platform/PlayerPrefs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <vector>

#include "Platform/kit/UserDefaults.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
std::vector<std::function<void()>> g_ScheduledSaves;

class PlayerPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/velto-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        m_Path = m_Folder + "/preferences.json";
        g_ScheduledSaves.clear();
        kit::UserDefaults::Standard().SetScheduler(
            [](double delay, std::function<void()> work)
            {
                EXPECT_LE(delay, 1.0);
                g_ScheduledSaves.push_back(std::move(work));
            });
        PlayerPrefs::Open(m_Path);
    }
    void TearDown() override
    {
        kit::UserDefaults::Standard().Close();
        kit::UserDefaults::Standard().SetScheduler(nullptr);
        for (const char* suffix : {"", ".damaged", ".damaged.2", ".damaged.3", ".tmp"})
            std::remove((m_Path + suffix).c_str());
        rmdir(m_Folder.c_str());
    }
    static void WriteFile(const std::string& path, const std::string& text)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << text;
    }
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string FileText() const
    {
        std::ifstream file(m_Path);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::string m_Folder, m_Path;
};

TEST_F(PlayerPrefsTest, ValuesSurviveARestartWithTheirKinds)
{
    EXPECT_TRUE(PlayerPrefs::SetInt("a@b", -1));
    EXPECT_TRUE(PlayerPrefs::SetFloat("f", 1.5f));
    EXPECT_TRUE(PlayerPrefs::SetString("s", "\xC3\xBC"));
    PlayerPrefs::Sync();

    PlayerPrefs::Open(m_Path); // the next run
    EXPECT_EQ(PlayerPrefs::GetInt("a_b", 0), -1);
    EXPECT_EQ(PlayerPrefs::GetInt("a@b", 0), -1);
    EXPECT_EQ(PlayerPrefs::GetInt("f", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetFloat("f", 0), 1.5f);
    EXPECT_EQ(PlayerPrefs::GetFloat("a_b", 2), 2.0f);
    EXPECT_EQ(PlayerPrefs::GetString("f", "d"), "d");
    EXPECT_EQ(PlayerPrefs::GetString("s", ""), "\xC3\xBC");
    EXPECT_EQ(PlayerPrefs::GetInt("s", 3), 3);
    EXPECT_TRUE(PlayerPrefs::HasKey("s"));

    PlayerPrefs::DeleteKey("s");
    EXPECT_FALSE(PlayerPrefs::HasKey("s"));
    PlayerPrefs::DeleteAll();
    PlayerPrefs::Sync();
    PlayerPrefs::Open(m_Path);
    for (const char* key : {"a_b", "f", "s"})
        EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
}

TEST_F(PlayerPrefsTest, TextThatIsNotUtf8IsRefusedAndTheKeyKept)
{
    ASSERT_TRUE(PlayerPrefs::SetString("name", "old"));
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80", "a\xFF"})
    {
        EXPECT_FALSE(PlayerPrefs::SetString("name", bad));
        EXPECT_EQ(PlayerPrefs::GetString("name", ""), "old");
    }
    EXPECT_FALSE(PlayerPrefs::SetInt("\xFF", 1));
    EXPECT_TRUE(PlayerPrefs::SetString("name", "\xF0\x9F\x98\x80")); // four-byte form
}

// A kept copy is never overwritten: each damaged start keeps its own, under
// the next free name.
TEST_F(PlayerPrefsTest, ADamagedFileIsKeptBesideAnEarlierCopyNeverOverIt)
{
    WriteFile(m_Path + ".damaged", "earlier");
    WriteFile(m_Path, "x{\"k\": [\"q\", 1]}");
    ScopedLogCapture log;
    PlayerPrefs::Open(m_Path);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find(m_Path + ".damaged.2"), std::string::npos) << log.Errors()[0];
    EXPECT_FALSE(PlayerPrefs::HasKey("k"));
    EXPECT_EQ(ReadFile(m_Path + ".damaged"), "earlier");
    EXPECT_EQ(ReadFile(m_Path + ".damaged.2"), "x{\"k\": [\"q\", 1]}");

    // A file with one bad entry keeps its copy under the third name.
    WriteFile(m_Path, "{\"k\": [\"q\", 1], \"bad\": 5}");
    PlayerPrefs::Open(m_Path);
    EXPECT_EQ(PlayerPrefs::GetInt("k", 0), 1);
    EXPECT_EQ(ReadFile(m_Path + ".damaged"), "earlier");
    EXPECT_EQ(ReadFile(m_Path + ".damaged.3"), "{\"k\": [\"q\", 1], \"bad\": 5}");
}

// The writer stores each key once, so a key in two entries is damage: the
// last value is kept (as before), and now the log says so and the file is
// kept aside, also when the second entry lies past a break in the text.
TEST_F(PlayerPrefsTest, AKeyStoredTwiceKeepsItsLastValueAndIsLogged)
{
    const std::string cases[] = {
        "{\"a\": [\"q\", 1], \"stage\": [\"q\", 7], \"stage\": [\"q\", 8], \"z\": [\"q\", 2]}",
        "{\"a\": [\"q\", 1], \"stage\": [\"q\", 7], \"b\": [\"q\", 3\u0001, \"stage\": [\"q\", 8], \"z\": [\"q\", 2]}",
    };
    for (const std::string& text : cases)
    {
        SCOPED_TRACE(text);
        std::remove((m_Path + ".damaged").c_str());
        WriteFile(m_Path, text);
        ScopedLogCapture log;
        PlayerPrefs::Open(m_Path);
        EXPECT_EQ(kit::UserDefaults::Standard().RepeatedKeys(), std::vector<std::string>{"stage"});
        EXPECT_EQ(PlayerPrefs::GetInt("stage", 0), 8);
        EXPECT_EQ(PlayerPrefs::GetInt("z", 0), 2);
        const auto& errors = log.Errors();
        EXPECT_TRUE(std::any_of(errors.begin(), errors.end(),
                                [](const std::string& line)
                                {
                                    return line.find("\"stage\"") != std::string::npos &&
                                           line.find("is stored more than once and its last value is kept") !=
                                               std::string::npos;
                                }));
        EXPECT_EQ(ReadFile(m_Path + ".damaged"), text);
    }
}

// One entry that is not a well-formed [type, value] pair costs only itself:
// it is dropped with one error naming its key, the entries around it are
// kept, the file is kept aside as it was, and the next save reads back whole.
struct BadEntryCase
{
    const char* name;
    std::string entry;
};

class PlayerPrefsBadEntryTest : public PlayerPrefsTest, public ::testing::WithParamInterface<BadEntryCase>
{
};

TEST_P(PlayerPrefsBadEntryTest, OnlyTheBadEntryIsDroppedAndItsKeyLogged)
{
    const std::string text = "{\"first\": [\"q\", 7], \"bad.key\": " + GetParam().entry +
                             ", \"last\": [\"@\", \"kept\"], \"real\": [\"f\", 0.25]}";
    WriteFile(m_Path, text);
    ScopedLogCapture log;
    PlayerPrefs::Open(m_Path);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("\"bad.key\""), std::string::npos) << log.Errors()[0];
    EXPECT_EQ(kit::UserDefaults::Standard().DroppedKeys(), std::vector<std::string>{"bad.key"});
    EXPECT_FALSE(PlayerPrefs::HasKey("bad.key"));
    EXPECT_EQ(PlayerPrefs::GetInt("first", 0), 7);
    EXPECT_EQ(PlayerPrefs::GetString("last", ""), "kept");
    EXPECT_EQ(PlayerPrefs::GetFloat("real", 0), 0.25f);
    EXPECT_TRUE(ReadFile(m_Path + ".damaged") == text);

    PlayerPrefs::Sync();
    ScopedLogCapture second;
    EXPECT_EQ(kit::UserDefaults::Standard().Open(m_Path), kit::UserDefaults::LoadResult::Loaded);
    EXPECT_EQ(kit::UserDefaults::Standard().Keys(), (std::vector<std::string>{"first", "last", "real"}));
}

const std::string kDeep = std::string(100000, '[') + std::string(100000, ']');
const BadEntryCase kBadEntryCases[] = {
    {"BareNumber", "5"},
    {"BareText", "\"5\""},
    {"Null", "null"},
    {"Truth", "true"},
    {"EmptyList", "[]"},
    {"ShortList", "[\"q\"]"},
    {"PairOfThree", "[\"q\", 1, 2]"},
    {"Object", "{\"q\": 1}"},
    {"ObjectInAPair", "[\"q\", {\"a\": [1, {\"b\": 2}]}]"},
    {"DeepListInAPair", "[\"q\", " + kDeep + "]"},
    {"DeepListAsTheEntry", kDeep},
    {"TypeCodeNotText", "[1, 1]"},
    {"UnknownTypeCode", "[\"x\", 1]"},
    {"LongTypeCode", "[\"qq\", 1]"},
    {"IntegerWithAFraction", "[\"q\", 1.5]"},
    {"IntegerWithAnExponent", "[\"q\", 1e3]"},
    {"IntegerPastTheRange", "[\"q\", 9223372036854775808]"},
    {"TextForANumber", "[\"q\", \"7\"]"},
    {"NumberForAText", "[\"@\", 7]"},
    {"DoubleTooLarge", "[\"d\", 1.8e308]"},
    {"FloatPastTheLargestFloat", "[\"f\", 1e39]"},
    {"DoubleTooSmall", "[\"d\", 1e-999]"},
    {"ExponentPastAnyDouble", "[\"d\", 1e999]"},
    {"NaNLiteral", "[\"f\", NaN]"},
    {"InfinityLiteral", "[\"d\", -Infinity]"},
    {"NaNForAnInteger", "[\"q\", NaN]"},
};
INSTANTIATE_TEST_SUITE_P(Preferences, PlayerPrefsBadEntryTest, ::testing::ValuesIn(kBadEntryCases),
                         [](const testing::TestParamInfo<BadEntryCase>& param)
                         { return std::string(param.param.name); });

// Each bad entry is named; a file of nothing else does not flood the log.
TEST_F(PlayerPrefsTest, ManyBadEntriesAreEachDroppedAndTheLogBounded)
{
    std::string text = "{\"keep\": [\"q\", 1]";
    for (int i = 0; i < 1000; ++i)
        text += ", \"bad" + std::to_string(i) + "\": " + std::to_string(i);
    WriteFile(m_Path, text + "}");
    ScopedLogCapture log;
    PlayerPrefs::Open(m_Path);
    EXPECT_EQ(kit::UserDefaults::Standard().DroppedKeys().size(), 1000u);
    EXPECT_EQ(kit::UserDefaults::Standard().Keys(), std::vector<std::string>{"keep"});
    ASSERT_EQ(log.Errors().size(), 33u);
    EXPECT_NE(log.Errors()[0].find("\"bad0\""), std::string::npos);
    EXPECT_NE(log.Errors().back().find("968 more"), std::string::npos) << log.Errors().back();
}

// Doubles are read correctly rounded, so the shortest text the writer gives
// reads back as the same value: saved and read twice, nothing moves.
TEST_F(PlayerPrefsTest, DoublesSurviveRepeatedSavesAndReadsUnchanged)
{
    struct Case
    {
        const char* text;
        double value;
    };
    const Case cases[] = {
        {"3133331333313333.05", 3133331333313333.0},
        {"5e-324", std::numeric_limits<double>::denorm_min()},
        {"2.2250738585072009e-308", 2.2250738585072009e-308}, // largest subnormal
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"-1.7976931348623157e308", -std::numeric_limits<double>::max()},
        {"0.30000000000000004", 0.1 + 0.2},
        {"9007199254740993", 9007199254740992.0}, // halfway, to even
        {"1.2345678901234567e-100", 1.2345678901234567e-100},
        {"123456789012345680000", 123456789012345680000.0},
        {"0.1", 0.1},
    };
    std::string text = "{";
    for (size_t i = 0; i < std::size(cases); ++i)
        text += std::string(i == 0 ? "" : ", ") + "\"d" + std::to_string(i) + "\": [\"d\", " + cases[i].text + "]";
    WriteFile(m_Path, text + "}");
    std::string firstSave;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_EQ(kit::UserDefaults::Standard().Open(m_Path), kit::UserDefaults::LoadResult::Loaded);
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            const std::optional<kit::PreferenceValue> value =
                kit::UserDefaults::Standard().Find("d" + std::to_string(i));
            ASSERT_TRUE(value.has_value()) << cases[i].text;
            EXPECT_EQ(value->real, cases[i].value) << cases[i].text;
            EXPECT_EQ(std::signbit(value->real), std::signbit(cases[i].value)) << cases[i].text;
        }
        ASSERT_TRUE(kit::UserDefaults::Standard().Synchronize());
        if (round == 0)
            firstSave = FileText();
        else
            EXPECT_EQ(FileText(), firstSave);
    }
}

// Every file that does not start one object is damaged as a whole: kept
// aside byte for byte, logged, and the store starts empty. The deep one is
// read without recursion, so it cannot overflow the stack.
TEST_F(PlayerPrefsTest, FilesThatAreNotOneJsonObjectAreKeptAsideAndTheStoreStartsEmpty)
{
    const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"deep nesting", deep},  {"not an object", "[[\"q\", 1]]"},
        {"an empty list", "[]"}, {"a byte before the object", "x{\"k\": [\"q\", 1]}"},
        {"empty", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::remove((m_Path + ".damaged").c_str());
        {
            std::ofstream file(m_Path, std::ios::binary);
            file << c.text;
        }
        ScopedLogCapture log;
        PlayerPrefs::Open(m_Path);
        EXPECT_EQ(log.Errors().size(), 1u);
        EXPECT_TRUE(kit::UserDefaults::Standard().Keys().empty());
        EXPECT_EQ(kit::UserDefaults::Standard().Open(m_Path), kit::UserDefaults::LoadResult::Missing);
        std::ifstream aside(m_Path + ".damaged", std::ios::binary);
        std::stringstream kept;
        kept << aside.rdbuf();
        EXPECT_TRUE(kept.str() == c.text);
    }

    // The forms the store writes itself still read back.
    {
        std::ofstream file(m_Path, std::ios::binary);
        file << "{\"q\": [\"q\", -9223372036854775808], \"u\": [\"q\", 9223372036854775807], "
                "\"f\": [\"f\", 2], \"d\": [\"d\", -1.5e300], \"s\": [\"@\", \"\"]}";
    }
    EXPECT_EQ(kit::UserDefaults::Standard().Open(m_Path), kit::UserDefaults::LoadResult::Loaded);
    EXPECT_EQ(PlayerPrefs::GetInt("f", 0), 0);
    EXPECT_EQ(PlayerPrefs::GetFloat("f", 0), 2.0f);
    EXPECT_EQ(kit::UserDefaults::Standard().Find("q")->integer, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(kit::UserDefaults::Standard().Find("u")->integer, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(kit::UserDefaults::Standard().Find("d")->real, -1.5e300);
    EXPECT_TRUE(PlayerPrefs::HasKey("s"));
}

// A file that stops being JSON inside its object (cut short, a flipped byte,
// bytes after it) keeps every entry that reads whole, before the damage and
// after it; each entry lost there is dropped with its key logged, one line
// gives the first byte where the text broke, the file is kept aside, and the
// next save reads back.
TEST_F(PlayerPrefsTest, AFileThatBreaksOffInsideItsObjectKeepsTheEntriesThatReadWhole)
{
    // Each of its quotes follows a backslash: none is tried as a key, or the
    // read would take a pass over the rest of the text for each.
    std::string kEscapedQuotes;
    for (int i = 0; i < 200000; ++i)
        kEscapedQuotes += "\\\"";
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> kept;
        std::vector<std::string> dropped;
        const char* stopsAt; // reading stops where this text starts; null: at the end
    };
    const Case cases[] = {
        {"cut inside a text", "{\"k\": [\"q\", 1], \"t\": [\"@\", \"ab", {"k"}, {"t"}, nullptr},
        {"cut after a comma", "{\"k\": [\"q\", 1], \"m\": [\"q\", 2], ", {"k", "m"}, {}, nullptr},
        {"a comma flipped in a later entry",
         "{\"k\": [\"q\", 1], \"m\": [\"q\", 2], \"n\": [\"q\"; 3], \"z\": [\"q\", 4]}",
         {"k", "m", "z"},
         {"n"},
         "; 3"},
        {"a comma between entries flipped",
         "{\"k\":[\"q\",1]+\"m\":[\"q\",2],\"n\":[\"q\",3]}",
         {"k", "m", "n"},
         {},
         "+"},
        {"a closing quote flipped, the text running on into the next entry",
         "{\"k\":[\"q\",1],\"t\":[\"@\",\"ab],\"u\":[\"q\",2],\"v\":[\"q\",3]}",
         {"k", "u", "v"},
         {"t"},
         "u\":[\"q\",2]"},
        {"two breaks, each costing its own entry",
         "{\"k\":[\"q\",1],\"a\":[\"q\"?2],\"m\":[\"q\",3],\"b\":[\"q\",4}\"n\":[\"q\",5]}",
         {"k", "m", "n"},
         {"a", "b"},
         "?2"},
        {"a bad entry and a cut after the break",
         "{\"k\":[\"q\",1],\"a\":[\"q\"?2],\"x\":7,\"m\":[\"q\",3],\"c\":[\"q\",",
         {"k", "m"},
         {"a", "x", "c"},
         "?2"},
        {"a byte that is not UTF-8 inside a text",
         "{\"k\":[\"q\",1],\"t\":[\"@\",\"a\x80z\"],\"m\":[\"q\",2]}",
         {"k", "m"},
         {"t"},
         "\x80z"},
        {"a break inside a pair before a long text of escaped quotes",
         "{\"k\":[\"q\",1],\"t\":[\"@\"+\"" + kEscapedQuotes + "\"],\"z\":[\"q\",3]}",
         {"k", "z"},
         {"t"},
         "+"},
        {"bytes after the object", "{\"k\": [\"q\", 1]} {}", {"k"}, {}, "{}"},
        {"cut after a number past any double's",
         "{\"k\": [\"q\", 1], \"v\": [\"d\", 1e999], \"t\": [\"@\", \"a",
         {"k"},
         {"v", "t"},
         nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::remove((m_Path + ".damaged").c_str());
        WriteFile(m_Path, c.text);
        ScopedLogCapture log;
        PlayerPrefs::Open(m_Path);
        EXPECT_EQ(kit::UserDefaults::Standard().Keys(), c.kept);
        EXPECT_EQ(kit::UserDefaults::Standard().DroppedKeys(), c.dropped);
        // The byte is the file's own, a number read as a null before it included.
        EXPECT_EQ(kit::UserDefaults::Standard().FirstBreak(),
                  c.stopsAt != nullptr ? c.text.find(c.stopsAt) : c.text.size());
        EXPECT_EQ(log.Errors().size(), c.dropped.size() + 1);
        const std::vector<std::string> errors = log.Errors();
        EXPECT_EQ(std::count_if(errors.begin(), errors.end(),
                                [](const std::string& line)
                                { return line.find("stops being JSON at byte") != std::string::npos; }),
                  1);
        EXPECT_EQ(PlayerPrefs::GetInt("k", 0), 1);
        EXPECT_TRUE(ReadFile(m_Path + ".damaged") == c.text);
        PlayerPrefs::Sync();
        EXPECT_EQ(kit::UserDefaults::Standard().Open(m_Path), kit::UserDefaults::LoadResult::Loaded);
        EXPECT_EQ(kit::UserDefaults::Standard().Keys(), c.kept);
    }
}

// The store's own file, of the size the game seeds, with one byte flipped:
// a separator lost costs nothing, a damaged entry costs itself alone, and
// every other entry keeps its value.
TEST_F(PlayerPrefsTest, OneFlippedByteOfTheStoresOwnFileCostsAtMostTheEntryItHits)
{
    constexpr int kEntries = 39;
    for (int i = 0; i < kEntries; ++i)
    {
        const std::string key = "Key_" + std::to_string(i);
        if (i % 3 == 0)
            ASSERT_TRUE(PlayerPrefs::SetString(key, "text \"" + std::to_string(i) + "\", ok"));
        else if (i % 3 == 1)
            ASSERT_TRUE(PlayerPrefs::SetInt(key, i * 1000));
        else
            ASSERT_TRUE(PlayerPrefs::SetFloat(key, static_cast<float>(i) / 4));
    }
    PlayerPrefs::Sync();
    const std::string sound = FileText();
    struct Case
    {
        const char* name;
        size_t at; // the byte flipped
        char byte; // what it becomes
        std::vector<std::string> lost;
        bool named; // the lost entry's key is logged
    };
    // The first separator at or after byte 49, the quote that opens the key
    // after it, and the type code of an entry further on.
    const size_t comma = sound.find(",\"", 49);
    const size_t code = sound.find("[\"q\"", sound.find("\"Key_25\""));
    ASSERT_NE(comma, std::string::npos);
    ASSERT_NE(code, std::string::npos);
    const std::string keyAfterComma = sound.substr(comma + 2, sound.find('"', comma + 2) - comma - 2);
    // The comma inside the pair of the first entry whose value starts at or
    // after byte 40 (in the game's seed, byte 49 is such a comma).
    const size_t pair = sound.find(":[\"", 40);
    const size_t pairComma = sound.find(',', pair);
    const size_t keyStart = sound.rfind('"', pair - 2) + 1;
    const std::string pairKey = sound.substr(keyStart, pair - 1 - keyStart);
    const Case cases[] = {
        {"a comma between entries flipped", comma, ';', {}, false},
        {"the comma inside a pair flipped", pairComma, ';', {pairKey}, true},
        {"the quote opening the next key flipped", comma + 1, '\x7f', {keyAfterComma}, false},
        {"a type code's quote flipped", code + 1, '}', {"Key_25"}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::remove((m_Path + ".damaged").c_str());
        std::string damaged = sound;
        damaged[c.at] = c.byte;
        WriteFile(m_Path, damaged);
        ScopedLogCapture log;
        PlayerPrefs::Open(m_Path);
        EXPECT_EQ(kit::UserDefaults::Standard().FirstBreak(), c.at);
        EXPECT_EQ(kit::UserDefaults::Standard().Keys().size(), kEntries - c.lost.size());
        for (int i = 0; i < kEntries; ++i)
        {
            const std::string key = "Key_" + std::to_string(i);
            if (std::find(c.lost.begin(), c.lost.end(), key) != c.lost.end())
            {
                EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
                continue;
            }
            if (i % 3 == 0)
                EXPECT_EQ(PlayerPrefs::GetString(key, ""), "text \"" + std::to_string(i) + "\", ok") << key;
            else if (i % 3 == 1)
                EXPECT_EQ(PlayerPrefs::GetInt(key, 0), i * 1000) << key;
            else
                EXPECT_EQ(PlayerPrefs::GetFloat(key, 0), static_cast<float>(i) / 4) << key;
        }
        // One line for the break; a key whose value had begun is named too
        // (a key whose own quote was hit cannot be told from the damage).
        const std::vector<std::string> errors = log.Errors();
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.back().find("stops being JSON at byte " + std::to_string(c.at)), std::string::npos)
            << errors.back();
        if (c.named)
        {
            ASSERT_EQ(errors.size(), 2u);
            EXPECT_NE(errors[0].find("\"" + c.lost[0] + "\""), std::string::npos) << errors[0];
        }
        else
            EXPECT_EQ(errors.size(), 1u);
    }
}

// A well-formed entry of another kind answers the caller's default; a number
// no setter writes, read as a text or a float, says so once.
TEST_F(PlayerPrefsTest, AHugeNumberReadAsATextOrAFloatIsLoggedOnceAndTheDefaultRead)
{
    WriteFile(m_Path, "{\"name\":[\"d\",-1e308],\"count\":[\"q\",99999999999],\"speed\":[\"d\",1e300],"
                      "\"scale\":[\"d\",2.5],\"small\":[\"q\",2147483647]}");
    PlayerPrefs::Open(m_Path);
    ScopedLogCapture log;
    for (int round = 0; round < 2; ++round)
    {
        EXPECT_EQ(PlayerPrefs::GetString("name", "none"), "none");
        EXPECT_EQ(PlayerPrefs::GetString("count", "none"), "none");
        EXPECT_EQ(PlayerPrefs::GetFloat("speed", 1.5f), 1.5f);
        EXPECT_EQ(PlayerPrefs::GetFloat("scale", 0), 2.5f);
        // Other kinds, as documented: no line.
        EXPECT_EQ(PlayerPrefs::GetInt("scale", 3), 3);
        EXPECT_EQ(PlayerPrefs::GetString("scale", "none"), "none");
        EXPECT_EQ(PlayerPrefs::GetString("small", "none"), "none");
    }
    const std::vector<std::string> errors = log.Errors();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("\"name\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("where a text is read"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("\"count\""), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("\"speed\""), std::string::npos) << errors[2];
    // Reopened, the report is due again.
    PlayerPrefs::Open(m_Path);
    EXPECT_EQ(PlayerPrefs::GetString("name", "none"), "none");
    EXPECT_EQ(log.Errors().size(), 4u);
}

// A float the file cannot hold is refused and the key keeps its value; the
// next save and the next start keep every other preference.
TEST_F(PlayerPrefsTest, ANonFiniteFloatIsRefusedAndTheFileStaysReadable)
{
    ASSERT_TRUE(PlayerPrefs::SetInt("keep", 5));
    ASSERT_TRUE(PlayerPrefs::SetFloat("v", 0.25f));
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()})
    {
        EXPECT_FALSE(PlayerPrefs::SetFloat("v", bad));
        EXPECT_FALSE(kit::UserDefaults::Standard().SetFloat("w", bad));
        EXPECT_EQ(PlayerPrefs::GetFloat("v", 0), 0.25f);
        EXPECT_FALSE(PlayerPrefs::HasKey("w"));
    }
    ScopedLogCapture log;
    PlayerPrefs::Sync();
    PlayerPrefs::Open(m_Path);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(PlayerPrefs::GetInt("keep", 0), 5);
    EXPECT_EQ(PlayerPrefs::GetFloat("v", 0), 0.25f);
}

TEST_F(PlayerPrefsTest, AChangeIsSavedOnItsOwnScheduleAndAFailedSyncKeepsTheOldFile)
{
    PlayerPrefs::SetInt("score", 10);
    PlayerPrefs::SetInt("lives", 3);
    ASSERT_EQ(g_ScheduledSaves.size(), 1u); // one save for the changes of a second
    g_ScheduledSaves[0]();
    PlayerPrefs::Open(m_Path);
    EXPECT_EQ(PlayerPrefs::GetInt("score", 0), 10);
    const std::string before = FileText();

    // A writer that died after writing its temporary file leaves the old file.
    {
        std::ofstream partial(m_Path + ".tmp");
        partial << "{\"score\": [\"q\", 9";
    }
    PlayerPrefs::Open(m_Path);
    EXPECT_EQ(PlayerPrefs::GetInt("score", 0), 10);
    EXPECT_NE(access((m_Path + ".tmp").c_str(), F_OK), 0); // the leftover is deleted

    // The temporary name taken by a folder: the write fails, the file stays.
    std::remove((m_Path + ".tmp").c_str());
    ASSERT_EQ(mkdir((m_Path + ".tmp").c_str(), 0700), 0);
    PlayerPrefs::SetInt("score", 11);
    ScopedLogCapture log;
    PlayerPrefs::Sync();
    EXPECT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(FileText(), before);
    rmdir((m_Path + ".tmp").c_str());
}

// A writer killed in the middle of a save leaves the old file whole. The child
// saves every key with its round number; before its third save the temporary
// file becomes a pipe that nobody drains, so that save stops half written and
// the child is killed there.
TEST_F(PlayerPrefsTest, AWriterKilledWhileSavingLeavesTheOldFileWhole)
{
    constexpr int kKeys = 5000; // more than a pipe holds
    int ready[2], go[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0)
    {
        kit::UserDefaults& defaults = kit::UserDefaults::Standard();
        char byte = 0;
        for (int64_t round = 0;; ++round)
        {
            for (int i = 0; i < kKeys; ++i)
                defaults.SetInteger("key" + std::to_string(i), round);
            if (round == 2)
            {
                (void)!write(ready[1], "r", 1);
                (void)!read(go[0], &byte, 1);
            }
            defaults.Synchronize();
            if (round == 2)
            {
                (void)!write(ready[1], "d", 1); // saved without the temporary file
                for (;;)
                    pause();
            }
        }
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    const std::string temporary = m_Path + ".tmp";
    ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    const int fifo = open(temporary.c_str(), O_RDONLY | O_NONBLOCK);
    pollfd waits[2] = {{fifo, POLLIN, 0}, {ready[0], POLLIN, 0}};
    poll(waits, 2, -1);
    const bool stoppedMidSave = (waits[0].revents & POLLIN) != 0;
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    for (int fd : {fifo, ready[0], ready[1], go[0], go[1]})
        close(fd);
    EXPECT_TRUE(stoppedMidSave);

    ScopedLogCapture log;
    PlayerPrefs::Open(m_Path);
    EXPECT_TRUE(log.Errors().empty());
    int32_t otherRounds = 0;
    for (int i = 0; i < kKeys; ++i)
        otherRounds += PlayerPrefs::GetInt("key" + std::to_string(i), -1) != 1 ? 1 : 0;
    EXPECT_EQ(otherRounds, 0);
}

// Between hold and release nothing reaches the file, even a save that falls
// due at once or a Sync; the last release writes the whole new state once.
TEST_F(PlayerPrefsTest, HeldSavesReachTheFileOnlyAtTheLastRelease)
{
    PlayerPrefs::SetInt("score", 10);
    PlayerPrefs::Sync();
    const std::string before = FileText();
    int writes = 0;
    kit::UserDefaults::Standard().SetScheduler(
        [&](double, std::function<void()> work)
        {
            work(); // falls due at once: the scheduler runs outside the store's lock
            ++writes;
        });
    PlayerPrefs::HoldSaves();
    PlayerPrefs::HoldSaves();
    PlayerPrefs::DeleteAll();
    PlayerPrefs::SetInt("lives", 3);
    PlayerPrefs::Sync();
    PlayerPrefs::ReleaseSaves();
    EXPECT_EQ(FileText(), before); // still held once
    PlayerPrefs::ReleaseSaves();
    EXPECT_EQ(writes, 0);
    PlayerPrefs::Open(m_Path);
    EXPECT_EQ(PlayerPrefs::GetInt("score", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetInt("lives", 0), 3);

    // Without a hold the same scheduler writes each change at once.
    PlayerPrefs::SetInt("lives", 2);
    EXPECT_EQ(writes, 1);
    PlayerPrefs::Open(m_Path);
    EXPECT_EQ(PlayerPrefs::GetInt("lives", 0), 2);
}
} // namespace
