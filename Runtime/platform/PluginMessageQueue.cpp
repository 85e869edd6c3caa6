/*
 * Takes text messages in under a lock, then passes them one at a time to a receiver with the lock
 * released. Two deques divide the work: one collects for the next pass, the other is the pass
 * under way, which a send joins only from the delivering thread. The default receiver looks the
 * object up by its transform path and converts the argument to a script value just before the
 * call, so a sender creates no script objects.
 */
#include "Runtime/platform/PluginMessageQueue.h"

#include <string>

#include "Runtime/Mono/ScriptMessageSend.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/Transform.h"

namespace
{
// Nesting level of the conversion now running. It is one plain global shared by all calls, so
// conversions must not overlap on two threads.
int32_t g_PluginValueDepth = 0;

bool DeliverToGameObject(const char* objectName, const char* methodName, const PluginMessageValue& argument,
                         bool* found)
{
    Transform* transform = Transform::FindByAbsolutePath(objectName);
    GameObject* gameObject = transform != nullptr ? transform->GetGameObject() : nullptr;
    *found = gameObject != nullptr;
    // Leaving before the conversion means that a message to a missing object allocates nothing on
    // the script side.
    if (gameObject == nullptr)
        return false;
    return SendScriptMessage(*gameObject, methodName, PluginMessageValueToScriptObject(argument));
}
} // namespace

ScriptingObjectPtr PluginMessageValueToScriptObject(const PluginMessageValue& value)
{
    // Counts this call in and, through the destructor, out again on every return path, so the
    // early returns below cannot leave the level raised.
    struct DepthScope
    {
        DepthScope() { ++g_PluginValueDepth; }
        ~DepthScope() { --g_PluginValueDepth; }
    } depth;
    // The outermost value runs at level 1, so ten levels convert. An array at level 10 keeps its
    // length, but its elements, at level 11, become null.
    if (g_PluginValueDepth > 10)
        return nullptr;
    switch (value.m_Kind)
    {
    case kPluginMessageValueInteger:
        return scripting::BoxValue(ClassFromName(CorlibImage(), "System", "Int32"), &value.m_Integer);
    case kPluginMessageValueReal:
        return scripting::BoxValue(ClassFromName(CorlibImage(), "System", "Single"), &value.m_Real);
    case kPluginMessageValueText:
        return reinterpret_cast<ScriptingObjectPtr>(NewScriptStringLen(value.m_Text.c_str(), value.m_Text.GetLength()));
    case kPluginMessageValueArray:
    {
        // A negative count becomes an empty array; cast to the unsigned length below it would turn
        // into a huge one.
        const int32_t count = value.GetArrayCount() > 0 ? value.GetArrayCount() : 0;
        ScriptingArrayPtr array =
            NewScriptArray(ClassFromName(CorlibImage(), "System", "Object"), static_cast<uintptr_t>(count));
        for (int32_t i = 0; i < count; ++i)
            SetScriptArrayElement(array, static_cast<uintptr_t>(i),
                                  PluginMessageValueToScriptObject(value.GetArray()[i]));
        return reinterpret_cast<ScriptingObjectPtr>(array);
    }
    default:
        return nullptr;
    }
}

PluginMessageQueue& PluginMessageQueue::Instance()
{
    // The language constructs this static once even when several threads make the first call
    // together.
    static PluginMessageQueue s_Queue;
    return s_Queue;
}

void PluginMessageQueue::Append(const PluginMessage& message)
{
    RecursiveLockScope lock(m_Lock);
    // The thread id is left over from the last pass once that pass ends, so it counts only while
    // m_Delivering is set.
    if (m_Delivering && std::this_thread::get_id() == m_DeliveringThread)
        m_Pass.push_back(message);
    else
        m_Messages.push_back(message);
}

size_t PluginMessageQueue::Count()
{
    RecursiveLockScope lock(m_Lock);
    // Delivered messages stay in m_Pass until the pass ends: with two of three delivered, the
    // count is still 3.
    return m_Messages.size() + m_Pass.size();
}

void PluginMessageQueue::Deliver()
{
    Receiver receiver = nullptr;
    {
        RecursiveLockScope lock(m_Lock);
        // Most frames have nothing to deliver: one lock and out.
        if (m_Delivering || m_Messages.empty())
            return;
        m_Delivering = true;
        m_DeliveringThread = std::this_thread::get_id();
        // The previous pass left m_Pass empty, so the swap also empties m_Messages for new sends.
        m_Pass.swap(m_Messages);
        // Read once per pass, so a receiver set by a callback takes effect from the next pass.
        receiver = m_Receiver != nullptr ? m_Receiver : &DeliverToGameObject;
    }
    // The count is read again after every message: a send made on this thread
    // by the script code of one message joins this pass. Each message is
    // copied out first, since that code may append to the pass.
    for (size_t i = 0;; ++i)
    {
        std::string objectName;
        std::string methodName;
        PluginMessageValue argument;
        {
            RecursiveLockScope lock(m_Lock);
            // With two messages queued, a send made by script during the first raises the size to
            // 3; indexes 0, 1 and 2 are delivered and index 3 ends the pass.
            if (i >= m_Pass.size())
            {
                m_Pass.clear();
                m_Delivering = false;
                break;
            }
            objectName = m_Pass[i].GetObjectName().c_str();
            methodName = m_Pass[i].GetMethodName().c_str();
            argument = m_Pass[i].GetArgument();
        }
        bool found = false;
        const bool received = receiver(objectName.c_str(), methodName.c_str(), argument, &found);
        if (!found)
            ConsolePrintf("SendMessage: object %s not found!\n", objectName.c_str());
        else if (!received)
            ConsolePrintf("SendMessage: object %s does not have receiver for function %s!\n", objectName.c_str(),
                          methodName.c_str());
    }
}

void SendPluginMessage(const char* objectName, const char* methodName, const char* message)
{
    PluginMessageValue argument;
    argument.m_Kind = kPluginMessageValueText;
    // The conversion reads only m_Text for the text kind, so both numbers are mere filler.
    argument.m_Integer = -1;
    argument.m_Real = -1.0f;
    // A null message would have no length to take; it is sent as the empty text.
    argument.m_Text = PluginMessageText(message != nullptr ? message : "");
    const PluginMessage record(objectName, methodName, argument);
    PluginMessageQueue::Instance().Append(record);
}

void DeliverPluginMessages()
{
    PluginMessageQueue::Instance().Deliver();
}
