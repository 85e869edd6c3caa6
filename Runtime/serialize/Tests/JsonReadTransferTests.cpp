/*
 * Exercises reading JSON into engine fields: conversion between kinds, lookup by name, upgrades of
 * older versions, texts that fail to parse, and a round trip through the JSON writer. Single-value
 * cases go through JsonReadOne, which wraps a member text in an object, reads it into a field with
 * a chosen start value and returns that field. The start value matters, because a member can be
 * converted, reset the field to zero or leave it alone. LastFieldWasRead separates a member that
 * was found from one that was absent, skipped or lost with an unparsable text.
 */
#include "Runtime/serialize/JsonReadTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/serialize/JsonWriteTransfer.h"

namespace
{
class JsonReadTransferTest : public testing::Test
{
protected:
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};

// Reads the member "v" of {"v":<member>} into a field that starts at initial.
template <typename T>
T JsonReadOne(const std::string& member, T initial, FieldMetaFlags flags = 0)
{
    const std::string text = "{\"v\":" + member + "}";
    JsonReadTransfer transfer(text.c_str(), 0, kMemDefault, false);
    transfer.Transfer(initial, "v", flags);
    // Being read means the member was found, not that its value fitted: an int array given {}
    // passes this check and still keeps its old elements.
    EXPECT_TRUE(transfer.LastFieldWasRead()) << member;
    return initial;
}

// A type whose field "m_NewName" was once stored as "m_OldName".
struct JsonReadRenamed
{
    int32_t value = -1;
};

// A structure with a field of every kind, for the round trip.
struct JsonReadEverything
{
    bool flag = false;
    uint8_t byteFlag = 0;
    int8_t small = 0;
    uint16_t half = 0;
    int32_t number = 0;
    uint32_t mask = 0;
    int64_t big = 0;
    uint64_t hex = 0;
    float ratio = 0.0f;
    double precise = 0.0;
    core::string name;
    dynamic_array<core::string> tags;
    dynamic_array<Vector3f> points;
    Quaternionf rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    ColorRGBAf tint;
    ColorRGBA32 packed;
    Rectf rect;
    AABB bounds;
    BitField layers;
    AnimationCurve curve;
    Gradient gradient;
    PPtr<Object> target;
};
} // namespace

// The type name is the key under which former field names are registered, so it has to match the
// string passed to RegisterFieldRename in the rename test.
VELTO_STRUCT_SERIALIZE_TRAITS(JsonReadRenamed, "JsonReadRenamedType")
VELTO_STRUCT_SERIALIZE_TRAITS(JsonReadEverything, "JsonReadEverything")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, JsonReadRenamed& value)
{
    TransferField(transfer, "m_NewName", value.value);
}

// One function drives both the writer and the reader in the round trip, so names and flags agree
// on both sides. That matters for byteFlag and hex, whose flags change the JSON form: a 64-bit
// field marked as hexadecimal does not accept a plain number.
template <typename TTransfer>
void TransferValue(TTransfer& transfer, JsonReadEverything& value)
{
    TransferField(transfer, "flag", value.flag);
    TransferField(transfer, "byteFlag", value.byteFlag, kMetaFlagTreatByteAsBool);
    TransferField(transfer, "small", value.small);
    TransferField(transfer, "half", value.half);
    TransferField(transfer, "number", value.number);
    TransferField(transfer, "mask", value.mask);
    TransferField(transfer, "big", value.big);
    TransferField(transfer, "hex", value.hex, kMetaFlagHexInteger);
    TransferField(transfer, "ratio", value.ratio);
    TransferField(transfer, "precise", value.precise);
    TransferField(transfer, "name", value.name);
    TransferField(transfer, "tags", value.tags);
    TransferField(transfer, "points", value.points);
    TransferField(transfer, "rotation", value.rotation);
    TransferField(transfer, "tint", value.tint);
    TransferField(transfer, "packed", value.packed);
    TransferField(transfer, "rect", value.rect);
    TransferField(transfer, "bounds", value.bounds);
    TransferField(transfer, "layers", value.layers);
    TransferField(transfer, "curve", value.curve);
    TransferField(transfer, "gradient", value.gradient);
    TransferField(transfer, "target", value.target);
}

