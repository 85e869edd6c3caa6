/*
 * Checks the JSON text produced for engine values: compact and indented layout, scalar forms,
 * marked fields, structures and misuse of a scalar node. A JsonWriteTransfer collects fields into
 * a document, and OutputToString prints that document without altering it, so one transfer can be
 * printed several times in different layouts. Single-field cases go through JsonWriteOne, which
 * names the field "v" and returns the compact text; tests that need several fields or print flags
 * hold their own transfer.
 */
#include "Runtime/serialize/JsonWriteTransfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"

namespace
{
class JsonWriteTransferTest : public testing::Test
{
protected:
    void SetUp() override { AllocationManagerInstance().EnsureMainThreadAllocators(); }
};

// The result is built from pointer and size, so a zero character inside the text would not shorten
// it.
std::string JsonWriteOutput(const JsonWriteTransfer& transfer, int flags = 0)
{
    core::string text;
    transfer.OutputToString(text, flags);
    return std::string(text.c_str(), text.size());
}

// Writes one field "v" with the given meta flags; the compact document.
template <typename T>
std::string JsonWriteOne(T value, FieldMetaFlags flags = 0, TransferOptions options = 0)
{
    // The value parameter is a local copy, which lets callers pass temporaries and gives Transfer
    // a variable to bind to.
    JsonWriteTransfer transfer(options);
    transfer.Transfer(value, "v", flags);
    return JsonWriteOutput(transfer);
}

// A structure that turns its own value into a scalar and then adds a field
// to it, which has nowhere to go.
struct JsonWriteScalarThenField
{
    int32_t before = 1;
    int32_t after = 2;
};
} // namespace

VELTO_STRUCT_SERIALIZE_TRAITS(JsonWriteScalarThenField, "JsonWriteScalarThenField")

void TransferValue(JsonWriteTransfer& transfer, JsonWriteScalarThenField& value)
{
    // WriteInt turns the node of this value into a number. The Transfer after it then finds a node
    // that cannot hold members, so "after" is dropped and the error logged.
    transfer.WriteInt(value.before);
    transfer.Transfer(value.after, "after");
}

TEST_F(JsonWriteTransferTest, WritesFieldsCompactAndPrettyAndPrintsAgainUnchanged)
{
    // With no field transferred the root is already an object, and indentation adds no line break
    // to an empty one.
    JsonWriteTransfer empty(0);
    EXPECT_EQ(JsonWriteOutput(empty), "{}");
    EXPECT_EQ(JsonWriteOutput(empty, 1), "{}");

    JsonWriteTransfer transfer(0);
    int32_t a = 1;
    int32_t b = -5;
    dynamic_array<float> c;
    c.PushBack(0.5f);
    c.PushBack(2.0f);
    transfer.Transfer(a, "a");
    transfer.Transfer(b, "b");
    transfer.Transfer(c, "c");
    EXPECT_EQ(JsonWriteOutput(transfer), R"({"a":1,"b":-5,"c":[0.5,2.0]})");
    const std::string pretty = "{\n"
                               "    \"a\": 1,\n"
                               "    \"b\": -5,\n"
                               "    \"c\": [\n"
                               "        0.5,\n"
                               "        2.0\n"
                               "    ]\n"
                               "}";
    EXPECT_EQ(JsonWriteOutput(transfer, 1), pretty);
    // Bits other than bit 0 change nothing; printing leaves the document as it was.
    EXPECT_EQ(JsonWriteOutput(transfer, 2), R"({"a":1,"b":-5,"c":[0.5,2.0]})");
    EXPECT_EQ(JsonWriteOutput(transfer, 1), pretty);
}

