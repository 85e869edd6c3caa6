// The script-side front of custom analytics events over the engine's natives:
// how each parameter value is converted, and what reaches the service.
#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Runtime/analytics/RemoteSettingsStore.h"
#include "Runtime/core/Jobs/BackgroundWorker.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/VeltoEngine/Analytics.h"
#include "Scripts/VeltoEngine/AnalyticsApi.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/RemoteSettings.h"
#include "Scripts/VeltoEngine/Vector3.h"
#include "artifacts/generated/common/runtime/Tests/AnalyticsTestSupport.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using VeltoEngine::AnalyticsApi;
using VeltoEngine::AnalyticsParameters;

Ref<System::String> ApiText(const char* text)
{
    return Ref<System::String>(System::String::New(text));
}

// Boxes under the class of exactly T, which is the type the front sees when it picks a conversion.
// The template argument at each call is therefore part of the test.
template <typename T>
Ref<System::Object> Boxed(T value)
{
    return Ref<System::Object>(ambrel::BoxValue(ambrel::ClassOf<T>(), &value));
}

// The front keeps its handler for the process, so one recording service
// stands for the analytics manager from this binary's first send on.
RecordingAnalytics& Service()
{
    // Made on first use and held by pointer without being deleted, so it is still there for
    // whatever refers to it late in the process.
    static RecordingAnalytics* s_Service = NewRecordingAnalytics();
    return *s_Service;
}

// Each test starts with the script world ready, an empty recording and a service result of 0.
class AnalyticsApiTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        // The recorder is shared by all the tests here, so what an earlier test sent or set has to
        // be cleared.
        Service().m_Sent.clear();
        Service().m_Result = 0;
    }

    // A member, so the source is in place before SetUp and stays until the fixture is destroyed
    // after the test body.
    ScopedAnalyticsSource m_Manager{&Service()};
};

// Finds a parameter or records a failure. The reference points into the event, so it must not
// outlive it.
const UserCustomEventValue& Parameter(const UserCustomEvent& event, const char* name)
{
    const UserCustomEventValue* value = event.FindParameter(core::string(name));
    if (value == nullptr)
    {
        // A non-fatal failure: the shared empty value is returned so that the remaining checks
        // still run.
        ADD_FAILURE() << "no parameter " << name;
        static const UserCustomEventValue s_Missing;
        return s_Missing;
    }
    return *value;
}