TEST_F(JsonReadTransferTest, ConvertsEveryJsonKindIntoBasicFields)
{
    struct IntCase
    {
        const char* member;
        int32_t expected;
    };
    // Whole and floating numbers convert differently: -2 is kept, but -2.0 gives 0, like the other
    // negative fractions here. 3000000000 wraps by 2^32 to -1294967296, while 1e20 is too large to
    // wrap and ends as -1, the bits of the largest 32-bit value. Text yields its leading integer,
    // so "12abc" gives 12. Kinds without a number store 0; they do not keep the starting 99.
    const IntCase intCases[] = {
        {"3000000000", int32_t(3000000000ll - 4294967296ll)},
        {"-1", -1},
        {"-2", -2},
        {"2.0", 2},
        {"-2.0", 0},
        {"-1.5", 0},
        {"-3.7", 0},
        {"4294967295", -1},
        {"1e20", -1},
        {"\"12abc\"", 12},
        {"\" -7\"", -7},
        {"\"abc\"", 0},
        {"null", 0},
        {"true", 0},
        {"[1]", 0},
        {"NaN", 0},
    };
    for (const IntCase& c : intCases)
        EXPECT_EQ(JsonReadOne<int32_t>(c.member, 99), c.expected) << c.member;

    // Narrow fields keep the low bits of a positive number: 300 - 256 = 44, and 70000 - 65536 =
    // 4464. A negative number into an unsigned field gives 0 and does not wrap.
    EXPECT_EQ(JsonReadOne<int8_t>("300", 0), 44);
    EXPECT_EQ(JsonReadOne<int16_t>("\"70000\"", 0), int16_t(70000 - 65536));
    EXPECT_EQ(JsonReadOne<uint16_t>("-5", 9), 0);
    EXPECT_EQ(JsonReadOne<uint32_t>("4294967295", 0), 4294967295u);
    // A JSON boolean counts as a number only when the byte is flagged as a boolean; a plain byte
    // gets 0.
    EXPECT_EQ(JsonReadOne<uint8_t>("true", 9), 0);
    EXPECT_EQ(JsonReadOne<uint8_t>("true", 9, kMetaFlagTreatByteAsBool), 1);
    EXPECT_EQ(JsonReadOne<uint8_t>("false", 9, kMetaFlagTreatByteAsBool), 0);
    EXPECT_EQ(JsonReadOne<uint8_t>("\"200\"", 9), 200);

    struct BoolCase
    {
        const char* member;
        bool expected;
    };
    const BoolCase boolCases[] = {
        {"\"TRUE\"", true}, {"\"yes\"", false}, {"0.0", false}, {"null", false},
        {"2", true},        {"true", true},     {"{}", false},
    };
    // Starting from the opposite of the expected value makes a field that was never written fail
    // the check.
    for (const BoolCase& c : boolCases)
        EXPECT_EQ(JsonReadOne<bool>(c.member, !c.expected), c.expected) << c.member;

    struct StringCase
    {
        const char* member;
        const char* expected;
    };
    const StringCase stringCases[] = {
        {"7", "7"},
        {"7.5", "7.500000"},
        {"false", "false"},
        {"null", ""},
        {"-3", "-3"},
        {"3000000000", "3000000000"},
        {"-3000000000", "-3000000000"},
        {"18446744073709551615", "18446744073709551615"},
        {"\"a\\u0000b\"", "a"},
        {"[\"x\"]", ""},
    };
    for (const StringCase& c : stringCases)
        EXPECT_STREQ(JsonReadOne<core::string>(c.member, core::string("old")).c_str(), c.expected) << c.member;

    EXPECT_EQ(JsonReadOne<float>("\"12.75\"", 0.0f), 12.75f);
    // Text is parsed without exponents, so "1e3" stops at the e and gives 1. A real JSON number
    // does take one: 1e300 is parsed as a double and then overflows to infinity in the float.
    EXPECT_EQ(JsonReadOne<float>("\"1e3\"", 0.0f), 1.0f);
    EXPECT_EQ(JsonReadOne<float>("\"-.5\"", 0.0f), -0.5f);
    EXPECT_EQ(JsonReadOne<float>("1e300", 0.0f), std::numeric_limits<float>::infinity());
    EXPECT_EQ(JsonReadOne<float>("-Inf", 0.0f), -std::numeric_limits<float>::infinity());
    // NaN compares unequal even to itself, so equality could not check this case.
    EXPECT_TRUE(std::isnan(JsonReadOne<float>("NaN", 0.0f)));
    EXPECT_EQ(JsonReadOne<float>("true", 5.0f), 0.0f);
    EXPECT_EQ(JsonReadOne<double>("\"2.5e3\"", 0.0), 2.5);
    EXPECT_EQ(JsonReadOne<double>("Infinity", 0.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ(JsonReadOne<double>("0.1", 0.0), 0.1);
}

TEST_F(JsonReadTransferTest, SixtyFourBitFieldsTakeOnlyTheirOwnForms)
{
    EXPECT_EQ(JsonReadOne<int64_t>("-9223372036854775808", 0), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(JsonReadOne<uint64_t>("18446744073709551615", 0), std::numeric_limits<uint64_t>::max());
    // Hexadecimal text lists the bytes in memory order, lowest first: 00 01 00 ... is 0x0100 =
    // 256. Upper-case digits are accepted, and characters after the first sixteen are ignored, as
    // the trailing ff below shows.
    EXPECT_EQ(JsonReadOne<int64_t>("\"0001000000000000\"", 0, kMetaFlagHexInteger), 256);
    EXPECT_EQ(JsonReadOne<uint64_t>("\"EFCDAB8967452301ff\"", 0, kMetaFlagHexInteger), 0x0123456789abcdefull);
    // Anything else keeps the value: a short hexadecimal text is not read past
    // its end, and a number is not a hexadecimal form.
    const char* const unchanged[] = {"\"00010000\"", "\"000100000000000g\"", "256", "null"};
    for (const char* member : unchanged)
        EXPECT_EQ(JsonReadOne<int64_t>(member, 77, kMetaFlagHexInteger), 77) << member;
    // Unlike the 32-bit fields, which parse "12" and turn null into 0, a 64-bit field keeps its
    // value for anything but an integer.
    const char* const notIntegers[] = {"1.5", "\"12\"", "true", "null", "{}"};
    for (const char* member : notIntegers)
        EXPECT_EQ(JsonReadOne<uint64_t>(member, 77), 77u) << member;
}

TEST_F(JsonReadTransferTest, FindsFieldsByNameAndLeavesAbsentOnesAlone)
{
    JsonReadTransfer transfer(R"({"b":2,"a":1,"n":null,"unused":[1,2]})", 0, kMemDefault, false);
    int32_t a = 0;
    int32_t b = 0;
    int32_t n = 5;
    int32_t missing = 5;
    transfer.Transfer(a, "a");
    transfer.Transfer(b, "b");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    transfer.Transfer(missing, "missing");
    EXPECT_FALSE(transfer.LastFieldWasRead());
    EXPECT_EQ(missing, 5);
    // A null member is present, so it counts as read and sets 0, whereas the missing name above
    // left 5 in place.
    transfer.Transfer(n, "n");
    EXPECT_TRUE(transfer.LastFieldWasRead());
    EXPECT_EQ(n, 0);
    EXPECT_NE(transfer.GetMemberNode("unused"), nullptr);

    // Without a name inside an array the elements are taken in turn.
    JsonReadTransfer elements("[1,\"2\",3]", 0, kMemDefault, false);
    for (int32_t expected : {1, 2, 3})
    {
        int32_t element = 0;
        elements.Transfer(element, nullptr);
        EXPECT_EQ(element, expected);
    }
    int32_t pastTheEnd = 9;
    elements.Transfer(pastTheEnd, nullptr);
    EXPECT_FALSE(elements.LastFieldWasRead());
    EXPECT_EQ(pastTheEnd, 9);

    // Under option 2 a marked field is not looked for.
    JsonReadTransfer skipping(R"({"a":1})", kTransferSkipMarkedFields, kMemDefault, false);
    // The document holds 1, so a value still at 7 shows that the option stopped the lookup.
    a = 7;
    skipping.Transfer(a, "a", kMetaFlagSkippedByOption);
    EXPECT_EQ(a, 7);
    EXPECT_FALSE(skipping.LastFieldWasRead());
}

TEST_F(JsonReadTransferTest, ArraysResizeToTheStoredLengthAndRejectOtherKinds)
{
    auto fiveInts = []
    {
        dynamic_array<int32_t> values;
        for (int32_t i = 0; i < 5; ++i)
            values.PushBack(10 + i);
        return values;
    };
    dynamic_array<int32_t> values = JsonReadOne("[1,2,3]", fiveInts());
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[2], 3);
    EXPECT_EQ(JsonReadOne("null", fiveInts()).size(), 0u);

    {
        ScopedLogCapture log;
        // The wrong kind costs one logged error and leaves all five elements, while null above
        // empties the array silently as far as the field is concerned.
        values = JsonReadOne("{}", fiveInts());
        EXPECT_EQ(values.size(), 5u);
        EXPECT_EQ(values[4], 14);
        EXPECT_EQ(log.Errors(), std::vector<std::string>{"Unexpected node type."});
    }

    // Structured elements read their members by name; an element that is not
    // an object leaves a new element at its default.
    dynamic_array<Vector3f> points = JsonReadOne(R"([{"z":3,"x":1},5])", dynamic_array<Vector3f>(kMemDefault));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0], Vector3f(1.0f, 0.0f, 3.0f));
    EXPECT_EQ(points[1], Vector3f(0.0f, 0.0f, 0.0f));

    // An engine array without storage takes the reader's label.
    JsonReadTransfer transfer(R"({"v":[1]})", 0, kMemSerialization, false);
    dynamic_array<int32_t> fresh;
    transfer.Transfer(fresh, "v");
    EXPECT_EQ(fresh.GetLabel(), kMemSerialization);
}

