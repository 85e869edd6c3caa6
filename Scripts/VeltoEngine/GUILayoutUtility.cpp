/*
 * Lays out automatic GUI controls in two phases. During a layout event, requests for controls and
 * groups build a tree of entries and hand back a placeholder rectangle; a layout pass then
 * measures and places the tree, and in later events the same requests, made in the same order,
 * walk the tree through each group's cursor and read the finished rectangles. The pass must run as
 * widths measured, widths placed, heights measured, heights placed, because wrapped text gets its
 * height from its placed width. Trees are kept per owner or window id, and one shared current
 * cache points at the tree in use, its stack of open groups and its free-standing areas and
 * windows.
 */
#include "Scripts/VeltoEngine/GUILayoutUtility.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/ManagedObject.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/math/Rect.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/GUIEvent.h"
#include "Scripts/VeltoEngine/GUIUtility.h"

namespace VeltoEngine
{
namespace
{
using EntryList = System::Collections::Generic::List<LayoutEntry>;
using GroupStack = System::Collections::Generic::List<LayoutGroup>;
using CacheMap = System::Collections::Generic::Dictionary<int32_t, LayoutCache>;

constexpr int32_t kLayoutEventLayout = 8;
constexpr int32_t kLayoutEventUsed = 12;

// The current event's type, or -1 outside any event.
int32_t LayoutCurrentEventType()
{
    Ref<Event> current = Event::get_current();
    return current.GetObject() != nullptr ? current->get_type() : -1;
}

// Goes into the error texts only; the choice between building and walking the tree uses the plain
// type above.
int32_t LayoutCurrentRawEventType()
{
    Ref<Event> current = Event::get_current();
    return current.GetObject() != nullptr ? current->get_rawType() : -1;
}

// The boxed class must match T exactly, with no number conversion: a width option holding a boxed
// integer raises an invalid cast, and a missing value raises a null reference. Sizes are read as
// float; stretch and spacing as int32.
template <typename T>
T LayoutUnboxOption(const Ref<LayoutOption>& option)
{
    System::Object* value = option->value.GetObject();
    if (value == nullptr)
        ambrel::RaiseNullReference();
    if (value->GetClass() != ambrel::ClassOf<T>())
        ambrel::RaiseInvalidCast(value->GetClass(), ambrel::ClassOf<T>());
    return *static_cast<T*>(RuntimeApiObjectUnbox(value));
}

// Compares the object, not its settings: a separate style with the same values as the none style
// still counts as a real style and gets padding of its own.
bool LayoutIsNoneStyle(const Ref<GUIStyle>& style)
{
    return style.Get() == GUIStyle::get_none().Get();
}

// Spaces are known by sharing the one spaceStyle object. Before that style is first made the
// static is null, and no entry matches then, since set_style replaces a null style with the none
// style.
bool LayoutIsSpace(const Ref<LayoutEntry>& entry)
{
    return entry->m_Style.Get() == Statics<GUILayoutUtility>().spaceStyle.Get();
}

// Ties go to the even neighbour, so half-point positions do not all drift
// the same way.
float LayoutRound(float value)
{
    // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    return std::nearbyint(value);
}

// The low bound is tested first, so it wins if the bounds cross: a value of 5 with low 10 and high
// 3 gives 10.
float LayoutClamp(float value, float low, float high)
{
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

// The noreturn mark is what lets GetNext end on this call without returning a value.
[[noreturn]] void LayoutRaiseArgument(const std::string& message)
{
    ambrel::RaiseCorlibException("System", "ArgumentException", message.c_str());
}
} // namespace

// ---- LayoutEntry ----------------------------------------------------------

void LayoutEntry::StaticConstructor()
{
    s_Statics.dummyRect = Rect(0.0f, 0.0f, 1.0f, 1.0f);
    s_Statics.indentLevel = 0;
}

// The limits go in as given, even with a minimum above the maximum; only ApplyOptions reconciles
// them, and only when an options array is passed.
void LayoutEntry::Ctor(float minimumWidth, float maximumWidth, float minimumHeight, float maximumHeight,
                       Ref<GUIStyle> style)
{
    minWidth = minimumWidth;
    maxWidth = maximumWidth;
    minHeight = minimumHeight;
    maxHeight = maximumHeight;
    set_style(style);
}

void LayoutEntry::Ctor(float minimumWidth, float maximumWidth, float minimumHeight, float maximumHeight,
                       Ref<GUIStyle> style, Ref<Array<LayoutOption>> options)
{
    // Options come after the style because setting the style rewrites the stretch flags, which
    // would undo a fixed or stretch option.
    Ctor(minimumWidth, maximumWidth, minimumHeight, maximumHeight, style);
    ApplyOptions(options);
}

void LayoutEntry::set_style(Ref<GUIStyle> style)
{
    // A null style becomes the shared none style, so m_Style can be used without a check once the
    // entry is constructed.
    if (style.GetObject() == nullptr)
        style = GUIStyle::get_none();
    m_Style = style;
    ApplyStyleSettings(style);
}

Ref<RectOffset> LayoutEntry::GetMargin()
{
    return m_Style->get_margin();
}

// Only the horizontal half of rect changes here. The vertical half is filled by PlaceVertical in a
// later pass, so the whole rectangle is valid only after both.
void LayoutEntry::PlaceHorizontal(float x, float width)
{
    rect.m_XMin = x;
    rect.m_Width = width;
}

void LayoutEntry::PlaceVertical(float y, float height)
{
    rect.m_YMin = y;
    rect.m_Height = height;
}

// A fixed size in the style switches stretching off on that axis even if the style's stretch flag
// is set. A style with fixedWidth 80 and stretchWidth true gives stretchWidth 0.
void LayoutEntry::ApplyStyleSettings(Ref<GUIStyle> style)
{
    stretchWidth = style->get_fixedWidth() == 0.0f && style->get_stretchWidth() ? 1 : 0;
    stretchHeight = style->get_fixedHeight() == 0.0f && style->get_stretchHeight() ? 1 : 0;
    m_Style = style;
}

// Options work in array order and later ones see the results of earlier ones: a fixed width
// followed by a stretch option ends up stretching, while the reverse order does not.
void LayoutEntry::ApplyOptions(Ref<Array<LayoutOption>> options)
{
    if (options.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < options->Count(); ++i)
    {
        Ref<LayoutOption> option = (*options)[i];
        if (option.GetObject() == nullptr)
            ambrel::RaiseNullReference();
        switch (option->type)
        {
        case LayoutOption::kFixedWidth:
            minWidth = maxWidth = LayoutUnboxOption<float>(option);
            stretchWidth = 0;
            break;
        case LayoutOption::kFixedHeight:
            minHeight = maxHeight = LayoutUnboxOption<float>(option);
            stretchHeight = 0;
            break;
        // A minimum pushes a smaller maximum up with it. On a group, whose limits start at 0, a
        // minimum of 100 thus also sets the maximum to 100, and MeasureWidth then treats that as a
        // given limit.
        case LayoutOption::kMinWidth:
            minWidth = LayoutUnboxOption<float>(option);
            if (maxWidth < minWidth)
                maxWidth = minWidth;
            break;
        // A maximum pulls the minimum down: limits 80-120 with a maximum of 50 become 50-50.
        // Stretching stops too, or the entry could be placed wider than its limit.
        case LayoutOption::kMaxWidth:
            maxWidth = LayoutUnboxOption<float>(option);
            if (minWidth > maxWidth)
                minWidth = maxWidth;
            stretchWidth = 0;
            break;
        case LayoutOption::kMinHeight:
            minHeight = LayoutUnboxOption<float>(option);
            if (maxHeight < minHeight)
                maxHeight = minHeight;
            break;
        case LayoutOption::kMaxHeight:
            maxHeight = LayoutUnboxOption<float>(option);
            if (minHeight > maxHeight)
                minHeight = maxHeight;
            stretchHeight = 0;
            break;
        case LayoutOption::kStretchWidth:
            stretchWidth = LayoutUnboxOption<int32_t>(option);
            break;
        case LayoutOption::kStretchHeight:
            stretchHeight = LayoutUnboxOption<int32_t>(option);
            break;
        default:
            break;
        }
    }
    // Catches crossed limits that came in through the constructor: 50-20 becomes 50-50. A maximum
    // of 0 is left alone because groups read it as "no limit given".
    if (maxWidth != 0.0f && maxWidth < minWidth)
        maxWidth = minWidth;
    if (maxHeight != 0.0f && maxHeight < minHeight)
        maxHeight = minHeight;
}

// One line of text: indent, style name, class name, the rectangle as from-to pairs, then the
// limits, with a "+" after an axis that stretches. For instance limits 50 to 100 with stretching
// print as "width 50.000000-100.000000+".
std::string LayoutEntry::DescribeEntry()
{
    const int32_t indent = Statics<LayoutEntry>().indentLevel;
    std::string text(static_cast<size_t>(std::max(indent, 0)), ' ');
    Ref<System::String> name = m_Style.GetObject() != nullptr ? m_Style->get_name() : Ref<System::String>();
    text += name.GetObject() != nullptr ? name->ToUtf8() : std::string("<no style>");
    text += std::string(" ") + RuntimeApiClassGetName(GetClass());
    text += " (" + std::to_string(rect.m_XMin) + " to " + std::to_string(rect.m_XMin + rect.m_Width) + ", " +
            std::to_string(rect.m_YMin) + " to " + std::to_string(rect.m_YMin + rect.m_Height) + ")";
    text += " width " + std::to_string(minWidth) + "-" + std::to_string(maxWidth) + (stretchWidth != 0 ? "+" : "");
    text += " height " + std::to_string(minHeight) + "-" + std::to_string(maxHeight) + (stretchHeight != 0 ? "+" : "");
    return text;
}

Ref<System::String> LayoutEntry::ToString()
{
    return Ref<System::String>(System::String::New(DescribeEntry().c_str()));
}

void LayoutEntry::DescribeClass(ambrel::ClassBuilder<LayoutEntry>& c)
{
    // The strings are the names the runtime sees, so m_Style is known there as "style"; renaming a
    // C++ member does not change them.
    c.Field("minWidth", &LayoutEntry::minWidth)
        .Field("maxWidth", &LayoutEntry::maxWidth)
        .Field("minHeight", &LayoutEntry::minHeight)
        .Field("maxHeight", &LayoutEntry::maxHeight)
        .Field("rect", &LayoutEntry::rect)
        .Field("stretchWidth", &LayoutEntry::stretchWidth)
        .Field("stretchHeight", &LayoutEntry::stretchHeight)
        .Field("style", &LayoutEntry::m_Style)
        .StaticField("dummyRect", &s_Statics.dummyRect, ambrel::kFieldPrivate)
        .StaticField("indentLevel", &s_Statics.indentLevel, ambrel::kFieldPrivate)
        .StaticConstructor<&LayoutEntry::StaticConstructor>();
}

// ---- LayoutGroup ----------------------------------------------------------

void LayoutGroup::Ctor()
{
    // The list and the margin must exist before the base constructor runs, because that sets the
    // style and ApplyStyleSettings writes the margins into ownMargin.
    entries = New<EntryList>();
    ownMargin = New<RectOffset>();
    LayoutEntry::Ctor(0.0f, 0.0f, 0.0f, 0.0f, GUIStyle::get_none());
}

// Hands out children in the order they were added and moves the cursor on by one. This is what
// ties a request in a later event to its entry from the layout event, so GUI code must make the
// same requests in both; asking past the end raises an ArgumentException with the index, the count
// and the event type.
Ref<LayoutEntry> LayoutGroup::GetNext()
{
    if (nextIndex < Count())
        return entries->get_Item(nextIndex++);
    LayoutRaiseArgument("Layout entry " + std::to_string(nextIndex) + " was asked for in a group of " +
                        std::to_string(Count()) + " entries during event " +
                        std::to_string(LayoutCurrentRawEventType()) +
                        ": the GUI code made other requests than in its layout event");
}

void LayoutGroup::Add(Ref<LayoutEntry> entry)
{
    entries->Add(entry);
}

// The parent reads this instead of the style's margin. For a group with the none style, measuring
// has replaced it with the margins of the children.
Ref<RectOffset> LayoutGroup::GetMargin()
{
    return ownMargin;
}

void LayoutGroup::ApplyStyleSettings(Ref<GUIStyle> style)
{
    LayoutEntry::ApplyStyleSettings(style);
    Ref<RectOffset> margin = style->get_margin();
    // The four numbers are copied into the group's own offset because measuring may later
    // overwrite them with the children's margins, and those must not end up in the style.
    ownMargin->set_left(margin->get_left());
    ownMargin->set_right(margin->get_right());
    ownMargin->set_top(margin->get_top());
    ownMargin->set_bottom(margin->get_bottom());
}

void LayoutGroup::ApplyOptions(Ref<Array<LayoutOption>> options)
{
    // The base pass sets the limits and raises on a null option, so the loop below can read each
    // option without a check of its own.
    LayoutEntry::ApplyOptions(options);
    if (options.GetObject() == nullptr)
        return;
    for (int32_t i = 0; i < options->Count(); ++i)
    {
        Ref<LayoutOption> option = (*options)[i];
        switch (option->type)
        {
        // A width limit makes the group pad its height, and the other way
        // round: the group's size on the fixed axis no longer follows its
        // children, so their margins cannot be handed outward on the other.
        case LayoutOption::kFixedWidth:
        case LayoutOption::kMinWidth:
        case LayoutOption::kMaxWidth:
            forcePaddingY = true;
            break;
        case LayoutOption::kFixedHeight:
        case LayoutOption::kMinHeight:
        case LayoutOption::kMaxHeight:
            forcePaddingX = true;
            break;
        case LayoutOption::kSpacing:
            spacing = static_cast<float>(LayoutUnboxOption<int32_t>(option));
            break;
        default:
            break;
        }
    }
}

// Measures the children first and builds this group's width limits, content limits and stretch
// count from them. PlaceHorizontal relies on the content limits and the count, so it must not run
// on a group with children before this has.
void LayoutGroup::MeasureWidth()
{
    Ref<RectOffset> padding = m_Style->get_padding();
    const int32_t count = Count();
    // An empty group is exactly as wide as its style's padding, whatever limits the options asked
    // for: padding of 6 and 6 gives 12.
    if (count == 0)
    {
        minWidth = maxWidth = static_cast<float>(padding->get_horizontal());
        return;
    }
    // Content limits and the stretch count are sums or maxima over the children, so they start
    // afresh on each run.
    contentMinWidth = contentMaxWidth = 0.0f;
    stretchCountX = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    if (isVertical)
    {
        // The first child seeds the margins. Starting the minimum search from 0 instead would give
        // 0 for any non-negative margins.
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<LayoutEntry> child = entries->get_Item(i);
            // The child is measured before its margin is read, because a nested group with the
            // none style settles its margin while measuring.
            child->MeasureWidth();
            Ref<RectOffset> margin = child->GetMargin();
            if (!LayoutIsSpace(child))
            {
                if (first)
                {
                    leftMargin = margin->get_left();
                    rightMargin = margin->get_right();
                    first = false;
                }
                else
                {
                    leftMargin = std::min(margin->get_left(), leftMargin);
                    rightMargin = std::min(margin->get_right(), rightMargin);
                }
                // A column is as wide as its widest child with margins, less the smallest left and
                // right margins, which are handled as padding or outer margin below. Children of
                // 100 with margins 4 and 4, and of 90 with margins 10 and 10, need 108 and 110;
                // taking off 4 + 4 leaves a content width of 102.
                const float horizontal = static_cast<float>(margin->get_horizontal());
                contentMinWidth = std::max(child->minWidth + horizontal, contentMinWidth);
                contentMaxWidth = std::max(child->maxWidth + horizontal, contentMaxWidth);
            }
            // Spaces add no width or margin to a column, but their stretch still counts, as it
            // does for every other child.
            stretchCountX += child->stretchWidth;
        }
        const float outer = static_cast<float>(leftMargin + rightMargin);
        contentMinWidth -= outer;
        contentMaxWidth -= outer;
    }
    else
    {
        int32_t last = 0;
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<LayoutEntry> child = entries->get_Item(i);
            child->MeasureWidth();
            Ref<RectOffset> margin = child->GetMargin();
            if (!LayoutIsSpace(child))
            {
                // Neighbouring margins overlap rather than add up: the gap is the larger of this
                // child's left margin and the previous child's right one. Children of 50 and 70
                // with margins of 4 and 6 on both sides, and no spacing, give 50 + 6 + 70 = 126.
                // The first child's left margin is left out here and goes to leftMargin.
                const float gap = first ? 0.0f : static_cast<float>(std::max(margin->get_left(), last));
                contentMinWidth += child->minWidth + spacing + gap;
                contentMaxWidth += child->maxWidth + spacing + gap;
                last = margin->get_right();
                first = false;
            }
            else
            {
                // A space counts with its bare size and leaves last alone, so the margin of the
                // control before it still meets the control after it.
                contentMinWidth += child->minWidth;
                contentMaxWidth += child->maxWidth;
            }
            stretchCountX += child->stretchWidth;
        }
        // The loop added spacing once per control, while it belongs only between them, so one is
        // taken off: three controls have two gaps.
        contentMinWidth -= spacing;
        contentMaxWidth -= spacing;
        leftMargin = entries->get_Item(0)->GetMargin()->get_left();
        rightMargin = last;
    }
    float padLeft = 0.0f;
    float padRight = 0.0f;
    // A group with a real style keeps its children's edge margins inside, each merged with the
    // padding by taking the larger: padding 6 and margin 4 give 6, not 10. A none-style group
    // without forced padding passes the margins outward through ownMargin, so the parent can
    // overlap them with its other children's margins.
    if (!LayoutIsNoneStyle(m_Style) || forcePaddingX)
    {
        padLeft = static_cast<float>(std::max(padding->get_left(), leftMargin));
        padRight = static_cast<float>(std::max(padding->get_right(), rightMargin));
    }
    else
    {
        ownMargin->set_left(leftMargin);
        ownMargin->set_right(rightMargin);
    }
    // A minimum set by options is a floor: the group still grows if its content needs more.
    minWidth = std::max(minWidth, padRight + (padLeft + contentMinWidth));
    // A maximum of 0 means none was given, so the content decides it and the group stretches as
    // much as its children, its own flag and its style add up to. Any given maximum turns
    // stretching off.
    if (maxWidth == 0.0f)
    {
        stretchWidth = stretchCountX + stretchWidth + (m_Style->get_stretchWidth() ? 1 : 0);
        maxWidth = padRight + (padLeft + contentMaxWidth);
    }
    else
    {
        stretchWidth = 0;
    }
    // A given maximum still yields to the minimum: with a maximum of 100 and content that needs
    // 130, both limits end at 130.
    maxWidth = std::max(maxWidth, minWidth);
    // A fixed width in the style comes last and overrides the options and the content alike.
    if (m_Style->get_fixedWidth() != 0.0f)
    {
        minWidth = maxWidth = m_Style->get_fixedWidth();
        stretchWidth = 0;
    }
}

