/*
 * Checks how physics components and manager settings are read from stored records, older versions
 * included. StoredRecord builds a small type tree and matching bytes for a chosen class version,
 * then runs the object's own Transfer over them with the tolerant reader, so upgrades, renames and
 * clamps happen where they do in a normal load. The last test instead writes and reads the manager
 * with the plain binary transfers, which makes the field order itself part of what is checked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/physics/Tests/PhysicsTestSupport.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
// A stored record of the class with one version and the given fields, all of
// one type, and its data.
template <typename T>
struct StoredRecord
{
    TypeTree tree;
    ByteArray bytes;

    // Describes the fields in the tree and writes their values to the bytes in two passes over the
    // same list. Both passes must keep the same order, since the reader locates a value in the
    // bytes by its place in the tree.
    StoredRecord(const char* className, int16_t version, std::vector<std::pair<const char*, T>> fields)
    {
        // No live object stands behind the record, hence the null base and the size of 0.
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", className, nullptr, 0);
        // The version belongs to the Base field, so it is set while that field is the open one,
        // before its children are added. Transfer decides by it which old names and units to
        // accept.
        builder.SetFieldVersion(version);
        for (auto& [name, value] : fields)
            TransferField(builder, name, value);
        builder.EndField();
        bytes = WriteWith(
            [&](DirectBinaryWrite& transfer)
            {
                for (auto& [name, value] : fields)
                    TransferField(transfer, name, value);
            });
    }
    // Fields absent from the record are tolerated, which lets a test store just the one or two it
    // is about.
    template <typename TObject>
    bool ReadInto(TObject& object)
    {
        return ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { object.Transfer(t); });
    }
};
} // namespace

TEST(PhysicsStoredFormTest, OlderComponentRecordsAreUpgraded)
{
    PhysicsTestScene scene;
    auto* box = NewTestObject<BoxCollider>();
    StoredRecord<Vector3f> boxRecord("BoxCollider", 1, {{"m_Extents", Vector3f(0.5f, 1, 2)}});
    EXPECT_TRUE(boxRecord.ReadInto(*box));
    // The old field holds half sizes, so each axis is doubled: (0.5, 1, 2) becomes (1, 2, 4).
    EXPECT_EQ(box->GetSize(), Vector3f(1, 2, 4));
    // The current version keeps reading m_Size, ignoring a stray m_Extents.
    StoredRecord<Vector3f> current("BoxCollider", 2, {{"m_Extents", Vector3f(9, 9, 9)}, {"m_Size", Vector3f(3, 3, 3)}});
    EXPECT_TRUE(current.ReadInto(*box));
    EXPECT_EQ(box->GetSize(), Vector3f(3, 3, 3));
    DestroyObject(box);

    for (const bool freeze : {true, false})
    {
        auto* body = NewTestObject<Rigidbody>();
        // Preset to a value that neither case may keep. The upgrade replaces the mask: merging
        // with 6 would give 118 instead of 112, and skipping the false case would leave 6 instead
        // of 0.
        body->m_Constraints = 6;
        StoredRecord<bool> bodyRecord("Rigidbody", 1, {{"m_FreezeRotation", freeze}});
        EXPECT_TRUE(bodyRecord.ReadInto(*body));
        // 112 is 16 + 32 + 64, three bits of the mask set together by the one old flag.
        EXPECT_EQ(body->m_Constraints, freeze ? 112 : 0);
        DestroyObject(body);
    }
}

TEST(PhysicsStoredFormTest, ManagerSettingsAreClampedRenamedAndChecked)
{
    PhysicsTestScene scene;
    PhysicsManager& manager = scene.Manager();

    struct IterationCase
    {
        int32_t stored;
        int32_t loaded;
    };
    // Loaded counts lie in 1 to 255: 0 and -4 rise to 1, 300 drops to 255, and 12 passes
    // unchanged.
    for (const IterationCase c :
         {IterationCase{0, 1}, IterationCase{300, 255}, IterationCase{-4, 1}, IterationCase{12, 12}})
    {
        StoredRecord<int32_t> record(
            "PhysicsManager", 3,
            {{"m_DefaultSolverIterations", c.stored}, {"m_DefaultSolverVelocityIterations", c.stored}});
        EXPECT_TRUE(record.ReadInto(manager));
        EXPECT_EQ(manager.m_DefaultSolverIterations, c.loaded) << c.stored;
        EXPECT_EQ(manager.m_DefaultSolverVelocityIterations, c.loaded) << c.stored;
    }

    {
        ScopedLogCapture capture;
        StoredRecord<float> record("PhysicsManager", 3, {{"m_DefaultContactOffset", 0.0f}});
        EXPECT_TRUE(record.ReadInto(manager));
        // A zero offset does not fail the read. It is replaced by 0.01 and reported with exactly
        // one error.
        EXPECT_FLOAT_EQ(manager.GetDefaultContactOffset(), 0.01f);
        EXPECT_EQ(capture.Errors(), std::vector<std::string>{"The default contact offset must be greater than zero"});
    }

    // The spelling m_BounceTreshold must stay as it is: it has to match the name in version 2
    // records, and correcting it would leave the value unread.
    StoredRecord<float> renamed("PhysicsManager", 2, {{"m_BounceTreshold", 7.5f}});
    EXPECT_TRUE(renamed.ReadInto(manager));
    EXPECT_FLOAT_EQ(manager.m_BounceThreshold, 7.5f);
    StoredRecord<int32_t> oldIterations("PhysicsManager", 2,
                                        {{"m_SolverIterationCount", 9}, {"m_SolverVelocityIterations", 3}});
    EXPECT_TRUE(oldIterations.ReadInto(manager));
    // 9 and 3 differ and lie within the clamp range, so swapped names would show.
    EXPECT_EQ(manager.m_DefaultSolverIterations, 9);
    EXPECT_EQ(manager.m_DefaultSolverVelocityIterations, 3);

    // Version 1 named the trigger setting after raycasts only.
    manager.m_QueriesHitTriggers = true;
    StoredRecord<bool> first("PhysicsManager", 1, {{"m_RaycastsHitTriggers", false}});
    EXPECT_TRUE(first.ReadInto(manager));
    EXPECT_FALSE(manager.m_QueriesHitTriggers);
    // The setting is false by now and the record says true, so accepting the old name in a version
    // 3 record would flip it.
    StoredRecord<bool> later("PhysicsManager", 3, {{"m_RaycastsHitTriggers", true}});
    EXPECT_TRUE(later.ReadInto(manager));
    EXPECT_FALSE(manager.m_QueriesHitTriggers);
}

TEST(PhysicsStoredFormTest, ManagerRecordKeepsItsFieldOrderAndRoundTrips)
{
    PhysicsTestScene scene;
    PhysicsManager& manager = scene.Manager();
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, &manager, sizeof(PhysicsManager));
    manager.Transfer(builder);
    std::vector<std::string> fields;
    // Walks the direct children of the root, so the parts of a nested value such as a vector are
    // not listed.
    for (TypeTreeIterator field = tree.Root().FirstChild(); !field.IsNull(); field = field.NextSibling())
        fields.push_back(field.FieldName());
    // The plain binary read below is given bytes without a tree and so relies on position alone.
    // Inserting, removing or moving a field changes the stored form and must be matched by this
    // list.
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Gravity", "m_DefaultMaterial", "m_BounceThreshold",
                                                "m_SleepThreshold", "m_DefaultContactOffset",
                                                "m_DefaultSolverIterations", "m_DefaultSolverVelocityIterations",
                                                "m_QueriesHitBackfaces", "m_QueriesHitTriggers",
                                                "m_EnableAdaptiveForce", "m_EnablePCM", "m_LayerCollisionMatrix"}));
    manager.m_Gravity = Vector3f(0, -3, 0);
    manager.m_LayerCollisionMatrix[4] = 0x0F;
    manager.m_DefaultSolverIterations = 17;
    const ByteArray stored = WriteWith([&](DirectBinaryWrite& t) { manager.Transfer(t); });
    // Reset discards the changed values, so those found after the read must have come from the
    // stored bytes.
    manager.Reset();
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(stored, [&](DirectBinaryRead& t) { manager.Transfer(t); }));
    EXPECT_EQ(manager.m_Gravity, Vector3f(0, -3, 0));
    EXPECT_EQ(manager.m_LayerCollisionMatrix[4], 0x0Fu);
    // Row 5 was not changed and still has its 32 bits set, which shows that writing row 4 did not
    // spill into its neighbour.
    EXPECT_EQ(manager.m_LayerCollisionMatrix[5], 0xFFFFFFFFu);
    EXPECT_EQ(manager.m_DefaultSolverIterations, 17);
}
