/*
 * Tests that plug-ins find engine interfaces through a registry keyed by identifier, and that
 * device events, render events and VR device descriptors pass correctly between the engine and the
 * callbacks they register. The callbacks are plain functions without a context argument, so they
 * record into file-level variables that must be cleared before a test reads them. The base fixture
 * runs the runtime init callbacks before a test and the cleanup callbacks after it, and the
 * registry is used only in between. A typical test looks up an interface or adds a callback
 * record, fires an event and compares what was recorded.
 */
#include "Runtime/services/PluginInterfaceRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/PluginCallbackList.h"
#include "Runtime/services/VRDeviceRegistration.h"

namespace
{
// Event codes in order of arrival. It outlives a single test, so SetUp empties it.
std::vector<int> g_PluginEvents;

void PluginEventRecorder(int32_t event)
{
    g_PluginEvents.push_back(event);
}

class PluginInterfaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_PluginEvents.clear();
        RunRuntimeInitCallbacks();
    }
    void TearDown() override
    {
        // A test may have made a device on its own stack the current one. That object is gone once
        // the test body ends, so both pointers are dropped before the cleanup callbacks run.
        SetCurrentGfxDevice(nullptr);
        SetUnderlyingGfxDevice(nullptr);
        // Tests leave registrations behind, in one case 64 of them. Emptying the list lets the
        // next test start with its own callbacks only.
        GetEngineCallbacks().GfxDeviceEvent.Clear();
        RunRuntimeCleanupCallbacks();
    }
};

TEST_F(PluginInterfaceTest, TheFirstInterfaceUnderAnIdentifierStaysAndBothLookupsFindIt)
{
    PluginInterfaceRegistry& registry = *GetPluginInterfaceRegistry();
    int first = 0;
    int second = 0;
    const PluginInterfaceGUID guid = {0x1122334455667788ull, 0x99AABBCCDDEEFF00ull};
    registry.RegisterInterface(&guid, &first);
    // Uses the split form on purpose: both forms must share one table, so this counts as a
    // duplicate of the entry above and &second is dropped.
    registry.RegisterInterfaceSplit(guid.high, guid.low, &second);
    EXPECT_EQ(registry.GetInterface(&guid), &first);
    EXPECT_EQ(registry.GetInterfaceSplit(guid.high, guid.low), &first);
    // Halves compare separately: swapping them names another interface.
    EXPECT_EQ(registry.GetInterfaceSplit(guid.low, guid.high), nullptr);

    // The literal halves pin the identifier's value. A lookup through kPluginGraphicsInterfaceGUID
    // would still pass if the constant itself changed.
    const auto* graphics =
        static_cast<PluginGraphicsInterface*>(registry.GetInterfaceSplit(0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull));
    ASSERT_NE(graphics, nullptr);
    EXPECT_EQ(graphics->GetRenderer(), 4);
}

