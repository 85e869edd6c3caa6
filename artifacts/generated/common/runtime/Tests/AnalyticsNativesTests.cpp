// The custom-event and analytics-handler natives, called through their
// script-side declarations on wrappers of the engine assembly's classes.
#include <cstdint>
#include <functional>
#include <limits>

#include "Scripts/VeltoEngine/AnalyticsApi.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"
#include "artifacts/generated/common/runtime/Tests/AnalyticsTestSupport.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using VeltoEngine::CustomEventData;
using VeltoEngine::VeltoAnalyticsHandler;

// Hands back a raw pointer, which the natives take as it is. The script-side constructor and
// methods take a Ref, so callers wrap the result there.
System::String* ScriptText(const char* text)
{
    return System::String::New(text);
}

// Each of these names a native by its class, method and parameter types, and the template argument
// gives the shape it is called with. The first argument is the wrapper itself, because the natives
// are instance methods. The adds return an int32_t that the tests compare with 1 (stored) or 0
// (refused).
InternalCall<void(System::Object*, System::String*)>
    s_CreateEvent("VeltoEngine.Analytics.CustomEventData::InternalCreate(System.String)");
InternalCall<void(System::Object*)> s_DestroyEvent("VeltoEngine.Analytics.CustomEventData::InternalDestroy()");
InternalCall<int32_t(System::Object*, System::String*, System::String*)>
    s_AddString("VeltoEngine.Analytics.CustomEventData::AddString(System.String,System.String)");
// The flag is passed as int32_t although the signature says System.Boolean, so a test can hand
// over a value other than 0 and 1.
InternalCall<int32_t(System::Object*, System::String*, int32_t)>
    s_AddBool("VeltoEngine.Analytics.CustomEventData::AddBool(System.String,System.Boolean)");
InternalCall<int32_t(System::Object*, System::String*, char16_t)>
    s_AddChar("VeltoEngine.Analytics.CustomEventData::AddChar(System.String,System.Char)");
InternalCall<int32_t(System::Object*, System::String*, uint8_t)>
    s_AddByte("VeltoEngine.Analytics.CustomEventData::AddByte(System.String,System.Byte)");
InternalCall<int32_t(System::Object*, System::String*, int8_t)>
    s_AddSByte("VeltoEngine.Analytics.CustomEventData::AddSByte(System.String,System.SByte)");
InternalCall<int32_t(System::Object*, System::String*, int16_t)>
    s_AddInt16("VeltoEngine.Analytics.CustomEventData::AddInt16(System.String,System.Int16)");
InternalCall<int32_t(System::Object*, System::String*, uint16_t)>
    s_AddUInt16("VeltoEngine.Analytics.CustomEventData::AddUInt16(System.String,System.UInt16)");
InternalCall<int32_t(System::Object*, System::String*, int32_t)>
    s_AddInt32("VeltoEngine.Analytics.CustomEventData::AddInt32(System.String,System.Int32)");
InternalCall<int32_t(System::Object*, System::String*, uint32_t)>
    s_AddUInt32("VeltoEngine.Analytics.CustomEventData::AddUInt32(System.String,System.UInt32)");
InternalCall<int32_t(System::Object*, System::String*, int64_t)>
    s_AddInt64("VeltoEngine.Analytics.CustomEventData::AddInt64(System.String,System.Int64)");
InternalCall<int32_t(System::Object*, System::String*, uint64_t)>
    s_AddUInt64("VeltoEngine.Analytics.CustomEventData::AddUInt64(System.String,System.UInt64)");
InternalCall<int32_t(System::Object*, System::String*, double)>
    s_AddDouble("VeltoEngine.Analytics.CustomEventData::AddDouble(System.String,System.Double)");
