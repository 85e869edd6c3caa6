// Script-component natives: invoke rates and the order of the coroutine
// checks, through the script side's declarations.
#include "Runtime/Mono/ScriptMessageSend.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Coroutine.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using MonoBehaviourNativesScript = VeltoEngine::MonoBehaviour;

// Runs one Receiver script on a host object. The script log is shared by all tests, so it is
// cleared here and again before ticks are counted.
class MonoBehaviourNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        RunScriptTestFrame(0);
        // Cleared after the frame, so whatever that frame logged is dropped too.
        GameScripts::ScriptLog().clear();
        m_Host = NewScriptTestObject("host");
        m_Behaviour = AddScript<GameScripts::Receiver>(*m_Host);
    }
    void TearDown() override
    {
        // A test that destroys the host itself must set m_Host to null, or this would be handed a
        // dangling pointer.
        DestroyScriptTestObject(m_Host);
        RunScriptTestFrame(0);
    }

    // Counts every line logged during 60 frames, not just ticks, so nothing else may log
    // meanwhile. Earlier lines are thrown away.
    size_t TicksAfterASecond()
    {
        GameScripts::ScriptLog().clear();
        for (int frame = 0; frame < 60; ++frame)
            RunScriptTestFrame(1);
        return GameScripts::ScriptLog().size();
    }

    // Both are raw pointers, and the behaviour belongs to the host: once the host is destroyed,
    // m_Behaviour must not be used.
    GameObject* m_Host = nullptr;
    ::MonoBehaviour* m_Behaviour = nullptr;
};

static InternalCall<VeltoEngine::Coroutine*(MonoBehaviourNativesScript*, System::Object*)>
    s_MonoBehaviourNativesStartAuto(
        "VeltoEngine.MonoBehaviour::StartCoroutine_Auto_Internal(System.Collections.IEnumerator)");

TEST_F(MonoBehaviourNativesTest, InvokeRepeatRates)
{
    Ref<MonoBehaviourNativesScript> script = Ref<MonoBehaviourNativesScript>::FromObject(m_Behaviour->GetInstance());
    Ref<System::String> tick(System::String::New("Tick"));
    // A repeat rate of zero means one call: a single tick, after which nothing is pending.
    script->InvokeRepeating(tick, 0.0f, 0.0f);
    EXPECT_EQ(TicksAfterASecond(), 1u);
    EXPECT_FALSE(script->IsInvoking(tick));

    // The limit itself is refused, so the rate must be strictly larger.
    EXPECT_EQ(RaisedMessage<VeltoEngine::VeltoException>([&] { script->InvokeRepeating(tick, 0.0f, 0.00001f); }),
              "Invoke repeat rate has to be larger than 0.00001F)");
    // A refused rate must leave no invoke queued.
    EXPECT_FALSE(IsInvoking(*m_Behaviour, nullptr));

    // Ten times the limit is accepted. The exact number of ticks is left open; more than one
    // proves that it repeats.
    script->InvokeRepeating(tick, 0.0f, 0.0001f);
    EXPECT_GT(TicksAfterASecond(), 1u);
    script->CancelInvoke(tick);
    EXPECT_FALSE(script->IsInvoking(tick));
}

TEST_F(MonoBehaviourNativesTest, PendingInvokesAreReleasedOnCancelAndDestroy)
{
    Ref<MonoBehaviourNativesScript> script = Ref<MonoBehaviourNativesScript>::FromObject(m_Behaviour->GetInstance());
    Ref<System::String> tick(System::String::New("Tick"));
    // The long delay keeps the invoke pending, so the cancel has something to release.
    script->Invoke(tick, 5.0f);
    script->CancelAllInvokes();
    EXPECT_FALSE(IsInvoking(*m_Behaviour, nullptr));
    script->InvokeRepeating(tick, 5.0f, 1.0f);
    EXPECT_TRUE(IsInvoking(*m_Behaviour, "Tick"));
    DestroyScriptTestObject(m_Host);
    m_Host = nullptr;
    EXPECT_EQ(TicksAfterASecond(), 0u);
}

TEST_F(MonoBehaviourNativesTest, ActiveAndEnabledNeedsAnActiveGameObject)
{
    Ref<MonoBehaviourNativesScript> script = Ref<MonoBehaviourNativesScript>::FromObject(m_Behaviour->GetInstance());
    EXPECT_TRUE(script->get_enabled());
    EXPECT_TRUE(script->get_isActiveAndEnabled());
    // The component's own flag stays true while its object is inactive; only the combined answer
    // turns false.
    m_Host->SetActive(false);
    EXPECT_TRUE(script->get_enabled());
    EXPECT_FALSE(script->get_isActiveAndEnabled());
    // Set through the script class and read from the native component, so both must share one
    // state.
    script->set_enabled(false);
    EXPECT_FALSE(m_Behaviour->GetEnabled());
}

