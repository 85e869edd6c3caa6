#include "Scripts/VeltoEngine/GUIEvent.h"

#include <cstdio>
#include <cwctype>
#include <exception>
#include <map>
#include <string>

#include "Runtime/core/Utilities/KeyNames.h"
#include "Runtime/math/Vector2.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace VeltoEngine
{
namespace
{
constexpr int32_t kEventTypeKeyDown = 4;
constexpr int32_t kEventTypeRepaint = 7;
constexpr int32_t kEventTypeLayout = 8;

// What a key name of a description sets: the character (0 for none), the key
// code, and whether the function-key bit is set (1), cleared (-1) or left (0).
struct EventKeyEntry
{
    char16_t character;
    int32_t keyCode;
    int32_t functionKey;
};

// The named keys, by the input manager's names for their key codes (two names
// for "=", page up and page down).
const std::map<std::u16string, EventKeyEntry>& EventKeyTable()
{
    static const std::map<std::u16string, EventKeyEntry> s_Table = []
    {
        std::map<std::u16string, EventKeyEntry> table;
        for (int digit = 0; digit < 10; ++digit)
        {
            const std::u16string name = u"[" + std::u16string(1, static_cast<char16_t>(u'0' + digit)) + u"]";
            table[name] = {static_cast<char16_t>(u'0' + digit), 256 + digit, 0};
        }
        table[u"[.]"] = {u'.', 266, 0};
        table[u"[/]"] = {u'/', 267, 0};
        table[u"[-]"] = {u'-', 269, 0};
        table[u"[+]"] = {u'+', 270, 0};
        table[u"[=]"] = {u'=', 272, 0};
        table[u"equals"] = {u'=', 272, 0};
        table[u"enter"] = {u'\n', 271, 0};
        table[u"up"] = {0, 273, 1};
        table[u"down"] = {0, 274, 1};
        table[u"left"] = {0, 276, 1};
        table[u"right"] = {0, 275, 1};
        table[u"insert"] = {0, 277, 1};
        table[u"home"] = {0, 278, 1};
        table[u"end"] = {0, 279, 1};
        table[u"page down"] = {0, 281, 1};
        table[u"pagedown"] = {0, 281, 1};
        table[u"page up"] = {0, 280, 1};
        table[u"pageup"] = {0, 280, 1};
        table[u"backspace"] = {0, 8, 1};
        table[u"delete"] = {0, 127, 1};
        table[u"tab"] = {0, 9, 0};
        for (int f = 1; f <= 15; ++f)
        {
            const std::string name = "f" + std::to_string(f);
            table[std::u16string(name.begin(), name.end())] = {0, 281 + f, 1};
        }
        table[u"escape"] = {0, 27, 0};
        table[u"return"] = {u'\n', 13, -1};
        table[u"space"] = {u' ', 32, -1};
        return table;
    }();
    return s_Table;
}

std::u16string EventLowercase(const char16_t* chars, int32_t length)
{
    std::u16string text(chars, size_t(length));
    for (char16_t& c : text)
        c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
    return text;
}

Ref<System::String> EventText(const std::string& text)
{
    return Ref<System::String>(System::String::New(text.c_str()));
}

std::string EventUtf8(const Ref<System::String>& text)
{
    return text.GetObject() != nullptr ? text->ToUtf8() : std::string();
}

const char* EventTypeName(int32_t type)
{
    switch (type)
    {
    case 0:
        return "mouse down";
    case 1:
        return "mouse up";
    case 2:
        return "mouse move";
    case 3:
        return "mouse drag";
    case 4:
        return "key down";
    case 5:
        return "key up";
    case 6:
        return "scroll wheel";
    case 7:
        return "repaint";
    case 8:
        return "layout";
    case 11:
        return "ignore";
    case 12:
        return "used";
    default:
        return nullptr;
    }
}

std::string EventTypeText(int32_t type)
{
    const char* name = EventTypeName(type);
    return name != nullptr ? std::string(name) : "event type " + std::to_string(type);
}

std::string EventVectorText(Vector2 v)
{
    char text[64];
    std::snprintf(text, sizeof(text), "(%.1f, %.1f)", static_cast<double>(v.x), static_cast<double>(v.y));
    return text;
}

void EventInit(Event& event, int32_t displayIndex)
{
    static InternalCall<void(System::Object*, int32_t)> s_Init("VeltoEngine.Event::Init(System.Int32)");
    s_Init(&event, displayIndex);
}
} // namespace

void Event::Ctor()
{
    EventInit(*this, 0);
}

void Event::Ctor(int32_t displayIndex)
{
    EventInit(*this, displayIndex);
}

void Event::Finalize()
{
    static InternalCall<void(System::Object*)> s_Cleanup("VeltoEngine.Event::Cleanup()");
    std::exception_ptr failure;
    try
    {
        s_Cleanup(this);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    m_Ptr = nullptr;
    // The base finaliser (System.Object's) does nothing; it runs here in order,
    // and the release's exception goes on after it.
    if (failure)
        std::rethrow_exception(failure);
}

int32_t Event::get_rawType()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.Event::get_rawType()");
    return s_Call(this);
}

int32_t Event::get_type()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.Event::get_type()");
    return s_Call(this);
}

