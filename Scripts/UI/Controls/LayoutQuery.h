#pragma once
// VeltoEngine.UI.LayoutQuery: how big a rectangle wants to be, from every
// layout size source on its game object. Several components may offer a
// value for one size (a text, a layout group, a layout element): the highest
// priority wins, and among equal priorities the largest value. The queries
// read stored values only; the layout passes measured them before. The
// component list is pooled and the selectors are made once, so a query
// allocates nothing in a steady state.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Delegate.h"
#include "Scripts/UI/Controls/LayoutInterfaces.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine::UI
{
class LayoutQuery : public System::Object
{
public:
    using Selector = System::Func<float, Ref<ILayoutSizeSource>>;

    struct StaticFields
    {
        Ref<Selector> minWidth;
        Ref<Selector> preferredWidth;
        Ref<Selector> flexibleWidth;
        Ref<Selector> minHeight;
        Ref<Selector> preferredHeight;
        Ref<Selector> flexibleHeight;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    // Axis 0 horizontal, 1 vertical.
    static float MinimumSizeOf(Ref<RectTransform> rect, int32_t axis);
    static float PreferredSizeOf(Ref<RectTransform> rect, int32_t axis);
    static float FlexibleSizeOf(Ref<RectTransform> rect, int32_t axis);
    static float MinimumWidthOf(Ref<RectTransform> rect);
    // Never below the minimum width, which may come from another source.
    static float PreferredWidthOf(Ref<RectTransform> rect);
    static float FlexibleWidthOf(Ref<RectTransform> rect);
    static float MinimumHeightOf(Ref<RectTransform> rect);
    static float PreferredHeightOf(Ref<RectTransform> rect);
    static float FlexibleHeightOf(Ref<RectTransform> rect);

    // 0 (not the default) for a missing rectangle.
    static float ResolveLayoutValue(Ref<RectTransform> rect, Ref<Selector> selector, float defaultValue);
    static float ResolveLayoutValueWithSource(Ref<RectTransform> rect, Ref<Selector> selector, float defaultValue,
                                              Ref<ILayoutSizeSource>& source);

    static void DescribeClass(ambrel::ClassBuilder<LayoutQuery>& c);
};

// A component that is a behaviour counts only while active and enabled.
bool LayoutComponentTakesPart(Ref<Component> component);
} // namespace VeltoEngine::UI
