#pragma once
// VeltoEngine.Component: an engine component; reaches its game object and
// its transform, finds sibling components and sends messages through the
// owner. Adds no field to the native pointer.
#include "Scripts/VeltoEngine/Object.h"

namespace System::Collections::Generic
{
template <typename T>
class List;
}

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

    // The owner game object's searches beyond itself; every one raises
    // NullReferenceException when the component has no game object.
    Ref<Component> GetComponentInChildrenOfType(Ref<System::Type> type, bool includeInactive = false);
    Ref<Array<Component>> GetComponentsInChildrenOfType(Ref<System::Type> type, bool includeInactive = false);
    Ref<Component> GetComponentInParentOfType(Ref<System::Type> type);
    Ref<Array<Component>> GetComponentsInParentOfType(Ref<System::Type> type, bool includeInactive = false);
    Ref<Array<Component>> GetComponentsOfType(Ref<System::Type> type);

    // The generic forms: the search type is T; a single result that is not a
    // T raises InvalidCastException, arrays come typed by T.
    template <typename T>
    Ref<T> GetComponentInChildren(bool includeInactive = false)
    {
        return Cast<T>(GetComponentInChildrenOfType(TypeOf<T>(), includeInactive));
    }
    template <typename T>
    Ref<T> GetComponentInParent()
    {
        return Cast<T>(GetComponentInParentOfType(TypeOf<T>()));
    }
    template <typename T>
    Ref<Array<T>> GetComponents()
    {
        return Ref<Array<T>>::FromObject(QueryOwner(TypeOf<T>(), true, false, true, false, nullptr).GetObject());
    }
    template <typename T>
    Ref<Array<T>> GetComponentsInChildren(bool includeInactive = false)
    {
        return Ref<Array<T>>::FromObject(
            QueryOwner(TypeOf<T>(), true, true, includeInactive, false, nullptr).GetObject());
    }
    template <typename T>
    Ref<Array<T>> GetComponentsInParent(bool includeInactive = false)
    {
        return Ref<Array<T>>::FromObject(
            QueryOwner(TypeOf<T>(), true, true, includeInactive, true, nullptr).GetObject());
    }
    template <typename T>
    void GetComponentsIntoList(Ref<System::Collections::Generic::List<T>> results)
    {
        GetComponentsIntoList(TypeOf<T>(), Ref<System::Object>::FromObject(results.GetObject()));
    }
    template <typename T>
    void GetComponentsInChildrenIntoList(Ref<System::Collections::Generic::List<T>> results)
    {
        GetComponentsInChildrenIntoList<T>(false, results);
    }
    template <typename T>
    void GetComponentsInChildrenIntoList(bool includeInactive, Ref<System::Collections::Generic::List<T>> results)
    {
        QueryOwner(TypeOf<T>(), true, true, includeInactive, false,
                   Ref<System::Object>::FromObject(results.GetObject()));
    }
    template <typename T>
    void GetComponentsInParentIntoList(bool includeInactive, Ref<System::Collections::Generic::List<T>> results)
    {
        QueryOwner(TypeOf<T>(), true, true, includeInactive, true,
                   Ref<System::Object>::FromObject(results.GetObject()));
    }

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
    void SendMessageUpwardsWithValue(Ref<System::String> name, Ref<System::Object> value)
    {
        SendMessageUpwards(name, value, SendMessageOptions::RequireReceiver);
    }
    void SendMessageUpwardsByName(Ref<System::String> name)
    {
        SendMessageUpwards(name, nullptr, SendMessageOptions::RequireReceiver);
    }
    void SendMessageUpwardsWithOptions(Ref<System::String> name, SendMessageOptions options)
    {
        SendMessageUpwards(name, nullptr, options);
    }
    void BroadcastMessage(Ref<System::String> name, Ref<System::Object> value, SendMessageOptions options);
    void BroadcastMessageWithValue(Ref<System::String> name, Ref<System::Object> value)
    {
        BroadcastMessage(name, value, SendMessageOptions::RequireReceiver);
    }
    void BroadcastMessageByName(Ref<System::String> name)
    {
        BroadcastMessage(name, nullptr, SendMessageOptions::RequireReceiver);
    }
    void BroadcastMessageWithOptions(Ref<System::String> name, SendMessageOptions options)
    {
        BroadcastMessage(name, nullptr, options);
    }

    static void DescribeClass(ambrel::ClassBuilder<Component>& c);

private:
    // The owner game object's general component query.
    Ref<System::Array> QueryOwner(Ref<System::Type> type, bool typed, bool recursive, bool includeInactive,
                                  bool towardParents, Ref<System::Object> list);
};
} // namespace VeltoEngine