// The vertical twin of MeasureWidth, with the roles of row and column exchanged. It must follow
// PlaceHorizontal on the same tree, because wrapped text below this group computes its height from
// the width it was placed at.
void LayoutGroup::MeasureHeight()
{
    Ref<RectOffset> padding = m_Style->get_padding();
    const int32_t count = Count();
    if (count == 0)
    {
        minHeight = maxHeight = static_cast<float>(padding->get_vertical());
        return;
    }
    contentMinHeight = contentMaxHeight = 0.0f;
    stretchCountY = 0;
    int32_t topMargin = 0;
    int32_t bottomMargin = 0;
    if (isVertical)
    {
        int32_t last = 0;
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<LayoutEntry> child = entries->get_Item(i);
            child->MeasureHeight();
            Ref<RectOffset> margin = child->GetMargin();
            if (!LayoutIsSpace(child))
            {
                // Same overlap as for widths in a row: margins of 4 below one control and 6 above
                // the next leave a gap of 6.
                const float gap = first ? 0.0f : static_cast<float>(std::max(margin->get_top(), last));
                contentMinHeight += gap + (child->minHeight + spacing);
                contentMaxHeight += gap + (child->maxHeight + spacing);
                last = margin->get_bottom();
                first = false;
            }
            else
            {
                contentMinHeight += child->minHeight;
                contentMaxHeight += child->maxHeight;
            }
            stretchCountY += child->stretchHeight;
        }
        contentMinHeight -= spacing;
        contentMaxHeight -= spacing;
        topMargin = entries->get_Item(0)->GetMargin()->get_top();
        bottomMargin = last;
    }
    else
    {
        // Across a row the children's own heights decide; their margins only
        // travel outward.
        bool first = true;
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<LayoutEntry> child = entries->get_Item(i);
            child->MeasureHeight();
            Ref<RectOffset> margin = child->GetMargin();
            if (!LayoutIsSpace(child))
            {
                // The smallest margins on each side win, as for the widths of a column. A child
                // with larger margins is moved further in when PlaceVertical places it.
                if (first)
                {
                    topMargin = margin->get_top();
                    bottomMargin = margin->get_bottom();
                    first = false;
                }
                else
                {
                    topMargin = std::min(margin->get_top(), topMargin);
                    bottomMargin = std::min(margin->get_bottom(), bottomMargin);
                }
                contentMinHeight = std::max(child->minHeight, contentMinHeight);
                contentMaxHeight = std::max(child->maxHeight, contentMaxHeight);
            }
            stretchCountY += child->stretchHeight;
        }
    }
    float padTop = 0.0f;
    float padBottom = 0.0f;
    // Here forcePaddingY decides, which ApplyOptions sets for width options, so a none-style group
    // with a given width keeps its vertical margins inside.
    if (!LayoutIsNoneStyle(m_Style) || forcePaddingY)
    {
        padTop = static_cast<float>(std::max(padding->get_top(), topMargin));
        padBottom = static_cast<float>(std::max(padding->get_bottom(), bottomMargin));
    }
    else
    {
        ownMargin->set_top(topMargin);
        ownMargin->set_bottom(bottomMargin);
    }
    minHeight = std::max(minHeight, padBottom + (padTop + contentMinHeight));
    if (maxHeight == 0.0f)
    {
        stretchHeight = stretchCountY + stretchHeight + (m_Style->get_stretchHeight() ? 1 : 0);
        maxHeight = padBottom + (padTop + contentMaxHeight);
    }
    else
    {
        stretchHeight = 0;
    }
    maxHeight = std::max(maxHeight, minHeight);
    if (m_Style->get_fixedHeight() != 0.0f)
    {
        minHeight = maxHeight = m_Style->get_fixedHeight();
        stretchHeight = 0;
    }
}

