/*
 * Checks the case-insensitive ordering, the string map built on it, and the version test of
 * VersionedHandle. Each ordering case runs in both directions, because two keys are equivalent
 * exactly when neither is less than the other.
 */
#include "Runtime/core/Containers/CaseInsensitiveLess.h"

#include <gtest/gtest.h>

#include "Runtime/core/Containers/VersionedHandle.h"

TEST(CaseInsensitiveLessTest, OrdersByFoldedBytes)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool aFirst;
        bool bFirst;
    };
    const Case cases[] = {
        {"ABC", "abc", false, false},     {"abc", "abd", true, false},
        {"ABC", "abd", true, false},      {"ab", "abc", true, false},
        {"", "a", true, false},           {"[", "Z", true, false}, // Z compares as z (122), above [ (91)
        {"_", "a", true, false},                                   // 95 < 97
        {"\xC4", "\xE4", true, false},                             // bytes above 127 are never folded
        {"a\xC4", "A\xC4", false, false},
    };
    const CaseInsensitiveLess less;
    for (const Case& c : cases)
    {
        EXPECT_EQ(less(core::string(c.a), core::string(c.b)), c.aFirst) << c.a << " / " << c.b;
        EXPECT_EQ(less(core::string(c.b), core::string(c.a)), c.bFirst) << c.b << " / " << c.a;
    }
}

TEST(CaseInsensitiveLessTest, DictionaryKeysIgnoreCase)
{
    CaseInsensitiveStringMap headers;
    headers.emplace(core::string("Content-Type"), core::string("text/plain"));
    // The keys differ only in case, so nothing is inserted and the first value stays, as the
    // lookup below confirms.
    EXPECT_FALSE(headers.emplace(core::string("content-type"), core::string("x")).second);
    headers.emplace(core::string("Accept"), core::string("*/*"));
    ASSERT_EQ(headers.size(), 2u);
    EXPECT_EQ(headers.find(core::string("CONTENT-TYPE"))->second, "text/plain");
    // Inserted last but iterated first: the map orders by folded key, not by insertion.
    EXPECT_EQ(headers.begin()->first, "Accept");

    const CaseInsensitiveStringMap copy(headers.begin(), headers.end());
    EXPECT_EQ(copy.size(), 2u);
}

namespace
{
struct GraphNode
{
    int32_t m_Version = 0;
};
} // namespace

TEST(VersionedHandleTest, ValidOnlyWhileTheNodeKeepsItsVersion)
{
    GraphNode node;
    node.m_Version = 3;
    using Handle = VersionedHandle<GraphNode>;
    // A null node is invalid even though version 0 is what a fresh GraphNode carries.
    EXPECT_FALSE(Handle::IsValid(Handle{nullptr, 0}));
    const Handle handle{&node, 3};
    EXPECT_TRUE(Handle::IsValid(handle));
    // The handle still points at the same node but recorded version 3, so the change to 4 makes it
    // stale.
    node.m_Version = 4;
    EXPECT_FALSE(Handle::IsValid(handle));
}
