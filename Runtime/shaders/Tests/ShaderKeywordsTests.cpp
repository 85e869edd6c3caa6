/*
 * Checks that keyword names map to stable indices and that sets of keywords convert to and from
 * text. The registry hands out one index per name, even across threads, and refuses new names once
 * it is full. Parsing and joining build on those indices through KeywordBitSet. The registry is
 * shared by the whole process, so each test starts by resetting it.
 */
#include "Runtime/shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"

TEST(ShaderKeywordRegistryTest, BuiltinsHaveFixedIndicesAndNewNamesFollow)
{
    ResetShaderRegistriesForTests();
    EXPECT_EQ(ShaderKeywordRegistry::Intern("SPOT"), 0);
    EXPECT_EQ(ShaderKeywordRegistry::Intern("SHADOWS_DEPTH"), 5);
    EXPECT_EQ(ShaderKeywordRegistry::Intern("EDITOR_VISUALIZATION"), 31);
    // Built-in keywords fill 0 to 31, so the first new name gets 32. Asking again returns the same
    // index and leaves the count at 33.
    EXPECT_EQ(ShaderKeywordRegistry::Intern("TOWER_GLOW"), 32);
    EXPECT_EQ(ShaderKeywordRegistry::Intern("TOWER_GLOW"), 32);
    EXPECT_EQ(ShaderKeywordRegistry::Count(), 33);
    EXPECT_EQ(ShaderKeywordRegistry::GetName(32), "TOWER_GLOW");
    // An index with no keyword behind it gives an empty name.
    EXPECT_EQ(ShaderKeywordRegistry::GetName(200), "");
}

// Both threads intern the same 100 new names at once. Had a name been registered twice, the count
// would exceed 32 + 100 = 132 or the two lists would differ.
TEST(ShaderKeywordRegistryTest, TwoThreadsShareOneIndexPerName)
{
    ResetShaderRegistriesForTests();
    std::vector<int32_t> a(100), b(100);
    // Each thread writes to its own vector, so the registry is the one thing they contend for.
    auto run = [](std::vector<int32_t>& out)
    {
        for (int i = 0; i < 100; ++i)
            out[static_cast<size_t>(i)] = ShaderKeywordRegistry::Intern(("KW_" + std::to_string(i)).c_str());
    };
    std::thread first(run, std::ref(a));
    std::thread second(run, std::ref(b));
    first.join();
    second.join();
    EXPECT_EQ(a, b);
    EXPECT_EQ(ShaderKeywordRegistry::Count(), 132);
}

TEST(ShaderKeywordRegistryTest, FullRegistryRefusesNewNamesAndLogsOncePerText)
{
    ResetShaderRegistriesForTests();
    // Adds 224 names, K1032 to K1255, which brings the registry from 32 to its limit of 256.
    for (int i = kBuiltinShaderKeywordCount; i < kMaxShaderKeywords; ++i)
        ShaderKeywordRegistry::Intern(("K" + std::to_string(1000 + i)).c_str());
    ASSERT_EQ(ShaderKeywordRegistry::Count(), 256);

    std::string expected =
        "Maximum number (256) of shader keywords exceeded, keyword EXTRA will be ignored.\nYou will have to delete "
        "some shaders or make them use less keywords.\nKeywords used in project now:";
    std::vector<std::string> names;
    for (int i = 0; i < kMaxShaderKeywords; ++i)
        names.push_back(ShaderKeywordRegistry::GetName(i).c_str());
    // The message lists names in text order, not index order, so the expected text is sorted as
    // well.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
        expected += " " + name;

    ScopedLogCapture log;
    EXPECT_EQ(ShaderKeywordRegistry::Intern("EXTRA"), kKeywordIgnored);
    // A repeat of the same refused text is ignored again but adds no second log entry.
    EXPECT_EQ(ShaderKeywordRegistry::Intern("EXTRA"), kKeywordIgnored);
    // Names already registered still resolve when the registry is full.
    EXPECT_EQ(ShaderKeywordRegistry::Intern("SPOT"), 0);
    EXPECT_EQ(ShaderKeywordRegistry::Count(), 256);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], expected);

    // A refused keyword does not switch on the 256th real one.
    KeywordBitSet bits;
    ParseKeywordString("EXTRA SPOT", bits);
    EXPECT_TRUE(bits.Test(0));
    EXPECT_FALSE(bits.Test(255));
    EXPECT_EQ(bits.Count(), 1);
    // Leaves room again, so that a later test does not start with a full registry.
    ResetShaderRegistriesForTests();
}

struct KeywordParseCase
{
    const char* name;
    std::string text;
    std::vector<const char*> keywords;
};

class ParseKeywordStringTest : public testing::TestWithParam<KeywordParseCase>
{
};

TEST_P(ParseKeywordStringTest, SetsTheBitsOfTheNamedKeywords)
{
    ResetShaderRegistriesForTests();
    KeywordBitSet expected;
    // Interning first fixes the indices; the parser then has to arrive at the same ones for the
    // same names.
    for (const char* keyword : GetParam().keywords)
        expected.Set(ShaderKeywordRegistry::Intern(keyword));
    KeywordBitSet bits;
    // A bit left from before must be gone afterwards, since parsing replaces the set instead of
    // adding to it.
    bits.Set(100);
    ParseKeywordString(GetParam().text.c_str(), bits);
    EXPECT_TRUE(bits == expected);
}

// The long case is 2015 characters: FOG_EXP starts at 1990 and LONG_ONE at 2007. It shows that
// keywords far into a text are still found whole.
const KeywordParseCase kKeywordParseCases[] = {
    {"Empty", "", {}},
    {"SpacesOnly", "    ", {}},
    {"DoubleAndTrailingSpaces", "  A  B ", {"A", "B"}},
    {"NoCaseFolding", "spot SPOT", {"spot", "SPOT"}},
    {"Long", std::string(1990, ' ') + "FOG_EXP" + std::string(10, ' ') + "LONG_ONE", {"FOG_EXP", "LONG_ONE"}},
};
INSTANTIATE_TEST_SUITE_P(Shaders, ParseKeywordStringTest, testing::ValuesIn(kKeywordParseCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(KeywordBitSetTest, NamesComeOutSortedAndJoinedBySingleSpaces)
{
    ResetShaderRegistriesForTests();
    KeywordBitSet bits;
    // Set in the reverse of the expected order, so the names cannot simply come out as they went
    // in.
    bits.Set(ShaderKeywordRegistry::Intern("FOG_LINEAR"));
    bits.Set(ShaderKeywordRegistry::Intern("DIRECTIONAL"));
    std::vector<core::string> names;
    KeywordBitSetToNames(bits, names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "DIRECTIONAL");
    EXPECT_EQ(names[1], "FOG_LINEAR");
    core::string text;
    JoinKeywordNames(names, text);
    EXPECT_EQ(text, "DIRECTIONAL FOG_LINEAR");
}