TEST_F(AnalyticsApiTest, EachValueIsSentAsTheKindOfItsExactType)
{
    // One parameter for each kind of value, each under the name of its type, so that the tables
    // below can look them up.
    Ref<AnalyticsParameters> parameters = New<AnalyticsParameters>();
    parameters->set_Item(ApiText("string"), Ref<System::Object>(ApiText("Stage_21").Get()));
    parameters->set_Item(ApiText("char"), Boxed<char16_t>(u'x'));
    parameters->set_Item(ApiText("sbyte"), Boxed<int8_t>(-5));
    parameters->set_Item(ApiText("byte"), Boxed<uint8_t>(251));
    parameters->set_Item(ApiText("int16"), Boxed<int16_t>(-300));
    parameters->set_Item(ApiText("uint16"), Boxed<uint16_t>(65535));
    parameters->set_Item(ApiText("int32"), Boxed<int32_t>(-70000));
    parameters->set_Item(ApiText("uint32"), Boxed<uint32_t>(4000000000u));
    parameters->set_Item(ApiText("int64"), Boxed<int64_t>(-5000000000ll));
    parameters->set_Item(ApiText("uint64"), Boxed<uint64_t>(std::numeric_limits<uint64_t>::max()));
    parameters->set_Item(ApiText("bool"), Boxed<bool>(true));
    parameters->set_Item(ApiText("single"), Boxed<float>(0.1f));
    // The double is made from the float 0.1f on purpose: it carries the float's error, about
    // 0.10000000149, which must survive.
    parameters->set_Item(ApiText("double"), Boxed<double>(0.1f));
    parameters->set_Item(ApiText("null"), Ref<System::Object>());
    parameters->set_Item(ApiText("enum"), Boxed<VeltoEngine::LogType>(VeltoEngine::LogType::Warning));
    // 42 has no name in the enum, so its number is expected as the text.
    parameters->set_Item(ApiText("unnamedEnum"), Boxed<VeltoEngine::LogType>(static_cast<VeltoEngine::LogType>(42)));

    // A result other than the default shows that the service's answer comes back through the
    // front.
    Service().m_Result = 3;
    EXPECT_EQ(AnalyticsApi::SendEvent(ApiText("LevelCompleted"), parameters), 3);
    // Stops the test if nothing arrived, since the next line indexes the first entry.
    ASSERT_EQ(Service().m_Sent.size(), 1u);
    const UserCustomEvent& event = Service().m_Sent[0].event;
    EXPECT_FALSE(Service().m_Sent[0].byName);
    EXPECT_STREQ(event.GetName().c_str(), "LevelCompleted");
    // One for each set_Item above, the null value included: it is sent as text and not dropped.
    EXPECT_EQ(event.GetParameterCount(), 16u);

    struct IntegerCase
    {
        const char* name;
        UserCustomEventValue::Tag tag;
        int64_t value;
    };
    // Types of up to 16 bits and int32 share the int32 kind. 4000000000 is above the int32 limit
    // of 2147483647 and keeps a kind of its own. The largest uint64 has all bits set, which reads
    // as -1 once stored as int64.
    const IntegerCase integers[] = {
        {"char", UserCustomEventValue::kInt32, 'x'},
        {"sbyte", UserCustomEventValue::kInt32, -5},
        {"byte", UserCustomEventValue::kInt32, 251},
        {"int16", UserCustomEventValue::kInt32, -300},
        {"uint16", UserCustomEventValue::kInt32, 65535},
        {"int32", UserCustomEventValue::kInt32, -70000},
        {"uint32", UserCustomEventValue::kUInt32, 4000000000ll},
        {"int64", UserCustomEventValue::kInt64, -5000000000ll},
        {"uint64", UserCustomEventValue::kInt64, -1},
    };
    for (const IntegerCase& c : integers)
    {
        SCOPED_TRACE(c.name);
        const UserCustomEventValue& value = Parameter(event, c.name);
        EXPECT_EQ(value.tag, c.tag);
        // Reads the member that the tag names. The common type of the branches is int64_t, so
        // 4000000000 stays positive in the comparison.
        const int64_t stored = value.tag == UserCustomEventValue::kInt32    ? value.int32Value
                               : value.tag == UserCustomEventValue::kUInt32 ? value.uint32Value
                                                                            : value.int64Value;
        EXPECT_EQ(stored, c.value);
    }
    EXPECT_EQ(Parameter(event, "bool").tag, UserCustomEventValue::kBool);
    EXPECT_TRUE(Parameter(event, "bool").boolValue);
    // The float is rounded to its 7 significant digits; a double is not.
    EXPECT_EQ(Parameter(event, "single").tag, UserCustomEventValue::kDouble);
    // Exact equality is intended: a plain widening of 0.1f would give about 0.10000000149 and fail
    // here.
    EXPECT_EQ(Parameter(event, "single").doubleValue, 0.1);
    EXPECT_EQ(Parameter(event, "double").doubleValue, static_cast<double>(0.1f));
    struct TextCase
    {
        const char* name;
        const char* text;
    };
    // Null is sent as the word "null", a named enum value as its name and an unnamed one as its
    // number.
    for (const TextCase& c : {TextCase{"string", "Stage_21"}, TextCase{"null", "null"}, TextCase{"enum", "Warning"},
                              TextCase{"unnamedEnum", "42"}})
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parameter(event, c.name).tag, UserCustomEventValue::kString);
        EXPECT_STREQ(Parameter(event, c.name).text.c_str(), c.text);
    }
}

