/*
 * Checks that the tag registry gives each text one ID whatever its case, and that TagTextMap
 * survives repeated and absent data when read. Fixed texts hold the IDs below 27, and new ones are
 * numbered from there in the order they are first interned. The registry is shared by the whole
 * process, so each registry test resets it first; the literal IDs depend on that. The map tests do
 * not touch the registry and work on bytes built in memory.
 */
#include "Runtime/shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/ShaderTagsTransfer.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"

TEST(ShaderTagRegistryTest, FixedTextsHaveTheirIDsWhateverTheCase)
{
    ResetShaderRegistriesForTests();
    EXPECT_EQ(ShaderTagRegistry::Intern("lightmode"), 1);
    EXPECT_EQ(ShaderTagRegistry::Intern("Vertex"), 4);
    EXPECT_EQ(ShaderTagRegistry::Intern("vertex"), 4);
    EXPECT_EQ(ShaderTagRegistry::Intern("VERTEX"), 4);
    // Compared through the terminator: an extension is another text.
    EXPECT_EQ(ShaderTagRegistry::Intern("VertexLM"), 5);
    EXPECT_EQ(ShaderTagRegistry::Intern("RenderPipeline"), 17);
    EXPECT_EQ(ShaderTagRegistry::FixedIDs().renderType, 14);
    EXPECT_EQ(ShaderTagRegistry::GetText(4), "Vertex");
    EXPECT_EQ(ShaderTagRegistry::GetText(19), "FORWARDBASE");

    // The position is the light mode and the value its tag ID, so the list need not ascend: entry
    // 1 is 4, "Vertex", and entry 4 is 19, "FORWARDBASE".
    const std::vector<int32_t> expected = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26};
    const int32_t* lightModes = ShaderTagRegistry::LightModeIDs();
    EXPECT_EQ(std::vector<int32_t>(lightModes, lightModes + kShaderLightModeCount), expected);
}

// Interning OPAQUE returns 27 and uses up no number, which is why Transparent gets 28. The empty
// text is ID 0, and an ID that was never given out yields a placeholder text instead of failing.
TEST(ShaderTagRegistryTest, NewTextsFollowTheFixedOnesAndKeepTheirFirstSpelling)
{
    ResetShaderRegistriesForTests();
    EXPECT_EQ(ShaderTagRegistry::Intern(""), 0);
    EXPECT_EQ(ShaderTagRegistry::Intern("Opaque"), 27);
    EXPECT_EQ(ShaderTagRegistry::Intern("OPAQUE"), 27);
    EXPECT_EQ(ShaderTagRegistry::Intern("Transparent"), 28);
    EXPECT_EQ(ShaderTagRegistry::GetText(27), "Opaque");
    EXPECT_EQ(ShaderTagRegistry::GetText(0), "");
    EXPECT_EQ(ShaderTagRegistry::GetText(5000), "<unknown tag>");
}

// The threads intern tag0 and TAG0, tag1 and TAG1 and so on, racing to add the same 200 texts.
// Each thread fills its own vector, so the registry is what they contend for.
TEST(ShaderTagRegistryTest, TwoThreadsInterningTheSameTextsGetOneIDEach)
{
    ResetShaderRegistriesForTests();
    constexpr int kTexts = 200;
    std::vector<int32_t> first(kTexts);
    std::vector<int32_t> second(kTexts);
    auto run = [](std::vector<int32_t>& out, bool upper)
    {
        for (int i = 0; i < kTexts; ++i)
        {
            std::string text = (upper ? "TAG" : "tag") + std::to_string(i);
            out[static_cast<size_t>(i)] = ShaderTagRegistry::Intern(text.c_str());
        }
    };
    // std::thread copies its arguments, so std::ref is needed for the results to land in these
    // vectors.
    std::thread a(run, std::ref(first), false);
    std::thread b(run, std::ref(second), true);
    // Both joins must come before the vectors are read.
    a.join();
    b.join();
    EXPECT_EQ(first, second);
    std::vector<int32_t> sorted(first);
    std::sort(sorted.begin(), sorted.end());
    // The 200 texts must occupy 27 to 226 without a gap: a lost race that spent a second number on
    // one text would show up here.
    for (int i = 0; i < kTexts; ++i)
        EXPECT_EQ(sorted[static_cast<size_t>(i)], 27 + i);
}

TEST(TagTextMapTest, ReadKeepsTheFirstOfTwoEqualNames)
{
    TagTextMap written;
    written.pairs.emplace("Queue", "Geometry");
    ByteArray bytes = WriteValue(written);
    // Append a second pair with the same name by hand: count 2.
    TagTextMap second;
    second.pairs.emplace("Queue", "Overlay");
    ByteArray extra = WriteValue(second);
    ByteArray both;
    const uint32_t count = 2;
    both.Resize(4);
    std::memcpy(both.data(), &count, 4);
    // Both loops start at 4 to skip the count that heads each written map, leaving the bare pairs
    // to follow the new count of 2.
    for (size_t i = 4; i < bytes.size(); ++i)
        both.PushBack(bytes[i]);
    for (size_t i = 4; i < extra.size(); ++i)
        both.PushBack(extra[i]);

    TagTextMap read;
    ASSERT_TRUE(ReadValue<DirectBinaryRead>(both, read));
    ASSERT_EQ(read.pairs.size(), 1u);
    EXPECT_EQ(read.pairs.begin()->second, "Geometry");
}

// The tree and the bytes both describe one int named "value", while the reader asks for "tags".
TEST(TagTextMapTest, TolerantReadWithoutTheMapLeavesItUntouched)
{
    // Stored data of a record holding only an int; the map field is absent.
    TypeTree tree;
    {
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        int32_t value = 3;
        builder.BeginField("Base", "Holder", nullptr, 0);
        TransferField(builder, "value", value);
        builder.EndField();
    }
    ByteArray bytes = WriteWith(
        [](DirectBinaryWrite& transfer)
        {
            int32_t value = 3;
            TransferField(transfer, "value", value);
        });
    TagTextMap map;
    // Filled beforehand so that a map left alone can be told from one that was cleared.
    map.pairs.emplace("RenderType", "Opaque");
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes,
                                 [&](TolerantBinaryRead& transfer)
                                 {
                                     BasicTypeConverter converter = nullptr;
                                     // A failed ASSERT leaves just this lambda; the checks after
                                     // the read still run.
                                     ASSERT_NE(
                                         transfer.BeginField("Base", "Holder", &converter, kTolerantCompoundField), 0);
                                     TransferField(transfer, "tags", map);
                                     transfer.EndField();
                                 }));
    ASSERT_EQ(map.pairs.size(), 1u);
    EXPECT_EQ(map.pairs.begin()->second, "Opaque");
}
