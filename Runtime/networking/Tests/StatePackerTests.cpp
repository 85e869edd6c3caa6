#include "Runtime/networking/StatePacker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "Platform/raknet/BitStream.h"

namespace
{
struct PackerTestState
{
    bool flag = false;
    uint8_t byte = 0;
    int32_t number = 0;
    float weight = 0.0f;
    Vector3f position;
    Quaternionf rotation;
    NetworkViewID view;
};

void PackerTestSerialize(StatePacker& packer, PackerTestState& state)
{
    packer.Serialize(state.flag);
    packer.Serialize(state.byte);
    packer.Serialize(state.number);
    packer.Serialize(state.weight, 0.25f);
    packer.Serialize(state.position, 0.00001f);
    packer.Serialize(state.rotation, 0.0001f);
    packer.Serialize(state.view);
}

PackerTestState PackerTestSample()
{
    PackerTestState state;
    state.flag = true;
    state.byte = 200;
    state.number = -123456;
    state.weight = 1.0f;
    state.position = Vector3f(1.5f, -2.0f, 300.25f);
    state.rotation = Quaternionf(0.0f, 0.7071f, 0.0f, 0.7071f);
    state.view = NetworkViewID::Allocated(20000);
    return state;
}

void PackerTestExpectEqual(const PackerTestState& a, const PackerTestState& b)
{
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.byte, b.byte);
    EXPECT_EQ(a.number, b.number);
    EXPECT_EQ(a.weight, b.weight);
    EXPECT_EQ(a.position.x, b.position.x);
    EXPECT_EQ(a.position.z, b.position.z);
    EXPECT_EQ(a.rotation.y, b.rotation.y);
    EXPECT_EQ(a.rotation.w, b.rotation.w);
    EXPECT_EQ(a.view, b.view);
}
} // namespace

TEST(StatePackerTest, UnchangedStateAgainstItsBaseWritesOnlyZeroBitsAndTheBoolean)
{
    PackerTestState state = PackerTestSample();
    const StatePacker::StateBuffer empty;
    raknet::BitStream first;
    StatePacker initial(first, &empty, false);
    PackerTestSerialize(initial, state);
    EXPECT_TRUE(initial.HasChanged());
    // 1 value bit for the boolean, then a change bit and the value for each of
    // the byte, integer, float, the position's floats, the rotation's two
    // non-zero floats and the view ID; the rotation's zeros equal the empty
    // base's zeros and cost their change bit only.
    EXPECT_EQ(first.GetNumberOfBitsUsed(), 1u + (1 + 8) + (1 + 32) + (1 + 32) + 3 * 33 + (2 * 33 + 2) + (1 + 32));
    const StatePacker::StateBuffer base = initial.GetNewState();
    EXPECT_EQ(base.size(), 1u + 1 + 4 + 4 + 12 + 16 + 12);

    raknet::BitStream second;
    StatePacker again(second, &base, false);
    PackerTestSerialize(again, state);
    EXPECT_FALSE(again.HasChanged());
    ASSERT_EQ(second.GetNumberOfBitsUsed(), 1u + 1 + 1 + 1 + 3 + 4 + 1);
    // The boolean's own bit (true), then only zeros.
    EXPECT_EQ(second.GetData()[0], 0x80);
    EXPECT_EQ(second.GetData()[1], 0x00);
    EXPECT_EQ(again.GetNewState(), base);

    // A flipped boolean alone is a change, still without a change bit.
    state.flag = false;
    raknet::BitStream third;
    StatePacker flipped(third, &base, false);
    PackerTestSerialize(flipped, state);
    EXPECT_TRUE(flipped.HasChanged());
    EXPECT_EQ(third.GetNumberOfBitsUsed(), second.GetNumberOfBitsUsed());
}

