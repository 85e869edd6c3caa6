/*
 * Draws the script GUI in immediate mode: a control is a call made again for each event, which
 * reads the current event and then draws, reacts to input or hands the work to the engine through
 * an internal call. What must last between events is kept outside the calls: in GUI's static
 * fields, in GUIStateStore records found by control ID, and in GUIUtility's hot and keyboard
 * control. Groups and scroll views push a clip when opened and pop it when closed, so the calls
 * must pair and nest. GUIAutoLayout offers controls without positions, sending its plain-text
 * calls to a replaceable back end and its styled ones straight to GUIAutoLayoutEngine.
 */
#include "Scripts/VeltoEngine/GUI.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/ambrel/ManagedObject.h"
#include "Platform/corlib/CommonClasses.h"
#include "Runtime/math/Rect.h"

#include "Scripts/VeltoEngine/GUIAutoLayoutEngine.h"
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUILayoutUtility.h"
#include "Scripts/VeltoEngine/GUISlider.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/GUIUtility.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/Object.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace VeltoEngine
{
namespace
{
// The value arrives already boxed, so one option class can carry a float for the fixed sizes and
// an int32 for the stretch flags; type is what tells a reader which of them to expect.
Ref<LayoutOption> GUIMakeLayoutOption(int32_t type, System::Object* value)
{
    Ref<LayoutOption> option = New<LayoutOption>();
    option->type = type;
    option->value = Ref<System::Object>::FromObject(value);
    return option;
}
} // namespace

namespace
{
constexpr int32_t kGUIPassiveFocus = 2;
// The event numbers are compared directly with the results of get_type and GetTypeForControl, so
// they must stay equal to the engine's own numbering.
constexpr int32_t kGUIMouseDownEvent = 0;
constexpr int32_t kGUIMouseUpEvent = 1;
constexpr int32_t kGUIMouseDragEvent = 3;
constexpr int32_t kGUIKeyDownEvent = 4;
constexpr int32_t kGUIRepaintEvent = 7;
constexpr int32_t kGUILayoutEvent = 8;
constexpr int32_t kGUITabKey = 9;

// Raises a null reference when no event is current, so callers can use the result unchecked.
// ShowBox and CallWindowDelegate ask Event::get_current themselves because they carry on without
// an event.
Ref<Event> GUICurrentEvent()
{
    Ref<Event> current = Event::get_current();
    if (current.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return current;
}

// The content's text cut to the maximum length (negative: no limit).
void GUICutToLength(const Ref<GUIContent>& content, int32_t maxLength)
{
    // Lengths count UTF-16 units: with a limit of 3, "abcde" becomes "abc", and null text stays
    // null. The content is given a new string, so the string the caller passed in is not altered.
    Ref<System::String> text = content->m_Text;
    if (maxLength >= 0 && text.GetObject() != nullptr && text->Length() > maxLength)
        content->m_Text = Ref<System::String>(System::String::NewUtf16(text->Chars(), maxLength));
}

bool GUIFontExists(const Ref<Font>& font)
{
    return VeltoEngine::Object::Exists(Ref<VeltoEngine::Object>(font.Get()));
}

// Whether a typed character can be shown: by the style's font, else the
// skin's. With neither (a skin without a font draws with the engine's
// built-in one) every character but the control characters is taken.
bool GUIFieldTakesCharacter(const Ref<GUIStyle>& style, char16_t character)
{
    // The style is used unchecked here; HandleKeyboardTextEvent has already raised on a null one
    // before any character is tested.
    Ref<Font> font = style->get_font();
    if (!GUIFontExists(font))
    {
        // The skin's font is consulted only when the style has none that exists; a missing skin
        // leaves the font null, which leads to the range test at the end.
        Ref<GUISkin> skin = GUI::GetSkin();
        font = skin.GetObject() != nullptr ? skin->get_font() : Ref<Font>();
    }
    if (GUIFontExists(font))
        return font->HasCharacter(character);
    // A space (0x20) is taken and delete (0x7F) is not. A newline (0x0A) would be refused as well,
    // which is why the key handler lets newlines through before asking this function.
    return character >= 0x20 && character != 0x7F;
}

// The engine calls take the style as a System.IntPtr, so the native pointer held by the managed
// style is passed. It does not keep the style alive; the callers hold their own Ref across the
// call.
void* GUIStylePointer(const Ref<GUIStyle>& style)
{
    if (style.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return style->m_Ptr;
}

Rectf GUINativeRect(const Rect& rect)
{
    return Rectf(rect.m_XMin, rect.m_YMin, rect.m_Width, rect.m_Height);
}
} // namespace

// Sets the values that must not start at zero or null. The hints are hash codes of fixed names, so
// controls of one kind ask GetControlID with the same number each time.
void GUI::StaticConstructor()
{
    // -1 stands for "no field has opened the touch keyboard"; HandleTouchTextEvent tests for it
    // before looking up the previous field's editor.
    s_Statics.touchTextFieldID = -1;
    s_Statics.boxHint = Ref<System::String>(System::String::New("Box"))->GetHashCode();
    s_Statics.toggleHint = Ref<System::String>(System::String::New("Toggle"))->GetHashCode();
    s_Statics.sliderHint = Ref<System::String>(System::String::New("Slider"))->GetHashCode();
    s_Statics.repeatButtonHint = Ref<System::String>(System::String::New("RepeatButton"))->GetHashCode();
    // How far one step of a scrollbar's end button moves the value, in the units of that
    // scrollbar's range.
    s_Statics.scrollStepSize = 10.0f;
    s_Statics.groupHint = Ref<System::String>(System::String::New("BeginGroup"))->GetHashCode();
    s_Statics.scrollViewHint = Ref<System::String>(System::String::New("BeginScrollView"))->GetHashCode();
    // Used as a stack: OpenScrollView adds at the end and CloseScrollView takes from the end, so
    // nested scroll views each find their own record.
    s_Statics.scrollViewStates = New<System::Collections::Generic::List<ScrollViewRecord>>();
    s_Statics.nextScrollStepTime = GUIScrollClockNow();
}

Ref<GUISkin> GUI::GetSkin()
{
    GUIUtility::RequireGUIPass();
    return Statics<GUI>().currentSkin;
}

void GUI::SetSkin(Ref<GUISkin> skin)
{
    GUIUtility::RequireGUIPass();
    ApplySkin(skin);
}

// The shared part of changing the skin, without the GUI pass check that SetSkin adds. A skin that
// does not exist is replaced by the default one; if that is null too, the current skin becomes
// null and nothing is made current.
void GUI::ApplySkin(Ref<GUISkin> skin)
{
    if (!VeltoEngine::Object::Exists(Ref<VeltoEngine::Object>(skin.Get())))
        skin = GUIUtility::GetDefaultSkin();
    Statics<GUI>().currentSkin = skin;
    if (skin.GetObject() != nullptr)
        skin->MakeCurrent();
}

// The changed flag is held by the engine, not in GUI's statics. As in the other internal calls,
// the function-local static is built once, on the first call, and its text has to name the
// engine's entry exactly; booleans cross as int32 0 or 1.
void GUI::set_changed(bool changed)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.GUI::set_changed(System.Boolean)");
    s_Call(changed ? 1 : 0);
}

// Takes no control ID and looks at no event here; what to do in each event is left to the engine
// call.
void GUI::ShowLabel(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style)
{
    GUIUtility::RequireGUIPass();
    static InternalCall<void(Rectf*, GUIContent*, void*)> s_Call(
        "VeltoEngine.GUI::INTERNAL_CALL_DoLabel(VeltoEngine.Rect&,VeltoEngine.GUIContent,System.IntPtr)");
    Rectf native = GUINativeRect(position);
    s_Call(&native, content.Get(), GUIStylePointer(style));
}

void GUI::ShowBox(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style)
{
    GUIUtility::RequireGUIPass();
    // The ID is taken before the event is looked at. If only the repaint took it, the controls
    // after the box would get different IDs in different events and lose track of their state.
    const int32_t id = GUIUtility::GetControlID(Statics<GUI>().boxHint, kGUIPassiveFocus);
    Ref<Event> current = Event::get_current();
    if (current.GetObject() != nullptr && current->get_type() == kGUIRepaintEvent)
    {
        // A null style raises only when there is something to draw; in other events, or with no
        // current event, the box does nothing further.
        if (style.GetObject() == nullptr)
            ambrel::RaiseNullReference();
        style->DrawWithControl(position, content, id, false);
    }
}

// The engine does the whole work of the button and answers nonzero for a click, so no ID or hot
// control is handled here. GUIStylePointer raises on a null style before the engine is reached.
bool GUI::ShowButton(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style)
{
    GUIUtility::RequireGUIPass();
    static InternalCall<int32_t(Rectf*, GUIContent*, void*)> s_Call(
        "VeltoEngine.GUI::INTERNAL_CALL_DoButton(VeltoEngine.Rect&,VeltoEngine.GUIContent,System.IntPtr)");
    Rectf native = GUINativeRect(position);
    return s_Call(&native, content.Get(), GUIStylePointer(style)) != 0;
}

float GUI::ShowSlider(Rect position, float value, float size, float start, float end, Ref<GUIStyle> slider,
                      Ref<GUIStyle> thumb, bool horizontal, int32_t id)
{
    GUIUtility::RequireGUIPass();
    // Zero asks for a new ID. RunScroller passes the one it has already taken, because a second
    // request here would shift the IDs of its two step buttons and of everything after them.
    if (id == 0)
        id = GUIUtility::GetControlID(Statics<GUI>().sliderHint, kGUIPassiveFocus, position);
    // The handler is built anew from the arguments on each call, so nothing stored in it lasts to
    // the next event; the returned value is what the caller has to keep.
    SliderHandler handler{position, value, size, start, end, slider, thumb, horizontal, id};
    return handler.Process();
}

// Reports true in each repaint while the button is held with the pointer inside, and once more
// when it is released inside. The press itself reports false. Callers that want a slower rate
// limit it themselves, as ScrollerStepButton does.
bool GUI::DoAutoRepeatButton(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style, int32_t focusType)
{
    GUIUtility::RequireGUIPass();
    const int32_t id = GUIUtility::GetControlID(Statics<GUI>().repeatButtonHint, focusType, position);
    Ref<Event> current = GUICurrentEvent();
    switch (current->GetTypeForControl(id))
    {
    case kGUIMouseDownEvent:
        if (position.ContainsPoint(current->get_mousePosition()))
        {
            // Becoming the hot control ties the press to this button: the later release and the
            // held state are recognised only by this ID, even if the pointer has left the
            // rectangle meanwhile.
            GUIUtility::set_hotControl(id);
            current->Use();
        }
        return false;
    case kGUIMouseUpEvent:
        if (GUIUtility::get_hotControl() != id)
            return false;
        // The hot control is released even when the pointer is outside by now; only the result
        // depends on the position. Otherwise the button would stay held after being dragged off.
        GUIUtility::set_hotControl(0);
        current->Use();
        return position.ContainsPoint(current->get_mousePosition());
    case kGUIRepaintEvent:
        if (style.GetObject() == nullptr)
            ambrel::RaiseNullReference();
        style->DrawWithControl(position, content, id, false);
        return GUIUtility::get_hotControl() == id && position.ContainsPoint(current->get_mousePosition());
    default:
        return false;
    }
}

// Turns the stream of reports from a held button into timed steps: one at once, the next after 250
// ms, then one at least 30 ms after the last. Pressed at 1000 ms it steps, a repaint at 1100 does
// not, one at 1255 does and sets the next for 1285.
bool GUI::ScrollerStepButton(int32_t scrollerID, Rect position, Ref<GUIStyle> style)
{
    // Clock ticks in a millisecond; with .NET's ten million ticks a second this is 10,000, so the
    // first delay is 2,500,000 ticks.
    constexpr int64_t kMillisecond = System::DateTime::kTicksPerSecond / 1000;
    if (!DoAutoRepeatButton(position, Statics<GUIContent>().emptyContent, style, kGUIPassiveFocus))
        return false;
    StaticFields& statics = Statics<GUI>();
    // The remembered ID is that of the whole scroller, shared by its two buttons. It stays set
    // until RunScroller clears it on release, which is how a held button is told from a new press.
    const bool firstPress = statics.scrollerControlID != scrollerID;
    statics.scrollerControlID = scrollerID;
    const int64_t now = GUIScrollClockNow();
    bool step = false;
    if (firstPress)
    {
        statics.nextScrollStepTime = now + 250 * kMillisecond;
        step = true;
    }
    else if (now >= statics.nextScrollStepTime)
    {
        statics.nextScrollStepTime = now + 30 * kMillisecond;
        step = true;
    }
    // Requests another repaint even when no step was due: DoAutoRepeatButton reports a held button
    // only in repaints, so without further ones the stepping would stall while the mouse is still.
    if (GUICurrentEvent()->get_type() == kGUIRepaintEvent)
        InternalRepaintEditorWindow();
    return step;
}

// Combines a slider with a step button at each end and returns the new value held within the
// range. It takes three control IDs in a fixed order, one for the slider and one for each button;
// GUITakeBarIDs takes the same three when a bar is not shown, so the two must change together.
float GUI::RunScroller(Rect position, float value, float size, float leftValue, float rightValue, Ref<GUIStyle> slider,
                       Ref<GUIStyle> thumb, Ref<GUIStyle> leftButton, Ref<GUIStyle> rightButton, bool horizontal)
{
    GUIUtility::RequireGUIPass();
    const int32_t id = GUIUtility::GetControlID(Statics<GUI>().sliderHint, kGUIPassiveFocus, position);
    if (leftButton.GetObject() == nullptr || rightButton.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    Rect sliderRect, lower, upper;
    if (horizontal)
    {
        // The buttons take their fixed width off the ends and the slider gets the rest. In a bar
        // 200 wide with buttons of 15, the slider starts at 15 and is 170 wide, and the upper
        // button starts at 185.
        const float l = leftButton->get_fixedWidth();
        const float r = rightButton->get_fixedWidth();
        sliderRect = Rect(position.m_XMin + l, position.m_YMin, position.m_Width - l - r, position.m_Height);
        lower = Rect(position.m_XMin, position.m_YMin, l, position.m_Height);
        upper = Rect(position.m_XMin + position.m_Width - r, position.m_YMin, r, position.m_Height);
    }
    else
    {
        const float l = leftButton->get_fixedHeight();
        const float r = rightButton->get_fixedHeight();
        sliderRect = Rect(position.m_XMin, position.m_YMin + l, position.m_Width, position.m_Height - l - r);
        lower = Rect(position.m_XMin, position.m_YMin, position.m_Width, l);
        upper = Rect(position.m_XMin, position.m_YMin + position.m_Height - r, position.m_Width, r);
    }
    value = ShowSlider(sliderRect, value, size, leftValue, rightValue, slider, thumb, horizontal, id);
    Ref<Event> current = GUICurrentEvent();
    // Must be read before the step buttons run: a button that takes the release calls Use, after
    // which the event no longer shows as a mouse up.
    const bool mouseUp = current->get_type() == kGUIMouseUpEvent;
    // The lower button always moves toward leftValue and the upper one toward rightValue, so the
    // sign flips for a range that runs downward, such as 100 to 0.
    const float direction = leftValue < rightValue ? 1.0f : -1.0f;
    StaticFields& statics = Statics<GUI>();
    if (ScrollerStepButton(id, lower, leftButton))
        value -= statics.scrollStepSize * direction;
    if (ScrollerStepButton(id, upper, rightButton))
        value += statics.scrollStepSize * direction;
    constexpr int32_t kGUIUsedEvent = 12;
    // A release taken by one of the buttons ends the press. Clearing the ID makes the next press
    // count as a first one and step at once instead of waiting out the old delay.
    if (mouseUp && current->get_type() == kGUIUsedEvent)
        statics.scrollerControlID = 0;
    const float low = leftValue < rightValue ? leftValue : rightValue;
    // The value marks the start of the visible part, so its highest position is the end of the
    // range less the size: for 0 to 100 with size 30 it is 70. The same bounds result when the
    // range is given as 100 to 0.
    const float high = (leftValue < rightValue ? rightValue : leftValue) - size;
    if (value < low)
        value = low;
    else if (value > high)
        value = high;
    return value;
}

namespace
{
// Finds the style of a scrollbar's part by name: a bar style named "mybar" has its thumb looked up
// as "mybarthumb". A custom bar style therefore needs matching part styles in the skin. A null
// name leaves just the suffix to look up.
Ref<GUIStyle> GUIScrollbarPart(const Ref<GUISkin>& skin, const Ref<GUIStyle>& bar, const char* suffix)
{
    if (skin.GetObject() == nullptr || bar.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    const std::string name =
        (bar->get_name().GetObject() != nullptr ? bar->get_name()->ToUtf8() : std::string()) + suffix;
    return skin->GetStyle(Ref<System::String>(System::String::New(name.c_str())));
}
} // namespace

// The style serves both as the slider's track and as the source of the part names, which are
// looked up in the skin current at the time of the call.
float GUI::ShowHorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue,
                                   Ref<GUIStyle> style)
{
    Ref<GUISkin> skin = GetSkin();
    return RunScroller(position, value, size, leftValue, rightValue, style, GUIScrollbarPart(skin, style, "thumb"),
                       GUIScrollbarPart(skin, style, "leftbutton"), GUIScrollbarPart(skin, style, "rightbutton"), true);
}

// The top plays the part of the left end: with topValue below bottomValue, the up button lowers
// the value and the down button raises it.
float GUI::ShowVerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue,
                                 Ref<GUIStyle> style)
{
    Ref<GUISkin> skin = GetSkin();
    return RunScroller(position, value, size, topValue, bottomValue, style, GUIScrollbarPart(skin, style, "thumb"),
                       GUIScrollbarPart(skin, style, "upbutton"), GUIScrollbarPart(skin, style, "downbutton"), false);
}

// Opens a clipped area whose contents are positioned from its own corner. The clip is pushed in
// each event, whether or not anything is drawn, because CloseGroup pops one unconditionally.
void GUI::OpenGroup(Rect position, Ref<GUIContent> content, Ref<GUIStyle> style)
{
    GUIUtility::RequireGUIPass();
    const int32_t id = GUIUtility::GetControlID(Statics<GUI>().groupHint, kGUIPassiveFocus);
    // Compares objects, not contents: the drawing is skipped only for the shared empty content
    // together with the shared none style. Another content object that happens to be empty still
    // goes through the branch.
    if (content.Get() != Statics<GUIContent>().emptyContent.Get() || style.Get() != GUIStyle::get_none().Get())
    {
        Ref<Event> current = GUICurrentEvent();
        if (current->get_type() == kGUIRepaintEvent)
        {
            if (style.GetObject() == nullptr)
                ambrel::RaiseNullReference();
            // Drawn before the clip is pushed, since position is given in the coordinates of the
            // surrounding area.
            style->DrawWithControl(position, content, id, false);
        }
        else if (position.ContainsPoint(current->get_mousePosition()))
        {
            // In events other than repaint, a visible group under the pointer marks the mouse as
            // used, so that the GUI and not what lies behind it is taken to have it.
            GUIUtility::set_mouseUsed(true);
        }
    }
    GUIClip::Push(position, Vector2(0.0f, 0.0f), Vector2(0.0f, 0.0f), false);
}

// Pops whatever clip is on top, so it has to answer the innermost open group; a scroll view left
// open inside would lose its clip here instead.
void GUI::CloseGroup()
{
    GUIUtility::RequireGUIPass();
    GUIClip::Pop();
}

namespace
{
// The type an event shows once Use has been called on it, the same number as the constant local to
// RunScroller.
constexpr int32_t kGUIUsedType = 12;
constexpr int32_t kGUIScrollWheelEvent = 6;
// Units one wheel notch scrolls.
constexpr float kGUIWheelStep = 20.0f;

// Takes and drops the IDs RunScroller would take, in the same order: three for one bar, six for
// both. Controls inside and after the scroll view thus keep their IDs when a bar appears or
// disappears.
void GUITakeBarIDs(bool twice)
{
    for (int32_t bar = 0; bar < (twice ? 2 : 1); ++bar)
    {
        GUIUtility::GetControlID(Statics<GUI>().sliderHint, kGUIPassiveFocus);
        GUIUtility::GetControlID(Statics<GUI>().repeatButtonHint, kGUIPassiveFocus);
        GUIUtility::GetControlID(Statics<GUI>().repeatButtonHint, kGUIPassiveFocus);
    }
}

// The upper bound is raised to zero first because std::clamp needs its bounds in order. Content 80
// wide in a view of 100 gives high = -20, and the offset becomes 0.
float GUIClampOffset(float offset, float high)
{
    return std::clamp(offset, 0.0f, std::max(high, 0.0f));
}

// The lower bound below it, otherwise the upper bound above it.
float GUIWheelClamp(float offset, float high)
{
    if (offset < 0.0f)
        return 0.0f;
    return offset > high ? high : offset;
}
} // namespace

// Decides which bars are needed, runs them, pushes the clip for the content and returns the
// offset. The caller has to keep that offset and pass it in again next time; the record holds only
// what CloseScrollView needs and a pending wheel movement.
Vector2 GUI::OpenScrollView(Rect position, Vector2 scrollOffset, Rect contentArea, bool alwaysShowHorizontal,
                            bool alwaysShowVertical, Ref<GUIStyle> horizontalBar, Ref<GUIStyle> verticalBar,
                            Ref<GUIStyle> background)
{
    GUIUtility::RequireGUIPass();
    StaticFields& statics = Statics<GUI>();
    const int32_t id = GUIUtility::GetControlID(statics.scrollViewHint, kGUIPassiveFocus);
    Ref<ScrollViewRecord> record = GUIStateStore::Get<ScrollViewRecord>(id);
    // CloseScrollView handles the wheel after this function has already returned an offset to the
    // caller. The scrolled offset therefore waits in the record and replaces the caller's here
    // once, in the next call with the same ID.
    if (record->applyPending)
    {
        scrollOffset = record->scrollOffset;
        record->applyPending = false;
    }
    record->position = position;
    record->scrollOffset = scrollOffset;
    record->contentArea = contentArea;
    record->visibleArea = Rect(contentArea.m_XMin, contentArea.m_YMin, position.m_Width, position.m_Height);
    // From here on a matching CloseScrollView is due; it reads the event geometry back from this
    // entry.
    statics.scrollViewStates->Add(record);
    // Starts as the whole view and shrinks by each bar shown. It ends as the area the content is
    // clipped to, while position stays whole for the background and for testing the mouse.
    Rect clip = position;
    Ref<Event> current = GUICurrentEvent();
    const int32_t type = current->get_type();
    if (type == kGUILayoutEvent)
    {
        // The IDs the two bars take in the other events.
        GUITakeBarIDs(true);
    }
    else if (type != kGUIUsedType)
    {
        if (horizontalBar.GetObject() == nullptr || verticalBar.GetObject() == nullptr)
            ambrel::RaiseNullReference();
        bool needsHorizontal = alwaysShowHorizontal;
        bool needsVertical = alwaysShowVertical;
        // Called from two places below, since the horizontal bar may be needed from the start or
        // only because the vertical bar has narrowed the view. It must run at most once, or the
        // height would be taken off twice.
        auto showHorizontal = [&]
        {
            const float taken =
                horizontalBar->get_fixedHeight() + static_cast<float>(horizontalBar->get_margin()->get_top());
            record->visibleArea.m_Height = position.m_Height - horizontalBar->get_fixedHeight() +
                                           static_cast<float>(horizontalBar->get_margin()->get_top());
            clip.m_Height -= taken;
            needsHorizontal = true;
        };
        if (needsHorizontal || contentArea.m_Width > clip.m_Width)
            showHorizontal();
        // Tested after the horizontal bar has taken its height, because content that fitted before
        // may not fit now.
        if (needsVertical || contentArea.m_Height > clip.m_Height)
        {
            record->visibleArea.m_Width = position.m_Width - verticalBar->get_fixedWidth() +
                                          static_cast<float>(verticalBar->get_margin()->get_left());
            clip.m_Width -= verticalBar->get_fixedWidth() + static_cast<float>(verticalBar->get_margin()->get_left());
            needsVertical = true;
            // The vertical bar may leave too little width. In a view of 100 by 100 with bars of 15
            // and no margins, content of 95 by 200 fits in width at first, then the vertical bar
            // leaves 85 and the horizontal bar is needed as well.
            if (!needsHorizontal && contentArea.m_Width > clip.m_Width)
                showHorizontal();
        }
        Ref<GUIStyle> none = GUIStyle::get_none();
        // The background covers the whole view, bars included, and is drawn before them and before
        // the clip is pushed. Its draw flags carry whether the pointer is inside and whether both
        // bars are shown.
        if (type == kGUIRepaintEvent && background.Get() != none.Get())
        {
            if (background.GetObject() == nullptr)
                ambrel::RaiseNullReference();
            background->Draw(position, position.ContainsPoint(current->get_mousePosition()), false,
                             needsHorizontal && needsVertical, false);
        }
        if (needsHorizontal && horizontalBar.Get() != none.Get())
        {
            const float height = horizontalBar->get_fixedHeight();
            // The size is limited to the content, so a bar forced on over content that fits has no
            // room to move: content and size of 80 give a highest offset of 0. With content 300
            // and a clip of 85 the offset can reach 215.
            scrollOffset.x = ShowHorizontalScrollbar(
                Rect(position.m_XMin, position.m_YMin + position.m_Height - height, clip.m_Width, height),
                scrollOffset.x, std::min(clip.m_Width, contentArea.m_Width), 0.0f, contentArea.m_Width, horizontalBar);
        }
        else
        {
            // The missing bar's IDs are taken all the same. An ordinary bar that is not needed
            // means the content fits, so the offset returns to 0. The none style means scrolling
            // without a visible bar, so the caller's offset is kept within the content: 250
            // becomes 200 for content 300 in a view of 100.
            GUITakeBarIDs(false);
            scrollOffset.x = horizontalBar.Get() != none.Get()
                                 ? 0.0f
                                 : GUIClampOffset(scrollOffset.x, contentArea.m_Width - position.m_Width);
        }
        if (needsVertical && verticalBar.Get() != none.Get())
        {
            // The bar stands to the right of the clip, after its left margin, and is as tall as
            // the clip, which leaves the corner free when the horizontal bar is shown too.
            scrollOffset.y = ShowVerticalScrollbar(
                Rect(clip.m_XMin + clip.m_Width + static_cast<float>(verticalBar->get_margin()->get_left()),
                     clip.m_YMin, verticalBar->get_fixedWidth(), clip.m_Height),
                scrollOffset.y, std::min(clip.m_Height, contentArea.m_Height), 0.0f, contentArea.m_Height, verticalBar);
        }
        else
        {
            GUITakeBarIDs(false);
            scrollOffset.y = verticalBar.Get() != none.Get()
                                 ? 0.0f
                                 : GUIClampOffset(scrollOffset.y, contentArea.m_Height - position.m_Height);
        }
    }
    // The content moves against the offset, and its own origin is taken off so that it starts at
    // the corner of the clip: offset 5 with an origin of 10 gives -15. Rounding keeps the content
    // on whole units, while the offset returned to the caller stays unrounded.
    GUIClip::Push(clip,
                  Vector2(std::nearbyint(-scrollOffset.x - contentArea.m_XMin),
                          std::nearbyint(-scrollOffset.y - contentArea.m_YMin)),
                  Vector2(0.0f, 0.0f), false);
    return scrollOffset;
}

// Ends the innermost scroll view and, if asked, handles the wheel. The wheel is handled here and
// not on opening, so that controls and scroll views inside get the event first.
void GUI::CloseScrollView(bool handleScrollWheel)
{
    GUIUtility::RequireGUIPass();
    StaticFields& statics = Statics<GUI>();
    // Checked before anything is popped, so a close without an open leaves the clips of the
    // surrounding areas in place.
    if (statics.scrollViewStates->Count() == 0)
        Raise<System::InvalidOperationException>("Stack empty.");
    Ref<ScrollViewRecord> record = statics.scrollViewStates->get_Item(statics.scrollViewStates->Count() - 1);
    // The clip goes before the mouse is read: the recorded position is in the coordinates outside
    // the view, and the pointer has to be measured in the same ones.
    GUIClip::Pop();
    statics.scrollViewStates->RemoveAt(statics.scrollViewStates->Count() - 1);
    Ref<Event> current = GUICurrentEvent();
    if (handleScrollWheel && current->get_type() == kGUIScrollWheelEvent &&
        record->position.ContainsPoint(current->get_mousePosition()))
    {
        // Over content smaller than what shows of it the upper bound is
        // negative and wins; the next open clamps the offset again.
        const Vector2 delta = current->get_delta();
        // For content 500 wide with 200 visible, an offset of 290 and one notch give 310, which is
        // cut to 300.
        record->scrollOffset.x = GUIWheelClamp(record->scrollOffset.x + delta.x * kGUIWheelStep,
                                               record->contentArea.m_Width - record->visibleArea.m_Width);
        record->scrollOffset.y = GUIWheelClamp(record->scrollOffset.y + delta.y * kGUIWheelStep,
                                               record->contentArea.m_Height - record->visibleArea.m_Height);
        // The caller already has its offset for this event, so the new one is left for the next
        // OpenScrollView with this ID to pick up.
        record->applyPending = true;
        // Using the event keeps an enclosing scroll view, which closes later, from scrolling by
        // the same notch.
        current->Use();
    }
}

void ScrollViewRecord::DescribeClass(ambrel::ClassBuilder<ScrollViewRecord>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .VELTO_FIELD(ScrollViewRecord, position)
        .VELTO_FIELD(ScrollViewRecord, visibleArea)
        .VELTO_FIELD(ScrollViewRecord, contentArea)
        .VELTO_FIELD(ScrollViewRecord, scrollOffset)
        .VELTO_FIELD(ScrollViewRecord, applyPending);
}

void GUI::InternalRepaintEditorWindow()
{
    static InternalCall<void()> s_Call("VeltoEngine.GUI::InternalRepaintEditorWindow()");
    s_Call();
}

bool GUI::get_usePageScrollbars()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.GUI::get_usePageScrollbars()");
    return s_Call() != 0;
}

// Reads the skin directly, without GetSkin's pass check, which ShowButton makes instead; with no
// current skin the null reference is raised before that check is reached.
bool GUI::ShowTextButton(Rect position, Ref<System::String> text)
{
    Ref<GUISkin> skin = Statics<GUI>().currentSkin;
    if (skin.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return ShowButton(position, GUIContent::ShareText(text), skin->get_button());
}

// Unlike ShowButton, the ID is taken here and passed to the engine along with the present state.
// The answer is the state to keep, so the caller has to store it and pass it in next time.
bool GUI::ShowToggle(Rect position, bool value, Ref<GUIContent> content, Ref<GUIStyle> style)
{
    GUIUtility::RequireGUIPass();
    const int32_t id = GUIUtility::GetControlID(Statics<GUI>().toggleHint, kGUIPassiveFocus, position);
    static InternalCall<int32_t(Rectf*, int32_t, int32_t, GUIContent*, void*)> s_Call(
        "VeltoEngine.GUI::INTERNAL_CALL_DoToggle(VeltoEngine.Rect&,System.Int32,System.Boolean,VeltoEngine."
        "GUIContent,System.IntPtr)");
    Rectf native = GUINativeRect(position);
    return s_Call(&native, id, value ? 1 : 0, content.Get(), GUIStylePointer(style)) != 0;
}

void GUI::EditText(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                   Ref<GUIStyle> style)
{
    // A null secureText makes this an ordinary field, and the mask character then goes unused.
    EditText(position, id, content, multiline, maxLength, style, nullptr, 0);
}

void GUI::EditText(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                   Ref<GUIStyle> style, Ref<System::String> secureText)
{
    EditText(position, id, content, multiline, maxLength, style, secureText, 0);
}

// Runs one event of a text field. The content is both input and output: its text is what the field
// holds now, and an edit is written back to it for the caller to read afterwards.
void GUI::EditText(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                   Ref<GUIStyle> style, Ref<System::String> secureText, char16_t maskChar)
{
    GUIUtility::RequireGUIPass();
    if (content.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    GUICutToLength(content, maxLength);
    // The editor is found by control ID and lasts between events, so caret, selection and touch
    // keyboard survive while text, rectangle and style are loaded again on each call.
    Ref<TextFieldEditor> editor = GUIStateStore::Get<TextFieldEditor>(id);
    editor->SetText(content->m_Text);
    editor->SetFieldRect(position);
    editor->style = style;
    editor->multiline = multiline;
    editor->controlId = id;
    editor->SyncFocus();
    // The on-screen keyboard is used only where the platform supports one and hardware key input
    // is off; otherwise the keys are handled as events.
    if (!GetHardwareKeyInput() && TouchScreenKeyboard::IsSupportedOnPlatform())
        HandleTouchTextEvent(position, id, content, multiline, maxLength, style, secureText, maskChar, editor);
    else
        HandleKeyboardTextEvent(position, id, content, multiline, maxLength, style, editor);
    // Comes after the handling, so that the scroll follows the caret to where this event has left
    // it.
    editor->UpdateScrollForEvent(Event::get_current());
}

bool GUI::GetHardwareKeyInput()
{
    static InternalCall<int32_t()> s_Call("VeltoEngine.GUI::get_hardwareKeyInput()");
    return s_Call() != 0;
}

void GUI::SetHardwareKeyInput(bool on)
{
    static InternalCall<void(int32_t)> s_Call("VeltoEngine.GUI::set_hardwareKeyInput(System.Boolean)");
    s_Call(on ? 1 : 0);
}

// Replaces each UTF-16 unit by the mask character, so "abcd" with '*' becomes "****", and null
// text counts as length 0. Outside repaint and mouse down the real text is returned, so the result
// must not be assumed to be masked.
Ref<System::String> GUI::MaskForRepaint(Ref<System::String> text, char16_t maskChar)
{
    Ref<Event> current = GUICurrentEvent();
    const int32_t type = current->get_type();
    if (type != kGUIRepaintEvent && type != kGUIMouseDownEvent)
        return text;
    const int32_t length = text.GetObject() != nullptr ? text->Length() : 0;
    const std::u16string masked(static_cast<size_t>(length), maskChar);
    return Ref<System::String>(System::String::NewUtf16(masked.data(), length));
}

// The text is edited in the system keyboard, not here: a press inside the field opens it, and each
// repaint copies its text into the content until it reports that it is done.
void GUI::HandleTouchTextEvent(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                               Ref<GUIStyle> style, Ref<System::String> secureText, char16_t maskChar,
                               Ref<TextFieldEditor> editor)
{
    Ref<Event> current = GUICurrentEvent();
    const int32_t type = current->GetTypeForControl(id);
    if (type == kGUIMouseDownEvent && position.ContainsPoint(current->get_mousePosition()))
    {
        GUIUtility::set_hotControl(id);
        StaticFields& statics = Statics<GUI>();
        // Only one field at a time follows the keyboard. The field that opened it before drops its
        // reference, or both would copy the same text in their repaints.
        if (statics.touchTextFieldID != -1 && statics.touchTextFieldID != id)
            GUIStateStore::Get<TextFieldEditor>(statics.touchTextFieldID)->touchKeyboard = nullptr;
        statics.touchTextFieldID = id;
        if (GUIUtility::get_keyboardControl() != id)
            GUIUtility::set_keyboardControl(id);
        const bool secure = secureText.GetObject() != nullptr;
        // The keyboard starts from secureText when there is one, and a non-null secureText is also
        // what turns on its secure mode.
        editor->touchKeyboard =
            TouchScreenKeyboard::ShowKeyboard(secure ? secureText : content->m_Text, 0, true, multiline, secure);
        current->Use();
    }
    else if (type == kGUIRepaintEvent)
    {
        if (editor->touchKeyboard.GetObject() != nullptr)
        {
            content->m_Text = editor->touchKeyboard->get_text();
            GUICutToLength(content, maxLength);
            // Tested after the text has been copied, so the final text is not lost with the
            // reference. The change is reported once, at the end, not for each character typed.
            if (editor->touchKeyboard->get_done())
            {
                editor->touchKeyboard = nullptr;
                set_changed(true);
            }
        }
        if (style.GetObject() == nullptr)
            ambrel::RaiseNullReference();
        // The mask is only for drawing. The real text is put back afterwards because the caller
        // reads the field's result from this content.
        Ref<System::String> kept = content->m_Text;
        if (secureText.GetObject() != nullptr)
            content->m_Text = MaskForRepaint(kept, maskChar);
        style->DrawWithControl(position, content, id, false);
        content->m_Text = kept;
    }
}

// Handles the events of a field edited with a hardware keyboard. The mouse branches move the caret
// and selection, the key branch edits, and a change made there is written back after the switch in
// one place. A return instead of a break leaves the event unused for others.
void GUI::HandleKeyboardTextEvent(Rect position, int32_t id, Ref<GUIContent> content, bool multiline, int32_t maxLength,
                                  Ref<GUIStyle> style, Ref<TextFieldEditor> editor)
{
    Ref<Event> current = GUICurrentEvent();
    if (style.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    bool changed = false;
    switch (current->GetTypeForControl(id))
    {
    case kGUIMouseDownEvent:
        if (position.ContainsPoint(current->get_mousePosition()))
        {
            GUIUtility::set_hotControl(id);
            GUIUtility::set_keyboardControl(id);
            editor->focused = true;
            // The caret is placed before the clicks are counted, because selecting a word or
            // paragraph starts from where it stands.
            editor->PlaceCaretAt(current->get_mousePosition());
            Ref<GUISkin> skin = GetSkin();
            Ref<GUISettings> settings = skin.GetObject() != nullptr ? skin->get_settings() : Ref<GUISettings>();
            const int32_t clicks = current->get_clickCount();
            // Without a skin or its settings, double and triple clicks merely place the caret.
            // After a word or paragraph selection, further dragging extends by the same unit until
            // the mouse up ends it.
            if (clicks == 2 && settings.GetObject() != nullptr && settings->get_doubleClickSelectsWord())
            {
                editor->SelectWordAtCaret();
                editor->SetDragUnit(TextDragUnit::Words);
                editor->SetWholeUnitDrag(true);
            }
            else if (clicks == 3 && settings.GetObject() != nullptr && settings->get_tripleClickSelectsLine())
            {
                editor->SelectParagraphAtCaret();
                editor->SetWholeUnitDrag(true);
                editor->SetDragUnit(TextDragUnit::Paragraphs);
            }
            current->Use();
        }
        break;
    case kGUIMouseUpEvent:
        // The hot control is tested instead of the position, so a drag that began in the field
        // still ends properly when the button is released outside it.
        if (GUIUtility::get_hotControl() == id)
        {
            editor->SetWholeUnitDrag(false);
            GUIUtility::set_hotControl(0);
            current->Use();
        }
        break;
    case kGUIMouseDragEvent:
        if (GUIUtility::get_hotControl() == id)
        {
            if (current->get_shift())
                editor->PlaceCaretAt(current->get_mousePosition());
            else
                editor->DragSelectTo(current->get_mousePosition());
            current->Use();
        }
        break;
    case kGUIKeyDownEvent:
    {
        if (GUIUtility::get_keyboardControl() != id)
            return;
        const char16_t character = current->get_character();
        // Editing keys come first, before the event is looked at as a typed character. A key the
        // editor handles counts as a change here, and the content's text is refreshed at once.
        if (editor->ApplyKeyEvent(current))
        {
            current->Use();
            content->m_Text = editor->GetText();
            changed = true;
        }
        else if (current->get_keyCode() == kGUITabKey || character == u'\t')
        {
            // Tab is left unused and inserts nothing, in multiline fields too, so it stays
            // available for moving between controls.
            return;
        }
        else if (character == u'\n' && !multiline && !current->get_alt())
        {
            // Enter in a single-line field is left for other code, for example to submit a form.
            // With Alt held the test fails, and the next branch inserts the newline even there.
            return;
        }
        else if (character == u'\n' || (character != 0 && GUIFieldTakesCharacter(style, character)))
        {
            // A newline gets here without a font test, as fonts need not have a glyph for it;
            // other characters have to be ones the field can show.
            editor->InsertCharacter(character);
            changed = true;
        }
        else if (character == 0)
        {
            // No character was typed. If an input method is composing text, the selected text
            // makes way for it now, before the composed characters arrive. The event is used in
            // either case.
            Ref<System::String> composition = Input::get_compositionString();
            if (composition.GetObject() != nullptr && composition->Length() > 0)
            {
                editor->ReplaceSelectionWith(Ref<System::String>(System::String::New("")));
                changed = true;
            }
            current->Use();
        }
        break;
    }
    case kGUIRepaintEvent:
        // The focused field is drawn by the editor, which adds the caret; without the focus the
        // style alone is enough.
        if (GUIUtility::get_keyboardControl() == id)
            editor->DrawWithCaret(content->m_Text);
        else
            style->DrawWithControl(position, content, id, false);
        break;
    default:
        break;
    }
    // Runs after the switch, so a field that has gained the focus by a click in this very event
    // already counts as taking text input.
    if (GUIUtility::get_keyboardControl() == id)
        GUIUtility::set_textFieldInput(true);
    if (changed)
    {
        set_changed(true);
        // The limit is applied to the content, not to the editor: typing d after "abc" with a
        // limit of 3 leaves "abcd" in the editor and "abc" in the content. The next call loads the
        // editor from the caller's text again.
        content->m_Text = editor->GetText();
        GUICutToLength(content, maxLength);
        current->Use();
    }
}

// Hands the window to the engine and returns its rectangle, which the caller has to keep and pass
// in again for dragging to last. The function is not invoked here; that happens in
// CallWindowDelegate.
Rect GUI::ShowWindow(int32_t id, Rect clientRect, Ref<WindowFunction> function, Ref<GUIContent> title,
                     Ref<GUIStyle> style)
{
    GUIUtility::RequireGUIPass();
    return RunWindow(id, clientRect, function, title, style, GetSkin(), true);
}

Rect GUI::RunWindow(int32_t id, Rect clientRect, Ref<WindowFunction> function, Ref<GUIContent> title,
                    Ref<GUIStyle> style, Ref<GUISkin> skin, bool forceRect)
{
    return Internal_DoWindow(id, Statics<GUIUtility>().ownerInstanceId, clientRect, function, title, style, skin,
                             forceRect);
}

Rect GUI::Internal_DoWindow(int32_t id, int32_t ownerInstanceID, Rect clientRect, Ref<WindowFunction> function,
                            Ref<GUIContent> title, Ref<GUIStyle> style, Ref<GUISkin> skin, bool forceRect)
{
    static InternalCall<void(int32_t, int32_t, Rectf*, WindowFunction*, GUIContent*, GUIStyle*, GUISkin*, int32_t,
                             Rectf*)>
        s_Call("VeltoEngine.GUI::INTERNAL_CALL_Internal_DoWindow(System.Int32,System.Int32,VeltoEngine.Rect&,"
               "VeltoEngine.GUI/WindowFunction,VeltoEngine.GUIContent,VeltoEngine.GUIStyle,VeltoEngine.GUISkin,"
               "System.Boolean,VeltoEngine.Rect&)");
    Rectf client = GUINativeRect(clientRect);
    // Starts as the rectangle passed in, so that is what comes back unless the engine writes
    // another.
    Rectf result = client;
    s_Call(id, ownerInstanceID, &client, function.Get(), title.Get(), style.Get(), skin.Get(), forceRect ? 1 : 0,
           &result);
    return Rect(result.x, result.y, result.width, result.height);
}

// Runs the contents of one window for one event. No code here calls it: it is registered by name
// in DescribeClass for the engine to invoke, so its name and parameter list must stay in step with
// what the engine passes, including the unnamed one.
void GUI::CallWindowDelegate(Ref<WindowFunction> function, int32_t id, int32_t, Ref<GUISkin> skin, int32_t forceRect,
                             float width, float height, Ref<GUIStyle> style)
{
    // Selects the layout data kept for this window before anything is laid out; otherwise the
    // window's entries would mix with those of the surrounding GUI.
    GUILayoutUtility::SelectCache(id, true);
    Ref<GUISkin> kept = GetSkin();
    Ref<Event> current = Event::get_current();
    const bool layout = current.GetObject() != nullptr && current->get_type() == kGUILayoutEvent;
    if (layout)
    {
        Ref<Array<LayoutOption>> options;
        if (forceRect != 0)
        {
            // A forced rectangle becomes two fixed-size options. Without it the options stay null
            // and the window's size is left to the layout of its contents.
            options = Array<LayoutOption>::New(2);
            (*options)[0] = GUIAutoLayout::FixedWidth(width);
            (*options)[1] = GUIAutoLayout::FixedHeight(height);
        }
        GUILayoutUtility::BeginWindow(id, style, options);
    }
    else
    {
        // Only the layout event needs the real style and options; in the others the group is
        // opened without them.
        GUILayoutUtility::BeginWindow(id, GUIStyle::get_none(), nullptr);
    }
    SetSkin(skin);
    if (function.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    function->Invoke(id);
    // The sizes can be worked out only after the window function has declared its controls, so
    // this must follow the invocation.
    if (layout)
        GUILayoutUtility::LayoutContainer();
    // Gives back the skin that was current before, so the window's own skin does not carry over to
    // what is drawn next.
    SetSkin(kept);
}

void GUI::Internal_DragWindow(Rect position)
{
    static InternalCall<void(Rectf*)> s_Call("VeltoEngine.GUI::INTERNAL_CALL_DragWindow(VeltoEngine.Rect&)");
    Rectf native = GUINativeRect(position);
    s_Call(&native);
}

void GUI::DragWindow(Rect position)
{
    // Goes through the active back end and not straight to Internal_DragWindow, so that a back end
    // set with SetBackend also receives window drags.
    GUIAutoLayout::Backend()->DragWindow(position);
}

void GUI::DescribeClass(ambrel::ClassBuilder<GUI>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("boxHint", &s_Statics.boxHint, ambrel::kFieldPrivate)
        .StaticField("toggleHint", &s_Statics.toggleHint, ambrel::kFieldPrivate)
        .StaticField("sliderHint", &s_Statics.sliderHint, ambrel::kFieldPrivate)
        .StaticField("repeatButtonHint", &s_Statics.repeatButtonHint, ambrel::kFieldPrivate)
        .StaticField("groupHint", &s_Statics.groupHint, ambrel::kFieldPrivate)
        .StaticField("scrollViewHint", &s_Statics.scrollViewHint, ambrel::kFieldPrivate)
        .StaticField("scrollViewStates", &s_Statics.scrollViewStates, ambrel::kFieldPrivate)
        .StaticField("scrollStepSize", &s_Statics.scrollStepSize, ambrel::kFieldPrivate)
        .StaticField("scrollerControlID", &s_Statics.scrollerControlID, ambrel::kFieldPrivate)
        .StaticField("troughSide", &s_Statics.troughSide, ambrel::kFieldPrivate)
        .StaticField("nextScrollStepTime", &s_Statics.nextScrollStepTime, ambrel::kFieldPrivate)
        .StaticField("currentSkin", &s_Statics.currentSkin, ambrel::kFieldPrivate)
        .StaticField("touchTextFieldID", &s_Statics.touchTextFieldID, ambrel::kFieldPrivate)
        .StaticConstructor<&GUI::StaticConstructor>()
        .Method<&GUI::CallWindowDelegate>("CallWindowDelegate", ambrel::kMethodPrivate | ambrel::kMethodStatic);
}

void LayoutOption::DescribeClass(ambrel::ClassBuilder<LayoutOption>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .Field("type", &LayoutOption::type, ambrel::kFieldPrivate)
        .Field("value", &LayoutOption::value, ambrel::kFieldPrivate);
}

// The value is boxed as a float, while the stretch options below box an int32; code that reads an
// option has to unbox by its type.
Ref<LayoutOption> GUIAutoLayout::FixedWidth(float width)
{
    return GUIMakeLayoutOption(LayoutOption::kFixedWidth, ambrel::BoxValue(ambrel::ClassOf<float>(), &width));
}

Ref<LayoutOption> GUIAutoLayout::FixedHeight(float height)
{
    return GUIMakeLayoutOption(LayoutOption::kFixedHeight, ambrel::BoxValue(ambrel::ClassOf<float>(), &height));
}

Ref<LayoutOption> GUIAutoLayout::StretchWidth(bool stretch)
{
    // Carried as int32 1 or 0, not as a boxed boolean.
    const int32_t value = stretch ? 1 : 0;
    return GUIMakeLayoutOption(LayoutOption::kStretchWidth, ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &value));
}

Ref<LayoutOption> GUIAutoLayout::StretchHeight(bool stretch)
{
    const int32_t value = stretch ? 1 : 0;
    return GUIMakeLayoutOption(LayoutOption::kStretchHeight, ambrel::BoxValue(ambrel::ClassOf<int32_t>(), &value));
}

// Null removes a back end set earlier, after which Backend falls back to the engine's own.
void GUIAutoLayout::SetBackend(Ref<GUIAutoLayoutBackend> backend)
{
    Statics<GUIAutoLayout>().backend = backend;
}

// A back end that was set takes precedence. The engine's is created on first need and kept, so
// switching away and back returns to the same object.
Ref<GUIAutoLayoutBackend> GUIAutoLayout::Backend()
{
    StaticFields& statics = Statics<GUIAutoLayout>();
    if (statics.backend.GetObject() != nullptr)
        return statics.backend;
    if (statics.engine.GetObject() == nullptr)
        statics.engine = New<GUIAutoLayoutEngine>();
    return statics.engine;
}

// This and the other plain-text calls, spaces, rows, columns and the titled window go through
// Backend(), so a replacement sees them all.
void GUIAutoLayout::ShowLabel(Ref<System::String> text, Options options)
{
    Backend()->ShowLabel(text, options);
}

bool GUIAutoLayout::ShowButton(Ref<System::String> text, Options options)
{
    return Backend()->ShowButton(text, options);
}

bool GUIAutoLayout::ShowToggle(bool value, Ref<System::String> text, Options options)
{
    return Backend()->ShowToggle(value, text, options);
}

// Differs from ShowTextArea only in the flag for several lines. The edited text is the return
// value, which the caller has to store; the string passed in is not changed.
Ref<System::String> GUIAutoLayout::TextField(Ref<System::String> text, Options options)
{
    return Backend()->EditText(text, false, options);
}

Ref<System::String> GUIAutoLayout::ShowTextArea(Ref<System::String> text, Options options)
{
    return Backend()->EditText(text, true, options);
}

void GUIAutoLayout::AddSpace(float pixels)
{
    Backend()->AddSpace(pixels);
}

void GUIAutoLayout::AddFlexibleSpace()
{
    Backend()->AddFlexibleSpace();
}

void GUIAutoLayout::OpenRow(Options options)
{
    Backend()->OpenRow(options);
}

void GUIAutoLayout::CloseRow()
{
    Backend()->CloseRow();
}

void GUIAutoLayout::OpenColumn(Options options)
{
    Backend()->OpenColumn(options);
}

void GUIAutoLayout::CloseColumn()
{
    Backend()->CloseColumn();
}

Rect GUIAutoLayout::ShowWindow(int32_t id, Rect screenRect, Ref<GUI::WindowFunction> function,
                               Ref<System::String> title, Options options)
{
    return Backend()->ShowWindow(id, screenRect, function, title, options);
}

// The calls taking a GUIContent or a style, and those for areas and scroll views, use
// GUIAutoLayoutEngine's static functions directly. A back end installed with SetBackend does not
// see them.
bool GUIAutoLayout::ShowContentButton(Ref<GUIContent> content, Options options)
{
    return GUIAutoLayoutEngine::ShowContentButton(content, options);
}

bool GUIAutoLayout::ShowToggle(bool value, Ref<GUIContent> content, Options options)
{
    return GUIAutoLayoutEngine::ShowContentToggle(value, content, options);
}

void GUIAutoLayout::OpenRowStyled(Ref<GUIContent> content, Ref<GUIStyle> style, Options options)
{
    GUIAutoLayoutEngine::OpenRowStyled(content, style, options);
}

void GUIAutoLayout::OpenColumnStyled(Ref<GUIContent> content, Ref<GUIStyle> style, Options options)
{
    GUIAutoLayoutEngine::OpenColumnStyled(content, style, options);
}

// An area with nothing to draw, marked by the same two shared objects that GUI::OpenGroup compares
// against.
void GUIAutoLayout::OpenArea(Rect screenRect)
{
    GUIAutoLayoutEngine::OpenAreaStyled(screenRect, Statics<GUIContent>().emptyContent, GUIStyle::get_none());
}

void GUIAutoLayout::OpenAreaStyled(Rect screenRect, Ref<GUIContent> content, Ref<GUIStyle> style)
{
    GUIAutoLayoutEngine::OpenAreaStyled(screenRect, content, style);
}

void GUIAutoLayout::CloseArea()
{
    GUIAutoLayoutEngine::CloseArea();
}

// Takes the three styles from the current skin, so it needs a GUI pass and raises when no skin is
// set. Both bars appear only when needed.
Vector2 GUIAutoLayout::OpenScrollView(Vector2 scrollOffset, Options options)
{
    Ref<GUISkin> skin = GUI::GetSkin();
    if (skin.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return GUIAutoLayoutEngine::OpenScrollViewStyled(scrollOffset, false, false, skin->get_horizontalScrollbar(),
                                                     skin->get_verticalScrollbar(), skin->get_scrollView(), options);
}

Vector2 GUIAutoLayout::OpenScrollViewStyled(Vector2 scrollOffset, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                            Ref<GUIStyle> horizontalBar, Ref<GUIStyle> verticalBar,
                                            Ref<GUIStyle> background, Options options)
{
    return GUIAutoLayoutEngine::OpenScrollViewStyled(scrollOffset, alwaysShowHorizontal, alwaysShowVertical,
                                                     horizontalBar, verticalBar, background, options);
}

// Closing scrolls by the wheel unless CloseScrollViewWheel is called with false instead.
void GUIAutoLayout::CloseScrollView()
{
    GUIAutoLayoutEngine::CloseScrollViewWheel(true);
}

void GUIAutoLayout::CloseScrollViewWheel(bool handleScrollWheel)
{
    GUIAutoLayoutEngine::CloseScrollViewWheel(handleScrollWheel);
}

Rect GUIAutoLayout::RunWindow(int32_t id, Rect screenRect, Ref<GUI::WindowFunction> function, Ref<GUIContent> title,
                              Ref<GUIStyle> style, Options options)
{
    return GUIAutoLayoutEngine::RunWindow(id, screenRect, function, title, style, options);
}

void GUIAutoLayout::DescribeClass(ambrel::ClassBuilder<GUIAutoLayout>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    using TextToggle = bool (*)(bool, Ref<System::String>, Options);
    using ContentToggle = bool (*)(bool, Ref<GUIContent>, Options);
    // The two ShowToggle overloads share one registered name and differ by parameter types; the
    // casts through the aliases pick which function each entry means. A method added to the class
    // has to be listed here to be found by name.
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("backend", &s_Statics.backend, ambrel::kFieldPrivate)
        .StaticField("engine", &s_Statics.engine, ambrel::kFieldPrivate)
        .Method<&GUIAutoLayout::FixedWidth>("FixedWidth", kStatic)
        .Method<&GUIAutoLayout::FixedHeight>("FixedHeight", kStatic)
        .Method<&GUIAutoLayout::StretchWidth>("StretchWidth", kStatic)
        .Method<&GUIAutoLayout::StretchHeight>("StretchHeight", kStatic)
        .Method<&GUIAutoLayout::ShowLabel>("ShowLabel", kStatic)
        .Method<&GUIAutoLayout::ShowButton>("ShowButton", kStatic)
        .Method<&GUIAutoLayout::ShowContentButton>("ShowContentButton", kStatic)
        .Method<static_cast<TextToggle>(&GUIAutoLayout::ShowToggle)>("ShowToggle", kStatic)
        .Method<static_cast<ContentToggle>(&GUIAutoLayout::ShowToggle)>("ShowToggle", kStatic)
        .Method<&GUIAutoLayout::TextField>("TextField", kStatic)
        .Method<&GUIAutoLayout::ShowTextArea>("ShowTextArea", kStatic)
        .Method<&GUIAutoLayout::AddSpace>("AddSpace", kStatic)
        .Method<&GUIAutoLayout::AddFlexibleSpace>("AddFlexibleSpace", kStatic)
        .Method<&GUIAutoLayout::OpenRow>("OpenRow", kStatic)
        .Method<&GUIAutoLayout::OpenRowStyled>("OpenRowStyled", kStatic)
        .Method<&GUIAutoLayout::CloseRow>("CloseRow", kStatic)
        .Method<&GUIAutoLayout::OpenColumn>("OpenColumn", kStatic)
        .Method<&GUIAutoLayout::OpenColumnStyled>("OpenColumnStyled", kStatic)
        .Method<&GUIAutoLayout::CloseColumn>("CloseColumn", kStatic)
        .Method<&GUIAutoLayout::OpenArea>("OpenArea", kStatic)
        .Method<&GUIAutoLayout::OpenAreaStyled>("OpenAreaStyled", kStatic)
        .Method<&GUIAutoLayout::CloseArea>("CloseArea", kStatic)
        .Method<&GUIAutoLayout::OpenScrollView>("OpenScrollView", kStatic)
        .Method<&GUIAutoLayout::OpenScrollViewStyled>("OpenScrollViewStyled", kStatic)
        .Method<&GUIAutoLayout::CloseScrollView>("CloseScrollView", kStatic)
        .Method<&GUIAutoLayout::CloseScrollViewWheel>("CloseScrollViewWheel", kStatic)
        .Method<&GUIAutoLayout::ShowWindow>("ShowWindow", kStatic)
        .Method<&GUIAutoLayout::RunWindow>("RunWindow", kStatic);
}

// The base answers as if no engine were there: every call raises.
void GUIAutoLayoutBackend::ShowLabel(Ref<System::String>, Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.ShowLabel");
}

bool GUIAutoLayoutBackend::ShowButton(Ref<System::String>, Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.ShowButton");
    // Not reached, since Raise throws; it only satisfies the return type, as do the returns in the
    // functions below.
    return false;
}

bool GUIAutoLayoutBackend::ShowToggle(bool, Ref<System::String>, Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.ShowToggle");
    return false;
}

Ref<System::String> GUIAutoLayoutBackend::EditText(Ref<System::String>, bool, Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.EditText");
    return nullptr;
}

void GUIAutoLayoutBackend::AddSpace(float)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.AddSpace");
}

void GUIAutoLayoutBackend::AddFlexibleSpace()
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.AddFlexibleSpace");
}

void GUIAutoLayoutBackend::OpenRow(Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.OpenRow");
}

void GUIAutoLayoutBackend::CloseRow()
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.CloseRow");
}

void GUIAutoLayoutBackend::OpenColumn(Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.OpenColumn");
}

void GUIAutoLayoutBackend::CloseColumn()
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.CloseColumn");
}

Rect GUIAutoLayoutBackend::ShowWindow(int32_t, Rect, Ref<GUI::WindowFunction>, Ref<System::String>, Options)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.ShowWindow");
    return Rect();
}

