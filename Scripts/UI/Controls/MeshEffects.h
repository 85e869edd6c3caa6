#pragma once
// Mesh effects: components that change the vertices a graphic on their
// object has just built. VeltoEngine.UI.MeshEffectBase finds the graphic,
// marks its vertices dirty when the effect is switched on or off or
// animated, and bridges the older mesh form of the modifier call.
// VeltoEngine.UI.Shadow adds a tinted, offset copy of the mesh under it;
// VeltoEngine.UI.Outline adds four, one towards each diagonal;
// VeltoEngine.UI.PositionAsUV1 writes each position into the second texture
// coordinate. Main thread only.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/corlib/List.h"
#include "Scripts/UI/Controls/Graphic.h"
#include "Scripts/UI/EventSystem/UIComponentBase.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/UIVertex.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace VeltoEngine::UI
{
class MeshEffectBase : public UIComponentBase, public IMeshModifier
{
public:
    // The graphic beside the effect, looked up again while none or destroyed.
    Ref<Graphic> get_cachedGraphic();

    void ModifyMesh(Ref<VertexHelper> helper) override = 0;
    // The older form: the mesh through a vertex helper of its own, released
    // also when the effect raises.
    [[deprecated("use IMeshModifier.ModifyMesh (VertexHelper verts) instead")]] void
    ModifyMesh(Ref<Mesh> mesh) override;

    void OnEnable() override;
    void OnDisable() override;
    void OnDidApplyAnimationProperties() override;

    Ref<Graphic> cachedGraphic;

    static void DescribeClass(ambrel::ClassBuilder<MeshEffectBase>& c);

private:
    void MarkGraphicVertices();
};

class Shadow : public MeshEffectBase
{
public:
    using VertexList = System::Collections::Generic::List<UIVertex>;
    // Each component of the offset stays within this.
    static constexpr float kMaxOffset = 600.0f;

    Color get_shadowColour() { return shadowColour; }
    // Stored without comparison: the graphic is marked either way.
    void set_shadowColour(Color value);
    Vector2 get_shadowOffset() { return shadowOffset; }
    void set_shadowOffset(Vector2 value);
    bool get_scaleByGraphicAlpha() { return scaleByGraphicAlpha; }
    void set_scaleByGraphicAlpha(bool value);

    void ModifyMesh(Ref<VertexHelper> helper) override;
    using MeshEffectBase::ModifyMesh;
    void AppendShadowCopy(Ref<VertexList> verts, Color32 colour, int32_t start, int32_t end, float x, float y);
    // Appends [start, end) unchanged to the end of the list and turns the
    // range itself into the shadows, so the shadows draw first.
    void ApplyShadowRange(Ref<VertexList> verts, Color32 colour, int32_t start, int32_t end, float x, float y);

    Color shadowColour{0.0f, 0.0f, 0.0f, 0.5f};
    Vector2 shadowOffset{1.0f, -1.0f};
    bool scaleByGraphicAlpha = true;

    static void DescribeClass(ambrel::ClassBuilder<Shadow>& c);

private:
    void MarkGraphic();
};

class Outline : public Shadow
{
public:
    void ModifyMesh(Ref<VertexHelper> helper) override;
    using MeshEffectBase::ModifyMesh;

    static void DescribeClass(ambrel::ClassBuilder<Outline>& c);
};

class PositionAsUV1 : public MeshEffectBase
{
public:
    // Runs whether or not the effect is enabled.
    void ModifyMesh(Ref<VertexHelper> helper) override;
    using MeshEffectBase::ModifyMesh;

    static void DescribeClass(ambrel::ClassBuilder<PositionAsUV1>& c);
};

void DescribeMeshEffectClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::UI
