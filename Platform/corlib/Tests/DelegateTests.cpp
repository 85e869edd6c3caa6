/*
 * Checks delegates bound to a method, a free function or a lambda: how they combine, compare and
 * are removed, and how they are invoked directly and through metadata. Listener serves as the
 * target class and comes from a test image that is loaded once. Its OnHit writes to one static log
 * shared by the listeners, which shows which targets ran, in what order and with what value; the
 * fixture clears it before each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"
#include "Platform/ambrel/Tests/RuntimeTestSupport.h"
#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/Exceptions.h"

namespace
{
using System::Action;
using System::Delegate;
using System::Func;

class Listener : public System::Object
{
public:
    void OnHit(int32_t damage) { m_Log += std::string(m_Name) + ":" + std::to_string(damage) + " "; }
    int32_t Doubled(int32_t value) { return value * 2 + m_Bias; }

    static inline std::string m_Log;
    // Not owned: the characters must outlive the listener, as the string literals used here do.
    const char* m_Name = "";
    int32_t m_Bias = 0;
};

int32_t Negate(int32_t value)
{
    return -value;
}

// Describes no members, since the tests bind OnHit and Doubled through C++ member pointers and not
// by name.
void DescribeListener(ambrel::ClassBuilder<Listener>&) {}

void DescribeDelegateTestImage(ambrel::ImageBuilder& image)
{
    image.Add<Listener>("Tests", "Listener", &DescribeListener);
}

class DelegateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ambrel_test::EnsureTestRuntime();
        // The static initializer runs once per process, so later tests reuse the loaded image. The
        // image is registered first because it is then opened by that name.
        static bool loaded = []
        {
            RuntimeRegisterImage("DelegateTests.dll", &DescribeDelegateTestImage);
            return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "DelegateTests.dll") != nullptr;
        }();
        ASSERT_TRUE(loaded);
        Listener::m_Log.clear();
    }

    static Ref<Listener> MakeListener(const char* name)
    {
        Ref<Listener> listener = New<Listener>();
        listener->m_Name = name;
        return listener;
    }
};

TEST_F(DelegateTest, CombinedDelegatesRunInOrderAndRemoveTheLastMatch)
{
    Ref<Listener> a = MakeListener("a");
    Ref<Listener> b = MakeListener("b");
    Ref<Action<int32_t>> onA = Action<int32_t>::Create<&Listener::OnHit>(a);
    Ref<Action<int32_t>> onB = Action<int32_t>::Create<&Listener::OnHit>(b);

    // An event without handlers is a null reference, and combining null with a delegate gives that
    // delegate.
    Ref<Action<int32_t>> event;
    event = Delegate::Combine(event, onA);
    event = Delegate::Combine(event, onB);
    event = Delegate::Combine(event, onA);
    event->Invoke(5);
    EXPECT_EQ(Listener::m_Log, "a:5 b:5 a:5 ");

    Listener::m_Log.clear();
    // The search runs from the end: out of a, b, a the last a goes, which leaves a, b.
    event = Delegate::Remove(event, Action<int32_t>::Create<&Listener::OnHit>(a)); // an equal, new delegate
    event->Invoke(1);
    EXPECT_EQ(Listener::m_Log, "a:1 b:1 ");

    event = Delegate::Remove(event, onB);
    event = Delegate::Remove(event, onA);
    // Removing the last handler gives null and not an empty delegate, so an event has to be
    // checked before it is invoked.
    EXPECT_EQ(event.Get(), nullptr);
    // Without a match, Remove hands back the very object it was given.
    EXPECT_EQ(Delegate::Remove(onA, onB).Get(), onA.Get());
}

TEST_F(DelegateTest, FuncAnswersTheLastResultAndIsInvokableThroughMetadata)
{
    Ref<Listener> listener = MakeListener("f");
    listener->m_Bias = 1;
    Ref<Func<int32_t, int32_t>> negate = Func<int32_t, int32_t>::Create<&Negate>();
    Ref<Func<int32_t, int32_t>> doubled = Func<int32_t, int32_t>::Create<&Listener::Doubled>(listener);
    // Both functions run, giving -10 and then 10 * 2 + 1, and the last result is the answer.
    EXPECT_EQ(Delegate::Combine(negate, doubled)->Invoke(10), 21);
    // Two separate delegates bound to the same function are equal.
    EXPECT_TRUE(negate->Equals(Ref<System::Object>(Func<int32_t, int32_t>::Create<&Negate>().Get())));
    EXPECT_FALSE(negate->Equals(Ref<System::Object>(doubled.Get())));

    ambrel::Class* klass = negate->GetClass();
    // The number after the backquote counts the type parameters, here one argument and the result.
    EXPECT_STREQ(RuntimeApiClassGetName(klass), "Func`2");
    int32_t value = 4;
    void* arguments[] = {&value};
    System::Object* result =
        RuntimeApiInvoke(RuntimeApiClassGetMethodFromName(klass, "Invoke", 1), negate.Get(), arguments, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(RuntimeApiObjectUnbox(result)), -4);
}

TEST_F(DelegateTest, CombiningDifferentDelegateTypesRaises)
{
    Ref<Func<int32_t, int32_t>> negate = Func<int32_t, int32_t>::Create<&Negate>();
    Ref<Action<int32_t>> hit = Action<int32_t>::Create<&Listener::OnHit>(MakeListener("x"));
    try
    {
        // Passed as plain Delegate references, so the mismatch between Func and Action is found
        // only at run time.
        Delegate::Combine(Ref<Delegate>(negate.Get()), Ref<Delegate>(hit.Get()));
        FAIL() << "no exception";
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        ASSERT_NE(thrown.As<System::ArgumentException>(), nullptr);
        EXPECT_EQ(thrown.Exception()->get_Message()->ToUtf8(), "Only delegates of one class can be combined.");
    }
}

TEST_F(DelegateTest, ALambdaKeepsWhatItCapturedAliveWhileTheDelegateLives)
{
    // The strong handle keeps the delegate alive through the collection. The weak one watches the
    // listener without keeping it alive.
    uint32_t strongDelegate = 0;
    uint32_t weakListener = 0;
    // The references are made on another thread, so none of them is left on this one's stack when
    // the collection runs.
    ambrel_test::RunOnAttachedThread(
        [&]
        {
            Ref<Listener> listener = MakeListener("kept");
            weakListener = RuntimeApiGcHandleNewWeak(listener.Get(), false);
            Ref<Action<int32_t>> onHit =
                Action<int32_t>::FromLambda([listener](int32_t damage) { listener->OnHit(damage); });
            strongDelegate = RuntimeApiGcHandleNew(onHit.Get(), false);
        });
    ambrel_test::CollectThoroughly();
    ambrel_test::RunOnAttachedThread(
        [&]
        {
            // No other reference to the listener is left, so finding it here means that the
            // delegate's closure holds it.
            ASSERT_NE(RuntimeApiGcHandleGetTarget(weakListener), nullptr);
            static_cast<Action<int32_t>*>(RuntimeApiGcHandleGetTarget(strongDelegate))->Invoke(4);
        });
    EXPECT_EQ(Listener::m_Log, "kept:4 ");

    // With the strong handle gone nothing holds the delegate, so the next collection takes it and
    // the captured listener. The weak handle can still be asked and answers null.
    RuntimeApiGcHandleFree(strongDelegate);
    ambrel_test::CollectThoroughly();
    EXPECT_EQ(RuntimeApiGcHandleGetTarget(weakListener), nullptr);
    RuntimeApiGcHandleFree(weakListener);
}

TEST_F(DelegateTest, LambdaDelegatesCombineAndRemoveLikeBoundMethods)
{
    Ref<Listener> a = MakeListener("a");
    Ref<Listener> b = MakeListener("b");
    // One lambda expression, two delegates: the same closure type and entry,
    // told apart by their captures.
    auto make = [](Ref<Listener> listener, int32_t bias)
    { return Action<int32_t>::FromLambda([listener, bias](int32_t damage) { listener->OnHit(damage + bias); }); };
    Ref<Action<int32_t>> plain = make(a, 0);
    Ref<Action<int32_t>> biased = make(a, 10);
    Ref<Action<int32_t>> bound = Action<int32_t>::Create<&Listener::OnHit>(b);
    // Same lambda and same listener, but a bias of 0 against 10, so the two are not equal.
    EXPECT_FALSE(plain->Equals(Ref<System::Object>(biased.Get())));
    EXPECT_TRUE(plain->Equals(Ref<System::Object>(plain.Get())));

    Ref<Action<int32_t>> event;
    for (const Ref<Action<int32_t>>& handler : {plain, bound, biased, plain})
        event = Delegate::Combine(event, handler);
    // The biased handler adds 10 to the damage of 1, hence the 11 in the log.
    event->Invoke(1);
    EXPECT_EQ(Listener::m_Log, "a:1 b:1 a:11 a:1 ");

    Listener::m_Log.clear();
    event = Delegate::Remove(event, plain); // the last occurrence
    // After the last plain is gone, plain, bound, biased remain; this takes out biased and leaves
    // plain, bound.
    event = Delegate::Remove(event, biased);
    event->Invoke(2);
    EXPECT_EQ(Listener::m_Log, "a:2 b:2 ");
    event = Delegate::Remove(Delegate::Remove(event, bound), plain);
    EXPECT_EQ(event.Get(), nullptr);

    int32_t step = 3;
    Ref<Func<int32_t, int32_t>> add =
        Func<int32_t, int32_t>::FromLambda([step](int32_t value) { return value + step; });
    Ref<Func<int32_t, int32_t>> negate = Func<int32_t, int32_t>::Create<&Negate>();
    // Negate gives -4 and the lambda then 4 + 3, so the combined call answers 7.
    EXPECT_EQ(Delegate::Combine(negate, add)->Invoke(4), 7);
    int32_t value = 5;
    void* arguments[] = {&value};
    System::Object* result =
        RuntimeApiInvoke(RuntimeApiClassGetMethodFromName(add->GetClass(), "Invoke", 1), add.Get(), arguments, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(RuntimeApiObjectUnbox(result)), 8);
}
} // namespace
