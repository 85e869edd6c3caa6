// The stream read kinds: fields, arrays, lists, nested objects and references
// rebuilt from stored bytes, in either byte order, and damaged data refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/serialize/ManagedTransfers.h"
#include "Runtime/Mono/serialize/Tests/ManagedTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/serialize/DirectBinaryRead.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/SwappedBinaryRead.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
using Bytes = std::vector<uint8_t>;

// Runs the stream commands without the script manager's tables: each test fills its own pair, one
// for each byte order, and hands Read plain bytes laid out by hand.
class ManagedReadTest : public testing::Test
{
protected:
    // The tables must be filled before the first Read, which points its walk at one of them to
    // build the command list.
    void SetUp() override
    {
        EnsureManagedTestWorld();
        FieldScripts::FieldLog().clear();
        FillManagedTransferTable<DirectBinaryRead>(m_Direct);
        FillManagedTransferTable<SwappedBinaryRead>(m_Swapped);
    }

    // The result tells only whether the transfer failed. The object keeps whatever the commands
    // put into it, so a test can look at the fields after a refused read as well.
    template <typename TRead>
    bool Read(const Bytes& stored, ScriptingObjectPtr object, TransferOptions options = kTransferNoOptions)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        for (uint8_t byte : stored)
            bytes.PushBack(byte);
        MemoryCacheReader reader(bytes);
        TRead transfer(options, kMemDefault);
        // The cursor gets the stored size along with the reader, so the stream ends where the
        // test's bytes end.
        transfer.GetCursor().Init(reader, 0, bytes.size());
        // The table here and the key below are picked by the same check on TRead and must stay in
        // step: the commands built from them are handed a TRead through context.transfer.
        const ManagedTransferTable& table = std::is_same_v<TRead, DirectBinaryRead> ? m_Direct : m_Swapped;
        ManagedCommandList list;
        ManagedWalkState walk;
        walk.klass = scripting::ClassOf(object);
        walk.key = std::is_same_v<TRead, DirectBinaryRead> ? kManagedKeyDirectRead : kManagedKeySwappedRead;
        walk.table = &table;
        BuildManagedCommandList(walk, list, nullptr);
        ManagedFieldContext context;
        context.base = object;
        context.klass = walk.klass;
        context.transfer = &transfer;
        RunManagedCommands(list, context);
        return !transfer.HasFailed();
    }

    template <typename T>
    static Ref<T> NewScript()
    {
        return Ref<T>::FromObject(NewScriptObject(ambrel::ClassOf<T>()));
    }

    ManagedTransferTable m_Direct;
    ManagedTransferTable m_Swapped;
};