TEST_F(JsonReadTransferTest, FormerFieldNamesAreReadAndTheCurrentNameWins)
{
    RegisterFieldRename("JsonReadRenamedType", "m_OldName", "m_NewName");
    EXPECT_EQ(JsonReadOne(R"({"m_OldName":5})", JsonReadRenamed()).value, 5);
    EXPECT_EQ(JsonReadOne(R"({"m_OldName":5,"m_NewName":7})", JsonReadRenamed()).value, 7);
    // Both orders of the two names give 7, so the choice does not depend on which one comes first
    // in the text.
    EXPECT_EQ(JsonReadOne(R"({"m_NewName":7,"m_OldName":5})", JsonReadRenamed()).value, 7);
    // At the root there is no type name to look former names up under.
    JsonReadTransfer transfer(R"({"m_OldName":5})", 0, kMemDefault, false);
    int32_t value = -1;
    transfer.Transfer(value, "m_NewName");
    EXPECT_EQ(value, -1);
}

TEST_F(JsonReadTransferTest, VersionedStructuresUpgradeOldForms)
{
    // Data without a version is upgraded as the older form, and the upper 16 bits come out set: 32
    // is 0x20, giving 0xffff0020. With version 2, written as text or as a number, the mask is
    // taken as it stands.
    EXPECT_EQ(JsonReadOne(R"({"m_Bits":32})", BitField()).m_Bits, 0xffff0020u);
    EXPECT_EQ(JsonReadOne(R"({"serializedVersion":"2","m_Bits":32})", BitField()).m_Bits, 32u);
    EXPECT_EQ(JsonReadOne(R"({"serializedVersion":2,"m_Bits":32})", BitField()).m_Bits, 32u);
    // No level per element: the first element's version holds for the array.
    dynamic_array<BitField> masks =
        JsonReadOne(R"([{"serializedVersion":"2","m_Bits":32},{"m_Bits":32}])", dynamic_array<BitField>());
    ASSERT_EQ(masks.size(), 2u);
    // Read alone, this element would be upgraded to 0xffff0020 because it has no version of its
    // own.
    EXPECT_EQ(masks[1].m_Bits, 32u);

    Gradient gradient = JsonReadOne(R"({"serializedVersion":"2","key0":{"r":1,"g":0.5,"b":0,"a":1},"m_NumColorKeys":2,)"
                                    R"("m_NumAlphaKeys":2})",
                                    Gradient());
    EXPECT_EQ(gradient.key[0], ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f));
    // Version 1 stores channels from 0 to 255 and each is divided by 255, so 128 becomes 128/255;
    // version 2 stores the floats directly.
    gradient = JsonReadOne(R"({"serializedVersion":"1","key0":{"r":255,"g":128,"b":0,"a":255}})", Gradient());
    EXPECT_EQ(gradient.key[0], ColorRGBAf(1.0f, 128.0f / 255.0f, 0.0f, 1.0f));

    // Only the fourth key changes; the key-count check still runs.
    Gradient before;
    // The count is not in the JSON, so the invalid 1 survives the field reads and is raised to 2
    // only by the check that follows them.
    before.m_NumColorKeys = 1;
    before.m_NumAlphaKeys = 2;
    const ColorRGBAf first = before.key[0];
    gradient = JsonReadOne(R"({"serializedVersion":"2","key3":{"r":0.25,"g":0.25,"b":0.25,"a":0.25}})", before);
    EXPECT_EQ(gradient.key[3], ColorRGBAf(0.25f, 0.25f, 0.25f, 0.25f));
    EXPECT_EQ(gradient.key[0], first);
    EXPECT_EQ(gradient.m_NumColorKeys, 2);
}

