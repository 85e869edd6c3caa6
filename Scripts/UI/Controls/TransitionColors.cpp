/*
 * Holds the two sets of data behind a control's state transitions and registers both for scripting
 * and storage. The colours form a plain value record, so assigning one copies it and two are
 * compared by content, also when one arrives boxed as an object. The trigger names live in an
 * ordinary object whose constructor fills them in. Both keep older storage keys beside the current
 * ones, including a former selected entry that now feeds the highlighted one.
 */
#include "Scripts/UI/Controls/TransitionColors.h"

#include "Platform/ambrel/RuntimeApi.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
// Turns a byte channel into the 0 to 1 range of Color: 245 gives about 0.961, 200 about 0.784 and
// 128 about 0.502. The cast comes before the division; dividing as integers would give 0 for each
// value below 255.
constexpr float TransitionByte(int value)
{
    return static_cast<float>(value) / 255.0f;
}
} // namespace

// Not the same as a default-constructed record, whose four colours are all opaque white. Code that
// wants visible differences between the states has to start from here.
TransitionColors TransitionColors::Defaults()
{
    TransitionColors colors;
    colors.normalColor = Color(1.0f, 1.0f, 1.0f, 1.0f);
    colors.highlightedColor = Color(TransitionByte(245), TransitionByte(245), TransitionByte(245), 1.0f);
    colors.pressedColor = Color(TransitionByte(200), TransitionByte(200), TransitionByte(200), 1.0f);
    // The same grey as the pressed colour; the alpha of about 0.5 is what sets the disabled state
    // apart.
    colors.disabledColor = Color(TransitionByte(200), TransitionByte(200), TransitionByte(200), TransitionByte(128));
    colors.tintScale = 1.0f;
    colors.fadeDuration = 0.1f;
    return colors;
}

// Since colours match within a tolerance, two records that compare equal may still differ slightly
// in their channels. The scale and the duration must match exactly, so even a rounding difference
// there makes the records unequal.
bool TransitionColors::Equals(const TransitionColors& other) const
{
    return Color::Equal(normalColor, other.normalColor) && Color::Equal(highlightedColor, other.highlightedColor) &&
           Color::Equal(pressedColor, other.pressedColor) && Color::Equal(disabledColor, other.disabledColor) &&
           tintScale == other.tintScale && fadeDuration == other.fadeDuration;
}

// Lets a record be compared with anything a script passes in. Null and objects of another type
// give false instead of an error.
bool TransitionColors::EqualsObject(Ref<System::Object> other) const
{
    System::Object* object = other.GetObject();
    if (object == nullptr || !ambrel::IsInstanceOf(object, ambrel::ClassOf<TransitionColors>()))
        return false;
    // The cast is valid only after the type test above, because unboxing yields an untyped pointer
    // to the value inside the object. The comparison reads the value there without copying it.
    return Equals(*static_cast<const TransitionColors*>(RuntimeApiObjectUnbox(object)));
}

void TransitionColors::DescribeClass(ambrel::ClassBuilder<TransitionColors>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("m_NormalColor", &TransitionColors::normalColor, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "normalColor");
    c.Field("m_HighlightedColor", &TransitionColors::highlightedColor, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "highlightedColor");
    // A second older key for the same field: data saved under either name loads into the
    // highlighted colour. Both calls must follow that field and come before the next one is
    // described.
    FormerlySerializedAs(c, "m_SelectedColor");
    c.Field("m_PressedColor", &TransitionColors::pressedColor, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "pressedColor");
    c.Field("m_DisabledColor", &TransitionColors::disabledColor, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "disabledColor");
    c.Field("m_TintScale", &TransitionColors::tintScale, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    c.Field("m_FadeDuration", &TransitionColors::fadeDuration, ambrel::kFieldPrivate).FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "fadeDuration");
    // Scripts see Defaults under a getter's name. The scale and the duration have setters here,
    // while the colours are registered with getters alone.
    c.Method<&TransitionColors::Defaults>("get_Defaults", ambrel::kMethodPublic | ambrel::kMethodStatic)
        .Method<&TransitionColors::get_normalColor>("get_normalColor")
        .Method<&TransitionColors::get_highlightedColor>("get_highlightedColor")
        .Method<&TransitionColors::get_pressedColor>("get_pressedColor")
        .Method<&TransitionColors::get_disabledColor>("get_disabledColor")
        .Method<&TransitionColors::get_tintScale>("get_tintScale")
        .Method<&TransitionColors::set_tintScale>("set_tintScale")
        .Method<&TransitionColors::get_fadeDuration>("get_fadeDuration")
        .Method<&TransitionColors::set_fadeDuration>("set_fadeDuration")
        .Method<&TransitionColors::EqualsRecord>("Equals")
        .Method<&TransitionColors::EqualsObject>("Equals", ambrel::kMethodPublic | ambrel::kMethodVirtual);
}

// Gives a new object its four names, so none of them is null before stored data or a script
// replaces it. The names have to match the triggers of the animator that receives them.
void TransitionTriggers::Ctor()
{
    normalTrigger = System::String::New("Normal");
    highlightedTrigger = System::String::New("Highlighted");
    pressedTrigger = System::String::New("Pressed");
    disabledTrigger = System::String::New("Disabled");
}

void TransitionTriggers::DescribeClass(ambrel::ClassBuilder<TransitionTriggers>& c)
{
    using Serialization::FormerlySerializedAs;
    c.Parent<System::Object>()
        .Flags(ambrel::kTypeAttrSerializable)
        .Constructor<&TransitionTriggers::Ctor>()
        .Field("m_NormalTrigger", &TransitionTriggers::normalTrigger, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "normalTrigger");
    c.Field("m_HighlightedTrigger", &TransitionTriggers::highlightedTrigger, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "highlightedTrigger");
    // Mirrors the colour record: a stored selected trigger also loads into the highlighted one.
    FormerlySerializedAs(c, "m_SelectedTrigger");
    c.Field("m_PressedTrigger", &TransitionTriggers::pressedTrigger, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "pressedTrigger");
    c.Field("m_DisabledTrigger", &TransitionTriggers::disabledTrigger, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>();
    FormerlySerializedAs(c, "disabledTrigger");
    c.Method<&TransitionTriggers::get_normalTrigger>("get_normalTrigger")
        .Method<&TransitionTriggers::get_highlightedTrigger>("get_highlightedTrigger")
        .Method<&TransitionTriggers::get_pressedTrigger>("get_pressedTrigger")
        .Method<&TransitionTriggers::get_disabledTrigger>("get_disabledTrigger");
}
} // namespace VeltoEngine::UI