TEST_F(MonoBehaviourNativesTest, CoroutineChecksRunRoutineThenSelfThenKind)
{
    // Taken before the host goes: this Ref keeps the script instance usable after its native
    // component is destroyed.
    Ref<MonoBehaviourNativesScript> script = Ref<MonoBehaviourNativesScript>::FromObject(m_Behaviour->GetInstance());
    // A null routine wins over a destroyed self.
    DestroyScriptTestObject(m_Host);
    m_Host = nullptr;
    // The message tells which check raised: "(null)" is the missing routine, an empty one the
    // destroyed self.
    EXPECT_EQ(
        RaisedMessage<System::NullReferenceException>([&] { s_MonoBehaviourNativesStartAuto(script.Get(), nullptr); }),
        "(null)");
    // Only has to be non-null to get past the first check; the self is refused before its type
    // matters.
    Ref<System::String> routine(System::String::New("not an enumerator"));
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>(
                  [&] { s_MonoBehaviourNativesStartAuto(script.Get(), routine.GetObject()); }),
              "");

    // A self that is no script component.
    GameObject* plain = NewScriptTestObject("plain");
    // A transform's wrapper under a false type. It is only passed on to the natives; calling a
    // MonoBehaviour method on it here would be invalid.
    auto* notAScript = reinterpret_cast<MonoBehaviourNativesScript*>(ScriptWrapperOf(plain->GetTransform()));
    EXPECT_EQ(RaisedMessage<System::ArgumentException>(
                  [&] { s_MonoBehaviourNativesStartAuto(notAScript, routine.GetObject()); }),
              "Coroutines can only be started from a MonoBehaviour");
    static InternalCall<void(MonoBehaviourNativesScript*, VeltoEngine::Coroutine*)> s_StopAuto(
        "VeltoEngine.MonoBehaviour::StopCoroutine_Auto(VeltoEngine.Coroutine)");
    // Stopping also looks at its coroutine argument first: the self is of the wrong kind, yet the
    // null is what gets reported.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_StopAuto(notAScript, nullptr); }), "(null)");
    DestroyScriptTestObject(plain);
}
} // namespace

// ---- coroutines started and stopped through the script class ----

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/corlib/Coroutine.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace MonoBehaviourCoroutineScripts
{
// Its coroutines log their steps as "<label>:<step>", three steps long.
class Counter : public VeltoEngine::MonoBehaviour
{
public:
    Ref<System::Collections::IEnumerator> Count() { return Labelled(System::String::New("count")); }
    // The label is taken by value, so the coroutine's frame owns a copy; a reference could dangle
    // after the first suspension. It must be a string, as the cast below is unchecked.
    Ref<System::Collections::IEnumerator> Labelled(Ref<System::Object> label)
    {
        const std::string text = static_cast<System::String*>(label.GetObject())->ToUtf8();
        for (int step = 1; step <= 3; ++step)
        {
            // Logged before the yield, so step 1 appears as soon as the coroutine starts and each
            // later step when it is resumed.
            GameScripts::ScriptLog().push_back(text + ":" + std::to_string(step));
            co_yield nullptr;
        }
    }
    Ref<System::Collections::IEnumerator> Instant()
    {
        GameScripts::ScriptLog().push_back("instant");
        // Without a yield this statement is what makes the function a coroutine; it finishes on
        // its first run.
        co_return;
    }

    static void DescribeClass(ambrel::ClassBuilder<Counter>& c)
    {
        // These strings are the names the start-by-name calls look up. The methods are declared
        // private, which does not stop them from being started.
        c.Parent<VeltoEngine::MonoBehaviour>()
            .Method<&Counter::Count>("Count", ambrel::kMethodPrivate)
            .Method<&Counter::Labelled>("Labelled", ambrel::kMethodPrivate)
            .Method<&Counter::Instant>("Instant", ambrel::kMethodPrivate);
    }
};

void DescribeCounterImage(ambrel::ImageBuilder& image)
{
    image.Add<Counter>("", "CoroutineCounter");
}
} // namespace MonoBehaviourCoroutineScripts

