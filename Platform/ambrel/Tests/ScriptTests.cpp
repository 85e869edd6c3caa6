/*
 * Exercises the C++ side of scripting: typed internal calls, statics and their constructors, Try
 * with Catch clauses, class registration, and the places where references may live. Describe
 * functions gather the classes into images, which are first registered under an assembly name and
 * then opened; ScriptTest's setup opens the shared image once per process. Images meant to fail
 * have names of their own, because a failed image stays failed. MessageRaisedBy turns exceptions
 * into text and HasLine searches the captured log, so exact wording is part of what is tested. Run
 * counters and registered natives are process-wide state that outlives a single test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/corlib/List.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace ScriptTestsClasses
{
// A class whose statics are filled by its static constructor; it counts its
// runs and holds both threads of the race until both asked for the statics.
class Table : public System::Object
{
public:
    // Statics<Table>() hands out this struct after making sure that the static constructor has
    // run. Naming s_Statics directly is plain member access and triggers nothing.
    struct StaticFields
    {
        Ref<Array<int32_t>> m_Costs;
        int32_t m_Count; // statics start zeroed
    };
    static inline StaticFields s_Statics;
    // Kept outside StaticFields so that a test can read the count without starting the constructor
    // it counts.
    static inline std::atomic<int32_t> s_Runs{0};

    static void StaticConstructor()
    {
        ++s_Runs;
        // The constructor fills s_Statics directly and not through the accessor, which is what
        // leads into this constructor in the first place. The values 30 and 3 add up to the 33
        // that the racing threads expect.
        s_Statics.m_Costs = Array<int32_t>::New(3);
        (*s_Statics.m_Costs)[2] = 30;
        s_Statics.m_Count = 3;
    }
};

class BrokenTable : public System::Object
{
public:
    struct StaticFields
    {
        int32_t m_Value;
    };
    static inline StaticFields s_Statics;
    static inline std::atomic<int32_t> s_Runs{0};

    static void StaticConstructor()
    {
        // Counts before raising, so a failed run is counted too.
        ++s_Runs;
        Raise<System::InvalidOperationException>("no table");
    }
};

// Has the same statics shape as Table but is added to no image, so the accessor finds no
// registered class for it.
class Unregistered : public System::Object
{
public:
    struct StaticFields
    {
        int32_t m_Value;
    };
    static inline StaticFields s_Statics;
};

class Payload : public System::Object
{
public:
    int32_t m_Value = 0;
};

// Message methods: declared here, so registered automatically.
class Behaviour : public System::Object
{
public:
    // The counter gives the call a visible effect, so the test can tell that the invoked method
    // ran on the given instance.
    void Update() { ++m_Updates; }
    void OnEnable() {}
    void Awake() {}
    void OnTriggerEnter(Ref<System::Object>) {}

    int32_t m_Updates = 0;
    int32_t m_Range = 0;
};

// Inherits Update from Behaviour and declares OnDisable.
class DerivedBehaviour : public Behaviour
{
public:
    void OnDisable() {}
};

void DescribeTable(ambrel::ClassBuilder<Table>& c)
{
    // Only m_Costs is described as a field. m_Count remains usable from C++ through the accessor
    // without being registered.
    c.StaticField("m_Costs", &Table::s_Statics.m_Costs).StaticConstructor<&Table::StaticConstructor>();
}

void DescribeBrokenTable(ambrel::ClassBuilder<BrokenTable>& c)
{
    c.StaticConstructor<&BrokenTable::StaticConstructor>();
}

void DescribePayload(ambrel::ClassBuilder<Payload>& c)
{
    c.VELTO_FIELD(Payload, m_Value);
}

void DescribeBehaviour(ambrel::ClassBuilder<Behaviour>& c)
{
    // Awake registered by hand (public): the automatic pass leaves it alone.
    c.VELTO_FIELD(Behaviour, m_Range, ambrel::kFieldPrivate).VELTO_METHOD(Behaviour, Awake, ambrel::kMethodPublic);
}

void DescribeDerivedBehaviour(ambrel::ClassBuilder<DerivedBehaviour>& c)
{
    c.Parent<Behaviour>();
}

void DescribeScriptTestsImage(ambrel::ImageBuilder& image)
{
    image.Add<Table>("Tests", "Table", &DescribeTable);
    image.Add<BrokenTable>("Tests", "BrokenTable", &DescribeBrokenTable);
    // The script name differs from the C++ name Payload. The death test expects
    // Tests.ScriptPayload in its message, so the two strings have to change together.
    image.Add<Payload>("Tests", "ScriptPayload", &DescribePayload);
    image.Add<Behaviour>("Tests", "Behaviour", &DescribeBehaviour);
    image.Add<DerivedBehaviour>("Tests", "DerivedBehaviour", &DescribeDerivedBehaviour);
}

// Registration failures, each in an image of its own.
class LateParent : public System::Object
{
};
// Its parent is described in a different image, so the order in which the two images are opened
// decides whether this class can be registered.
class ChildOfLateParent : public LateParent
{
};
// Both fields have one type and both methods one signature, so registering two of them under a
// single name leaves nothing to tell them apart. The class also serves as the second type in the
// duplicate class image.
class TwiceNamed : public System::Object
{
public:
    int32_t Get() { return m_A; }
    int32_t Other() { return m_B; }
    int32_t m_A = 0;
    int32_t m_B = 0;
};
class Twin : public System::Object
{
};
// A plain struct that no image registers, so a field of this type cannot be given a runtime type.
struct Undescribable
{
    int32_t m_Value = 0;
};
class HoldsUndescribable : public System::Object
{
public:
    Undescribable m_Thing;
};

void DescribeLateParentImage(ambrel::ImageBuilder& image)
{
    image.Add<LateParent>("Tests", "LateParent");
}

void DescribeChildImage(ambrel::ImageBuilder& image)
{
    image.Add<ChildOfLateParent>("Tests", "ChildOfLateParent",
                                 [](ambrel::ClassBuilder<ChildOfLateParent>& c) { c.Parent<LateParent>(); });
}

void DescribeDuplicateFieldImage(ambrel::ImageBuilder& image)
{
    // Two different members are given one name: the clash is about the registered name, not about
    // the member or its offset.
    image.Add<TwiceNamed>("Tests", "TwiceNamed",
                          [](ambrel::ClassBuilder<TwiceNamed>& c)
                          { c.Field("m_A", &TwiceNamed::m_A).Field("m_A", &TwiceNamed::m_B); });
}

void DescribeDuplicateMethodImage(ambrel::ImageBuilder& image)
{
    image.Add<TwiceNamed>("Tests", "TwiceNamed",
                          [](ambrel::ClassBuilder<TwiceNamed>& c)
                          { c.Method<&TwiceNamed::Get>("Get").Method<&TwiceNamed::Other>("Get"); });
}

void DescribeDuplicateClassImage(ambrel::ImageBuilder& image)
{
    // Two unrelated C++ types claim the script name Tests.Twice within one image.
    image.Add<Twin>("Tests", "Twice");
    image.Add<TwiceNamed>("Tests", "Twice");
}

void DescribeUndescribableFieldImage(ambrel::ImageBuilder& image)
{
    image.Add<HoldsUndescribable>("Tests", "HoldsUndescribable",
                                  [](ambrel::ClassBuilder<HoldsUndescribable>& c)
                                  { c.Field("m_Thing", &HoldsUndescribable::m_Thing); });
}
} // namespace ScriptTestsClasses

namespace
{
using namespace ScriptTestsClasses;

// Matches a part of a line, so text before or after the expected message does not matter. An empty
// log gives false.
bool HasLine(const std::vector<std::string>& lines, const std::string& text)
{
    for (const std::string& line : lines)
    {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

class ScriptTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ambrel_test::EnsureTestRuntime();
        // The initialiser runs for the first test only, but its result is kept and asserted in
        // every setup. If the image failed to load, each test of the fixture therefore fails here
        // and its body is skipped.
        static bool loaded = []
        {
            RuntimeRegisterImage("ScriptTests.dll", &DescribeScriptTestsImage);
            return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "ScriptTests.dll") != nullptr;
        }();
        ASSERT_TRUE(loaded);
    }

    // Runs the body and returns the exception as full class name, colon and message, so one
    // comparison covers both. Only managed exceptions are caught; another C++ exception passes
    // through to the test framework.
    template <typename Body>
    static std::string MessageRaisedBy(Body body)
    {
        try
        {
            body();
        }
        catch (const ambrel::ManagedExceptionThrow& thrown)
        {
            return ambrel::ClassFullName(thrown.Exception()->GetClass()) + ": " +
                   thrown.Exception()->get_Message()->ToUtf8();
        }
        // The marker cannot be mistaken for a class name with a message, so a missing exception
        // shows up clearly in the comparison.
        return "(nothing raised)";
    }
};

// Internal calls ---------------------------------------------------------------

std::atomic<int32_t> s_ScriptTestsNativeCalls{0};

float ScriptTestsScale(float value, int32_t times)
{
    // Shows whether the native body was entered at all, which a refused call must not do.
    ++s_ScriptTestsNativeCalls;
    return value * static_cast<float>(times);
}

int32_t ScriptTestsFirst()
{
    return 1;
}

int32_t ScriptTestsSecond()
{
    return 2;
}

TEST_F(ScriptTest, ATypedInternalCallBindsOnlyUnderItsOwnSignature)
{
    // Registered by bare name, while the calls below name the parameter list as well; the lookup
    // accepts this. The signature float (float, int) comes from the function pointer's type.
    ambrel::AddInternalCall("Tests.Natives::Scale", &ScriptTestsScale);
    s_ScriptTestsNativeCalls = 0;

    // Declared static so that the lambda below can use it without a capture. The return type
    // int32_t is the only mismatch with the native, and it is enough for the call to be refused.
    static InternalCall<int32_t(float, int32_t)> s_Wrong("Tests.Natives::Scale(System.Single,System.Int32)");
    for (int attempt = 0; attempt < 2; ++attempt) // refused at every call, never bound
        EXPECT_EQ(MessageRaisedBy([] { s_Wrong(2.0f, 3); }),
                  "System.MissingMethodException: Tests.Natives::Scale(System.Single,System.Int32): the native is "
                  "registered as float (float, int) but called as int (float, int)");
    // The mismatch is found before the native is entered, so the count is still 0 after two
    // attempts.
    EXPECT_EQ(s_ScriptTestsNativeCalls.load(), 0);

    static InternalCall<float(float, int32_t)> s_Right("Tests.Natives::Scale(System.Single,System.Int32)");
    EXPECT_EQ(s_Right(2.0f, 3), 6.0f);
    EXPECT_EQ(s_ScriptTestsNativeCalls.load(), 1);
}

TEST_F(ScriptTest, ALaterRegistrationWinsOnlyForCallsNotYetBound)
{
    ambrel::AddInternalCall("Tests.Natives::Pick", &ScriptTestsFirst);
    static InternalCall<int32_t()> s_BoundEarly("Tests.Natives::Pick()");
    // The first call binds the object to the native registered at that moment. The last check of
    // this test gives 1 again although the name has a newer registration by then.
    EXPECT_EQ(s_BoundEarly(), 1);

    ambrel::AddInternalCall("Tests.Natives::Pick", &ScriptTestsSecond);
    static InternalCall<int32_t()> s_BoundLate("Tests.Natives::Pick()");
    EXPECT_EQ(s_BoundLate(), 2);
    EXPECT_EQ(s_BoundEarly(), 1);
}

TEST_F(ScriptTest, AMissingInternalCallRaisesWithItsFullNameUntilRegistered)
{
    static InternalCall<int32_t()> s_Missing("Tests.Natives::Missing()");
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(MessageRaisedBy([] { s_Missing(); }), "System.MissingMethodException: Tests.Natives::Missing()");
    // Registered with its parameter list but another one: still unbound.
    ambrel::AddInternalCall("Tests.Natives::Missing(System.Int32)", &ScriptTestsSecond);
    // The explicit list (System.Int32) does not match the empty list the call asks for, even
    // though the method name is the same.
    EXPECT_EQ(MessageRaisedBy([] { s_Missing(); }), "System.MissingMethodException: Tests.Natives::Missing()");
    ambrel::AddInternalCall("Tests.Natives::Missing", &ScriptTestsSecond);
    // The same object that failed three times now succeeds, so a failed lookup is not remembered
    // and the next call searches again.
    EXPECT_EQ(s_Missing(), 2);
}

// Statics ------------------------------------------------------------------------

TEST_F(ScriptTest, StaticsRunTheStaticConstructorOnceForRacingThreads)
{
    // The race needs a constructor that has not run. Creating a Table or reading its statics
    // elsewhere in this program would use up that single run.
    ASSERT_EQ(Table::s_Runs.load(), 0) << "no instance and no access before this test";
    std::latch start(2);
    std::atomic<int32_t> seen[2] = {0, 0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
    {
        // The index is captured by value, because the loop changes i while the thread may not have
        // read it yet.
        threads.emplace_back(
            [&, i]
            {
                ambrel::Thread* attached = RuntimeApiThreadAttach(RuntimeApiDomainGet());
                // Both threads attach first and then wait for each other, so the cost of attaching
                // does not spread out their first accesses.
                start.arrive_and_wait();
                // Either thread may be the one that runs the constructor; the other has to wait
                // for it to finish. An access let through too early would meet a null m_Costs or a
                // count of 0 instead of giving 30 + 3 = 33.
                seen[i] = (*::Statics<Table>().m_Costs)[2] + ::Statics<Table>().m_Count;
                RuntimeApiThreadDetach(attached);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(Table::s_Runs.load(), 1);
    EXPECT_EQ(seen[0].load(), 33);
    EXPECT_EQ(seen[1].load(), 33);
    EnsureStatics<Table>();
    EXPECT_EQ(Table::s_Runs.load(), 1);
}

TEST_F(ScriptTest, AFailedStaticConstructorRaisesAtEveryAccess)
{
    // The constructor runs at the first access only. Its failure is kept and raised again, so
    // three accesses and one New give four exceptions but a run count of 1.
    for (int attempt = 0; attempt < 3; ++attempt)
        EXPECT_EQ(MessageRaisedBy([] { (void)::Statics<BrokenTable>().m_Value; }),
                  "System.InvalidOperationException: no table");
    EXPECT_EQ(MessageRaisedBy([] { New<BrokenTable>(); }), "System.InvalidOperationException: no table");
    EXPECT_EQ(BrokenTable::s_Runs.load(), 1);
}

TEST_F(ScriptTest, StaticsOfAnUnregisteredTypeRaise)
{
    // The capture has to exist before the access, since the failure is both raised to the caller
    // and written to the log.
    ScopedLogCapture log;
    EXPECT_EQ(
        MessageRaisedBy([] { (void)::Statics<Unregistered>(); }),
        "System.InvalidOperationException: Statics of ScriptTestsClasses::Unregistered: the type is not registered in "
        "a loaded script image");
    EXPECT_TRUE(HasLine(log.Errors(), "ScriptTestsClasses::Unregistered is not registered in a loaded script image"));
}

TEST_F(ScriptTest, TheClassLibraryReadsItsStaticsThroughTheAccessor)
{
    using IntList = System::Collections::Generic::List<int32_t>;
    Ref<IntList> first = New<IntList>();
    // A capacity of 0 leads to the same shared array as the constructor without arguments. The
    // comparisons are by pointer, so two separate empty arrays would not pass.
    Ref<IntList> second = New<IntList>(0);
    EXPECT_NE(first->_items.Get(), nullptr);
    EXPECT_EQ(first->_items.Get(), second->_items.Get()); // the one shared empty array
    EXPECT_EQ(first->_items.Get(), ::Statics<IntList>()._emptyArray.Get());
}

// Typed catching ----------------------------------------------------------------

TEST_F(ScriptTest, TryRunsTheFirstClauseWhoseClassMatches)
{
    std::string taken;
    // Clauses are tried in the order written. ArgumentNullException does not match the first,
    // matches the second as a derived class, and never reaches the third, which would match as
    // well. Specific classes therefore belong before System::Exception.
    Try([] { Raise<System::ArgumentNullException>("value"); },
        Catch<System::InvalidOperationException>([&] { taken = "invalid"; }),
        Catch<System::ArgumentException>([&](Ref<System::ArgumentException> e)
                                         { taken = "argument " + e->get_Message()->ToUtf8(); }),
        Catch<System::Exception>([&] { taken = "any"; }));
    // A search with rfind limited to position 0 tests for a prefix. The rest of the message is
    // left open, as it may hold more than the parameter name.
    EXPECT_EQ(taken.rfind("argument ", 0), 0u) << taken; // derived class taken by its base's clause

    // The return type is spelled out because a body that only raises gives the compiler nothing to
    // deduce it from. The result of Try is the value of the clause that ran, here 7, or that of
    // the body if nothing was raised, as with the 3 below.
    int32_t value = Try([]() -> int32_t { Raise<System::InvalidOperationException>("x"); },
                        Catch<System::InvalidOperationException>([] { return 7; }));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(Try([] { return 3; }, Catch<System::Exception>([] { return 0; })), 3);
}

TEST_F(ScriptTest, AnExceptionNoClauseTakesGoesOnWithItsStackTrace)
{
    EXPECT_EQ(MessageRaisedBy(
                  [] {
                      Try([] { Raise<System::InvalidOperationException>("left alone"); },
                          Catch<System::ArgumentException>([] {}));
                  }),
              "System.InvalidOperationException: left alone");

    // A handler that re-raises keeps the original exception and its trace.
    System::Exception* inner = nullptr;
    try
    {
        Try([] { Raise<System::InvalidOperationException>("again"); }, Catch<System::InvalidOperationException>(
                                                                           [&](Ref<System::InvalidOperationException> e)
                                                                           {
                                                                               // Kept as a bare pointer only to compare identity
                                                                               // after the second catch.
                                                                               inner = e.Get();
                                                                               // A bare throw passes on the exception being
                                                                               // handled, so the handler has to run while the C++
                                                                               // catch is still active. Raising anew would create
                                                                               // another object and break the identity check below.
                                                                               throw;
                                                                           }));
        FAIL() << "not re-raised";
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        EXPECT_EQ(thrown.Exception(), inner);
        EXPECT_NE(thrown.Exception()->get_StackTrace().Get(), nullptr);
    }
}

// Registration ------------------------------------------------------------------

TEST_F(ScriptTest, DeclaredMessageMethodsAreRegisteredUnderTheirNames)
{
    ambrel::Class* behaviour = ambrel::ClassOf<Behaviour>();
    struct Expected
    {
        const char* name;
        int32_t parameters;
        uint32_t access;
    };
    // Awake is the only public entry. Since the automatic pass gives private access, this also
    // tells which of the two registrations was kept.
    for (const Expected& expected :
         {Expected{"Update", 0, ambrel::kMethodPrivate}, Expected{"OnEnable", 0, ambrel::kMethodPrivate},
          Expected{"OnTriggerEnter", 1, ambrel::kMethodPrivate}, Expected{"Awake", 0, ambrel::kMethodPublic}})
    {
        ambrel::Method* method = RuntimeApiClassGetMethodFromName(behaviour, expected.name, expected.parameters);
        ASSERT_NE(method, nullptr) << expected.name;
        // The flags hold more than the access level, so they are masked before the comparison.
        EXPECT_EQ(method->m_Flags & ambrel::kMethodAccessMask, expected.access) << expected.name;
        EXPECT_FALSE(method->IsStatic()) << expected.name;
    }
    int32_t awakes = 0;
    // A lookup by name returns a single method and would hide a duplicate, so the class's own list
    // is counted.
    for (ambrel::Method* method : behaviour->m_Methods)
        awakes += method->m_Name == "Awake";
    EXPECT_EQ(awakes, 1); // registered by hand, not again automatically

    // The automatic entry calls the method through the runtime.
    Ref<Behaviour> instance = New<Behaviour>();
    System::Object* exception = nullptr;
    RuntimeApiInvoke(RuntimeApiClassGetMethodFromName(behaviour, "Update", 0), instance.Get(), nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(instance->m_Updates, 1);

    // An inherited message method belongs to the base only.
    ambrel::Class* derived = ambrel::ClassOf<DerivedBehaviour>();
    // The lookup does not go up to the parent, so a caller that wants an inherited message method
    // has to search the base class itself.
    EXPECT_EQ(RuntimeApiClassGetMethodFromName(derived, "Update", 0), nullptr);
    EXPECT_NE(RuntimeApiClassGetMethodFromName(derived, "OnDisable", 0), nullptr);
}

TEST_F(ScriptTest, MembersRegisteredThroughTheMacrosCarryTheirOwnNames)
{
    ambrel::Field* value = RuntimeApiClassGetFieldFromName(ambrel::ClassOf<Payload>(), "m_Value");
    ASSERT_NE(value, nullptr);
    // m_Value is the first field of a class derived directly from Object, so it follows the
    // 16-byte header.
    EXPECT_EQ(value->m_Offset, 16);
    ambrel::Field* range = RuntimeApiClassGetFieldFromName(ambrel::ClassOf<Behaviour>(), "m_Range");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->m_Flags & ambrel::kFieldAccessMask, ambrel::kFieldPrivate);
}

TEST_F(ScriptTest, AnImageWhoseClassNamesAnUnloadedParentDoesNotLoad)
{
    RuntimeRegisterImage("ScriptTestsLateParent.dll", &DescribeLateParentImage);
    // Both images are registered but only the child's is opened. Registering the parent's image is
    // not enough: its class exists for others only once that image has been loaded.
    RuntimeRegisterImage("ScriptTestsChild.dll", &DescribeChildImage);
    ScopedLogCapture log;
    EXPECT_EQ(RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "ScriptTestsChild.dll"), nullptr);
    EXPECT_TRUE(HasLine(
        log.Errors(),
        "Script class registration of Tests.ChildOfLateParent failed: its parent ScriptTestsClasses::LateParent is "
        "not registered in a loaded script image"));
    EXPECT_TRUE(HasLine(log.Errors(), "The script image ScriptTestsChild.dll failed to load"));
    // Nothing of the failed image is bound, and it is not described again.
    EXPECT_EQ(ambrel::ClassOf<ChildOfLateParent>(), nullptr);
    EXPECT_EQ(RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "ScriptTestsChild.dll"), nullptr);
    // Loading the parent's image does not revive it.
    EXPECT_NE(RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "ScriptTestsLateParent.dll"), nullptr);
    EXPECT_EQ(RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "ScriptTestsChild.dll"), nullptr);
}

// One row per registration mistake: the image to register, the function that makes the mistake,
// and the text the log must contain.
struct FailingImageCase
{
    // Becomes part of the gtest test name, so it has to be unique and made of characters that
    // gtest accepts there.
    const char* name;
    const char* assembly;
    ImageDescribeFunction describe;
    const char* error;
};
const FailingImageCase kFailingImageCases[] = {
    {"DuplicateField", "ScriptTestsDuplicateField.dll", &DescribeDuplicateFieldImage,
     "Script class registration of Tests.TwiceNamed failed: field m_A is registered twice"},
    {"DuplicateMethod", "ScriptTestsDuplicateMethod.dll", &DescribeDuplicateMethodImage,
     "Script class registration of Tests.TwiceNamed failed: method Get is registered twice with one signature"},
    {"DuplicateClass", "ScriptTestsDuplicateClass.dll", &DescribeDuplicateClassImage,
     "Script class registration of Tests.Twice failed: the image declares the class twice"},
    {"UndescribableField", "ScriptTestsUndescribable.dll", &DescribeUndescribableFieldImage,
     "Script class registration of Tests.HoldsUndescribable failed: the type of field m_Thing is not registered"},
};

class FailingImageTest : public testing::TestWithParam<FailingImageCase>
{
};

TEST_P(FailingImageTest, DoesNotLoadAndNamesTheClassAndTheFault)
{
    ambrel_test::EnsureTestRuntime();
    const FailingImageCase& failing = GetParam();
    // Each row brings its own assembly name. A shared name would tie one case to the failed state
    // another has left behind.
    RuntimeRegisterImage(failing.assembly, failing.describe);
    ScopedLogCapture log;
    EXPECT_EQ(RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), failing.assembly), nullptr);
    EXPECT_TRUE(HasLine(log.Errors(), failing.error)) << testing::PrintToString(log.Errors());
    // Two lines are expected: one naming the class and its fault, and one saying that the whole
    // image was given up.
    EXPECT_TRUE(HasLine(log.Errors(), std::string("The script image ") + failing.assembly + " failed to load"));
}
INSTANTIATE_TEST_SUITE_P(Registration, FailingImageTest, testing::ValuesIn(kFailingImageCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Where references may live ------------------------------------------------------

TEST_F(ScriptTest, ReferencesInCollectedOrStaticMemoryPassTheCheck)
{
    // The references here lie in static memory, in locals on the stack, in a list and in an array,
    // and none of them may set off the check.
    static Ref<Payload> s_Kept;
    Ref<Payload> payload = New<Payload>();
    s_Kept = payload;
    Ref<System::Collections::Generic::List<Payload>> list = New<System::Collections::Generic::List<Payload>>();
    list->Add(payload);
    Ref<Array<Payload>> array = Array<Payload>::New(1);
    (*array)[0] = payload;
    EXPECT_EQ(list->get_Item(0).Get(), s_Kept.Get());
    // A static outlives the test, so without this line the payload would stay reachable for the
    // rest of the process.
    s_Kept = nullptr;
}

#if AMBREL_CHECK_REFERENCE_PLACES
// Uses no fixture, so the parent process does not start the runtime on behalf of this test.
TEST(ScriptDeathTest, AReferenceStoredInAStdVectorStopsTheProgram)
{
    // In this style gtest runs the test program again for the death test instead of continuing in
    // a bare fork, which matters in a process that has other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The statement does its whole setup itself, as it cannot count on ScriptTest's having run in
    // the child. The vector keeps its elements in ordinary heap memory, which is where the check
    // finds the reference. The address varies from run to run, so the pattern accepts any hex
    // digits.
    EXPECT_DEATH(
        {
            ambrel_test::EnsureTestRuntime();
            RuntimeRegisterImage("ScriptTests.dll", &DescribeScriptTestsImage);
            RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "ScriptTests.dll");
            std::vector<Ref<Payload>> references;
            references.push_back(New<Payload>());
        },
        "Ref at 0x[0-9a-f]+ to a Tests.ScriptPayload lies in memory the collector does not scan");
}
#endif
} // namespace
