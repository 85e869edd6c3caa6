/*
 * Checks conversion between stored and wanted basic types at two levels. ConvertBasicStoredValue
 * is called directly with type names and raw values, including class IDs looked up in the global
 * registry; then the registered converters are run through TolerantBinaryRead, in both byte
 * orders. A pair without a converter has to leave the destination alone, so destinations start
 * with a known value. Two pieces of global state, the class registry and the converter table, are
 * set for a test and cleared again.
 */
#include "Runtime/objects/serialize/BasicTypeConverters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/serialize/BasicTypeConverterMap.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"

namespace
{
struct ConvertCase
{
    const char* name;
    const char* stored;
    const char* wanted;
    uint64_t storedBits; // little-endian, the stored width is taken from the low bytes
    bool converts;
    uint64_t expectedBits; // the destination after conversion, starting from all ones
};

// The destination holds this before a conversion. Bytes a converter does not write stay 0xA5, so
// the expected value also shows the width written: four bytes for an int, one for a bool.
constexpr uint64_t kUntouched = 0xA5A5A5A5A5A5A5A5ull;

// The stored type decides sign and width: 0xFFFFFFFF from int becomes -1 in 64 bits, from unsigned
// int 4294967295. Going narrower keeps the low bytes, so 0x100000000 gives int 0, whereas bool
// looks at the whole value and gives 1. A stored bool byte of 2 reaches an int as 2.
const ConvertCase kConvertCases[] = {
    {"IntMinusOneToUInt64", "int", "UInt64", 0xFFFFFFFF, true, 0xFFFFFFFFFFFFFFFFull},
    {"UnsignedMaxToSInt64", "unsigned int", "SInt64", 0xFFFFFFFF, true, 4294967295ull},
    {"UInt64LowWordToInt", "UInt64", "int", 0x100000001ull, true, 0xA5A5A5A500000001ull},
    {"UInt64HighBitOnlyToInt", "UInt64", "int", 0x100000000ull, true, 0xA5A5A5A500000000ull},
    {"UInt64HighBitOnlyToBool", "UInt64", "bool", 0x100000000ull, true, 0xA5A5A5A5A5A5A501ull},
    {"BoolByteTwoToInt", "bool", "int", 2, true, 0xA5A5A5A500000002ull},
    {"SInt8MinusOneToUInt8", "SInt8", "UInt8", 0xFF, true, 0xA5A5A5A5A5A5A5FFull},
    {"SInt8MinusOneToInt", "SInt8", "int", 0xFF, true, 0xA5A5A5A5FFFFFFFFull},
    {"UInt8MaxToSInt16", "UInt8", "SInt16", 0xFF, true, 0xA5A5A5A5A5A500FFull},
    {"SInt16ToUInt64", "SInt16", "UInt64", 0x8000, true, 0xFFFFFFFFFFFF8000ull},
    {"UInt16ToSInt8", "UInt16", "SInt8", 0x1234, true, 0xA5A5A5A5A5A5A534ull},
    {"SInt64HasNoConverter", "SInt64", "int", 5, false, kUntouched},
    {"FloatToIntHasNoConverter", "float", "int", 0x3F800000, false, kUntouched},
    {"UInt64ToFloatHasNoConverter", "UInt64", "float", 1, false, kUntouched},
    {"SameTypeIsNotAConversion", "int", "int", 1, false, kUntouched},
    {"StringHasNoConverter", "string", "int", 1, false, kUntouched},
};
} // namespace

class BasicTypeConvertTest : public testing::TestWithParam<ConvertCase>
{
};

TEST_P(BasicTypeConvertTest, ConvertsAsStoredWidthAndSignednessSay)
{
    const ConvertCase& c = GetParam();
    uint64_t destination = kUntouched;
    EXPECT_EQ(ConvertBasicStoredValue(c.stored, c.wanted, &c.storedBits, &destination), c.converts);
    EXPECT_EQ(destination, c.expectedBits) << std::hex << destination;
}

