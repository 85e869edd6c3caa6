/*
 * Drives script methods through the runtime API and checks what comes back: boxed or plain
 * results, exceptions handed out or logged, static constructors, internal calls and stack traces.
 * The fixture brings up the runtime and the test image before each test, and its helpers turn
 * class and method names into the handles that the calls take. A script exception travels as a C++
 * throw and, at an invoke call, becomes the out-parameter's object or goes to the handlers and the
 * log. Static constructor state, registered handlers and registered internal calls belong to the
 * process and outlast a single test, so several tests reset or rename what they share.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/RuntimeInternal.h"
#include "Platform/ambrel/Script.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Platform/ambrel/Tests/TestImage.h"
#include "Platform/corlib/Exceptions.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace Tests
{
// Shared by the tests that invoke Fail, so a test that reads it must zero it first.
extern int g_UnwoundFrames;
}

namespace
{
using namespace ambrel;

class InvocationTest : public testing::Test
{
protected:
    // Runs before each test, so both calls are repeated many times in one process. The runtime is
    // ensured before the image is asked for, and the class lookups in the tests rely on both.
    void SetUp() override
    {
        ambrel_test::EnsureTestRuntime();
        Tests::TestImage();
    }

    // The default count of -1 accepts whatever number of parameters the method has: it finds Tick
    // with none as well as Add with two. The result is handed on unchecked, so a misspelt name
    // shows up only in the call that uses it.
    static Method* MethodOf(const char* className, const char* method, int32_t count = -1)
    {
        return RuntimeApiClassGetMethodFromName(Tests::TestClass("Tests", className), method, count);
    }

    // The cast is unchecked: the caller must pass a non-null exception object, which is why the
    // tests assert on the exception before reading its message.
    static std::string MessageOf(System::Object* exception)
    {
        return static_cast<System::Exception*>(exception)->get_Message()->ToUtf8();
    }

    // Gives the name with its namespace, as in "System.ArgumentException", taken from the object's
    // actual class and not from its static type.
    static std::string ClassNameOf(System::Object* object) { return ClassFullName(RuntimeApiObjectGetClass(object)); }
};

TEST_F(InvocationTest, ArgumentsAreUnpackedAndValueResultsBoxed)
{
    Ref<Tests::Base> base = New<Tests::Base>();
    System::Object* exception = nullptr;

    int32_t a = 3;
    int32_t b = 4;
    // For a value parameter the array holds the address of the value, not a boxed object.
    void* addArguments[] = {&a, &b};
    System::Object* sum = RuntimeApiInvoke(MethodOf("Base", "Add"), base.Get(), addArguments, &exception);
    EXPECT_EQ(exception, nullptr);
    ASSERT_NE(sum, nullptr);
    // The int32_t result comes back as an object of class Int32, and unboxing yields a pointer to
    // the value inside it: 3 + 4 = 7.
    EXPECT_EQ(RuntimeApiObjectGetClass(sum), RuntimeApiClassFromName(RuntimeApiGetCorlib(), "System", "Int32"));
    EXPECT_EQ(*static_cast<int32_t*>(RuntimeApiObjectUnbox(sum)), 7);

    int32_t value = 21;
    void* twiceArguments[] = {&value};
    // Twice is invoked with a null receiver and no exception follows, as is right for a static
    // method.
    System::Object* twice = RuntimeApiInvoke(MethodOf("Base", "Twice"), nullptr, twiceArguments, &exception);
    EXPECT_EQ(*static_cast<int32_t*>(RuntimeApiObjectUnbox(twice)), 42);

    System::String* text = RuntimeApiStringNew("echo");
    // For a reference parameter the array holds the object pointer itself, without a further
    // address. The comparison below is by identity: the same string object comes back, neither
    // boxed nor copied.
    void* echoArguments[] = {text};
    EXPECT_EQ(RuntimeApiInvoke(MethodOf("Base", "Echo"), base.Get(), echoArguments, &exception), text);

    int32_t key = 5;
    int32_t found = 0;
    // The second entry is the address the method writes its result through, so the caller's own
    // variable changes: key 5 leaves 500 in found, while the return value is a separate boxed
    // bool.
    void* lookupArguments[] = {&key, &found};
    System::Object* hit = RuntimeApiInvoke(MethodOf("Base", "Lookup"), base.Get(), lookupArguments, &exception);
    EXPECT_TRUE(*static_cast<bool*>(RuntimeApiObjectUnbox(hit)));
    EXPECT_EQ(found, 500);

    // The components add up to 6.5, and these values are exact in binary floating point, so
    // comparing with == holds.
    Tests::Vector3 vector{1.0f, 2.0f, 3.5f};
    void* lengthArguments[] = {&vector};
    System::Object* length = RuntimeApiInvoke(MethodOf("Base", "Length"), base.Get(), lengthArguments, &exception);
    EXPECT_EQ(*static_cast<float*>(RuntimeApiObjectUnbox(length)), 6.5f);

    // A value type's own method takes the value's address as receiver.
    Method* sumMethod = RuntimeApiClassGetMethodFromName(Tests::TestClass("Tests", "Vector3"), "Sum", 0);
    System::Object* own = RuntimeApiInvoke(sumMethod, &vector, nullptr, &exception);
    EXPECT_EQ(*static_cast<float*>(RuntimeApiObjectUnbox(own)), 6.5f);

    float stored = 2.5f;
    void* storeArguments[] = {&stored};
    // A method without a result returns null on success too, so the null alone proves nothing. The
    // field check that follows shows that the call ran.
    EXPECT_EQ(RuntimeApiInvoke(MethodOf("Base", "Store"), base.Get(), storeArguments, &exception), nullptr);
    EXPECT_EQ(base->m_Value, 2.5f);
}

TEST_F(InvocationTest, ConvertArgsUnboxesValuesAndChecksTheCount)
{
    Ref<Tests::Base> base = New<Tests::Base>();
    Class* int32 = RuntimeApiClassFromName(RuntimeApiGetCorlib(), "System", "Int32");
    int32_t a = 10;
    int32_t b = 5;
    // Unlike RuntimeApiInvoke, this entry point takes objects in the array, so the integers are
    // boxed first and unboxed again for the call.
    System::Object* arguments[] = {RuntimeApiValueBox(int32, &a), RuntimeApiValueBox(int32, &b)};
    System::Object* exception = nullptr;
    System::Object* sum = RuntimeApiInvokeConvertArgs(MethodOf("Base", "Add"), base.Get(), arguments, 2, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(RuntimeApiObjectUnbox(sum)), 15);

    // One argument for two parameters is refused with an exception in the out-parameter and a null
    // result.
    EXPECT_EQ(RuntimeApiInvokeConvertArgs(MethodOf("Base", "Add"), base.Get(), arguments, 1, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ClassNameOf(exception), "System.ArgumentException");
    EXPECT_EQ(MessageOf(exception), "The argument count differs from the parameter count.");

    // Only the first argument is wrong. The exception variable still holds the count error from
    // before, so checking the message text also shows that it was replaced.
    System::Object* wrongType[] = {RuntimeApiStringNew("x"), arguments[1]};
    RuntimeApiInvokeConvertArgs(MethodOf("Base", "Add"), base.Get(), wrongType, 2, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(MessageOf(exception),
              "An argument of class 'System.String' does not fit a parameter of class 'System.Int32'.");
}

TEST_F(InvocationTest, OverridesAreCalledAndFound)
{
    Ref<Tests::Derived> derived = New<Tests::Derived>();
    Method* describe = MethodOf("Base", "Describe");
    // Describe is looked up on Base, yet the receiver's class decides what runs: 20 is the
    // override's value.
    System::Object* result = RuntimeApiInvoke(describe, derived.Get(), nullptr, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(RuntimeApiObjectUnbox(result)), 20);

    Method* override = RuntimeApiObjectGetVirtualMethod(derived.Get(), describe);
    EXPECT_EQ(RuntimeApiMethodGetClass(override), Tests::TestClass("Tests", "Derived"));
    // Without an override the lookup returns the very method it was given. The temporary object
    // lives until the end of the full expression, so the raw pointer stays valid for the call.
    EXPECT_EQ(RuntimeApiObjectGetVirtualMethod(New<Tests::Base>().Get(), describe), describe);

    // An interface method called on the object runs the class's implementation.
    Method* greet = RuntimeApiClassGetMethodFromName(Tests::TestClass("Tests", "IGreeter"), "Greet", 0);
    result = RuntimeApiInvoke(greet, derived.Get(), nullptr, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(RuntimeApiObjectUnbox(result)), 2);
    EXPECT_EQ(RuntimeApiMethodGetClass(RuntimeApiObjectGetVirtualMethod(derived.Get(), greet)),
              Tests::TestClass("Tests", "Derived"));

    // Cast and As convert between class and interface references. Going from the interface back to
    // Derived gives the same object address, and As yields null where the object does not
    // implement the interface, as with a plain Base.
    Ref<Tests::IGreeter> greeter = Cast<Tests::IGreeter>(Ref<System::Object>(derived.Get()));
    EXPECT_EQ(greeter->Greet(), 2);
    EXPECT_EQ(As<Tests::Derived>(greeter).Get(), derived.Get());
    EXPECT_EQ(As<Tests::IGreeter>(Ref<System::Object>(New<Tests::Base>().Get())).Get(), nullptr);
}

TEST_F(InvocationTest, TheFastPathCallsWithoutArgumentsOrBoxing)
{
    Ref<Tests::Derived> derived = New<Tests::Derived>();
    Method* tick = MethodOf("Derived", "Tick");
    Method* self = MethodOf("Derived", "Self");
    // m_Direct is set for methods that take no parameters and whose result is nothing or a
    // reference. These are asserted first because the calls below are meant to take that path.
    ASSERT_NE(tick->m_Direct, nullptr);
    ASSERT_NE(self->m_Direct, nullptr);
    EXPECT_EQ(MethodOf("Base", "Greet")->m_Direct, nullptr); // a value result needs boxing

    System::Object* exception = nullptr;
    // Tick has no result and so gives null, while Self returns a reference that must be the
    // receiver itself.
    EXPECT_EQ(RuntimeApiInvokeNoArguments(tick, derived.Get(), &exception), nullptr);
    EXPECT_EQ(RuntimeApiInvokeNoArguments(self, derived.Get(), &exception), derived.Get());
    EXPECT_EQ(derived->m_Ticks, 1);
    // A method without a direct pointer still works here, with its result boxed as usual. The
    // value is Base's 1 although the receiver is a Derived, whose implementation of the
    // interface's Greet gives 2.
    System::Object* greet = RuntimeApiInvokeNoArguments(MethodOf("Base", "Greet"), derived.Get(), &exception);
    EXPECT_EQ(*static_cast<int32_t*>(RuntimeApiObjectUnbox(greet)), 1);

    // The null receiver becomes a script exception in the out-parameter, not a crash.
    RuntimeApiInvokeNoArguments(tick, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ClassNameOf(exception), "System.NullReferenceException");
    // Add needs two arguments and this entry point passes none, so the count check refuses the
    // call.
    RuntimeApiInvokeNoArguments(MethodOf("Base", "Add"), derived.Get(), &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(MessageOf(exception), "The argument count differs from the parameter count.");
}

TEST_F(InvocationTest, BoundCallsAreCheckedOnceAndDeliverExceptions)
{
    // Only instance methods without parameters whose result needs no boxing bind.
    EXPECT_TRUE(RuntimeApiMethodBind(MethodOf("Derived", "Tick")));
    EXPECT_FALSE(RuntimeApiMethodBind(MethodOf("Base", "Greet"))); // boxed result
    EXPECT_FALSE(RuntimeApiMethodBind(MethodOf("Base", "Add")));   // parameters
    EXPECT_FALSE(RuntimeApiMethodBind(nullptr));

    Ref<Tests::Derived> derived = New<Tests::Derived>();
    // Starts as a non-null dummy, so the null check after the first call proves that a successful
    // call clears the out-parameter.
    System::Object* exception = reinterpret_cast<System::Object*>(1);
    RuntimeBoundCall tick = RuntimeApiMethodBind(MethodOf("Derived", "Tick"));
    EXPECT_EQ(tick.method, MethodOf("Derived", "Tick"));
    EXPECT_EQ(RuntimeApiInvokeBound(tick, derived.Get(), &exception), nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(derived->m_Ticks, 1);
    RuntimeBoundCall self = RuntimeApiMethodBind(MethodOf("Derived", "Self"));
    EXPECT_EQ(RuntimeApiInvokeBound(self, derived.Get(), &exception), derived.Get());

    // A null receiver raises through the out-parameter; nothing escapes.
    EXPECT_EQ(RuntimeApiInvokeBound(tick, nullptr, &exception), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ClassNameOf(exception), "System.NullReferenceException");

    // Capturing starts only here, so the exact comparison below demands one error, from the empty
    // binding.
    ScopedLogCapture log;
    // A default-constructed binding is a misuse of the API and not a script error: it is logged
    // and gives null. The exception left by the null receiver is cleared as well.
    EXPECT_EQ(RuntimeApiInvokeBound(RuntimeBoundCall{}, derived.Get(), &exception), nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(log.Errors(), std::vector<std::string>{"RuntimeApiInvokeBound: no method"});
}

TEST_F(InvocationTest, AnExceptionThreeFramesDeepUnwindsToTheOutParameter)
{
    Ref<Tests::Base> base = New<Tests::Base>();
    // Other tests invoke Fail too, so the count has to start from zero for the 4 below to mean
    // this call alone.
    Tests::g_UnwoundFrames = 0;
    System::Object* exception = nullptr;
    void* arguments[] = {RuntimeApiStringNew("deep failure")};
    System::Object* result = RuntimeApiInvoke(MethodOf("Base", "Fail"), base.Get(), arguments, &exception);
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ClassNameOf(exception), "System.InvalidOperationException");
    EXPECT_EQ(MessageOf(exception), "deep failure");
    EXPECT_EQ(Tests::g_UnwoundFrames, 4); // Fail and the three frames below it
}

TEST_F(InvocationTest, WithoutAnOutParameterTheExceptionGoesToTheHandlersAndTheLog)
{
    struct Seen
    {
        int count = 0;
        System::Object* last = nullptr;
    };
    // Static, because a lambda that captures nothing can use it and still convert to a plain
    // function pointer. It also stays valid after the test returns, which matters as the handler
    // is never removed.
    static Seen seen;
    // Added twice (as a script manager that opens its images again does), it
    // still hears each exception once.
    constexpr UnhandledExceptionHandler kHandler = [](System::Object* exception, void*)
    {
        ++seen.count;
        seen.last = exception;
    };
    RuntimeApiDomainAddUnhandledExceptionHandler(RuntimeApiDomainGet(), kHandler, nullptr);
    RuntimeApiDomainAddUnhandledExceptionHandler(RuntimeApiDomainGet(), kHandler, nullptr);
    // Clears what an earlier run of this test in the same process may have left, so that the count
    // below is this call's.
    seen = Seen();
    Ref<Tests::Base> base = New<Tests::Base>();
    void* arguments[] = {RuntimeApiStringNew("nobody listens")};
    ScopedLogCapture log;
    // The null out-parameter is what sends the exception to the handlers. The caller still gets
    // null back and no C++ exception.
    EXPECT_EQ(RuntimeApiInvoke(MethodOf("Base", "Fail"), base.Get(), arguments, nullptr), nullptr);
    EXPECT_EQ(seen.count, 1);
    ASSERT_NE(seen.last, nullptr);
    EXPECT_EQ(MessageOf(seen.last), "nobody listens");
    // The log gets one entry as well, made of a fixed prefix, the class name and the message.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Unhandled script exception: System.InvalidOperationException: nobody listens");
}

TEST_F(InvocationTest, ObjectNewOnlyAllocatesAndConstructorsRunSeparately)
{
    Class* base = Tests::TestClass("Tests", "Base");
    System::Object* object = RuntimeApiObjectNew(base);
    ASSERT_NE(object, nullptr);
    // m_Constructed counts constructor runs: 0 right after allocation and 1 after
    // RuntimeApiObjectInit, which shows that creation does not run the constructor by itself.
    EXPECT_EQ(static_cast<Tests::Base*>(object)->m_Constructed, 0);
    RuntimeApiObjectInit(object);
    EXPECT_EQ(static_cast<Tests::Base*>(object)->m_Constructed, 1);

    // Derived registers no constructor of its own: the base's runs.
    System::Object* derived = RuntimeApiObjectNew(Tests::TestClass("Tests", "Derived"));
    RuntimeApiObjectInit(derived);
    EXPECT_EQ(static_cast<Tests::Base*>(derived)->m_Constructed, 1);
    // New does both steps, so the count is already 1.
    EXPECT_EQ(New<Tests::Derived>()->m_Constructed, 1);

    // An interface has no instances, so creation gives null.
    EXPECT_EQ(RuntimeApiObjectNew(Tests::TestClass("Tests", "IGreeter")), nullptr);
}

TEST_F(InvocationTest, AThrowingStaticConstructorFailsCreationEveryTime)
{
    Class* klass = Tests::TestClass("Tests", "ThrowingStatic");
    // Creating an object triggers the static constructor first. Its failure sticks to the class,
    // so the second attempt gives null just like the first.
    EXPECT_EQ(RuntimeApiObjectNew(klass), nullptr);
    EXPECT_EQ(RuntimeApiObjectNew(klass), nullptr);
    // Returns the failure as an object and does not throw. A null return, as for Base below, means
    // that the class is ready to use.
    System::Exception* failure = RuntimeRunStaticConstructor(klass);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->get_Message()->ToUtf8(), "static constructor failed");
    EXPECT_EQ(RuntimeRunStaticConstructor(Tests::TestClass("Tests", "Base")), nullptr);
}

TEST_F(InvocationTest, InitCatchHandsBackTheConstructorsExceptionAndKeepsTheObject)
{
    System::Object* object = RuntimeApiObjectNew(Tests::TestClass("Tests", "ThrowingConstructor"));
    ASSERT_NE(object, nullptr);
    System::Object* exception = nullptr;
    // The constructor's exception comes back through the out-parameter, while the allocated object
    // keeps its class and a readable m_Mark of 7.
    RuntimeApiObjectInitCatch(object, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ClassNameOf(exception), "System.ArgumentException");
    EXPECT_EQ(MessageOf(exception), "constructor failed");
    EXPECT_EQ(static_cast<Tests::ThrowingConstructor*>(object)->m_Mark, 7);
    EXPECT_EQ(RuntimeApiObjectGetClass(object), Tests::TestClass("Tests", "ThrowingConstructor"));
}

TEST_F(InvocationTest, AStaticConstructorRunsOnceUnderConcurrentFirstUse)
{
    using Tests::StaticCounter;
    Class* klass = Tests::TestClass("Tests", "StaticCounter");
    // Starts at a value the constructor never produces, so a second thread that failed to store
    // anything would be noticed.
    int32_t seenBySecond = -1;
    std::atomic<bool> secondStarted{false};
    std::thread first(
        [&]
        {
            // A thread has to attach before it creates script objects, since static constructors
            // are refused on unattached threads. It detaches before it ends.
            ambrel::Thread* attached = RuntimeApiThreadAttach(RuntimeApiDomainGet());
            EXPECT_NE(RuntimeApiObjectNew(klass), nullptr);
            RuntimeApiThreadDetach(attached);
        });
    // Holds the second thread back until the first is inside the static constructor, which then
    // stays there until s_Release is set.
    while (!StaticCounter::s_Entered.load())
        std::this_thread::yield();
    std::thread second(
        [&]
        {
            ambrel::Thread* attached = RuntimeApiThreadAttach(RuntimeApiDomainGet());
            // Set just before the creation call, so the constructor may be released while this
            // thread is already waiting or only about to enter. The checks below hold in both
            // cases.
            secondStarted = true;
            EXPECT_NE(RuntimeApiObjectNew(klass), nullptr);
            seenBySecond = StaticCounter::s_Value; // the constructor must have finished
            RuntimeApiThreadDetach(attached);
        });
    while (!secondStarted.load())
        std::this_thread::yield();
    // Must come before the joins: the first thread cannot leave the constructor without it, and
    // join would never return.
    StaticCounter::s_Release = true;
    first.join();
    second.join();
    EXPECT_EQ(StaticCounter::s_Runs.load(), 1);
    EXPECT_EQ(seenBySecond, 42);
    // A later use from a third thread finds the class initialised, and the run count stays at 1.
    EXPECT_NE(RuntimeApiObjectNew(klass), nullptr);
    EXPECT_EQ(StaticCounter::s_Runs.load(), 1);
}

TEST_F(InvocationTest, ExceptionsAreCreatedByClassName)
{
    System::Exception* exception =
        RuntimeApiExceptionFromNameMessage(RuntimeApiGetCorlib(), "System", "NullReferenceException", "gone");
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->ToString()->ToUtf8(), "System.NullReferenceException: gone");

    ScopedLogCapture log;
    // String exists in the library but is not derived from Exception, so the request is logged and
    // gives null.
    EXPECT_EQ(RuntimeApiExceptionFromNameMessage(RuntimeApiGetCorlib(), "System", "String", "x"), nullptr);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "RuntimeApiExceptionFromNameMessage: System.String is not an exception class");
}

TEST_F(InvocationTest, ReferencesRaiseOnNullAndWrappersWithoutNativeCompareNull)
{
    // An empty reference. Using -> on it raises the script exception as a C++ throw, so FAIL is
    // reached only if nothing was raised.
    Ref<Tests::Base> none;
    try
    {
        none->Greet();
        FAIL() << "no exception";
    }
    catch (const ManagedExceptionThrow& thrown)
    {
        // As on the caught throw tests the class of the carried exception and gives null for a
        // class that does not fit.
        EXPECT_NE(thrown.As<System::NullReferenceException>(), nullptr);
        EXPECT_EQ(thrown.As<System::ArgumentException>(), nullptr);
    }

    // Allocated without running a constructor, so m_CachedPtr is null. The wrapper object exists,
    // yet its reference compares equal to null.
    Ref<Tests::Wrapper> wrapper =
        static_cast<Tests::Wrapper*>(RuntimeApiObjectNew(Tests::TestClass("Tests", "Wrapper")));
    EXPECT_TRUE(wrapper == nullptr);
    EXPECT_FALSE(wrapper);
    int native = 0;
    wrapper->m_CachedPtr = &native;
    EXPECT_FALSE(wrapper == nullptr);
    EXPECT_TRUE(wrapper);
    // The same object seen through a plain object reference, to show below that the type of the
    // reference decides which comparison applies.
    Ref<System::Object> plain = wrapper;
    wrapper->m_CachedPtr = nullptr;
    EXPECT_TRUE(wrapper == nullptr);
    EXPECT_FALSE(plain == nullptr); // only a wrapper-typed reference looks at the native pointer
}

// Only its address is compared after registration; it is not called in these tests.
int32_t NativeAdd(int32_t a, int32_t b)
{
    return a + b;
}

int32_t NativeNegate(int32_t a)
{
    return -a;
}

TEST_F(InvocationTest, InternalCallsResolveByFullNameThenByNameWithoutParameters)
{
    // Add is registered with its parameter list and Negate without one. Looking up
    // "Negate(System.Int32)" finds no exact entry and falls back to the part before the
    // parenthesis.
    RuntimeApiAddInternalCall("Tests.Natives::Add(System.Int32,System.Int32)",
                              reinterpret_cast<const void*>(&NativeAdd));
    RuntimeApiAddInternalCall("Tests.Natives::Negate", reinterpret_cast<const void*>(&NativeNegate));
    EXPECT_EQ(RuntimeResolveInternalCall("Tests.Natives::Add(System.Int32,System.Int32)"),
              reinterpret_cast<const void*>(&NativeAdd));
    EXPECT_EQ(RuntimeResolveInternalCall("Tests.Natives::Negate(System.Int32)"),
              reinterpret_cast<const void*>(&NativeNegate));

    // The wrapper takes a name and calls the function registered for it, so 5 becomes -5 by way of
    // NativeNegate.
    static InternalCall<int32_t(int32_t)> s_Negate("Tests.Natives::Negate(System.Int32)");
    EXPECT_EQ(s_Negate(5), -5);

    // Registrations last for the whole process, so each run makes a fresh name, Late1, then Late2.
    // With a fixed name a repeated run would find the earlier registration and the expected miss
    // would not happen.
    static int run = 0;
    std::string name = "Tests.Natives::Late" + std::to_string(++run);
    std::string fullName = name + "()";
    InternalCall<int32_t()> late(fullName.c_str());
    try
    {
        // Nothing is registered under this name yet, so the call raises MissingMethodException
        // with the full name as its message.
        late();
        FAIL() << "no exception";
    }
    catch (const ManagedExceptionThrow& thrown)
    {
        ASSERT_NE(thrown.As<System::MissingMethodException>(), nullptr);
        EXPECT_EQ(thrown.Exception()->get_Message()->ToUtf8(), fullName);
    }
    // The miss was not remembered: a call registered afterwards binds.
    RuntimeApiAddInternalCall(name.c_str(), reinterpret_cast<const void*>(+[]() -> int32_t { return 9; }));
    // The late registration has no "()" in its name, so this call also relies on the fallback to
    // the name without parameters.
    EXPECT_EQ(late(), 9);
}

TEST_F(InvocationTest, OnlyAttachedThreadsHaveACurrentThread)
{
    EXPECT_NE(RuntimeApiThreadCurrent(), nullptr);
    // Written on the other thread and read after join, which orders the accesses, so plain bools
    // are enough.
    bool unattachedSeesNull = false;
    bool attachedSeesIt = false;
    bool detachedSeesNull = false;
    std::thread thread(
        [&]
        {
            unattachedSeesNull = RuntimeApiThreadCurrent() == nullptr;
            ambrel::Thread* attached = RuntimeApiThreadAttach(RuntimeApiDomainGet());
            attachedSeesIt = RuntimeApiThreadCurrent() == attached && attached != nullptr;
            RuntimeApiThreadDetach(attached);
            detachedSeesNull = RuntimeApiThreadCurrent() == nullptr;
        });
    thread.join();
    EXPECT_TRUE(unattachedSeesNull);
    EXPECT_TRUE(attachedSeesIt);
    EXPECT_TRUE(detachedSeesNull);
}

TEST_F(InvocationTest, MutuallyWaitingStaticConstructorsBothFinish)
{
    // Each constructor waits until the other has started, then needs the other
    // class: one thread must go on with the other class partly initialised
    // instead of both waiting for ever.
    using Tests::MutualStaticA;
    using Tests::MutualStaticB;
    // Each flag is written by one thread and read after both joins.
    bool createdA = false;
    bool createdB = false;
    std::thread first(
        [&]
        {
            ambrel::Thread* attached = RuntimeApiThreadAttach(RuntimeApiDomainGet());
            createdA = RuntimeApiObjectNew(Tests::TestClass("Tests", "MutualStaticA")) != nullptr;
            RuntimeApiThreadDetach(attached);
        });
    std::thread second(
        [&]
        {
            ambrel::Thread* attached = RuntimeApiThreadAttach(RuntimeApiDomainGet());
            createdB = RuntimeApiObjectNew(Tests::TestClass("Tests", "MutualStaticB")) != nullptr;
            RuntimeApiThreadDetach(attached);
        });
    first.join();
    second.join();
    EXPECT_TRUE(createdA);
    EXPECT_TRUE(createdB);
    EXPECT_EQ(MutualStaticA::s_Runs.load(), 1);
    EXPECT_EQ(MutualStaticB::s_Runs.load(), 1);
    // Null for both classes means that neither is left failed or half initialised, and the sum
    // below shows that asking again runs nothing.
    EXPECT_EQ(RuntimeRunStaticConstructor(Tests::TestClass("Tests", "MutualStaticA")), nullptr);
    EXPECT_EQ(RuntimeRunStaticConstructor(Tests::TestClass("Tests", "MutualStaticB")), nullptr);
    EXPECT_EQ(MutualStaticA::s_Runs.load() + MutualStaticB::s_Runs.load(), 2);
}

TEST_F(InvocationTest, AStaticConstructorRefusedOnAnUnattachedThreadStaysUnrunUntilAnAttachedOne)
{
    // Run there, it would fail at its first allocation and the class would be
    // unusable for the rest of the run.
    Class* klass = Tests::TestClass("Tests", "AllocatingStatic");
    System::Exception* refused = nullptr;
    ScopedLogCapture log;
    // This thread deliberately does not attach. The exception is kept in a variable and examined
    // after join.
    std::thread unattached([&] { refused = RuntimeRunStaticConstructor(klass); });
    unattached.join();
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(ClassNameOf(refused), "System.InvalidOperationException");
    EXPECT_EQ(log.Errors(),
              (std::vector<std::string>{
                  "RuntimeRunStaticConstructor: the calling thread is not attached to the script runtime"}));
    // The refusal leaves the class untouched, unlike a constructor that throws, whose failure
    // would be kept.
    EXPECT_EQ(Tests::AllocatingStatic::s_Runs.load(), 0);

    // The test's own thread is attached, so the same call now succeeds and runs the constructor
    // for the first time.
    EXPECT_EQ(RuntimeRunStaticConstructor(klass), nullptr);
    EXPECT_EQ(Tests::AllocatingStatic::s_Runs.load(), 1);
    EXPECT_NE(RuntimeApiObjectNew(klass), nullptr);
}

// Splits at line feeds and drops them: "a\nb\n" gives "a" and "b", with start ending at 4, the
// text's size. Text after the last line feed is not returned but fails the check at the end. Empty
// text gives no lines and passes.
std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start))
    {
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(start, text.size()) << "every line ends with a line feed";
    return lines;
}

TEST_F(InvocationTest, ARaisedExceptionCarriesTheStackTraceOfItsRaisePoint)
{
    // Creating an exception records no trace; only raising it does, so the property is null here.
    Ref<System::InvalidOperationException> neverRaised = New<System::InvalidOperationException>();
    EXPECT_EQ(neverRaised->get_StackTrace().Get(), nullptr);

    Ref<Tests::Base> base = New<Tests::Base>();
    System::Object* caught = nullptr;
    void* arguments[] = {System::String::New("deep")};
    RuntimeApiInvoke(MethodOf("Base", "Fail"), base.Get(), arguments, &caught);
    ASSERT_NE(caught, nullptr);
    auto* exception = static_cast<System::Exception*>(caught);
    Ref<System::String> trace = exception->get_StackTrace();
    ASSERT_NE(trace.Get(), nullptr);
    std::vector<std::string> lines = LinesOf(trace->ToUtf8());

    // From the raise point to the method the runtime entered, and nothing of
    // the runtime's own frames or of its caller's.
    ASSERT_GE(lines.size(), 4u) << trace->ToUtf8();
    EXPECT_EQ(lines[0], "  at Tests::(anonymous namespace)::ThirdFrame(Ref<System::String>)");
    EXPECT_EQ(lines[1], "  at Tests::(anonymous namespace)::SecondFrame(Ref<System::String>)");
    EXPECT_EQ(lines[2], "  at Tests::(anonymous namespace)::FirstFrame(Ref<System::String>)");
    // A prefix test, since rfind with position 0 matches only at the start. The last line is used
    // and not the fourth, so further frames in between are allowed.
    EXPECT_EQ(lines.back().rfind("  at Tests::Base::Fail", 0), 0u) << trace->ToUtf8();
    for (const std::string& line : lines)
    {
        EXPECT_EQ(line.find("ambrel::"), std::string::npos) << line;
        EXPECT_EQ(line.find("RuntimeApi"), std::string::npos) << line;
        EXPECT_EQ(line.find("testing::"), std::string::npos) << line;
    }

    // Made once, on the first read; scripts read the same text through the
    // registered property.
    EXPECT_EQ(exception->get_StackTrace().Get(), trace.Get());
    Method* property = RuntimeApiClassGetMethodFromName(Corlib().exception, "get_StackTrace", 0);
    System::Object* error = nullptr;
    EXPECT_EQ(RuntimeApiInvoke(property, exception, nullptr, &error), trace.Get());
    EXPECT_EQ(error, nullptr);
}

// Must stay out of line: the test expects this function's own frame as the first line of the new
// trace, and inlining could merge it into the caller.
__attribute__((noinline)) void RaiseAgain(System::Exception* exception)
{
    RuntimeApiRaiseException(exception);
}

TEST_F(InvocationTest, RaisingAnExceptionAgainRecordsTheNewRaisePoint)
{
    Ref<Tests::Base> base = New<Tests::Base>();
    System::Object* caught = nullptr;
    void* arguments[] = {System::String::New("first")};
    RuntimeApiInvoke(MethodOf("Base", "Fail"), base.Get(), arguments, &caught);
    ASSERT_NE(caught, nullptr);
    auto* exception = static_cast<System::Exception*>(caught);
    // Reads the first trace before raising again. The text is made once and then kept, so this
    // ensures that the second raise has to replace text that already exists.
    ASSERT_NE(exception->get_StackTrace()->ToUtf8().find("ThirdFrame"), std::string::npos);

    try
    {
        RaiseAgain(exception);
    }
    catch (const ManagedExceptionThrow& thrown)
    {
        // The same exception object is thrown again, not a copy, so its trace can be compared
        // before and after.
        ASSERT_EQ(thrown.Exception(), exception);
    }
    std::string again = exception->get_StackTrace()->ToUtf8();
    EXPECT_EQ(again.rfind("  at (anonymous namespace)::RaiseAgain(System::Exception*)\n", 0), 0u) << again;
    // The old raise point must be gone altogether: the new trace replaces the first one and is not
    // appended to it.
    EXPECT_EQ(again.find("ThirdFrame"), std::string::npos) << again;
}
} // namespace