TEST_F(PluginInterfaceTest, DeviceEventsSetTheRendererOnInitialiseAndReachEveryRegistration)
{
    const auto* graphics = static_cast<PluginGraphicsInterface*>(
        GetPluginInterfaceRegistry()->GetInterface(&kPluginGraphicsInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    graphics->RegisterDeviceEventCallback(&PluginEventRecorder);
    graphics->RegisterDeviceEventCallback(&PluginEventRecorder);
    // The arguments are the device, the renderer and the event code. A function registered twice
    // is held twice, so this one event appends 0 two times.
    InvokeGraphicsDeviceEvent(nullptr, 16, 0);
    EXPECT_EQ(graphics->GetRenderer(), 16);
    EXPECT_EQ(g_PluginEvents, (std::vector<int>{0, 0}));

    // Takes away one of the two registrations, not both, so the next event adds a single 1.
    graphics->UnregisterDeviceEventCallback(&PluginEventRecorder);
    InvokeGraphicsDeviceEvent(nullptr, 11, 1);
    EXPECT_EQ(graphics->GetRenderer(), 16); // only an initialise event changes it
    EXPECT_EQ(g_PluginEvents, (std::vector<int>{0, 0, 1}));
}

TEST_F(PluginInterfaceTest, TheSixtyFifthDeviceEventCallbackIsRefused)
{
    const auto* graphics = static_cast<PluginGraphicsInterface*>(
        GetPluginInterfaceRegistry()->GetInterface(&kPluginGraphicsInterfaceGUID));
    ASSERT_NE(graphics, nullptr);
    ScopedLogCapture log;
    // One pass more than the list holds: passes 0 to 63 fill it, and pass 64 logs the only error
    // and adds nothing. The event sent afterwards is therefore heard 64 times.
    for (int i = 0; i < 65; ++i)
        graphics->RegisterDeviceEventCallback(&PluginEventRecorder);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Callback registration failed. Increase kMaxCallback."), std::string::npos);
    InvokeGraphicsDeviceEvent(nullptr, 8, 0);
    EXPECT_EQ(g_PluginEvents.size(), 64u);
}

// One device event as a callback record hears it. The graphics interface's callbacks get the event
// code alone, while a record is also given the device and the renderer.
struct PluginDeviceEventCall
{
    void* device;
    int32_t renderer;
    int32_t event;
};
std::vector<PluginDeviceEventCall> g_PluginDeviceCalls;
// Counted apart from g_PluginDeviceCalls, so that the size test in the callback below sees only
// its own calls.
int g_PluginLateCalls = 0;

void PluginLateRecord(void*, int32_t, int32_t)
{
    ++g_PluginLateCalls;
}

// Adds another record while the list is being walked.
void PluginRecordThatAddsAnother(void* device, int32_t renderer, int32_t event)
{
    g_PluginDeviceCalls.push_back({device, renderer, event});
    // The call has just been recorded, so the size is 1 on the first call only. Without this test
    // every further event would add one more record.
    if (g_PluginDeviceCalls.size() == 1)
    {
        PluginCallbackRecord late;
        late.deviceEvent = &PluginLateRecord;
        AddPluginCallbackRecord(late);
    }
}

// Reports a negative count and no list, to show that a plug-in's return value is passed on as it
// is and not clamped to zero.
int32_t PluginNegativeDefinitions(PluginAudioEffectDefinition*** definitions)
{
    *definitions = nullptr;
    return -1;
}

TEST_F(PluginInterfaceTest, RecordsHearDeviceEventsIncludingOnesAddedMeanwhile)
{
    g_PluginDeviceCalls.clear();
    g_PluginLateCalls = 0;
    int device = 0;
    EXPECT_EQ(GetPluginCount(), 0u);
    PluginAudioEffectDefinition** definitions = nullptr;
    EXPECT_EQ(GetPluginAudioEffectDefinitions(0, &definitions), 0);

    PluginCallbackRecord record;
    record.deviceEvent = &PluginRecordThatAddsAnother;
    record.audioEffectDefinitions = &PluginNegativeDefinitions;
    ASSERT_TRUE(AddPluginCallbackRecord(record));
    // Record 0 adds record 1 during its own call, and record 1 must still hear this same event. A
    // walk that fixed its end beforehand would leave g_PluginLateCalls at 0.
    InvokeGraphicsDeviceEvent(&device, 16, 0);
    ASSERT_EQ(g_PluginDeviceCalls.size(), 1u);
    EXPECT_EQ(g_PluginDeviceCalls[0].device, &device);
    EXPECT_EQ(g_PluginDeviceCalls[0].renderer, 16);
    EXPECT_EQ(g_PluginDeviceCalls[0].event, 0);
    EXPECT_EQ(g_PluginLateCalls, 1);
    EXPECT_EQ(GetPluginCount(), 2u);
    // Index 0 has the callback and gives its -1. Index 1 is the late record, which set deviceEvent
    // only, and index 2 is past the end; both give 0.
    EXPECT_EQ(GetPluginAudioEffectDefinitions(0, &definitions), -1);
    EXPECT_EQ(GetPluginAudioEffectDefinitions(1, &definitions), 0);
    EXPECT_EQ(GetPluginAudioEffectDefinitions(2, &definitions), 0);
}

std::vector<int32_t> g_PluginRenderEvents;

void PluginRenderRecorder(int32_t eventID)
{
    g_PluginRenderEvents.push_back(eventID);
}

TEST_F(PluginInterfaceTest, RenderEventsRunOnlyWithADeviceAndInsideItsPluginBrackets)
{
    g_PluginRenderEvents.clear();
    PluginCallbackRecord record;
    record.renderEvent = &PluginRenderRecorder;
    ASSERT_TRUE(AddPluginCallbackRecord(record));
    // No device is set yet, so the event is dropped and not queued: the final list holds a single
    // 7, from the later call.
    InvokePluginRenderEvent(7);
    EXPECT_TRUE(g_PluginRenderEvents.empty());

    RecordingGfxDevice device;
    SetCurrentGfxDevice(&device);
    SetUnderlyingGfxDevice(&device);
    InvokePluginRenderEvent(7);
    // Through the device as well: it brackets the plug-ins once.
    device.IssuePluginEvent(9);
    // Two events with two calls of each bracket make one pair per event. If IssuePluginEvent added
    // a pair of its own around the shared path, the counts would be 3.
    EXPECT_EQ(g_PluginRenderEvents, (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(device.CallsOf(RecordingGfxDevice::kSlot_BeforePluginEvent).size(), 2u);
    EXPECT_EQ(device.CallsOf(RecordingGfxDevice::kSlot_AfterPluginEvent).size(), 2u);
}

// Does without the fixture, so no init callbacks have run for this test and the record has no list
// to go into.
TEST(PluginCallbackListTest, RecordsAreRefusedOutsideTheRuntime)
{
    ScopedLogCapture log;
    EXPECT_FALSE(AddPluginCallbackRecord(PluginCallbackRecord()));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("AddPluginCallbackRecord"), std::string::npos);
}

// ---- VR devices ----

class PluginVRInterfaceTest : public PluginInterfaceTest
{
protected:
    void SetUp() override
    {
        PluginInterfaceTest::SetUp();
        EnsureObjectModelForTests();
        m_Settings = static_cast<BuildSettings*>(
            Object::Produce(BuildSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Settings->m_EnabledVRDevices.PushBack(core::string("Oculus"));
        m_Settings->m_EnabledVRDevices.PushBack(core::string("daydream"));
        // Registration checks names against the settings found in this slot, so they must be in
        // place before a test registers a device.
        SetManagerInTable(kBuildSettingsSlot, m_Settings);
        m_VR = static_cast<const PluginVRInterface*>(
            GetPluginInterfaceRegistry()->GetInterfaceSplit(0x3C1FEEFF22F14E65ull, 0x80CCBA4F19682DF3ull));
    }
    void TearDown() override
    {
        // Undoes SetUp backwards. The settings leave the table before they are destroyed, so the
        // slot never holds a dead object, and the base cleanup comes last.
        ClearVRDeviceDescriptors();
        SetManagerInTable(kBuildSettingsSlot, nullptr);
        DestroyObject(m_Settings);
        PluginInterfaceTest::TearDown();
    }
    // A descriptor named `name`, its other bytes a pattern from `seed`.
    static std::vector<uint8_t> Descriptor(const char* name, uint8_t seed)
    {
        std::vector<uint8_t> bytes(kVRDeviceDescriptorSize);
        // With seed 1 the bytes start 1, 8, 15. Descriptors with different seeds differ in every
        // pattern byte, so a full compare shows which one was kept.
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(seed + i * 7);
        // The + 1 copies the terminator too; without it the pattern bytes that follow would read
        // as part of the name.
        std::memcpy(bytes.data(), name, std::strlen(name) + 1);
        return bytes;
    }

    BuildSettings* m_Settings = nullptr;
    const PluginVRInterface* m_VR = nullptr;
};

TEST_F(PluginVRInterfaceTest, EnabledDevicesAreKeptOncePerNameWhateverTheirCase)
{
    ASSERT_NE(m_VR, nullptr) << "registered under its identifier at start-up";
    const std::vector<uint8_t> first = Descriptor("oculus", 1);
    const std::vector<uint8_t> other = Descriptor("Daydream", 2);
    const std::vector<uint8_t> again = Descriptor("OCULUS", 3);
    // The list goes from {oculus} to {oculus, Daydream}, with cardboard ignored, and then to
    // {Daydream, OCULUS}.
    m_VR->RegisterDevice(first.data());
    m_VR->RegisterDevice(Descriptor("cardboard", 4).data()); // not enabled
    m_VR->RegisterDevice(other.data());
    m_VR->RegisterDevice(again.data());
    ASSERT_EQ(VRDeviceDescriptorCount(), 2u);
    // The second "oculus" replaced the first at the end, all 1216 bytes.
    EXPECT_EQ(0, std::memcmp(VRDeviceDescriptorAt(0), other.data(), kVRDeviceDescriptorSize));
    EXPECT_EQ(0, std::memcmp(VRDeviceDescriptorAt(1), again.data(), kVRDeviceDescriptorSize));

    // A name that runs through the whole block is not read past it.
    std::vector<uint8_t> unterminated(kVRDeviceDescriptorSize, 'a');
    // Enables the same full-length name, so that the refusal can only come from the missing
    // terminator and not from the name being absent from the list.
    m_Settings->m_EnabledVRDevices.PushBack(core::string(std::string(kVRDeviceDescriptorSize, 'a').c_str()));
    m_VR->RegisterDevice(unterminated.data());
    EXPECT_EQ(VRDeviceDescriptorCount(), 2u);
    m_VR->RegisterDevice(nullptr);
    EXPECT_EQ(VRDeviceDescriptorCount(), 2u);

    EXPECT_EQ(m_VR->DeviceQuery(), 0u) << "no VR device is active";
}
} // namespace
