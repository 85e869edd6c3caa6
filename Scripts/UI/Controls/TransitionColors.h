#pragma once
// The settings of a selectable control's state transitions: the tint colours
// of its four states with the tint's scale and fade time
// (VeltoEngine.UI.TransitionColors, an inline value record), and the names
// of the animation triggers it fires (VeltoEngine.UI.TransitionTriggers).
// Data stored under the fields' older keys load into the current fields.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Color.h"

namespace VeltoEngine::UI
{
struct TransitionColors
{
    Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color highlightedColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color pressedColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color disabledColor{1.0f, 1.0f, 1.0f, 1.0f};
    // Read by the colour tint; edited in 1..5, not enforced here.
    float tintScale = 1.0f;
    float fadeDuration = 0.1f;

    Color get_normalColor() const { return normalColor; }
    Color get_highlightedColor() const { return highlightedColor; }
    Color get_pressedColor() const { return pressedColor; }
    Color get_disabledColor() const { return disabledColor; }
    float get_tintScale() const { return tintScale; }
    void set_tintScale(float value) { tintScale = value; }
    float get_fadeDuration() const { return fadeDuration; }
    void set_fadeDuration(float value) { fadeDuration = value; }

    // The bytes (255, 255, 255, 255), (245, 245, 245, 255), (200, 200, 200,
    // 255) and (200, 200, 200, 128) over 255, scale 1, fade 0.1 s.
    static TransitionColors Defaults();

    // Colours under the scripting colour equality (a tolerance), the two
    // floats exactly.
    bool Equals(const TransitionColors& other) const;
    // False unless the object is a boxed record.
    bool EqualsObject(Ref<System::Object> other) const;
    // The script-side Equals (record), by value.
    bool EqualsRecord(TransitionColors other) const { return Equals(other); }
    bool operator==(const TransitionColors& other) const { return Equals(other); }

    static void DescribeClass(ambrel::ClassBuilder<TransitionColors>& c);
};

class TransitionTriggers : public System::Object
{
public:
    void Ctor();

    Ref<System::String> get_normalTrigger() { return normalTrigger; }
    Ref<System::String> get_highlightedTrigger() { return highlightedTrigger; }
    Ref<System::String> get_pressedTrigger() { return pressedTrigger; }
    Ref<System::String> get_disabledTrigger() { return disabledTrigger; }

    Ref<System::String> normalTrigger;
    Ref<System::String> highlightedTrigger;
    Ref<System::String> pressedTrigger;
    Ref<System::String> disabledTrigger;

    static void DescribeClass(ambrel::ClassBuilder<TransitionTriggers>& c);
};
} // namespace VeltoEngine::UI
