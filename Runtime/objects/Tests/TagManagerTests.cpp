// The tag, layer and sorting-layer names and their stored form.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// The stored settings: tags, 32 layer names and the sorting layers.
struct StoredSettings
{
    StringList tags;
    // Starts with all 32 slots present and empty, so a test can assign a single slot by index and
    // the stored array still has its full length.
    StringList layers = StringList(32, core::string(""));
    std::vector<SortingLayerEntry> sorting;
};

// Builds the byte form by hand, independently of the manager's own Transfer, so it can serve both
// as input and as the expected output. The order of the writes is the format: tags, layers, then
// the sorting layers.
ByteArray WriteSettings(StoredSettings& settings)
{
    return WriteWith(
        [&](DirectBinaryWrite& transfer)
        {
            TransferField(transfer, "tags", settings.tags);
            TransferField(transfer, "layers", settings.layers);
            // The element count precedes the entries, each of which is a name followed by its
            // unique ID.
            transfer.WriteUInt32(static_cast<uint32_t>(settings.sorting.size()));
            for (SortingLayerEntry& entry : settings.sorting)
            {
                TransferField(transfer, "name", entry.name);
                TransferField(transfer, "uniqueID", entry.uniqueID);
            }
        });
}

SortingLayerEntry Entry(const char* name, uint32_t id)
{
    SortingLayerEntry entry;
    entry.name = name;
    entry.uniqueID = id;
    return entry;
}

// Copies by explicit length into a std::string, which gtest can compare with a literal and print
// on failure.
std::string Str(const core::string& text)
{
    return std::string(text.c_str(), text.size());
}

class TagManagerTest : public testing::Test
{
protected:
    void SetUp() override { m_Manager = NewTestObject<TagManager>(); }
    void TearDown() override { DestroyObject(m_Manager); }

    // Loads the bytes into the fixture's manager through the Object interface. A second call in
    // one test reads over the state the first one left.
    bool Read(const ByteArray& bytes)
    {
        return ReadWith<DirectBinaryRead>(bytes,
                                          [&](DirectBinaryRead& t) { static_cast<Object*>(m_Manager)->Transfer(t); });
    }

    TagManager* m_Manager = nullptr;
};

TEST_F(TagManagerTest, BuiltInNames)
{
    EXPECT_EQ(5, m_Manager->TagFromName("MainCamera"));
    EXPECT_EQ(-1, m_Manager->TagFromName("Nobody"));
    EXPECT_EQ("Player", Str(m_Manager->NameFromTag(6)));
    EXPECT_EQ("", Str(m_Manager->NameFromTag(4)));
    EXPECT_EQ("Water", Str(m_Manager->LayerName(4)));
    EXPECT_TRUE(m_Manager->IsSortingLayerUniqueIDValid(0));
    EXPECT_FALSE(m_Manager->IsSortingLayerUniqueIDValid(7));

    // Capturing starts only here, so the single expected error belongs to the lookup of 32, one
    // past the last valid layer index of 31.
    ScopedLogCapture capture;
    EXPECT_EQ("", Str(m_Manager->LayerName(32)));
    EXPECT_EQ((std::vector<std::string>{"Layer index out of bounds"}), capture.Errors());
}

