/*
 * Checks coroutines that yield objects through IEnumerator: the body runs only inside MoveNext,
 * the yielded object is read with get_Current, and the frame is destroyed when the body ends, on
 * Dispose, or after an abandoned enumerator is collected. Counters raised by the body and by a
 * local's destructor make this visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Platform/corlib/Coroutine.h"
#include "Platform/corlib/Exceptions.h"

namespace
{
using System::String;
using System::Collections::IEnumerator;

int g_Steps = 0;
int g_LocalsDestroyed = 0;

// Counts its own destruction, which shows when the coroutine frame holding it goes away. The
// counter must outlive the frame.
struct Local
{
    int* counter;
    ~Local() { ++*counter; }
};

// Yields the label with 0 to count - 1 appended and then null, so a count of 2 takes three steps.
// The label is passed by value because the frame keeps its own copy; a C++ reference could dangle
// after the call returned.
Ref<IEnumerator> CountTo(int32_t count, Ref<String> label, int* destroyed = &g_LocalsDestroyed)
{
    Local local{destroyed};
    for (int32_t i = 0; i < count; ++i)
    {
        ++g_Steps;
        // The label lives only in this frame while the coroutine is suspended.
        co_yield Ref<String>(String::New((label->ToUtf8() + std::to_string(i)).c_str()));
    }
    co_yield nullptr;
}

Ref<IEnumerator> FailAfterOne()
{
    co_yield Ref<String>(String::New("first"));
    Raise<System::InvalidOperationException>("coroutine failed");
}

// Steps the enumerator to its end, so it is used up afterwards. Each yielded object must be a
// String or null.
std::vector<std::string> Drain(const Ref<IEnumerator>& enumerator)
{
    std::vector<std::string> seen;
    while (enumerator->MoveNext())
    {
        Ref<System::Object> current = enumerator->get_Current();
        seen.push_back(current.Get() == nullptr ? "null" : static_cast<String*>(current.Get())->ToUtf8());
    }
    return seen;
}

class CoroutineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ambrel_test::EnsureTestRuntime();
        g_Steps = 0;
        g_LocalsDestroyed = 0;
    }
};

TEST_F(CoroutineTest, YieldsInOrderStartingOnlyAtTheFirstMoveNext)
{
    Ref<IEnumerator> enumerator = CountTo(3, String::New("wave "));
    EXPECT_EQ(g_Steps, 0);
    ambrel_test::CollectThoroughly(); // the suspended frame and its label survive
    EXPECT_EQ(Drain(enumerator), (std::vector<std::string>{"wave 0", "wave 1", "wave 2", "null"}));
    EXPECT_EQ(g_LocalsDestroyed, 1); // the frame was destroyed when the body ended
    EXPECT_FALSE(enumerator->MoveNext());
}

TEST_F(CoroutineTest, AnExceptionInsideComesOutOfMoveNext)
{
    Ref<IEnumerator> enumerator = FailAfterOne();
    EXPECT_TRUE(enumerator->MoveNext());
    try
    {
        enumerator->MoveNext();
        FAIL() << "no exception";
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        EXPECT_EQ(thrown.Exception()->get_Message()->ToUtf8(), "coroutine failed");
    }
    // The exception ended the body, so there is nothing left to resume.
    EXPECT_FALSE(enumerator->MoveNext());
}

TEST_F(CoroutineTest, TheEngineStepsItThroughMetadataLikeAnyEnumerator)
{
    Ref<IEnumerator> enumerator = CountTo(2, String::New("x"));
    System::Object* object = enumerator.GetObject();
    ambrel::Class* iface = RuntimeApiClassFromName(RuntimeApiGetCorlib(), "System.Collections", "IEnumerator");
    EXPECT_TRUE(RuntimeApiClassIsSubclassOf(RuntimeApiObjectGetClass(object), iface, true));
    // The interface only declares the method, so the object's own implementation is looked up
    // before the invoke.
    ambrel::Method* moveNext =
        RuntimeApiObjectGetVirtualMethod(object, RuntimeApiClassGetMethodFromName(iface, "MoveNext", 0));
    ambrel::Method* current =
        RuntimeApiObjectGetVirtualMethod(object, RuntimeApiClassGetMethodFromName(iface, "get_Current", 0));
    System::Object* exception = nullptr;
    System::Object* more = RuntimeApiInvoke(moveNext, object, nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    EXPECT_TRUE(*static_cast<bool*>(RuntimeApiObjectUnbox(more)));
    System::Object* value = RuntimeApiInvokeNoArguments(current, object, &exception);
    EXPECT_EQ(static_cast<String*>(value)->ToUtf8(), "x0");

    // Reset raises, and the exception arrives through the out parameter instead of being thrown.
    ambrel::Method* reset = RuntimeApiClassGetMethodFromName(iface, "Reset", 0);
    RuntimeApiInvoke(reset, object, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ambrel::ClassFullName(RuntimeApiObjectGetClass(exception)), "System.NotSupportedException");
}

TEST_F(CoroutineTest, DisposeAndAbandonmentDestroyTheFrame)
{
    // Static, so that the lambda without captures can name its counter and a late finalizer still
    // finds it; hence the reset by hand.
    static int disposedLocals;
    static int abandonedLocals;
    disposedLocals = 0;
    abandonedLocals = 0;
    Ref<IEnumerator> disposed = CountTo(5, String::New("d"), &disposedLocals);
    // The first step enters the body and constructs the local; without it there would be no
    // destruction to count.
    disposed->MoveNext();
    Cast<System::IDisposable>(disposed)->Dispose();
    EXPECT_EQ(disposedLocals, 1);
    EXPECT_FALSE(disposed->MoveNext());

    // The only reference lives on the other thread and is gone when the lambda returns.
    ambrel_test::RunOnAttachedThread(
        []
        {
            Ref<IEnumerator> abandoned = CountTo(5, String::New("a"), &abandonedLocals);
            abandoned->MoveNext();
        });
    ambrel_test::CollectThoroughly();
    // The finalizers have to run before the count is read.
    RuntimeDrainFinalizers();
    EXPECT_EQ(abandonedLocals, 1);
}
} // namespace
