#pragma once
// The immediate-mode slider: VeltoEngine.SliderHandler runs one slider or
// scrollbar thumb for one event (hit tests, thumb drags, paging the trough
// while the button is held, drawing) and VeltoEngine.SliderState keeps a
// drag's origin per control ID in GUIStateStore. Paging steps once on the
// press, again 250 ms later and then every 30 ms, on the GUI's scroll clock
// (the class library's local time unless a test sets another).
//
// Main thread only, inside a GUI pass.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/GUIStyle.h"
#include "Scripts/VeltoEngine/Rect.h"

namespace VeltoEngine
{
class SliderState : public System::Object
{
public:
    float dragOriginPixel = 0.0f;
    float dragOriginValue = 0.0f;
    bool dragging = false;

    static void DescribeClass(ambrel::ClassBuilder<SliderState>& c);
};

struct SliderHandler
{
    Rect area{};
    float value = 0.0f;
    float thumbSpan = 0.0f;
    float startValue = 0.0f;
    float endValue = 0.0f;
    Ref<GUIStyle> slider;
    Ref<GUIStyle> thumbStyle;
    bool horizontal = true;
    int32_t controlId = 0;

    // The value after the current event.
    float Process();

    float MouseOffset() const;
    float ThumbExtent() const;
    float PixelsPerValue() const;
    float MinValue() const;
    float MaxValue() const;
    float ClampValue(float v) const;
    float ClampedValue() const { return ClampValue(value); }
    Rect ThumbRect() const;
    Rect ThumbHitRect() const;
    float PageBound() const;
    int32_t TroughSideOfMouse() const;
    float ValueAtMouse() const;
    float PagedValue() const;
    bool SupportsPaging() const;
    bool Degenerate() const { return startValue == endValue; }

private:
    float HandleMouseDown();
    float HandleMouseDrag();
    float HandleMouseUp();
    float HandleRepaint();
    void BeginDrag(float v);
    Ref<SliderState> State() const;
};

// The scroll clock in 100 ns ticks of local time; null restores the class
// library's clock.
using GUIScrollClock = int64_t (*)();
void SetGUIScrollClock(GUIScrollClock clock);
int64_t GUIScrollClockNow();

void DescribeGUISliderClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine
