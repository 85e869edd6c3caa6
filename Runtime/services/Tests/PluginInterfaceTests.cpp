#include "Runtime/services/PluginInterfaceRegistry.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/services/PluginCallbackList.h"

namespace
{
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
        SetCurrentGfxDevice(nullptr);
        SetUnderlyingGfxDevice(nullptr);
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
    registry.RegisterInterfaceSplit(guid.high, guid.low, &second);
    EXPECT_EQ(registry.GetInterface(&guid), &first);
    EXPECT_EQ(registry.GetInterfaceSplit(guid.high, guid.low), &first);
    // Halves compare separately: swapping them names another interface.
    EXPECT_EQ(registry.GetInterfaceSplit(guid.low, guid.high), nullptr);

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
    InvokeGraphicsDeviceEvent(nullptr, 16, 0);
    EXPECT_EQ(graphics->GetRenderer(), 16);
    EXPECT_EQ(g_PluginEvents, (std::vector<int>{0, 0}));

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
    for (int i = 0; i < 65; ++i)
        graphics->RegisterDeviceEventCallback(&PluginEventRecorder);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Callback registration failed. Increase kMaxCallback."), std::string::npos);
    InvokeGraphicsDeviceEvent(nullptr, 8, 0);
    EXPECT_EQ(g_PluginEvents.size(), 64u);
}

struct PluginDeviceEventCall
{
    void* device;
    int32_t renderer;
    int32_t event;
};
std::vector<PluginDeviceEventCall> g_PluginDeviceCalls;
int g_PluginLateCalls = 0;

void PluginLateRecord(void*, int32_t, int32_t)
{
    ++g_PluginLateCalls;
}

// Adds another record while the list is being walked.
void PluginRecordThatAddsAnother(void* device, int32_t renderer, int32_t event)
{
    g_PluginDeviceCalls.push_back({device, renderer, event});
    if (g_PluginDeviceCalls.size() == 1)
    {
        PluginCallbackRecord late;
        late.deviceEvent = &PluginLateRecord;
        AddPluginCallbackRecord(late);
    }
}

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
    InvokeGraphicsDeviceEvent(&device, 16, 0);
    ASSERT_EQ(g_PluginDeviceCalls.size(), 1u);
    EXPECT_EQ(g_PluginDeviceCalls[0].device, &device);
    EXPECT_EQ(g_PluginDeviceCalls[0].renderer, 16);
    EXPECT_EQ(g_PluginDeviceCalls[0].event, 0);
    EXPECT_EQ(g_PluginLateCalls, 1);
    EXPECT_EQ(GetPluginCount(), 2u);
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
    InvokePluginRenderEvent(7);
    EXPECT_TRUE(g_PluginRenderEvents.empty());

    RecordingGfxDevice device;
    SetCurrentGfxDevice(&device);
    SetUnderlyingGfxDevice(&device);
    InvokePluginRenderEvent(7);
    // Through the device as well: it brackets the plug-ins once.
    device.IssuePluginEvent(9);
    EXPECT_EQ(g_PluginRenderEvents, (std::vector<int32_t>{7, 9}));
    EXPECT_EQ(device.CallsOf(RecordingGfxDevice::kSlot_BeforePluginEvent).size(), 2u);
    EXPECT_EQ(device.CallsOf(RecordingGfxDevice::kSlot_AfterPluginEvent).size(), 2u);
}

TEST(PluginCallbackListTest, RecordsAreRefusedOutsideTheRuntime)
{
    ScopedLogCapture log;
    EXPECT_FALSE(AddPluginCallbackRecord(PluginCallbackRecord()));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("AddPluginCallbackRecord"), std::string::npos);
}
} // namespace
