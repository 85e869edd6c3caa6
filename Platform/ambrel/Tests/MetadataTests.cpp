/*
 * Checks what the runtime API reports about classes, fields, methods, types, attributes, arrays
 * and strings against literal offsets, names and type codes. The tests share one fixture, whose
 * setup starts the runtime and obtains the test image before a class is looked up. Classes then
 * come from Tests::TestClass, from the core library through Corlib, or from ClassOf for a C++
 * type. The layout tests also read raw memory at fixed byte offsets, so reported offsets and real
 * object layout have to change together. Classes are compared by pointer, which relies on one
 * Class per type.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Platform/ambrel/Tests/TestImage.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
using namespace ambrel;

class MetadataTest : public testing::Test
{
protected:
    // gtest calls this before each test of the fixture, so both calls are repeated within one
    // process. The result of TestImage is dropped here: the call is made for its effect, before a
    // test asks for a class.
    void SetUp() override
    {
        ambrel_test::EnsureTestRuntime();
        Tests::TestImage();
    }

    // Searches the core library image only. Generic definitions are looked up with their arity in
    // the name, such as List`1 for one type parameter and Dictionary`2 for two.
    static Class* Corlib(const char* nameSpace, const char* name)
    {
        return RuntimeApiClassFromName(RuntimeApiGetCorlib(), nameSpace, name);
    }
};

TEST_F(MetadataTest, ObjectsKeepTheLayoutsTheEngineReadsDirectly)
{
    Class* wrapper = Tests::TestClass("Tests", "Wrapper");
    // The first instance field sits at 16, right behind the object header. The class pointer is
    // the header's second word, which is what the raw read at offset 8 below relies on.
    EXPECT_EQ(RuntimeApiFieldGetOffset(RuntimeApiClassGetFieldFromName(wrapper, "m_CachedPtr")), 16);

    Tests::Wrapper* object = static_cast<Tests::Wrapper*>(RuntimeApiObjectNew(wrapper));
    // The address of a local serves as a recognisable pointer value. Reading it back at byte 16
    // shows that the C++ member and the reported offset name the same slot.
    int sentinel = 0;
    object->m_CachedPtr = &sentinel;
    EXPECT_EQ(*reinterpret_cast<void**>(reinterpret_cast<char*>(object) + 16), &sentinel);
    EXPECT_EQ(RuntimeApiObjectGetClass(object), wrapper);
    EXPECT_EQ(*reinterpret_cast<Class**>(reinterpret_cast<char*>(object) + 8), wrapper);

    // Array elements start at 32, that is 16 bytes after the object header ends. Writing through
    // begin() and reading the raw address ties the typed view to that layout.
    System::Array* array = RuntimeApiArrayNew(Corlib("System", "Int32"), 3);
    static_cast<Array<int32_t>*>(array)->begin()[0] = 5;
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(array) + 32), 5);
    EXPECT_EQ(RuntimeApiArrayLength(array), 3u);

    // The 32-bit length takes bytes 16 to 19, so the first UTF-16 unit follows directly at 20,
    // without padding.
    System::String* string = RuntimeApiStringNew("ab");
    EXPECT_EQ(*reinterpret_cast<int32_t*>(reinterpret_cast<char*>(string) + 16), 2);
    EXPECT_EQ(*reinterpret_cast<char16_t*>(reinterpret_cast<char*>(string) + 20), u'a');
}

TEST_F(MetadataTest, FieldOffsetsIncludeTheHeaderAlsoForValueTypes)
{
    Class* base = Tests::TestClass("Tests", "Base");
    EXPECT_EQ(RuntimeApiFieldGetOffset(RuntimeApiClassGetFieldFromName(base, "m_Constructed")), 16);
    EXPECT_EQ(RuntimeApiFieldGetOffset(RuntimeApiClassGetFieldFromName(base, "m_Value")), 20);

    Class* vector = Tests::TestClass("Tests", "Vector3");
    // Reported offsets count from the start of a boxed object, even for a value type. In a bare
    // Vector3 the field z lies at 24 - 16 = 8, so code that works on unboxed values has to
    // subtract the header.
    EXPECT_EQ(RuntimeApiFieldGetOffset(RuntimeApiClassGetFieldFromName(vector, "x")), 16);
    EXPECT_EQ(RuntimeApiFieldGetOffset(RuntimeApiClassGetFieldFromName(vector, "z")), 24);
    // The value size leaves the header out: three floats of 4 bytes give 12.
    EXPECT_EQ(RuntimeApiClassValueSize(vector), 12);

    Tests::Vector3 value{1.0f, 2.0f, 3.0f};
    System::Object* box = RuntimeApiValueBox(vector, &value);
    // The reported offset 24 applies to the box pointer as it is. The unboxed pointer already
    // stands 16 bytes further on, where z is at 8.
    EXPECT_EQ(*reinterpret_cast<float*>(reinterpret_cast<char*>(box) + 24), 3.0f);
    EXPECT_EQ(RuntimeApiObjectUnbox(box), reinterpret_cast<char*>(box) + 16);
}

TEST_F(MetadataTest, ListFieldsStartWithTheStaticThenTheItemsArrayAtSixteen)
{
    Class* list = ClassOf<System::Collections::Generic::List<int32_t>>();
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(RuntimeApiClassGetName(list), "List`1");
    // The instantiated class and its definition share the name List`1, so the name cannot tell
    // them apart; the link to the definition can.
    EXPECT_EQ(RuntimeApiClassGetGenericDefinition(list), Corlib("System.Collections.Generic", "List`1"));

    struct Expected
    {
        const char* name;
        bool isStatic;
        int32_t offset;
        int32_t typeCode;
    };
    // The order matters, because the loop compares entry by entry with the enumeration. The static
    // takes no room in the instance, so _items still starts at 16; its 8-byte reference puts _size
    // at 24, and the 4-byte integer there puts _version at 28.
    const Expected kFields[] = {
        {"_emptyArray", true, 0, kTypeSzArray},
        {"_items", false, 16, kTypeSzArray},
        {"_size", false, 24, kTypeI4},
        {"_version", false, 28, kTypeI4},
    };
    // The cursor must start as null and be the same variable in every call, since the API keeps
    // its position there. The call after the loop reuses it to show that no fifth field follows.
    void* iterator = nullptr;
    for (const Expected& expected : kFields)
    {
        Field* field = RuntimeApiClassGetFields(list, &iterator);
        ASSERT_NE(field, nullptr) << expected.name;
        EXPECT_STREQ(RuntimeApiFieldGetName(field), expected.name);
        EXPECT_EQ((RuntimeApiFieldGetFlags(field) & kFieldStatic) != 0, expected.isStatic) << expected.name;
        EXPECT_EQ(RuntimeApiFieldGetOffset(field), expected.offset) << expected.name;
        EXPECT_EQ(RuntimeApiTypeGetTypeCode(RuntimeApiFieldGetType(field)), expected.typeCode) << expected.name;
    }
    EXPECT_EQ(RuntimeApiClassGetFields(list, &iterator), nullptr);
    // The type code of _items says only that it is an array. The element type is reached by going
    // from field to type, to array class, to element class.
    EXPECT_EQ(RuntimeApiClassGetElementClass(
                  RuntimeApiTypeGetClass(RuntimeApiFieldGetType(RuntimeApiClassGetFieldFromName(list, "_items")))),
              Corlib("System", "Int32"));
}

TEST_F(MetadataTest, ClassesAreFoundByNamespaceNameAndNesting)
{
    struct Case
    {
        const char* nameSpace;
        const char* name;
        bool found;
    };
    // A nested class is found only through its outer class, written with a slash. The bare name
    // Inner fails even though the namespace is right.
    const Case kCases[] = {
        {"Tests", "Base", true},  {"Tests", "Outer/Inner", true},    {"Tests", "Inner", false},
        {"Other", "Base", false}, {"Tests", "Outer/Missing", false},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Tests::TestClass(c.nameSpace, c.name) != nullptr, c.found) << c.name;

    Class* inner = Tests::TestClass("Tests", "Outer/Inner");
    EXPECT_EQ(RuntimeApiClassGetNestingType(inner), Tests::TestClass("Tests", "Outer"));
    // The full name joins the namespace with a dot and the nested class with a slash, so the part
    // after the namespace is also the form the lookup accepts.
    EXPECT_STREQ(RuntimeApiTypeGetName(RuntimeApiClassGetType(inner)), "Tests.Outer/Inner");
    EXPECT_TRUE(RuntimeApiClassIsGenericDefinition(Corlib("System.Collections.Generic", "Dictionary`2")));
    // An unknown assembly yields null instead of an exception. The directory in front of
    // AmbrelTests.dll does not keep that image from being found.
    EXPECT_EQ(RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "Missing.dll"), nullptr);
    EXPECT_NE(RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "/data/Managed/AmbrelTests.dll"), nullptr);
}

TEST_F(MetadataTest, SubclassTestsFollowParentsAndOptionallyInterfaces)
{
    Class* base = Tests::TestClass("Tests", "Base");
    Class* derived = Tests::TestClass("Tests", "Derived");
    Class* greeter = Tests::TestClass("Tests", "IGreeter");
    struct Case
    {
        Class* klass;
        Class* parent;
        bool interfaces;
        bool expected;
    };
    // A class counts as its own subclass, and the relation runs only upwards. Interfaces are
    // considered only when the flag is set, which is why the same pair, derived and greeter,
    // appears with both results. An array of Derived has System.Array as its ancestor.
    const Case kCases[] = {
        {derived, derived, false, true},
        {derived, base, false, true},
        {derived, Corlib("System", "Object"), false, true},
        {base, derived, false, false},
        {derived, greeter, true, true},
        {derived, greeter, false, false},
        {base, greeter, true, false},
        {RuntimeApiArrayClassGet(derived, 1), Corlib("System", "Array"), false, true},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RuntimeApiClassIsSubclassOf(c.klass, c.parent, c.interfaces), c.expected)
            << RuntimeApiClassGetName(c.klass) << " : " << RuntimeApiClassGetName(c.parent);
}

TEST_F(MetadataTest, TypesCarryTheirElementTypeCodes)
{
    Class* list = ClassOf<System::Collections::Generic::List<int32_t>>();
    struct Case
    {
        Class* klass;
        int32_t code;
    };
    // Some codes are easy to mistake: the enum Mode reports a value type and not its underlying
    // integer, an array's code depends on its rank, and an instantiated generic has a code of its
    // own instead of kTypeClass.
    const Case kCases[] = {
        {Corlib("System", "Boolean"), kTypeBoolean},
        {Corlib("System", "Int32"), kTypeI4},
        {Corlib("System", "Single"), kTypeR4},
        {Corlib("System", "String"), kTypeString},
        {Corlib("System", "Object"), kTypeObject},
        {Corlib("System", "IntPtr"), kTypeI},
        {Tests::TestClass("Tests", "Vector3"), kTypeValueType},
        {Tests::TestClass("Tests", "Mode"), kTypeValueType},
        {Tests::TestClass("Tests", "Base"), kTypeClass},
        {RuntimeApiArrayClassGet(Corlib("System", "Int32"), 1), kTypeSzArray},
        {RuntimeApiArrayClassGet(Corlib("System", "Int32"), 2), kTypeArray},
        {list, kTypeGenericInst},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(RuntimeApiTypeGetTypeCode(RuntimeApiClassGetType(c.klass)), c.code)
            << RuntimeApiClassGetName(c.klass);

    Class* mode = Tests::TestClass("Tests", "Mode");
    EXPECT_TRUE(RuntimeApiClassIsEnum(mode));
    EXPECT_EQ(RuntimeApiClassGetElementClass(mode), Corlib("System", "Int32"));
    // The getter writes the constant into the caller's buffer, which must hold the enum's
    // underlying type, here four bytes. Starting from 0 shows that the 3 came from the call.
    int32_t running = 0;
    RuntimeApiFieldStaticGetValue(RuntimeApiClassGetFieldFromName(mode, "Running"), &running);
    EXPECT_EQ(running, 3);
    EXPECT_STREQ(RuntimeApiClassGetName(RuntimeApiArrayClassGet(Corlib("System", "Int32"), 2)), "Int32[,]");
}

TEST_F(MetadataTest, MethodsDescribeTheirParametersAndResults)
{
    Class* base = Tests::TestClass("Tests", "Base");
    // A count of -1 leaves the number of parameters open, so the method is found by name alone.
    Method* lookup = RuntimeApiClassGetMethodFromName(base, "Lookup", -1);
    ASSERT_NE(lookup, nullptr);
    EXPECT_EQ(RuntimeApiMethodParamCount(lookup), 2);
    EXPECT_FALSE(RuntimeApiTypeIsByRef(RuntimeApiMethodParamType(lookup, 0)));
    EXPECT_TRUE(RuntimeApiTypeIsByRef(RuntimeApiMethodParamType(lookup, 1)));
    // Index 2 is one past the last parameter and yields null, so a caller can also walk the
    // parameters until null.
    EXPECT_EQ(RuntimeApiMethodParamType(lookup, 2), nullptr);
    EXPECT_EQ(RuntimeApiTypeGetClass(RuntimeApiMethodReturnType(lookup)), Corlib("System", "Boolean"));
    EXPECT_TRUE((RuntimeApiMethodGetFlags(RuntimeApiClassGetMethodFromName(base, "Twice", 1)) & kMethodStatic) != 0);
    EXPECT_EQ(RuntimeApiTypeGetClass(RuntimeApiMethodReturnType(RuntimeApiClassGetMethodFromName(base, "Store", 1))),
              Corlib("System", "Void"));

    Class* generics = Tests::TestClass("Tests", "Generics");
    void* iterator = nullptr;
    // This depends on enumeration order: the generic method of Generics has to come first and the
    // plain one second.
    Method* definition = RuntimeApiClassGetMethods(generics, &iterator);
    Method* plain = RuntimeApiClassGetMethods(generics, &iterator);
    EXPECT_TRUE(RuntimeApiMethodIsGeneric(definition));
    EXPECT_FALSE(RuntimeApiMethodIsGeneric(plain));
}

TEST_F(MetadataTest, AttributesAreFoundOnClassesFieldsAndThroughTheirBases)
{
    Class* marker = Tests::TestClass("Tests", "MarkerAttribute");
    Class* derived = Tests::TestClass("Tests", "Derived");
    Class* base = Tests::TestClass("Tests", "Base");
    EXPECT_TRUE(RuntimeApiClassHasAttribute(derived, marker));
    // Asking for a base class of the attribute also matches, so MarkerAttribute on Derived answers
    // a query for System.Attribute.
    EXPECT_TRUE(RuntimeApiClassHasAttribute(derived, Corlib("System", "Attribute")));
    EXPECT_FALSE(RuntimeApiClassHasAttribute(base, marker));
    EXPECT_TRUE(RuntimeApiFieldHasAttribute(RuntimeApiClassGetFieldFromName(base, "m_Value"), marker));
    EXPECT_FALSE(RuntimeApiFieldHasAttribute(RuntimeApiClassGetFieldFromName(base, "m_Other"), marker));
}

TEST_F(MetadataTest, TypeObjectsAreUniqueAndLeadBackToTheirClass)
{
    Class* base = Tests::TestClass("Tests", "Base");
    System::Object* type = RuntimeApiTypeGetObject(RuntimeApiClassGetType(base));
    ASSERT_NE(type, nullptr);
    // Asking twice gives the same object, so type objects can be compared by pointer.
    EXPECT_EQ(RuntimeApiTypeGetObject(RuntimeApiClassGetType(base)), type);
    EXPECT_EQ(RuntimeApiClassFromSystemType(type), base);
    // An object that is no type object is answered with null, just as a null argument is.
    EXPECT_EQ(RuntimeApiClassFromSystemType(RuntimeApiStringNew("not a type")), nullptr);
    EXPECT_EQ(RuntimeApiClassFromSystemType(nullptr), nullptr);
    EXPECT_EQ(static_cast<System::Type*>(type)->get_FullName()->ToUtf8(), "Tests.Base");
}

TEST_F(MetadataTest, StringsConvertUtf8BothWays)
{
    struct Case
    {
        const char* name;
        std::string utf8;
        std::u16string utf16;
        // Kept apart from the input because malformed bytes do not survive the round trip: each
        // becomes U+FFFD, which goes back out as the three bytes EF BF BD.
        std::string back;
    };
    // A code point above FFFF becomes two units: 1F600 less 10000 is F600, whose upper bits 3D
    // give D83D and lower bits 200 give DE00. Malformed input yields one U+FFFD per byte in these
    // cases, so the cut sequence E2 82 gives two. The literals around FF are split because b is a
    // hex digit and would otherwise join the escape.
    const Case kCases[] = {
        {"Ascii", "Tower", u"Tower", "Tower"},
        {"TwoAndThreeBytes", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {"AboveBmpBecomesPair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"EmbeddedNul", std::string("a\0b", 3), std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
        {"InvalidBytes",
         "a\xFF"
         "b",
         u"a\uFFFDb",
         "a\xEF\xBF\xBD"
         "b"},
        {"CutSequence", "a\xE2\x82", u"a\uFFFD\uFFFD", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"Overlong", "\xC0\xAF", u"\uFFFD\uFFFD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : kCases)
    {
        // The length is passed explicitly, so the NUL inside the three-byte "a\0b" is data and not
        // an end mark.
        System::String* string = RuntimeApiStringNewLen(c.utf8.data(), static_cast<uint32_t>(c.utf8.size()));
        ASSERT_NE(string, nullptr) << c.name;
        EXPECT_EQ(std::u16string(RuntimeApiStringChars(string), static_cast<size_t>(RuntimeApiStringLength(string))),
                  c.utf16)
            << c.name;
        // The terminator lies just past the counted length and is not part of it.
        EXPECT_EQ(RuntimeApiStringChars(string)[RuntimeApiStringLength(string)], u'\0') << c.name;
        EXPECT_EQ(string->ToUtf8(), c.back) << c.name;
    }
    EXPECT_EQ(RuntimeApiStringNew(nullptr), nullptr);
    EXPECT_EQ(RuntimeApiStringLength(RuntimeApiStringNew("")), 0);
    EXPECT_EQ(RuntimeApiStringNewUtf16(u"x", 1)->ToUtf8(), "x");
}
} // namespace
