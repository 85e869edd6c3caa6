// Listener lists: one table of behaviours over the argument-less, one-, two-
// and float-argument forms.
#include <gtest/gtest.h>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Flow/IDEvent.h"
#include "Scripts/Game/Tests/GameTestWorld.h"

namespace GameTests
{
// A listener whose behaviour in a raise is set by its mode.
class EventProbe : public VeltoEngine::MonoBehaviour
{
public:
    enum Mode : int32_t
    {
        kRecord,
        kAddLate,    // adds the late probe's listener
        kRemoveSelf, // removes its own listener
        kClear,      // clears the event
        kThrow,
    };
    int32_t m_Label = 0;
    int32_t m_Mode = kRecord;

    // The event being raised (static data, so its list stays reachable) and
    // the late probe's listener, both typed by the test.
    static inline void* s_Event = nullptr;
    static inline void* s_LateListener = nullptr;

    template <typename E, typename... A>
    void On(A...)
    {
        Calls().push_back(std::string(1, static_cast<char>('A' + m_Label)));
        E& event = *static_cast<E*>(s_Event);
        switch (m_Mode)
        {
        case kAddLate:
            event.Add(*static_cast<Ref<typename E::Listener>*>(s_LateListener));
            break;
        case kRemoveSelf:
            event.Remove(E::template MakeListener<&EventProbe::On<E, A...>>(Ref<EventProbe>(this), "On"));
            break;
        case kClear:
            event.Clear();
            break;
        case kThrow:
            Raise<System::InvalidOperationException>("probe failed");
        }
    }
};

namespace
{
// The probe's listener method for an event form.
template <typename E>
struct IDEventProbeEntry;
template <typename... A>
struct IDEventProbeEntry<tovanix::IDEvent<A...>>
{
    static constexpr auto kOn = &EventProbe::On<tovanix::IDEvent<A...>, A...>;
};

template <typename E>
Ref<typename E::Listener> IDEventProbeListener(Ref<EventProbe> probe)
{
    return E::template MakeListener<IDEventProbeEntry<E>::kOn>(probe, "On");
}

const bool s_IDEventTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<EventProbe>("GameTests", "EventProbe",
                              [](ambrel::ClassBuilder<EventProbe>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); });
    });

// The forms and the arguments each raise passes.
// The argument-less form the progress and game-centre events use, raised
// safely under its own name.
struct IDEventNoArguments
{
    using Event = tovanix::IDEvent<>;
    static void RaiseOn(Event& e) { e.Raise(); }
    static void RaiseSafeOn(Event& e) { e.RaiseChecked(); }
};
struct IDEventOneArgument
{
    using Event = tovanix::IDEvent<Ref<System::String>>;
    static void RaiseOn(Event& e) { e.Raise(Ref<System::String>(System::String::New("x"))); }
    static void RaiseSafeOn(Event& e) { e.InvokeListenersSafe(Ref<System::String>(System::String::New("x"))); }
};
struct IDEventTwoArguments
{
    using Event = tovanix::IDEvent<Ref<System::String>, int32_t>;
    static void RaiseOn(Event& e) { e.Raise(nullptr, 7); }
    static void RaiseSafeOn(Event& e) { e.InvokeListenersSafe(nullptr, 7); }
};
struct IDEventFloatArgument
{
    using Event = tovanix::IDEvent<Ref<System::String>, float>;
    static void RaiseOn(Event& e) { e.Raise(nullptr, 0.5f); }
    static void RaiseSafeOn(Event& e) { e.InvokeListenersSafe(nullptr, 0.5f); }
};

template <typename Form>
class IDEventTest : public testing::Test
{
protected:
    using Event = typename Form::Event;
    using Listener = typename Event::Listener;

    // Static data: the collector sees the lists, and Ref may live here.
    static inline Event s_Event;
    static inline Ref<Listener> s_Late;

    void SetUp() override
    {
        EnsureGameTestWorld();
        Calls().clear();
        s_Event = Event();
        EventProbe::s_Event = &s_Event;
        m_Holder = NewScriptTestObject("Probes");
        for (int32_t label = 0; label < 4; ++label)
            m_Probes[label] = AddScript<EventProbe>(*m_Holder);
        for (int32_t label = 0; label < 4; ++label)
            Probe(label)->m_Label = label;
        s_Late = ListenerOf(3);
        EventProbe::s_LateListener = &s_Late;
    }
    void TearDown() override
    {
        s_Event = Event();
        s_Late = nullptr;
        if (m_Holder != nullptr && ResolveInstanceID(m_HolderID = m_Holder->GetInstanceID()) != nullptr)
            DestroyScriptTestObject(m_Holder);
    }

    Ref<EventProbe> Probe(int32_t label) { return ScriptOf<EventProbe>(m_Probes[label]); }
    Ref<Listener> ListenerOf(int32_t label) { return IDEventProbeListener<Event>(Probe(label)); }
    void AddABC()
    {
        for (int32_t label = 0; label < 3; ++label)
            s_Event = s_Event + ListenerOf(label);
    }
    std::vector<std::string> Raised()
    {
        Calls().clear();
        Form::RaiseOn(s_Event);
        return Calls();
    }

