#pragma once
// VeltoEngine.UI.RawImage: any texture over the graphic's rectangle as one
// quad, showing the part a texture-coordinate rectangle selects (a region
// past 0..1 repeats or stretches as the texture wraps). A clippable graphic
// without slicing, tiling or filling.
#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/UI/Controls/ClippableGraphic.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace VeltoEngine::UI
{
class RawImage : public ClippableGraphic
{
public:
    void Ctor();

    // The texture, else the material's main texture, else white.
    Ref<Texture> get_MainTexture() override;
    Ref<Texture> get_texture() { return texture; }
    void set_texture(Ref<Texture> value);
    Rect get_textureRegion() { return textureRegion; }
    void set_textureRegion(Rect value);
    // The rectangle takes the texture region's size in texture pixels.
    void ApplyNativeSize() override;
    void OnPopulateMesh(Ref<VertexHelper> helper) override;
    using Graphic::OnPopulateMesh;

    Ref<Texture> texture;
    Rect textureRegion{0.0f, 0.0f, 1.0f, 1.0f};

    static void DescribeClass(ambrel::ClassBuilder<RawImage>& c);
};

void DescribeRawImageClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
