/*
 * Collects the instance IDs of game objects, then dispatches the message to those still found and
 * active; the bool form packs its argument into a MessageData and takes the same path.
 */
#include "Runtime/services/ActiveObjectMessages.h"

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"

void SendMessageToActiveGameObjects(const ScriptMessageId& message, MessageData& data)
{
    dynamic_array<int32_t> ids(kMemDynamicArray);
    FindInstanceIDsOfType(GameObject::GetClassInfoStatic(), ids, false);
    for (int32_t id : ids)
    {
        GameObject* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(id));
        // Activity is tested just before each send, so an object deactivated by an earlier
        // receiver is skipped.
        if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
            gameObject->DispatchMessage(message, data);
    }
}

void SendMessageToActiveGameObjects(const ScriptMessageId& message, bool value)
{
    MessageData data;
    data.m_ParameterClass = message.GetParameterClass();
    data.m_Bool = value;
    SendMessageToActiveGameObjects(message, data);
}
