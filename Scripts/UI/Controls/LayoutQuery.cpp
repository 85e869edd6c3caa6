/*
 * Answers size questions about one rectangle by polling the layout size sources on it and reducing
 * their offers to one number. The axis methods choose a width or height method, which passes a
 * selector and a default of 0 to ResolveLayoutValue, and the loop in ResolveLayoutValueWithSource
 * does the reduction. Preferred sizes take two such lookups and keep the larger result. The
 * selectors live in the class statics and have to be set by StaticConstructor before the first
 * query.
 */
#include "Scripts/UI/Controls/LayoutQuery.h"

#include <limits>

#include "Scripts/UI/Controls/RecyclePool.h"
#include "Scripts/VeltoEngine/Behaviour.h"

namespace VeltoEngine::UI
{
// As gives null for a component that is not a behaviour, and such a component has no enabled state
// to test, so it takes part. LayoutRebuildRequest filters with this same test, so the components
// it measures are the ones queried here.
bool LayoutComponentTakesPart(Ref<Component> component)
{
    Ref<Behaviour> behaviour = As<Behaviour>(component);
    return behaviour.GetObject() == nullptr || behaviour->get_isActiveAndEnabled();
}

// Each selector reads one property of a source, so a single resolving loop serves all six sizes.
// They call only the getters, never MeasureHorizontal or MeasureVertical, so a query made before
// measuring sees whatever the source held earlier.
void LayoutQuery::StaticConstructor()
{
    s_Statics.minWidth = Selector::FromLambda([](Ref<ILayoutSizeSource> e) { return e->WidthMinimum(); });
    s_Statics.preferredWidth = Selector::FromLambda([](Ref<ILayoutSizeSource> e) { return e->WidthPreferred(); });
    s_Statics.flexibleWidth = Selector::FromLambda([](Ref<ILayoutSizeSource> e) { return e->WidthFlexible(); });
    s_Statics.minHeight = Selector::FromLambda([](Ref<ILayoutSizeSource> e) { return e->HeightMinimum(); });
    s_Statics.preferredHeight = Selector::FromLambda([](Ref<ILayoutSizeSource> e) { return e->HeightPreferred(); });
    s_Statics.flexibleHeight = Selector::FromLambda([](Ref<ILayoutSizeSource> e) { return e->HeightFlexible(); });
}

// Axis 0 means width and any other value means height; nothing checks the range.
float LayoutQuery::MinimumSizeOf(Ref<RectTransform> rect, int32_t axis)
{
    return axis == 0 ? MinimumWidthOf(rect) : MinimumHeightOf(rect);
}

float LayoutQuery::PreferredSizeOf(Ref<RectTransform> rect, int32_t axis)
{
    return axis == 0 ? PreferredWidthOf(rect) : PreferredHeightOf(rect);
}

float LayoutQuery::FlexibleSizeOf(Ref<RectTransform> rect, int32_t axis)
{
    return axis == 0 ? FlexibleWidthOf(rect) : FlexibleHeightOf(rect);
}

float LayoutQuery::MinimumWidthOf(Ref<RectTransform> rect)
{
    return ResolveLayoutValue(rect, Statics<LayoutQuery>().minWidth, 0.0f);
}

float LayoutQuery::PreferredWidthOf(Ref<RectTransform> rect)
{
    const StaticFields& statics = Statics<LayoutQuery>();
    // The two lookups are independent, so different components may win them. If a layout element
    // offers a minimum of 120 and a text prefers 80, the result is 120.
    const float minimum = ResolveLayoutValue(rect, statics.minWidth, 0.0f);
    const float preferred = ResolveLayoutValue(rect, statics.preferredWidth, 0.0f);
    return minimum > preferred ? minimum : preferred;
}

float LayoutQuery::FlexibleWidthOf(Ref<RectTransform> rect)
{
    return ResolveLayoutValue(rect, Statics<LayoutQuery>().flexibleWidth, 0.0f);
}

float LayoutQuery::MinimumHeightOf(Ref<RectTransform> rect)
{
    return ResolveLayoutValue(rect, Statics<LayoutQuery>().minHeight, 0.0f);
}

float LayoutQuery::PreferredHeightOf(Ref<RectTransform> rect)
{
    const StaticFields& statics = Statics<LayoutQuery>();
    // As for the width: a minimum of 30 and a preferred height of 24 give 30. When no source
    // offers a preferred height, that lookup yields 0 and the minimum decides.
    const float minimum = ResolveLayoutValue(rect, statics.minHeight, 0.0f);
    const float preferred = ResolveLayoutValue(rect, statics.preferredHeight, 0.0f);
    return minimum > preferred ? minimum : preferred;
}

float LayoutQuery::FlexibleHeightOf(Ref<RectTransform> rect)
{
    return ResolveLayoutValue(rect, Statics<LayoutQuery>().flexibleHeight, 0.0f);
}

// For callers that need only the number; the winning source goes into a local and is dropped.
float LayoutQuery::ResolveLayoutValue(Ref<RectTransform> rect, Ref<Selector> selector, float defaultValue)
{
    Ref<ILayoutSizeSource> source;
    return ResolveLayoutValueWithSource(rect, selector, defaultValue, source);
}

float LayoutQuery::ResolveLayoutValueWithSource(Ref<RectTransform> rect, Ref<Selector> selector, float defaultValue,
                                                Ref<ILayoutSizeSource>& source)
{
    // Cleared first, so the caller gets null when the rectangle is missing or no source makes an
    // offer, not what its variable held before.
    source = nullptr;
    if (VeltoEngine::Object::AreEqual(Ref<VeltoEngine::Object>(rect), nullptr))
        return 0.0f;
    float value = defaultValue;
    // Starting at the lowest integer lets negative priorities win too. The first accepted offer
    // above it replaces the default even when it is smaller: with a default of 10 and one offer of
    // 4 the result is 4.
    int32_t best = std::numeric_limits<int32_t>::min();
    Ref<System::Collections::Generic::List<Component>> components = ListRecycler<Component>::Acquire();
    rect->GetComponentsIntoList(TypeOf<ILayoutSizeSource>(), components);
    for (int32_t i = 0; i < components->Count(); ++i)
    {
        Ref<Component> component = (*components)[i];
        if (!LayoutComponentTakesPart(component))
            continue;
        Ref<ILayoutSizeSource> candidate = Cast<ILayoutSizeSource>(component);
        const int32_t priority = candidate->SizePriority();
        // The value is read before the priority counts: a source that offers
        // nothing never blocks one of lower priority.
        if (priority < best)
            continue;
        const float offered = selector->Invoke(candidate);
        if (offered < 0.0f)
            continue;
        // Say the offers are 50 at priority 0, -1 at priority 1 and 80 at priority 0. The first
        // sets value 50 and best 0, the second is skipped and leaves best at 0, and the third ties
        // on priority and wins with 80. On a full tie the earlier component stays the source.
        if (priority > best)
        {
            value = offered;
            best = priority;
            source = candidate;
        }
        else if (offered > value)
        {
            value = offered;
            source = candidate;
        }
    }
    ListRecycler<Component>::Recycle(components);
    return value;
}

// Abstract and sealed together mark a static class in the type metadata. Both resolving methods
// are registered under the one name ResolveLayoutValue and differ only in their parameters.
void LayoutQuery::DescribeClass(ambrel::ClassBuilder<LayoutQuery>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Parent<System::Object>()
        .Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSealed)
        .StaticField("s_MinWidth", &s_Statics.minWidth, ambrel::kFieldPrivate)
        .StaticField("s_PreferredWidth", &s_Statics.preferredWidth, ambrel::kFieldPrivate)
        .StaticField("s_FlexibleWidth", &s_Statics.flexibleWidth, ambrel::kFieldPrivate)
        .StaticField("s_MinHeight", &s_Statics.minHeight, ambrel::kFieldPrivate)
        .StaticField("s_PreferredHeight", &s_Statics.preferredHeight, ambrel::kFieldPrivate)
        .StaticField("s_FlexibleHeight", &s_Statics.flexibleHeight, ambrel::kFieldPrivate)
        .StaticConstructor<&LayoutQuery::StaticConstructor>()
        .Method<&LayoutQuery::MinimumSizeOf>("MinimumSizeOf", kStatic)
        .Method<&LayoutQuery::PreferredSizeOf>("PreferredSizeOf", kStatic)
        .Method<&LayoutQuery::FlexibleSizeOf>("FlexibleSizeOf", kStatic)
        .Method<&LayoutQuery::MinimumWidthOf>("MinimumWidthOf", kStatic)
        .Method<&LayoutQuery::PreferredWidthOf>("PreferredWidthOf", kStatic)
        .Method<&LayoutQuery::FlexibleWidthOf>("FlexibleWidthOf", kStatic)
        .Method<&LayoutQuery::MinimumHeightOf>("MinimumHeightOf", kStatic)
        .Method<&LayoutQuery::PreferredHeightOf>("PreferredHeightOf", kStatic)
        .Method<&LayoutQuery::FlexibleHeightOf>("FlexibleHeightOf", kStatic)
        .Method<&LayoutQuery::ResolveLayoutValue>("ResolveLayoutValue", kStatic)
        .Method<&LayoutQuery::ResolveLayoutValueWithSource>("ResolveLayoutValue", kStatic);
}
} // namespace VeltoEngine::UI
