/*
 * Collects debug messages in a scene object's list or sends them straight to the engine's console.
 * The storing forms look the collector up through get_Instance on every call and so raise when the
 * scene has none, while the console forms need no collector. The part-based forms share one join
 * helper, and the format-based forms use String::Format. Listeners are added and removed on the
 * object itself or through static forwards to the scene's collector.
 */
#include "Scripts/Game/Flow/DebugID.h"

#include <string>

#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
namespace
{
// A null array gives an empty text, and a null part adds only its separator, so n parts bring n
// separators, the last part's included.
Ref<System::String> DebugIdJoin(Ref<Array<System::Object>> parts)
{
    std::string text;
    for (int32_t i = 0; parts.GetObject() != nullptr && i < parts->Count(); ++i)
    {
        Ref<System::Object> part = (*parts)[i];
        if (part.GetObject() != nullptr)
            text += Utf8(part->ToString());
        text += texts::kDebugIdSeparator;
    }
    return Text(text);
}
} // namespace

void DebugID::Ctor()
{
    messages = New<MessageList>();
}

Ref<DebugID> DebugID::get_Instance()
{
    StaticFields& statics = Statics<DebugID>();
    // The kept reference is tested on each call, so a collector that no longer exists is searched
    // for again rather than handed out.
    if (!VeltoEngine::Object::Exists(statics.instance))
        statics.instance = VeltoEngine::Object::FindFirstObjectOfType<DebugID>();
    if (!VeltoEngine::Object::Exists(statics.instance))
        Raise<System::InvalidOperationException>(texts::kDebugIdMissing);
    return statics.instance;
}

void DebugID::Log(Ref<Array<System::Object>> parts)
{
    get_Instance()->messages->Add(DebugIdJoin(parts));
}

void DebugID::LogFormat(Ref<System::String> format, Ref<Array<System::Object>> arguments)
{
    get_Instance()->messages->Add(System::String::Format(format, arguments));
}

void DebugID::LogToConsole(Ref<Array<System::Object>> parts)
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(DebugIdJoin(parts)));
}

void DebugID::LogFormatToConsole(Ref<System::String> format, Ref<Array<System::Object>> arguments)
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(System::String::Format(format, arguments)));
}

void DebugID::add_Changed(Ref<ChangedHandler> handler)
{
    // Combine returns the merged delegate and leaves the old one unchanged, so the result has to
    // be stored back.
    Changed = System::Delegate::Combine(Changed, handler);
}

void DebugID::remove_Changed(Ref<ChangedHandler> handler)
{
    Changed = System::Delegate::Remove(Changed, handler);
}

void DebugID::AddChangedListener(Ref<ChangedHandler> handler)
{
    get_Instance()->add_Changed(handler);
}

void DebugID::RemoveChangedListener(Ref<ChangedHandler> handler)
{
    get_Instance()->remove_Changed(handler);
}

void DebugID::DescribeClass(ambrel::ClassBuilder<DebugID>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Util/DebugID">)
        .VELTO_FIELD(DebugID, messages)
        .VELTO_FIELD(DebugID, Changed)
        .StaticField("instance", &s_Statics.instance, ambrel::kFieldPrivate)
        .VELTO_METHOD(DebugID, Log)
        .VELTO_METHOD(DebugID, LogFormat)
        .VELTO_METHOD(DebugID, LogToConsole)
        .VELTO_METHOD(DebugID, LogFormatToConsole)
        .VELTO_METHOD(DebugID, add_Changed)
        .VELTO_METHOD(DebugID, remove_Changed)
        .Constructor<&DebugID::Ctor>();
}
} // namespace tovanix
