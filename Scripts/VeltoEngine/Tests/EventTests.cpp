// Serialized events: stored and runtime listeners, argument modes, method
// lookup rules, destroyed receivers, nested raises and argument checks.
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Tests/ApiTestScripts.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
using namespace VeltoEngine::Events;
using ApiTestScripts::EventReceiver;
using ApiTestScripts::ReceiverCalls;
using Calls = std::vector<std::string>;

class EventTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ApiTestScripts::EnsureApiTestWorld();
        ReceiverCalls().clear();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyScriptTestObject(gameObject);
    }

    template <typename T = EventReceiver>
    Ref<T> Receiver(int32_t label)
    {
        GameObject* gameObject = NewScriptTestObject("receiver");
        m_Objects.push_back(gameObject);
        Ref<T> receiver = Ref<T>::FromObject(ScriptWrapperOf(AddScript<T>(*gameObject)));
        receiver->m_Label = label;
        return receiver;
    }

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
    event->m_StoredListeners->m_Entries->Add(seven);
    event->m_StoredListeners->m_Entries->Add(Stored(Receiver(2), "OnNothing", StoredListenerMode::NoArguments));
    event->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(Receiver(3)));
    event->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(Receiver(4)));
    event->Raise(5);
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:int 7", "2:nothing", "3:int 5", "4:int 5"}));

    // The stored listeners were turned into calls once: a second raise looks
    // nothing up.
    const uint64_t lookups = VeltoEventBase::MethodLookupCount();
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
    EXPECT_EQ(VeltoEventBase::FindCompatibleMethod(target, System::String::New("OnInt"),
                                                   {ambrel::ClassOf<float>()}),
              nullptr);

    // The derived OnInt(object) is passed over for the base class's OnInt(int).
    Ref<ApiTestScripts::ObjectFirstReceiver> derived = Receiver<ApiTestScripts::ObjectFirstReceiver>(2);
    const ambrel::Method* found =
        VeltoEventBase::FindCompatibleMethod(Ref<System::Object>(derived), System::String::New("OnInt"), wantInt);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->m_Class, ambrel::ClassOf<EventReceiver>());

    Ref<VeltoEvent<int32_t>> event = New<VeltoEvent<int32_t>>();
    event->m_StoredListeners->m_Entries->Add(Stored(plain, "OnStaticOnly", StoredListenerMode::UseEventArguments));
    event->m_StoredListeners->m_Entries->Add(Stored(derived, "OnInt", StoredListenerMode::UseEventArguments));
    event->Raise(3);
    EXPECT_EQ(ReceiverCalls(), Calls{"2:int 3"});
}

TEST_F(EventTest, StoredObjectArgumentsAreCheckedAgainstTheirResolvedType)
{
    EXPECT_EQ(VeltoEventBase::ResolveArgumentType(System::String::New("No.Such.Type")),
              ambrel::ClassOf<VeltoEngine::Object>());
    EXPECT_EQ(VeltoEventBase::ResolveArgumentType(nullptr), ambrel::ClassOf<VeltoEngine::Object>());
    EXPECT_EQ(VeltoEventBase::ResolveArgumentType(System::String::New("VeltoEngine.Transform")),
              ambrel::ClassOf<VeltoEngine::Transform>());

    Ref<EventReceiver> receiver = Receiver(1);
    Ref<VeltoEvent<>> event = New<VeltoEvent<>>();
    Ref<StoredListener> wrongType = Stored(receiver, "OnTransform", StoredListenerMode::StoredObject);
    wrongType->m_ArgumentRecord->m_StoredObjectTypeName = System::String::New(
        "VeltoEngine.Transform, VeltoEngine, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
    wrongType->m_ArgumentRecord->m_StoredObject = receiver->get_gameObject(); // alive, but no transform
    Ref<StoredListener> rightType = Stored(receiver, "OnTransform", StoredListenerMode::StoredObject);
    rightType->m_ArgumentRecord->m_StoredObjectTypeName = System::String::New("VeltoEngine.Transform");
    rightType->m_ArgumentRecord->m_StoredObject = receiver->get_transform();
    event->m_StoredListeners->m_Entries->Add(wrongType);
    event->m_StoredListeners->m_Entries->Add(rightType);
    event->Raise();
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:transform null", "1:transform"}));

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
    event->Raise(1);
    for (GameObject* gameObject : m_Objects)
        DestroyScriptTestObject(gameObject);
    m_Objects.clear();
    event->Raise(2);
    // Turned into calls after the destruction, the stored one contributes none.
    event->MarkStoredListenersDirty();
    event->Raise(3);
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:int 1", "2:int 1"}));
}

TEST_F(EventTest, ANestedRaiseOverwritesTheOuterArgumentsAndAThrowStopsTheRaise)
{
    Ref<VeltoEvent<int32_t>> event = New<VeltoEvent<int32_t>>();
    Ref<VeltoEvent<int32_t>> self = event;
    event->AddRuntimeListener(ListenerAction<int32_t>::FromLambda([self](int32_t value) {
        if (value == 1)
            self->Raise(99);
    }));
    event->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(Receiver(1)));
    event->Raise(1);
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:int 99", "1:int 99"}));

    ReceiverCalls().clear();
    Ref<VeltoEvent<int32_t>> failing = New<VeltoEvent<int32_t>>();
    failing->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::Fail>(Receiver(2)));
    failing->AddRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(Receiver(3)));
    EXPECT_EQ(RaisedMessage<System::InvalidOperationException>([&] { failing->Raise(4); }), "listener failed");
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
    event->RemoveRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(removed));
    event->RemoveRuntimeListener(ListenerAction<int32_t>::Create<&EventReceiver::Fail>(removed));
    event->Raise(2);
    EXPECT_EQ(ReceiverCalls(), (Calls{"1:int 2", "2:int 2"}));
}

TEST_F(EventTest, CallsCheckTheirArgumentsBeforeCallingAnything)
{
    Ref<EventReceiver> receiver = Receiver(1);
    Ref<ListenerCall<int32_t>> call =
        New<ListenerCall<int32_t>>(ListenerAction<int32_t>::Create<&EventReceiver::OnInt>(receiver));
    Ref<Array<System::Object>> two = Array<System::Object>::New(2);
    RaisedMessage<System::ArgumentException>([&] { call->Invoke(two); });
    Ref<Array<System::Object>> one = Array<System::Object>::New(1);
    RaisedMessage<System::NullReferenceException>([&] { call->Invoke(one); });
    (*one)[0] = System::String::New("text");
    const std::string message = RaisedMessage<System::ArgumentException>([&] { call->Invoke(one); });
    EXPECT_NE(message.find("System.String"), std::string::npos) << message;
    EXPECT_NE(message.find("System.Int32"), std::string::npos) << message;
    RaisedMessage<System::NullReferenceException>([&] { call->Invoke(nullptr); });
    EXPECT_TRUE(ReceiverCalls().empty());

    // A call for a method record refuses a null target first, then a null method.
    EXPECT_NE(RaisedMessage<System::ArgumentNullException>([] { New<ListenerCall<>>(nullptr, nullptr); }).find("target"),
              std::string::npos);
}
} // namespace