InternalCall<void(System::Object*)> s_CreateHandler("VeltoEngine.Analytics.VeltoAnalyticsHandler::InternalCreate()");
InternalCall<void(System::Object*)> s_DestroyHandler("VeltoEngine.Analytics.VeltoAnalyticsHandler::InternalDestroy()");
InternalCall<int32_t(System::Object*, System::String*)>
    s_SendName("VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEventName(System.String)");
// The second argument is the event's wrapper, not the native event, so the native has to deal with
// a wrapper whose event is already gone.
InternalCall<int32_t(System::Object*, System::Object*)>
    s_SendEvent("VeltoEngine.Analytics.VeltoAnalyticsHandler::SendCustomEvent(VeltoEngine.Analytics.CustomEventData)");

// The pointer is borrowed: the wrapper owns the event, and destroying it clears the field. Callers
// therefore read it again through this function instead of keeping it.
UserCustomEvent* EventOf(const Ref<CustomEventData>& data)
{
    return static_cast<UserCustomEvent*>(NativeHandleOf(data.Get()));
}

// A fresh wrapper with its native event, made by the script constructor.
Ref<CustomEventData> NewEvent(const char* name)
{
    Ref<CustomEventData> data = New<CustomEventData>(Ref<System::String>(ScriptText(name)));
    // An EXPECT and not an ASSERT, since ASSERT macros return without a value and compile only in
    // functions returning void.
    EXPECT_NE(EventOf(data), nullptr);
    return data;
}

class AnalyticsNativesTest : public testing::Test
{
protected:
    // Runs before every test of the fixture, so a test can use the natives and create wrappers
    // from its first line.
    void SetUp() override { EnsureIcallWorld(); }
};

// One row of the table below. The adds differ in their value type, so each is wrapped in a
// function of wrapper and key alone, with its value fixed inside.
struct AddCase
{
    const char* name;
    std::function<int32_t(System::Object*, System::String*)> add;
    // Also picks which field of the stored value the test compares with number.
    UserCustomEventValue::Tag tag;
    int64_t number; // the stored integer (tags 0, 1, 2, 4), sign-extended
    // Bytes of the value alone; the test adds the key's length.
    size_t valueSize;
};