void Event::set_type(int32_t type)
{
    static InternalCall<void(System::Object*, int32_t)> s_Call("VeltoEngine.Event::set_type(VeltoEngine.EventType)");
    s_Call(this, type);
}

int32_t Event::GetTypeForControl(int32_t controlID)
{
    static InternalCall<int32_t(System::Object*, int32_t)> s_Call("VeltoEngine.Event::GetTypeForControl(System.Int32)");
    return s_Call(this, controlID);
}

Vector2 Event::get_mousePosition()
{
    static InternalCall<void(System::Object*, Vector2f*)> s_Call(
        "VeltoEngine.Event::Internal_GetMousePosition(VeltoEngine.Vector2&)");
    Vector2f value(0.0f, 0.0f);
    s_Call(this, &value);
    return Vector2(value.x, value.y);
}

Vector2 Event::get_delta()
{
    static InternalCall<void(System::Object*, Vector2f*)> s_Call(
        "VeltoEngine.Event::Internal_GetMouseDelta(VeltoEngine.Vector2&)");
    Vector2f value(0.0f, 0.0f);
    s_Call(this, &value);
    return Vector2(value.x, value.y);
}

int32_t Event::get_modifiers()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.Event::get_modifiers()");
    return s_Call(this);
}

void Event::set_modifiers(int32_t modifiers)
{
    static InternalCall<void(System::Object*, int32_t)> s_Call(
        "VeltoEngine.Event::set_modifiers(VeltoEngine.EventModifiers)");
    s_Call(this, modifiers);
}

int32_t Event::get_clickCount()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.Event::get_clickCount()");
    return s_Call(this);
}

char16_t Event::get_character()
{
    static InternalCall<char16_t(System::Object*)> s_Call("VeltoEngine.Event::get_character()");
    return s_Call(this);
}

void Event::set_character(char16_t character)
{
    static InternalCall<void(System::Object*, char16_t)> s_Call("VeltoEngine.Event::set_character(System.Char)");
    s_Call(this, character);
}

Ref<System::String> Event::get_commandName()
{
    static InternalCall<System::String*(System::Object*)> s_Call("VeltoEngine.Event::get_commandName()");
    return Ref<System::String>(s_Call(this));
}

int32_t Event::get_keyCode()
{
    static InternalCall<int32_t(System::Object*)> s_Call("VeltoEngine.Event::get_keyCode()");
    return s_Call(this);
}

void Event::set_keyCode(int32_t keyCode)
{
    static InternalCall<void(System::Object*, int32_t)> s_Call("VeltoEngine.Event::set_keyCode(VeltoEngine.KeyCode)");
    s_Call(this, keyCode);
}

void Event::set_displayIndex(int32_t displayIndex)
{
    static InternalCall<void(System::Object*, int32_t)> s_Call("VeltoEngine.Event::set_displayIndex(System.Int32)");
    s_Call(this, displayIndex);
}

