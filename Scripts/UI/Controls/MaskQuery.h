#pragma once
// The hierarchy queries masking shares: how many stencil masks lie above a
// transform, which canvas ends a sorting scope, which rectangle masks apply,
// and telling the elements below a mask to look again. A nested canvas that
// overrides sorting starts a drawing order of its own, so masks above it do
// not reach below it. Pooled lists throughout: no allocation once warm.
// Also the two interfaces maskable elements implement and the destroyer the
// stencil material cache uses.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/VeltoEngine/Rect.h"

namespace VeltoEngine::UI
{
class IClipTarget
{
public:
    static constexpr bool kScriptInterface = true;
    virtual Ref<GameObject> OwnerObject() = 0;
    virtual void RefreshClipParent() = 0;
    virtual Ref<RectTransform> ClipRectTransform() = 0;
    virtual void Cull(Rect clipRect, bool valid) = 0;
    virtual void SetClipRect(Rect clipRect, bool valid) = 0;
};

class IStencilTarget
{
public:
    static constexpr bool kScriptInterface = true;
    virtual void RefreshStencil() = 0;
};

class Mask;
class RectMask2D;

class MaskQuery : public System::Object
{
public:
    using RectMaskList = System::Collections::Generic::List<RectMask2D>;

    // RefreshStencil on every stencil target below, not on c's own object.
    static void TellStencilTargets(Ref<Component> c);
    // RefreshClipParent on every clip target below, not on c's own object.
    static void TellClipTargets(Ref<Component> c);
    // The nearest canvas that overrides sorting, else the outermost canvas,
    // else none.
    static Ref<Transform> SortingScopeRoot(Ref<Transform> t);
    // Masking masks above t (one per level at most), up to and including
    // stop.
    static int32_t CountStencilMasks(Ref<Transform> t, Ref<Transform> stop);
    static bool IsWithin(Ref<Transform> ancestor, Ref<Transform> t);
    static Ref<RectMask2D> RectMaskForTarget(Ref<IClipTarget> target);
    // The rectangle masks that apply to the clipper, itself among them,
    // outermost first.
    static void RectMasksForClipper(Ref<RectMask2D> clipper, Ref<RectMaskList> results);

    static void DescribeClass(ambrel::ClassBuilder<MaskQuery>& c);
};

class ObjectDestroyer : public System::Object
{
public:
    // At the end of the frame (this player has no editor); none does nothing.
    static void DestroyObject(Ref<VeltoEngine::Object> object);

    static void DescribeClass(ambrel::ClassBuilder<ObjectDestroyer>& c);
};

void DescribeMaskQueryClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
