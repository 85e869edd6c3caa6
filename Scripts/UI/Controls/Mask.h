#pragma once
// VeltoEngine.UI.Mask: clips the graphics below it to the shape of the
// graphic on its own object through the stencil buffer. The mask's graphic
// draws with a material that writes the mask's bit (one bit per nesting
// level, eight levels at most); the canvas renderer's pop instruction draws
// it again after the children with a material that clears the bit. The
// graphics below test the bits (ClippableGraphic). Raycasts reach the masked
// children only inside the mask's rectangle.
#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/Material.h"

namespace VeltoEngine::UI
{
class Mask : public UIComponentBase, public IMaterialAdjuster, public IRaycastFilter
{
public:
    Ref<RectTransform> get_rectTransform();
    bool get_drawMaskGraphic() { return drawMaskGraphic; }
    // Colour writes of the mask's own graphic; the stencil is written either way.
    void set_drawMaskGraphic(bool value);
    // The graphic on the mask's object.
    Ref<Graphic> get_MaskGraphic();
    // Active and enabled, with a graphic.
    virtual bool IsMasking();

    // The stencil-writing copy of the base, with the clearing copy handed to
    // the graphic's pop instruction.
    Ref<Material> AdjustMaterial(Ref<Material> baseMaterial) override;
    // Everywhere while not active; otherwise inside the mask's rectangle.
    bool AcceptsRaycastAt(Vector2 screenPoint, Ref<Camera> eventCamera) override;
    // Kept for older scripts that call it; the graphic tells the mask nothing.
    [[deprecated("Not used anymore.")]] virtual void OnSiblingGraphicEnabledDisabled() {}

    void OnEnable() override;
    void OnDisable() override;

    Ref<RectTransform> cachedRectTransform;
    bool drawMaskGraphic = true;
    Ref<Graphic> cachedGraphic;
    Ref<Material> writeMaterial;
    Ref<Material> clearMaterial;

    static void DescribeClass(ambrel::ClassBuilder<Mask>& c);
};

void DescribeMaskClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
