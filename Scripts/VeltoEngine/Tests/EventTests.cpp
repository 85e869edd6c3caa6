// Serialized events: stored and runtime listeners, argument modes, method
// lookup rules, destroyed receivers, nested raises and argument checks.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/SceneManagement.h"
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using namespace VeltoEngine::Events;
using ApiTestScripts::EventReceiver;
using ApiTestScripts::ReceiverCalls;
using Calls = std::vector<std::string>;

// Gives the event tests their receivers. Each receiver sits on a game object of its own, held in
// m_Objects until TearDown, and writes what it was called with to ReceiverCalls() as "label:text",
// so a test compares that list to check both the order and the arguments of calls.
class EventTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ApiTestScripts::EnsureApiTestWorld();
        // The call list lives outside the fixture. Entries left by an earlier test would break the
        // exact comparisons made here.
        ReceiverCalls().clear();
    }
    void TearDown() override
    {
        // Destroys what is still listed, so a test that destroys its receivers itself has to empty
        // m_Objects as well.
        for (GameObject* gameObject : m_Objects)
            DestroyScriptTestObject(gameObject);
    }

    // The label starts each entry the receiver logs: label 3 called with 5 gives "3:int 5". T lets
    // a test use a class derived from EventReceiver.
    template <typename T = EventReceiver>
    Ref<T> Receiver(int32_t label)
    {
        GameObject* gameObject = NewScriptTestObject("receiver");
        m_Objects.push_back(gameObject);
        Ref<T> receiver = Ref<T>::FromObject(ScriptWrapperOf(AddScript<T>(*gameObject)));
        receiver->m_Label = label;
        return receiver;
    }

    // Builds a stored listener, which knows its method only by name until the event looks it up.
    // The argument record comes with the new listener, and callers that use a stored argument fill
    // it in afterwards.
    static Ref<StoredListener> Stored(const Ref<EventReceiver>& receiver, const char* method, StoredListenerMode mode)
    {
        Ref<StoredListener> listener = New<StoredListener>();
        listener->m_Receiver = Ref<VeltoEngine::Object>(receiver);
        listener->m_Method = System::String::New(method);
        listener->m_ArgumentMode = mode;
        return listener;
    }

    std::vector<GameObject*> m_Objects;
};

TEST_F(EventTest, StoredListenersRunFirstThenRuntimeOnesInOrderAndStoredArgumentsWin)
{
    Ref<VeltoEvent<int32_t>> event = New<VeltoEvent<int32_t>>();
    Ref<StoredListener> seven = Stored(Receiver(1), "OnInt", StoredListenerMode::StoredInt);
    seven->m_ArgumentRecord->m_StoredInt = 7;
    // Entries go straight into the stored list, ahead of the first raise, because that raise is
    // what turns them into calls.
    event->m_StoredListeners->m_Entries->Add(seven);
    event->m_StoredListeners->m_Entries->Add(Stored(Receiver(2), "OnNothing", StoredListenerMode::NoArguments));
    event->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(Receiver(3)));
    event->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(Receiver(4)));
    event->Raise(5);
    // The event is raised with 5, yet listener 1 gets its stored 7 and listener 2 gets nothing.
    // Only the runtime listeners 3 and 4 see the 5.
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:int 7", "2:nothing", "3:int 5", "4:int 5"}));

    // The stored listeners were turned into calls once: a second raise looks
    // nothing up.
    const uint64_t lookups = VeltoEventBase::MethodLookupCount();
    // The lookup counter is static and also counts earlier work, so it is compared with a value
    // taken just before this raise and not with a fixed number.
    event->Raise(6);
    EXPECT_EQ(VeltoEventBase::MethodLookupCount(), lookups);
    EXPECT_EQ(ReceiverCalls().back(), "4:int 6");
}

