/*
 * Sends text messages to objects by name through the queue and checks what arrives, in which order
 * and in which pass; a last test converts nested values to script objects. A send only queues, and
 * Deliver hands the messages over, so the tests send, deliver and then compare. The fixture
 * installs RecordingReceiver, which notes accepted messages in g_Delivered and, for some method
 * names, sends more while the pass is still running, from the main thread or from a worker left in
 * g_OtherSender. One test takes the receiver away again to reach the engine's own lookup.
 */
#include "Runtime/platform/PluginMessageQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/core/TestSupport/AfterTheLastTest.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
std::vector<std::string> g_Delivered;
// The receiver allocates the thread, and the test that caused it joins it, deletes it and sets
// this back to null. The join has to come first: destroying a std::thread that is still joinable
// ends the program.
std::thread* g_OtherSender = nullptr;
std::mutex g_WorkerMutex;
std::condition_variable g_WorkerSignal;
bool g_WorkerSent = false;
bool g_WorkerSentInTime = false;

// "Known" objects exist; "Mute" exists without receivers.
bool RecordingReceiver(const char* object, const char* method, const PluginMessageValue& argument, bool* found)
{
    *found = std::string(object) == "Known" || std::string(object) == "Mute";
    // "Mute" returns false with *found left true. That pair is what separates the report of a
    // missing receiver from the report of a missing object.
    if (!*found || std::string(object) == "Mute")
        return false;
    g_Delivered.push_back(std::string(method) + "(" + argument.m_Text.c_str() + ")");
    if (std::string(method) == "Answer")
        SendPluginMessage("Known", "Answered", "now"); // the main thread, during delivery
    if (std::string(method) == "AnswerLater")
    {
        // This send may run while the pass is still going on or after it, so the test joins the
        // thread before its second delivery; only then is the message surely in the queue.
        g_OtherSender = new std::thread([] { SendPluginMessage("Known", "Later", "next"); });
    }
    if (std::string(method) == "WaitForWorker")
    {
        // A script waiting for a plug-in that answers from its own thread.
        g_WorkerSent = false;
        g_OtherSender = new std::thread(
            []
            {
                // The send comes before the flag is set, so a true flag proves that the send has
                // returned.
                SendPluginMessage("Known", "FromWorker", "w");
                {
                    // The inner block gives the mutex back before the notify, so the woken
                    // receiver can take it at once.
                    std::lock_guard<std::mutex> lock(g_WorkerMutex);
                    g_WorkerSent = true;
                }
                g_WorkerSignal.notify_all();
            });
        std::unique_lock<std::mutex> lock(g_WorkerMutex);
        // A send that blocked until the end of the pass would deadlock with this wait, so the wait
        // gives up after three seconds and the test sees false. The predicate also covers a worker
        // that finished before the wait began.
        g_WorkerSentInTime = g_WorkerSignal.wait_for(lock, std::chrono::seconds(3), [] { return g_WorkerSent; });
    }
    return true;
}

// The script runtime the argument conversion makes its values in.
bool PluginMessageRuntimeUp()
{
    // The static initializer runs once, so the first result is kept, a failure included: later
    // callers get false without another attempt.
    static const bool s_RuntimeUp = []
    {
        EnsureObjectModelForTests();
        if (!InitializeScriptRuntime(0, nullptr, "Data"))
            return false;
        // The runtime is shared by the tests that need it, so its shutdown is put off until the
        // program's last test, and only registered when the start succeeded.
        RunAfterTheLastTestOfAProgram(&ShutdownScriptRuntime);
        return true;
    }();
    return s_RuntimeUp;
}

class PluginMessageQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Delivered.clear();
        PluginMessageQueue::Instance().SetReceiver(&RecordingReceiver);
    }
    void TearDown() override
    {
        // The queue is one shared instance. Emptying it here keeps a message that a failed test
        // left behind from turning up in the next one.
        PluginMessageQueue::Instance().Deliver();
        PluginMessageQueue::Instance().SetReceiver(nullptr);
    }
};

TEST_F(PluginMessageQueueTest, MessagesArriveInOrderAtTheNextDelivery)
{
    SendPluginMessage("Known", "First", "1");
    SendPluginMessage("Known", "Second", nullptr); // the empty text
    EXPECT_TRUE(g_Delivered.empty());
    PluginMessageQueue::Instance().Deliver();
    EXPECT_EQ(g_Delivered, (std::vector<std::string>{"First(1)", "Second()"}));
    EXPECT_EQ(PluginMessageQueue::Instance().Count(), 0u);
}

TEST_F(PluginMessageQueueTest, AMainThreadSendDuringDeliveryJoinsThePassAnotherThreadsWaits)
{
    SendPluginMessage("Known", "Answer", "");
    SendPluginMessage("Known", "AnswerLater", "");
    PluginMessageQueue::Instance().Deliver();
    // "Answered" comes last because a main-thread send joins the end of the queue, behind
    // "AnswerLater", which was already waiting. "Later" is absent even if its thread has sent it
    // by now.
    EXPECT_EQ(g_Delivered, (std::vector<std::string>{"Answer()", "AnswerLater()", "Answered(now)"}));
    ASSERT_NE(g_OtherSender, nullptr);
    g_OtherSender->join();
    delete g_OtherSender;
    g_OtherSender = nullptr;
    g_Delivered.clear();
    PluginMessageQueue::Instance().Deliver();
    EXPECT_EQ(g_Delivered, (std::vector<std::string>{"Later(next)"}));
}

