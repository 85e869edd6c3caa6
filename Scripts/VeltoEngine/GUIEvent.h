#pragma once
// VeltoEngine.Event: the script-side face of one GUI event record (the
// engine's GUIInputEvent). OnGUI code reads the current event through it
// (Event.current: the master event, which the GUI dispatcher fills for every
// event), marks it used, builds key events from short descriptions ("^a",
// "#left", "[+]") and pops unhandled events from the GUI event queue. Every
// property is an internal call on the wrapped record; this class keeps the
// current-event bookkeeping, the description parser, equality, hashing and
// the text form.
//
// A constructed event owns its record until the finaliser frees it. Main
// thread (the GUI and scripts).
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine
{
// Modifier bits of an event.
inline constexpr int32_t kEventModifierShift = 1;
inline constexpr int32_t kEventModifierControl = 2;
inline constexpr int32_t kEventModifierAlt = 4;
inline constexpr int32_t kEventModifierCommand = 8;
// Set by the platform for every event; equality ignores it.
inline constexpr int32_t kEventModifierIgnored = 32;
inline constexpr int32_t kEventModifierFunctionKey = 64;

class Event : public System::Object
{
public:
    void* m_Ptr = nullptr;

    struct StaticFields
    {
        Ref<Event> current;
        Ref<Event> master;
    };
    static inline StaticFields s_Statics;

    // A new record for display 0, or for the given display.
    void Ctor();
    void Ctor(int32_t displayIndex);
    void Finalize();

    int32_t get_rawType();
    int32_t get_type();
    void set_type(int32_t type);
    int32_t GetTypeForControl(int32_t controlID);
    Vector2 get_mousePosition();
    Vector2 get_delta();
    int32_t get_modifiers();
    void set_modifiers(int32_t modifiers);
    int32_t get_clickCount();
    char16_t get_character();
    void set_character(char16_t character);
    Ref<System::String> get_commandName();
    int32_t get_keyCode();
    void set_keyCode(int32_t keyCode);
    void set_displayIndex(int32_t displayIndex);
    bool get_shift();
    bool get_alt();
    // Types 4 and 5.
    bool get_isKey();
    // Types 0 to 3, 16, 20 and 21.
    bool get_isMouse();

    // Sets the type to used (12); warns first when it is a repaint or a
    // layout, which nothing should use.
    void Use();

    static Ref<Event> get_current();
    // The engine's call: the display's master event becomes current, and its
    // record the display's GUI event.
    static void Internal_MakeMasterEventCurrent(int32_t displayIndex);
    // A key-press event from a description: leading "&" alt, "^" control,
    // "%" command, "#" shift, then a key name or one character. An unknown
    // key is logged and leaves key code 0.
    static Ref<Event> FromKeyDescription(Ref<System::String> description);
    // The first queued GUI event into outEvent's record; false when none.
    static bool PopEvent(Ref<Event> outEvent);

    bool Equals(Ref<System::Object> other) override;
    int32_t GetHashCode() override;
    Ref<System::String> ToString() override;

    static void DescribeClass(ambrel::ClassBuilder<Event>& c);
};
} // namespace VeltoEngine