// Stores the group's own span, then shares it among the children. A column gives each child the
// full width less its margins; a row divides the width by the measured limits and stretch counts.
void LayoutGroup::PlaceHorizontal(float x, float width)
{
    LayoutEntry::PlaceHorizontal(x, width);
    const int32_t count = Count();
    if (count == 0)
        return;
    // With resetOrigin the children's positions count from the group's own left edge, while the
    // group's rect stays in the coordinates of its parent.
    float x0 = resetOrigin ? 0.0f : x;
    Ref<RectOffset> padding = m_Style->get_padding();
    const bool none = LayoutIsNoneStyle(m_Style);
    if (isVertical)
    {
        // The parent has already moved a none-style group in by ownMargin, so that is undone
        // before each child's own margin applies. With child margins 4 and 10, ownMargin is 4; a
        // group placed at 4 with width 102 gets shift 0 and span 110, so the children start at 4
        // and 10 and the second gets 110 - 20 = 90.
        const float shiftX = none ? x0 - static_cast<float>(ownMargin->get_left()) : x0;
        const float spanWidth = none ? static_cast<float>(ownMargin->get_horizontal()) + width : width;
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<LayoutEntry> child = entries->get_Item(i);
            Ref<RectOffset> margin = child->GetMargin();
            float childX = 0.0f;
            float childWidth = 0.0f;
            if (!none)
            {
                // The larger of margin and padding holds the child off the edge, the same merge
                // that MeasureWidth used for the group's size.
                const float left = static_cast<float>(std::max(margin->get_left(), padding->get_left()));
                const float right = static_cast<float>(std::max(margin->get_right(), padding->get_right()));
                childX = x0 + left;
                childWidth = (width - right) - left;
            }
            else
            {
                childX = shiftX + static_cast<float>(margin->get_left());
                childWidth = spanWidth - static_cast<float>(margin->get_horizontal());
            }
            // A child that does not stretch stays within its limits, the minimum winning when the
            // room is too small, so it may stick out of the group. A stretching child takes the
            // room as it is.
            if (child->stretchWidth == 0)
                childWidth = childWidth < child->minWidth ? child->minWidth : std::min(childWidth, child->maxWidth);
            child->PlaceHorizontal(childX, childWidth);
        }
        return;
    }
    if (!none)
    {
        // In a row only the outermost children touch the group's edges, so only the first left and
        // the last right margin are merged with the padding.
        const float padLeft =
            static_cast<float>(std::max(padding->get_left(), entries->get_Item(0)->GetMargin()->get_left()));
        const float padRight =
            static_cast<float>(std::max(padding->get_right(), entries->get_Item(count - 1)->GetMargin()->get_right()));
        x0 += padLeft;
        width -= padRight + padLeft;
    }
    const float avail = width - spacing * static_cast<float>(count - 1);
    // t says how far the children may grow from minimum to maximum, the same fraction for all.
    // With limits 50-100 and 50-150, no margins or spacing, and 175 available, t is 75 / 150 = 0.5
    // and the children get 75 and 100. Equal content limits would divide by zero, so t stays 0
    // then; too little room also gives 0, and the children overflow at their minimum.
    float t = 0.0f;
    if (contentMinWidth != contentMaxWidth)
        t = LayoutClamp((avail - contentMinWidth) / (contentMaxWidth - contentMinWidth), 0.0f, 1.0f);
    // Room beyond every maximum goes to the stretching children in proportion to their stretch
    // value. With a content maximum of 250, 300 available and two children of stretch 1, each gets
    // 25 more; without a stretching child the rest stays empty.
    float extra = 0.0f;
    if (avail > contentMaxWidth && stretchCountX > 0)
        extra = (avail - contentMaxWidth) / static_cast<float>(stretchCountX);
    int32_t last = 0;
    bool first = true;
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<LayoutEntry> child = entries->get_Item(i);
        float w = child->minWidth + (child->maxWidth - child->minWidth) * t;
        if (!LayoutIsSpace(child))
        {
            Ref<RectOffset> margin = child->GetMargin();
            // The first control's left margin is skipped because the padding step above, or the
            // parent by way of ownMargin, has already accounted for it.
            x0 += static_cast<float>(std::max(last, first ? 0 : margin->get_left()));
            last = margin->get_right();
            first = false;
        }
        w += extra * static_cast<float>(child->stretchWidth);
        // Only the values handed to the child are rounded; x0 runs on unrounded, so errors do not
        // pile up. Three widths of 33.4 without gaps start at 0, 33 and 67.
        child->PlaceHorizontal(LayoutRound(x0), LayoutRound(w));
        x0 += w + spacing;
    }
}

