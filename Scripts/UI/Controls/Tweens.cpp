/*
 * Turns a progress value into a colour or a number between two end points and passes it to
 * listeners. Each tween only computes and raises; it keeps no elapsed time, so whoever plays it
 * supplies the progress. Listeners are added first, which creates the event, and each
 * ApplyProgress call then raises one value on it. The rest registers the tween types with the
 * scripting runtime and holds two shared messages for tween playback, one raised as an error and
 * one logged.
 */
#include "Scripts/UI/Controls/Tweens.h"

namespace VeltoEngine::UI
{
void ColorTweenEvent::DescribeClass(ambrel::ClassBuilder<ColorTweenEvent>& c)
{
    c.Parent<Events::VeltoEvent<Color>>().Flags(ambrel::kTypeAttrSerializable);
}

void FloatTweenEvent::DescribeClass(ambrel::ClassBuilder<FloatTweenEvent>& c)
{
    c.Parent<Events::VeltoEvent<float>>().Flags(ambrel::kTypeAttrSerializable);
}

// Example from (1, 1, 1, 1) to (0, 0, 0, 0) at progress 0.25: all channels give 0.75 throughout,
// colour only gives (0.75, 0.75, 0.75, 1) and alpha only gives (1, 1, 1, 0.75).
void ColorTween::ApplyProgress(float progress)
{
    // The event exists only once a listener has been added, so a tween without one does nothing
    // here.
    if (m_Target.GetObject() == nullptr)
        return;
    // Progress outside 0 to 1 is held at the ends, so a last step of 1.2 gives the end colour and
    // does not overshoot it.
    const float p = Mathf::ClampUnit(progress);
    Color c(fromColor.r + (toColor.r - fromColor.r) * p, fromColor.g + (toColor.g - fromColor.g) * p,
            fromColor.b + (toColor.b - fromColor.b) * p, fromColor.a + (toColor.a - fromColor.a) * p);
    // All four channels are blended first, then those not taking part are put back. They return to
    // the start colour, not to what the target shows at that moment, so the start colour must hold
    // the values to be kept.
    if (channels == ColorTweenChannels::ColourOnly)
    {
        c.a = fromColor.a;
    }
    else if (channels == ColorTweenChannels::AlphaOnly)
    {
        c.r = fromColor.r;
        c.g = fromColor.g;
        c.b = fromColor.b;
    }
    m_Target->Raise(c);
}

// Creates the event on first use and then adds to it: a second call keeps the earlier listener,
// and both receive each value.
void ColorTween::AddChangeListener(Ref<Events::ListenerAction<Color>> listener)
{
    if (m_Target.GetObject() == nullptr)
        m_Target = New<ColorTweenEvent>();
    m_Target->AddRuntimeListener(listener);
}

// Describes the tween's private state by field and its use by method. Duration and time choice
// appear both as property accessors and as plain methods; FloatTween registers the same pairs, so
// a change to one tween's set of names belongs in the other too.
void ColorTween::DescribeClass(ambrel::ClassBuilder<ColorTween>& c)
{
    c.Field("m_Target", &ColorTween::m_Target, ambrel::kFieldPrivate)
        .Field("fromColor", &ColorTween::fromColor, ambrel::kFieldPrivate)
        .Field("toColor", &ColorTween::toColor, ambrel::kFieldPrivate)
        .Field("channels", &ColorTween::channels, ambrel::kFieldPrivate)
        .Field("durationSeconds", &ColorTween::durationSeconds, ambrel::kFieldPrivate)
        .Field("unscaledTime", &ColorTween::unscaledTime, ambrel::kFieldPrivate)
        .Method<&ColorTween::get_fromColor>("get_fromColor")
        .Method<&ColorTween::set_fromColor>("set_fromColor")
        .Method<&ColorTween::get_toColor>("get_toColor")
        .Method<&ColorTween::set_toColor>("set_toColor")
        .Method<&ColorTween::get_channels>("get_channels")
        .Method<&ColorTween::set_channels>("set_channels")
        .Method<&ColorTween::get_durationSeconds>("get_durationSeconds")
        .Method<&ColorTween::set_durationSeconds>("set_durationSeconds")
        .Method<&ColorTween::get_unscaledTime>("get_unscaledTime")
        .Method<&ColorTween::set_unscaledTime>("set_unscaledTime")
        .Method<&ColorTween::ApplyProgress>("ApplyProgress")
        .Method<&ColorTween::HasTarget>("HasTarget")
        .Method<&ColorTween::UsesUnscaledTime>("UsesUnscaledTime")
        .Method<&ColorTween::GetDurationSeconds>("GetDurationSeconds")
        .Method<&ColorTween::AddChangeListener>("AddChangeListener");
}

void FloatTween::ApplyProgress(float progress)
{
    if (m_Target.GetObject() == nullptr)
        return;
    // The clamping is part of the interpolation call, so no separate step is needed as in the
    // colour tween: from 2 to 10, progress 0.25 raises 4 and progress 1.5 raises 10.
    m_Target->Raise(Mathf::LerpClamped(fromValue, toValue, progress));
}

// Follows the colour tween: the first listener brings the event into being, and until then
// ApplyProgress has nothing to raise.
void FloatTween::AddChangeListener(Ref<Events::ListenerAction<float>> listener)
{
    if (m_Target.GetObject() == nullptr)
        m_Target = New<FloatTweenEvent>();
    m_Target->AddRuntimeListener(listener);
}

void FloatTween::DescribeClass(ambrel::ClassBuilder<FloatTween>& c)
{
    c.Field("m_Target", &FloatTween::m_Target, ambrel::kFieldPrivate)
        .Field("fromValue", &FloatTween::fromValue, ambrel::kFieldPrivate)
        .Field("toValue", &FloatTween::toValue, ambrel::kFieldPrivate)
        .Field("durationSeconds", &FloatTween::durationSeconds, ambrel::kFieldPrivate)
        .Field("unscaledTime", &FloatTween::unscaledTime, ambrel::kFieldPrivate)
        .Method<&FloatTween::get_fromValue>("get_fromValue")
        .Method<&FloatTween::set_fromValue>("set_fromValue")
        .Method<&FloatTween::get_toValue>("get_toValue")
        .Method<&FloatTween::set_toValue>("set_toValue")
        .Method<&FloatTween::get_durationSeconds>("get_durationSeconds")
        .Method<&FloatTween::set_durationSeconds>("set_durationSeconds")
        .Method<&FloatTween::get_unscaledTime>("get_unscaledTime")
        .Method<&FloatTween::set_unscaledTime>("set_unscaledTime")
        .Method<&FloatTween::ApplyProgress>("ApplyProgress")
        .Method<&FloatTween::HasTarget>("HasTarget")
        .Method<&FloatTween::UsesUnscaledTime>("UsesUnscaledTime")
        .Method<&FloatTween::GetDurationSeconds>("GetDurationSeconds")
        .Method<&FloatTween::AddChangeListener>("AddChangeListener");
}

// A tween's coroutine runs forward only, and NotSupportedException is the usual .NET answer to a
// reset of such an enumerator.
void RaiseTweenReset()
{
    Raise<System::NotSupportedException>("A tween's coroutine cannot be reset.");
}

// Logs a warning and returns normally, unlike the reset error above. The caller must itself avoid
// starting a coroutine without an owner.
void WarnTweenOwnerMissing()
{
    Debug::LogAsWarning(Ref<System::Object>(
        System::String::New("The tween driver has no coroutine owner: bind it to a behaviour before playing.")));
}

// Registers the tween types under their script names. The enum has its values described inline,
// since an enum cannot carry a DescribeClass member as the classes do.
void DescribeTweenClasses(ambrel::ImageBuilder& image)
{
    image.Add<ColorTweenChannels>("VeltoEngine.UI", "ColorTweenChannels",
                                  [](ambrel::ClassBuilder<ColorTweenChannels>& c)
                                  {
                                      c.EnumValue("AllChannels", ColorTweenChannels::AllChannels)
                                          .EnumValue("ColourOnly", ColorTweenChannels::ColourOnly)
                                          .EnumValue("AlphaOnly", ColorTweenChannels::AlphaOnly);
                                  });
    image.Add<ColorTweenEvent>("VeltoEngine.UI", "ColorTweenEvent");
    image.Add<FloatTweenEvent>("VeltoEngine.UI", "FloatTweenEvent");
    image.Add<ColorTween>("VeltoEngine.UI", "ColorTween");
    image.Add<FloatTween>("VeltoEngine.UI", "FloatTween");
    // The two generic types are added as open definitions. The suffix after the backquote is the
    // .NET notation for the number of type parameters and has to agree with the 1 passed next to
    // it.
    image.AddGenericDefinition("VeltoEngine.UI", "TweenCoroutine`1", 1, false);
    image.AddGenericDefinition("VeltoEngine.UI", "TweenDriver`1", 1, false);
}
} // namespace VeltoEngine::UI