TEST_F(TagManagerTest, GameTagsAndLayersLoadAndWriteBack)
{
    StoredSettings stored;
    stored.tags = {core::string("Enemy"), core::string("Tower")};
    // Slot 3 has no built-in name, yet a stored name for it is dropped on load, while slot 9
    // accepts one.
    stored.layers[3] = "Ignored";
    stored.layers[9] = "Towers";
    stored.sorting = {Entry("Back", 11), Entry("Default", 0)};
    ASSERT_TRUE(Read(WriteSettings(stored)));

    // Game tags are numbered from 20000 in stored order, well away from built-in numbers such as 5
    // and 6.
    EXPECT_EQ(20000, m_Manager->TagFromName("Enemy"));
    EXPECT_EQ(20001, m_Manager->TagFromName("Tower"));
    EXPECT_EQ("", Str(m_Manager->LayerName(3)));
    EXPECT_EQ("Towers", Str(m_Manager->LayerName(9)));
    EXPECT_EQ(1, m_Manager->GetDefaultSortingLayerIndex());
    // A sorting value is the position relative to the default layer. Default sits at position 1
    // here, so value -1 leads to position 0, which is "Back" with ID 11.
    EXPECT_EQ(11u, m_Manager->GetSortingLayerUniqueIDFromValue(-1));

    const ByteArray written = WriteWith([&](DirectBinaryWrite& t) { static_cast<Object*>(m_Manager)->Transfer(t); });
    // The write-back differs from the input only in the layers: the dropped name in slot 3 is
    // empty and the built-in names fill their slots. Tags and sorting layers must return unchanged
    // and in order, since whole byte arrays are compared.
    StoredSettings expected = stored;
    expected.layers[3] = "";
    expected.layers[0] = "Default";
    expected.layers[1] = "TransparentFX";
    expected.layers[2] = "Ignore Raycast";
    expected.layers[4] = "Water";
    expected.layers[5] = "UI";
    EXPECT_EQ(ToVector(WriteSettings(expected)), ToVector(written));
}

TEST_F(TagManagerTest, SortingLayersWithoutOrAwayFromTheDefault)
{
    StoredSettings stored;
    // No entry has ID 0, so loading puts a "Default" layer in front, giving three layers with the
    // default at position 0.
    stored.sorting = {Entry("A", 5), Entry("B", 6)};
    ASSERT_TRUE(Read(WriteSettings(stored)));
    ASSERT_EQ(3u, m_Manager->GetSortingLayers().size());
    EXPECT_EQ("Default", Str(m_Manager->GetSortingLayers()[0].name));
    EXPECT_EQ(0, m_Manager->GetDefaultSortingLayerIndex());

    stored.sorting = {Entry("A", 5), Entry("B", 6), Entry("Default", 0)};
    ASSERT_TRUE(Read(WriteSettings(stored)));
    // With Default last, at position 2, value 0 is Default itself and value -2 is position 0, ID
    // 5. Value 1 would be position 3, past the end, and yields ID 0. ID 6 at position 1 has value
    // 1 - 2 = -1.
    EXPECT_EQ(0u, m_Manager->GetSortingLayerUniqueIDFromValue(0));
    EXPECT_EQ(5u, m_Manager->GetSortingLayerUniqueIDFromValue(-2));
    EXPECT_EQ(0u, m_Manager->GetSortingLayerUniqueIDFromValue(1));
    EXPECT_EQ(-1, m_Manager->GetSortingLayerValueFromUniqueID(6));
}

TEST_F(TagManagerTest, GameTagRepeatingABuiltInNameKeepsTheBuiltInNumber)
{
    StoredSettings stored;
    stored.tags = {core::string("Player")};
    // The capture must exist before the load, because the message about the repeated tag is logged
    // while reading.
    ScopedLogCapture capture;
    ASSERT_TRUE(Read(WriteSettings(stored)));
    EXPECT_EQ(6, m_Manager->TagFromName("Player"));
    const std::vector<std::string> messages = capture.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Default GameObject Tag: Player already registered"),
              messages.end());
}

TEST_F(TagManagerTest, Version1LayerFieldsThroughTheTolerantReader)
{
    // Stored: "User Layer 9" only, in a version 1 tree.
    TypeTree stored;
    {
        TypeTreeBuilder builder(stored, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", "TagManager", nullptr, 0);
        builder.SetFieldVersion(1);
        // Its content does not matter: the builder records the field in the type tree, and the
        // stored text comes from the separate write below.
        core::string name;
        TransferField(builder, "User Layer 9", name);
        builder.EndField();
    }
    core::string value("Towers");
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& t) { TransferField(t, "User Layer 9", value); });
    EXPECT_TRUE(ReadTolerantWith(stored.Root(), bytes,
                                 [&](TolerantBinaryRead& t) { static_cast<Object*>(m_Manager)->Transfer(t); }));
    EXPECT_EQ("Towers", Str(m_Manager->LayerName(9)));
    // The built-in names hold even though the stored tree has no field for layer 0.
    EXPECT_EQ("Default", Str(m_Manager->LayerName(0)));
}
} // namespace
