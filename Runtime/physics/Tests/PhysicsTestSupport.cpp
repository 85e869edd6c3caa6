/*
 * Builds small physics scenes for tests and turns the physics messages their listeners receive
 * into lines of text. Constructing a scene fetches the shared manager, reset, and empties the
 * shared log; messages dispatched to a listener then reach the handlers registered here, which
 * append to that log. Destroying the scene destroys its root objects and resets the manager again.
 * The manager and the log outlive a scene, so a second scene made while the first is alive would
 * reset and clear what the first still uses.
 */
#include "Runtime/physics/Tests/PhysicsTestSupport.h"

#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/physics/CharacterControllerCallbacks.h"
#include "Runtime/physics/PhysicsModule.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/transform/TransformHierarchy.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TestPhysicsListener, "TestPhysicsListener", "", 9301, kClassFlagsNone,
                                            &RegisterTestPhysicsListenerHandlers, nullptr, nullptr)

namespace
{
const TestClassRegistration s_RegisterGameObjects(&RegisterGameObjectClasses);
const TestClassRegistration s_RegisterMesh(&RegisterMeshClasses);
const TestClassRegistration s_RegisterPhysics(&RegisterPhysicsClasses);
const TestClassRegistration s_RegisterListener(&TestPhysicsListener::RegisterClass);
const TestClassRegistration s_RegisterTime(&TimeManager::RegisterClass);

std::string PhysicsTestNameOf(Object* object)
{
    // An object that is not a component, or a component that sits on no game object, reads as "-",
    // so a log line can still be put together.
    auto* component = ObjectCast<Velto::Component>(object);
    if (component == nullptr || component->GetGameObject() == nullptr)
        return "-";
    return component->GetGameObject()->GetName();
}

void PhysicsTestRecord(Object* receiver, int32_t messageIndex, MessageData& data)
{
    auto* listener = static_cast<TestPhysicsListener*>(receiver);
    const ScriptMessageId* message = GetMessageIdentifier(messageIndex);
    std::string text = PhysicsTestNameOf(receiver) + ":" + (message != nullptr ? message->GetName() : "?");
    // The message decides what m_Pointer points to, so it is tested before the cast. Both sides of
    // a collision get the message, and receiverSide tells their lines apart.
    if (message == &kOnCollisionEnter || message == &kOnCollisionExit || message == &kOnCollisionStay)
        text += "(side " + std::to_string(static_cast<CollisionReport*>(data.m_Pointer)->receiverSide) + ")";
    else
        text += "(" + PhysicsTestNameOf(static_cast<Object*>(data.m_Pointer)) + ")";
    PhysicsMessageLog().push_back(text);
    // The hook is cleared before it runs, so a message sent from inside the hook does not enter it
    // again, and the hook may install a successor. The line is logged first, so the hook already
    // finds it in the log.
    if (auto hook = listener->m_OnMessage)
    {
        listener->m_OnMessage = nullptr;
        hook(*listener);
    }
}
void PhysicsTestRecordMove(Object* receiver, int32_t, MessageData& data)
{
    if (static_cast<TestPhysicsListener*>(receiver)->m_RecordMoves && (data.m_Int & 0x10) == 0)
        PhysicsMessageLog().push_back(PhysicsTestNameOf(receiver) + ":Moved");
}
} // namespace

void RegisterTestPhysicsListenerHandlers()
{
    MessageRegistry& registry = GetMessageRegistry();
    const RuntimeClassInfo* listener = TestPhysicsListener::GetClassInfoStatic();
    // Transform changes have a handler of their own because their data is read as an integer,
    // while the messages below carry a pointer.
    registry.RegisterHandler(listener, kOnTransformChanged, &PhysicsTestRecordMove,
                             GetMessageParameterClass(kMessageParameterInt));
    for (const ScriptMessageId* message : {&kOnTriggerEnter, &kOnTriggerExit, &kOnTriggerStay, &kOnCollisionEnter,
                                           &kOnCollisionExit, &kOnCollisionStay, &kOnControllerColliderHit})
        registry.RegisterHandler(listener, *message, &PhysicsTestRecord, message->GetParameterClass());
}

std::vector<std::string>& PhysicsMessageLog()
{
    static std::vector<std::string> s_Log;
    return s_Log;
}

int32_t PhysicsMessageBit(const ScriptMessageId& message)
{
    // Messages are numbered when the object model comes up.
    EnsureObjectModelForTests();
    const int32_t index = message.GetIndex();
    // Index 3 gives 8. An index outside 0 to 31 gives 0, because it has no bit in a 32-bit mask
    // and shifting by it would be undefined.
    return message.HasOption(kMessageUsesMessageBit) && index >= 0 && index < 32 ? (1 << index) : 0;
}

PhysicsManager& EnsurePhysicsTestManager()
{
    EnsureObjectModelForTests();
    auto* manager = static_cast<PhysicsManager*>(GetManagerFromTable(kPhysicsManagerSlot));
    // The manager is made once and then stays in its table slot; later calls find it there and
    // only reset it.
    if (manager == nullptr)
    {
        manager = static_cast<PhysicsManager*>(
            Object::Produce(PhysicsManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kPhysicsManagerSlot, manager);
        InstallPhysicsModule();
    }
    // Runs on every call, so a setting changed by one test, such as m_QueriesHitTriggers, does not
    // reach the next.
    manager->Reset();
    manager->OnLoaded(0);
    return *manager;
}

PhysicsTestScene::PhysicsTestScene()
    : m_Manager(&EnsurePhysicsTestManager())
{
    PhysicsMessageLog().clear();
}

PhysicsTestScene::~PhysicsTestScene()
{
    // Only objects made without a parent are listed, latest first here. A test must not destroy
    // one of them itself, as its pointer would stay in the list.
    for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
        DestroyTransformObject(*it);
    // Pairs of destroyed colliders are purged by the next simulated step;
    // start every test from empty records.
    m_Manager->Reset();
}

GameObject& PhysicsTestScene::Object(const char* name, const Vector3f& position, GameObject* parent)
{
    GameObject* gameObject = NewTransformObject(name);
    if (parent != nullptr)
        gameObject->GetTransform()->SetParent(parent->GetTransform(), kTransformWorldPositionStays);
    else
        m_Roots.push_back(gameObject);
    // Set after parenting and in world space: a child placed at (4, 0, 0) under a parent at (4, 0,
    // 0) sits on the parent, not at x = 8.
    gameObject->GetTransform()->SetPosition(position);
    return *gameObject;
}

TestPhysicsListener& PhysicsTestScene::Listen(GameObject& gameObject, int32_t bits)
{
    auto* listener = NewTestObject<TestPhysicsListener>();
    // Set before the component is attached, so GetMessageBits already answers with them when the
    // game object takes it in.
    listener->m_Bits = bits;
    gameObject.AddComponentInternal(listener);
    return *listener;
}

BoxCollider& PhysicsTestScene::Box(const char* name, const Vector3f& position, const Vector3f& size, bool trigger,
                                   GameObject* parent)
{
    GameObject& gameObject = Object(name, position, parent);
    auto* box = NewTestObject<BoxCollider>();
    box->m_Size = size;
    box->m_IsTrigger = trigger ? 1 : 0;
    gameObject.AddComponentInternal(box);
    return *box;
}