// Mirrors PlaceHorizontal with the axes exchanged: a row gives each child the full height less its
// margins, a column divides the height. It needs the content heights and stretchCountY from
// MeasureHeight.
void LayoutGroup::PlaceVertical(float y, float height)
{
    LayoutEntry::PlaceVertical(y, height);
    const int32_t count = Count();
    if (count == 0)
        return;
    float y0 = resetOrigin ? 0.0f : y;
    Ref<RectOffset> padding = m_Style->get_padding();
    const bool none = LayoutIsNoneStyle(m_Style);
    if (!isVertical)
    {
        // Undoes the parent's shift by ownMargin, as for the x positions of a column, so that each
        // child's own top margin counts from the outer edge.
        const float shiftY = none ? y0 - static_cast<float>(ownMargin->get_top()) : y0;
        const float spanHeight = none ? static_cast<float>(ownMargin->get_vertical()) + height : height;
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<LayoutEntry> child = entries->get_Item(i);
            Ref<RectOffset> margin = child->GetMargin();
            float childY = 0.0f;
            float childHeight = 0.0f;
            if (!none)
            {
                const float top = static_cast<float>(std::max(margin->get_top(), padding->get_top()));
                const float bottom = static_cast<float>(std::max(margin->get_bottom(), padding->get_bottom()));
                childY = y0 + top;
                childHeight = (height - bottom) - top;
            }
            else
            {
                childY = shiftY + static_cast<float>(margin->get_top());
                childHeight = spanHeight - static_cast<float>(margin->get_vertical());
            }
            // As with widths, a child without stretch is held to its own limits, while a
            // stretching one fills the row.
            if (child->stretchHeight == 0)
                childHeight =
                    childHeight < child->minHeight ? child->minHeight : std::min(childHeight, child->maxHeight);
            child->PlaceVertical(childY, childHeight);
        }
        return;
    }
    if (!none)
    {
        const float padTop =
            static_cast<float>(std::max(padding->get_top(), entries->get_Item(0)->GetMargin()->get_top()));
        const float padBottom = static_cast<float>(
            std::max(padding->get_bottom(), entries->get_Item(count - 1)->GetMargin()->get_bottom()));
        y0 += padTop;
        height -= padBottom + padTop;
    }
    const float avail = height - spacing * static_cast<float>(count - 1);
    // The same shared fraction as in a row: limits 20-40 and 30-70 with 80 available, and no
    // margins or spacing, give t = 30 / 60 = 0.5 and heights of 30 and 50.
    float t = 0.0f;
    if (contentMinHeight != contentMaxHeight)
        t = LayoutClamp((avail - contentMinHeight) / (contentMaxHeight - contentMinHeight), 0.0f, 1.0f);
    float extra = 0.0f;
    if (avail > contentMaxHeight && stretchCountY > 0)
        extra = (avail - contentMaxHeight) / static_cast<float>(stretchCountY);
    int32_t last = 0;
    bool first = true;
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<LayoutEntry> child = entries->get_Item(i);
        float h = child->minHeight + (child->maxHeight - child->minHeight) * t;
        if (!LayoutIsSpace(child))
        {
            // Spaces pass this block by, so last keeps the bottom margin of the nearest control
            // above.
            Ref<RectOffset> margin = child->GetMargin();
            y0 += static_cast<float>(std::max(last, first ? 0 : margin->get_top()));
            last = margin->get_bottom();
            first = false;
        }
        h += extra * static_cast<float>(child->stretchHeight);
        child->PlaceVertical(LayoutRound(y0), LayoutRound(h));
        y0 += h + spacing;
    }
}

