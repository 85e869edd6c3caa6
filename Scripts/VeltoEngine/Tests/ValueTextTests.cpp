// The class library's composite formatting, number text and hash codes, and
// the text forms of the value types built on them.
#include <cmath>
#include <limits>

#include "Platform/corlib/Math.h"
#include "Platform/corlib/Number.h"
#include "Scripts/VeltoEngine/Bounds.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Tests/ValueTypeTestSupport.h"
#include "Scripts/VeltoEngine/ValueTypeSupport.h"

namespace
{
using velto_values_test::CatchRaised;
using velto_values_test::ValueTypeTest;
using VeltoEngine::BoxValueOf;

// Packs the values into a managed array in list order, so the value at position i answers the item
// {i}. A nullptr in the list becomes a null element, not a missing one.
std::string TextFormat(const char* format, std::initializer_list<Ref<System::Object>> values)
{
    Ref<Array<System::Object>> args = Array<System::Object>::New(static_cast<int32_t>(values.size()));
    int32_t i = 0;
    for (const Ref<System::Object>& value : values)
        (*args)[i++] = value;
    return System::String::Format(Ref<System::String>(System::String::New(format)), args)->ToUtf8();
}

struct TextFormatCase
{
    const char* format;
    float value;
    const char* expected;
};

TEST_F(ValueTypeTest, CompositeFormattingPlacesFormatsAndAlignsItems)
{
    // Both rounding ties here are exact in binary and end on the even digit: 2.5 with F0 gives 2,
    // and -1.25 with F1 gives -1.2. A positive width pads on the left, so the four characters of
    // -1.2 get two spaces for width 6, and a negative width pads on the right.
    const TextFormatCase cases[] = {
        {"{0}", 1.5f, "1.5"},
        {"{0}", 123456789.0f, "1.234568E+08"},
        {"{0}", 1e-5f, "1E-05"},
        {"{0:F2}", 1.0f, "1.00"},
        {"{0:F0}", 2.5f, "2"},
        {"[{0,6:F1}]", -1.25f, "[  -1.2]"},
        {"[{0,-5}]", 2.0f, "[2    ]"},
        {"{{{0}}}", 3.0f, "{3}"},
        {"{0:E2}", 1500.0f, "1.50E+003"},
        {"{0:N1}", 1234567.0f, "1,234,567.0"},
        {"{0}", std::numeric_limits<float>::quiet_NaN(), "NaN"},
        {"{0}", -std::numeric_limits<float>::infinity(), "-Infinity"},
    };
    for (const TextFormatCase& c : cases)
        EXPECT_EQ(TextFormat(c.format, {BoxValueOf(c.value)}), c.expected) << c.format;

    // Items may name arguments in any order. A null argument prints as empty text, which leaves
    // nothing before the dash, and X4 pads FF to four digits.
    EXPECT_EQ(TextFormat("{1}-{0}:{2:X4}", {BoxValueOf(int32_t{7}), nullptr, BoxValueOf(uint8_t{255})}), "-7:00FF");
}

TEST_F(ValueTypeTest, MalformedFormatsRaiseFormatException)
{
    // One argument is passed each time, so {1} is well formed but out of range, while the others
    // break the item syntax or name a number format that is refused.
    for (const char* format : {"{1}", "{0", "}", "{x}", "{0:F2", "{0,}", "{0:ZZ9}"})
    {
        auto raised = CatchRaised([&] { TextFormat(format, {BoxValueOf(1.0f)}); });
        EXPECT_EQ(raised.className, "FormatException") << format;
    }
    EXPECT_EQ(CatchRaised([] { TextFormat("{1}", {BoxValueOf(1.0f)}); }).message,
              "Index (zero based) must be greater than or equal to zero and less than the size of the argument list.");
    // A null format is reported as an argument error, so it must not end up in the FormatException
    // path above.
    auto nullFormat = CatchRaised([] { System::String::Format(nullptr, Array<System::Object>::New(0)); });
    EXPECT_EQ(nullFormat.className, "ArgumentNullException");
}

TEST_F(ValueTypeTest, BoxedNumbersAndValueTypesUseTheirOwnObjectMembers)
{
    // The hash of a float is its bit pattern read as a signed integer, and -1.0f is stored as
    // 0xBF800000.
    EXPECT_EQ(System::Single::GetHashCode(-1.0f), static_cast<int32_t>(0xBF800000u));
    Ref<System::Object> nan = BoxValueOf(std::numeric_limits<float>::quiet_NaN());
    // Equals treats two NaN values as equal, unlike the == operator, so a boxed NaN can be found
    // again by value.
    EXPECT_TRUE(nan->Equals(BoxValueOf(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(BoxValueOf(2.5f)->ToString()->ToUtf8(), "2.5");
    EXPECT_EQ(BoxValueOf(2.5f)->GetHashCode(), System::Single::GetHashCode(2.5f));

    EXPECT_EQ(VeltoEngine::Vector3(1, 2, 3).ToString()->ToUtf8(), "(1.00, 2.00, 3.00)");
    EXPECT_EQ(BoxValueOf(VeltoEngine::Quaternion::Identity())->ToString()->ToUtf8(), "(0.00, 0.00, 0.00, 1.00)");
    // The second argument is the full size, and the text shows half of it: size 2 gives extents of
    // 1.
    EXPECT_EQ(VeltoEngine::Bounds(VeltoEngine::Vector3(0, 0, 0), VeltoEngine::Vector3(2, 2, 2)).ToString()->ToUtf8(),
              "Bounds(centre (0.00, 0.00, 0.00), extents (1.00, 1.00, 1.00))");
    EXPECT_EQ(VeltoEngine::Color32(1, 2, 3, 255).ToString()->ToUtf8(), "Color32(1, 2, 3, 255)");
    // The four hashes mix as x, width << 2, y >> 2 and height >> 1. The left shift runs on an
    // unsigned value, and the right shifts run on the signed hash.
    EXPECT_EQ(VeltoEngine::Rect(1, 2, 3, 4).GetHashCode(),
              System::Single::GetHashCode(1.0f) ^
                  static_cast<int32_t>(static_cast<uint32_t>(System::Single::GetHashCode(3.0f)) << 2) ^
                  (System::Single::GetHashCode(2.0f) >> 2) ^ (System::Single::GetHashCode(4.0f) >> 1));
}

TEST_F(ValueTypeTest, LogarithmToABaseHandlesItsSpecialBases)
{
    EXPECT_DOUBLE_EQ(System::Math::Log(100.0, 10.0), 2.0);
    // Base 1 has a logarithm of 0, so a plain division would give infinity here; the expected
    // answer is NaN.
    EXPECT_TRUE(std::isnan(System::Math::Log(2.0, 1.0)));
    EXPECT_TRUE(std::isnan(System::Math::Log(2.0, 0.0)));
    EXPECT_TRUE(std::isnan(System::Math::Log(2.0, std::numeric_limits<double>::infinity())));
    // A value of 1 is the exception for base 0: it gives 0, where 2 gives NaN above.
    EXPECT_DOUBLE_EQ(System::Math::Log(1.0, 0.0), 0.0);
    EXPECT_TRUE(std::isnan(System::Math::Log(std::nan(""), 2.0)));
}
} // namespace
