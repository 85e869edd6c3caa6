#pragma once
// VeltoEngine.UI.Image: draws a sprite inside its rectangle transform,
// whole, nine-sliced (borders kept, centre stretched), tiled or partly
// filled (bars and sweeps). A clippable graphic, so masks and rectangle
// masks hide it. It answers native and layout sizes from the sprite, and
// its raycast filter can refuse pointers over parts of the sprite whose
// alpha lies under a threshold. Meshes are built through the shared vertex
// helper with class-wide scratch arrays: no allocation per build.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/UI/Controls/ClippableGraphic.h"
#include "Scripts/UI/Controls/LayoutInterfaces.h"
#include "Scripts/VeltoEngine/ISerializationCallbackReceiver.h"
#include "Scripts/VeltoEngine/Physics.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace VeltoEngine::UI
{
// A stored format: the numbers are saved with the image.
enum class ImageDrawMode : int32_t
{
    Whole = 0,
    NineSlice = 1,
    Tile = 2,
    Fill = 3,
};

// A stored format. The fill start means an edge for the bars (0 left or
// bottom, 1 right or top) and a corner or edge, 0 to 3, for the sweeps.
enum class FillShape : int32_t
{
    HorizontalBar = 0,
    VerticalBar = 1,
    Sweep90 = 2,
    Sweep180 = 3,
    Sweep360 = 4,
};

class Image : public ClippableGraphic,
              public ISerializationCallbackReceiver,
              public ILayoutSizeSource,
              public IRaycastFilter
{
public:
    struct StaticFields
    {
        Ref<Material> defaultAlphaSplitMaterial;
        Ref<Array<Vector2>> cornerScratch;
        Ref<Array<Vector2>> uvScratch;
        Ref<Array<Vector3>> quadPositions;
        Ref<Array<Vector3>> quadUvs;
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();

    void Ctor();

    // The swap sprite when there is one, else the base sprite.
    Ref<Sprite> ShownSprite();
    Ref<Sprite> get_sprite() { return baseSprite; }
    void set_sprite(Ref<Sprite> value);
    Ref<Sprite> get_SwapSprite() { return ShownSprite(); }
    void set_SwapSprite(Ref<Sprite> value);
    ImageDrawMode get_DrawMode() { return drawMode; }
    void set_DrawMode(ImageDrawMode value);
    bool get_KeepAspect() { return keepAspect; }
    void set_KeepAspect(bool value);
    bool get_DrawCentre() { return drawCentre; }
    void set_DrawCentre(bool value);
    FillShape get_FillShape() { return fillShape; }
    // A new shape starts from its first corner or edge.
    void set_FillShape(FillShape value);
    float get_FillFraction() { return fillFraction; }
    // Clamped to 0..1.
    void set_FillFraction(float value);
    bool get_SweepClockwise() { return sweepClockwise; }
    void set_SweepClockwise(bool value);
    int32_t get_FillStart() { return fillStart; }
    void set_FillStart(int32_t value);
    float get_alphaHitTestMinimumThreshold() { return alphaHitThreshold; }
    void set_alphaHitTestMinimumThreshold(float value) { alphaHitThreshold = value; }
    [[deprecated("eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead (VeltoUpgradable) "
                 "-> alphaHitTestMinimumThreshold")]] float
    get_eventAlphaThreshold()
    {
        return 1.0f - alphaHitThreshold;
    }
    [[deprecated("eventAlphaThreshold has been deprecated. Use eventMinimumAlphaThreshold instead (VeltoUpgradable) "
                 "-> alphaHitTestMinimumThreshold")]] void
    set_eventAlphaThreshold(float value)
    {
        alphaHitThreshold = 1.0f - value;
    }
    bool HasSpriteBorder();
    // Sprite pixels per unit over the canvas's reference pixels per unit.
    float PixelsPerUnitRatio();
    static Ref<Material> get_DefaultAlphaSplitMaterial();

    Ref<Texture> get_MainTexture() override;
    Ref<Material> get_Material() override;
    void set_Material(Ref<Material> value) override { ClippableGraphic::set_Material(value); }
    void UpdateMaterial() override;
    void ApplyNativeSize() override;
    void OnPopulateMesh(Ref<VertexHelper> helper) override;
    using Graphic::OnPopulateMesh;

    void MeasureHorizontal() override {}
    void MeasureVertical() override {}
    float WidthMinimum() override { return 0.0f; }
    float WidthPreferred() override;
    float WidthFlexible() override { return -1.0f; }
    float HeightMinimum() override { return 0.0f; }
    float HeightPreferred() override;
    float HeightFlexible() override { return -1.0f; }
    int32_t SizePriority() override { return 0; }

    // The alpha hit test.
    bool AcceptsRaycastAt(Vector2 screenPoint, Ref<Camera> eventCamera) override;
    // A point measured from the rectangle's lower left corner, in sprite
    // pixels.
    Vector2 MapToSpritePoint(Vector2 local, Rect rect);

    void OnBeforeSerialize() override {}
    // Out-of-range fill starts become 0; the fraction is clamped.
    void OnAfterDeserialize() override;

    // The mesh builders.
    Vector4 DrawingCorners(bool keepAspectRatio);
    Vector4 FitBorders(Vector4 border, Rect rect);
    static void AppendQuad(Ref<VertexHelper> helper, Vector2 positionMin, Vector2 positionMax, Color32 colour,
                           Vector2 uvMin, Vector2 uvMax);
    static void AppendQuad(Ref<VertexHelper> helper, Ref<Array<Vector3>> positions, Color32 colour,
                           Ref<Array<Vector3>> uvs);
    void BuildWholeMesh(Ref<VertexHelper> helper, bool keepAspectRatio);
    void BuildNineSliceMesh(Ref<VertexHelper> helper);
    void BuildTiledMesh(Ref<VertexHelper> helper);
    void BuildFilledMesh(Ref<VertexHelper> helper, bool keepAspectRatio);
    static bool SweepCut(Ref<Array<Vector3>> positions, Ref<Array<Vector3>> uvs, float amount, bool invert,
                         int32_t corner);
    static void CutQuadCorner(Ref<Array<Vector3>> points, float cosine, float sine, bool invert, int32_t corner);

    Ref<Sprite> baseSprite;
    Ref<Sprite> swapSprite;
    ImageDrawMode drawMode = ImageDrawMode::Whole;
    bool keepAspect = false;
    bool drawCentre = true;
    FillShape fillShape = FillShape::Sweep360;
    float fillFraction = 1.0f;
    bool sweepClockwise = true;
    int32_t fillStart = 0;
    float alphaHitThreshold = 0.0f;

    static void DescribeClass(ambrel::ClassBuilder<Image>& c);

private:
    bool HasShownSprite();
};

void DescribeImageClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