TEST_F(EventTest, MethodLookupSkipsStaticsAndObjectParametersWhereAnIntIsWanted)
{
    Ref<EventReceiver> plain = Receiver(1);
    Ref<System::Object> target(plain);
    const std::vector<ambrel::Class*> wantInt{ambrel::ClassOf<int32_t>()};
    EXPECT_EQ(VeltoEventBase::FindCompatibleMethod(target, System::String::New("OnStaticOnly"), wantInt), nullptr);
    // The name exists, but its parameter is an int and a float is wanted. The lookup does not
    // convert between the two, so it finds nothing.
    EXPECT_EQ(VeltoEventBase::FindCompatibleMethod(target, System::String::New("OnInt"), {ambrel::ClassOf<float>()}),
              nullptr);

    // The derived OnInt(object) is passed over for the base class's OnInt(int).
    Ref<ApiTestScripts::ObjectFirstReceiver> derived = Receiver<ApiTestScripts::ObjectFirstReceiver>(2);
    const ambrel::Method* found =
        VeltoEventBase::FindCompatibleMethod(Ref<System::Object>(derived), System::String::New("OnInt"), wantInt);
    ASSERT_NE(found, nullptr);
    // Both classes have a method of this name, so the class that declares the found record is what
    // tells the two apart.
    EXPECT_EQ(found->m_Class, ambrel::ClassOf<EventReceiver>());

    Ref<VeltoEvent<int32_t>> event = New<VeltoEvent<int32_t>>();
    // This entry finds no method and adds no call. It does not stop the entry after it, which is
    // why the result holds "2:int 3" alone.
    event->m_StoredListeners->m_Entries->Add(Stored(plain, "OnStaticOnly", StoredListenerMode::UseEventArguments));
    event->m_StoredListeners->m_Entries->Add(Stored(derived, "OnInt", StoredListenerMode::UseEventArguments));
    event->Raise(3);
    EXPECT_EQ(ReceiverCalls(), Calls{"2:int 3"});

    // Of overloads in one class the most specific fits, whatever the order
    // they were declared in: OnPick(object) comes first, then int, then
    // Component, then Transform.
    ReceiverCalls().clear();
    Ref<ApiTestScripts::OverloadReceiver> overloads = Receiver<ApiTestScripts::OverloadReceiver>(3);
    // An int fits both OnPick(int) and OnPick(object). The int overload is the closer one, giving
    // "pick int 4".
    Ref<StoredListener> byInt = Stored(overloads, "OnPick", StoredListenerMode::StoredInt);
    byInt->m_ArgumentRecord->m_StoredInt = 4;
    // A Transform fits the Component and object overloads too. The stored type name is what makes
    // the lookup ask for a Transform, so the closest overload is taken.
    Ref<StoredListener> byTransform = Stored(overloads, "OnPick", StoredListenerMode::StoredObject);
    byTransform->m_ArgumentRecord->m_StoredObjectTypeName = System::String::New("VeltoEngine.Transform");
    byTransform->m_ArgumentRecord->m_StoredObject = overloads->get_transform();
    // No overload takes a string, so OnPick(object) is the only fit. The stored string is left
    // unset, since the logged text shows only which overload ran.
    Ref<StoredListener> byString = Stored(overloads, "OnPick", StoredListenerMode::StoredString);
    Ref<VeltoEvent<>> picks = New<VeltoEvent<>>();
    for (const Ref<StoredListener>& listener : {byInt, byTransform, byString})
        picks->m_StoredListeners->m_Entries->Add(listener);
    picks->Raise();
    EXPECT_EQ(ReceiverCalls(), (Calls{"3:pick int 4", "3:pick transform", "3:pick object"}));
}