// Checks the rounding of floats to 7 significant digits on the event data itself, then the values
// that the decimal cannot hold through the whole front.
TEST_F(AnalyticsApiTest, FloatsGoThroughTheDecimalConversion)
{
    struct SingleCase
    {
        float value;
        double expected;
    };
    // One third shows the cut at 7 digits: 0.3333333 is expected, not the float's 0.33333334. The
    // last case is 1e-30, while a decimal has at most 28 places, so it becomes 0.
    const SingleCase cases[] = {
        {0.1f, 0.1},
        {-2.5f, -2.5},
        {0.001f, 0.001},
        {1.0f / 3.0f, 0.3333333},
        {123456789.0f, 123456800.0}, // 7 digits, then scaled back up
        {16777217.0f, 16777220.0},   // the float 16777216 as 1677722 tens
        {1e20f, 1e20},               // beyond 64 bits in the decimal
        {1e-30f, 0.0},               // below the decimal's smallest step
    };
    for (const SingleCase& c : cases)
    {
        SCOPED_TRACE(c.value);
        Ref<VeltoEngine::CustomEventData> data = New<VeltoEngine::CustomEventData>(ApiText("Floats"));
        data->AddSingle(ApiText("value"), c.value);
        // Looks at the engine event behind the script object directly, without sending it.
        const UserCustomEvent* event = static_cast<const UserCustomEvent*>(data->m_Ptr);
        EXPECT_EQ(Parameter(*event, "value").doubleValue, c.expected);
        // Comes after the comparison, because the event read above belongs to this data object.
        data->Dispose();
    }

    // Out of the decimal's range: OverflowException, and nothing is sent.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -8e28f})
    {
        // The largest decimal is about 7.92e28, so -8e28 lies just outside the range, while NaN
        // and infinity have no decimal at all.
        SCOPED_TRACE(bad);
        Ref<AnalyticsParameters> parameters = New<AnalyticsParameters>();
        parameters->set_Item(ApiText("value"), Boxed<float>(bad));
        EXPECT_EQ(
            RaisedMessage<System::OverflowException>([&] { AnalyticsApi::SendEvent(ApiText("Floats"), parameters); }),
            "Value was either too large or too small for a Decimal.");
    }
    // The exception comes while the parameters are converted, so not even a partial event may
    // reach the service.
    EXPECT_TRUE(Service().m_Sent.empty());
}

// A boxed decimal is a parameter kind of its own, sent as its double: 15 at
// scale 1 is 1.5, a negative one with the whole 96 bits stays in range.
TEST_F(AnalyticsApiTest, DecimalsAreSentAsTheNearestDouble)
{
    Ref<AnalyticsParameters> parameters = New<AnalyticsParameters>();
    parameters->set_Item(ApiText("half"), Boxed<System::Decimal>(System::Decimal::FromParts(15, 0, 0, false, 1)));
    // Three words of -1 set all 96 bits, which is 79228162514264337593543950335. Scale 28 puts the
    // point after the first digit, and the flag makes it negative: about -7.92.
    parameters->set_Item(ApiText("wide"), Boxed<System::Decimal>(System::Decimal::FromParts(-1, -1, -1, true, 28)));
    EXPECT_EQ(AnalyticsApi::SendEvent(ApiText("Decimals"), parameters), 0);
    ASSERT_EQ(Service().m_Sent.size(), 1u);
    const UserCustomEvent& event = Service().m_Sent[0].event;
    EXPECT_EQ(Parameter(event, "half").doubleValue, 1.5);
    // A double cannot hold all 29 digits, so this compares within a tolerance, while 1.5 above is
    // exact.
    EXPECT_NEAR(Parameter(event, "wide").doubleValue, -7.9228162514264337593543950335, 1e-12);
    // 28 is the largest scale a decimal allows, so 29 must be refused.
    EXPECT_FALSE(
        RaisedMessage<System::ArgumentOutOfRangeException>([] { System::Decimal::FromParts(1, 0, 0, false, 29); })
            .empty());
}

TEST_F(AnalyticsApiTest, NamesDictionariesAndUnsupportedValues)
{
    // No dictionary: by name; an empty one: an event without parameters.
    EXPECT_EQ(AnalyticsApi::SendEvent(ApiText("Started")), 0);
    // A null dictionary counts the same as leaving the argument out.
    EXPECT_EQ(AnalyticsApi::SendEvent(ApiText("Started"), Ref<AnalyticsParameters>()), 0);
    EXPECT_EQ(AnalyticsApi::SendEvent(ApiText("Started"), New<AnalyticsParameters>()), 0);
    ASSERT_EQ(Service().m_Sent.size(), 3u);
    EXPECT_TRUE(Service().m_Sent[0].byName);
    EXPECT_TRUE(Service().m_Sent[1].byName);
    EXPECT_FALSE(Service().m_Sent[2].byName);
    EXPECT_EQ(Service().m_Sent[2].event.GetParameterCount(), 0u);
    // Two calls have to give the same handler object, which shows that it is kept between sends.
    EXPECT_EQ(AnalyticsApi::GetHandler().Get(), AnalyticsApi::GetHandler().Get());
    // Emptied here so that the check at the end covers just the calls that must fail.
    Service().m_Sent.clear();

    // Null and empty names are refused alike. The cast gives both list elements one type, which
    // the loop needs to deduce its list.
    for (const char* name : {static_cast<const char*>(nullptr), ""})
    {
        EXPECT_EQ(RaisedMessage<System::ArgumentException>(
                      [&] { AnalyticsApi::SendEvent(name != nullptr ? ApiText(name) : Ref<System::String>()); }),
                  "Cannot send a custom event without a name.");
    }
    Ref<AnalyticsParameters> parameters = New<AnalyticsParameters>();
    // A struct that is no supported kind; the message has to name its full type.
    parameters->set_Item(ApiText("where"), Boxed<VeltoEngine::Vector3>(VeltoEngine::Vector3{1, 2, 3}));
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { AnalyticsApi::SendEvent(ApiText("Moved"), parameters); }),
              "Invalid analytics parameter type: VeltoEngine.Vector3");
    EXPECT_TRUE(Service().m_Sent.empty());
}

