/*
 * Works out what one slider does with the current GUI event and returns the resulting value.
 * Process picks a handler by event type; a press either grabs the thumb, pages the trough or jumps
 * to the pointer, and later drag and repaint events continue what the press began. What must
 * survive between events lives outside the handler: the hot control in GUIUtility, the trough side
 * and next step time in GUI, and the drag origin in the SliderState for the control ID. The
 * geometry methods share PixelsPerValue, which turns negative when the range runs backwards.
 */
#include "Scripts/VeltoEngine/GUISlider.h"

#include <algorithm>

#include "Platform/ambrel/ManagedObject.h"
#include "Platform/corlib/CommonClasses.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/GUIContent.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUIUtility.h"
#include "Scripts/VeltoEngine/RectOffset.h"

namespace VeltoEngine
{
namespace
{
// These numbers must match the event types that GetTypeForControl returns, since Process switches
// on them.
constexpr int32_t kSliderMouseDown = 0;
constexpr int32_t kSliderMouseUp = 1;
constexpr int32_t kSliderMouseDrag = 3;
constexpr int32_t kSliderRepaint = 7;
// The thumb is grabbed within a band at least this wide.
constexpr float kSliderMinHitSize = 12.0f;
// With 10,000,000 ticks in a second this is 10,000, which makes the first delay 2,500,000 ticks
// and the later ones 300,000.
constexpr int64_t kSliderTicksPerMillisecond = System::DateTime::kTicksPerSecond / 1000;
constexpr int64_t kSliderFirstRepeat = 250 * kSliderTicksPerMillisecond;
constexpr int64_t kSliderRepeat = 30 * kSliderTicksPerMillisecond;

GUIScrollClock s_ScrollClock = nullptr;

// Raises when no event is current, so the callers can use the result without a test of their own.
Ref<Event> SliderEvent()
{
    Ref<Event> current = Event::get_current();
    if (current.GetObject() == nullptr)
        ambrel::RaiseNullReference();
    return current;
}
} // namespace

void SetGUIScrollClock(GUIScrollClock clock)
{
    s_ScrollClock = clock;
}

int64_t GUIScrollClockNow()
{
    return s_ScrollClock != nullptr ? s_ScrollClock() : System::DateTime::get_Now().get_Ticks();
}

Ref<SliderState> SliderHandler::State() const
{
    return GUIStateStore::Get<SliderState>(controlId);
}

float SliderHandler::MouseOffset() const
{
    const Vector2 mouse = SliderEvent()->get_mousePosition();
    return horizontal ? mouse.x - area.m_XMin : mouse.y - area.m_YMin;
}

// The thumb's own length along the slider, without the part that stands for thumbSpan. A fixed
// size of 0 means unset and falls back to the padding.
float SliderHandler::ThumbExtent() const
{
    if (horizontal)
        return thumbStyle->get_fixedWidth() != 0.0f ? thumbStyle->get_fixedWidth()
                                                    : static_cast<float>(thumbStyle->get_padding()->get_horizontal());
    return thumbStyle->get_fixedHeight() != 0.0f ? thumbStyle->get_fixedHeight()
                                                 : static_cast<float>(thumbStyle->get_padding()->get_vertical());
}

// Pixels the thumb's leading edge travels per unit of value. An area of 120, no padding and a
// thumb of 20 leave 100 pixels; over 0 to 50 that is 2, and over 50 to 0 it is -2. Equal ends
// would divide by zero, hence the Degenerate tests before drawing or pressing.
float SliderHandler::PixelsPerValue() const
{
    Ref<RectOffset> pad = slider->get_padding();
    const float room = horizontal ? area.m_Width - static_cast<float>(pad->get_horizontal()) - ThumbExtent()
                                  : area.m_Height - static_cast<float>(pad->get_vertical()) - ThumbExtent();
    return room / (endValue - startValue);
}

float SliderHandler::MinValue() const
{
    return std::min(startValue, endValue);
}

// The value marks the start of the visible span, so the span is taken off the top: 0 to 100 with a
// span of 25 ends at 75.
float SliderHandler::MaxValue() const
{
    return std::max(startValue, endValue) - thumbSpan;
}

float SliderHandler::ClampValue(float v) const
{
    if (v < MinValue())
        return MinValue();
    if (v > MaxValue())
        return MaxValue();
    return v;
}

Rect SliderHandler::ThumbRect() const
{
    const float k = PixelsPerValue();
    Ref<RectOffset> pad = slider->get_padding();
    const float left = static_cast<float>(pad->get_left());
    const float top = static_cast<float>(pad->get_top());
    const float cv = ClampedValue();
    if (horizontal)
    {
        // With 1 pixel per value, a thumb of 20 and a span of 25, value 75 of 0 to 100 starts at
        // 75 and is 45 long, ending at 120. In a reversed range the factor is negative: the span
        // is added to the value to find the leading edge, and subtracting span times factor still
        // lengthens the thumb.
        if (startValue < endValue)
            return Rect(area.m_XMin + left + (cv - startValue) * k, area.m_YMin + top, thumbSpan * k + ThumbExtent(),
                        area.m_Height - static_cast<float>(pad->get_vertical()));
        return Rect(area.m_XMin + left + (cv + thumbSpan - startValue) * k, area.m_YMin, ThumbExtent() - thumbSpan * k,
                    area.m_Height);
    }
    const float width = area.m_Width - static_cast<float>(pad->get_horizontal());
    if (startValue < endValue)
        return Rect(area.m_XMin + left, area.m_YMin + top + (cv - startValue) * k, width,
                    thumbSpan * k + ThumbExtent());
    return Rect(area.m_XMin + left, area.m_YMin + top + (cv + thumbSpan - startValue) * k, width,
                ThumbExtent() - thumbSpan * k);
}

Rect SliderHandler::ThumbHitRect() const
{
    Rect rect = ThumbRect();
    // Widens evenly on both sides, so the centre stays put: a width of 6 moves the left edge by 3
    // and becomes 12.
    if (rect.m_Width < kSliderMinHitSize)
    {
        rect.m_XMin -= (kSliderMinHitSize - rect.m_Width) / 2.0f;
        rect.m_Width = kSliderMinHitSize;
    }
    if (rect.m_Height < kSliderMinHitSize)
    {
        rect.m_YMin -= (kSliderMinHitSize - rect.m_Height) / 2.0f;
        rect.m_Height = kSliderMinHitSize;
    }
    return rect;
}

float SliderHandler::PageBound() const
{
    const Rect thumb = ThumbRect();
    return horizontal ? thumb.m_XMin + thumb.m_Width - area.m_XMin : thumb.m_YMin + thumb.m_Height - area.m_YMin;
}

int32_t SliderHandler::TroughSideOfMouse() const
{
    const Vector2 mouse = SliderEvent()->get_mousePosition();
    const Rect thumb = ThumbRect();
    return (horizontal ? mouse.x > thumb.m_XMin : mouse.y > thumb.m_YMin) ? 1 : -1;
}

// Puts the thumb's middle under the pointer. With no span or padding, a thumb of 20 and 1 pixel
// per value, a press at 60 in a range from 0 gives 50. The result is not clamped.
float SliderHandler::ValueAtMouse() const
{
    const Rect thumb = ThumbRect();
    const float half = (horizontal ? thumb.m_Width : thumb.m_Height) / 2.0f;
    return (MouseOffset() - half) / PixelsPerValue() + startValue - thumbSpan / 2.0f;
}

// A page is nine tenths of the span, so a little of the old view stays visible: a span of 20 moves
// 50 to 68 or 32. The sign keeps a press beyond the thumb moving it towards the pointer in a
// reversed range.
float SliderHandler::PagedValue() const
{
    const float sign = startValue > endValue ? -1.0f : 1.0f;
    const float step = sign * thumbSpan * 0.9f;
    return MouseOffset() > PageBound() ? ClampValue(value + step) : ClampValue(value - step);
}

bool SliderHandler::SupportsPaging() const
{
    if (thumbSpan == 0.0f)
        return false;
    return GUI::get_usePageScrollbars();
}

// Stores pointer and value together; HandleMouseDrag measures from this pair and not from the last
// event, so rounding does not build up.
void SliderHandler::BeginDrag(float v)
{
    Ref<SliderState> state = State();
    state->dragOriginPixel = MouseOffset();
    state->dragOriginValue = v;
    state->dragging = true;
}

float SliderHandler::Process()
{
    if (slider.GetObject() == nullptr || thumbStyle.GetObject() == nullptr)
        return value;
    switch (SliderEvent()->GetTypeForControl(controlId))
    {
    case kSliderMouseDown:
        return HandleMouseDown();
    case kSliderMouseDrag:
        return HandleMouseDrag();
    case kSliderMouseUp:
        return HandleMouseUp();
    case kSliderRepaint:
        return HandleRepaint();
    default:
        return value;
    }
}

float SliderHandler::HandleMouseDown()
{
    Ref<Event> current = SliderEvent();
    if (!area.ContainsPoint(current->get_mousePosition()) || Degenerate())
        return value;
    // Cleared before the thumb test, because a side of 0 is how HandleRepaint tells a drag from
    // paging.
    GUI::SetTroughSide(0);
    GUIUtility::set_hotControl(controlId);
    current->Use();
    if (ThumbHitRect().ContainsPoint(current->get_mousePosition()))
    {
        // Grabbing the thumb changes nothing yet, so the value goes back as it came and GUI's
        // changed flag is left alone.
        BeginDrag(ClampedValue());
        return value;
    }
    GUI::set_changed(true);
    if (SupportsPaging())
    {
        State()->dragging = false;
        GUI::SetNextScrollStepTime(GUIScrollClockNow() + kSliderFirstRepeat);
        GUI::SetTroughSide(TroughSideOfMouse());
        return PagedValue();
    }
    const float v = ValueAtMouse();
    BeginDrag(v);
    return ClampValue(v);
}

float SliderHandler::HandleMouseDrag()
{
    if (GUIUtility::get_hotControl() != controlId)
        return value;
    Ref<SliderState> state = State();
    if (!state->dragging)
        return value;
    GUI::set_changed(true);
    SliderEvent()->Use();
    // At 2 pixels per value, 10 pixels from the origin add 5. The pointer may leave the area; the
    // result is still clamped.
    return ClampValue(state->dragOriginValue + (MouseOffset() - state->dragOriginPixel) / PixelsPerValue());
}

float SliderHandler::HandleMouseUp()
{
    if (GUIUtility::get_hotControl() == controlId)
    {
        SliderEvent()->Use();
        GUIUtility::set_hotControl(0);
    }
    return value;
}

float SliderHandler::HandleRepaint()
{
    Ref<GUIContent> empty = Statics<GUIContent>().emptyContent;
    slider->DrawWithControl(area, empty, controlId, false);
    if (!Degenerate())
        thumbStyle->DrawWithControl(ThumbRect(), empty, controlId, false);
    const Vector2 mouse = SliderEvent()->get_mousePosition();
    if (GUIUtility::get_hotControl() != controlId || !area.ContainsPoint(mouse) || Degenerate())
        return value;
    if (ThumbRect().ContainsPoint(mouse))
    {
        // Paging stops as soon as the thumb reaches the pointer.
        if (GUI::GetTroughSide() != 0)
            GUIUtility::set_hotControl(0);
        return value;
    }
    // Asks for another repaint before the time test, since the held button's next step is taken
    // during a repaint.
    GUI::InternalRepaintEditorWindow();
    const int64_t now = GUIScrollClockNow();
    if (now < GUI::GetNextScrollStepTime())
        return value;
    // Paging goes on while the pointer stays on the side that was pressed. A drag stored 0 and
    // TroughSideOfMouse gives 1 or -1, so a drag does not page here.
    if (TroughSideOfMouse() != GUI::GetTroughSide())
        return value;
    GUI::SetNextScrollStepTime(now + kSliderRepeat);
    if (SupportsPaging())
    {
        State()->dragging = false;
        GUI::set_changed(true);
        return PagedValue();
    }
    return ClampedValue();
}

void SliderState::DescribeClass(ambrel::ClassBuilder<SliderState>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .VELTO_FIELD(SliderState, dragOriginPixel)
        .VELTO_FIELD(SliderState, dragOriginValue)
        .VELTO_FIELD(SliderState, dragging);
}

void DescribeGUISliderClasses(ambrel::ImageBuilder& image)
{
    image.Add<SliderState>("VeltoEngine", "SliderState");
}
} // namespace VeltoEngine
