// Stored forms of the four legacy particle classes: round trips through every
// back end, the upgrades of older data, the checks after loading and damaged
// input.
#include <gtest/gtest.h>

#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/particles/Tests/LegacyParticlesTestSupport.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

// Older stored layouts, written the way those versions wrote them.
struct LegacyEmitterStoredV1
{
    float emitterVelocityScale = 2.0f;
    float maxEmission = 7.0f;
};
// The old layout goes by the type name of the current class, so its type tree reads as an
// emitter's.
VELTO_STRUCT_SERIALIZE_TRAITS(LegacyEmitterStoredV1, "EllipsoidParticleEmitter")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, LegacyEmitterStoredV1& value)
{
    // The version travels with the data and tells the reader that the velocity share still has the
    // old scale.
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "maxEmission", value.maxEmission);
    TransferField(transfer, "emitterVelocityScale", value.emitterVelocityScale);
}

struct LegacyRendererStoredV1
{
    // Old data has this single count where the current class has tiles across, tiles down and
    // cycles.
    int32_t m_AnimatedTextureCount = 4;
    float m_LengthScale = 3.0f;
};
VELTO_STRUCT_SERIALIZE_TRAITS(LegacyRendererStoredV1, "ParticleRenderer")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, LegacyRendererStoredV1& value)
{
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "m_LengthScale", value.m_LengthScale);
    TransferField(transfer, "m_AnimatedTextureCount", value.m_AnimatedTextureCount);
}

namespace
{
// RoundTrip covers the current stored form and ReadStored the older layouts declared above. Both
// take the bytes and the type tree from the same transfer function, so the two agree on field
// order and types.
class LegacyParticleSerializationTest : public LegacyParticlesFixture
{
protected:
    // Writes source, then reads it into a fresh object through the direct,
    // swapped and tolerant readers and hands each copy to check.
    template <typename T, typename TCheck>
    void RoundTrip(T& source, TCheck check)
    {
        const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source.Transfer(transfer); });
        // The tree is built by running the same Transfer over the source. SwapByTree needs it to
        // find the width of each value, and the tolerant reader to match fields.
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            source.Transfer(builder);
        }
        // Each reader fills an object of its own, so a value left by one cannot hide a field that
        // another one misses.
        T* direct = NewTestObject<T>();
        ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct->Transfer(t); }));
        check(*direct);
        T* swapped = NewTestObject<T>();
        // The bytes are first swapped value by value along the tree; reading them back with the
        // swapping reader has to restore the same values.
        ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
            SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped->Transfer(t); }, kTransferSwapEndianess));
        check(*swapped);
        T* tolerant = NewTestObject<T>();
        ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant->Transfer(t); }));
        check(*tolerant);
        // Cut short at every length: the readers stop cleanly.
        for (size_t length = 0; length < bytes.size(); ++length)
        {
            // Lengths run from 0 to one byte short of complete. The results are ignored, since
            // such reads may fail; what counts is that both readers return and the object can
            // still be destroyed.
            const ByteArray cut = CutBytes(bytes, length);
            T* damaged = NewTestObject<T>();
            ReadWith<DirectBinaryRead>(cut, [&](DirectBinaryRead& t) { damaged->Transfer(t); });
            ReadTolerantWith(tree.Root(), cut, [&](TolerantBinaryRead& t) { damaged->Transfer(t); });
            DestroyObject(damaged);
        }
        for (T* object : {direct, swapped, tolerant})
            DestroyObject(object);
    }

    template <typename TStored, typename T>
    void ReadStored(TStored& stored, T& object)
    {
        // The object comes from the caller, who sets beforehand the values that fields absent from
        // the old layout should keep.
        const ByteArray bytes = WriteValue(stored);
        TypeTree tree;
        BuildValueTree(stored, tree);
        ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { object.Transfer(t); }));
    }
};