Ref<System::String> LayoutGroup::ToString()
{
    // The indent is a static shared by all entries, raised by 4 while the children print and then
    // put back, so nested groups step in further and siblings line up.
    const int32_t indent = Statics<LayoutEntry>().indentLevel;
    const std::string pad(static_cast<size_t>(std::max(indent, 0)), ' ');
    std::string text = DescribeEntry() + " content height " + std::to_string(contentMinHeight) + " {\n";
    Statics<LayoutEntry>().indentLevel = indent + 4;
    for (int32_t i = 0; i < Count(); ++i)
    {
        Ref<System::String> child = entries->get_Item(i)->ToString();
        text += child->ToUtf8() + "\n";
    }
    Statics<LayoutEntry>().indentLevel = indent;
    text += pad + "}";
    return Ref<System::String>(System::String::New(text.c_str()));
}

void LayoutGroup::DescribeClass(ambrel::ClassBuilder<LayoutGroup>& c)
{
    c.Parent<LayoutEntry>()
        .VELTO_FIELD(LayoutGroup, entries)
        .VELTO_FIELD(LayoutGroup, isVertical)
        .VELTO_FIELD(LayoutGroup, resetOrigin)
        .VELTO_FIELD(LayoutGroup, spacing)
        .VELTO_FIELD(LayoutGroup, uniformSize)
        .VELTO_FIELD(LayoutGroup, isWindowRoot)
        .VELTO_FIELD(LayoutGroup, windowId)
        .VELTO_FIELD(LayoutGroup, nextIndex)
        .VELTO_FIELD(LayoutGroup, stretchCountX)
        .VELTO_FIELD(LayoutGroup, stretchCountY)
        .VELTO_FIELD(LayoutGroup, forcePaddingX)
        .VELTO_FIELD(LayoutGroup, forcePaddingY)
        .VELTO_FIELD(LayoutGroup, contentMinWidth)
        .VELTO_FIELD(LayoutGroup, contentMaxWidth)
        .VELTO_FIELD(LayoutGroup, contentMinHeight)
        .VELTO_FIELD(LayoutGroup, contentMaxHeight)
        .VELTO_FIELD(LayoutGroup, ownMargin)
        .Constructor<&LayoutGroup::Ctor>();
}

// ---- ScrollLayoutGroup ----------------------------------------------------

void ScrollLayoutGroup::Ctor()
{
    LayoutGroup::Ctor();
    scrollsHorizontally = true;
    scrollsVertically = true;
}

// Measures the content as if no limits were given, keeps that result for placing, and then reports
// the view's own smaller limits to the parent.
void ScrollLayoutGroup::MeasureWidth()
{
    // The asked limits are saved and cleared so that the base measures the content alone. Left in
    // place, an asked minimum of 200 would pass for the content's width and bring up a bar for
    // content that needs only 80.
    const float askedMin = minWidth;
    const float askedMax = maxWidth;
    if (scrollsHorizontally)
    {
        minWidth = 0.0f;
        maxWidth = 0.0f;
    }
    LayoutGroup::MeasureWidth();
    // These hold the content's size, which PlaceHorizontal compares with the view to decide on the
    // bar; minWidth and maxWidth from here on describe the view.
    measuredMinWidth = minWidth;
    measuredMaxWidth = maxWidth;
    if (!scrollsHorizontally)
        return;
    // A view that scrolls asks for little room unless told otherwise: its
    // content is shown through the bars instead.
    if (askedMin != 0.0f)
        minWidth = askedMin;
    else if (minWidth > 32.0f)
        minWidth = 32.0f;
    if (askedMax != 0.0f)
    {
        maxWidth = askedMax;
        stretchWidth = 0;
    }
}

void ScrollLayoutGroup::MeasureHeight()
{
    const float askedMin = minHeight;
    const float askedMax = maxHeight;
    if (scrollsVertically)
    {
        minHeight = 0.0f;
        maxHeight = 0.0f;
    }
    // Also runs a second time from PlaceVertical when the content has been narrowed, and then
    // refreshes the measured heights.
    LayoutGroup::MeasureHeight();
    measuredMinHeight = minHeight;
    measuredMaxHeight = maxHeight;
    if (!scrollsVertically)
        return;
    // The flag comes from PlaceHorizontal, which is a further reason for placing widths before
    // measuring heights. A bar 15 high with a top margin of 1 adds 16 to both limits; an asked
    // limit then replaces the sum, and an unasked minimum is cut to 32.
    if (showHorizontalBar)
    {
        const float bar =
            horizontalBarStyle->get_fixedHeight() + static_cast<float>(horizontalBarStyle->get_margin()->get_top());
        minHeight += bar;
        maxHeight += bar;
    }
    if (askedMin != 0.0f)
        minHeight = askedMin;
    else if (minHeight > 32.0f)
        minHeight = 32.0f;
    if (askedMax != 0.0f)
    {
        maxHeight = askedMax;
        stretchHeight = 0;
    }
}

// Decides whether the horizontal bar is needed. Content with a minimum of 300 in a view of 200 is
// laid out at its full 300 with the bar on; content that fits is laid out at the view's width.
void ScrollLayoutGroup::PlaceHorizontal(float x, float width)
{
    float viewWidth = width;
    if (showVerticalBar)
    {
        viewWidth -= verticalBarStyle->get_fixedWidth();
        viewWidth -= static_cast<float>(verticalBarStyle->get_margin()->get_left());
    }
    if (scrollsHorizontally && viewWidth < measuredMinWidth)
    {
        showHorizontalBar = true;
        minWidth = measuredMinWidth;
        maxWidth = measuredMaxWidth;
        LayoutGroup::PlaceHorizontal(x, measuredMinWidth);
        // The base stored the content's width as the group's own. The view itself keeps the width
        // its parent gave it, and viewContentWidth remembers the other.
        rect.m_Width = width;
        viewContentWidth = measuredMinWidth;
        return;
    }
    showHorizontalBar = false;
    if (scrollsHorizontally)
    {
        minWidth = measuredMinWidth;
        maxWidth = measuredMaxWidth;
    }
    LayoutGroup::PlaceHorizontal(x, viewWidth);
    rect.m_Width = width;
    viewContentWidth = viewWidth;
}