void GUIAutoLayoutBackend::DragWindow(Rect)
{
    Raise<System::NotSupportedException>("GUIAutoLayoutBackend.DragWindow");
}

void GUIAutoLayoutBackend::DescribeClass(ambrel::ClassBuilder<GUIAutoLayoutBackend>& c)
{
    (void)c;
}

void GUITexture::set_pixelInset(Rect inset)
{
    static InternalCall<void(GUITexture*, Rect*)> s_Call(
        "VeltoEngine.GUITexture::INTERNAL_set_pixelInset(VeltoEngine.Rect&)");
    // The Rect is passed as it is, without GUINativeRect, so the engine's entry works on the
    // script struct's own layout.
    s_Call(this, &inset);
}

Color GUITexture::get_color()
{
    static InternalCall<void(GUITexture*, Color*)> s_Call(
        "VeltoEngine.GUITexture::INTERNAL_get_color(VeltoEngine.Color&)");
    // The engine writes the result through the pointer; starting from zeros keeps the value
    // defined if it writes nothing.
    Color color{};
    s_Call(this, &color);
    return color;
}

void GUITexture::set_color(Color color)
{
    static InternalCall<void(GUITexture*, Color*)> s_Call(
        "VeltoEngine.GUITexture::INTERNAL_set_color(VeltoEngine.Color&)");
    s_Call(this, &color);
}

