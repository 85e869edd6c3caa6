/*
 * Keeps a single set of rectangle clippers, created on first use, and computes the common
 * rectangle of a list of masks. Adding and removing go through get_Instance, so either may create
 * the table, and ClipAll then calls the registered clippers by index. The rectangle arithmetic
 * shares no state with the table: FindClipRect folds IntersectRects over the list it is given and
 * reports separately whether the result can be used.
 */
#include "Scripts/UI/Controls/ClipperTable.h"

#include "Scripts/VeltoEngine/Mathf.h"

namespace VeltoEngine::UI
{
void ClipperTable::Ctor()
{
    clippers = New<OrderedIndexSet<IRectClipper>>();
}

Ref<ClipperTable> ClipperTable::get_Instance()
{
    StaticFields& statics = Statics<ClipperTable>();
    if (statics.instance.GetObject() == nullptr)
        statics.instance = New<ClipperTable>();
    return statics.instance;
}

void ClipperTable::ClipAll()
{
    // A raise from a clipper goes on to the caller.
    for (int32_t i = 0; i < clippers->Count(); ++i)
        clippers->get_Item(i)->ApplyClipping();
}

void ClipperTable::AddClipper(Ref<IRectClipper> clipper)
{
    if (clipper.GetObject() == nullptr)
        return;
    get_Instance()->clippers->AddIfAbsent(clipper);
}

void ClipperTable::RemoveClipper(Ref<IRectClipper> clipper)
{
    get_Instance()->clippers->Remove(clipper);
}

void ClipperTable::DescribeClass(ambrel::ClassBuilder<ClipperTable>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Parent<System::Object>()
        .Flags(ambrel::kTypeAttrSealed)
        .StaticField("s_Instance", &s_Statics.instance, ambrel::kFieldPrivate)
        .Field("clippers", &ClipperTable::clippers, ambrel::kFieldPrivate)
        .Constructor<&ClipperTable::Ctor>()
        .Method<&ClipperTable::get_Instance>("get_Instance", kStatic)
        .Method<&ClipperTable::ClipAll>("ClipAll")
        .Method<&ClipperTable::AddClipper>("AddClipper", kStatic)
        .Method<&ClipperTable::RemoveClipper>("RemoveClipper", kStatic);
}

Rect ClipRectMath::FindClipRect(Ref<System::Collections::Generic::List<ICanvasRectSource>> masks, bool& valid)
{
    valid = false;
    if (masks.GetObject() == nullptr || masks->Count() == 0)
        return Rect(0.0f, 0.0f, 0.0f, 0.0f);
    // Starting from the first rectangle and meeting it again in the loop changes nothing. Example:
    // (0, 0, 100, 100) and (50, 20, 100, 40) give x 50 to 100 and y 20 to 60, so (50, 20, 50, 40).
    // Once two masks are disjoint the running result has no size, and no later mask can give it
    // one, so the check below fails.
    Rect r = (*masks)[0]->get_canvasRect();
    for (int32_t i = 0; i < masks->Count(); ++i)
        r = IntersectRects(r, (*masks)[i]->get_canvasRect());
    // Written as "not positive" so that a NaN size counts as invalid too.
    if (!(r.m_Width > 0.0f) || !(r.m_Height > 0.0f))
        return Rect(0.0f, 0.0f, 0.0f, 0.0f);
    valid = true;
    const float xMax = r.m_XMin + r.m_Width;
    const float yMax = r.m_YMin + r.m_Height;
    return Rect(r.m_XMin, r.m_YMin, xMax - r.m_XMin, yMax - r.m_YMin);
}

Rect ClipRectMath::IntersectRects(Rect a, Rect b)
{
    const float xMin = Mathf::MaxFloat(a.m_XMin, b.m_XMin);
    const float xMax = Mathf::MinFloat(a.m_XMin + a.m_Width, b.m_XMin + b.m_Width);
    const float yMin = Mathf::MaxFloat(a.m_YMin, b.m_YMin);
    const float yMax = Mathf::MinFloat(a.m_YMin + a.m_Height, b.m_YMin + b.m_Height);
    // Equality lets touching edges through with their position: (0, 0, 10, 10) and (10, 0, 5, 10)
    // give (10, 0, 0, 10), which FindClipRect then rejects for its zero width.
    if (xMax >= xMin && yMax >= yMin)
        return Rect(xMin, yMin, xMax - xMin, yMax - yMin);
    return Rect(0.0f, 0.0f, 0.0f, 0.0f);
}

void ClipRectMath::DescribeClass(ambrel::ClassBuilder<ClipRectMath>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    c.Parent<System::Object>()
        .Flags(ambrel::kTypeAttrAbstract | ambrel::kTypeAttrSealed)
        .Method<&ClipRectMath::FindClipRect>("FindClipRect", kStatic)
        .Method<&ClipRectMath::IntersectRects>("IntersectRects", kStatic);
}

void DescribeClipperClasses(ambrel::ImageBuilder& image)
{
    // The two interfaces have no DescribeClass of their own, so their single method is described
    // in place.
    image.Add<IRectClipper>("VeltoEngine.UI", "IRectClipper",
                            [](ambrel::ClassBuilder<IRectClipper>& c)
                            { c.Method<&IRectClipper::ApplyClipping>("ApplyClipping"); });
    image.Add<ICanvasRectSource>("VeltoEngine.UI", "ICanvasRectSource",
                                 [](ambrel::ClassBuilder<ICanvasRectSource>& c)
                                 { c.Method<&ICanvasRectSource::get_canvasRect>("get_canvasRect"); });
    image.Add<ClipperTable>("VeltoEngine.UI", "ClipperTable");
    image.Add<ClipRectMath>("VeltoEngine.UI", "ClipRectMath");
}
} // namespace VeltoEngine::UI