void ScrollLayoutGroup::PlaceVertical(float y, float height)
{
    float viewHeight = height;
    // The horizontal bar takes its height from the view before the content is compared with it: a
    // height of 100 with a bar of 15 and margin 1 leaves 84, so content of 90 has to scroll.
    if (showHorizontalBar)
        viewHeight -=
            horizontalBarStyle->get_fixedHeight() + static_cast<float>(horizontalBarStyle->get_margin()->get_top());
    if (scrollsVertically && viewHeight < measuredMinHeight)
    {
        if (!showHorizontalBar && !showVerticalBar)
        {
            // The vertical bar takes width the content was laid out in, so
            // wrapped content is laid out again (and may grow taller).
            const float width = rect.m_Width;
            // A view of 200 with a bar 15 wide and a left margin of 1 leaves 184 for the content,
            // but not less than its measured minimum.
            viewContentWidth = (rect.m_Width - verticalBarStyle->get_fixedWidth()) -
                               static_cast<float>(verticalBarStyle->get_margin()->get_left());
            if (viewContentWidth < measuredMinWidth)
                viewContentWidth = measuredMinWidth;
            // The base version is called directly so that the narrower width does not go through
            // the bar decision again. Measuring heights after it renews measuredMinHeight, which
            // the placing below uses, and the saved view width is then restored over the
            // content's.
            LayoutGroup::PlaceHorizontal(rect.m_XMin, viewContentWidth);
            MeasureHeight();
            rect.m_Width = width;
        }
        // The measured content limits apply only while the content is placed; the view's own
        // limits come back afterwards. They are saved after the possible second measuring, so the
        // newest values are kept.
        const float keptMin = minHeight;
        const float keptMax = maxHeight;
        minHeight = measuredMinHeight;
        maxHeight = measuredMaxHeight;
        LayoutGroup::PlaceVertical(y, measuredMinHeight);
        minHeight = keptMin;
        maxHeight = keptMax;
        rect.m_Height = height;
        viewContentHeight = measuredMinHeight;
        return;
    }
    if (scrollsVertically)
    {
        minHeight = measuredMinHeight;
        maxHeight = measuredMaxHeight;
    }
    LayoutGroup::PlaceVertical(y, viewHeight);
    rect.m_Height = height;
    viewContentHeight = viewHeight;
}

void ScrollLayoutGroup::DescribeClass(ambrel::ClassBuilder<ScrollLayoutGroup>& c)
{
    c.Parent<LayoutGroup>()
        .VELTO_FIELD(ScrollLayoutGroup, measuredMinWidth)
        .VELTO_FIELD(ScrollLayoutGroup, measuredMaxWidth)
        .VELTO_FIELD(ScrollLayoutGroup, measuredMinHeight)
        .VELTO_FIELD(ScrollLayoutGroup, measuredMaxHeight)
        .VELTO_FIELD(ScrollLayoutGroup, viewContentWidth)
        .VELTO_FIELD(ScrollLayoutGroup, viewContentHeight)
        .VELTO_FIELD(ScrollLayoutGroup, scrollsHorizontally)
        .VELTO_FIELD(ScrollLayoutGroup, scrollsVertically)
        .VELTO_FIELD(ScrollLayoutGroup, showHorizontalBar)
        .VELTO_FIELD(ScrollLayoutGroup, showVerticalBar)
        .VELTO_FIELD(ScrollLayoutGroup, horizontalBarStyle)
        .VELTO_FIELD(ScrollLayoutGroup, verticalBarStyle)
        .Constructor<&ScrollLayoutGroup::Ctor>();
}

// ---- WrappedTextEntry -----------------------------------------------------

void WrappedTextEntry::Ctor(Ref<GUIStyle> style, Ref<GUIContent> text, Ref<Array<LayoutOption>> options)
{
    // The limits start at 0 so that, after the options, any nonzero limit is known to have been
    // asked for and a zero one is left to measuring.
    LayoutEntry::Ctor(0.0f, 0.0f, 0.0f, 0.0f, style);
    content = New<GUIContent>(text);
    ApplyOptions(options);
    // Measuring writes over minHeight and maxHeight, so the asked values are kept apart. Without
    // them a second measuring at another width would take the first computed height for a fixed
    // one.
    fixedMinHeight = minHeight;
    fixedMaxHeight = maxHeight;
}

void WrappedTextEntry::MeasureWidth()
{
    // Only limits still at 0 are filled from the text; with both already set the text is not
    // measured at all.
    if (minWidth != 0.0f && maxWidth != 0.0f)
        return;
    float measuredMin = 0.0f;
    float measuredMax = 0.0f;
    m_Style->CalcMinMaxWidth(content, &measuredMin, &measuredMax);
    if (minWidth == 0.0f)
        minWidth = measuredMin;
    if (maxWidth == 0.0f)
        maxWidth = measuredMax;
}

void WrappedTextEntry::MeasureHeight()
{
    if (fixedMinHeight != 0.0f && fixedMaxHeight != 0.0f)
        return;
    // Uses the width from PlaceHorizontal, so the result is meaningful only after the entry has
    // been placed horizontally in the same pass.
    const float height = m_Style->CalcHeight(content, rect.m_Width);
    minHeight = fixedMinHeight != 0.0f ? fixedMinHeight : height;
    maxHeight = fixedMaxHeight != 0.0f ? fixedMaxHeight : height;
}

void WrappedTextEntry::DescribeClass(ambrel::ClassBuilder<WrappedTextEntry>& c)
{
    c.Parent<LayoutEntry>()
        .VELTO_FIELD(WrappedTextEntry, content)
        .VELTO_FIELD(WrappedTextEntry, fixedMinHeight)
        .VELTO_FIELD(WrappedTextEntry, fixedMaxHeight);
}

// ---- LayoutCache ----------------------------------------------------------

void LayoutCache::Ctor()
{
    topLevel = New<LayoutGroup>();
    openGroups = New<GroupStack>();
    windows = New<LayoutGroup>();
    // The root sits at the bottom of the stack, so closing the outermost opened group makes the
    // root current again.
    openGroups->Add(topLevel);
}

void LayoutCache::DescribeClass(ambrel::ClassBuilder<LayoutCache>& c)
{
    c.Flags(ambrel::kTypeAttrSealed)
        .VELTO_FIELD(LayoutCache, topLevel)
        .VELTO_FIELD(LayoutCache, openGroups)
        .VELTO_FIELD(LayoutCache, windows)
        .Constructor<&LayoutCache::Ctor>();
}

// ---- GUILayoutUtility -----------------------------------------------------

void GUILayoutUtility::StaticConstructor()
{
    // Owners and windows have separate maps, so an owner's instance id and a window id with the
    // same number do not share a tree.
    s_Statics.storedLayouts = New<CacheMap>();
    s_Statics.storedWindows = New<CacheMap>();
    s_Statics.current = New<LayoutCache>();
    s_Statics.dummyRect = Rect(0.0f, 0.0f, 1.0f, 1.0f);
}

Ref<LayoutCache> GUILayoutUtility::Current()
{
    return Statics<GUILayoutUtility>().current;
}

// Finds or makes the cache for an id and points the shared current object at its parts. Opening a
// group later replaces topLevel in current only, so the cache keeps its root; the openGroups list,
// however, is the same object in both.
Ref<LayoutCache> GUILayoutUtility::SelectCache(int32_t id, bool forWindow)
{
    StaticFields& statics = Statics<GUILayoutUtility>();
    Ref<CacheMap> store = forWindow ? statics.storedWindows : statics.storedLayouts;
    Ref<LayoutCache> cache;
    if (!store->TryGetValue(id, cache) || cache.GetObject() == nullptr)
    {
        cache = New<LayoutCache>();
        store->set_Item(id, cache);
    }
    statics.current->topLevel = cache->topLevel;
    statics.current->openGroups = cache->openGroups;
    statics.current->windows = cache->windows;
    return cache;
}

void GUILayoutUtility::BeginFrame(int32_t ownerInstanceId)
{
    Ref<LayoutCache> cache = SelectCache(ownerInstanceId, false);
    if (LayoutCurrentEventType() != kLayoutEventLayout)
        return;
    // The layout event rebuilds the owner's trees; every later event of the
    // frame walks them again.
    Ref<LayoutCache> current = Current();
    // Both the cache and current get the new root. Set in current alone, it would be lost at the
    // next SelectCache, which copies the cache's fields back.
    cache->topLevel = current->topLevel = New<LayoutGroup>();
    current->openGroups->Clear();
    current->openGroups->Add(current->topLevel);
    cache->windows = current->windows = New<LayoutGroup>();
}

