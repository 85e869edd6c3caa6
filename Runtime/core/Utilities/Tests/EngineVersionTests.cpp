/*
 * Checks how EngineVersion reads its five numbers from text, what it logs on malformed text and
 * how versions are ordered. Fields flattens a version into a vector, so one comparison covers all
 * five numbers and a failure prints them together.
 */
#include "Runtime/core/Utilities/EngineVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
std::vector<int32_t> Fields(const EngineVersion& v)
{
    return {v.m_Major, v.m_Minor, v.m_Patch, v.m_ReleaseType, v.m_ReleaseNumber};
}

TEST(EngineVersion, ParsesTheFiveFields)
{
    struct Case
    {
        const char* text;
        std::vector<int32_t> fields;
    };
    // The letters a, b, f, p, x become 0 to 4 in either case. Text that ends before the letter
    // counts as type 2, so "2017" gives 2017, 0, 0, 2, 0. Digits after x are not read, a number
    // too large for the field stops at INT32_MAX, and text after the release number is ignored
    // without a log line.
    const Case cases[] = {
        {"5.6.3f1", {5, 6, 3, 2, 1}},
        {"5.0.0a1", {5, 0, 0, 0, 1}},
        {"5.6.3F1", {5, 6, 3, 2, 1}},
        {"2017", {2017, 0, 0, 2, 0}},
        {"5.6.3x", {5, 6, 3, 4, 0}},
        {"5.6.3x7", {5, 6, 3, 4, 0}},
        {"5.6.3P12 extra", {5, 6, 3, 3, 12}},
        {"5.6.3b", {5, 6, 3, 1, 0}},
        {"", {0, 0, 0, 2, 0}},
        {"99999999999.1", {INT32_MAX, 1, 0, 2, 0}},
    };
    for (const Case& c : cases)
    {
        ScopedLogCapture log;
        EXPECT_EQ(Fields(EngineVersion(c.text)), c.fields) << c.text;
        EXPECT_TRUE(log.Entries().empty()) << c.text;
    }
    EXPECT_EQ(Fields(CurrentEngineVersion), (std::vector<int32_t>{5, 6, 3, 2, 1}));
}

TEST(EngineVersion, MalformedTextLogsAndKeepsWhatWasRead)
{
    struct Case
    {
        const char* text;
        const char* error;
        std::vector<int32_t> fields;
    };
    // Fields read before the bad character stay and the rest are 0. The release type is then 0
    // too, not the 2 of text that simply ends; "5.6.3fz" has 2 because its f was already read.
    const Case cases[] = {
        {"5.6-3", "Invalid version provided - separator (.) or end of string expected, got -", {5, 6, 0, 0, 0}},
        {"5.6x", "Invalid version provided - separator (.) or end of string expected, got x", {5, 6, 0, 0, 0}},
        {"5.6.3q1",
         "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q",
         {5, 6, 3, 0, 0}},
        {"5..3", "Invalid version provided - number digit(0 - 9) or end of string expected, got .", {5, 0, 0, 0, 0}},
        {"5.6.3fz", "Invalid version provided - number digit(0 - 9) or end of string expected, got z", {5, 6, 3, 2, 0}},
    };
    for (const Case& c : cases)
    {
        ScopedLogCapture log;
        EngineVersion version;
        version.m_Patch = 77; // parsing starts from zeros
        version.Parse(c.text);
        EXPECT_EQ(Fields(version), c.fields) << c.text;
        EXPECT_EQ(log.Errors(), std::vector<std::string>{c.error}) << c.text;
    }
}

TEST(EngineVersion, OrdersFieldByField)
{
    // Strictly ascending, so a < b must hold exactly when i < j, and a version is not less than
    // itself. "5.6.3f2" before "5.6.4a1" shows that the patch number outweighs the release type.
    const char* ascending[] = {"5.0.0a1", "5.0.0b1", "5.6.3f1", "5.6.3f2", "5.6.4a1", "2017.1.0b1"};
    const size_t count = sizeof(ascending) / sizeof(ascending[0]);
    for (size_t i = 0; i < count; ++i)
    {
        for (size_t j = 0; j < count; ++j)
        {
            const EngineVersion a(ascending[i]), b(ascending[j]);
            EXPECT_EQ(a < b, i < j) << ascending[i] << " < " << ascending[j];
        }
    }
}
} // namespace
