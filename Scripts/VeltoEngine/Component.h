#pragma once
// VeltoEngine.Component: an engine component; reaches its game object and
// its transform, finds sibling components and sends messages through the
// owner. Adds no field to the native pointer.
#include "Scripts/VeltoEngine/Object.h"

namespace VeltoEngine
{
class GameObject;

// Message options: 0 receiver required (the default), 1 not required. The
// engine accepts the value and never reports a message nobody received.
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1,
};

// The record of the component fast path: the native writes its answer into
// the pointer-sized slot just before the address it receives.
struct ComponentFastPathRecord
{
    System::Object* result = nullptr;
    void* next = nullptr;
};

class Component : public Object
{
public:
    Ref<Transform> get_transform();
    Ref<GameObject> get_gameObject();

    Ref<Component> GetComponentOfType(Ref<System::Type> type);
    Ref<Component> GetComponentByName(Ref<System::String> name);
    template <typename T>
    Ref<T> GetComponent()
    {
        ComponentFastPathRecord record;
        GetComponentFastPath(TypeOf<T>(), &record.next);
        return Ref<T>::FromObject(record.result);
    }
    // Out-slot call: the native writes the slot before the address.
    void GetComponentFastPath(Ref<System::Type> type, void* slotEnd);
    // Fills the list (a List`1 of a reference type) with the game object's
    // components of the type (interfaces included), in component order;
    // the list keeps its array when it is large enough.
    void GetComponentsIntoList(Ref<System::Type> type, Ref<System::Object> list);

    Ref<System::String> get_tag();
    void set_tag(Ref<System::String> tag);
    bool CompareTag(Ref<System::String> tag);

    void SendMessage(Ref<System::String> name, Ref<System::Object> value, SendMessageOptions options);
    void SendMessageWithValue(Ref<System::String> name, Ref<System::Object> value)
    {
        SendMessage(name, value, SendMessageOptions::RequireReceiver);
    }
    void SendMessageByName(Ref<System::String> name)
    {
        SendMessage(name, nullptr, SendMessageOptions::RequireReceiver);
    }
    void SendMessageWithOptions(Ref<System::String> name, SendMessageOptions options)
    {
        SendMessage(name, nullptr, options);
    }
    void SendMessageUpwards(Ref<System::String> name, Ref<System::Object> value, SendMessageOptions options);
    void BroadcastMessage(Ref<System::String> name, Ref<System::Object> value, SendMessageOptions options);

    static void DescribeClass(ambrel::ClassBuilder<Component>& c);
};
} // namespace VeltoEngine