// Gives the bytes as they lie in memory, in the machine's own order: on a little-endian machine 7
// becomes 7, 0, 0, 0. It therefore suits DirectBinaryRead and not the swapped reader.
Bytes Int32Bytes(int32_t value)
{
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

// Joins the parts without any padding, so a test whose layout needs padding has to list those
// bytes itself.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(ManagedReadTest, DirectAndSwappedReadsGiveTheSameObject)
{
    // flag, padding, number; shorts {1, 2, 3} and padding; ints, bytes,
    // strings empty. The swapped form reverses every number of 2 and 4 bytes.
    const Bytes boolInt = {1, 0, 0, 0, 1, 2, 3, 4};
    // Only the int is turned round. The flag is a single byte and stays first, ahead of its three
    // bytes of padding.
    const Bytes boolIntSwapped = {1, 0, 0, 0, 4, 3, 2, 1};
    // Traced by offset: count 3 at 0, the shorts at 4 to 9, padding to 12, two counts of 0 at 12
    // and 16, the string count 1 at 20, its length 3 at 24, then "abc" and one byte of padding to
    // 32.
    const Bytes arrays = {3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0, 0,   0,   0,   0,
                          0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Each number is reversed within its own width, so the count 3 becomes 0, 0, 0, 3 and the
    // short 1 becomes 0, 1. Letters and padding keep their places.
    const Bytes arraysSwapped = {0, 0, 0, 3, 0, 1, 0, 2, 0, 3, 0, 0, 0,   0,   0,   0,
                                 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 'a', 'b', 'c', 0};

    for (bool swapped : {false, true})
    {
        SCOPED_TRACE(swapped ? "swapped" : "direct");
        // New objects for each pass, so the second starts from unset fields too and cannot pass on
        // values left by the first.
        Ref<FieldScripts::BoolInt> numbers = NewScript<FieldScripts::BoolInt>();
        Ref<FieldScripts::Arrays> object = NewScript<FieldScripts::Arrays>();
        if (swapped)
        {
            ASSERT_TRUE(Read<SwappedBinaryRead>(boolIntSwapped, numbers.Get()));
            ASSERT_TRUE(Read<SwappedBinaryRead>(arraysSwapped, object.Get()));
        }
        else
        {
            ASSERT_TRUE(Read<DirectBinaryRead>(boolInt, numbers.Get()));
            ASSERT_TRUE(Read<DirectBinaryRead>(arrays, object.Get()));
        }
        EXPECT_TRUE(numbers->flag);
        EXPECT_EQ(numbers->number, 0x04030201);
        ASSERT_NE(object->shorts.Get(), nullptr);
        EXPECT_EQ(std::vector<int16_t>(object->shorts->begin(), object->shorts->end()),
                  (std::vector<int16_t>{1, 2, 3}));
        // Null arrays with a stored count of 0 become empty arrays.
        ASSERT_NE(object->ints.Get(), nullptr);
        EXPECT_EQ(object->ints->Count(), 0);
        ASSERT_NE(object->strings.Get(), nullptr);
        ASSERT_EQ(object->strings->Count(), 1);
        EXPECT_EQ(Utf8OfScriptString(object->strings->begin()[0].Get()), "abc");
    }
}

// A script bool is a byte that must hold 0 or 1; damaged data may store any
// byte there, and every byte other than 0 reads as true.
TEST_F(ManagedReadTest, AnyStoredBoolByteOtherThanZeroReadsAsTrue)
{
    // 2 and 0x80 have their lowest bit clear, so a read that kept only that bit would wrongly give
    // false for them.
    const uint8_t storedBytes[] = {0, 1, 2, 0x80, 0xff};
    for (bool swapped : {false, true})
    {
        for (uint8_t storedByte : storedBytes)
        {
            SCOPED_TRACE(std::string(swapped ? "swapped " : "direct ") + std::to_string(storedByte));
            // The same bytes serve both readers. The int comes out differently in each, but only
            // the flag is checked.
            const Bytes stored = {storedByte, 0, 0, 0, 1, 2, 3, 4};
            Ref<FieldScripts::BoolInt> numbers = NewScript<FieldScripts::BoolInt>();
            if (swapped)
                ASSERT_TRUE(Read<SwappedBinaryRead>(stored, numbers.Get()));
            else
                ASSERT_TRUE(Read<DirectBinaryRead>(stored, numbers.Get()));
            // Taken as a raw byte, because a plain truth test would accept a stored 2 or 0xff and
            // hide that it is not 1.
            uint8_t byte = 0xAA;
            std::memcpy(&byte, &numbers->flag, 1);
            EXPECT_EQ(byte, storedByte != 0 ? 1 : 0);
        }
    }
}

TEST_F(ManagedReadTest, ArraysOfTheStoredLengthAreReusedOthersReplaced)
{
    // shorts has count 0, ints holds 7 and 8, and the last two counts of 0 are for bytes and
    // strings.
    const Bytes stored =
        Concat({Int32Bytes(0), Int32Bytes(2), Int32Bytes(7), Int32Bytes(8), Int32Bytes(0), Int32Bytes(0)});
    Ref<FieldScripts::Arrays> object = NewScript<FieldScripts::Arrays>();
    Ref<Array<int32_t>> same = Array<int32_t>::New(2);
    object->ints = same;
    ASSERT_TRUE(Read<DirectBinaryRead>(stored, object.Get()));
    EXPECT_EQ(object->ints.Get(), same.Get());
    // Read through the test's own Ref, which shows that the elements were written into the
    // existing array.
    EXPECT_EQ(same->begin()[1], 8);

    Ref<Array<int32_t>> other = Array<int32_t>::New(5);
    object->ints = other;
    ASSERT_TRUE(Read<DirectBinaryRead>(stored, object.Get()));
    // The local Ref still holds the old array, so the field must now name a different one. Five
    // elements are replaced by two, not cut down in place.
    EXPECT_NE(object->ints.Get(), other.Get());
    EXPECT_EQ(object->ints->Count(), 2);
}

TEST_F(ManagedReadTest, ANullListGetsTheStoredCount)
{
    Ref<FieldScripts::Lists> object = NewScript<FieldScripts::Lists>();
    ASSERT_TRUE(
        Read<DirectBinaryRead>(Concat({Int32Bytes(3), Int32Bytes(4), Int32Bytes(5), Int32Bytes(6)}), object.Get()));
    ASSERT_NE(object->values.Get(), nullptr);
    ASSERT_EQ(object->values->Count(), 3);
    // The first stored 3 is the count and 4, 5, 6 are the items, so index 2 holds 6.
    EXPECT_EQ((*object->values)[2], 6);
}

TEST_F(ManagedReadTest, CountsAndLengthsBeyondTheDataAreRefused)
{
    struct Case
    {
        const char* what;
        Bytes stored;
    };
    // Both counts belong to shorts, the first field read. The first asks for 1000000 elements of 2
    // bytes with only 4 bytes left behind it; the second is below zero.
    const Case cases[] = {
        {"element count", Concat({Int32Bytes(1000000), Int32Bytes(1)})},
        {"negative count", Concat({Int32Bytes(-1)})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedLogCapture capture;
        Ref<FieldScripts::Arrays> object = NewScript<FieldScripts::Arrays>();
        EXPECT_FALSE(Read<DirectBinaryRead>(c.stored, object.Get()));
        // The refused field ends up as an empty array, neither null nor sized by the stored count.
        ASSERT_NE(object->shorts.Get(), nullptr);
        EXPECT_EQ(object->shorts->Count(), 0);
        EXPECT_FALSE(capture.Errors().empty());
    }
    ScopedLogCapture capture;
    Ref<FieldScripts::Texts> texts = NewScript<FieldScripts::Texts>();
    // 0x7fffffff is the largest int32_t, so rounding it up for padding in that type would
    // overflow. Only 4 bytes follow it.
    EXPECT_FALSE(Read<DirectBinaryRead>(Concat({Int32Bytes(0x7fffffff), Int32Bytes(0)}), texts.Get()));
    EXPECT_EQ(Utf8OfScriptString(texts->text.Get()), "");
    EXPECT_FALSE(capture.Errors().empty());
}

TEST_F(ManagedReadTest, NestedCallbacksRunFirstAndNoneWhenCallbacksAreOff)
{
    // number, target (PPtr), plain.a, receiver.b, targets, numbers, plains:
    // every count 0.
    const Bytes stored = Concat({Int32Bytes(1), Int32Bytes(0), Bytes(8, 0), Int32Bytes(2), Int32Bytes(3), Int32Bytes(0),
                                 Int32Bytes(0), Int32Bytes(0)});
    Ref<FieldScripts::References> object = NewScript<FieldScripts::References>();
    // The read without callbacks comes first: it leaves the log empty, so the second read needs no
    // clearing in between.
    ASSERT_TRUE(Read<DirectBinaryRead>(stored, object.Get(), kTransferNoSerializationCallbacks));
    EXPECT_TRUE(FieldScripts::FieldLog().empty());
    ASSERT_TRUE(Read<DirectBinaryRead>(stored, object.Get()));
    // The nested object is finished before its owner, so the owner's callback can rely on it.
    // plain adds no entry of its own.
    EXPECT_EQ(FieldScripts::FieldLog(),
              (std::vector<std::string>{"ReceiverNested.OnAfterDeserialize", "References.OnAfterDeserialize"}));
    EXPECT_EQ(object->plain->a, 2);
    EXPECT_EQ(object->receiver->b, 3);
}

TEST_F(ManagedReadTest, ReferencesResolveOnlyToWrappersOfTheFieldsClass)
{
    GameObject* gameObject = NewTransformObject("target");
    InstanceID id = gameObject->GetInstanceID();
    // Each reference takes 12 bytes, a 4-byte instance ID and an 8-byte path ID of 0. Both fields
    // get the same bytes, so a different result can come only from the fields themselves.
    const Bytes stored = Concat({Int32Bytes(id), Bytes(8, 0), Int32Bytes(id), Bytes(8, 0)});
    Ref<FieldScripts::Refs> object = NewScript<FieldScripts::Refs>();
    ASSERT_TRUE(Read<DirectBinaryRead>(stored, object.Get()));
    ASSERT_NE(object->anything.Get(), nullptr);
    EXPECT_EQ(InstanceIDOfScriptObject(object->anything.Get()), id);
    // A game object is no Transform: the field stays null.
    EXPECT_EQ(object->transform.Get(), nullptr);

    // On the loading thread an unknown ID gives null and loads nothing.
    const Bytes unknown = Concat({Int32Bytes(987654), Bytes(8, 0), Int32Bytes(0), Bytes(8, 0)});
    // The field holds the game object from the read before, so null shows that the old reference
    // was cleared.
    ASSERT_TRUE(Read<DirectBinaryRead>(unknown, object.Get(), kTransferLoadingThread));
    EXPECT_EQ(object->anything.Get(), nullptr);
    EXPECT_EQ(FindInstanceIDInMemory(987654), nullptr);
}
} // namespace
