#pragma once
// VeltoEngine.UI.ClippableGraphic: the graphic that masks can hide (images,
// raw images, text). Under stencil masks it draws with a copy of its
// material that passes only where every mask above has written its bit;
// under a rectangle mask it takes the mask's clip rectangle onto its canvas
// renderer and culls itself when it lies wholly outside. The stencil depth
// is found again lazily, at the next material rebuild after anything that
// can change it.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/Controls/MaskQuery.h"
#include "Scripts/VeltoEngine/Events.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine::UI
{
class ClippableGraphic : public Graphic, public IClipTarget, public IStencilTarget, public IMaterialAdjuster
{
public:
    // Raised with the new cull state when it changes.
    class CullFlagEvent : public Events::VeltoEvent<bool>
    {
    public:
        VELTO_OWN_EVENT_TYPE;
        void Ctor() { Events::VeltoEvent<bool>::Ctor(); }
        static void DescribeClass(ambrel::ClassBuilder<CullFlagEvent>& c);
    };

    void Ctor();

    Ref<CullFlagEvent> get_cullChanged() { return cullChanged; }
    void set_cullChanged(Ref<CullFlagEvent> value) { cullChanged = value; }
    bool get_stencilAware() { return stencilAware; }
    void set_stencilAware(bool value);

    // The base, or a stencil-testing copy of it under masks.
    Ref<Material> AdjustMaterial(Ref<Material> baseMaterial) override;
    Ref<GameObject> OwnerObject() override { return get_gameObject(); }
    void RefreshClipParent() override;
    Ref<RectTransform> ClipRectTransform() override { return get_RectTransform(); }
    // Culled when the rectangle is invalid or does not meet the graphic's.
    void Cull(Rect clipRect, bool valid) override;
    void SetClipRect(Rect clipRect, bool valid) override;
    void RefreshStencil() override;
    // The graphic's rectangle in its root canvas's space.
    Rect RectInRootCanvas();
    // An older notification that a mask above changed; the stencil targets
    // are told through RefreshStencil instead, so any use is refused when
    // building.
    [[deprecated("Not used anymore.")]] virtual void ParentMaskStateChanged() {}

    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;

    bool stencilStale = true;
    Ref<Material> stencilMaterial;
    Ref<RectMask2D> clipParent;
    bool stencilAware = true;
    Ref<CullFlagEvent> cullChanged;
    int32_t stencilDepth = 0;
    Ref<Array<Vector3>> cornerScratch;

    static void DescribeClass(ambrel::ClassBuilder<ClippableGraphic>& c);

private:
    void UpdateCullState(bool cull);
    bool CarriesMask();
};

void DescribeClippableGraphicClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
