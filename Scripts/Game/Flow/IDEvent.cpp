/*
 * Supplies the parts of IDEvent that need no template: the table of listener names, the target
 * check made before a checked call, and the log lines for skipped and failed listeners.
 * MakeListener fills the table, and the log lines read it back through the delegate's entry.
 */
#include "Scripts/Game/Flow/IDEvent.h"

#include <string>
#include <unordered_map>

#include "Scripts/VeltoEngine/Debug.h"

namespace tovanix::idevent
{
namespace
{
// Entry → method name. Plain engine memory: it holds no script reference.
std::unordered_map<const void*, const char*>& IDEventMethodNames()
{
    // Built on first use, so listeners made during static initialisation find it ready.
    static std::unordered_map<const void*, const char*> s_Names;
    return s_Names;
}

const char* const kIDEventOpening = "IDEvent listener ";
const char* const kIDEventJoining = " of ";
const char* const kIDEventSkipped = " was not called: its target is gone";
const char* const kIDEventFailed = " failed: ";

// Gives, for example, "IDEvent listener OnDone of Screen". A null listener is accepted and yields
// both placeholders.
std::string IDEventListenerText(System::Delegate* listener)
{
    std::string text = kIDEventOpening;
    const char* method = listener != nullptr ? ListenerMethodName(listener->_entry) : nullptr;
    text += method != nullptr ? method : "<unnamed>";
    text += kIDEventJoining;
    System::Object* target = listener != nullptr ? listener->_target.Get() : nullptr;
    // A lambda listener's target is the delegate itself; a static one has none.
    if (target == nullptr || target == listener)
        text += "<no target>";
    else
        text += target->GetClass()->m_Name;
    return text;
}

void IDEventLogPlain(const std::string& text)
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(System::String::New(text.c_str())));
}
} // namespace

const char* ListenerMethodName(const void* entry)
{
    auto found = IDEventMethodNames().find(entry);
    return found != IDEventMethodNames().end() ? found->second : nullptr;
}

void RecordListenerMethodName(const void* entry, const char* name)
{
    // emplace keeps the first name of an entry and ignores repeats. Only the pointer is stored, so
    // the text must outlive the table; IDEVENT_LISTENER passes a string literal.
    IDEventMethodNames().emplace(entry, name);
}

// The listener must not be null. A static listener has no target and so counts as not callable.
bool ListenerTargetAlive(System::Delegate* listener)
{
    System::Object* target = listener->_target.Get();
    if (target == nullptr)
        return false;
    Ref<System::Object> reference = Ref<System::Object>::FromObject(target);
    // An engine object can be destroyed while script references to it remain, so a non-null target
    // is not enough.
    if (Is<VeltoEngine::Object>(reference))
        return VeltoEngine::Object::Exists(Ref<VeltoEngine::Object>::FromObject(target));
    return true;
}

void LogSkippedListener(System::Delegate* listener)
{
    IDEventLogPlain(IDEventListenerText(listener) + kIDEventSkipped);
}

void LogFailedListener(System::Delegate* listener, System::Exception* exception)
{
    std::string message;
    if (exception != nullptr)
    {
        // An exception may carry no message; the line then ends after "failed: ".
        Ref<System::String> text = exception->get_Message();
        if (text.GetObject() != nullptr)
            message = text->ToUtf8();
    }
    IDEventLogPlain(IDEventListenerText(listener) + kIDEventFailed + message);
}
} // namespace tovanix::idevent
