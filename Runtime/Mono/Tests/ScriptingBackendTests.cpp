/*
 * Exercises the scripting backend layer against a small script image declared here. The Describe
 * functions register the classes and their methods, and the fixture registers that image once and
 * looks up a base and a derived class for the tests. On these, the tests check method search,
 * class walking, string and array access, boxing and thread attachment. Many expected values
 * depend on the order in which methods are registered, so changing a Describe function can change
 * results further down.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/memory/AllocationManager.h"

namespace MonoTests
{
// The C++ names are not what the searches see: UpdateWith is registered as "Update" and MakeInt as
// "Make", which gives overloads under one script name.
class SearchBase : public System::Object
{
public:
    void UpdateWith(int32_t) {}
    void Update() {}
    static void Create() {}
    int32_t MakeInt() { return 1; }
};

class SearchDerived : public SearchBase
{
public:
    void Start() {}
};

// A generic class placed between Special and SearchBase, so that a walk up from Special meets a
// generic instance before it reaches a plain ancestor. It carries its own description, since
// DescribeImage adds just the open definition.
template <typename T>
class Box : public SearchBase
{
public:
    using GenericArguments = ambrel::TypeList<T>;
    static constexpr const char* kGenericImage = "MonoTests.dll";
    static constexpr const char* kGenericNamespace = "MonoTests";
    static constexpr const char* kGenericName = "Box`1";

    static void DescribeClass(ambrel::ClassBuilder<Box>& c) { c.template Parent<SearchBase>(); }

    T m_Value{};
};

class Special : public Box<int32_t>
{
};

void DescribeSearchBase(ambrel::ClassBuilder<SearchBase>& c)
{
    // Registration order is part of the test data. The one-parameter "Update" comes first, so an
    // unfiltered search returns it, while a search for zero parameters must pass over it. Likewise
    // the generic "Make" precedes its instantiation, so a search that failed to skip definitions
    // would return the wrong one.
    c.Method<&SearchBase::UpdateWith>("Update")
        .Method<&SearchBase::Update>("Update")
        .Method<&SearchBase::Create>("Create")
        .GenericMethodDefinition("Make", 0)
        .InflatedMethod<&SearchBase::MakeInt>("Make");
}

void DescribeSearchDerived(ambrel::ClassBuilder<SearchDerived>& c)
{
    c.Parent<SearchBase>().Method<&SearchDerived::Start>("Start");
}

void DescribeSpecial(ambrel::ClassBuilder<Special>& c)
{
    c.Parent<Box<int32_t>>();
}

void DescribeImage(ambrel::ImageBuilder& image)
{
    image.Add<SearchBase>("MonoTests", "SearchBase", &DescribeSearchBase);
    image.Add<SearchDerived>("MonoTests", "SearchDerived", &DescribeSearchDerived);
    image.AddGenericDefinition("MonoTests", "Box`1", 1, false);
    image.Add<Special>("MonoTests", "Special", &DescribeSpecial);
}
} // namespace MonoTests

namespace
{
using namespace MonoTests;

class ScriptingBackendTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        RuntimeApiInit("AMBREL Root Domain");
        // A function-local static runs its initializer once per process, so the image is
        // registered by the first test and reused by the later ones. The class pointers are looked
        // up again for each fixture object.
        static bool loaded = []
        {
            RuntimeRegisterImage("MonoTests.dll", &DescribeImage);
            return ClassByAssemblyName("MonoTests.dll", "MonoTests", "SearchBase") != nullptr;
        }();
        ASSERT_TRUE(loaded);
        m_Base = ClassByAssemblyName("MonoTests.dll", "MonoTests", "SearchBase");
        m_Derived = ClassByAssemblyName("MonoTests.dll", "MonoTests", "SearchDerived");
    }

    ScriptingClassPtr m_Base = nullptr;
    ScriptingClassPtr m_Derived = nullptr;
};

TEST_F(ScriptingBackendTest, FindMethodAppliesItsFiltersAndSearchesBasesUnlessTold)
{
    struct Case
    {
        const char* label;
        bool fromDerived;
        const char* name;
        int32_t count;
        uint32_t flags;
        int32_t expectedParameters; // -1: nothing found
        bool expectedStatic;
    };
    // Columns follow Case: label, start class, name, parameter count (-1 accepts any count),
    // flags, expected parameter count, expected static. For example, "RejectInstance" finds
    // nothing because both "Update" methods are instance methods, and "OwnClassOnly" finds nothing
    // because SearchDerived itself declares just "Start".
    const Case kCases[] = {
        {"FirstInDeclarationOrder", false, "Update", -1, 0, 1, false},
        {"ParameterCount", false, "Update", 0, 0, 0, false},
        {"RejectParameters", false, "Update", -1, kFindMethodRejectParameters, 0, false},
        {"RejectInstance", false, "Update", -1, kFindMethodRejectInstance, -1, false},
        {"RejectStatic", false, "Create", -1, kFindMethodRejectStatic, -1, false},
        {"StaticAccepted", false, "Create", -1, kFindMethodRejectInstance, 0, true},
        {"FoundInBase", true, "Update", 0, 0, 0, false},
        {"OwnClassOnly", true, "Update", -1, kFindMethodOwnClassOnly, -1, false},
        {"OwnClassOnlyFindsOwn", true, "Start", -1, kFindMethodOwnClassOnly, 0, false},
        {"Missing", true, "Missing", -1, 0, -1, false},
    };
    for (const Case& c : kCases)
    {
        // A nonzero starting value, so the later comparison with 0 proves that FindMethod wrote
        // the output on success.
        uint32_t flagWord = 99;
        ScriptingMethodPtr method = FindMethod(c.fromDerived ? m_Derived : m_Base, c.name, c.count, c.flags, &flagWord);
        if (c.expectedParameters < 0)
        {
            EXPECT_EQ(method, nullptr) << c.label;
            continue;
        }
        ASSERT_NE(method, nullptr) << c.label;
        EXPECT_STREQ(MethodName(method), c.name) << c.label;
        EXPECT_EQ(MethodParameterCount(method), c.expectedParameters) << c.label;
        EXPECT_EQ(!MethodIsInstance(method), c.expectedStatic) << c.label;
        EXPECT_EQ(flagWord, 0u) << c.label;
    }
}

TEST_F(ScriptingBackendTest, FindMethodSkipsGenericDefinitionsButNotTheirInstantiations)
{
    // Two methods are named "Make"; the inflated one must be returned although the definition is
    // registered before it.
    ScriptingMethodPtr make = FindMethod(m_Base, "Make", -1, 0);
    ASSERT_NE(make, nullptr);
    EXPECT_FALSE(RuntimeApiMethodIsGeneric(make));
    EXPECT_TRUE(RuntimeApiMethodIsInflated(make));
}

TEST_F(ScriptingBackendTest, FindMethodWithFlagsAndFindMethodUpToWalkTheBases)
{
    EXPECT_EQ(FindMethodWithFlags(nullptr, "Update", 0), nullptr);
    // Starting at the derived class, the search rejects the one-parameter overload and settles on
    // the parameterless "Update" of the base, so the declaring class is m_Base, not the class
    // searched from.
    ScriptingMethodPtr update = FindMethodWithFlags(m_Derived, "Update", kFindMethodRejectParameters);
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(MethodDeclaringClass(update), m_Base);
    EXPECT_EQ(FindMethodWithFlags(m_Derived, "Update", kFindMethodOwnClassOnly), nullptr);

    EXPECT_EQ(FindMethodUpTo("Update", m_Derived, m_Base), nullptr); // stops before the base
    // With no stop class the walk goes on past SearchDerived and finds "Update" in its base. The
    // stop class is exclusive, which is why the search above fails and the one below still finds
    // "Start".
    EXPECT_EQ(MethodDeclaringClass(FindMethodUpTo("Update", m_Derived, nullptr)), m_Base);
    EXPECT_EQ(MethodDeclaringClass(FindMethodUpTo("Start", m_Derived, m_Base)), m_Derived);
}

TEST_F(ScriptingBackendTest, FirstNonGenericAncestorStopsAtTheStopClass)
{
    ScriptingClassPtr special = ClassByAssemblyName("MonoTests.dll", "MonoTests", "Special");
    ScriptingClassPtr box = ClassParent(special);
    ASSERT_TRUE(ClassIsGenericInstance(box));
    // Special derives from a generic instance but is not one itself, so it is its own answer.
    // Box<int32_t> is one, so the walk moves on to SearchBase. When the stop class is the starting
    // class, it is returned even though it is generic.
    EXPECT_EQ(FirstNonGenericAncestor(special, nullptr), special);
    EXPECT_EQ(FirstNonGenericAncestor(box, nullptr), m_Base);
    EXPECT_EQ(FirstNonGenericAncestor(box, box), box);
}

// Builds a text of exactly the given number of UTF-16 units. The pattern has 5 units, the last two
// a surrogate pair, and takes 1 + 2 + 3 + 4 = 10 bytes in UTF-8. Whole patterns are appended while
// they fit and 'z' fills the rest, so a pair is never split: 499 units give 99 patterns and 4
// fillers.
std::u16string RepeatedText(size_t units)
{
    const std::u16string pattern = u"a\u00E9\u20AC\xD83D\xDE00";
    std::u16string text;
    while (text.size() + pattern.size() <= units)
        text += pattern;
    text.append(units - text.size(), u'z');
    return text;
}

TEST_F(ScriptingBackendTest, ScriptStringsConvertTheSameOnTheStackAndTemporaryPaths)
{
    EXPECT_EQ(ScriptStringToEngineString(nullptr), "");
    EXPECT_EQ(ScriptStringToEngineString(NewScriptString("")), "");
    // Byte and unit counts differ widely: 499 units become 994 bytes, 500 become 1000 and 600
    // become 1200. A buffer sized by units alone would be too small. The runtime's own ToUtf8
    // serves as the reference result.
    for (size_t units : {5u, 499u, 500u, 600u})
    {
        std::u16string text = RepeatedText(units);
        ScriptingStringPtr string = RuntimeApiStringNewUtf16(text.data(), static_cast<int32_t>(text.size()));
        core::string converted = ScriptStringToEngineString(string);
        EXPECT_EQ(std::string(converted.data(), converted.size()), string->ToUtf8()) << units;
        EXPECT_EQ(converted.GetLabel(), kMemString);
    }
    // A lone surrogate cannot be encoded and becomes U+FFFD.
    const char16_t lone[] = {u'x', 0xD800};
    EXPECT_EQ(ScriptStringToEngineString(RuntimeApiStringNewUtf16(lone, 2)), "x\xEF\xBF\xBD");
}

TEST_F(ScriptingBackendTest, ArraysAreAddressedFromOffsetThirtyTwo)
{
    ScriptingClassPtr int32 = ClassFromName(CorlibImage(), "System", "Int32");
    ScriptingArrayPtr array = NewScriptArray(int32, 4, 3);
    ASSERT_NE(array, nullptr);
    // The elements start 32 bytes into the array object, so index 2 with 4-byte elements lies at
    // 32 + 2 * 4 = 40.
    EXPECT_EQ(ArrayElementAddress(array, 2, 4), reinterpret_cast<char*>(array) + 40);
    EXPECT_EQ(ScriptArrayLength(array), 3);
    EXPECT_EQ(ScriptArrayLength(nullptr), 0);
    EXPECT_EQ(ScriptArrayLengthUnsigned(nullptr), 0u);
    EXPECT_EQ(ClassElementClass(scripting::ClassOf(array)), int32);

    ScriptingArrayPtr objects = NewScriptArray(m_Base, 2);
    ScriptingObjectPtr element = NewScriptObject(m_Base);
    SetScriptArrayElement(objects, 1, element);
    // An array of a class type holds references, so the slot is pointer-sized and contains the
    // element's address, not its fields.
    EXPECT_EQ(*static_cast<ScriptingObjectPtr*>(ArrayElementAddress(objects, 1, sizeof(void*))), element);
}

TEST_F(ScriptingBackendTest, ClassesAreFoundByAssemblyAndDescribed)
{
    EXPECT_EQ(ClassByAssemblyName("mscorlib.dll", "System", "String"),
              ClassFromName(CorlibImage(), "System", "String"));
    EXPECT_EQ(ClassByAssemblyName("Missing.dll", "System", "String"), nullptr);
    EXPECT_EQ(ImageOfClass(m_Base), ClassImage(m_Derived));
    EXPECT_STREQ(ClassNamespace(m_Derived), "MonoTests");
    EXPECT_TRUE(IsSubclassOf(m_Derived, m_Base));
    EXPECT_FALSE(IsSubclassOf(m_Base, m_Derived));

    dynamic_array<ScriptingMethodPtr> methods;
    ClassMethods(m_Base, methods);
    ClassMethods(m_Derived, methods); // appends
    // SearchBase contributes five entries: two "Update", "Create", and both the generic and the
    // inflated "Make". SearchDerived adds one, so inherited methods are not repeated and "Start"
    // lands at index 5.
    ASSERT_EQ(methods.size(), 6u);
    EXPECT_STREQ(MethodName(methods[5]), "Start");

    ScriptingObjectPtr type = SystemTypeOfClass(m_Derived);
    EXPECT_EQ(ClassFromSystemType(type), m_Derived);
    EXPECT_EQ(SystemTypeOfClass(nullptr), nullptr);
    EXPECT_EQ(ClassFromSystemType(nullptr), nullptr);
    EXPECT_EQ(TypeKindOf(ClassType(m_Base)), ambrel::kTypeClass);
    EXPECT_STREQ(scripting::TypeName(ClassType(m_Derived)), "MonoTests.SearchDerived");
}

TEST_F(ScriptingBackendTest, ThreadsAttachAndDetachThemselves)
{
    EXPECT_TRUE(IsThreadAttached());
    bool before = true;
    bool during = false;
    bool after = true;
    // The thread only records what it sees; the expectations run after join, which guarantees that
    // its writes are visible to the main thread.
    std::thread thread(
        [&]
        {
            before = IsThreadAttached();
            AttachThread(scripting::RootDomain());
            during = IsThreadAttached() && CurrentThread() != nullptr;
            DetachThread();
            after = IsThreadAttached();
        });
    thread.join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(during);
    EXPECT_FALSE(after);
}

// The loading thread makes the script instances of the behaviours it reads:
// it attaches through the loading code's script service with a handle the
// main thread prepared, and can then allocate script objects.
TEST_F(ScriptingBackendTest, TheLoadingThreadAttachesThroughTheLoadingScriptService)
{
    // Remembers the service installed before the test. Get returns a reference even when the slot
    // is empty, so the end of the test compares with the null object before registering it again.
    ILoadingScriptService* const before = &LoadingScriptServiceSlot().Get();
    InstallLoadingThreadAttach(true);
    ASSERT_TRUE(LoadingScriptServiceSlot().IsPresent());
    ILoadingScriptService& service = LoadingScriptServiceSlot().Get();
    void* handle = service.PrepareThreadAttach();
    ScriptingObjectPtr made = nullptr;
    bool attachedAfterDetach = true;
    std::thread loading(
        [&]
        {
            service.AttachThread(handle);
            // Object creation needs an attached thread, so it has to sit between AttachThread and
            // DetachThread.
            made = NewScriptObject(m_Base);
            service.DetachThread();
            attachedAfterDetach = IsThreadAttached();
        });
    loading.join();
    EXPECT_NE(made, nullptr);
    EXPECT_FALSE(attachedAfterDetach);

    InstallLoadingThreadAttach(false);
    EXPECT_FALSE(LoadingScriptServiceSlot().IsPresent());
    if (before != &LoadingScriptServiceSlot().NullObject())
        LoadingScriptServiceSlot().Register(before);
}

TEST_F(ScriptingBackendTest, ShortNamesLeaveTheRuntimesOwnUnambiguous)
{
    // Code that uses the runtime's names unqualified, as script-side code
    // does, still compiles next to the backend layer.
    using namespace ambrel;
    int32_t value = 7;
    ScriptingClassPtr int32 = ClassOf<int32_t>();
    ScriptingObjectPtr boxed = BoxValue(int32, &value);
    EXPECT_EQ(scripting::ClassOf(boxed), int32);
    // Unqualified and scripting-qualified BoxValue are both called here, so the test also fails to
    // build if either becomes ambiguous.
    EXPECT_EQ(*static_cast<int32_t*>(UnboxAddress(scripting::BoxValue(int32, &value))), 7);
    EXPECT_EQ(scripting::RootDomain(), RuntimeApiDomainGet());
    EXPECT_STREQ(scripting::TypeName(ClassType(int32)), "System.Int32");
}

TEST_F(ScriptingBackendTest, AnUnattachedThreadGetsNoObjects)
{
    // Non-null markers: if the calls did not return null, or the thread never assigned the
    // results, the null checks below would fail.
    ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(1);
    ScriptingStringPtr string = reinterpret_cast<ScriptingStringPtr>(1);
    ScopedLogCapture log;
    std::thread unattached(
        [&]
        {
            object = NewScriptObject(m_Base);
            string = NewScriptString("text");
        });
    unattached.join();
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(string, nullptr);
    // The whole vector is compared, so the two errors must appear in call order and with no others
    // beside them.
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{
                                "RuntimeApiObjectNew: the calling thread is not attached to the script runtime",
                                "RuntimeApiStringNew: the calling thread is not attached to the script runtime"}));
}
} // namespace