TEST_F(EventTest, StoredObjectArgumentsAreCheckedAgainstTheirResolvedType)
{
    // An unknown or null type name is no error: both fall back to VeltoEngine::Object, the base
    // type of stored object arguments.
    EXPECT_EQ(VeltoEventBase::ResolveArgumentType(System::String::New("No.Such.Type")),
              ambrel::ClassOf<VeltoEngine::Object>());
    EXPECT_EQ(VeltoEventBase::ResolveArgumentType(nullptr), ambrel::ClassOf<VeltoEngine::Object>());
    EXPECT_EQ(VeltoEventBase::ResolveArgumentType(System::String::New("VeltoEngine.Transform")),
              ambrel::ClassOf<VeltoEngine::Transform>());

    Ref<EventReceiver> receiver = Receiver(1);
    Ref<VeltoEvent<>> event = New<VeltoEvent<>>();
    Ref<StoredListener> wrongType = Stored(receiver, "OnTransform", StoredListenerMode::StoredObject);
    // The long form with assembly, version, culture and token must resolve to the same class as
    // the short name used for rightType.
    wrongType->m_ArgumentRecord->m_StoredObjectTypeName = System::String::New(
        "VeltoEngine.Transform, VeltoEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    wrongType->m_ArgumentRecord->m_StoredObject = receiver->get_gameObject(); // alive, but no transform
    Ref<StoredListener> rightType = Stored(receiver, "OnTransform", StoredListenerMode::StoredObject);
    rightType->m_ArgumentRecord->m_StoredObjectTypeName = System::String::New("VeltoEngine.Transform");
    rightType->m_ArgumentRecord->m_StoredObject = receiver->get_transform();
    event->m_StoredListeners->m_Entries->Add(wrongType);
    event->m_StoredListeners->m_Entries->Add(rightType);
    event->Raise();
    // The listener with the wrong object is still called, but with null in place of the game
    // object. The check replaces the argument and does not drop the call.
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:transform null", "1:transform"}));

    // Loading trims the name to type and assembly, removing version, culture and token. It runs
    // after the raise here, so the raise above had to cope with the untrimmed name.
    wrongType->m_ArgumentRecord->OnAfterDeserialize();
    EXPECT_EQ(wrongType->m_ArgumentRecord->m_StoredObjectTypeName->ToUtf8(), "VeltoEngine.Transform, VeltoEngine");
}

TEST_F(EventTest, DestroyedReceiversAreSkippedSilently)
{
    Ref<EventReceiver> stored = Receiver(1);
    Ref<EventReceiver> runtime = Receiver(2);
    Ref<VeltoEvent<int32_t>> event = New<VeltoEvent<int32_t>>();
    event->m_StoredListeners->m_Entries->Add(Stored(stored, "OnInt", StoredListenerMode::UseEventArguments));
    event->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(runtime));
    // Raising while both receivers live builds the calls first. The next raise then tests calls
    // that already exist, and the one after it tests calls built for a dead receiver.
    event->Raise(1);
    for (GameObject* gameObject : m_Objects)
        DestroyScriptTestObject(gameObject);
    // TearDown would otherwise destroy the same game objects a second time.
    m_Objects.clear();
    ScopedLogCapture log;
    event->Raise(2);
    // Turned into calls after the destruction, the stored one contributes none.
    event->MarkStoredListenersDirty();
    event->Raise(3);
    // Each receiver has its one entry from the first raise; the raises with 2 and 3 add none. The
    // empty log shows that skipping leaves no message either.
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:int 1", "2:int 1"}));
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(EventTest, ANestedRaiseOverwritesTheOuterArgumentsAndAThrowStopsTheRaise)
{
    Ref<VeltoEvent<int32_t>> event = New<VeltoEvent<int32_t>>();
    Ref<VeltoEvent<int32_t>> self = event;
    event->AddRuntimeListener(ListenerAction<int32_t>::FromLambda(
        [self](int32_t value)
        {
            // Without this test the listener would raise the event from inside itself without end.
            // The nested raise passes 99, so it goes no deeper.
            if (value == 1)
                self->Raise(99);
        }));
    event->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(Receiver(1)));
    event->Raise(1);
    // The nested raise logs the first 99. Back in the outer raise the receiver should have had 1,
    // but both raises share one set of arguments, so it logs 99 again.
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:int 99", "1:int 99"}));

    ReceiverCalls().clear();
    Ref<VeltoEvent<int32_t>> failing = New<VeltoEvent<int32_t>>();
    failing->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::Fail>(Receiver(2)));
    failing->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(Receiver(3)));
    EXPECT_EQ(RaisedMessage<System::InvalidOperationException>([&] { failing->Raise(4); }), "listener failed");
    // The exception leaves Raise at once and reaches the caller, so receiver 3, added after the
    // failing one, has no entry.
    EXPECT_EQ(ReceiverCalls(), Calls{"2:fail"});
}

