/*
 * Tests the packed block of common names, the range check over it, the FNV-1a hash and the index
 * that turns a text into a pointer into the block. The names lie one after another with their
 * terminators, so a byte offset identifies a name and a lookup answers an address inside the
 * block. The index is one shared instance behind static functions, so the tests that use it create
 * and destroy it themselves and check that none is left.
 */
#include "Runtime/core/Containers/CommonStrings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/core/Containers/SharedConstString.h"
#include "Runtime/core/Containers/Tests/RecordingAllocator.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"

namespace
{
TEST(CommonTypeStrings, NamesLieAtTheirStoredOffsets)
{
    // The final byte, at offset 1057, serves as the empty name, so the size is that offset plus
    // one.
    EXPECT_EQ(sizeof(CommonTypeStrings), 1058u);
    struct Case
    {
        uint32_t offset;
        const char* name;
    };
    const Case cases[] = {
        {0, "AABB"},
        {5, "AnimationClip"},
        {183, "Generic Mono"},
        {222, "int"},
        {548, "PPtr<Component>"},
        {795, "size"},
        {947, "unsigned long long"},
        {1015, "m_ScriptingClassIdentifier"},
        {1042, "Gradient"},
        {1051, "Type*"},
        {1057, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CommonTypeStrings + c.offset, c.name) << "offset " << c.offset;

    // 101 names, then the empty name formed by the last byte.
    uint32_t count = 0;
    const char* name = CommonTypeStrings;
    while (*name != '\0')
    {
        // Steps over the name and its terminator: "AABB" at 0 leads to 0 + 4 + 1 = 5, where
        // "AnimationClip" begins. An empty name in the middle of the block would end the loop
        // early and fail the count.
        name += std::strlen(name) + 1;
        ++count;
    }
    EXPECT_EQ(count, kCommonTypeStringsCount);
    EXPECT_EQ(name, CommonTypeStrings + kCommonEmptyStringOffset);
    EXPECT_EQ(CommonEmptyString(), CommonTypeStrings + 1057);
}

TEST(CommonTypeStrings, RangeCoversFirstToLastByte)
{
    EXPECT_TRUE(IsCommonTypeString(CommonTypeStrings));
    EXPECT_TRUE(IsCommonTypeString(CommonTypeStrings + 1057));
    EXPECT_FALSE(IsCommonTypeString(CommonTypeStrings + 1058));
    // The address before the block is computed as an integer, because forming a pointer before the
    // start of an array is undefined.
    EXPECT_FALSE(IsCommonTypeString(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(CommonTypeStrings) - 1)));
    EXPECT_FALSE(IsCommonTypeString(nullptr));
}

TEST(CommonStringIndex, HashIsFnv1a)
{
    EXPECT_EQ(HashFNV1a32("", 0), 0x811c9dc5u);
    EXPECT_EQ(HashFNV1a32("a", 1), 0xe40c292cu);
    EXPECT_EQ(HashFNV1a32("foobar", 6), 0xbf9cf968u);
    // The byte must enter the hash as 255. Where char is signed, a sign-extended value would also
    // flip the upper 24 bits.
    EXPECT_EQ(HashFNV1a32("\xff", 1), (0x811c9dc5u ^ 0xffu) * 16777619u);
}

TEST(CommonStringIndex, FindsEveryNameByContentAndByAddress)
{
    CommonStringIndex::Create();
    const CommonStringIndex* index = CommonStringIndexInstance();
    ASSERT_NE(index, nullptr);

    const char* name = CommonTypeStrings;
    const char* const last = CommonTypeStrings + kCommonEmptyStringOffset;
    // The bound is inclusive so that the empty name in the last byte is looked up too; its step of
    // 0 + 1 then ends the loop.
    while (name <= last)
    {
        // The copy has the same text at another address, so the first lookup can succeed only by
        // content.
        const std::string elsewhere(name);
        EXPECT_EQ(index->Find(elsewhere.c_str()), name) << '"' << name << '"';
        EXPECT_EQ(index->Find(name), name);
        name += elsewhere.size() + 1;
    }
    EXPECT_EQ(index->Find(""), CommonTypeStrings + 1057);
    EXPECT_EQ(index->Find("Int"), nullptr);
    EXPECT_EQ(index->Find("AABBx"), nullptr);
    EXPECT_EQ(index->Find(nullptr), nullptr);
    // A pointer into the middle of a name is answered unchanged.
    EXPECT_EQ(index->Find(CommonTypeStrings + 1), CommonTypeStrings + 1);

    CommonStringIndex::Destroy();
    EXPECT_EQ(CommonStringIndexInstance(), nullptr);
}

TEST(CommonStringIndex, RuntimeInitialisationBuildsItFirstAndItsCleanupDestroysIt)
{
    // Earlier tests of this program may already have run the table, so the
    // entry's callbacks are called here directly.
    CommonStringIndex::Destroy();
    const RuntimeInitTable& table = GetRuntimeInitTable();
    const RuntimeInitEntry* found = nullptr;
    for (int32_t i = 0; i < table.GetCount(); ++i)
    {
        const RuntimeInitEntry& entry = table.GetEntry(i);
        if (entry.order == kCommonStringIndexInitOrder)
            found = &entry;
        else
            EXPECT_GT(entry.order, kCommonStringIndexInitOrder) << "entry " << i << " would run before the index";
    }
    ASSERT_NE(found, nullptr);
    ASSERT_NE(found->initialize, nullptr);
    found->initialize(found->userData);
    ASSERT_NE(CommonStringIndexInstance(), nullptr);

    // Common names now cost no allocation, even when the text lies elsewhere.
    RecordingAllocator recorder;
    const std::string elsewhere = "PPtr<GameObject>";
    SharedConstString name(elsewhere.c_str(), recorder.Label());
    EXPECT_TRUE(name.IsCommon());
    EXPECT_EQ(recorder.LiveBlocks(), 0u);

    ASSERT_NE(found->cleanup, nullptr);
    found->cleanup(found->userData);
    EXPECT_EQ(CommonStringIndexInstance(), nullptr);
}
} // namespace
