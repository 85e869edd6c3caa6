/*
 * Checks how script messages and timed invokes reach script components on a GameObject. The
 * fixture makes a fresh host for each test; scripts added to it append lines to a shared log, and
 * a test compares that log with the exact calls it expects. Since adding or waking a script may
 * also write there, tests usually clear the log just before the action under test. Return values
 * tell whether a receiver was found, and a log capture shows whether the engine warned.
 */
#include "Runtime/Mono/ScriptMessageSend.h"

#include <gtest/gtest.h>

#include "Platform/ambrel/ManagedException.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/VeltoException.h"

namespace
{
using GameScripts::ScriptLog;
using Log = std::vector<std::string>;

class ScriptMessageSendTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureScriptComponentWorld();
        RunScriptTestFrame(0);
        ScriptLog().clear();
        m_Host = NewScriptTestObject("host");
    }
    // Runs even after a failed assertion. Tests whose host is destroyed by the message set m_Host
    // to null first, so no dangling pointer is passed on here.
    void TearDown() override
    {
        DestroyScriptTestObject(m_Host);
        RunScriptTestFrame(0);
    }

    GameObject* m_Host = nullptr;
};

TEST_F(ScriptMessageSendTest, SendsToEveryReceiverInComponentOrderAndNeverReportsAMiss)
{
    AddScript<GameScripts::Receiver>(*m_Host);
    AddScript<GameScripts::Recorder>(*m_Host); // no Hit
    AddScript<GameScripts::Receiver>(*m_Host);
    ScriptLog().clear();
    ScopedLogCapture capture;
    EXPECT_TRUE(SendScriptMessage(*m_Host, "Hit", nullptr));
    EXPECT_EQ(ScriptLog(), (Log{"Hit", "Hit"}));
    EXPECT_FALSE(SendScriptMessage(*m_Host, "Nobody", nullptr));
    EXPECT_TRUE(capture.Entries().empty());
    // The receivers are still attached, yet an inactive host makes the same send answer false and
    // run nothing.
    m_Host->SetActive(false);
    ScriptLog().clear();
    EXPECT_FALSE(SendScriptMessage(*m_Host, "Hit", nullptr));
    EXPECT_TRUE(ScriptLog().empty());
}

TEST_F(ScriptMessageSendTest, ASendWhileObjectsWakeWarnsAndStillDelivers)
{
    AddScript<GameScripts::Receiver>(*m_Host);
    ScriptLog().clear();
    ScopedLogCapture capture;
    // Adds the object-creation bit to whatever is already set and keeps the old word. It is
    // restored before the expectations, so the restriction cannot leak into later tests.
    const uint32_t previous = SetCallbackRestrictions(GetCallbackRestrictions() | kCallbackRestrictionObjectCreation);
    const bool received = SendScriptMessage(*m_Host, "Hit", nullptr);
    SetCallbackRestrictions(previous);
    EXPECT_TRUE(received);
    EXPECT_EQ(ScriptLog(), (Log{"Hit"}));
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message,
              "SendMessage cannot be called during Awake, CheckConsistency, or OnValidate.");
    EXPECT_EQ(capture.Entries()[0].mode, static_cast<uint32_t>(kLogModeWarning));
}

TEST_F(ScriptMessageSendTest, ObjectsWokenTogetherAwakeInsideTheWakingPhase)
{
    m_Host->SetActive(false);
    // Added while the host is inactive, so Awake is held back until SetActive(true) below, after
    // the log has been cleared.
    AddScript<GameScripts::WakePhaseProbe>(*m_Host);
    ScriptLog().clear();
    m_Host->SetActive(true);
    EXPECT_EQ(ScriptLog(), (Log{"Awake in a batch"}));
    EXPECT_EQ(GetCallbackRestrictions() & kCallbackRestrictionObjectCreation, 0u);
}

TEST_F(ScriptMessageSendTest, AFirstReceiverThatDestroysTheGameObjectEndsTheSend)
{
    // Order matters: the destroyer must come before the Receiver, so that the missing "Hit" line
    // proves the send stopped once the host was gone.
    AddScript<GameScripts::Destroyer>(*m_Host);
    AddScript<GameScripts::Receiver>(*m_Host);
    ScriptLog().clear();
    GameObject* host = m_Host;
    m_Host = nullptr; // the send destroys it
    EXPECT_TRUE(SendScriptMessage(*host, "Hit", nullptr));
    EXPECT_EQ(ScriptLog(), (Log{"Destroyer.Hit"}));
}

TEST_F(ScriptMessageSendTest, ABroadcastWhoseFirstReceiverDestroysTheGameObjectEndsThere)
{
    GameObject* child = NewScriptTestObject("child");
    ASSERT_TRUE(child->GetTransform()->SetParent(m_Host->GetTransform(), kTransformWorldPositionStays));
    AddScript<GameScripts::Receiver>(*child);
    AddScript<GameScripts::Destroyer>(*m_Host);
    // Taken before the broadcast because the child pointer dangles afterwards; the ID can still be
    // looked up and must find nothing.
    const InstanceID childID = child->GetInstanceID();
    ScriptLog().clear();
    GameObject* host = m_Host;
    m_Host = nullptr; // the broadcast destroys it, and the child with it
    EXPECT_TRUE(BroadcastScriptMessage(*host, "Hit", nullptr));
    EXPECT_EQ(ScriptLog(), (Log{"Destroyer.Hit"}));
    EXPECT_EQ(FindInstanceIDInMemory(childID), nullptr);
}

TEST_F(ScriptMessageSendTest, InvokeRepeatRates)
{
    ::MonoBehaviour* behaviour = AddScript<GameScripts::Receiver>(*m_Host);
    // A positive rate below the limit raises: 0.000005 is less than 0.00001. The check after the
    // handler passes a null name to ask about any method, and shows that the refused call
    // scheduled nothing.
    try
    {
        InvokeScriptMethod(*behaviour, "Tick", 0.0f, 0.000005f);
        ADD_FAILURE() << "a repeat rate of 0.000005 must raise";
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        VeltoEngine::VeltoException* exception = thrown.As<VeltoEngine::VeltoException>();
        ASSERT_NE(exception, nullptr);
        EXPECT_EQ(exception->get_Message()->ToUtf8(), "Invoke repeat rate has to be larger than 0.00001F)");
    }
    EXPECT_FALSE(IsInvoking(*behaviour, nullptr));

    // Zero is not refused as too small; it means a single call. After 60 frames the log holds one
    // "Tick" and the invoke is no longer pending.
    InvokeScriptMethod(*behaviour, "Tick", 0.0f, 0.0f);
    EXPECT_TRUE(IsInvoking(*behaviour, "Tick"));
    for (int frame = 0; frame < 60; ++frame)
        RunScriptTestFrame(1);
    EXPECT_EQ(ScriptLog(), (Log{"Tick"}));
    EXPECT_FALSE(IsInvoking(*behaviour, "Tick"));

    ScriptLog().clear();
    InvokeScriptMethod(*behaviour, "Tick", 0.0f, 0.5f);
    for (int frame = 0; frame < 60; ++frame)
        RunScriptTestFrame(1);
    // A lower bound, not an exact count, so the test does not depend on precisely how many repeats
    // fit into the frames. Unlike the single call, this one stays pending until cancelled.
    EXPECT_GE(ScriptLog().size(), 2u);
    EXPECT_TRUE(IsInvoking(*behaviour, "Tick"));
    EXPECT_FALSE(IsInvoking(*behaviour, "Hit"));
    CancelInvoke(*behaviour, "Tick");
    EXPECT_FALSE(IsInvoking(*behaviour, nullptr));
}
} // namespace
