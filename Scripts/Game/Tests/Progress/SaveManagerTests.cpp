// The save manager's scrambler and typed values, the preference XML records,
// and the stored file read back by the independent decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/corlib/TextCodec.h"
#include "Platform/kit/UserDefaults.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/JsonLibrary.h"
#include "Runtime/platform/PlayerPrefs.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/Game/Tests/Progress/ProgressFixture.h"

using tovanix::PrefsXml;
using tovanix::ProgressSettings;
using tovanix::SaveManager;
using tovanix::Text;
using tovanix::Utf8;

namespace GameTests
{
namespace
{
// Holds one field of each kind the record tests store as XML: an integer, a float, a flag, a text
// and an integer array. TypeOf<SaveRecord>() is also passed to the loaders as the class a stored
// record must have.
class SaveRecord : public System::Object
{
public:
    int32_t count = 0;
    float ratio = 0.0f;
    bool done = false;
    Ref<System::String> title;
    Ref<Array<int32_t>> marks;
};

// Has the same count field as SaveRecord, so when one class is loaded as the other, the field name
// cannot tell them apart. Only the root element, which carries the class name, can.
class OtherRecord : public System::Object
{
public:
    int32_t count = 0;
};

// A record with a field the serializer cannot write (a reference to an object).
class UnwritableRecord : public System::Object
{
public:
    // The writable field comes before the unwritable one, so a serializer that stored text as it
    // went would already have output for count when it reached nested.
    int32_t count = 0;
    Ref<SaveRecord> nested;
};

// The constant exists for its initialiser: AddTestClasses runs during static initialisation, so
// the three records are registered without a call from any test. The names given here match the
// element names the XML tests expect, such as <SaveRecord> and <count>, so renaming a field
// changes the stored text.
const bool s_SaveManagerTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<SaveRecord>("GameTests", "SaveRecord",
                              [](ambrel::ClassBuilder<SaveRecord>& c)
                              {
                                  c.VELTO_FIELD(SaveRecord, count)
                                      .VELTO_FIELD(SaveRecord, ratio)
                                      .VELTO_FIELD(SaveRecord, done)
                                      .VELTO_FIELD(SaveRecord, title)
                                      .VELTO_FIELD(SaveRecord, marks);
                              });
        image.Add<OtherRecord>("GameTests", "OtherRecord",
                               [](ambrel::ClassBuilder<OtherRecord>& c) { c.VELTO_FIELD(OtherRecord, count); });
        image.Add<UnwritableRecord>("GameTests", "UnwritableRecord",
                                    [](ambrel::ClassBuilder<UnwritableRecord>& c)
                                    { c.VELTO_FIELD(UnwritableRecord, count).VELTO_FIELD(UnwritableRecord, nested); });
    });

// The raw stored text under a stored (scrambled) key, or "<absent>".
std::string RawEntry(const std::string& storedKey)
{
    // The read goes to PlayerPrefs directly and not through SaveManager, so a test sees the text
    // as it was stored. Checking HasKey first keeps an entry holding an empty text apart from no
    // entry at all.
    if (!PlayerPrefs::HasKey(storedKey))
        return "<absent>";
    return PlayerPrefs::GetString(storedKey, "");
}

using SaveManagerTest = ProgressFixture;