TEST_F(AnalyticsNativesTest, EachAddStoresItsTagValueAndSize)
{
    constexpr uint64_t kMaxUInt64 = std::numeric_limits<uint64_t>::max();
    // The values sit at the ends of their ranges to expose a wrong widening: 255 and 65535 must
    // not turn negative, -128 and -32768 must stay negative. 0xFFFFFFFF is written as a 64-bit
    // literal so that number holds 4294967295 and not -1. The 7 given to AddBool must come back as
    // plain true, in one byte.
    const AddCase cases[] = {
        {"AddChar", [](System::Object* s, System::String* k) { return s_AddChar(s, k, u'\x263A'); },
         UserCustomEventValue::kInt32, 0x263A, 4},
        {"AddByte", [](System::Object* s, System::String* k) { return s_AddByte(s, k, 255); },
         UserCustomEventValue::kInt32, 255, 4},
        {"AddSByte", [](System::Object* s, System::String* k) { return s_AddSByte(s, k, -128); },
         UserCustomEventValue::kInt32, -128, 4},
        {"AddInt16", [](System::Object* s, System::String* k) { return s_AddInt16(s, k, -32768); },
         UserCustomEventValue::kInt32, -32768, 4},
        {"AddUInt16", [](System::Object* s, System::String* k) { return s_AddUInt16(s, k, 65535); },
         UserCustomEventValue::kInt32, 65535, 4},
        {"AddInt32", [](System::Object* s, System::String* k) { return s_AddInt32(s, k, -7); },
         UserCustomEventValue::kInt32, -7, 4},
        {"AddUInt32", [](System::Object* s, System::String* k) { return s_AddUInt32(s, k, 0xFFFFFFFFu); },
         UserCustomEventValue::kUInt32, 0xFFFFFFFFll, 4},
        {"AddInt64",
         [](System::Object* s, System::String* k) { return s_AddInt64(s, k, std::numeric_limits<int64_t>::min()); },
         UserCustomEventValue::kInt64, std::numeric_limits<int64_t>::min(), 8},
        // Above the signed range: the same 64 bits, read back as -1.
        {"AddUInt64", [](System::Object* s, System::String* k) { return s_AddUInt64(s, k, kMaxUInt64); },
         UserCustomEventValue::kInt64, -1, 8},
        {"AddBool", [](System::Object* s, System::String* k) { return s_AddBool(s, k, 7); },
         UserCustomEventValue::kBool, 1, 1},
    };
    for (const AddCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new event for each row: they all use the key "key", which a shared event would refuse
        // the second time, and its size would keep growing.
        Ref<CustomEventData> data = NewEvent("Level");
        EXPECT_EQ(c.add(data.Get(), ScriptText("key")), 1);
        const UserCustomEventValue* value = EventOf(data)->FindParameter(core::string("key"));
        // Stops the test here, because the lines below read through the pointer.
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->tag, c.tag);
        switch (c.tag)
        {
        case UserCustomEventValue::kInt32:
            EXPECT_EQ(value->int32Value, c.number);
            break;
        case UserCustomEventValue::kUInt32:
            // Both sides are unsigned here, so 4294967295 is compared without a sign conversion.
            EXPECT_EQ(value->uint32Value, static_cast<uint64_t>(c.number));
            break;
        case UserCustomEventValue::kInt64:
            EXPECT_EQ(value->int64Value, c.number);
            break;
        // Only the AddBool row gets here. A row with a tag not listed above would be compared as a
        // bool too, so it needs a case of its own.
        default:
            EXPECT_EQ(value->boolValue, c.number != 0);
        }
        // The 3 is the length of "key". The event's own name is not counted: an Int64 gives 3 + 8
        // = 11, a bool 3 + 1 = 4.
        EXPECT_EQ(EventOf(data)->GetByteSize(), 3 + c.valueSize);
    }

    // Double and string do not fit the table's integer column. They share one event, which also
    // shows that the sizes of several parameters add up.
    Ref<CustomEventData> data = NewEvent("Level");
    EXPECT_EQ(s_AddDouble(data.Get(), ScriptText("ratio"), 0.1), 1);
    EXPECT_EQ(s_AddString(data.Get(), ScriptText("stage"), ScriptText("Stage_21")), 1);
    // Both lookups come after both adds, so neither pointer has to outlast an insertion.
    const UserCustomEventValue* ratio = EventOf(data)->FindParameter(core::string("ratio"));
    const UserCustomEventValue* stage = EventOf(data)->FindParameter(core::string("stage"));
    ASSERT_TRUE(ratio != nullptr && stage != nullptr);
    EXPECT_EQ(ratio->tag, UserCustomEventValue::kDouble);
    // Exact comparison is right because the value is only stored, never computed with; a detour
    // through float would change 0.1.
    EXPECT_EQ(ratio->doubleValue, 0.1);
    EXPECT_EQ(stage->tag, UserCustomEventValue::kString);
    EXPECT_STREQ(stage->text.c_str(), "Stage_21");
    // Key length plus value for each: "ratio" with an eight-byte double, then "stage" with the
    // eight characters of "Stage_21", 26 in all. No terminator is counted.
    EXPECT_EQ(EventOf(data)->GetByteSize(), (5u + 8u) + (5u + 8u));
    EXPECT_STREQ(EventOf(data)->GetName().c_str(), "Level");
}