TEST_F(LegacyParticleSerializationTest, EmitterRoundTripsAndVersionOneDividesTheVelocityShare)
{
    auto* source = NewTestObject<EllipsoidParticleEmitter>();
    source->m_Enabled = false;
    source->m_Emit = false;
    source->minSize = 0.5f;
    source->maxEmission = 12.0f;
    source->rndVelocity = Vector3f(1.0f, 2.0f, 3.0f);
    // At the current version the share passes through unchanged; the division applies to version 1
    // data.
    source->emitterVelocityScale = 0.25f;
    source->tangentVelocity = Vector3f(-1.0f, 0.0f, 4.0f);
    source->rndAngularVelocity = 45.0f;
    source->rndRotation = true;
    source->m_UseWorldSpace = false;
    source->m_OneShot = true;
    source->m_Ellipsoid = Vector3f(2.0f, 0.5f, 3.0f);
    source->m_MinEmitterRange = 0.75f;
    // The check runs three times, once for each reader's copy.
    RoundTrip(*source,
              [](const EllipsoidParticleEmitter& copy)
              {
                  EXPECT_FALSE(copy.m_Enabled);
                  EXPECT_FALSE(copy.m_Emit);
                  EXPECT_EQ(copy.minSize, 0.5f);
                  EXPECT_EQ(copy.maxEmission, 12.0f);
                  EXPECT_EQ(copy.rndVelocity, Vector3f(1.0f, 2.0f, 3.0f));
                  EXPECT_EQ(copy.emitterVelocityScale, 0.25f);
                  EXPECT_EQ(copy.tangentVelocity, Vector3f(-1.0f, 0.0f, 4.0f));
                  EXPECT_EQ(copy.rndAngularVelocity, 45.0f);
                  EXPECT_TRUE(copy.rndRotation);
                  EXPECT_FALSE(copy.m_UseWorldSpace);
                  EXPECT_TRUE(copy.m_OneShot);
                  EXPECT_EQ(copy.m_Ellipsoid, Vector3f(2.0f, 0.5f, 3.0f));
                  EXPECT_EQ(copy.m_MinEmitterRange, 0.75f);
              });
    DestroyObject(source);

    LegacyEmitterStoredV1 stored;
    auto* upgraded = NewTestObject<EllipsoidParticleEmitter>();
    ReadStored(stored, *upgraded);
    // The stored 2 is divided by 40, giving 0.05; maxEmission has the same meaning in both
    // versions and stays 7.
    EXPECT_EQ(upgraded->emitterVelocityScale, 0.05f);
    EXPECT_EQ(upgraded->maxEmission, 7.0f);
    DestroyObject(upgraded);
}

TEST_F(LegacyParticleSerializationTest, AnimatorRoundTripsClampsDampingAndKeepsARunningRequest)
{
    auto* source = NewTestObject<ParticleAnimator>();
    source->m_DoesAnimateColor = false;
    // One entry is changed, and its neighbour is checked as well, so a shifted or smeared array
    // would show.
    source->colorAnimation[3] = ColorRGBA32(1, 2, 3, 4);
    source->localRotationAxis = Vector3f(0.0f, 1.0f, 0.0f);
    source->sizeGrow = -0.25f;
    source->force = Vector3f(0.0f, -9.0f, 0.0f);
    source->stopSimulation = true;
    // Stored as a plain yes or no: state 2 comes back as 1 in a fresh object.
    source->autodestructState = 2;
    // Out of range on purpose. Transfer clamps damping in the object it runs on, which is why the
    // source itself reads 1 after the round trip.
    source->damping = 2.0f;
    RoundTrip(*source,
              [](const ParticleAnimator& copy)
              {
                  EXPECT_FALSE(copy.m_DoesAnimateColor);
                  EXPECT_EQ(copy.colorAnimation[3], ColorRGBA32(1, 2, 3, 4));
                  EXPECT_EQ(copy.colorAnimation[2], ColorRGBA32(255, 255, 255, 255));
                  EXPECT_EQ(copy.localRotationAxis, Vector3f(0.0f, 1.0f, 0.0f));
                  EXPECT_EQ(copy.sizeGrow, -0.25f);
                  EXPECT_EQ(copy.force, Vector3f(0.0f, -9.0f, 0.0f));
                  EXPECT_TRUE(copy.stopSimulation);
                  EXPECT_EQ(copy.autodestructState, 1);
                  EXPECT_EQ(copy.damping, 1.0f) << "a stored 2 loads as 1";
              });
    EXPECT_EQ(source->damping, 1.0f) << "every back end clamps, the writer too";

    // Loading true keeps a request already under way; false ends it.
    ParticleAnimator* target = NewTestObject<ParticleAnimator>();
    source->autodestructState = 1;
    const ByteArray on = WriteWith([&](DirectBinaryWrite& t) { source->Transfer(t); });
    for (int32_t state : {0, 1, 2})
    {
        // Set again before each read because the target is reused. Expected results: 0 becomes 1,
        // 1 stays 1, and 2 stays 2.
        target->autodestructState = state;
        ASSERT_TRUE(ReadWith<DirectBinaryRead>(on, [&](DirectBinaryRead& t) { target->Transfer(t); }));
        EXPECT_EQ(target->autodestructState, state == 0 ? 1 : state);
    }
    source->autodestructState = 0;
    const ByteArray off = WriteWith([&](DirectBinaryWrite& t) { source->Transfer(t); });
    // The furthest state is used here, so stored false has to override even that one.
    target->autodestructState = 2;
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(off, [&](DirectBinaryRead& t) { target->Transfer(t); }));
    EXPECT_EQ(target->autodestructState, 0);
    DestroyObject(target);
    DestroyObject(source);
}