// Key and value are scrambled as one stream. Each written character sets the offset for the next
// one, and the value starts with the offset the key left behind. The same value therefore gives
// different stored text under different keys, and a value can only be read back with the key it
// was written under.
TEST_F(SaveManagerTest, ScramblesKeyThenValueWithOneRunningOffset)
{
    // With the identity table a character's code is added to the offset, 95 is taken off a sum
    // above 126, and the written code less 32 is the next offset. For "key" and offset 17: 107 +
    // 17 = 124 writes "|" and leaves 92; 101 + 92 = 193 becomes 98, "b", and leaves 66; 121 + 66 =
    // 187 becomes 92, the backslash, and leaves 60. The value's "v" then gives 118 + 60 = 178,
    // which becomes 83, "S".
    struct Case
    {
        int offset;
        const char* key;
        const char* value;
        // The name after escaping. The offset runs over the scrambled characters before "@"
        // becomes "_a", so the extra characters do not shift the value: "Level1State" ends with
        // offset 49 and "4" is stored as 52 + 49 = 101, "e".
        const char* storedKey;
        const char* storedValue;
    };
    // Worked by hand from the identity table: a sum of exactly 127 writes 32
    // and leaves offset 95; a character below 32 passes and moves nothing.
    const Case cases[] = {
        {0, "A^", "B", "A ", "B"},
        // The stored key writes the scrambled "@" as "_a" (and "_" as "__").
        {0, "Level1State", "4", "L2)n[l_a5vkQ", "e"},
        {17, "key", "value", "|b\\", "S5\"w]"},
        {95, "~~", "~", "~}", "|"},
        {0, "k\x7f", "\x7f", "k\x7f", "\x7f"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        // Each case installs its own start offset before writing, because the same settings must
        // be in place for the write and for the read that follows.
        ProgressSettings::Install(IdentitySettings(c.offset));
        SaveManager::SetString(Text(c.key), Text(c.value));
        EXPECT_EQ(c.storedValue, RawEntry(c.storedKey));
        // Reading back with a default that differs from every expected value shows that the entry
        // was found and not merely replaced by the default.
        EXPECT_EQ(c.value, Utf8(SaveManager::GetString(Text(c.key), Text("default"))));
    }
}

TEST_F(SaveManagerTest, NonAsciiBecomesOneQuestionMarkPerCharacter)
{
    int32_t offset = 0;
    // The question mark is scrambled like any other character: 63 stays 63 and leaves offset 31.
    // The line feed passes and moves nothing, so "x" gives 120 + 31 = 151, which becomes 56, "8".
    EXPECT_EQ("?\n8", Utf8(SaveManager::ScrambleText(Text("é\nx"), offset)));
    SaveManager::SetString(Text("name"), Text("Zoé"));
    // The loss is permanent: the accented letter was replaced before it was stored, so
    // unscrambling can only return the question mark.
    EXPECT_EQ("Zo?", Utf8(SaveManager::GetString(Text("name"), Text(""))));
}

// The identity table cannot show a mix-up between the scramble table and its inverse, since the
// two are equal. A shuffled table can.
TEST_F(SaveManagerTest, RandomPermutationRoundTripsEveryCode)
{
    ProgressSettings settings = ProgressSettings::Defaults();
    // The table must be a permutation of the 95 codes 32 to 126, or two characters would share one
    // code and could not be told apart again. Shuffling the full list keeps that true for any
    // order, and entries outside the range keep their defaults.
    std::vector<uint8_t> codes;
    for (int code = 32; code < 127; ++code)
        codes.push_back(static_cast<uint8_t>(code));
    std::mt19937 random(51);
    std::shuffle(codes.begin(), codes.end(), random);
    for (int code = 32; code < 127; ++code)
        settings.scrambleTable[code] = codes[code - 32];
    std::string every;
    for (int code = 32; code < 127; ++code)
        every += static_cast<char>(code);
    // The offsets include both ends of the permitted range, 0 and 95.
    for (int offset : {0, 1, 47, 95})
    {
        settings.initialOffset = static_cast<uint8_t>(offset);
        ProgressSettings::Install(settings);
        // The text is doubled so that every code occurs twice, the second time after the running
        // offset has already passed through the whole set.
        EXPECT_TRUE(SaveManager::TestRoundTrip(Text(every + every))) << offset;
        SaveManager::SetString(Text(every), Text(every));
        EXPECT_EQ(every, Utf8(SaveManager::GetString(Text(every), Text(""))));
    }
}

// A shuffled scramble table drawn from the seed.
ProgressSettings ShuffledSettings(unsigned seed, int offset)
{
    // The same seed gives the same table within one standard library, but std::shuffle does not
    // promise the same order in another. Tests should rely on properties of the table and not on a
    // particular result for a seed.
    ProgressSettings settings = ProgressSettings::Defaults();
    std::vector<uint8_t> codes;
    for (int code = 32; code < 127; ++code)
        codes.push_back(static_cast<uint8_t>(code));
    std::mt19937 random(seed);
    std::shuffle(codes.begin(), codes.end(), random);
    for (int code = 32; code < 127; ++code)
        settings.scrambleTable[code] = codes[code - 32];
    settings.initialOffset = static_cast<uint8_t>(offset);
    return settings;
}

// The entry the store would use for a plain scrambled key ("@" written "_").
std::string UnescapedEntry(const char* key)
{
    // ScrambleFresh gives the scrambled key before escaping, and MapPreferenceKey then applies the
    // store's own replacement. The result shows which entry two keys would share if SaveManager
    // did not escape them.
    return MapPreferenceKey(Utf8(SaveManager::ScrambleFresh(Text(key))));
}

TEST_F(SaveManagerTest, KeysThatScrambleToOneEntryKeepTheirOwnValues)
{
    // Find a table and two coin keys whose scrambled forms differ only by an
    // "@" against a "_", which the store alone would write to one entry.
    std::string first;
    std::string second;
    // Both loops stop as soon as first is set. This matters beyond speed: the table that produced
    // the clash must still be installed when the pair is written and read below, so nothing may
    // install other settings after the match.
    for (unsigned seed = 0; seed < 300 && first.empty(); ++seed)
    {
        ProgressSettings::Install(ShuffledSettings(seed, 0));
        // The map is renewed for each table, because entries made with different tables cannot be
        // compared.
        std::map<std::string, std::string> seen;
        for (int i = 0; i < 100 && first.empty(); ++i)
        {
            // All the keys share the prefix "Coin_", which scrambles alike under one table and
            // start offset, so only the digits can differ. A clash appears when one key's digit
            // lands on "@" where the other's lands on "_".
            const std::string key = "Coin_" + std::to_string(i);
            // emplace does not replace an existing element. On a clash it returns the earlier one,
            // so at->second is the first key and key is the second.
            const auto [at, fresh] = seen.emplace(UnescapedEntry(key.c_str()), key);
            if (!fresh)
            {
                first = at->second;
                second = key;
            }
        }
    }
    // Without a pair the checks below would run on empty keys and prove nothing, so the test stops
    // here.
    ASSERT_FALSE(first.empty()) << "no table among 300 merges two coin keys";
    SCOPED_TRACE(first + " and " + second);
    // Both values are written before either is read. With a shared entry the second write would
    // replace the first and the read of 8 would fail.
    SaveManager::SetInt(Text(first), 8);
    SaveManager::SetInt(Text(second), 9);
    EXPECT_EQ(8, SaveManager::GetInt(Text(first), 0));
    EXPECT_EQ(9, SaveManager::GetInt(Text(second), 0));
    // Deleting one key must not take the other's entry along, so the delete has to work on the
    // escaped name as well.
    SaveManager::DeleteKey(Text(first));
    EXPECT_FALSE(SaveManager::HasKey(Text(first)));
    EXPECT_TRUE(SaveManager::HasKey(Text(second)));
    EXPECT_EQ(9, SaveManager::GetInt(Text(second), 0));
    // The stored name gives its key back; a name no key escapes to gives null.
    EXPECT_EQ(second, Utf8(SaveManager::KeyFromStored(SaveManager::StoredKey(Text(second)))));
    // In an escaped name "_" is followed by "a" for "@" or by "_" for itself. "_b" is neither, so
    // there is no key to give back.
    EXPECT_EQ(nullptr, SaveManager::KeyFromStored(Text("a_b")).GetObject());
}

TEST_F(SaveManagerTest, AnEntryWrittenUnderTheEarlierNameIsStillRead)
{
    // A value stored before keys were escaped: the scrambled key as it was.
    ProgressSettings::Install(IdentitySettings(0));
    // Confirms that this key really contains an "@" once scrambled; otherwise the earlier and the
    // escaped name would be equal and the test would show nothing. The "@" comes from "S": 83 + 76
    // = 159, less 95, is 64.
    ASSERT_EQ("L2)n[l@5vkQ", Utf8(SaveManager::ScrambleFresh(Text("Level1State"))));
    // The text "e" stands for "4" only after this key, which leaves offset 49. Escaping does not
    // change that offset, so the same value text is valid under either name.
    PlayerPrefs::SetString("L2)n[l@5vkQ", "e");
    EXPECT_TRUE(SaveManager::HasKey(Text("Level1State")));
    EXPECT_EQ(4, SaveManager::GetInt(Text("Level1State"), 0));
    // A new value goes under the escaped name and wins from then on.
    SaveManager::SetInt(Text("Level1State"), 5);
    EXPECT_EQ(5, SaveManager::GetInt(Text("Level1State"), 0));
    // The delete has to leave neither name behind. If the earlier entry survived, the next read
    // would fall back to it and the old 4 would return.
    SaveManager::DeleteKey(Text("Level1State"));
    EXPECT_FALSE(SaveManager::HasKey(Text("Level1State")));
    EXPECT_FALSE(PlayerPrefs::HasKey("L2)n[l@5vkQ"));
}

TEST_F(SaveManagerTest, NoTwoGameKeysShareAStoredEntry)
{
    // The list must hold no key twice, since a repeated key would be reported below as a clash
    // between two keys.
    std::vector<std::string> keys = {
        "ScoreBonusLevel", "TotalBestScore", "TotalBestLives",    "LastLivesGain", "LifetimeKills", "LifetimeCoins",
        "LevelStats",      "PerfectLevels",  "SaveInitialised",   "WaveIndex",     "CoinCount",     "Stage10Done",
        "Stage11Done",     "Stage11Seen",    "Stage63Done",       "ProgressCycle", "NoticeShown",   "MapShown",
        "OpeningTrigger",  "SecondTrigger",  "FinaleTrigger",     "PendingScene",  "ResumeBattle",  "ResumeScene",
        "ResumeConsumed",  "AutoPlay",       "ExtraTowerButtons", "LevelUrl",      "AutoNextStage", "DebugSpeedSetting",
        "DebugRetryLimit", "GemTotal",       "SelectorIndex"};
    for (int i = 0; i < 64; ++i)
    {
        keys.push_back("Coin_" + std::to_string(i));
        keys.push_back("ExtraTowerButton_" + std::to_string(i));
    }
    for (int world = 1; world <= 6; ++world)
        for (int stage = 0; stage <= 12; ++stage)
        {
            // The two numbers are joined without a separator. This stays unambiguous because the
            // world has one digit: world 1 with stage 12 gives "Stage_112", and no other pair in
            // these ranges does.
            const std::string stageKey = "Stage_" + std::to_string(world) + std::to_string(stage);
            keys.push_back("Unlocked_" + stageKey);
            for (const char* suffix : {"_BestScore", "_PreviousScore", "_BestLives", "_Status", "_Completed", "_Gems"})
                keys.push_back(stageKey + suffix);
        }
    for (unsigned seed = 0; seed < 40; ++seed)
    {
        // The remainder keeps the start offset within 0 to 95 while it changes with the seed: seed
        // 13 gives 91, and seed 14 gives 98, which becomes 2.
        ProgressSettings::Install(ShuffledSettings(seed, static_cast<int>(seed * 7 % 96)));
        std::map<std::string, std::string> owners;
        for (const std::string& key : keys)
        {
            // MapPreferenceKey is applied to the escaped name as well, so the comparison is
            // between the entries the store really uses and not between the names SaveManager
            // hands it.
            const std::string entry = MapPreferenceKey(Utf8(SaveManager::StoredKey(Text(key))));
            const auto [at, fresh] = owners.emplace(entry, key);
            EXPECT_TRUE(fresh) << "table " << seed << ": " << key << " and " << at->second << " share " << entry;
        }
    }
}

TEST_F(SaveManagerTest, TypedValuesFollowTheirTextForms)
{
    // An absent float reads its default through its text, rounded to 7 digits.
    EXPECT_EQ(0.1f, SaveManager::GetFloat(Text("absent"), 0.1f));
    EXPECT_EQ(std::strtof("1.234568", nullptr), SaveManager::GetFloat(Text("absent"), 1.2345678f));

    SaveManager::SetInt(Text("count"), -42);
    EXPECT_EQ(-42, SaveManager::GetInt(Text("count"), 0));
    SaveManager::SetFloat(Text("big"), 1.5e10f);
    // Large floats are stored in exponent form, so the float reader has to accept the text
    // "1.5E+10" that the writer produces.
    EXPECT_EQ("1.5E+10", Utf8(SaveManager::GetString(Text("big"), Text(""))));
    EXPECT_EQ(1.5e10f, SaveManager::GetFloat(Text("big"), 0));

    SaveManager::SetBool(Text("flag"), true);
    EXPECT_EQ("1", Utf8(SaveManager::GetString(Text("flag"), Text(""))));
    EXPECT_TRUE(SaveManager::GetBool(Text("flag"), false));
    EXPECT_TRUE(SaveManager::GetBool(Text("absent"), true));
    // The flag reader accepts the words as well as the digit that SetBool writes, ignoring letter
    // case and the blanks around the word.
    SaveManager::SetString(Text("word"), Text(" FALSE "));
    EXPECT_FALSE(SaveManager::GetBool(Text("word"), true));

    // An empty stored value is a value, not a miss.
    SaveManager::SetString(Text("empty"), Text(""));
    EXPECT_EQ("", Utf8(SaveManager::GetString(Text("empty"), Text("default"))));
}

// The plain typed reads raise on a value they cannot parse; the default they are given covers an
// absent key, not a bad text.
TEST_F(SaveManagerTest, TextsThatDoNotParseRaise)
{
    SaveManager::SetString(Text("text"), Text("abc"));
    EXPECT_EQ("FormatException", RaisedClassName([] { SaveManager::GetInt(Text("text"), 7); }));
    EXPECT_EQ("FormatException", RaisedClassName([] { SaveManager::GetFloat(Text("text"), 7); }));
    EXPECT_EQ("FormatException", RaisedClassName([] { SaveManager::GetBool(Text("text"), true); }));
    // One more than the largest int32_t, 2147483647. The text is a valid number, so the error is
    // an overflow and not a format error.
    SaveManager::SetString(Text("huge"), Text("2147483648"));
    EXPECT_EQ("OverflowException", RaisedClassName([] { SaveManager::GetInt(Text("huge"), 0); }));
    SaveManager::SetString(Text("huge"), Text("1e39"));
    EXPECT_EQ("OverflowException", RaisedClassName([] { SaveManager::GetFloat(Text("huge"), 0); }));
    // Beyond the float range the two signs differ: a large positive text raises, while a large
    // negative one reads as negative infinity.
    SaveManager::SetString(Text("tiny"), Text("-1e39"));
    EXPECT_EQ(-INFINITY, SaveManager::GetFloat(Text("tiny"), 0));
    // A missing key or value text is refused, not stored as an empty text.
    EXPECT_EQ("ArgumentNullException", RaisedClassName([] { SaveManager::SetInt(Ref<System::String>(), 1); }));
    EXPECT_EQ("ArgumentNullException",
              RaisedClassName([] { SaveManager::GetString(Ref<System::String>(), Text("d")); }));
    EXPECT_EQ("ArgumentNullException",
              RaisedClassName([] { SaveManager::SetString(Text("k"), Ref<System::String>()); }));
    {
        // A null key is the caller's mistake and not a damaged value, so even the resetting reader
        // raises, and it must do so without logging anything.
        ScopedLogCapture log;
        EXPECT_EQ("ArgumentNullException",
                  RaisedClassName([] { SaveManager::ReadIntOrReset(Ref<System::String>(), 3); }));
        EXPECT_TRUE(log.Errors().empty());
    }
    // These two checks show that the refused calls above stored nothing, neither under an empty
    // key nor under "k".
    EXPECT_FALSE(SaveManager::HasKey(Text("")));
    EXPECT_FALSE(SaveManager::HasKey(Text("k")));
    // The lenient parsers answer their default instead.
    EXPECT_EQ(7, SaveManager::ParseIntOr(Text("abc"), 7));
    EXPECT_EQ(2.5f, SaveManager::ParseFloatOr(Text("x1"), 2.5f));
}

TEST_F(SaveManagerTest, TheGamesReadsOfADamagedValueLogItDeleteItAndGiveTheDefault)
{
    struct DamagedCase
    {
        const char* key;
        const char* text;
        // Each case calls a different reader with its own default, so the call and the comparison
        // are kept together as a function that answers whether the default came back.
        std::function<bool()> readsDefault;
    };
    const DamagedCase cases[] = {
        {"speed", "fast", [] { return SaveManager::ReadIntOrReset("speed", 3) == 3; }},
        {"huge", "2147483648", [] { return SaveManager::ReadIntOrReset(Text("huge"), -1) == -1; }},
        {"share", "x1", [] { return SaveManager::ReadFloatOrReset(Text("share"), 0.5f) == 0.5f; }},
        {"stats", "<SaveRecord><count>1</count>",
         [] { return SaveManager::ReadRecordOrReset(Text("stats"), TypeOf<SaveRecord>()).GetObject() == nullptr; }},
        {"other", "<OtherRecord></OtherRecord>",
         [] { return SaveManager::ReadRecordOrReset(Text("other"), TypeOf<SaveRecord>()).GetObject() == nullptr; }},
    };
    for (const DamagedCase& c : cases)
    {
        SaveManager::SetString(Text(c.key), Text(c.text));
        // The capture starts after the write and lasts for one case, so the count of exactly one
        // error belongs to this read alone.
        ScopedLogCapture log;
        EXPECT_TRUE(c.readsDefault()) << c.key;
        ASSERT_EQ(log.Errors().size(), 1u) << c.key;
        EXPECT_NE(log.Errors()[0].find(std::string("saved value of ") + c.key + " is damaged"), std::string::npos)
            << log.Errors()[0];
        // Removing the entry is what keeps the error from repeating: the next read finds no value
        // and quietly gives the default.
        EXPECT_FALSE(SaveManager::HasKey(Text(c.key))) << c.key;
    }
    // A value that parses, or none at all, is read as it is, without a line.
    SaveManager::SetInt(Text("speed"), 2);
    ScopedLogCapture log;
    EXPECT_EQ(SaveManager::ReadIntOrReset("speed", 3), 2);
    EXPECT_EQ(SaveManager::ReadIntOrReset("absent", 3), 3);
    EXPECT_TRUE(log.Errors().empty());
    // The store's own typed reads keep raising.
    SaveManager::SetString(Text("speed"), Text("fast"));
    EXPECT_EQ("FormatException", RaisedClassName([] { SaveManager::GetInt(Text("speed"), 7); }));
}

// A damaged file may hold a number where the game stores a text: every read
// of that key (as a text too) gives the default, logs the key once and
// deletes the entry. A stored empty text is a text.
TEST_F(SaveManagerTest, AnEntryStoredAsANumberIsADamagedValueForEveryRead)
{
    struct NumberCase
    {
        const char* key;
        // Chooses which kind of number is planted: a float when true, an integer when false.
        bool asFloat;
        std::function<bool()> readsDefault;
    };
    const NumberCase cases[] = {
        {"name", true, [] { return tovanix::Utf8(SaveManager::GetString(Text("name"), Text("none"))) == "none"; }},
        {"speed", false, [] { return SaveManager::ReadIntOrReset("speed", 3) == 3; }},
        {"sound", false, [] { return SaveManager::GetBool(Text("sound"), true); }},
    };
    for (const NumberCase& c : cases)
    {
        // SaveManager writes its values as text, so the number has to be planted through
        // PlayerPrefs, under the name that SaveManager will look up.
        const std::string stored = tovanix::Utf8(SaveManager::StoredKey(Text(c.key)));
        // The integer 5 would be a plausible speed, yet ReadIntOrReset must answer 3: an entry of
        // the wrong type is not converted. GetString and GetBool also give their defaults here,
        // although GetBool raises on a text it cannot parse.
        ASSERT_TRUE(c.asFloat ? PlayerPrefs::SetFloat(stored, -1e30f) : PlayerPrefs::SetInt(stored, 5)) << c.key;
        ScopedLogCapture log;
        EXPECT_TRUE(c.readsDefault()) << c.key;
        ASSERT_EQ(log.Errors().size(), 1u) << c.key;
        EXPECT_NE(log.Errors()[0].find(std::string("saved value of ") + c.key + " is damaged"), std::string::npos)
            << log.Errors()[0];
        EXPECT_FALSE(SaveManager::HasKey(Text(c.key))) << c.key;
    }
    SaveManager::SetString(Text("name"), Text(""));
    ScopedLogCapture log;
    EXPECT_EQ(tovanix::Utf8(SaveManager::GetString(Text("name"), Text("none"))), "");
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(SaveManagerTest, NumbersFollowTheCurrentCulture)
{
    // The culture decides both how a number is written and how it is read, and the stored text
    // does not record which one was used. A value must be read under the culture it was saved in
    // to come back unchanged.
    corlib::SetCurrentCulture(corlib::CultureKind::DecimalComma);
    SaveManager::SetFloat(Text("half"), 0.5f);
    EXPECT_EQ("0,5", Utf8(SaveManager::GetString(Text("half"), Text(""))));
    EXPECT_EQ(0.5f, SaveManager::GetFloat(Text("half"), 0));
    // Under "." the comma is a group separator: "0,5" is 5.
    corlib::SetCurrentCulture(corlib::CultureKind::Invariant);
    EXPECT_EQ(5.0f, SaveManager::GetFloat(Text("half"), 0));
}

TEST_F(SaveManagerTest, TheLenientFloatReaderTakesEveryNumberStyle)
{
    struct StyleCase
    {
        corlib::CultureKind culture;
        const char* text;
        float expected; // 99 is the default, given back for what does not parse
    };
    const StyleCase cases[] = {
        {corlib::CultureKind::Invariant, " 1,000.5 ", 1000.5f},
        {corlib::CultureKind::Invariant, "(1.5)", -1.5f},
        {corlib::CultureKind::Invariant, "1.5-", -1.5f},
        {corlib::CultureKind::Invariant, "2.5+", 2.5f},
        {corlib::CultureKind::Invariant, "\u00A43", 3.0f},
        {corlib::CultureKind::Invariant, "( \u00A4 4e1 )", -40.0f},
        {corlib::CultureKind::DecimalComma, "2,5 \u20AC", 2.5f},
        {corlib::CultureKind::Invariant, "-\u00A4 3", -3.0f},
        {corlib::CultureKind::Invariant, "\u00A4-3", -3.0f},
        {corlib::CultureKind::Invariant, "--3", 99.0f},
        {corlib::CultureKind::Invariant, "-3-", 99.0f},
        {corlib::CultureKind::Invariant, "-(1.5)", 99.0f},
        {corlib::CultureKind::Invariant, "-1.5-", 99.0f},
        {corlib::CultureKind::Invariant, "(1.5", 99.0f},
        {corlib::CultureKind::Invariant, "1e-", 99.0f},
        {corlib::CultureKind::Invariant, "1e39", 99.0f},
        {corlib::CultureKind::Invariant, "-1e39", -INFINITY},
    };
    for (const StyleCase& c : cases)
    {
        corlib::SetCurrentCulture(c.culture);
        EXPECT_EQ(c.expected, SaveManager::ParseFloatOr(Text(c.text), 99.0f)) << c.text;
    }
    // The culture stays set after each case, so it is put back here whatever the last row used.
    corlib::SetCurrentCulture(corlib::CultureKind::Invariant);
}

TEST_F(SaveManagerTest, PlainKeysCountForHasKeyAndDeleteKeyOnly)
{
    SaveManager::SetPlainInt(Text("plain"), 9);
    EXPECT_TRUE(SaveManager::HasKey(Text("plain")));
    // HasKey sees the plain entry, but GetInt reads only the scrambled form and so gives its
    // default.
    EXPECT_EQ(3, SaveManager::GetInt(Text("plain"), 3));
    SaveManager::DeleteKey(Text("plain"));
    EXPECT_FALSE(SaveManager::HasPlainKey(Text("plain")));
    EXPECT_FALSE(SaveManager::HasKey(Text("plain")));
    SaveManager::DeleteKey(Text("never")); // nothing to remove, nothing raised

    // Conversions move one entry between the forms.
    ProgressSettings::Install(IdentitySettings(30));
    SaveManager::SetInt(Text("moved"), 12);
    Ref<System::Object> plain = SaveManager::ConvertToPlain(Text("moved"), 1);
    ASSERT_NE(plain.GetObject(), nullptr);
    EXPECT_EQ(12, SaveManager::GetPlainInt(Text("moved"), 0));
    // The conversion moves the value and does not copy it: the scrambled entry is gone and the
    // read gives its default.
    EXPECT_EQ(0, SaveManager::GetInt(Text("moved"), 0));
    EXPECT_NE(SaveManager::ConvertToScrambled(Text("moved"), 1).GetObject(), nullptr);
    EXPECT_FALSE(SaveManager::HasPlainKey(Text("moved")));
    EXPECT_EQ(12, SaveManager::GetInt(Text("moved"), 0));
    // With no scrambled entry to convert, the result is null and nothing is raised.
    EXPECT_EQ(nullptr, SaveManager::ConvertToPlain(Text("absent"), 0).GetObject());
}

TEST_F(SaveManagerTest, TheStoredKeyQueryAndThePlainDeletesKeepTheFormsApart)
{
    // One key in both forms, one only plain, one only scrambled.
    SaveManager::SetInt(Text("both"), 1);
    // The two forms of "both" hold different numbers, so a later read shows which form it came
    // from.
    SaveManager::SetPlainInt(Text("both"), 2);
    SaveManager::SetPlainInt(Text("plainOnly"), 3);
    SaveManager::SetInt(Text("scrambledOnly"), 4);
    struct Case
    {
        const char* key;
        // The answer expected when the query's second argument is false and plain entries are left
        // out.
        bool scrambledOnly;
        // The answer expected when the second argument is true and an entry in either form counts.
        bool withPlain;
    };
    for (const Case& c : {Case{"both", true, true}, Case{"plainOnly", false, true}, Case{"scrambledOnly", true, true},
                          Case{"absent", false, false}})
    {
        EXPECT_EQ(c.scrambledOnly, SaveManager::HasStoredKey(Text(c.key), false)) << c.key;
        EXPECT_EQ(c.withPlain, SaveManager::HasStoredKey(Text(c.key), true)) << c.key;
    }

    // The plain deletes leave the scrambled form; deleting what is absent raises nothing.
    SaveManager::DeletePlainKey(Text("both"));
    EXPECT_FALSE(SaveManager::HasPlainKey(Text("both")));
    EXPECT_EQ(1, SaveManager::GetInt(Text("both"), 0));
    SaveManager::DeletePlainKeyIfPresent(Text("plainOnly"));
    EXPECT_FALSE(SaveManager::HasKey(Text("plainOnly")));
    SaveManager::DeletePlainKeyIfPresent(Text("scrambledOnly"));
    EXPECT_EQ(4, SaveManager::GetInt(Text("scrambledOnly"), 0));
    SaveManager::DeletePlainKey(Text("absent"));
    SaveManager::DeletePlainKeyIfPresent(Text("absent"));
}

TEST_F(SaveManagerTest, RecordsRoundTripThroughScrambledXml)
{
    Ref<SaveRecord> record = New<SaveRecord>();
    record->count = 3;
    record->ratio = 0.25f;
    record->done = true;
    // The brackets and the ampersand have meaning in XML, so they must be escaped on writing and
    // restored on loading, or the title would break the record apart.
    record->title = Text("Café <&>");
    record->marks = Array<int32_t>::New(2);
    (*record->marks)[0] = 5;
    (*record->marks)[1] = -1;
    PrefsXml::StoreObject(Text("record"), record);
    EXPECT_FALSE(PlayerPrefs::HasKey("record")) << "the record is stored under its scrambled key";
    // One XML declaration, as the text's first line: a second one makes the
    // text malformed for any strict reader.
    const std::string stored = Utf8(SaveManager::GetString(Text("record"), Text("")));
    // rfind with position 0 can match only at the start, so this tests that the stored text begins
    // with the declaration and the root element.
    EXPECT_EQ(stored.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SaveRecord>", 0), 0u) << stored;
    EXPECT_EQ(stored.find("<?xml", 1), std::string::npos) << stored;

    Ref<SaveRecord> back = Cast<SaveRecord>(PrefsXml::LoadObject(Text("record"), TypeOf<SaveRecord>()));
    ASSERT_NE(back.GetObject(), nullptr);
    EXPECT_EQ(3, back->count);
    EXPECT_EQ(0.25f, back->ratio);
    EXPECT_TRUE(back->done);
    EXPECT_EQ("Caf?? <&>", Utf8(back->title)); // two UTF-8 bytes, two question marks
    ASSERT_EQ(2, back->marks->Count());
    EXPECT_EQ(-1, (*back->marks)[1]);

    // None stored, or never stored, loads none.
    PrefsXml::StoreObject(Text("none"), nullptr);
    EXPECT_EQ(nullptr, PrefsXml::LoadObject(Text("none"), TypeOf<SaveRecord>()).GetObject());
    EXPECT_EQ(nullptr, PrefsXml::LoadObject(Text("never"), TypeOf<SaveRecord>()).GetObject());
}

TEST_F(SaveManagerTest, RecordErrorsRaiseAndLeaveTheEntry)
{
    Ref<SaveRecord> record = New<SaveRecord>();
    record->count = 8;
    PrefsXml::StoreObject(Text("record"), record);
    // The two classes share the field count, so a loader that looked only at the fields would
    // accept this record. The root element's name must be checked.
    EXPECT_EQ("InvalidOperationException",
              RaisedClassName([] { PrefsXml::LoadObject(Text("record"), TypeOf<OtherRecord>()); }));

    Ref<UnwritableRecord> unwritable = New<UnwritableRecord>();
    // The store must fail before it touches the entry. The record with count 8 saved above is
    // loaded next to show that a failed write does not cost the player the earlier one.
    EXPECT_EQ("InvalidOperationException", RaisedClassName([&] { PrefsXml::StoreObject(Text("record"), unwritable); }));
    Ref<SaveRecord> kept = Cast<SaveRecord>(PrefsXml::LoadObject(Text("record"), TypeOf<SaveRecord>()));
    ASSERT_NE(kept.GetObject(), nullptr);
    EXPECT_EQ(8, kept->count);

    // The texts cover an unclosed root, a count that is no number, something that is not XML, and
    // a count beyond int32_t. All of them raise the same exception, unlike GetInt, which tells
    // format errors from overflows.
    for (const char* malformed : {"<SaveRecord><count>1</count>", "<SaveRecord><count>x</count></SaveRecord>",
                                  "not xml", "<SaveRecord><count>99999999999</count></SaveRecord>"})
    {
        SaveManager::SetString(Text("bad"), Text(malformed));
        EXPECT_EQ("InvalidOperationException",
                  RaisedClassName([] { PrefsXml::LoadObject(Text("bad"), TypeOf<SaveRecord>()); }))
            << malformed;
    }
}

// A saved record cut off anywhere (a write that stopped, a damaged file) is
// refused as a whole: the game's reader logs its key once and gives null,
// never a record that silently keeps some fields at their defaults.
TEST_F(SaveManagerTest, ACutOffRecordIsRefusedAndItsKeyLogged)
{
    Ref<SaveRecord> record = New<SaveRecord>();
    record->count = 12;
    record->ratio = 0.75f;
    record->done = true;
    // The "<" and ">" have to be escaped in XML, so some of the cuts below fall in the middle of
    // an escape and not just between elements.
    record->title = Text("ab<c>");
    record->marks = Array<int32_t>::New(2);
    (*record->marks)[0] = 3;
    (*record->marks)[1] = 4;
    PrefsXml::StoreObject(Text("record"), record);
    const std::string whole = Utf8(SaveManager::GetString(Text("record"), Text("")));
    // One past the last character that is not a blank or line feed. If there were none, npos + 1
    // would wrap to 0 and the next check would fail.
    const size_t end = whole.find_last_not_of(" \n") + 1;
    // The XML declaration and its line feed take 39 characters, so this makes sure the cuts reach
    // into the record itself.
    ASSERT_GT(end, 40u);
    // A text counts as refused only if all three effects occur: the result is null, exactly one
    // error names the key, and the entry is deleted. The text is stored anew on each call, so the
    // deletion does not disturb the next one.
    auto refused = [](const char* key, Ref<System::Type> type, const std::string& text)
    {
        SaveManager::SetString(Text(key), Text(text));
        ScopedLogCapture log;
        const bool isNull = SaveManager::ReadRecordOrReset(Text(key), type).GetObject() == nullptr;
        const bool named = log.Errors().size() == 1u && log.Errors()[0].find(std::string("saved value of ") + key +
                                                                             " is damaged") != std::string::npos;
        return isNull && named && !SaveManager::HasKey(Text(key));
    };
    // A wave's run state cut inside a field, and every cut of a stored record.
    EXPECT_TRUE(refused("wave", TypeOf<tovanix::WaveRun>(), "<WaveRun><remaining>q"));
    // Every cut below end drops at least the ">" of the closing tag, so none of these texts is a
    // whole record. The empty text is left out by starting at 1.
    for (size_t cut = 1; cut < end; ++cut)
        EXPECT_TRUE(refused("record", TypeOf<SaveRecord>(), whole.substr(0, cut))) << whole.substr(0, cut);
    // Other damage a strict reader refuses: text or a second element past
    // the record's end, text beside the fields.
    for (const std::string& damaged : {whole.substr(0, end) + "<SaveRecord/>", whole.substr(0, end) + "junk",
                                       std::string("<SaveRecord><count>1</count>q</SaveRecord>")})
        EXPECT_TRUE(refused("record", TypeOf<SaveRecord>(), damaged)) << damaged;

    // The whole record, and one cut only in its final blank, still load.
    SaveManager::SetString(Text("record"), Text(whole.substr(0, end)));
    ScopedLogCapture log;
    Ref<SaveRecord> back = As<SaveRecord>(SaveManager::ReadRecordOrReset(Text("record"), TypeOf<SaveRecord>()));
    ASSERT_NE(back.GetObject(), nullptr);
    EXPECT_EQ(back->count, 12);
    EXPECT_EQ(Utf8(back->title), "ab<c>");
    ASSERT_NE(back->marks.GetObject(), nullptr);
    EXPECT_EQ(back->marks->get_Length(), 2);
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(SaveManagerTest, TheSettingsFileIsTakenWholeOrNotAtAll)
{
    struct Case
    {
        const char* name;
        std::string json;
        bool loads;
    };
    std::string table;
    // The codes are listed from 126 down to 32, which is a valid permutation that differs from the
    // identity table: code 32 maps to 126, and 126 maps back to 32.
    for (int code = 126; code >= 32; --code)
        table += (table.empty() ? "" : ",") + std::to_string(code);
    const std::string secret = "s3cret-text";
    // Several refused files also hold a valid member, so a loader that applied members as it read
    // them would leave a trace. The repeated code case replaces the final 32 by 126, which keeps
    // 95 entries but makes them no permutation.
    const std::vector<Case> cases = {
        {"complete",
         "{\"scrambleTable\":[" + table + "],\"initialOffset\":12,\"requestSecret\":\"" + secret +
             "\",\"baseUrl\":\"https://service.test/\",\"requestTimeout\":2.5,\"answerLimit\":4096}",
         true},
        {"not JSON", "{\"requestSecret\":\"" + secret + "\"", false},
        {"a repeated code",
         "{\"requestSecret\":\"" + secret + "\",\"scrambleTable\":[" + table.substr(0, table.rfind(',')) + ",126]}",
         false},
        {"a short table", "{\"scrambleTable\":[32,33]}", false},
        {"an offset past 95", "{\"requestSecret\":\"" + secret + "\",\"initialOffset\":96}", false},
        {"a secret that is no text", "{\"requestSecret\":5}", false},
        {"a time-out of 0", "{\"requestSecret\":\"" + secret + "\",\"requestTimeout\":0}", false},
        {"a time-out that is no number", "{\"requestTimeout\":\"30\"}", false},
        {"an answer limit of 0", "{\"answerLimit\":0}", false},
        {"a negative answer limit", "{\"answerLimit\":-1}", false},
        {"an answer limit past INT64_MAX", "{\"answerLimit\":9223372036854775808}", false},
    };
    const std::string path = m_Folder + "/game-settings.json";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Known settings are installed before every case, so that after a refused file the checks
        // can tell that nothing was taken from it.
        ProgressSettings::Install(IdentitySettings(3));
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before it is loaded.
        std::ofstream(path, std::ios::trunc) << c.json;
        const char* argv[] = {"tovanix", "-batchmode", "-settings", path.c_str()};
        std::string error;
        EXPECT_EQ(c.loads, ProgressSettings::LoadFromArguments(4, argv, &error));
        // The error text may end up in a log, so it must not quote the secret, even when the file
        // that held it could not be parsed.
        EXPECT_EQ(std::string::npos, error.find(secret)) << error;
        const ProgressSettings& current = ProgressSettings::Current();
        if (c.loads)
        {
            EXPECT_EQ(12, current.initialOffset);
            EXPECT_EQ(126, current.scrambleTable[32]);
            // The inverse table has to be rebuilt with the new settings, or stored values would be
            // unscrambled with the previous table.
            EXPECT_EQ(32, ProgressSettings::UnscrambleTable()[126]);
            EXPECT_EQ(secret, current.requestSecret);
            EXPECT_EQ("https://service.test/", current.baseUrl);
            EXPECT_EQ(2.5f, current.requestTimeout);
            EXPECT_EQ(4096u, current.answerLimit);
        }
        else
        {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(3, current.initialOffset);
            EXPECT_EQ(32, current.scrambleTable[32]);
            EXPECT_EQ("", current.requestSecret);
        }
    }
    // No option: nothing changes; the option without a file, or a missing file, is refused.
    ProgressSettings::Install(IdentitySettings(3));
    const char* plain[] = {"tovanix", "-batchmode"};
    // The error argument may be left out, and a command line without the option counts as success.
    EXPECT_TRUE(ProgressSettings::LoadFromArguments(2, plain));
    const char* bare[] = {"tovanix", "-settings"};
    EXPECT_FALSE(ProgressSettings::LoadFromArguments(2, bare));
    const std::string missing = m_Folder + "/absent.json";
    const char* absent[] = {"tovanix", "-settings", missing.c_str()};
    EXPECT_FALSE(ProgressSettings::LoadFromArguments(3, absent));
    EXPECT_EQ(3, ProgressSettings::Current().initialOffset);
}

// The settings file is read without recursing on its nesting: a text nesting
// deeper than 256 levels is refused whole, naming the limit, and one at the
// limit still reads.
TEST_F(SaveManagerTest, ASettingsFileNestingPastTheLimitIsRefused)
{
    struct Case
    {
        size_t depth;
        bool loads;
    };
    // The depth includes the outer object, so 256 means 255 arrays inside it. The last case is
    // deep enough to exhaust a typical stack if the reader called itself once per level.
    const Case cases[] = {{256, true}, {257, false}, {300000, false}};
    const std::string path = m_Folder + "/deep-settings.json";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        ProgressSettings::Install(IdentitySettings(3));
        // One object around arrays: the object is the first level.
        std::ofstream(path, std::ios::trunc) << "{\"initialOffset\":7,\"extra\":" << std::string(c.depth - 1, '[')
                                             << std::string(c.depth - 1, ']') << "}";
        std::string error;
        // The member "extra" is not a setting, yet the first case loads: an unknown member is
        // passed over, although its nesting still counts towards the limit.
        EXPECT_EQ(c.loads, ProgressSettings::Load(path, &error)) << error;
        EXPECT_EQ(c.loads ? 7 : 3, ProgressSettings::Current().initialOffset);
        EXPECT_EQ(c.loads ? "" : "the settings file nests deeper than 256 levels", error);
    }
}

// The cloud bridge runs on the device backend unless the settings name the
// simulated one; a file without the member keeps the choice, and any other
// value refuses the whole file.
TEST_F(SaveManagerTest, TheSettingsChooseTheCloudBackend)
{
    struct Case
    {
        const char* name;
        const char* json;
        // The choice installed before loading. The device and simulated cases start from the
        // opposite value, so only a real change by the file can satisfy them.
        bool simulatedBefore;
        bool loads;
        bool simulated;
    };
    const Case cases[] = {
        {"absent", "{}", false, true, false},
        {"device", "{\"cloudBackend\":\"device\"}", true, true, false},
        {"simulated", "{\"cloudBackend\":\"simulated\"}", false, true, true},
        {"another name", "{\"cloudBackend\":\"remote\"}", false, false, false},
        {"not a text", "{\"cloudBackend\":1}", false, false, false},
    };
    const std::string path = m_Folder + "/cloud-settings.json";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ProgressSettings installed = IdentitySettings(3);
        installed.simulatedCloud = c.simulatedBefore;
        ProgressSettings::Install(installed);
        std::ofstream(path, std::ios::trunc) << c.json;
        std::string error;
        EXPECT_EQ(c.loads, ProgressSettings::Load(path, &error)) << error;
        EXPECT_EQ(c.simulated, ProgressSettings::Current().simulatedCloud);
        // A refusal must name the member at fault, and a successful load must not mention it.
        EXPECT_EQ(c.loads, error.find("cloudBackend") == std::string::npos) << error;
    }
}

TEST_F(SaveManagerTest, TheIndependentDecoderReadsTheFlushedFile)
{
    // The decoder knows only what the settings file tells it, so the table and offset installed
    // here must equal those written to the file below.
    ProgressSettings settings = ProgressSettings::Defaults();
    std::mt19937 random(7);
    std::vector<int> codes;
    for (int code = 32; code < 127; ++code)
        codes.push_back(code);
    std::shuffle(codes.begin(), codes.end(), random);
    for (int code = 32; code < 127; ++code)
        settings.scrambleTable[code] = static_cast<uint8_t>(codes[code - 32]);
    settings.initialOffset = 29;
    ProgressSettings::Install(settings);
    const std::string settingsPath = m_Folder + "/settings.json";
    {
        // The inner block closes the stream, so the settings are fully written before the decoder
        // opens them.
        std::ofstream file(settingsPath);
        file << "{\"initialOffset\": 29, \"scrambleTable\": [";
        for (size_t i = 0; i < codes.size(); ++i)
            file << (i ? "," : "") << codes[i];
        file << "]}";
    }
    SaveManager::SetInt(Text("Level1State"), 4);
    SaveManager::SetFloat(Text("volume"), 0.75f);
    SaveManager::SetBool(Text("tutorialDone"), true);
    SaveManager::SetString(Text("player"), Text("Ann Lee"));
    Ref<OtherRecord> record = New<OtherRecord>();
    record->count = 21;
    PrefsXml::StoreObject(Text("record"), record);
    // The decoder reads the preference file from disk, so the values must be flushed first, or it
    // would see an older state or no file.
    ASSERT_TRUE(kit::UserDefaults::Standard().Synchronize());

    const std::string outputPath = m_Folder + "/decoded.json";
    // The test needs python3 on the command path. The keys are named one by one here, so the
    // decoder can look up each entry; the second run below has to recover the names itself.
    const std::string command = std::string("python3 ") + TOVANIX_SOURCE_DIR + "/Tools/prefs_decode.py --settings " +
                                settingsPath +
                                " --key Level1State --key volume --key tutorialDone --key player --key record " +
                                m_PrefsPath + " > " + outputPath;
    // Without a successful run the output would be empty or partial, so the test stops before
    // parsing it.
    ASSERT_EQ(0, std::system(command.c_str()));
    std::ifstream output(outputPath);
    std::stringstream text;
    text << output.rdbuf();
    rapidjson::Document decoded;
    decoded.Parse(text.str().c_str());
    ASSERT_TRUE(decoded.IsObject()) << text.str();
    // Every value comes back as a JSON text, numbers and flags included, because that is how the
    // save manager stores them: true is "1" and 0.75f is "0.75".
    EXPECT_STREQ("4", decoded["Level1State"].GetString());
    EXPECT_STREQ("0.75", decoded["volume"].GetString());
    EXPECT_STREQ("1", decoded["tutorialDone"].GetString());
    EXPECT_STREQ("Ann Lee", decoded["player"].GetString());
    EXPECT_NE(std::string::npos, std::string(decoded["record"].GetString()).find("<count>21</count>"));

    // Without keys every escaped name is decoded: each key comes back whole,
    // whatever "_" or "@" its scrambled form held.
    const std::string everyPath = m_Folder + "/every.json";
    const std::string every = std::string("python3 ") + TOVANIX_SOURCE_DIR + "/Tools/prefs_decode.py --settings " +
                              settingsPath + " " + m_PrefsPath + " > " + everyPath;
    ASSERT_EQ(0, std::system(every.c_str()));
    std::ifstream everyOutput(everyPath);
    std::stringstream everyText;
    everyText << everyOutput.rdbuf();
    rapidjson::Document all;
    all.Parse(everyText.str().c_str());
    ASSERT_TRUE(all.IsObject()) << everyText.str();
    // This run checks only that the names are recovered; the values were already compared above.
    for (const char* key : {"Level1State", "volume", "tutorialDone", "player", "record"})
        EXPECT_TRUE(all.HasMember(key)) << key << " in " << everyText.str();
}
} // namespace
} // namespace GameTests
