#pragma once
// The messages native plug-ins send to script objects: SendPluginMessage may
// run on any thread and only copies the message into the queue; once per frame
// the player loop's plug-in message phase delivers every queued message on the
// main thread, in order, to the named active game object's script components.
//
// Delivery holds the queue's lock for the whole pass: a send from the main
// thread during the pass (a script calling a plug-in that answers at once) is
// delivered in the same pass, a send from another thread waits and is
// delivered in the next.
#include <cstdint>
#include <deque>

#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Threads/RecursiveLock.h"
#include "Runtime/core/Utilities/PluginMessage.h"

// Any thread. A null message is the empty text; either name may be null.
void SendPluginMessage(const char* objectName, const char* methodName, const char* message);

// The script value of an argument: integers and floats boxed, texts as script
// strings, arrays element by element; null for kind none and for values nested
// more than 10 deep.
ScriptingObjectPtr PluginMessageValueToScriptObject(const PluginMessageValue& value);

class PluginMessageQueue
{
public:
    // Finds the object and sends it the method; found tells whether the object
    // exists, the answer whether some component received the method.
    using Receiver = bool (*)(const char* objectName, const char* methodName, const PluginMessageValue& argument,
        bool* found);

    static PluginMessageQueue& Instance();
    void Append(const PluginMessage& message);
    // Main thread, once per frame.
    void Deliver();
    size_t Count();
    // The receiver of the game objects and their scripts unless one is set (tests).
    void SetReceiver(Receiver receiver) { m_Receiver = receiver; }

private:
    RecursiveLock m_Lock;
    std::deque<PluginMessage> m_Messages;
    Receiver m_Receiver = nullptr;
};

// Fills the player's plug-in message phase hook.
void DeliverPluginMessages();
