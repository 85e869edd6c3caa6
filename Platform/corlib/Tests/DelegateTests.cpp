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
    const char* m_Name = "";
    int32_t m_Bias = 0;
};

int32_t Negate(int32_t value)
{
    return -value;
}

void DescribeListener(ambrel::ClassBuilder<Listener>&)
{
}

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
        static bool loaded = [] {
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

    Ref<Action<int32_t>> event;
    event = Delegate::Combine(event, onA);
    event = Delegate::Combine(event, onB);
    event = Delegate::Combine(event, onA);
    event->Invoke(5);
    EXPECT_EQ(Listener::m_Log, "a:5 b:5 a:5 ");

    Listener::m_Log.clear();
    event = Delegate::Remove(event, Action<int32_t>::Create<&Listener::OnHit>(a)); // an equal, new delegate
    event->Invoke(1);
    EXPECT_EQ(Listener::m_Log, "a:1 b:1 ");

    event = Delegate::Remove(event, onB);
    event = Delegate::Remove(event, onA);
    EXPECT_EQ(event.Get(), nullptr);
    EXPECT_EQ(Delegate::Remove(onA, onB).Get(), onA.Get());
}

TEST_F(DelegateTest, FuncAnswersTheLastResultAndIsInvokableThroughMetadata)
{
    Ref<Listener> listener = MakeListener("f");
    listener->m_Bias = 1;
    Ref<Func<int32_t, int32_t>> negate = Func<int32_t, int32_t>::Create<&Negate>();
    Ref<Func<int32_t, int32_t>> doubled = Func<int32_t, int32_t>::Create<&Listener::Doubled>(listener);
    EXPECT_EQ(Delegate::Combine(negate, doubled)->Invoke(10), 21);
    EXPECT_TRUE(negate->Equals(Ref<System::Object>(Func<int32_t, int32_t>::Create<&Negate>().Get())));
    EXPECT_FALSE(negate->Equals(Ref<System::Object>(doubled.Get())));

    ambrel::Class* klass = negate->GetClass();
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
        Delegate::Combine(Ref<Delegate>(negate.Get()), Ref<Delegate>(hit.Get()));
        FAIL() << "no exception";
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        ASSERT_NE(thrown.As<System::ArgumentException>(), nullptr);
        EXPECT_EQ(thrown.Exception()->get_Message()->ToUtf8(), "Only delegates of one class can be combined.");
    }
}
} // namespace
