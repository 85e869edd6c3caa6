/*
 * Declares the script game object and adds typed C++ forms over its type-driven queries. The
 * templates turn T into a type object with TypeOf, call a non-template method, and convert the
 * answer back to T. Single results and arrays are converted differently: a single component may
 * need a check, while an array is already requested with the right element type. The list forms
 * give the engine a caller-owned list to fill and ignore the returned value. The message helpers
 * just supply default arguments to SendMessage and BroadcastMessage.
 */
#pragma once
// VeltoEngine.GameObject: an engine game object. A new one made from script
// code creates and binds its engine object in its constructor.
#include "Scripts/VeltoEngine/Component.h"

namespace VeltoEngine
{
class GameObject : public Object
{
public:
    void Ctor();
    void Ctor(Ref<System::String> name);
    void Ctor(Ref<System::String> name, Ref<Array<System::Type>> components);

    Ref<Component> AddComponentOfType(Ref<System::Type> type);
    template <typename T>
    Ref<T> AddComponent()
    {
        // Converts with As, whereas GetComponentInChildren below uses Cast, the form that raises
        // on a mismatch.
        return As<T>(AddComponentOfType(TypeOf<T>()));
    }

    Ref<Transform> get_transform();
    int32_t get_layer();
    void set_layer(int32_t layer);
    void SetActive(bool active);
    bool get_activeSelf();
    bool get_activeInHierarchy();
    void SetActiveRecursively(bool active);
    Ref<System::String> get_tag();
    void set_tag(Ref<System::String> tag);
    static Ref<GameObject> FindGameObjectWithTag(Ref<System::String> tag);
    // Another C++ name for the same lookup, with no behaviour of its own.
    static Ref<GameObject> FindByTag(Ref<System::String> tag) { return FindGameObjectWithTag(tag); }
    static Ref<GameObject> Find(Ref<System::String> name);

    Ref<Component> GetComponentOfType(Ref<System::Type> type);
    template <typename T>
    Ref<T> GetComponent()
    {
        // The record lives on the stack for just this one call. The native is given the address of
        // next, yet the answer is read from result, so the position of the two fields relative to
        // each other is part of the native's contract and must not change.
        ComponentFastPathRecord record;
        GetComponentFastPath(TypeOf<T>(), &record.next);
        // No Cast is made here: the search was already for T, and the stored object is taken as it
        // stands.
        return Ref<T>::FromObject(record.result);
    }
    void GetComponentFastPath(Ref<System::Type> type, void* slotEnd);
    Ref<Component> GetComponentInChildren(Ref<System::Type> type, bool includeInactive);
    Ref<Component> GetComponentInParent(Ref<System::Type> type);
    // The general query (typed result, recursive, include inactive, toward
    // parents; with a list it fills the list and answers null).
    Ref<System::Array> GetComponentsInternal(Ref<System::Type> type, bool typed, bool recursive, bool includeInactive,
                                             bool towardParents, Ref<System::Object> list);
    Ref<Array<Component>> GetComponentsOfType(Ref<System::Type> type);
    Ref<Array<Component>> GetComponentsInChildrenOfType(Ref<System::Type> type, bool includeInactive = false);
    Ref<Array<Component>> GetComponentsInParentOfType(Ref<System::Type> type, bool includeInactive = false);

    // The generic forms: the search type is T; a single result that is not a
    // T raises InvalidCastException, arrays come typed by T.
    template <typename T>
    Ref<T> GetComponentInChildren(bool includeInactive = false)
    {
        // The two-argument call selects the non-template overload, so this does not call itself.
        return Cast<T>(GetComponentInChildren(TypeOf<T>(), includeInactive));
    }
    template <typename T>
    Ref<Array<T>> GetComponents()
    {
        // The leading true asks for an array whose elements are of type T, which is what allows
        // the result to be taken as Array<T>. GetComponentsOfType passes false there and keeps
        // Component as its element type. Inactive ones are included, with no parameter to change
        // that.
        return Ref<Array<T>>::FromObject(
            GetComponentsInternal(TypeOf<T>(), true, false, true, false, nullptr).GetObject());
    }
    template <typename T>
    Ref<Array<T>> GetComponentsInChildren(bool includeInactive = false)
    {
        return Ref<Array<T>>::FromObject(
            GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, false, nullptr).GetObject());
    }
    template <typename T>
    Ref<Array<T>> GetComponentsInParent(bool includeInactive = false)
    {
        return Ref<Array<T>>::FromObject(
            GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, true, nullptr).GetObject());
    }
    // The caller supplies the list and the results arrive in it. The call's return value is
    // dropped because it is null whenever a list is given.
    template <typename T>
    void GetComponentsIntoList(Ref<System::Collections::Generic::List<T>> results)
    {
        GetComponentsInternal(TypeOf<T>(), false, false, true, false,
                              Ref<System::Object>::FromObject(results.GetObject()));
    }
    // Unlike GetComponentsIntoList this passes typed as true, and includeInactive is a required
    // argument placed before the list.
    template <typename T>
    void GetComponentsInChildrenIntoList(bool includeInactive, Ref<System::Collections::Generic::List<T>> results)
    {
        GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, false,
                              Ref<System::Object>::FromObject(results.GetObject()));
    }
    template <typename T>
    void GetComponentsInParentIntoList(bool includeInactive, Ref<System::Collections::Generic::List<T>> results)
    {
        // The final true before the list is the only difference from the children form: it turns
        // the search toward the parents.
        GetComponentsInternal(TypeOf<T>(), true, true, includeInactive, true,
                              Ref<System::Object>::FromObject(results.GetObject()));
    }

    void SendMessage(Ref<System::String> name, Ref<System::Object> value, SendMessageOptions options);
    void SendMessageWithValue(Ref<System::String> name, Ref<System::Object> value)
    {
        SendMessage(name, value, SendMessageOptions::RequireReceiver);
    }
    // Sends a null value, so the receiving method gets no payload; a receiver is still required.
    // Use SendMessageWithOptions to relax that.
    void SendMessageByName(Ref<System::String> name)
    {
        SendMessage(name, nullptr, SendMessageOptions::RequireReceiver);
    }
    void SendMessageWithOptions(Ref<System::String> name, SendMessageOptions options)
    {
        SendMessage(name, nullptr, options);
    }
    void BroadcastMessage(Ref<System::String> name, Ref<System::Object> value, SendMessageOptions options);
    void BroadcastMessageByName(Ref<System::String> name)
    {
        BroadcastMessage(name, nullptr, SendMessageOptions::RequireReceiver);
    }

    static void DescribeClass(ambrel::ClassBuilder<GameObject>& c);
};
} // namespace VeltoEngine