TEST_F(EventTest, RemovingByActionTakesEveryMatchingRuntimeCallButNoStoredOne)
{
    Ref<EventReceiver> removed = Receiver(1);
    Ref<EventReceiver> kept = Receiver(2);
    Ref<VeltoEvent<int32_t>> event = New<VeltoEvent<int32_t>>();
    event->m_StoredListeners->m_Entries->Add(Stored(removed, "OnInt", StoredListenerMode::UseEventArguments));
    event->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(removed));
    event->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(kept));
    event->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(removed));
    event->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::Fail>(removed));
    // This action is a new object, so matching goes by target and method and not by identity. One
    // call removes both runtime entries for receiver 1, the ones added before and after receiver
    // 2's.
    event->RemoveRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(removed));
    // Fail is another method on the same target and needs its own removal. Left in, it would throw
    // during the raise below.
    event->RemoveRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::Fail>(removed));
    event->Raise(2);
    // "1:int 2" comes from the stored listener, which has the same target and method as the
    // removed action but stays in place.
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:int 2", "2:int 2"}));
}

TEST_F(EventTest, CallsCheckTheirArgumentsBeforeCallingAnything)
{
    Ref<EventReceiver> receiver = Receiver(1);
    // The call is used directly, without an event, so that it can be handed argument arrays of the
    // wrong length or content.
    Ref<ListenerCall<int32_t>> call =
        New<ListenerCall<int32_t>>(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(receiver));
    Ref<Array<System::Object>> two = Array<System::Object>::New(2);
    // Two arguments for a method with one parameter are refused by count; both slots are still
    // null, so their content plays no part.
    RaisedMessage<System::ArgumentException>([&] { call->Invoke(two); });
    Ref<Array<System::Object>> one = Array<System::Object>::New(1);
    // The length is right now, but the slot is null, and an int cannot be taken from null.
    RaisedMessage<System::NullReferenceException>([&] { call->Invoke(one); });
    (*one)[0] = System::String::New("text");
    // The message has to name both the type that was passed and the type that was wanted.
    const std::string message = RaisedMessage<System::ArgumentException>([&] { call->Invoke(one); });
    EXPECT_NE(message.find("System.String"), std::string::npos) << message;
    EXPECT_NE(message.find("System.Int32"), std::string::npos) << message;
    RaisedMessage<System::NullReferenceException>([&] { call->Invoke(nullptr); });
    EXPECT_TRUE(ReceiverCalls().empty());

    // A call for a method record refuses a null target first, then a null method.
    EXPECT_NE(
        RaisedMessage<System::ArgumentNullException>([] { New<ListenerCall<>>(nullptr, nullptr); }).find("target"),
        std::string::npos);
}

// What asynchronous listeners saw; written on the worker, read after the end.
struct AsyncSeen
{
    std::atomic<int32_t> sum{0};
    std::atomic<int32_t> calls{0};
    // A plain field is enough: the listeners run one after the other on the worker, and the test
    // reads it only after EndInvoke has returned.
    std::thread::id thread;
    // Written before callbackDone is set and read after it is seen as true, so the flag orders the
    // two accesses. It is compared by identity only and never followed.
    System::Object* state = nullptr;
    std::atomic<bool> callbackDone{false};
};

