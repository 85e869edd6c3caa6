#pragma once
// Message: the scene's keyed relay. Objects register under a key (any
// object: compared as the class library compares keys); a send under the key
// delivers a named script message with one value to every registered object
// still alive, once each, and forgets the destroyed ones. A receiver may
// register or remove listeners while a send runs: the send then checks each
// remaining entry is still registered before delivering to it. Main thread
// only.
#include <cstdint>

#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class Message : public VeltoEngine::MonoBehaviour
{
public:
    using Listeners = System::Collections::Generic::List<VeltoEngine::GameObject>;
    using ListenerTable = System::Collections::Generic::Dictionary<System::Object, Listeners>;

    Ref<ListenerTable> listeners;
    // Bumped by every change of a list, so a send sees changes made by the
    // receivers it called.
    int32_t version = 0;

    struct StaticFields
    {
        Ref<Message> Instance;
    };
    static inline StaticFields s_Statics;

    void Ctor();
    void Awake();
    void OnDestroy();
    void AddListener(Ref<System::Object> key, Ref<VeltoEngine::GameObject> target);
    void RemoveListener(Ref<System::Object> key, Ref<VeltoEngine::GameObject> target);
    // The same removal, kept for callers that use this name.
    void RemoveListenerUnchecked(Ref<System::Object> key, Ref<VeltoEngine::GameObject> target);
    void Send(Ref<System::Object> key, Ref<System::String> messageName, Ref<System::Object> value);
    int32_t ListenerCount(Ref<System::Object> key);

    static void DescribeClass(ambrel::ClassBuilder<Message>& c);
};
} // namespace tovanix