void GUITexture::set_texture(Ref<Texture> texture)
{
    static InternalCall<void(GUITexture*, Texture*)> s_Call("VeltoEngine.GUITexture::set_texture(VeltoEngine.Texture)");
    s_Call(this, texture.Get());
}

void GUITexture::DescribeClass(ambrel::ClassBuilder<GUITexture>& c)
{
    c.Parent<GUIElement>()
        .Flags(ambrel::kTypeAttrSealed)
        .Method<&GUITexture::get_color>("get_color")
        .Method<&GUITexture::set_color>("set_color")
        .Method<&GUITexture::set_pixelInset>("set_pixelInset")
        .Method<&GUITexture::set_texture>("set_texture");
}

// Adds the GUI classes to the script image, starting with the groups described in other sources.
// WindowFunction is listed under its nested name with a slash, the same form used in the signature
// text of Internal_DoWindow.
void DescribeGUIClasses(ambrel::ImageBuilder& image)
{
    DescribeGUIStyleClasses(image);
    DescribeGUISkinClasses(image);
    DescribeGUIUtilityClasses(image);
    DescribeGUITextFieldClasses(image);
    DescribeGUISliderClasses(image);
    image.Add<ScrollViewRecord>("VeltoEngine", "ScrollViewRecord");
    image.Add<GUI>("VeltoEngine", "GUI");
    image.Add<GUI::WindowFunction>("VeltoEngine", "GUI/WindowFunction");
    image.Add<LayoutOption>("VeltoEngine", "LayoutOption");
    image.Add<GUIAutoLayoutBackend>("VeltoEngine", "GUIAutoLayoutBackend");
    image.Add<GUIAutoLayout>("VeltoEngine", "GUIAutoLayout");
    image.Add<GUITexture>("VeltoEngine", "GUITexture");
    image.Add<Event>("VeltoEngine", "Event");
    image.Add<GUIContent>("VeltoEngine", "GUIContent");
    image.Add<GUIClip>("VeltoEngine", "GUIClip");
    // The layout engine and the automatic layout's back end over it; with
    // GUILayoutUtility in the image the GUI module dispatches to script
    // components.
    DescribeGUIAutoLayoutEngineClasses(image);
}
} // namespace VeltoEngine