    GameObject* m_Holder = nullptr;
    InstanceID m_HolderID = 0;
    ::MonoBehaviour* m_Probes[4] = {};
};

using IDEventForms = testing::Types<IDEventNoArguments, IDEventOneArgument, IDEventTwoArguments, IDEventFloatArgument>;
TYPED_TEST_SUITE(IDEventTest, IDEventForms);

using Labels = std::vector<std::string>;

TYPED_TEST(IDEventTest, AddingRemovingAndOrder)
{
    auto& event = TestFixture::s_Event;
    // A raise with no listener creates no list.
    TypeParam::RaiseOn(event);
    EXPECT_EQ(event.m_Listeners.GetObject(), nullptr);
    // Removing from a fresh event leaves an empty list and no listeners.
    event = event - this->ListenerOf(0);
    EXPECT_NE(event.m_Listeners.GetObject(), nullptr);
    EXPECT_FALSE(event.HasListeners());

    // Adding twice calls once; A, B, C run in order.
    event = event + this->ListenerOf(0);
    event = event + this->ListenerOf(0);
    EXPECT_EQ((Labels{"A"}), this->Raised());
    event = event + this->ListenerOf(1);
    event = event + this->ListenerOf(2);
    EXPECT_EQ((Labels{"A", "B", "C"}), this->Raised());
    // Removing one that is not present changes nothing.
    event = event - this->ListenerOf(3);
    EXPECT_EQ((Labels{"A", "B", "C"}), this->Raised());
    event = event - this->ListenerOf(1);
    EXPECT_EQ((Labels{"A", "C"}), this->Raised());
}

TYPED_TEST(IDEventTest, ListenersThatChangeTheListDuringARaise)
{
    struct Case
    {
        int32_t mode;
        Labels first;  // the raise in which B acts
        Labels second; // the raise after it
    };
    const Case cases[] = {
        {EventProbe::kAddLate, {"A", "B", "C", "D"}, {"A", "B", "C", "D"}},
        {EventProbe::kRemoveSelf, {"A", "B"}, {"A", "C"}},
        {EventProbe::kClear, {"A", "B"}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        TestFixture::s_Event = typename TestFixture::Event();
        this->AddABC();
        this->Probe(1)->m_Mode = c.mode;
        EXPECT_EQ(c.first, this->Raised());
        this->Probe(1)->m_Mode = EventProbe::kRecord;
        EXPECT_EQ(c.second, this->Raised());
    }
}

TYPED_TEST(IDEventTest, AThrowStopsRaiseWhileTheSafeRaiseLogsAndGoesOn)
{
    this->AddABC();
    this->Probe(1)->m_Mode = EventProbe::kThrow;
    Calls().clear();
    EXPECT_EQ(RaisedMessage<System::InvalidOperationException>([&] { TypeParam::RaiseOn(TestFixture::s_Event); }),
              "probe failed");
    EXPECT_EQ((Labels{"A", "B"}), Calls());

    ScopedLogCapture log;
    Calls().clear();
    TypeParam::RaiseSafeOn(TestFixture::s_Event);
    EXPECT_EQ((Labels{"A", "B", "C"}), Calls());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("On"), std::string::npos);
    EXPECT_NE(log.Messages()[0].find("EventProbe"), std::string::npos);
    EXPECT_NE(log.Messages()[0].find("probe failed"), std::string::npos);
    EXPECT_TRUE(TestFixture::s_Event.HasListeners()); // no raise removes anyone
}

TYPED_TEST(IDEventTest, TheSafeRaiseSkipsADestroyedTargetAndNamesIt)
{
    this->AddABC();
    // B on another object, which is then destroyed.
    GameObject* other = NewScriptTestObject("Doomed");
    Ref<EventProbe> doomed = ScriptOf<EventProbe>(AddScript<EventProbe>(*other));
    doomed->m_Label = 4;
    TestFixture::s_Event = TestFixture::s_Event + IDEventProbeListener<typename TestFixture::Event>(doomed);
    DestroyScriptTestObject(other);

    ScopedLogCapture log;
    Calls().clear();
    TypeParam::RaiseSafeOn(TestFixture::s_Event);
    EXPECT_EQ((Labels{"A", "B", "C"}), Calls());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_NE(log.Messages()[0].find("On"), std::string::npos);
    EXPECT_NE(log.Messages()[0].find("EventProbe"), std::string::npos);
}

TYPED_TEST(IDEventTest, ACopyTakenBeforeTheFirstAddSeesNothingLater)
{
    typename TestFixture::Event& event = TestFixture::s_Event;
    typename TestFixture::Event early = event;
    event = event + this->ListenerOf(0);
    EXPECT_FALSE(early.HasListeners());
    // Once the list exists, copies share it, and a clear keeps it shared.
    typename TestFixture::Event late = event;
    event = event + this->ListenerOf(1);
    EXPECT_TRUE(late.HasListeners());
    EXPECT_EQ(late.m_Listeners->Count(), 2);
    event.Clear();
    EXPECT_FALSE(late.HasListeners());
    EXPECT_EQ(late.m_Listeners.GetObject(), event.m_Listeners.GetObject());
}
} // namespace
} // namespace GameTests
