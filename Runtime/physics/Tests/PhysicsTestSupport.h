#pragma once
// Helpers of the physics tests: the object model with the physics classes and
// the transform module, a started physics manager in table slot 9, game
// objects with transforms, and a listener component that records the physics
// messages its game object receives.
#include <string>
#include <vector>

#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/physics/BoxCollider.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/physics/SphereCollider.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

// The manager, reset to its defaults, with empty event records.
PhysicsManager& EnsurePhysicsTestManager();

// Records "<receiver>:<message>(<other>)" for trigger messages and
// "<receiver>:<message>(side <n>)" for collision messages.
class TestPhysicsListener : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(TestPhysicsListener, Velto::Component)

    TestPhysicsListener(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
    {
    }
    int32_t GetMessageBits() const override { return m_Bits; }

    int32_t m_Bits = 0;
    // Records "<receiver>:Moved" for transform changes of its own.
    bool m_RecordMoves = false;
    // Called from inside the next trigger or collision message, once.
    void (*m_OnMessage)(TestPhysicsListener& listener) = nullptr;
};
std::vector<std::string>& PhysicsMessageLog();
void RegisterTestPhysicsListenerHandlers();
// The message bit of a message (0 when it has none).
int32_t PhysicsMessageBit(const ScriptMessageId& message);

// Owns the game objects a test makes and destroys them at the end.
class PhysicsTestScene
{
public:
    PhysicsTestScene();
    ~PhysicsTestScene();
    PhysicsTestScene(const PhysicsTestScene&) = delete;
    PhysicsTestScene& operator=(const PhysicsTestScene&) = delete;

    GameObject& Object(const char* name, const Vector3f& position = Vector3f(), GameObject* parent = nullptr);
    template <typename T>
    T& Add(GameObject& gameObject)
    {
        T* component = NewTestObject<T>();
        gameObject.AddComponentInternal(component);
        return *component;
    }
    TestPhysicsListener& Listen(GameObject& gameObject, int32_t bits = 0);
    BoxCollider& Box(const char* name, const Vector3f& position, const Vector3f& size, bool trigger = false,
                     GameObject* parent = nullptr);
    PhysicsManager& Manager() { return *m_Manager; }

private:
    PhysicsManager* m_Manager;
    TestScene m_Scene;
    std::vector<GameObject*> m_Roots;
};