// Receivers run without the queue's lock: another thread's send returns at
// once, even while a receiver waits for it, and is delivered in the next pass.
TEST_F(PluginMessageQueueTest, AnotherThreadsSendDuringDeliveryReturnsAtOnce)
{
    SendPluginMessage("Known", "WaitForWorker", "");
    PluginMessageQueue::Instance().Deliver();
    ASSERT_NE(g_OtherSender, nullptr);
    g_OtherSender->join();
    delete g_OtherSender;
    g_OtherSender = nullptr;
    EXPECT_TRUE(g_WorkerSentInTime);
    EXPECT_EQ(g_Delivered, (std::vector<std::string>{"WaitForWorker()"}));
    // The worker's message was queued during the pass and is still there after it.
    EXPECT_EQ(PluginMessageQueue::Instance().Count(), 1u);
    g_Delivered.clear();
    PluginMessageQueue::Instance().Deliver();
    EXPECT_EQ(g_Delivered, (std::vector<std::string>{"FromWorker(w)"}));
}

TEST_F(PluginMessageQueueTest, MissingObjectsAndReceiversAreReportedAndDropped)
{
    SendPluginMessage("Nowhere", "Hit", "x");
    // A null name is reported as an empty one, which gives the two spaces in the second expected
    // line.
    SendPluginMessage(nullptr, "Hit", "x");
    SendPluginMessage("Mute", "Hit", "x");
    ScopedLogCapture log;
    PluginMessageQueue::Instance().Deliver();
    EXPECT_EQ(log.ConsoleText(), "SendMessage: object Nowhere not found!\n"
                                 "SendMessage: object  not found!\n"
                                 "SendMessage: object Mute does not have receiver for function Hit!\n");
    EXPECT_EQ(PluginMessageQueue::Instance().Count(), 0u);
}

// The engine's own lookup: active game objects only, by name or "/" path, a
// leading "/" for root objects. Objects without script components are found
// and have no receiver.
TEST_F(PluginMessageQueueTest, TheEngineFindsActiveObjectsTheWayGameObjectFindDoes)
{
    ASSERT_TRUE(PluginMessageRuntimeUp());
    // With no receiver set, the queue falls back on the engine's lookup.
    PluginMessageQueue::Instance().SetReceiver(nullptr);
    GameObject* root = NewTransformObject("PluginRoot");
    GameObject* child = NewTransformObject("PluginChild");
    child->GetTransform()->SetParent(root->GetTransform(), 0);
    GameObject* hidden = NewTransformObject("PluginHidden");
    hidden->SetActive(false);

    // "/PluginChild" asks for a root object and misses, because PluginChild has a parent; its path
    // and its bare name both find the same object.
    for (const char* name : {"/PluginRoot", "/PluginChild", "PluginRoot/PluginChild", "PluginChild", "PluginHidden"})
        SendPluginMessage(name, "Hit", "x");
    ScopedLogCapture log;
    PluginMessageQueue::Instance().Deliver();
    EXPECT_EQ(log.ConsoleText(), "SendMessage: object /PluginRoot does not have receiver for function Hit!\n"
                                 "SendMessage: object /PluginChild not found!\n"
                                 "SendMessage: object PluginRoot/PluginChild does not have receiver for function Hit!\n"
                                 "SendMessage: object PluginChild does not have receiver for function Hit!\n"
                                 "SendMessage: object PluginHidden not found!\n");
    EXPECT_EQ(PluginMessageQueue::Instance().Count(), 0u);
    DestroyTransformObject(root);
    DestroyTransformObject(hidden);
}

TEST(PluginMessageValueTest, ValuesNestedDeeperThanTenConvertToNull)
{
    ASSERT_TRUE(PluginMessageRuntimeUp());
    // Eleven levels: arrays of one element each, a text at the bottom.
    PluginMessageValue root;
    PluginMessageValue* level = &root;
    // Runs for depths 1 to 10, so ten arrays are nested and level ends on the eleventh value,
    // which becomes the text.
    for (int depth = 1; depth < 11; ++depth)
    {
        level->m_Kind = kPluginMessageValueArray;
        ASSERT_TRUE(level->SetArrayCount(1));
        level = &level->GetArray()[0];
    }
    level->m_Kind = kPluginMessageValueText;
    level->m_Text = PluginMessageText("deep");

    ScriptingObjectPtr object = PluginMessageValueToScriptObject(root);
    ASSERT_NE(object, nullptr);
    // Nine steps down from the first array leave object at the tenth. The elements are object
    // references, hence the element size of one pointer.
    for (int depth = 1; depth < 10; ++depth)
    {
        ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(object);
        ASSERT_EQ(ScriptArrayLength(array), 1) << depth;
        object = *static_cast<ScriptingObjectPtr*>(ArrayElementAddress(array, 0, sizeof(ScriptingObjectPtr)));
        ASSERT_NE(object, nullptr) << depth;
    }
    // The tenth level is an array whose element, the eleventh, is null.
    ScriptingArrayPtr tenth = reinterpret_cast<ScriptingArrayPtr>(object);
    EXPECT_EQ(*static_cast<ScriptingObjectPtr*>(ArrayElementAddress(tenth, 0, sizeof(ScriptingObjectPtr))), nullptr);

    // A value whose kind was never set converts to null as well.
    PluginMessageValue none;
    EXPECT_EQ(PluginMessageValueToScriptObject(none), nullptr);
}
} // namespace