namespace
{
using MonoBehaviourCoroutineScripts::Counter;

// Adds a second host carrying the Counter script, so its objects must go before the base fixture's
// TearDown.
class MonoBehaviourScriptCoroutineTest : public MonoBehaviourNativesTest
{
protected:
    void SetUp() override
    {
        MonoBehaviourNativesTest::SetUp();
        // A local static, so the image is registered once per process although SetUp runs for
        // every test.
        static const bool s_Registered = RuntimeRegisterImage("Assembly - CoroutineCounter.dll",
                                                              &MonoBehaviourCoroutineScripts::DescribeCounterImage);
        (void)s_Registered;
        // The assembly has to be open before a Counter can be added. If this fails, SetUp returns
        // here with m_CounterHost still null.
        ASSERT_NE(RuntimeApiDomainAssemblyOpen(scripting::RootDomain(), "Assembly - CoroutineCounter.dll"), nullptr);
        m_CounterHost = NewScriptTestObject("counter");
        m_CounterScript = AddScript<Counter>(*m_CounterHost);
        GameScripts::ScriptLog().clear();
    }
    void TearDown() override
    {
        // Null when SetUp stopped early.
        if (m_CounterHost != nullptr)
            DestroyScriptTestObject(m_CounterHost);
        MonoBehaviourNativesTest::TearDown();
    }
    // The script log after that many more frames.
    std::vector<std::string> LogAfterFrames(int frames)
    {
        // Does not clear the log, unlike TicksAfterASecond: the result also holds everything
        // logged since SetUp, so expected lists grow from call to call.
        for (int frame = 0; frame < frames; ++frame)
            RunScriptTestFrame(1);
        return GameScripts::ScriptLog();
    }

    // The counter's script instance, made on the caller's stack each time:
    // the fixture lies in memory the collector does not scan.
    Ref<Counter> CounterScript() const { return Ref<Counter>::FromObject(m_CounterScript->GetInstance()); }

    GameObject* m_CounterHost = nullptr;
    ::MonoBehaviour* m_CounterScript = nullptr;
};

using CoroutineLog = std::vector<std::string>;

TEST_F(MonoBehaviourScriptCoroutineTest, StartByNameRunsTheFirstStepAndStopByNameEndsIt)
{
    Ref<VeltoEngine::Coroutine> byName = CounterScript()->StartCoroutineByName(System::String::New("Count"));
    EXPECT_NE(byName, nullptr);
    // No frame has run yet: the first step happens inside the start call.
    EXPECT_EQ(GameScripts::ScriptLog(), CoroutineLog{"count:1"});
    CounterScript()->StartCoroutine(System::String::New("Labelled"), System::String::New("valued"));
    // One frame moves both on by one step, in the order they were started.
    EXPECT_EQ(LogAfterFrames(1), (CoroutineLog{"count:1", "valued:1", "count:2", "valued:2"}));
    // Only the coroutines started under that name stop.
    CounterScript()->StopCoroutine(System::String::New("Count"));
    // Three frames are more than enough: "valued" logs its last step and ends, while "count:3"
    // never appears.
    EXPECT_EQ(LogAfterFrames(3), (CoroutineLog{"count:1", "valued:1", "count:2", "valued:2", "valued:3"}));
}

TEST_F(MonoBehaviourScriptCoroutineTest, StopByHandleEndsOnlyThatCoroutine)
{
    Ref<VeltoEngine::Coroutine> first =
        CounterScript()->StartCoroutine(System::String::New("Labelled"), System::String::New("a"));
    // Started from an enumerator rather than a name; it runs the same method as the first, so only
    // the handle tells them apart.
    CounterScript()->StartCoroutine_Auto(CounterScript()->Labelled(System::String::New("b")));
    CounterScript()->StopCoroutineByHandle(first);
    // "a:1" was logged by the start itself; the stop comes before any frame, so "a:2" is missing.
    EXPECT_EQ(LogAfterFrames(1), (CoroutineLog{"a:1", "b:1", "b:2"}));
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { CounterScript()->StopCoroutineByHandle(nullptr); }),
              "(null)");
}

TEST_F(MonoBehaviourScriptCoroutineTest, StartsThatCannotRunAnswerNull)
{
    // One that ends in its first step gives no handle.
    EXPECT_EQ(CounterScript()->StartCoroutineByName(System::String::New("Instant")), nullptr);
    EXPECT_EQ(GameScripts::ScriptLog(), CoroutineLog{"instant"});

    {
        // Each case has its own capture, so exactly one error is expected in each.
        ScopedLogCapture log;
        EXPECT_EQ(CounterScript()->StartCoroutineByName(System::String::New("Missing")), nullptr);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("Coroutine 'Missing' couldn't be started!"), std::string::npos);
    }
    {
        // The host stays inactive from here on, so the cases that need an active object come
        // first.
        m_CounterHost->SetActive(false);
        ScopedLogCapture log;
        EXPECT_EQ(CounterScript()->StartCoroutineByName(System::String::New("Count")), nullptr);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find("Coroutine 'Count' couldn't be started because the the game object 'counter' is "
                                       "inactive!"),
                  std::string::npos);
    }
    // The object is still inactive, yet a null name raises instead of logging the inactive error.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { CounterScript()->StartCoroutineByName(nullptr); }),
              "(null)");
    // The inactive start must not have run even the first step of Count.
    EXPECT_EQ(GameScripts::ScriptLog(), CoroutineLog{"instant"});
}
} // namespace