bool Event::get_shift()
{
    return (get_modifiers() & kEventModifierShift) != 0;
}

bool Event::get_alt()
{
    return (get_modifiers() & kEventModifierAlt) != 0;
}

bool Event::get_isKey()
{
    const int32_t type = get_type();
    return type == 4 || type == 5;
}

bool Event::get_isMouse()
{
    const int32_t type = get_type();
    return (type >= 0 && type <= 3) || type == 16 || type == 20 || type == 21;
}

void Event::Use()
{
    const int32_t type = get_type();
    if (type == kEventTypeRepaint || type == kEventTypeLayout)
        Debug::LogAsWarning(Ref<System::Object>(EventText(
            "Using a " + EventTypeText(type) + " event: repaint and layout events are not meant to be used")));
    static InternalCall<void(System::Object*)> s_Call("VeltoEngine.Event::Internal_Use()");
    s_Call(this);
}

Ref<Event> Event::get_current()
{
    return Statics<Event>().current;
}

void Event::Internal_MakeMasterEventCurrent(int32_t displayIndex)
{
    StaticFields& statics = Statics<Event>();
    if (statics.master.GetObject() == nullptr)
    {
        statics.master = New<Event>(displayIndex);
    }
    statics.master->set_displayIndex(displayIndex);
    statics.current = statics.master;
    static InternalCall<void(void*)> s_Call("VeltoEngine.Event::Internal_SetNativeEvent(System.IntPtr)");
    s_Call(statics.master->m_Ptr);
}

Ref<Event> Event::FromKeyDescription(Ref<System::String> description)
{
    Ref<Event> event = New<Event>();
    event->set_type(kEventTypeKeyDown);
    if (description.GetObject() == nullptr || description->Length() == 0)
        return event;
    const char16_t* chars = description->Chars();
    const int32_t length = description->Length();
    int32_t modifiers = 0;
    int32_t start = 0;
    for (; start < length; ++start)
    {
        const char16_t c = chars[start];
        if (c == u'&')
            modifiers |= kEventModifierAlt;
        else if (c == u'^')
            modifiers |= kEventModifierControl;
        else if (c == u'%')
            modifiers |= kEventModifierCommand;
        else if (c == u'#')
            modifiers |= kEventModifierShift;
        else
            break;
    }
    const std::u16string key = EventLowercase(chars + start, length - start);
    const auto& table = EventKeyTable();
    const auto entry = table.find(key);
    if (entry != table.end())
    {
        event->set_character(entry->second.character);
        event->set_keyCode(entry->second.keyCode);
        if (entry->second.functionKey > 0)
            modifiers |= kEventModifierFunctionKey;
        else if (entry->second.functionKey < 0)
            modifiers &= ~kEventModifierFunctionKey;
    }
    else if (key.size() == 1)
    {
        event->set_character(key[0]);
        event->set_keyCode(static_cast<int32_t>(key[0]));
        if (modifiers != 0)
            event->set_character(0);
    }
    else
    {
        // Any other key by its key-code name ("left shift", "mouse 0"); the
        // names are lower-case, as the text now is.
        const std::string name =
            EventUtf8(Ref<System::String>(System::String::NewUtf16(key.data(), static_cast<int32_t>(key.size()))));
        const int32_t keyCode = KeyCodeFromName(name);
        if (keyCode != 0)
            event->set_keyCode(keyCode);
        else
            Debug::LogAsError(
                Ref<System::Object>(EventText("Event.FromKeyDescription: no key is named '" + name + "'")));
    }
    event->set_modifiers(modifiers);
    return event;
}

bool Event::PopEvent(Ref<Event> outEvent)
{
    static InternalCall<bool(System::Object*)> s_Call("VeltoEngine.Event::PopEvent(VeltoEngine.Event)");
    return s_Call(outEvent.GetObject());
}