TEST_F(EventTest, AsynchronousInvocationRunsTheWholeListOnAWorkerThenTheCallback)
{
    // Static storage outlives the worker's use of it, so the lambdas can hold a plain pointer. The
    // callback may still be running when EndInvoke returns.
    static AsyncSeen seen;
    AsyncSeen* p = &seen;
    auto listener = [p](int32_t value)
    {
        p->sum += value;
        ++p->calls;
        p->thread = std::this_thread::get_id();
    };
    // Two delegates made from one lambda count as two listeners: with the argument 4 that makes 2
    // calls and a sum of 8.
    Ref<ListenerAction<int32_t>> both = System::Delegate::Combine(ListenerAction<int32_t>::FromLambda(listener),
                                                                  ListenerAction<int32_t>::FromLambda(listener));
    Ref<System::AsyncCallback> callback = System::AsyncCallback::FromLambda(
        [p](Ref<System::IAsyncResult> result)
        {
            p->state = result->get_AsyncState().GetObject();
            p->callbackDone = true;
        });
    Ref<System::Object> state = System::String::New("state");

    Ref<System::IAsyncResult> pending = both->BeginInvoke(4, callback, state);
    // Waits for the listeners but not for the callback, which is why callbackDone is polled
    // separately further down.
    both->EndInvoke(pending);
    EXPECT_TRUE(pending->get_IsCompleted());
    EXPECT_EQ(seen.calls, 2);
    EXPECT_EQ(seen.sum, 8);
    EXPECT_NE(seen.thread, std::this_thread::get_id());
    // The callback follows the call; it ends by itself.
    while (!seen.callbackDone)
        std::this_thread::yield();
    EXPECT_EQ(seen.state, state.GetObject());

    // A result can be ended once only; the second attempt is refused although the call itself
    // succeeded.
    RaisedMessage<System::InvalidOperationException>([&] { both->EndInvoke(pending); });
}

TEST_F(EventTest, EndingAnAsynchronousInvocationRaisesWhatTheListenerRaisedAndRefusesOthersResults)
{
    Ref<ListenerAction<Ref<System::String>>> failing = ListenerAction<Ref<System::String>>::FromLambda(
        [](Ref<System::String> text) { Raise<System::InvalidOperationException>(text->ToUtf8().c_str()); });
    // The listener throws on the worker. The exception is kept with the pending result and comes
    // out in EndInvoke, not here.
    Ref<System::IAsyncResult> pending =
        failing->BeginInvoke(System::String::New("from the listener"), nullptr, nullptr);

    Ref<ListenerAction<Ref<System::String>>> other =
        ListenerAction<Ref<System::String>>::FromLambda([](Ref<System::String>) {});
    // Both delegates have the same type, so the refusal depends on which delegate began the call.
    // The refused attempt does not use up the result: the right delegate can still end it below.
    RaisedMessage<System::ArgumentException>([&] { other->EndInvoke(pending); });
    RaisedMessage<System::ArgumentNullException>([&] { failing->EndInvoke(nullptr); });
    EXPECT_EQ(RaisedMessage<System::InvalidOperationException>([&] { failing->EndInvoke(pending); }),
              "from the listener");
}

TEST_F(EventTest, TheSceneFormsCarryTheirValueArgumentsToTheWorker)
{
    using VeltoEngine::SceneManagement::LoadSceneMode;
    using VeltoEngine::SceneManagement::Scene;
    using VeltoEngine::SceneManagement::SceneManager;
    static int32_t s_Seen[2] = {};
    int32_t* seen = s_Seen;
    Ref<SceneManager::SceneLoadedAction> loaded = SceneManager::SceneLoadedAction::FromLambda(
        [seen](Scene scene, LoadSceneMode mode)
        {
            seen[0] = scene.get_handle();
            seen[1] = static_cast<int32_t>(mode);
        });
    // Begin and end are in one expression, so the worker has written both values before they are
    // read.
    loaded->EndInvoke(loaded->BeginInvoke(Scene{7}, LoadSceneMode::Additive, nullptr, nullptr));
    EXPECT_EQ(s_Seen[0], 7);
    // LoadSceneMode::Additive has the value 1, and the array starts at 0, so a lost argument would
    // show.
    EXPECT_EQ(s_Seen[1], 1);
}
} // namespace