// The window's counterpart of BeginFrame: it selects the window's tree and rebuilds it in a layout
// event. In other events style and options are ignored, since the kept tree already carries them.
void GUILayoutUtility::BeginWindow(int32_t windowId, Ref<GUIStyle> style, Options options)
{
    Ref<LayoutCache> cache = SelectCache(windowId, true);
    if (LayoutCurrentEventType() != kLayoutEventLayout)
        return;
    Ref<LayoutCache> current = Current();
    Ref<LayoutGroup> top = New<LayoutGroup>();
    cache->topLevel = current->topLevel = top;
    current->openGroups->Clear();
    current->openGroups->Add(top);
    cache->windows = current->windows = New<LayoutGroup>();
    // Style first, options second, because applying the style resets the stretch flags and margins
    // that options may change.
    top->set_style(style);
    // The id is how the layout pass finds the window's rectangle in the engine and reports the new
    // one back.
    top->windowId = windowId;
    if (options.GetObject() != nullptr)
        top->ApplyOptions(options);
}

// Makes a group or finds it again, and makes it the current one until EndLayoutGroup. Each call
// needs a matching end, since requests in between go to the group on top of the stack.
Ref<LayoutGroup> GUILayoutUtility::BeginLayoutGroup(Ref<GUIStyle> style, Options options, Ref<System::Type> groupType)
{
    Ref<LayoutCache> current = Current();
    Ref<LayoutGroup> group;
    const int32_t type = LayoutCurrentEventType();
    // A used event also builds instead of walking, because the requests after it no longer move
    // the cursors and GetNext would return the wrong entry or raise.
    if (type == kLayoutEventLayout || type == kLayoutEventUsed)
    {
        group = CreateGroupOfType(groupType);
        group->set_style(style);
        if (options.GetObject() != nullptr)
            group->ApplyOptions(options);
        current->topLevel->Add(group);
    }
    else
    {
        group = As<LayoutGroup>(current->topLevel->GetNext());
        if (group.GetObject() == nullptr)
            LayoutRaiseArgument("A layout group was expected but a control was found during event " +
                                std::to_string(LayoutCurrentRawEventType()) +
                                ": the GUI code made other requests than in its layout event");
        // The group may have been walked in an earlier event, so its cursor goes back to the start
        // before its children are requested.
        group->ResetCursor();
    }
    current->openGroups->Add(group);
    current->topLevel = group;
    return group;
}

// Like BeginLayoutGroup, but the group joins the free-standing list, so it takes no room in the
// surrounding group and is laid out on its own. The style's settings apply, but no options are
// taken.
Ref<LayoutGroup> GUILayoutUtility::BeginLayoutArea(Ref<GUIStyle> style, Ref<System::Type> groupType)
{
    Ref<LayoutCache> current = Current();
    Ref<LayoutGroup> group;
    const int32_t type = LayoutCurrentEventType();
    if (type == kLayoutEventLayout || type == kLayoutEventUsed)
    {
        group = CreateGroupOfType(groupType);
        group->set_style(style);
        current->windows->Add(group);
    }
    else
    {
        group = As<LayoutGroup>(current->windows->GetNext());
        if (group.GetObject() == nullptr)
            LayoutRaiseArgument("A layout area was expected but a control was found during event " +
                                std::to_string(LayoutCurrentRawEventType()) +
                                ": the GUI code made other requests than in its layout event");
        group->ResetCursor();
    }
    current->openGroups->Add(group);
    current->topLevel = group;
    return group;
}

void GUILayoutUtility::EndLayoutGroup()
{
    Ref<LayoutCache> current = Current();
    Ref<GroupStack> open = current->openGroups;
    if (open->Count() == 0)
        ambrel::RaiseInvalidOperation("A layout group was closed that was never opened");
    open->RemoveAt(open->Count() - 1);
    // The group below becomes current again: with root, A and B open, closing B returns to A.
    // Closing the root leaves no current group, and one more close raises an exception.
    current->topLevel = open->Count() > 0 ? Ref<LayoutGroup>(open->get_Item(open->Count() - 1)) : nullptr;
}

Ref<LayoutGroup> GUILayoutUtility::CreateGroupOfType(Ref<System::Type> type)
{
    ambrel::Class* klass = type.GetObject() != nullptr ? RuntimeApiClassFromSystemType(type.Get()) : nullptr;
    ambrel::Class* group = ambrel::ClassOf<LayoutGroup>();
    // A null type ends up here as well as a type that is not a layout group, so the cast at the
    // end cannot meet a foreign class.
    if (klass == nullptr || (klass != group && !RuntimeApiClassIsSubclassOf(klass, group, false)))
        LayoutRaiseArgument("Only layout group types can be made into layout groups");
    // Creation goes by the runtime class, so asking for ScrollLayoutGroup gives an object of that
    // type rather than a plain group; it must be initialised before use because its constructor
    // makes the entry list.
    Ref<System::Object> made(RuntimeApiObjectNew(klass));
    RuntimeApiObjectInit(made.Get());
    return Cast<LayoutGroup>(made);
}

Rect GUILayoutUtility::RequestContentRect(Ref<GUIContent> content, Ref<GUIStyle> style, Options options)
{
    Ref<LayoutCache> current = Current();
    const int32_t type = LayoutCurrentEventType();
    if (type == kLayoutEventLayout)
    {
        // Wrapped text cannot be sized yet, as its width is known only once the tree is placed, so
        // it gets an entry that measures itself during the pass.
        if (style->IsHeightDependentOnWidth())
        {
            current->topLevel->Add(New<WrappedTextEntry>(style, content, options));
        }
        else
        {
            // The maximum options are read ahead of the entry's own ApplyOptions because the size
            // is computed under them before the entry exists. If one occurs twice, the last
            // counts.
            Vector2 limits(0.0f, 0.0f);
            if (options.GetObject() != nullptr)
            {
                for (int32_t i = 0; i < options->Count(); ++i)
                {
                    Ref<LayoutOption> option = (*options)[i];
                    if (option.GetObject() == nullptr)
                        continue;
                    if (option->type == LayoutOption::kMaxWidth)
                        limits.x = LayoutUnboxOption<float>(option);
                    else if (option->type == LayoutOption::kMaxHeight)
                        limits.y = LayoutUnboxOption<float>(option);
                }
            }
            const Vector2 size = style->CalcSizeWithConstraints(content, limits);
            current->topLevel->Add(New<LayoutEntry>(size.x, size.x, size.y, size.y, style, options));
        }
        // The real rectangle does not exist until the tree has been laid out, so callers get a 1
        // by 1 placeholder and must not rely on it in the layout event.
        return Statics<GUILayoutUtility>().dummyRect;
    }
    if (type == kLayoutEventUsed)
        return Statics<GUILayoutUtility>().dummyRect;
    // In other events the entry at the cursor holds the finished rectangle. Requests with another
    // count or order than in the layout event would get a neighbour's rectangle or raise in
    // GetNext.
    return current->topLevel->GetNext()->rect;
}