// The plain call goes by name, while the call with a text builds an event with exactly one
// parameter.
TEST_F(AnalyticsApiTest, TheGameFrontSendsByNameAndWithOneText)
{
    EXPECT_EQ(VeltoEngine::Analytics::CustomEvent(ApiText("LevelFirstWin_Stage_21")), 0);
    EXPECT_EQ(
        VeltoEngine::Analytics::CustomEventWithText(ApiText("LevelCompleted"), ApiText("stage"), ApiText("Stage_21")),
        0);
    ASSERT_EQ(Service().m_Sent.size(), 2u);
    EXPECT_TRUE(Service().m_Sent[0].byName);
    EXPECT_STREQ(Service().m_Sent[0].event.GetName().c_str(), "LevelFirstWin_Stage_21");
    const UserCustomEvent& completed = Service().m_Sent[1].event;
    EXPECT_STREQ(completed.GetName().c_str(), "LevelCompleted");
    EXPECT_EQ(completed.GetParameterCount(), 1u);
    EXPECT_STREQ(Parameter(completed, "stage").text.c_str(), "Stage_21");
}
} // namespace

// A fetch of remote settings tells the scripts through the engine's call by
// name: the subscribers run on the main thread in the order they were added,
// and one that throws is logged by the engine's invocation.
TEST_F(AnalyticsApiTest, RemoteSettingsUpdatesReachTheScriptSubscribersInOrder)
{
    using VeltoEngine::RemoteSettings;
    using VeltoEngine::Connect::ConfigListenerRegistry;
    using VeltoEngine::Connect::RemoteSettingsStore;
    // A reference to the static subscriber list, so assignments below change what the engine's
    // call sees. It is shared by the whole process, hence the reset before and after.
    Ref<RemoteSettings::UpdateCallback>& updated = Statics<RemoteSettings>().updated;
    updated = Ref<RemoteSettings::UpdateCallback>();
    // Nobody listens: nothing happens.
    RemoteSettings::CallOnUpdate();

    StartJobSystem();
    ConfigListenerRegistry registry;
    RemoteSettingsStore store;
    store.Listen(&registry);
    // Plays one settings fetch: the dispatch happens on a worker thread, and the subscribers are
    // then called from the completions run on this thread.
    const auto deliver = [&registry]
    {
        std::thread worker([&registry] { registry.Dispatch(core::string("{\"prefs\":{\"lives\":3}}")); });
        // The worker has to finish first, so that its completion is queued when the completions
        // are run.
        worker.join();
        BackgroundWorkerInstance()->RunCompletions();
    };
    std::vector<int> order;
    updated = System::Delegate::Combine(RemoteSettings::UpdateCallback::FromLambda([&order] { order.push_back(1); }),
                                        RemoteSettings::UpdateCallback::FromLambda([&order] { order.push_back(2); }));
    deliver();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // Puts the throwing subscriber in front of the two that record, so an empty order shows that
    // neither was reached.
    updated = System::Delegate::Combine(
        RemoteSettings::UpdateCallback::FromLambda(
            [] { ambrel::RaiseCorlibException("System", "InvalidOperationException", "no settings today"); }),
        updated);
    order.clear();
    // Starts after the first delivery, so the text searched below comes from the failing one.
    ScopedLogCapture log;
    deliver();
    EXPECT_TRUE(order.empty()) << "the call ends at the subscriber that threw";
    EXPECT_NE(log.ConsoleText().find("no settings today"), std::string::npos);

    // The store and the registry are locals, so they are detached before either goes out of scope.
    store.Unlisten(&registry);
    StopJobSystem();
    // The recording lambdas refer to the local vector, so they must not stay subscribed after the
    // test returns.
    updated = Ref<RemoteSettings::UpdateCallback>();
}