TEST_F(JsonReadTransferTest, TextsThatDoNotParseReadNothingAndLogNothing)
{
    // The brackets are balanced, so nesting depth alone can be the reason to refuse this text. A
    // parser that recursed this far without a limit could exhaust the stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string texts[] = {
        "not json",
        "",
        R"({"v":1)",
        R"({"v":)",
        R"({"v" 1})",
        R"({"v":1}})",
        R"({"v":"abc)",
        R"({"v":tru})",
        R"({"v":Infinit})",
        "{\"v\":" + deep + "}",
        "{\"v\":" + std::string(100000, '{'),
    };
    ScopedLogCapture log;
    for (const std::string& text : texts)
    {
        for (bool inSitu : {false, true})
        {
            // In-place parsing may write into its text, so each pass gets a new copy and the
            // shared list stays intact for the next one.
            std::string buffer = text;
            JsonReadTransfer transfer(buffer.c_str(), 0, kMemDefault, inSitu);
            int32_t value = 42;
            transfer.Transfer(value, "v");
            EXPECT_EQ(value, 42) << text.substr(0, 20);
            EXPECT_FALSE(transfer.LastFieldWasRead());
        }
    }
    // Looks at entries of every severity, not just errors: a failed parse shows up only through
    // LastFieldWasRead.
    EXPECT_TRUE(log.Entries().empty());

    // Nesting up to the limit is ordinary JSON.
    const std::string nested = "{\"v\":" + std::string(200, '[') + std::string(200, ']') + "}";
    JsonReadTransfer transfer(nested.c_str(), 0, kMemDefault, false);
    EXPECT_NE(transfer.GetMemberNode("v"), nullptr);
}