TEST(StatePackerTest, FloatMovedByExactlyItsPrecisionIsUnchanged)
{
    struct Case
    {
        const char* name;
        float base;
        float now;
        bool changed;
    };
    const Case cases[] = {
        {"ByThePrecision", 1.0f, 1.25f, false},
        {"BackByThePrecision", 1.0f, 0.75f, false},
        {"JustBeyond", 1.0f, 1.2500001f, true},
        {"NotANumber", 1.0f, std::numeric_limits<float>::quiet_NaN(), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        StatePacker::StateBuffer base(sizeof(float));
        std::memcpy(base.data(), &c.base, sizeof(float));
        raknet::BitStream stream;
        StatePacker packer(stream, &base, false);
        float value = c.now;
        packer.Serialize(value, 0.25f);
        EXPECT_EQ(packer.HasChanged(), c.changed);
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), c.changed ? 33u : 1u);
        float kept = 0.0f;
        std::memcpy(&kept, packer.GetNewState().data(), sizeof(float));
        // Unchanged keeps the base, so small moves do not add up unseen.
        if (!c.changed)
        {
            EXPECT_EQ(kept, c.base);
        }
    }
}

TEST(StatePackerTest, DeltasAndFullStatesRoundTrip)
{
    const PackerTestState sent = PackerTestSample();
    // Full values, no base.
    {
        PackerTestState packed = sent;
        raknet::BitStream stream;
        StatePacker packer(stream, nullptr, false);
        PackerTestSerialize(packer, packed);
        PackerTestState received;
        StatePacker reader(stream, nullptr, true);
        PackerTestSerialize(reader, received);
        EXPECT_TRUE(reader.HasReadSucceeded());
        PackerTestExpectEqual(received, sent);
        EXPECT_TRUE(reader.GetNewState().empty());
    }
    // An initial state against an empty base, then a delta on each side's base.
    const StatePacker::StateBuffer empty;
    PackerTestState packed = sent;
    raknet::BitStream initialStream;
    StatePacker initial(initialStream, &empty, false);
    PackerTestSerialize(initial, packed);
    PackerTestState received;
    StatePacker readInitial(initialStream, &empty, true);
    PackerTestSerialize(readInitial, received);
    ASSERT_TRUE(readInitial.HasReadSucceeded());
    PackerTestExpectEqual(received, sent);
    const StatePacker::StateBuffer senderBase = initial.GetNewState();
    const StatePacker::StateBuffer receiverBase = readInitial.GetNewState();
    EXPECT_EQ(senderBase, receiverBase);

    packed.number = 7;
    packed.position.y = 10.0f;
    raknet::BitStream deltaStream;
    StatePacker delta(deltaStream, &senderBase, false);
    PackerTestSerialize(delta, packed);
    PackerTestState next = received;
    next.number = 0; // the reader's own value is overwritten from the base
    StatePacker readDelta(deltaStream, &receiverBase, true);
    PackerTestSerialize(readDelta, next);
    ASSERT_TRUE(readDelta.HasReadSucceeded());
    PackerTestExpectEqual(next, packed);
}

TEST(StatePackerTest, ShortStreamClearsSuccessAndKeepsTheBase)
{
    PackerTestState state = PackerTestSample();
    const StatePacker::StateBuffer empty;
    raknet::BitStream full;
    StatePacker packer(full, &empty, false);
    PackerTestSerialize(packer, state);
    const StatePacker::StateBuffer base = packer.GetNewState();

    // Only the first 20 bits of a full state arrive.
    raknet::BitStream cut;
    uint64_t head = 0;
    full.ReadBits(head, 20);
    cut.WriteBits(head, 20);
    PackerTestState received;
    StatePacker reader(cut, &base, true);
    PackerTestSerialize(reader, received);
    EXPECT_FALSE(reader.HasReadSucceeded());
    // Every value the stream did not carry is the base's.
    EXPECT_EQ(received.view, state.view);
    EXPECT_EQ(received.position.z, state.position.z);

    // Without a base a failed read leaves the caller's value.
    raknet::BitStream shortStream;
    shortStream.WriteBits(1, 5);
    StatePacker plain(shortStream, nullptr, true);
    int32_t number = 99;
    plain.Serialize(number);
    EXPECT_FALSE(plain.HasReadSucceeded());
    EXPECT_EQ(number, 99);
}