bool Event::Equals(Ref<System::Object> other)
{
    if (other.GetObject() == nullptr)
        return false;
    if (other.GetObject() == this)
        return true;
    if (!ambrel::IsInstanceOf(other.GetObject(), ambrel::ClassOf<Event>()))
        return false;
    Event& that = *static_cast<Event*>(other.GetObject());
    const int32_t type = get_type();
    if (type != that.get_type() ||
        (get_modifiers() & ~kEventModifierIgnored) != (that.get_modifiers() & ~kEventModifierIgnored))
        return false;
    if (get_isKey())
        return get_keyCode() == that.get_keyCode();
    if (get_isMouse())
        return Vector2::Equal(get_mousePosition(), that.get_mousePosition());
    return false;
}

int32_t Event::GetHashCode()
{
    int32_t hash = 1;
    if (get_isKey())
        hash = get_keyCode();
    else if (get_isMouse())
        hash = get_mousePosition().GetHashCode();
    return static_cast<int32_t>(static_cast<uint32_t>(hash) * 37u) | get_modifiers();
}

Ref<System::String> Event::ToString()
{
    const int32_t type = get_type();
    const std::string typeText = EventTypeText(type);
    const std::string modifiers = "modifiers " + std::to_string(get_modifiers());
    if (get_isKey())
    {
        const std::string keyCode = "key code " + std::to_string(get_keyCode());
        const char16_t character = get_character();
        if (character != 0)
            return EventText(typeText + " event: character " + std::to_string(static_cast<int>(character)) + ", " +
                             modifiers + ", " + keyCode);
        return EventText(typeText + " event: " + modifiers + ", " + keyCode);
    }
    if (get_isMouse())
        return EventText(typeText + " event at " + EventVectorText(get_mousePosition()) + ", " + modifiers);
    if (type == 13 || type == 14)
        return EventText("command event " + std::to_string(type) + ": " + EventUtf8(get_commandName()));
    return EventText(typeText);
}

void Event::DescribeClass(ambrel::ClassBuilder<Event>& c)
{
    constexpr uint32_t kPublic = ambrel::kMethodPublic;
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Field("m_Ptr", &Event::m_Ptr, ambrel::kFieldPrivate)
        .Constructor<static_cast<void (Event::*)()>(&Event::Ctor)>()
        .Constructor<static_cast<void (Event::*)(int32_t)>(&Event::Ctor)>()
        .Finalizer<&Event::Finalize>()
        .Method<&Event::get_rawType>("get_rawType", kPublic)
        .Method<&Event::get_type>("get_type", kPublic)
        .Method<&Event::set_type>("set_type", kPublic)
        .Method<&Event::GetTypeForControl>("GetTypeForControl", kPublic)
        .Method<&Event::get_mousePosition>("get_mousePosition", kPublic)
        .Method<&Event::get_delta>("get_delta", kPublic)
        .Method<&Event::get_modifiers>("get_modifiers", kPublic)
        .Method<&Event::set_modifiers>("set_modifiers", kPublic)
        .Method<&Event::get_clickCount>("get_clickCount", kPublic)
        .Method<&Event::get_character>("get_character", kPublic)
        .Method<&Event::set_character>("set_character", kPublic)
        .Method<&Event::get_commandName>("get_commandName", kPublic)
        .Method<&Event::get_keyCode>("get_keyCode", kPublic)
        .Method<&Event::set_keyCode>("set_keyCode", kPublic)
        .Method<&Event::get_shift>("get_shift", kPublic)
        .Method<&Event::get_alt>("get_alt", kPublic)
        .Method<&Event::get_isKey>("get_isKey", kPublic)
        .Method<&Event::get_isMouse>("get_isMouse", kPublic)
        .Method<&Event::Use>("Use", kPublic)
        .Method<&Event::get_current>("get_current", kStatic)
        .Method<&Event::Internal_MakeMasterEventCurrent>("Internal_MakeMasterEventCurrent", kStatic)
        .Method<&Event::FromKeyDescription>("FromKeyDescription", kStatic)
        .Method<&Event::PopEvent>("PopEvent", kStatic)
        .Method<&Event::Equals>("Equals", kVirtual)
        .Method<&Event::GetHashCode>("GetHashCode", kVirtual)
        .Method<&Event::ToString>("ToString", kVirtual);
}
} // namespace VeltoEngine