INSTANTIATE_TEST_SUITE_P(Serialize, BasicTypeConvertTest, testing::ValuesIn(kConvertCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(BasicTypeConvertersTest, FloatingPointPairs)
{
    double wide = 0;
    const float half = 1.5f;
    ASSERT_TRUE(ConvertBasicStoredValue("float", "double", &half, &wide));
    EXPECT_EQ(wide, 1.5);
    float narrow = 0;
    const double tenth = 0.1;
    ASSERT_TRUE(ConvertBasicStoredValue("double", "float", &tenth, &narrow));
    EXPECT_EQ(narrow, 0.1f);
    // 16777217 is 2^24 + 1, halfway between two floats; the tie goes to the even one, 16777216.
    const int32_t big = 16777217; // not representable: nearest float
    ASSERT_TRUE(ConvertBasicStoredValue("int", "float", &big, &narrow));
    EXPECT_EQ(narrow, 16777216.0f);
    const int32_t negative = -3;
    ASSERT_TRUE(ConvertBasicStoredValue("int", "float", &negative, &narrow));
    EXPECT_EQ(narrow, -3.0f);
}

TEST(BasicTypeConvertersTest, ClassReferences)
{
    TypeIndexTable table;
    ClassRegistry registry(&table);
    RuntimeClassInfo info;
    ClassRecord record;
    record.m_ClassID = 4321;
    record.m_ClassName = "ConverterProbe";
    record.m_ClassInfo = &info;
    registry.Register(record);
    // The registry is process-wide state that Type* conversions consult, and it points to a local
    // here, so it has to be reset before this function ends.
    SetClassRegistry(&registry);

    // A marker address that is not null: a null result then proves that the converter wrote it.
    const RuntimeClassInfo* result = reinterpret_cast<const RuntimeClassInfo*>(1);
    // All bits set means no class, in the two bytes of UInt16 as well as in the four of int, where
    // it is -1.
    const uint16_t none16 = 0xFFFF;
    ASSERT_TRUE(ConvertBasicStoredValue("UInt16", "Type*", &none16, &result));
    EXPECT_EQ(result, nullptr);
    const int32_t known = 4321;
    for (const char* stored : {"int", "unsigned int"})
    {
        result = nullptr;
        ASSERT_TRUE(ConvertBasicStoredValue(stored, "Type*", &known, &result));
        ASSERT_NE(result, nullptr);
        // Only the record was given the number, so the info has to learn it through Register.
        EXPECT_EQ(result->GetClassID(), 4321);
    }
    const int32_t noneInt = -1;
    ASSERT_TRUE(ConvertBasicStoredValue("int", "Type*", &noneInt, &result));
    EXPECT_EQ(result, nullptr);
    uint64_t untouched = kUntouched;
    EXPECT_FALSE(ConvertBasicStoredValue("UInt8", "Type*", &known, &untouched));
    SetClassRegistry(nullptr);

    // Without any registry an ID names no class.
    result = reinterpret_cast<const RuntimeClassInfo*>(1);
    ASSERT_TRUE(ConvertBasicStoredValue("int", "Type*", &known, &result));
    EXPECT_EQ(result, nullptr);
}

// The registered converters read the stored value through the tolerant reader,
// in the data's byte order.
class BasicTypeConverterReadTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        BasicTypeConverters::RegisterAll();
    }
    // Leaves the table empty for tests that follow, which would otherwise find converters they did
    // not register.
    void TearDown() override { ClearBasicTypeConverters(); }

    // Stores Base { m_Value: storedType } over the given bytes and reads m_Value as
    // wantedType into destination; answers BeginField's result.
    int32_t ReadAs(const char* storedType, const char* wantedType, const uint8_t* bytes, size_t size, bool swapped,
                   void* destination)
    {
        TypeTree tree;
        tree.SetFieldName(tree.Root(), "Base");
        tree.SetTypeName(tree.Root(), "Probe");
        const TypeTreeIterator value = tree.AddChild(tree.Root());
        tree.SetFieldName(value, "m_Value");
        tree.SetTypeName(value, storedType);
        tree.GetEntry(value).m_ByteSize = static_cast<int32_t>(size);
        tree.GetEntry(0).m_ByteSize = static_cast<int32_t>(size);

        dynamic_array<uint8_t> data;
        data.Resize(size);
        std::memcpy(data.data(), bytes, size);
        MemoryCacheReader reader(data);
        TolerantBinaryRead read;
        // Init of the reader returns its cursor, which still has to be given the bytes to read.
        read.Init(tree.Root(), 0, static_cast<int64_t>(size), swapped ? kTransferSwapEndianess : kTransferNoOptions,
                  kMemSerialization)
            .Init(reader, 0, size);
        BasicTypeConverter converter = nullptr;
        EXPECT_EQ(read.BeginField("Base", "Probe", &converter, kTolerantCompoundField), 1);
        const int32_t result = read.BeginField("m_Value", wantedType, &converter, kTolerantLeafField);
        // 1 is a match, a negative result a field found with another type, and 0 means nothing was
        // opened. With a negative result the converter may still be null, when the pair has none;
        // the destination is then left alone.
        if (result < 0 && converter != nullptr)
            converter(destination, read);
        // EndField pairs with a BeginField that opened something, so it is skipped for 0; the last
        // one closes Base.
        if (result != 0)
            read.EndField();
        read.EndField();
        return result;
    }
};

TEST_F(BasicTypeConverterReadTest, RegisteredPairsConvertThroughTheReader)
{
    const uint8_t minusOne[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    float asFloat = 7;
    EXPECT_EQ(ReadAs("int", "float", minusOne, 4, false, &asFloat), -1);
    EXPECT_EQ(asFloat, -1.0f);
    uint64_t asUInt64 = 0;
    EXPECT_EQ(ReadAs("int", "UInt64", minusOne, 4, false, &asUInt64), -1);
    EXPECT_EQ(asUInt64, 0xFFFFFFFFFFFFFFFFull);

    // The other byte order reverses all 8 bytes of a double, never a single byte.
    const uint8_t bigEndianTwo[8] = {0x40, 0, 0, 0, 0, 0, 0, 0};
    float fromDouble = 0;
    EXPECT_EQ(ReadAs("double", "float", bigEndianTwo, 8, true, &fromDouble), -1);
    EXPECT_EQ(fromDouble, 2.0f);
    // 0xC8 is 200 as UInt8 and would be -56 if its sign were extended.
    const uint8_t byte = 0xC8;
    int32_t fromByte = 0;
    EXPECT_EQ(ReadAs("UInt8", "int", &byte, 1, true, &fromByte), -1);
    EXPECT_EQ(fromByte, 200);

    // Pairs without a converter leave the member as it was.
    int32_t kept = 42;
    const uint8_t oneF[4] = {0x00, 0x00, 0x80, 0x3F};
    // Still -1: the field was found, but no converter was handed over.
    EXPECT_EQ(ReadAs("float", "int", oneF, 4, false, &kept), -1);
    const uint8_t eight[8] = {5, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(ReadAs("SInt64", "int", eight, 8, false, &kept), -1);
    EXPECT_EQ(kept, 42);
}
