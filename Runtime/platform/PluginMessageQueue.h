#pragma once
// The messages native plug-ins send to script objects: SendPluginMessage may
// run on any thread and only copies the message into the queue; once per frame
// the player loop's plug-in message phase delivers every queued message on the
// main thread, in order, to the named active game object's script components.
//
// Delivery takes the queued messages out under the queue's lock and runs the
// receivers without it, so a send from another thread never waits for script
// code (nor for ever, when a receiver waits for that thread): such a send is
// delivered in the next pass. A send from the delivering thread during the pass
// (a script calling a plug-in that answers at once) joins the same pass.
#include <cstdint>
#include <deque>
#include <thread>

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
    // Main thread, once per frame. A call from inside a receiver does nothing:
    // the pass under way delivers what is sent meanwhile.
    void Deliver();
    size_t Count();
    // The receiver of the game objects and their scripts unless one is set (tests).
    void SetReceiver(Receiver receiver) { m_Receiver = receiver; }

private:
    RecursiveLock m_Lock;
    std::deque<PluginMessage> m_Messages; // for the next pass
    // The pass under way and its thread (under the lock; the receivers run
    // without it).
    std::deque<PluginMessage> m_Pass;
    std::thread::id m_DeliveringThread;
    bool m_Delivering = false;
    Receiver m_Receiver = nullptr;
};

// Fills the player's plug-in message phase hook.
void DeliverPluginMessages();