TEST_F(JsonReadTransferTest, WhatTheWriterWritesReadsBackTheSame)
{
    JsonReadEverything source;
    source.flag = true;
    source.byteFlag = 1;
    source.small = -100;
    source.half = 65535;
    source.number = -123456;
    source.mask = 0xdeadbeefu;
    source.big = std::numeric_limits<int64_t>::min() + 1;
    // Eight different bytes make a swapped or reversed byte order visible, which a symmetric value
    // would hide.
    source.hex = 0x0123456789abcdefull;
    source.ratio = 0.1f;
    source.precise = 1.0 / 3.0;
    source.name = core::string("a name longer than fifteen bytes, with \"quotes\"");
    source.tags.PushBack(core::string("one"));
    source.tags.PushBack(core::string(""));
    source.points.PushBack(Vector3f(1.5f, -2.0f, 1e-20f));
    source.rotation = Quaternionf(0.5f, 0.5f, 0.5f, 0.5f);
    source.tint = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    source.packed = ColorRGBA32(1, 2, 3, 4);
    source.rect = Rectf(1.0f, 2.0f, 3.0f, 4.0f);
    source.bounds.m_Center = Vector3f(1.0f, 2.0f, 3.0f);
    source.layers = BitField(0x21);
    source.curve.m_Curve.PushBack(Keyframe(0.0f, 1.0f));
    source.curve.m_Curve.PushBack(Keyframe(2.0f, -1.0f));
    source.curve.m_PreInfinity = 1;
    source.gradient.key[1] = ColorRGBAf(0.75f, 0.5f, 0.25f, 1.0f);
    source.gradient.ctime[1] = 40000;
    source.gradient.m_NumColorKeys = 3;
    source.target = PPtr<Object>();

    for (int flags : {0, 1})
    {
        JsonWriteTransfer writer(0);
        writer.Transfer(source, "record");
        core::string text;
        writer.OutputToString(text, flags);

        // In place every other time: the strings then point into the buffer.
        std::string buffer(text.c_str(), text.size());
        JsonReadEverything copy;
        JsonReadTransfer reader(buffer.data(), 0, kMemDefault, flags == 1);
        reader.Transfer(copy, "record");
        ASSERT_TRUE(reader.LastFieldWasRead());

        // Writing the copy again compares every transferred field at once through its text. The
        // direct checks below then confirm values in memory, which equal texts alone would not
        // prove if both directions made matching mistakes.
        JsonWriteTransfer again(0);
        again.Transfer(copy, "record");
        core::string copyText;
        again.OutputToString(copyText, flags);
        EXPECT_STREQ(copyText.c_str(), text.c_str());
        EXPECT_EQ(copy.hex, source.hex);
        EXPECT_EQ(copy.big, source.big);
        EXPECT_EQ(copy.ratio, source.ratio);
        EXPECT_EQ(copy.precise, source.precise);
        EXPECT_EQ(copy.layers.m_Bits, 0x21u);
        ASSERT_EQ(copy.curve.m_Curve.size(), 2u);
        EXPECT_EQ(copy.curve.m_Curve[1].value, -1.0f);
    }
}