TEST_F(JsonWriteTransferTest, ScalarForms)
{
    struct Case
    {
        const char* what;
        std::function<std::string()> write;
        const char* expected;
    };
    // Each case wraps its call in a function because the value types differ. A float is widened
    // first, so 0.1f prints the digits of its double value. Whole doubles keep ".0", and negative
    // zero its sign. NaN and the infinities are bare words outside standard JSON, which the reader
    // accepts. Hexadecimal text starts with the lowest byte, so 256 prints as 00 01 followed by
    // zeros.
    const Case cases[] = {
        {"float widened to double", [] { return JsonWriteOne(0.1f); }, R"({"v":0.10000000149011612})"},
        {"integral double", [] { return JsonWriteOne(-0.0); }, R"({"v":-0.0})"},
        {"NaN", [] { return JsonWriteOne(std::numeric_limits<float>::quiet_NaN()); }, R"({"v":NaN})"},
        {"infinity", [] { return JsonWriteOne(std::numeric_limits<double>::infinity()); }, R"({"v":Infinity})"},
        {"minus infinity", [] { return JsonWriteOne(-std::numeric_limits<float>::infinity()); }, R"({"v":-Infinity})"},
        {"byte as bool", [] { return JsonWriteOne(uint8_t(7), kMetaFlagTreatByteAsBool); }, R"({"v":true})"},
        {"zero byte as bool", [] { return JsonWriteOne(uint8_t(0), kMetaFlagTreatByteAsBool); }, R"({"v":false})"},
        {"byte", [] { return JsonWriteOne(uint8_t(7)); }, R"({"v":7})"},
        {"bool", [] { return JsonWriteOne(true); }, R"({"v":true})"},
        {"SInt8", [] { return JsonWriteOne(int8_t(-128)); }, R"({"v":-128})"},
        {"unsigned int", [] { return JsonWriteOne(uint32_t(4294967295u)); }, R"({"v":4294967295})"},
        {"SInt64", [] { return JsonWriteOne(std::numeric_limits<int64_t>::min()); }, R"({"v":-9223372036854775808})"},
        {"UInt64", [] { return JsonWriteOne(std::numeric_limits<uint64_t>::max()); }, R"({"v":18446744073709551615})"},
        {"hex SInt64", [] { return JsonWriteOne(int64_t(256), kMetaFlagHexInteger); }, R"({"v":"0001000000000000"})"},
        {"hex UInt64", [] { return JsonWriteOne(uint64_t(0x0123456789abcdefull), kMetaFlagHexInteger); },
         R"({"v":"efcdab8967452301"})"},
        {"escaped string", [] { return JsonWriteOne(core::string("a\"b\\c\n")); }, R"({"v":"a\"b\\c\n"})"},
        {"empty array", [] { return JsonWriteOne(dynamic_array<int32_t>()); }, R"({"v":[]})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.write(), c.expected) << c.what;
}

TEST_F(JsonWriteTransferTest, OptionTwoLeavesOutMarkedFields)
{
    // Flag and option have to coincide: the same marked field is written when the option is off.
    EXPECT_EQ(JsonWriteOne(int32_t(3), kMetaFlagSkippedByOption, kTransferSkipMarkedFields), "{}");
    EXPECT_EQ(JsonWriteOne(int32_t(3), kMetaFlagSkippedByOption, 0), R"({"v":3})");

    // Inside a structure the marked member alone goes.
    JsonWriteTransfer transfer(kTransferSkipMarkedFields);
    Vector3f position(1.0f, 2.0f, 3.0f);
    int32_t hidden = 9;
    transfer.Transfer(position, "p");
    transfer.Transfer(hidden, "h", kMetaFlagSkippedByOption);
    EXPECT_EQ(JsonWriteOutput(transfer), R"({"p":{"x":1.0,"y":2.0,"z":3.0}})");
}

TEST_F(JsonWriteTransferTest, StructuredValuesAndReferences)
{
    Rectf rect(0.0f, 0.0f, 1.0f, 0.5f);
    // The version is written as a string ahead of the members for types that have one; the colour
    // below has none and starts with its channels.
    EXPECT_EQ(JsonWriteOne(rect), R"({"v":{"serializedVersion":"2","x":0.0,"y":0.0,"width":1.0,"height":0.5}})");
    EXPECT_EQ(JsonWriteOne(BitField(0x21)), R"({"v":{"serializedVersion":"2","m_Bits":33}})");
    EXPECT_EQ(JsonWriteOne(ColorRGBA32(1, 2, 3, 255)), R"({"v":{"r":1,"g":2,"b":3,"a":255}})");

    Matrix4x4f matrix;
    // Storing the index as the value makes the order readable from the text: row 1, column 2 is
    // element 1 + 2 x 4 = 9.
    for (int i = 0; i < 16; ++i)
        matrix.m_Data[i] = float(i);
    // eRC is row R, column C: e01 is element 4 of the column-major data.
    const std::string matrixText = JsonWriteOne(matrix);
    EXPECT_NE(matrixText.find(R"("e00":0.0,"e01":4.0,"e02":8.0,"e03":12.0,"e10":1.0)"), std::string::npos)
        << matrixText;

    // The curve and the keyframe inside its array both carry a version. The trailing 2, 2 and 4
    // are the defaults of a fresh curve.
    AnimationCurve curve;
    curve.m_Curve.PushBack(Keyframe(0.0f, 1.0f));
    EXPECT_EQ(JsonWriteOne(curve), R"({"v":{"serializedVersion":"2","m_Curve":[{"serializedVersion":"2","time":0.0,)"
                                   R"("value":1.0,"inSlope":0.0,"outSlope":0.0}],"m_PreInfinity":2,)"
                                   R"("m_PostInfinity":2,"m_RotationOrder":4}})");

    EXPECT_EQ(JsonWriteOne(PPtr<Object>()), R"({"v":{"m_FileID":0,"m_PathID":0}})");
}

TEST_F(JsonWriteTransferTest, AFieldAddedToAScalarIsDroppedWithOneError)
{
    ScopedLogCapture log;
    JsonWriteTransfer transfer(0);
    JsonWriteScalarThenField value;
    // Written after the faulty structure to show that the transfer returns to the root and goes on
    // normally.
    int32_t next = 3;
    transfer.Transfer(value, "s");
    transfer.Transfer(next, "n");
    EXPECT_EQ(JsonWriteOutput(transfer), R"({"s":1,"n":3})");
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"Unexpected node type."});
}
