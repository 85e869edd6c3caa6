#pragma once
// Rectangle clipping of UI graphics. Components that clip their descendants
// to a rectangle register with the process-wide VeltoEngine.UI.ClipperTable;
// the canvas rebuild queue lets every registered clipper apply its rectangle
// once per run, after layout and before graphics rebuild.
// VeltoEngine.UI.ClipRectMath combines the canvas-space rectangles of the
// masks above a graphic into one. Main thread only.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/Controls/OrderedIndexSet.h"
#include "Scripts/VeltoEngine/Rect.h"

namespace VeltoEngine::UI
{
class IRectClipper
{
public:
    static constexpr bool kScriptInterface = true;
    // Computes this clipper's rectangle and applies it to its targets.
    virtual void ApplyClipping() = 0;
};

// What ClipRectMath needs of a rectangle mask: its rectangle in the space of
// the root canvas.
class ICanvasRectSource
{
public:
    static constexpr bool kScriptInterface = true;
    virtual Rect get_canvasRect() = 0;
};

class ClipperTable : public System::Object
{
public:
    struct StaticFields
    {
        Ref<ClipperTable> instance;
    };
    static inline StaticFields s_Statics;

    void Ctor();

    static Ref<ClipperTable> get_Instance();
    // Every clipper in index order; the count is read again before each step
    // since a clipper may register or remove others.
    void ClipAll();
    // A null clipper is ignored; a present one is kept once.
    static void AddClipper(Ref<IRectClipper> clipper);
    static void RemoveClipper(Ref<IRectClipper> clipper);

    Ref<OrderedIndexSet<IRectClipper>> clippers;

    static void DescribeClass(ambrel::ClassBuilder<ClipperTable>& c);
};

class ClipRectMath : public System::Object
{
public:
    // The common rectangle of the masks; valid only when it has a positive
    // width and height, else the zero rectangle.
    static Rect FindClipRect(Ref<System::Collections::Generic::List<ICanvasRectSource>> masks, bool& valid);
    // Touching rectangles give a zero width or height; disjoint ones the zero
    // rectangle.
    static Rect IntersectRects(Rect a, Rect b);

    static void DescribeClass(ambrel::ClassBuilder<ClipRectMath>& c);
};

void DescribeClipperClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