// For callers that know their size limits: the limits go straight into the entry, with no content
// to measure. The event handling matches RequestContentRect.
Rect GUILayoutUtility::RequestRect(float minimumWidth, float maximumWidth, float minimumHeight, float maximumHeight,
                                   Ref<GUIStyle> style, Options options)
{
    Ref<LayoutCache> current = Current();
    const int32_t type = LayoutCurrentEventType();
    if (type == kLayoutEventLayout)
    {
        current->topLevel->Add(
            New<LayoutEntry>(minimumWidth, maximumWidth, minimumHeight, maximumHeight, style, options));
        return Statics<GUILayoutUtility>().dummyRect;
    }
    if (type == kLayoutEventUsed)
        return Statics<GUILayoutUtility>().dummyRect;
    return current->topLevel->GetNext()->rect;
}

// Every space must use this one object, since LayoutIsSpace compares identity. The stretch flag is
// cleared on each call, so a change made to the shared style elsewhere does not carry over to the
// next space.
Ref<GUIStyle> GUILayoutUtility::get_spaceStyle()
{
    StaticFields& statics = Statics<GUILayoutUtility>();
    if (statics.spaceStyle.GetObject() == nullptr)
        statics.spaceStyle = New<GUIStyle>();
    statics.spaceStyle->set_stretchWidth(false);
    return statics.spaceStyle;
}

// Runs the four passes on the root over the whole screen, then lays out the areas and windows.
// Screen sizes are pixels and layout works in points: 1920 pixels at 2 pixels per point give 960.
void GUILayoutUtility::LayoutScreen()
{
    Ref<LayoutCache> current = Current();
    const float pixelsPerPoint = GUIUtility::get_pixelsPerPoint();
    current->topLevel->MeasureWidth();
    current->topLevel->PlaceHorizontal(0.0f, static_cast<float>(Screen::get_width()) / pixelsPerPoint);
    current->topLevel->MeasureHeight();
    current->topLevel->PlaceVertical(0.0f, static_cast<float>(Screen::get_height()) / pixelsPerPoint);
    LayoutFreeGroups(current->windows);
}

void GUILayoutUtility::LayoutContainer()
{
    Ref<LayoutCache> current = Current();
    Ref<LayoutGroup> top = current->topLevel;
    // A root with id -1 is placed at the screen's origin and, unlike in LayoutScreen, no larger
    // than its own measured maximum. Any other id goes through the area or window path.
    if (top->windowId == -1)
    {
        const float pixelsPerPoint = GUIUtility::get_pixelsPerPoint();
        top->MeasureWidth();
        // The maximum is read after MeasureWidth, which has just computed it, and the height's
        // likewise after MeasureHeight.
        top->PlaceHorizontal(0.0f, std::min(static_cast<float>(Screen::get_width()) / pixelsPerPoint, top->maxWidth));
        top->MeasureHeight();
        top->PlaceVertical(0.0f, std::min(static_cast<float>(Screen::get_height()) / pixelsPerPoint, top->maxHeight));
    }
    else
    {
        LayoutSingleGroup(top);
    }
    LayoutFreeGroups(current->windows);
}

void GUILayoutUtility::LayoutFreeGroups(Ref<LayoutGroup> group)
{
    for (int32_t i = 0; i < group->entries->Count(); ++i)
        LayoutSingleGroup(Cast<LayoutGroup>(group->entries->get_Item(i)));
    // Sets the list's cursor to the start, so that later BeginLayoutArea calls get the areas in
    // the order they were added.
    group->ResetCursor();
}

void GUILayoutUtility::LayoutSingleGroup(Ref<LayoutGroup> group)
{
    if (!group->isWindowRoot)
    {
        // An area fixes its limits to its rectangle, so it keeps its size.
        const float lowWidth = group->minWidth;
        // Both limits are read before measuring because measuring overwrites them. With limits
        // 300-300 and content that needs 400, measuring raises both to 400 and the clamp brings
        // the width back to 300.
        const float highWidth = group->maxWidth;
        group->MeasureWidth();
        group->PlaceHorizontal(group->rect.m_XMin, LayoutClamp(group->maxWidth, lowWidth, highWidth));
        const float lowHeight = group->minHeight;
        const float highHeight = group->maxHeight;
        group->MeasureHeight();
        group->PlaceVertical(group->rect.m_YMin, LayoutClamp(group->maxHeight, lowHeight, highHeight));
        return;
    }
    group->MeasureWidth();
    const Rect window = Internal_GetWindowRect(group->windowId);
    // A window keeps its present size unless that falls outside the measured limits: a width of
    // 100 with a minimum of 150 becomes 150. The clamped rectangle is then sent back to the
    // engine.
    group->PlaceHorizontal(window.m_XMin, LayoutClamp(window.m_Width, group->minWidth, group->maxWidth));
    group->MeasureHeight();
    group->PlaceVertical(window.m_YMin, LayoutClamp(window.m_Height, group->minHeight, group->maxHeight));
    Internal_MoveWindow(group->windowId, group->rect);
}

Rect GUILayoutUtility::Internal_GetWindowRect(int32_t windowId)
{
    static InternalCall<void(int32_t, Rectf*)> s_Call(
        "VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_GetWindowRect(System.Int32,VeltoEngine.Rect&)");
    // The engine writes through the pointer, so the value is passed as a Rectf and turned into the
    // script-side Rect afterwards. The static call object is made once and reused by later calls.
    Rectf result(0.0f, 0.0f, 0.0f, 0.0f);
    s_Call(windowId, &result);
    return Rect(result.x, result.y, result.width, result.height);
}

void GUILayoutUtility::Internal_MoveWindow(int32_t windowId, Rect rect)
{
    static InternalCall<void(int32_t, Rectf*)> s_Call(
        "VeltoEngine.GUILayoutUtility::INTERNAL_CALL_Internal_MoveWindow(System.Int32,VeltoEngine.Rect&)");
    // A native copy is needed because the engine call takes a pointer to a Rectf; anything written
    // to it is not read back.
    Rectf native(rect.m_XMin, rect.m_YMin, rect.m_Width, rect.m_Height);
    s_Call(windowId, &native);
}

void GUILayoutUtility::DescribeClass(ambrel::ClassBuilder<GUILayoutUtility>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed)
        .StaticField("storedLayouts", &s_Statics.storedLayouts, ambrel::kFieldPrivate)
        .StaticField("storedWindows", &s_Statics.storedWindows, ambrel::kFieldPrivate)
        .StaticField("current", &s_Statics.current, ambrel::kFieldPrivate)
        .StaticField("dummyRect", &s_Statics.dummyRect, ambrel::kFieldPrivate)
        .StaticField("spaceStyle", &s_Statics.spaceStyle, ambrel::kFieldPrivate)
        .StaticConstructor<&GUILayoutUtility::StaticConstructor>()
        .Method<&GUILayoutUtility::SelectCache>("SelectCache", kStatic)
        .Method<&GUILayoutUtility::BeginFrame>("BeginFrame", kStatic)
        .Method<&GUILayoutUtility::LayoutScreen>("LayoutScreen", kStatic)
        .Method<&GUILayoutUtility::LayoutContainer>("LayoutContainer", kStatic);
}

// Adds each class of this layout system to the image, base classes ahead of the classes that name
// them as parent.
void DescribeGUILayoutClasses(ambrel::ImageBuilder& image)
{
    image.Add<LayoutEntry>("VeltoEngine", "LayoutEntry");
    image.Add<LayoutGroup>("VeltoEngine", "LayoutGroup");
    image.Add<ScrollLayoutGroup>("VeltoEngine", "ScrollLayoutGroup");
    image.Add<WrappedTextEntry>("VeltoEngine", "WrappedTextEntry");
    image.Add<LayoutCache>("VeltoEngine", "LayoutCache");
    image.Add<GUILayoutUtility>("VeltoEngine", "GUILayoutUtility");
}
} // namespace VeltoEngine