// A repeated key answers 0 and raises nothing. The first value wins, whether the later add has the
// same kind or another.
TEST_F(AnalyticsNativesTest, ATakenNameIsRefusedWhateverTheKindAndChangesNothing)
{
    Ref<CustomEventData> data = NewEvent("Level");
    EXPECT_EQ(s_AddInt32(data.Get(), ScriptText("wave"), 3), 1);
    EXPECT_EQ(s_AddInt32(data.Get(), ScriptText("wave"), 4), 0);
    EXPECT_EQ(s_AddString(data.Get(), ScriptText("wave"), ScriptText("five")), 0);
    const UserCustomEventValue* wave = EventOf(data)->FindParameter(core::string("wave"));
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->tag, UserCustomEventValue::kInt32);
    EXPECT_EQ(wave->int32Value, 3);
    EXPECT_EQ(EventOf(data)->GetParameterCount(), 1u);
    // "wave" is four bytes and its int32 four more; the refused "five" leaves no trace in the
    // size.
    EXPECT_EQ(EventOf(data)->GetByteSize(), 4u + 4u);
}

TEST_F(AnalyticsNativesTest, AddsToADestroyedOrMissingEventRaiseAndDestroyingTwiceIsHarmless)
{
    Ref<CustomEventData> data = NewEvent("Level");
    s_DestroyEvent(data.Get());
    EXPECT_EQ(data->m_Ptr, nullptr);
    // The field is clear, so the second call frees nothing (the sanitizer
    // build would stop at a second free).
    s_DestroyEvent(data.Get());
    // Destroying accepts a missing wrapper quietly, while the adds below raise for one.
    s_DestroyEvent(nullptr);

    // An emptied wrapper and a null one must give the same exception and text. The casts give both
    // list elements one type.
    for (System::Object* self : {static_cast<System::Object*>(data.Get()), static_cast<System::Object*>(nullptr)})
    {
        EXPECT_EQ(
            RaisedMessage<System::NullReferenceException>([&] { s_AddString(self, ScriptText("k"), ScriptText("v")); }),
            "UserCustomEvent has already been destroyed");
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_AddUInt64(self, ScriptText("k"), 1); }),
                  "UserCustomEvent has already been destroyed");
        // The key is null as well, yet the message is about the event, so the event is checked
        // before the key.
        EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_AddBool(self, nullptr, 1); }),
                  "UserCustomEvent has already been destroyed");
    }
    // The script-side object after Dispose.
    Ref<CustomEventData> disposed = NewEvent("Level");
    // Dispose must leave the same state as the direct destroy call, so the script-side add ends in
    // the same exception.
    disposed->Dispose();
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>(
                  [&] { disposed->AddInt32(Ref<System::String>(ScriptText("k")), 1); }),
              "UserCustomEvent has already been destroyed");
}

TEST_F(AnalyticsNativesTest, WithoutAnAnalyticsManagerTheHandlerStaysEmptyAndSendsAnswerOne)
{
    // Installed before the handler is made, because the handler takes its analytics object at
    // creation. The previous source returns when the test ends.
    ScopedAnalyticsSource noManager(nullptr);
    Ref<VeltoAnalyticsHandler> handler = New<VeltoAnalyticsHandler>();
    EXPECT_EQ(handler->m_Ptr, nullptr);
    Ref<CustomEventData> data = NewEvent("Level");

    // An empty handler and a null one both answer 1 and raise nothing, provided the argument is
    // valid.
    EXPECT_EQ(s_SendName(handler.Get(), ScriptText("Level")), 1);
    EXPECT_EQ(s_SendEvent(handler.Get(), data.Get()), 1);
    EXPECT_EQ(s_SendName(nullptr, ScriptText("Level")), 1);
    EXPECT_EQ(s_SendEvent(nullptr, data.Get()), 1);
    // The arguments are checked before the handler.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_SendName(handler.Get(), nullptr); }),
              "customEventName is null");
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_SendEvent(handler.Get(), nullptr); }),
              "UserCustomEvent is null");
    // A wrapper whose event was disposed is reported exactly like a null event, even when the
    // handler is null too.
    data->Dispose();
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_SendEvent(nullptr, data.Get()); }),
              "UserCustomEvent is null");
    // Nothing to release.
    s_DestroyHandler(handler.Get());
    EXPECT_EQ(handler->m_Ptr, nullptr);
}

TEST_F(AnalyticsNativesTest, AHandlerHoldsOneReferenceAndSendsThroughTheService)
{
    RecordingAnalytics* analytics = NewRecordingAnalytics(); // the manager's reference
    // The counter is static and lives on between tests, so the checks compare with its value at
    // this point and not with zero.
    const int destroyedBefore = RecordingAnalytics::s_Destroyed;
    // The guard keeps a bare pointer and adds no reference, so the count of 2 below is the one
    // from creation plus the handler's.
    ScopedAnalyticsSource manager(analytics);
    Ref<VeltoAnalyticsHandler> handler = New<VeltoAnalyticsHandler>();
    EXPECT_EQ(handler->m_Ptr, analytics);
    EXPECT_EQ(analytics->GetRefCount(), 2);
    // Created again, the handler gives back the reference it held.
    s_CreateHandler(handler.Get());
    // Still 2: without giving back the old reference, the second creation would leave 3.
    EXPECT_EQ(analytics->GetRefCount(), 2);
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([] { s_CreateHandler(nullptr); }), "");

    // Result codes pass through unchanged: 0 queued, 2 disabled, limits.
    analytics->m_Result = 5;
    EXPECT_EQ(s_SendName(handler.Get(), ScriptText("LevelFirstWin_Stage_21")), 5);
    Ref<CustomEventData> data = NewEvent("LevelCompleted");
    s_AddString(data.Get(), ScriptText("stage"), ScriptText("Stage_21"));
    analytics->m_Result = 0;
    EXPECT_EQ(s_SendEvent(handler.Get(), data.Get()), 0);
    // Guards the indexing below. The recorder keeps copies in call order, the name send first,
    // then the event send.
    ASSERT_EQ(analytics->m_Sent.size(), 2u);
    EXPECT_TRUE(analytics->m_Sent[0].byName);
    EXPECT_STREQ(analytics->m_Sent[0].event.GetName().c_str(), "LevelFirstWin_Stage_21");
    EXPECT_FALSE(analytics->m_Sent[1].byName);
    EXPECT_STREQ(analytics->m_Sent[1].event.GetName().c_str(), "LevelCompleted");
    // The recorded copy has just "stage"; adding "wave" to the wrapper's event afterwards does not
    // reach it.
    EXPECT_EQ(analytics->m_Sent[1].event.GetParameterCount(), 1u);
    // The wrapper keeps its event after the send.
    EXPECT_EQ(s_AddInt32(data.Get(), ScriptText("wave"), 9), 1);

    // Destroying twice gives back one reference.
    s_DestroyHandler(handler.Get());
    EXPECT_EQ(handler->m_Ptr, nullptr);
    s_DestroyHandler(handler.Get());
    // The first destroy takes the count from 2 to 1 and clears the field, so the second finds
    // nothing to release.
    EXPECT_EQ(analytics->GetRefCount(), 1);
    // The source is still installed here, so the 1 comes from the handler's empty field: a send
    // does not fetch the analytics object again.
    EXPECT_EQ(s_SendName(handler.Get(), ScriptText("Late")), 1);
    EXPECT_EQ(RecordingAnalytics::s_Destroyed, destroyedBefore);

    // The last reference, a handler's, destroys the object.
    Ref<VeltoAnalyticsHandler> last = New<VeltoAnalyticsHandler>();
    analytics->Release();
    EXPECT_EQ(RecordingAnalytics::s_Destroyed, destroyedBefore);
    last->Dispose();
    // Reads the static counter and not the object, which no longer exists. The source still holds
    // its address until the guard ends, so no handler may be created from here on.
    EXPECT_EQ(RecordingAnalytics::s_Destroyed, destroyedBefore + 1);
}
} // namespace