TEST_F(LegacyParticleSerializationTest, RendererRoundTripsAndOldDataKeepsTheTilesAcross)
{
    auto* source = NewTestObject<ParticleRenderer>();
    source->m_CameraVelocityScale = 0.5f;
    source->m_StretchParticles = 3;
    source->m_LengthScale = 4.0f;
    source->m_VelocityScale = 0.125f;
    source->m_MaxParticleSize = 0.5f;
    source->m_UVAnimation = {4, 2, 3.0f};
    RoundTrip(*source,
              [](const ParticleRenderer& copy)
              {
                  EXPECT_EQ(copy.m_CameraVelocityScale, 0.5f);
                  EXPECT_EQ(copy.m_StretchParticles, 3);
                  EXPECT_EQ(copy.m_LengthScale, 4.0f);
                  EXPECT_EQ(copy.m_VelocityScale, 0.125f);
                  EXPECT_EQ(copy.m_MaxParticleSize, 0.5f);
                  EXPECT_EQ(copy.m_UVAnimation.xTile, 4);
                  EXPECT_EQ(copy.m_UVAnimation.yTile, 2);
                  EXPECT_EQ(copy.m_UVAnimation.cycles, 3.0f);
              });
    DestroyObject(source);

    LegacyRendererStoredV1 stored;
    auto* old = NewTestObject<ParticleRenderer>();
    // The old data holds one count, 4. It must replace the 1 across, while the 3 down and the 2
    // cycles, which it lacks, survive from here.
    old->m_UVAnimation = {1, 3, 2.0f};
    ReadStored(stored, *old);
    EXPECT_EQ(old->m_UVAnimation.xTile, 4);
    EXPECT_EQ(old->m_UVAnimation.yTile, 3);
    EXPECT_EQ(old->m_UVAnimation.cycles, 2.0f);
    EXPECT_EQ(old->m_LengthScale, 3.0f);
    DestroyObject(old);
}

TEST_F(LegacyParticleSerializationTest, TileTablesAfterLoading)
{
    auto* renderer = NewTestObject<ParticleRenderer>();
    for (int32_t bad : {0, -3})
    {
        renderer->m_UVAnimation = {bad, bad, -1.0f};
        renderer->m_MaxParticleSize = -2.0f;
        // Runs before BuildUVRects, so the table is sized from counts already raised to 1.
        // Negative cycles and a negative size limit become 0.
        renderer->CheckConsistency();
        renderer->BuildUVRects();
        EXPECT_EQ(renderer->m_UVAnimation.xTile, 1);
        EXPECT_EQ(renderer->m_UVAnimation.yTile, 1);
        EXPECT_EQ(renderer->m_UVAnimation.cycles, 0.0f);
        EXPECT_EQ(renderer->m_MaxParticleSize, 0.0f);
        EXPECT_EQ(renderer->GetUVRectCount(), 0u) << "one tile needs no table";
    }

    renderer->m_UVAnimation = {4, 2, 1.0f};
    renderer->BuildUVRects();
    ASSERT_EQ(renderer->GetUVRectCount(), 8u);
    // With 4 across and 2 down, tile 5 is in column 5 mod 4 = 1 and row 5 / 4 = 1. Its x is 1 ×
    // 0.25, and its y is 0 because the second row from the top is the bottom one.
    const LegacyParticleUVRect& tile5 = renderer->GetUVRects()[5];
    EXPECT_EQ(tile5.x, 0.25f);
    EXPECT_EQ(tile5.y, 0.0f);
    EXPECT_EQ(tile5.width, 0.25f);
    EXPECT_EQ(tile5.height, 0.5f);
    EXPECT_EQ(renderer->GetUVRects()[0].y, 0.5f) << "tiles run from the top left";

    // The product is taken in 64 bits: no wrap to a small table. Damaged
    // counts that would ask for hundreds of megabytes get no table either.
    EXPECT_EQ(LegacyTileTableCount(65536, 65536), 0u);
    // 1024 × 1024 = 1048576 is still accepted; one more column, 1049600 tiles, gets no table.
    EXPECT_EQ(LegacyTileTableCount(1024, 1024), 1u << 20);
    EXPECT_EQ(LegacyTileTableCount(1025, 1024), 0u);
    // 11585 × 11585 = 134212225 rectangles of four floats, 16 bytes each, come to 2147395600
    // bytes, just under 2147483648. The size would still fit a signed 32-bit number, so the limit
    // on the tile count has to refuse it.
    EXPECT_EQ(LegacyTileTableCount(11585, 11585), 0u) << "a table of 2 GiB less a little";
    // A count below one is taken as 1, so this is 3 × 1.
    EXPECT_EQ(LegacyTileTableCount(3, -7), 3u);
    // The renderer still holds the eight rectangles built above, so a refused table must also drop
    // the old one.
    renderer->m_UVAnimation = {65536, 65536, 1.0f};
    renderer->BuildUVRects();
    EXPECT_EQ(renderer->GetUVRectCount(), 0u);
    // Frames are tiles times cycles, here 4 × 2.5 = 10. Converting a float outside the integer's
    // range is undefined in C++, so a huge product has to be limited and a NaN turned into 0
    // before the cast.
    EXPECT_EQ(LegacyFramesOverLifetime(8, 1e30f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(LegacyFramesOverLifetime(8, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(LegacyFramesOverLifetime(4, 2.5f), 10);
    DestroyObject(renderer);
}
} // namespace
