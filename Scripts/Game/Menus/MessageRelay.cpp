/*
 * Routes named script messages to groups of game objects, with one list per key in a shared table.
 * AddListener and RemoveListener edit the lists and bump a counter; Send walks a copy of one list
 * and uses that counter to notice edits made by the objects it is calling. Awake publishes the
 * component as the static instance and OnDestroy withdraws it. The table is used without a null
 * check, so Ctor or Awake has to run before any other call.
 */
#include "Scripts/Game/Menus/MessageRelay.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace tovanix
{
void Message::Ctor()
{
    listeners = New<ListenerTable>();
}

void Message::Awake()
{
    if (listeners.GetObject() == nullptr)
        Ctor();
    Ref<Message>& instance = Statics<Message>().Instance;
    // A second live relay switches itself off and leaves the first one published; a destroyed
    // predecessor fails Exists and is simply replaced.
    if (VeltoEngine::Object::Exists(instance) && instance.GetObject() != this)
    {
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
        set_enabled(false);
        return;
    }
    instance = Ref<Message>(this);
}

void Message::OnDestroy()
{
    Ref<Message>& instance = Statics<Message>().Instance;
    // A disabled duplicate is destroyed too, and must not clear the reference to the relay that is
    // still in use.
    if (instance.GetObject() == this)
        instance = nullptr;
}

void Message::AddListener(Ref<System::Object> key, Ref<VeltoEngine::GameObject> target)
{
    if (key.GetObject() == nullptr || target.GetObject() == nullptr)
        return;
    Ref<Listeners> list;
    if (!listeners->TryGetValue(key, list))
    {
        list = New<Listeners>();
        listeners->set_Item(key, list);
    }
    // Registering twice changes nothing and leaves the counter alone, so one removal is enough to
    // undo it.
    if (!list->Contains(target))
    {
        list->Add(target);
        ++version;
    }
}

void Message::RemoveListener(Ref<System::Object> key, Ref<VeltoEngine::GameObject> target)
{
    if (key.GetObject() == nullptr)
        return;
    Ref<Listeners> list;
    // An emptied list stays in the table under its key, so the list a running Send holds is still
    // the one later calls edit.
    if (listeners->TryGetValue(key, list) && list->Remove(target))
        ++version;
}

void Message::RemoveListenerUnchecked(Ref<System::Object> key, Ref<VeltoEngine::GameObject> target)
{
    RemoveListener(key, target);
}

int32_t Message::ListenerCount(Ref<System::Object> key)
{
    Ref<Listeners> list;
    if (key.GetObject() == nullptr || !listeners->TryGetValue(key, list))
        return 0;
    // Destroyed objects are counted until a Send under this key drops them.
    return list->get_Count();
}

void Message::Send(Ref<System::Object> key, Ref<System::String> messageName, Ref<System::Object> value)
{
    if (key.GetObject() == nullptr)
        return;
    Ref<Listeners> list;
    if (!listeners->TryGetValue(key, list) || list->get_Count() == 0)
        return;
    // The entries as the send found them, from the last to the first.
    Ref<Array<VeltoEngine::GameObject>> entries = list->ToArray();
    const int32_t startVersion = version;
    for (int32_t i = entries->get_Length() - 1; i >= 0; --i)
    {
        Ref<VeltoEngine::GameObject> target = (*entries)[i];
        // A receiver changed the lists: deliver only to entries still there.
        if (version != startVersion && !list->Contains(target))
            continue;
        if (!VeltoEngine::Object::Exists(target))
        {
            // This edits the live list, not the copy being walked, so the index stays valid. The
            // counter is not bumped, as no remaining entry is affected.
            list->Remove(target);
            continue;
        }
        target->SendMessage(messageName, value, VeltoEngine::SendMessageOptions::DontRequireReceiver);
    }
}

void Message::DescribeClass(ambrel::ClassBuilder<Message>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Constructor<&Message::Ctor>()
        .VELTO_FIELD(Message, listeners, kRunTime)
        .VELTO_FIELD(Message, version, kRunTime)
        .StaticField("Instance", &s_Statics.Instance, ambrel::kFieldPrivate)
        .VELTO_METHOD(Message, AddListener)
        .VELTO_METHOD(Message, RemoveListener)
        .VELTO_METHOD(Message, RemoveListenerUnchecked)
        .VELTO_METHOD(Message, Send)
        .VELTO_METHOD(Message, ListenerCount);
}
} // namespace tovanix
