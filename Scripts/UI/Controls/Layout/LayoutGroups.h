#pragma once
// The layout components that size and place rectangles in the layout passes:
// VeltoEngine.UI.LayoutElement overrides the sizes the other components of
// its object report, or takes the object out of its parent's layout;
// LayoutGroupBase collects a rectangle's children and turns the inner margin
// and the child anchor into offsets; the linear groups (HorizontalLayoutGroup,
// VerticalLayoutGroup) line the children up along one axis and
// GridLayoutGroup places them in equal cells. Measure calls run before
// arrange calls, horizontal before vertical (LayoutRebuildRequest). Main
// thread only.
#include <cstdint>
#include <type_traits>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/Controls/LayoutInterfaces.h"
#include "Scripts/UI/Controls/PropertySetter.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/VeltoEngine/RectOffset.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine::UI
{
class LayoutElement : public UIComponentBase, public ILayoutSizeSource, public ILayoutOptOut
{
public:
    bool get_excludeFromLayout() { return excludeFromLayout; }
    void set_excludeFromLayout(bool value);
    float get_widthMinimum() { return widthMinimum; }
    void set_widthMinimum(float value);
    float get_heightMinimum() { return heightMinimum; }
    void set_heightMinimum(float value);
    float get_widthPreferred() { return widthPreferred; }
    void set_widthPreferred(float value);
    float get_heightPreferred() { return heightPreferred; }
    void set_heightPreferred(float value);
    float get_widthFlexible() { return widthFlexible; }
    void set_widthFlexible(float value);
    float get_heightFlexible() { return heightFlexible; }
    void set_heightFlexible(float value);

    void MeasureHorizontal() override {}
    void MeasureVertical() override {}
    float WidthMinimum() override { return widthMinimum; }
    float WidthPreferred() override { return widthPreferred; }
    float WidthFlexible() override { return widthFlexible; }
    float HeightMinimum() override { return heightMinimum; }
    float HeightPreferred() override { return heightPreferred; }
    float HeightFlexible() override { return heightFlexible; }
    // Above the groups' 0: an element's values win on the same object.
    int32_t SizePriority() override { return 1; }
    bool ExcludedFromLayout() override { return excludeFromLayout; }

    void OnEnable() override { MarkDirty(); }
    void OnDisable() override { MarkDirty(); }
    void OnBeforeTransformParentChanged() override { MarkDirty(); }
    void OnTransformParentChanged() override { MarkDirty(); }
    void OnDidApplyAnimationProperties() override { MarkDirty(); }

    // Negative sizes offer no value.
    bool excludeFromLayout = false;
    float widthMinimum = -1.0f;
    float heightMinimum = -1.0f;
    float widthPreferred = -1.0f;
    float heightPreferred = -1.0f;
    float widthFlexible = -1.0f;
    float heightFlexible = -1.0f;

    static void DescribeClass(ambrel::ClassBuilder<LayoutElement>& c);

private:
    template <typename T>
    void Assign(T& stored, T value)
    {
        if (PropertySetter::SetStruct(stored, value))
            MarkDirty();
    }
    void MarkDirty();
};

class LayoutGroupBase : public UIComponentBase, public ILayoutSizeSource, public ILayoutContainer
{
public:
    using RectList = System::Collections::Generic::List<RectTransform>;

    void Ctor();

    Ref<RectOffset> get_innerMargin() { return innerMargin; }
    void set_innerMargin(Ref<RectOffset> value);
    int32_t get_childAnchor() { return childAnchor; }
    void set_childAnchor(int32_t value) { SetProperty(childAnchor, value); }
    Ref<RectTransform> get_rectTransform();
    Ref<RectList> get_placedChildren() { return placedChildren; }

    // Collects the children to lay out; subclasses call it first.
    void MeasureHorizontal() override;
    float WidthMinimum() override { return sumMinimum.x; }
    float WidthPreferred() override { return sumPreferred.x; }
    float WidthFlexible() override { return sumFlexible.x; }
    float HeightMinimum() override { return sumMinimum.y; }
    float HeightPreferred() override { return sumPreferred.y; }
    float HeightFlexible() override { return sumFlexible.y; }
    int32_t SizePriority() override { return 0; }

    float SumMinimum(int32_t axis) { return sumMinimum.GetComponentAt(axis); }
    float SumPreferred(int32_t axis) { return sumPreferred.GetComponentAt(axis); }
    float SumFlexible(int32_t axis) { return sumFlexible.GetComponentAt(axis); }
    void StoreAxisSums(float minimum, float preferred, float flexible, int32_t axis);
    // 0, 0.5 or 1: where the children sit in the spare room on the axis.
    float AnchorFactor(int32_t axis);
    // Where the children's block starts on the axis, given the room it needs
    // without the margin; negative when it does not fit.
    float LeadingOffset(int32_t axis, float required);
    // Inset from the parent's left edge (axis 0) or top edge (axis 1); the
    // child's size on the axis is kept without a size.
    void PlaceChild(Ref<RectTransform> child, int32_t axis, float position);
    void PlaceChild(Ref<RectTransform> child, int32_t axis, float position, float size);
    bool IsOutermostGroup();
    // The group's rectangle size on the axis.
    float OwnSize(int32_t axis);

    void OnEnable() override { MarkDirty(); }
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override { MarkDirty(); }
    void OnTransformChildrenChanged() { MarkDirty(); }
    void OnRectTransformDimensionsChange() override;

    void MarkDirty();
    void RequestRebuildNow();

    Ref<RectOffset> innerMargin;
    int32_t childAnchor = 0;
    Ref<RectTransform> cachedRect;
    Vector2 sumMinimum{0.0f, 0.0f};
    Vector2 sumPreferred{0.0f, 0.0f};
    Vector2 sumFlexible{0.0f, 0.0f};
    Ref<RectList> placedChildren;

    static void DescribeClass(ambrel::ClassBuilder<LayoutGroupBase>& c);

protected:
    template <typename T>
    void SetProperty(T& stored, T value)
    {
        if constexpr (std::is_same_v<T, Vector2>)
        {
            // Exact per component, without boxing for the object equality.
            if (stored.x == value.x && stored.y == value.y)
                return;
            stored = value;
            MarkDirty();
        }
        else if (PropertySetter::SetStruct(stored, value))
        {
            MarkDirty();
        }
    }
};

// Waits one frame, then asks for the group's layout rebuild: a change during
// the layout run must not join the run that is walking the sets.
class LayoutDeferredRebuild : public System::Object, public System::Collections::IEnumerator
{
public:
    void Ctor(Ref<LayoutGroupBase> owner) { group = owner; }
    bool MoveNext() override;
    Ref<System::Object> get_Current() override { return nullptr; }
    void Reset() override;

    Ref<LayoutGroupBase> group;
    int32_t state = 0;

    static void DescribeClass(ambrel::ClassBuilder<LayoutDeferredRebuild>& c);
};

class LinearLayoutGroup : public LayoutGroupBase
{
public:
    struct AxisSizes
    {
        float minimum;
        float preferred;
        float flexible;
    };

    void Ctor();

    float get_ItemGap() { return itemGap; }
    void set_ItemGap(float value) { SetProperty(itemGap, value); }
    bool get_ExpandChildWidths() { return expandChildWidths; }
    void set_ExpandChildWidths(bool value) { SetProperty(expandChildWidths, value); }
    bool get_ExpandChildHeights() { return expandChildHeights; }
    void set_ExpandChildHeights(bool value) { SetProperty(expandChildHeights, value); }
    bool get_SizeChildWidths() { return sizeChildWidths; }
    void set_SizeChildWidths(bool value) { SetProperty(sizeChildWidths, value); }
    bool get_SizeChildHeights() { return sizeChildHeights; }
    void set_SizeChildHeights(bool value) { SetProperty(sizeChildHeights, value); }

    static AxisSizes ChildSizes(Ref<RectTransform> child, int32_t axis, bool sized, bool expand);
    void MeasureAlongAxis(int32_t axis, bool isVertical);
    void PlaceAlongAxis(int32_t axis, bool isVertical);

    float itemGap = 0.0f;
    bool expandChildWidths = true;
    bool expandChildHeights = true;
    bool sizeChildWidths = true;
    bool sizeChildHeights = true;

    static void DescribeClass(ambrel::ClassBuilder<LinearLayoutGroup>& c);

private:
    bool SizedOn(int32_t axis) { return axis == 0 ? sizeChildWidths : sizeChildHeights; }
    bool ExpandOn(int32_t axis) { return axis == 0 ? expandChildWidths : expandChildHeights; }
    float MarginSum(int32_t axis);
    float MarginStart(int32_t axis);
};

class HorizontalLayoutGroup : public LinearLayoutGroup
{
public:
    void Ctor() { LinearLayoutGroup::Ctor(); }
    void MeasureHorizontal() override;
    void MeasureVertical() override { MeasureAlongAxis(1, false); }
    void ArrangeHorizontal() override { PlaceAlongAxis(0, false); }
    void ArrangeVertical() override { PlaceAlongAxis(1, false); }

    static void DescribeClass(ambrel::ClassBuilder<HorizontalLayoutGroup>& c);
};

class VerticalLayoutGroup : public LinearLayoutGroup
{
public:
    void Ctor() { LinearLayoutGroup::Ctor(); }
    void MeasureHorizontal() override;
    void MeasureVertical() override { MeasureAlongAxis(1, true); }
    void ArrangeHorizontal() override { PlaceAlongAxis(0, true); }
    void ArrangeVertical() override { PlaceAlongAxis(1, true); }

    static void DescribeClass(ambrel::ClassBuilder<VerticalLayoutGroup>& c);
};

enum class GridStartCorner : int32_t
{
    TopLeft = 0,
    TopRight = 1,
    BottomLeft = 2,
    BottomRight = 3,
};

enum class GridFillOrder : int32_t
{
    RowsFirst = 0,
    ColumnsFirst = 1,
};

enum class GridConstraint : int32_t
{
    Free = 0,
    ColumnCount = 1,
    RowCount = 2,
};

class GridLayoutGroup : public LayoutGroupBase
{
public:
    void Ctor();

    GridStartCorner get_FirstCorner() { return firstCorner; }
    void set_FirstCorner(GridStartCorner value) { SetProperty(firstCorner, value); }
    GridFillOrder get_FillOrder() { return fillOrder; }
    void set_FillOrder(GridFillOrder value) { SetProperty(fillOrder, value); }
    Vector2 get_CellExtent() { return cellExtent; }
    void set_CellExtent(Vector2 value) { SetProperty(cellExtent, value); }
    Vector2 get_CellGap() { return cellGap; }
    void set_CellGap(Vector2 value) { SetProperty(cellGap, value); }
    GridConstraint get_ConstraintKind() { return constraintKind; }
    void set_ConstraintKind(GridConstraint value) { SetProperty(constraintKind, value); }
    int32_t get_ConstraintValue() { return constraintValue; }
    // Raised to at least 1.
    void set_ConstraintValue(int32_t value);

    void MeasureHorizontal() override;
    void MeasureVertical() override;
    void ArrangeHorizontal() override { PlaceCells(0); }
    void ArrangeVertical() override { PlaceCells(1); }
    void PlaceCells(int32_t axis);

    GridStartCorner firstCorner = GridStartCorner::TopLeft;
    GridFillOrder fillOrder = GridFillOrder::RowsFirst;
    Vector2 cellExtent{100.0f, 100.0f};
    Vector2 cellGap{0.0f, 0.0f};
    GridConstraint constraintKind = GridConstraint::Free;
    int32_t constraintValue = 2;

    static void DescribeClass(ambrel::ClassBuilder<GridLayoutGroup>& c);

private:
    // The stored count, at least 1 also when loaded data holds less.
    int32_t ConstraintCount() { return constraintValue < 1 ? 1 : constraintValue; }
    // Cells that fit on the axis in the given room; unlimited when a cell
    // plus its gap takes no room.
    int32_t CellsThatFit(int32_t axis, float room);
};

void DescribeLayoutGroupClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
