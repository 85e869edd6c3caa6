/*
 * Measures and places the children of horizontal, vertical and grid layout groups, and registers
 * these classes with the runtime. MeasureHorizontal has to come first, because it rebuilds
 * placedChildren, the list that the later passes of the same group read. Measuring stores minimum,
 * preferred and flexible sums for an axis; linear placing reads them back and divides the real
 * size among the children, while the grid works from its cell size and counts. Positions reach the
 * child rectangles through PlaceChild. Changes go through MarkDirty, which files a rebuild request
 * instead of laying out on the spot.
 */
#include "Scripts/UI/Controls/Layout/LayoutGroups.h"

#include <limits>

#include "Platform/ambrel/ManagedException.h"
#include "Scripts/UI/Controls/CanvasRebuildQueue.h"
#include "Scripts/UI/Controls/LayoutQuery.h"
#include "Scripts/UI/Controls/LayoutRebuildRequest.h"
#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/VeltoEngine/AttributeHelperEngine.h"
#include "Scripts/VeltoEngine/FormerlySerializedAs.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/SerializeField.h"

namespace VeltoEngine::UI
{
namespace
{
// Uses the engine's own equality, so the engine decides what counts as a null object. The
// PlaceChild overloads test the bare reference instead, and the two tests are not interchangeable.
bool LayoutObjectIsNull(Ref<VeltoEngine::Object> object)
{
    return VeltoEngine::Object::AreEqual(object, nullptr);
}

using Edge = RectTransform::Edge;

// Layout components work on a rectangle: adding one adds the rectangle
// transform it needs.
System::Object* NewRequiresRectTransform()
{
    // The attribute takes three component types. One is needed here, so the other two are passed
    // as null type references.
    return New<RequiresComponentsAttribute>(TypeOf<RectTransform>(), Ref<System::Type>(), Ref<System::Type>()).Get();
}
} // namespace

// --- LayoutElement ---

void LayoutElement::MarkDirty()
{
    // A component that is not active and enabled files no request, so a change made in that state
    // does not cause a rebuild from here.
    if (!IsActiveAndEnabled())
        return;
    LayoutRebuildRequest::RequestLayoutRebuild(As<RectTransform>(get_transform()));
}

void LayoutElement::set_excludeFromLayout(bool value)
{
    Assign(excludeFromLayout, value);
}
void LayoutElement::set_widthMinimum(float value)
{
    Assign(widthMinimum, value);
}
void LayoutElement::set_heightMinimum(float value)
{
    Assign(heightMinimum, value);
}
void LayoutElement::set_widthPreferred(float value)
{
    Assign(widthPreferred, value);
}
void LayoutElement::set_heightPreferred(float value)
{
    Assign(heightPreferred, value);
}
void LayoutElement::set_widthFlexible(float value)
{
    Assign(widthFlexible, value);
}
void LayoutElement::set_heightFlexible(float value)
{
    Assign(heightFlexible, value);
}

// Each FieldAttribute call belongs to the Field call just before it, so the pairs must stay
// together when fields are added or moved.
void LayoutElement::DescribeClass(ambrel::ClassBuilder<LayoutElement>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<UIComponentBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Layout/Layout Element", 140>)
        .Attribute<RunsInEditorAttribute>()
        .AttributeWith<RequiresComponentsAttribute>(&NewRequiresRectTransform)
        .Implements<ILayoutSizeSource>()
        .Implements<ILayoutOptOut>()
        .Field("excludeFromLayout", &LayoutElement::excludeFromLayout, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("widthMinimum", &LayoutElement::widthMinimum, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("heightMinimum", &LayoutElement::heightMinimum, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("widthPreferred", &LayoutElement::widthPreferred, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("heightPreferred", &LayoutElement::heightPreferred, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("widthFlexible", &LayoutElement::widthFlexible, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Field("heightFlexible", &LayoutElement::heightFlexible, ambrel::kFieldPrivate)
        .FieldAttribute<SerializeField>()
        .Method<&LayoutElement::get_excludeFromLayout>("get_excludeFromLayout")
        .Method<&LayoutElement::set_excludeFromLayout>("set_excludeFromLayout")
        .Method<&LayoutElement::get_widthMinimum>("get_widthMinimum")
        .Method<&LayoutElement::set_widthMinimum>("set_widthMinimum")
        .Method<&LayoutElement::get_heightMinimum>("get_heightMinimum")
        .Method<&LayoutElement::set_heightMinimum>("set_heightMinimum")
        .Method<&LayoutElement::get_widthPreferred>("get_widthPreferred")
        .Method<&LayoutElement::set_widthPreferred>("set_widthPreferred")
        .Method<&LayoutElement::get_heightPreferred>("get_heightPreferred")
        .Method<&LayoutElement::set_heightPreferred>("set_heightPreferred")
        .Method<&LayoutElement::get_widthFlexible>("get_widthFlexible")
        .Method<&LayoutElement::set_widthFlexible>("set_widthFlexible")
        .Method<&LayoutElement::get_heightFlexible>("get_heightFlexible")
        .Method<&LayoutElement::set_heightFlexible>("set_heightFlexible")
        .Method<&LayoutElement::MeasureHorizontal>("MeasureHorizontal", kVirtual)
        .Method<&LayoutElement::MeasureVertical>("MeasureVertical", kVirtual)
        .Method<&LayoutElement::WidthMinimum>("WidthMinimum", kVirtual)
        .Method<&LayoutElement::WidthPreferred>("WidthPreferred", kVirtual)
        .Method<&LayoutElement::WidthFlexible>("WidthFlexible", kVirtual)
        .Method<&LayoutElement::HeightMinimum>("HeightMinimum", kVirtual)
        .Method<&LayoutElement::HeightPreferred>("HeightPreferred", kVirtual)
        .Method<&LayoutElement::HeightFlexible>("HeightFlexible", kVirtual)
        .Method<&LayoutElement::SizePriority>("SizePriority", kVirtual)
        .Method<&LayoutElement::ExcludedFromLayout>("ExcludedFromLayout", kVirtual);
}

// --- LayoutGroupBase ---

void LayoutGroupBase::Ctor()
{
    // An offset object that is already present is kept, and only a missing one is created. The
    // measuring and placing code reads innerMargin without a null test, so it must be set from
    // here on.
    if (innerMargin.GetObject() == nullptr)
        innerMargin = New<RectOffset>();
    placedChildren = New<RectList>();
}

void LayoutGroupBase::set_innerMargin(Ref<RectOffset> value)
{
    // MarkDirty runs only if SetClass reports a change. Editing the offset object that the group
    // already holds does not pass through this setter.
    if (PropertySetter::SetClass(innerMargin, value))
        MarkDirty();
}

Ref<RectTransform> LayoutGroupBase::get_rectTransform()
{
    // Looked up on first use and again whenever the cached reference compares equal to null, so
    // callers need not care whether the cache is filled.
    if (LayoutObjectIsNull(cachedRect))
        cachedRect = As<RectTransform>(get_transform());
    return cachedRect;
}

// Rebuilds the list of children that take part in layout, in child order. The derived groups call
// this before their own measuring. A child is left out if it is not a RectTransform, is inactive
// in the hierarchy, or has opt-out components that all ask for exclusion.
void LayoutGroupBase::MeasureHorizontal()
{
    // The list can be absent if the constructor's work did not reach this object, so it is created
    // here as well.
    if (placedChildren.GetObject() == nullptr)
        placedChildren = New<RectList>();
    placedChildren->Clear();
    Ref<RectTransform> own = get_rectTransform();
    Ref<System::Collections::Generic::List<Component>> optOuts = ListRecycler<Component>::Acquire();
    Ref<System::Type> optOutType = TypeOf<ILayoutOptOut>();
    const int32_t children = own->get_childCount();
    for (int32_t i = 0; i < children; ++i)
    {
        Ref<RectTransform> child = As<RectTransform>(own->GetChild(i));
        if (LayoutObjectIsNull(child) || !child->get_gameObject()->get_activeInHierarchy())
            continue;
        // The same pooled list serves each child with no Clear in between, which relies on this
        // call replacing the earlier contents.
        child->GetComponentsIntoList(optOutType, optOuts);
        // No opt-out component means the child is taken. Otherwise one component that does not ask
        // for exclusion is enough: with two of them, one answering true and one false, the child
        // is still placed.
        bool take = optOuts->Count() == 0;
        for (int32_t k = 0; k < optOuts->Count() && !take; ++k)
            take = !Cast<ILayoutOptOut>((*optOuts)[k])->ExcludedFromLayout();
        if (take)
            placedChildren->Add(child);
    }
    // Hands the list back to the pool; optOuts must not be used after this.
    ListRecycler<Component>::Recycle(optOuts);
}

// Axis 0 is width and axis 1 is height. The groups in this file store minimum and preferred sums
// with the margins included, and PlaceAlongAxis depends on that when it compares them with the
// full size of the rectangle.
void LayoutGroupBase::StoreAxisSums(float minimum, float preferred, float flexible, int32_t axis)
{
    sumMinimum.SetComponentAt(axis, minimum);
    sumPreferred.SetComponentAt(axis, preferred);
    sumFlexible.SetComponentAt(axis, flexible);
}

// Reads childAnchor as a cell of a 3 by 3 table in row order and turns its column or row into 0,
// 0.5 or 1. A value of 5 has column 5 % 3 = 2 and row 5 / 3 = 1, which gives 1 horizontally
// (right) and 0.5 vertically (middle).
float LayoutGroupBase::AnchorFactor(int32_t axis)
{
    return axis == 0 ? static_cast<float>(childAnchor % 3) * 0.5f : static_cast<float>(childAnchor / 3) * 0.5f;
}

// Reads the rectangle as it is now, so the result for an axis is only final once that axis has
// been arranged.
float LayoutGroupBase::OwnSize(int32_t axis)
{
    return get_rectTransform()->get_rect().GetSize().GetComponentAt(axis);
}

// Finds where a block of the given size starts, measured from the left or top edge. The size must
// exclude the margins, since they are added here. With a width of 300, margins of 10 left and 20
// right and a block of 200, the surplus is 70, so centring gives 10 + 35 = 45. If the block is too
// large the surplus is negative, and a centred or far-side block starts before the margin.
float LayoutGroupBase::LeadingOffset(int32_t axis, float required)
{
    const float margins = static_cast<float>(axis == 0 ? innerMargin->get_horizontal() : innerMargin->get_vertical());
    const float surplus = OwnSize(axis) - (required + margins);
    const float start = static_cast<float>(axis == 0 ? innerMargin->get_left() : innerMargin->get_top());
    return start + surplus * AnchorFactor(axis);
}

void LayoutGroupBase::PlaceChild(Ref<RectTransform> child, int32_t axis, float position)
{
    if (child.GetObject() == nullptr)
        return;
    // Moves the child but keeps its extent, by passing its current sizeDelta back as the size.
    // Groups use this overload for children whose size they do not control.
    PlaceChild(child, axis, position, child->get_sizeDelta().GetComponentAt(axis));
}

void LayoutGroupBase::PlaceChild(Ref<RectTransform> child, int32_t axis, float position, float size)
{
    if (child.GetObject() == nullptr)
        return;
    // The position is an inset from the left or top edge, so vertical positions grow downwards.
    child->SetInsetAndSizeFromParentEdge(axis == 0 ? Edge::Left : Edge::Top, position, size);
}

// Looks only at the direct parent: a layout container anywhere on that object makes this group a
// nested one. A group without a parent is outermost.
bool LayoutGroupBase::IsOutermostGroup()
{
    Ref<Transform> parent = get_transform()->get_parent();
    if (LayoutObjectIsNull(parent))
        return true;
    Ref<System::Collections::Generic::List<Component>> containers = ListRecycler<Component>::Acquire();
    parent->GetComponentsIntoList(TypeOf<ILayoutContainer>(), containers);
    // The count is taken before the list goes back to the pool, because its contents cannot be
    // relied on afterwards.
    const bool none = containers->Count() == 0;
    ListRecycler<Component>::Recycle(containers);
    return none;
}

void LayoutGroupBase::OnDisable()
{
    // Calls the request directly, since MarkDirty ignores a component that is not active and
    // enabled and could drop this last request. The rebuild is still wanted, as the group's sizes
    // no longer count for its surroundings.
    RequestRebuildNow();
}

void LayoutGroupBase::OnRectTransformDimensionsChange()
{
    // A nested group is reached by its parent's rebuild.
    if (IsOutermostGroup())
        MarkDirty();
}

void LayoutGroupBase::RequestRebuildNow()
{
    LayoutRebuildRequest::RequestLayoutRebuild(get_rectTransform());
}

void LayoutGroupBase::MarkDirty()
{
    if (!IsActiveAndEnabled())
        return;
    // While the queue is in the middle of a layout rebuild, the request is put off by a coroutine
    // instead of being filed into the running pass. LayoutDeferredRebuild files it one frame
    // later.
    if (CanvasRebuildQueue::IsRebuildingLayout())
        StartCoroutineFromEnumerator(New<LayoutDeferredRebuild>(Ref<LayoutGroupBase>(this)));
    else
        RequestRebuildNow();
}

void LayoutGroupBase::DescribeClass(ambrel::ClassBuilder<LayoutGroupBase>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<UIComponentBase>()
        .Flags(ambrel::kTypeAttrAbstract)
        .Attribute<SingleInstanceComponentAttribute>()
        .Attribute<RunsInEditorAttribute>()
        .AttributeWith<RequiresComponentsAttribute>(&NewRequiresRectTransform)
        .Implements<ILayoutSizeSource>()
        .Implements<ILayoutContainer>()
        .Implements<ILayoutArranger>()
        .Field("innerMargin", &LayoutGroupBase::innerMargin, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("childAnchor", &LayoutGroupBase::childAnchor, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>();
    // The former name applies to childAnchor, the field added last, so this call has to stay
    // between that field and cachedRect. It is why the chain is broken here.
    Serialization::FormerlySerializedAs(c, "m_Alignment");
    c.Field("cachedRect", &LayoutGroupBase::cachedRect, ambrel::kFieldPrivate)
        .Field("sumMinimum", &LayoutGroupBase::sumMinimum, ambrel::kFieldPrivate)
        .Field("sumPreferred", &LayoutGroupBase::sumPreferred, ambrel::kFieldPrivate)
        .Field("sumFlexible", &LayoutGroupBase::sumFlexible, ambrel::kFieldPrivate)
        .Field("placedChildren", &LayoutGroupBase::placedChildren, ambrel::kFieldPrivate)
        .Constructor<&LayoutGroupBase::Ctor>()
        .Method<&LayoutGroupBase::get_innerMargin>("get_innerMargin")
        .Method<&LayoutGroupBase::set_innerMargin>("set_innerMargin")
        .Method<&LayoutGroupBase::get_childAnchor>("get_childAnchor")
        .Method<&LayoutGroupBase::set_childAnchor>("set_childAnchor")
        .Method<&LayoutGroupBase::get_placedChildren>("get_placedChildren")
        .Method<&LayoutGroupBase::MeasureHorizontal>("MeasureHorizontal", kVirtual)
        .Method<&LayoutGroupBase::WidthMinimum>("WidthMinimum", kVirtual)
        .Method<&LayoutGroupBase::WidthPreferred>("WidthPreferred", kVirtual)
        .Method<&LayoutGroupBase::WidthFlexible>("WidthFlexible", kVirtual)
        .Method<&LayoutGroupBase::HeightMinimum>("HeightMinimum", kVirtual)
        .Method<&LayoutGroupBase::HeightPreferred>("HeightPreferred", kVirtual)
        .Method<&LayoutGroupBase::HeightFlexible>("HeightFlexible", kVirtual)
        .Method<&LayoutGroupBase::SizePriority>("SizePriority", kVirtual)
        .Method<&LayoutGroupBase::IsOutermostGroup>("IsOutermostGroup")
        .Method<&LayoutGroupBase::MarkDirty>("MarkDirty");
}

// A small state machine: 0 is not started, 1 is waiting and -1 is finished. The first call yields
// once, the second files the request and ends the coroutine, and later calls do nothing but return
// false.
bool LayoutDeferredRebuild::MoveNext()
{
    if (state == 0)
    {
        state = 1;
        return true; // one frame
    }
    if (state == 1)
    {
        // Marked as finished before the request is made, so the request cannot be filed twice by
        // the same enumerator.
        state = -1;
        // The group may have gone during the frame of waiting, so it is tested again before use.
        if (!LayoutObjectIsNull(group))
            group->RequestRebuildNow();
    }
    return false;
}

void LayoutDeferredRebuild::Reset()
{
    ambrel::RaiseCorlibException("System", "NotSupportedException", "The deferred layout rebuild cannot be reset.");
}

void LayoutDeferredRebuild::DescribeClass(ambrel::ClassBuilder<LayoutDeferredRebuild>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<System::Object>()
        .Flags(ambrel::kTypeAttrSealed)
        .Implements<System::Collections::IEnumerator>()
        .Field("group", &LayoutDeferredRebuild::group, ambrel::kFieldPrivate)
        .Field("state", &LayoutDeferredRebuild::state, ambrel::kFieldPrivate)
        .Constructor<&LayoutDeferredRebuild::Ctor>()
        .Method<&LayoutDeferredRebuild::MoveNext>("MoveNext", kVirtual)
        .Method<&LayoutDeferredRebuild::get_Current>("get_Current", kVirtual)
        .Method<&LayoutDeferredRebuild::Reset>("Reset", kVirtual);
}

// --- LinearLayoutGroup ---

void LinearLayoutGroup::Ctor()
{
    // The defaults are set before the base constructor runs, which is the order C# gives to field
    // initialisers.
    itemGap = 0.0f;
    expandChildWidths = true;
    expandChildHeights = true;
    sizeChildWidths = true;
    sizeChildHeights = true;
    LayoutGroupBase::Ctor();
}

float LinearLayoutGroup::MarginSum(int32_t axis)
{
    return static_cast<float>(axis == 0 ? innerMargin->get_horizontal() : innerMargin->get_vertical());
}

float LinearLayoutGroup::MarginStart(int32_t axis)
{
    return static_cast<float>(axis == 0 ? innerMargin->get_left() : innerMargin->get_top());
}

// Gathers the three sizes of one child for one axis. Measuring and placing both use it with the
// same flags, which keeps the sums and the later shares consistent.
LinearLayoutGroup::AxisSizes LinearLayoutGroup::ChildSizes(Ref<RectTransform> child, int32_t axis, bool sized,
                                                           bool expand)
{
    AxisSizes sizes{};
    if (sized)
    {
        sizes.minimum = LayoutQuery::MinimumSizeOf(child, axis);
        sizes.preferred = LayoutQuery::PreferredSizeOf(child, axis);
        sizes.flexible = LayoutQuery::FlexibleSizeOf(child, axis);
    }
    else
    {
        // A child that the group does not size counts with its present extent as both minimum and
        // preferred, so it can neither shrink nor grow through interpolation.
        sizes.minimum = sizes.preferred = child->get_sizeDelta().GetComponentAt(axis);
        sizes.flexible = 0.0f;
    }
    // Expansion raises a flexible size below 1 to 1 and leaves a larger one alone: 0 becomes 1, 3
    // stays 3. It also applies to children that are not sized; they get a wider slot but keep
    // their own extent.
    if (expand)
        sizes.flexible = Mathf::MaxFloat(sizes.flexible, 1.0f);
    return sizes;
}

// Sums the children along the group's direction, or takes the largest one across it. A row with
// margins of 5 and 5, a gap of 10 and minimum widths of 50 and 70 gives 10 + 60 + 80 - 10 = 140.
// Across the row, with vertical margins totalling 4 and minimum heights of 30 and 50, the result
// is 54.
void LinearLayoutGroup::MeasureAlongAxis(int32_t axis, bool isVertical)
{
    const float pad = MarginSum(axis);
    float minimum = pad;
    float preferred = pad;
    float flexible = 0.0f;
    // True when the axis lies across the group's direction: width in a vertical group, height in a
    // horizontal one.
    const bool cross = isVertical != (axis == 1);
    const bool sized = SizedOn(axis);
    const bool expand = ExpandOn(axis);
    const int32_t count = placedChildren->Count();
    for (int32_t i = 0; i < count; ++i)
    {
        const AxisSizes child = ChildSizes((*placedChildren)[i], axis, sized, expand);
        if (cross)
        {
            minimum = Mathf::MaxFloat(child.minimum + pad, minimum);
            preferred = Mathf::MaxFloat(child.preferred + pad, preferred);
            flexible = Mathf::MaxFloat(child.flexible, flexible);
        }
        else
        {
            minimum += child.minimum + itemGap;
            preferred += child.preferred + itemGap;
            flexible += child.flexible;
        }
    }
    // The loop adds a gap after each child, the last one included, so one is taken off. Without
    // children there is no gap to remove and the result is just the margins.
    if (!cross && count > 0)
    {
        minimum -= itemGap;
        preferred -= itemGap;
    }
    // Keeps preferred from falling below minimum: 140 and 120 are stored as 140 and 140.
    // PlaceAlongAxis divides by the difference and needs it not to be negative.
    preferred = Mathf::MaxFloat(minimum, preferred);
    StoreAxisSums(minimum, preferred, flexible, axis);
}

// Turns the stored sums and the real size into child positions. The sums for this axis must have
// been measured with the same child list and settings. Across the group's direction each child is
// placed on its own; along it, the children share the space and follow one another.
void LinearLayoutGroup::PlaceAlongAxis(int32_t axis, bool isVertical)
{
    const float size = OwnSize(axis);
    const bool cross = isVertical != (axis == 1);
    const bool sized = SizedOn(axis);
    const bool expand = ExpandOn(axis);
    const float anchor = AnchorFactor(axis);
    const int32_t count = placedChildren->Count();
    if (cross)
    {
        const float inner = size - MarginSum(axis);
        for (int32_t i = 0; i < count; ++i)
        {
            Ref<RectTransform> child = (*placedChildren)[i];
            const AxisSizes sizes = ChildSizes(child, axis, sized, expand);
            // The child gets the inner size, kept between its minimum and this upper limit. With a
            // size of 200, margins totalling 20, a minimum of 50 and a preferred size of 100, a
            // child without flexible size gets 100 and a flexible one gets 180. The minimum is
            // tested first, so a child with a minimum of 190 gets 190 and overflows.
            const float upper = sizes.flexible > 0.0f ? size : sizes.preferred;
            const float required = inner < sizes.minimum ? sizes.minimum : (inner > upper ? upper : inner);
            const float start = LeadingOffset(axis, required);
            // A child that is not sized keeps its extent and is aligned inside its slot: in a slot
            // of 180, a child of 100 with a factor of 0.5 moves in by 40.
            if (sized)
                PlaceChild(child, axis, start, required);
            else
                PlaceChild(child, axis, start + (required - child->get_sizeDelta().GetComponentAt(axis)) * anchor);
        }
        return;
    }
    float position = MarginStart(axis);
    const float sumMin = SumMinimum(axis);
    const float sumPref = SumPreferred(axis);
    const float sumFlex = SumFlexible(axis);
    // With nothing flexible and space left over, the whole block of children is aligned as one.
    // sumPref already contains the margins and LeadingOffset adds them again, so they are taken
    // off first.
    if (sumFlex == 0.0f && sumPref < size)
        position = LeadingOffset(axis, sumPref - MarginSum(axis));
    float t = 0.0f;
    // t tells how far the children get from minimum to preferred. A size of 250 between sums of
    // 200 and 300 gives 0.5, so a child with 50 and 80 gets 65. Below the minimum sum t is 0 and
    // the children overflow. Equal sums are skipped, as they would divide by zero.
    if (sumMin != sumPref)
        t = Mathf::ClampUnit((size - sumMin) / (sumPref - sumMin));
    float extra = 0.0f;
    // Space beyond the preferred sum is shared by flexible weight. A size of 400 with a preferred
    // sum of 300 and a flexible sum of 4 gives 25 per unit, so a child with flexible size 2 gets
    // 50 more. The test on sumFlex also keeps the divisor above zero.
    if (size > sumPref && sumFlex > 0.0f)
        extra = (size - sumPref) / sumFlex;
    for (int32_t i = 0; i < count; ++i)
    {
        Ref<RectTransform> child = (*placedChildren)[i];
        const AxisSizes sizes = ChildSizes(child, axis, sized, expand);
        const float childSize = sizes.minimum + (sizes.preferred - sizes.minimum) * t + sizes.flexible * extra;
        if (sized)
            PlaceChild(child, axis, position, childSize);
        else
            PlaceChild(child, axis, position + (childSize - child->get_sizeDelta().GetComponentAt(axis)) * anchor);
        // Advances by the computed slot and not by the child's real extent, so children that are
        // not sized still keep to the shared spacing.
        position += childSize + itemGap;
    }
}

void LinearLayoutGroup::DescribeClass(ambrel::ClassBuilder<LinearLayoutGroup>& c)
{
    c.Parent<LayoutGroupBase>()
        .Flags(ambrel::kTypeAttrAbstract)
        .Field("itemGap", &LinearLayoutGroup::itemGap, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("expandChildWidths", &LinearLayoutGroup::expandChildWidths, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("expandChildHeights", &LinearLayoutGroup::expandChildHeights, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("sizeChildWidths", &LinearLayoutGroup::sizeChildWidths, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("sizeChildHeights", &LinearLayoutGroup::sizeChildHeights, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Constructor<&LinearLayoutGroup::Ctor>()
        .Method<&LinearLayoutGroup::get_ItemGap>("get_ItemGap")
        .Method<&LinearLayoutGroup::set_ItemGap>("set_ItemGap")
        .Method<&LinearLayoutGroup::get_ExpandChildWidths>("get_ExpandChildWidths")
        .Method<&LinearLayoutGroup::set_ExpandChildWidths>("set_ExpandChildWidths")
        .Method<&LinearLayoutGroup::get_ExpandChildHeights>("get_ExpandChildHeights")
        .Method<&LinearLayoutGroup::set_ExpandChildHeights>("set_ExpandChildHeights")
        .Method<&LinearLayoutGroup::get_SizeChildWidths>("get_SizeChildWidths")
        .Method<&LinearLayoutGroup::set_SizeChildWidths>("set_SizeChildWidths")
        .Method<&LinearLayoutGroup::get_SizeChildHeights>("get_SizeChildHeights")
        .Method<&LinearLayoutGroup::set_SizeChildHeights>("set_SizeChildHeights")
        .Method<&LinearLayoutGroup::MeasureAlongAxis>("MeasureAlongAxis")
        .Method<&LinearLayoutGroup::PlaceAlongAxis>("PlaceAlongAxis");
}

void HorizontalLayoutGroup::MeasureHorizontal()
{
    // The base call fills placedChildren, which MeasureAlongAxis reads; in the other order the
    // sums would describe the previous child list.
    LayoutGroupBase::MeasureHorizontal();
    MeasureAlongAxis(0, false);
}

void HorizontalLayoutGroup::DescribeClass(ambrel::ClassBuilder<HorizontalLayoutGroup>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<LinearLayoutGroup>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Layout/Horizontal Layout Group", 150>)
        .Constructor<&HorizontalLayoutGroup::Ctor>()
        .Method<&HorizontalLayoutGroup::MeasureHorizontal>("MeasureHorizontal", kVirtual)
        .Method<&HorizontalLayoutGroup::MeasureVertical>("MeasureVertical", kVirtual)
        .Method<&HorizontalLayoutGroup::ArrangeHorizontal>("ArrangeHorizontal", kVirtual)
        .Method<&HorizontalLayoutGroup::ArrangeVertical>("ArrangeVertical", kVirtual);
}

void VerticalLayoutGroup::MeasureHorizontal()
{
    LayoutGroupBase::MeasureHorizontal();
    // In a vertical group width is the cross axis, so this yields the widest child plus margins
    // and not a sum.
    MeasureAlongAxis(0, true);
}

void VerticalLayoutGroup::DescribeClass(ambrel::ClassBuilder<VerticalLayoutGroup>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<LinearLayoutGroup>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Layout/Vertical Layout Group">)
        .Constructor<&VerticalLayoutGroup::Ctor>()
        .Method<&VerticalLayoutGroup::MeasureHorizontal>("MeasureHorizontal", kVirtual)
        .Method<&VerticalLayoutGroup::MeasureVertical>("MeasureVertical", kVirtual)
        .Method<&VerticalLayoutGroup::ArrangeHorizontal>("ArrangeHorizontal", kVirtual)
        .Method<&VerticalLayoutGroup::ArrangeVertical>("ArrangeVertical", kVirtual);
}

// --- GridLayoutGroup ---

void GridLayoutGroup::Ctor()
{
    firstCorner = GridStartCorner::TopLeft;
    fillOrder = GridFillOrder::RowsFirst;
    cellExtent = Vector2(100.0f, 100.0f);
    cellGap = Vector2(0.0f, 0.0f);
    constraintKind = GridConstraint::Free;
    constraintValue = 2;
    LayoutGroupBase::Ctor();
}

void GridLayoutGroup::set_ConstraintValue(int32_t value)
{
    // Values below 1 are stored as 1, so a constrained grid asks for at least one column or row.
    SetProperty(constraintValue, value < 1 ? 1 : value);
}

namespace
{
// ceiling(n / d - 0.001): an exact division does not round up.
int32_t GridLinesFor(int32_t n, int32_t perLine)
{
    return Mathf::CeilToInt(static_cast<float>(n) / static_cast<float>(perLine) - 0.001f);
}
} // namespace

int32_t GridLayoutGroup::CellsThatFit(int32_t axis, float room)
{
    const float step = cellExtent.GetComponentAt(axis) + cellGap.GetComponentAt(axis);
    // A step of zero or less would make the division meaningless. The largest integer stands for
    // no limit, so all the cells go on one line.
    if (step <= 0.0f)
        return std::numeric_limits<int32_t>::max();
    // One gap is added to the room because the last cell has none after it. Cells of 100 with a
    // gap of 10 in a room of 320 give 330 / 110 = 3, where 320 / 110 would give only 2. The 0.001
    // absorbs rounding error, and the lower limit of 1 keeps a cell even if it does not fit and
    // makes the result usable as a divisor.
    return Mathf::MaxInt(1, Mathf::FloorToInt((room + cellGap.GetComponentAt(axis) + 0.001f) / step));
}

void GridLayoutGroup::MeasureHorizontal()
{
    LayoutGroupBase::MeasureHorizontal();
    const int32_t n = placedChildren->Count();
    int32_t minColumns = 1;
    int32_t preferredColumns = 1;
    switch (constraintKind)
    {
    case GridConstraint::ColumnCount:
        minColumns = preferredColumns = ConstraintCount();
        break;
    case GridConstraint::RowCount:
        minColumns = preferredColumns = GridLinesFor(n, ConstraintCount());
        break;
    default:
        // An unconstrained grid can shrink to one column but prefers to be roughly square: 10
        // cells give ceiling(3.16) = 4 columns.
        minColumns = 1;
        preferredColumns = Mathf::CeilToInt(Mathf::Sqrt(static_cast<float>(n)));
        break;
    }
    const float pad = static_cast<float>(innerMargin->get_horizontal());
    const float step = cellExtent.x + cellGap.x;
    // A column count times the step holds one gap too many, so one is subtracted: 3 columns of 100
    // with a gap of 10 need 330 - 10 = 320, plus margins.
    StoreAxisSums(pad + static_cast<float>(minColumns) * step - cellGap.x,
                  pad + static_cast<float>(preferredColumns) * step - cellGap.x, -1.0f, 0);
}

void GridLayoutGroup::MeasureVertical()
{
    const int32_t n = placedChildren->Count();
    int32_t rows = 0;
    switch (constraintKind)
    {
    case GridConstraint::ColumnCount:
        rows = GridLinesFor(n, ConstraintCount());
        break;
    case GridConstraint::RowCount:
        rows = ConstraintCount();
        break;
    default:
    {
        // The rows of an unconstrained grid depend on its real width, so the width must be
        // arranged before this runs. With 10 cells of 100, a gap of 10 and a width of 340 less
        // margins of 20, 3 columns fit and 4 rows are needed.
        const int32_t columns = CellsThatFit(0, OwnSize(0) - static_cast<float>(innerMargin->get_horizontal()));
        rows = Mathf::CeilToInt(static_cast<float>(n) / static_cast<float>(columns));
        break;
    }
    }
    const float size = static_cast<float>(innerMargin->get_vertical()) +
                       static_cast<float>(rows) * (cellExtent.y + cellGap.y) - cellGap.y;
    // Minimum and preferred are the same, since the number of rows is already settled by this
    // point.
    StoreAxisSums(size, size, -1.0f, 1);
}

// The call for axis 0 only prepares anchors and sizes. Positions on both axes are written in the
// call for axis 1, because an unconstrained grid needs its final width and height to know its
// columns and rows.
void GridLayoutGroup::PlaceCells(int32_t axis)
{
    const int32_t n = placedChildren->Count();
    if (axis == 0)
    {
        for (int32_t i = 0; i < n; ++i)
        {
            Ref<RectTransform> child = (*placedChildren)[i];
            // Both anchors are put on the parent's top left corner. With the anchors at one point,
            // sizeDelta is the size itself, so the assignment below gives the child exactly the
            // cell size.
            child->set_anchorMin(Vector2(0.0f, 1.0f));
            child->set_anchorMax(Vector2(0.0f, 1.0f));
            child->set_sizeDelta(cellExtent);
        }
        return;
    }
    int32_t cx = 1;
    int32_t cy = 1;
    switch (constraintKind)
    {
    case GridConstraint::ColumnCount:
        cx = ConstraintCount();
        cy = GridLinesFor(n, cx);
        break;
    case GridConstraint::RowCount:
        cy = ConstraintCount();
        cx = GridLinesFor(n, cy);
        break;
    default:
        cx = CellsThatFit(0, OwnSize(0) - static_cast<float>(innerMargin->get_horizontal()));
        cy = CellsThatFit(1, OwnSize(1) - static_cast<float>(innerMargin->get_vertical()));
        break;
    }
    // The corner's number holds two choices: the remainder by 2 mirrors the columns and the
    // quotient by 2 mirrors the rows. A value of 2 gives 0 and 1, so only the rows are mirrored.
    const int32_t cornerValue = static_cast<int32_t>(firstCorner);
    const int32_t columnSide = cornerValue % 2;
    const int32_t rowSide = cornerValue / 2;
    int32_t perLine = 0;
    int32_t ax = 0;
    int32_t ay = 0;
    if (fillOrder == GridFillOrder::RowsFirst)
    {
        // perLine keeps the full line length for indexing, while ax and ay are cut down to the
        // cells in use so that alignment sees the real block. With room for 5 columns and only 3
        // cells, ax is 3 and ay is 1.
        perLine = cx;
        ax = Mathf::ClampInt(cx, 1, n);
        ay = Mathf::ClampInt(cy, 1, Mathf::CeilToInt(static_cast<float>(n) / static_cast<float>(cx)));
    }
    else
    {
        // The same with the roles swapped: columns are filled from the line length cy, and ax
        // counts the columns that this takes.
        perLine = cy;
        ay = Mathf::ClampInt(cy, 1, n);
        ax = Mathf::ClampInt(cx, 1, Mathf::CeilToInt(static_cast<float>(n) / static_cast<float>(cy)));
    }
    // A line of cells has one gap fewer than it has cells: 3 cells of 100 with a gap of 10 take
    // 300 + 20 = 320. Margins are left out, as LeadingOffset adds them.
    const float requiredX = static_cast<float>(ax) * cellExtent.x + static_cast<float>(ax - 1) * cellGap.x;
    const float requiredY = static_cast<float>(ay) * cellExtent.y + static_cast<float>(ay - 1) * cellGap.y;
    const float startX = LeadingOffset(0, requiredX);
    const float startY = LeadingOffset(1, requiredY);
    for (int32_t i = 0; i < n; ++i)
    {
        int32_t column = 0;
        int32_t row = 0;
        // With 3 cells per line, index 5 becomes column 2, row 1 when rows fill first, and column
        // 1, row 2 when columns do.
        if (fillOrder == GridFillOrder::RowsFirst)
        {
            column = i % perLine;
            row = i / perLine;
        }
        else
        {
            column = i / perLine;
            row = i % perLine;
        }
        // Mirrors within the columns in use and not within perLine, so no index goes below 0. With
        // 3 columns, column 0 becomes 2, and a last line that is not full starts from the right.
        if (columnSide == 1)
            column = ax - 1 - column;
        if (rowSide == 1)
            row = ay - 1 - row;
        Ref<RectTransform> child = (*placedChildren)[i];
        PlaceChild(child, 0, startX + (cellExtent.x + cellGap.x) * static_cast<float>(column), cellExtent.x);
        PlaceChild(child, 1, startY + (cellExtent.y + cellGap.y) * static_cast<float>(row), cellExtent.y);
    }
}

void GridLayoutGroup::DescribeClass(ambrel::ClassBuilder<GridLayoutGroup>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    c.Parent<LayoutGroupBase>()
        .AttributeWith<ComponentMenuPath>(NewComponentMenuPath<"Layout/Grid Layout Group", 152>)
        .Field("firstCorner", &GridLayoutGroup::firstCorner, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("fillOrder", &GridLayoutGroup::fillOrder, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("cellExtent", &GridLayoutGroup::cellExtent, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("cellGap", &GridLayoutGroup::cellGap, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("constraintKind", &GridLayoutGroup::constraintKind, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Field("constraintValue", &GridLayoutGroup::constraintValue, ambrel::kFieldFamily)
        .FieldAttribute<SerializeField>()
        .Constructor<&GridLayoutGroup::Ctor>()
        .Method<&GridLayoutGroup::get_FirstCorner>("get_FirstCorner")
        .Method<&GridLayoutGroup::set_FirstCorner>("set_FirstCorner")
        .Method<&GridLayoutGroup::get_FillOrder>("get_FillOrder")
        .Method<&GridLayoutGroup::set_FillOrder>("set_FillOrder")
        .Method<&GridLayoutGroup::get_CellExtent>("get_CellExtent")
        .Method<&GridLayoutGroup::set_CellExtent>("set_CellExtent")
        .Method<&GridLayoutGroup::get_CellGap>("get_CellGap")
        .Method<&GridLayoutGroup::set_CellGap>("set_CellGap")
        .Method<&GridLayoutGroup::get_ConstraintKind>("get_ConstraintKind")
        .Method<&GridLayoutGroup::set_ConstraintKind>("set_ConstraintKind")
        .Method<&GridLayoutGroup::get_ConstraintValue>("get_ConstraintValue")
        .Method<&GridLayoutGroup::set_ConstraintValue>("set_ConstraintValue")
        .Method<&GridLayoutGroup::MeasureHorizontal>("MeasureHorizontal", kVirtual)
        .Method<&GridLayoutGroup::MeasureVertical>("MeasureVertical", kVirtual)
        .Method<&GridLayoutGroup::ArrangeHorizontal>("ArrangeHorizontal", kVirtual)
        .Method<&GridLayoutGroup::ArrangeVertical>("ArrangeVertical", kVirtual);
}

// Registers the enums first and then the classes, with the group bases ahead of the groups derived
// from them and the outer class ahead of its nested DeferredRebuild. Keep that order when adding a
// type.
void DescribeLayoutGroupClasses(ambrel::ImageBuilder& image)
{
    image.Add<GridStartCorner>("VeltoEngine.UI", "GridStartCorner",
                               [](ambrel::ClassBuilder<GridStartCorner>& c)
                               {
                                   c.EnumValue("TopLeft", GridStartCorner::TopLeft)
                                       .EnumValue("TopRight", GridStartCorner::TopRight)
                                       .EnumValue("BottomLeft", GridStartCorner::BottomLeft)
                                       .EnumValue("BottomRight", GridStartCorner::BottomRight);
                               });
    image.Add<GridFillOrder>(
        "VeltoEngine.UI", "GridFillOrder",
        [](ambrel::ClassBuilder<GridFillOrder>& c)
        { c.EnumValue("RowsFirst", GridFillOrder::RowsFirst).EnumValue("ColumnsFirst", GridFillOrder::ColumnsFirst); });
    image.Add<GridConstraint>("VeltoEngine.UI", "GridConstraint",
                              [](ambrel::ClassBuilder<GridConstraint>& c)
                              {
                                  c.EnumValue("Free", GridConstraint::Free)
                                      .EnumValue("ColumnCount", GridConstraint::ColumnCount)
                                      .EnumValue("RowCount", GridConstraint::RowCount);
                              });
    image.Add<LayoutElement>("VeltoEngine.UI", "LayoutElement");
    image.Add<LayoutGroupBase>("VeltoEngine.UI", "LayoutGroupBase");
    image.Add<LayoutDeferredRebuild>("VeltoEngine.UI", "LayoutGroupBase/DeferredRebuild");
    image.Add<LinearLayoutGroup>("VeltoEngine.UI", "LinearLayoutGroup");
    image.Add<HorizontalLayoutGroup>("VeltoEngine.UI", "HorizontalLayoutGroup");
    image.Add<VerticalLayoutGroup>("VeltoEngine.UI", "VerticalLayoutGroup");
    image.Add<GridLayoutGroup>("VeltoEngine.UI", "GridLayoutGroup");
}
} // namespace VeltoEngine::UI
