#pragma once
// VeltoEngine.CanvasRenderer: the script side of the component that hands a
// UI element's mesh, materials, textures, colour and clipping to its canvas
// (internal calls to the engine component, which keeps the value rules), and
// the class-wide vertex stream conversions the UI library's vertex helper
// uses: a flat triangle list of UIVertex records made from per-channel lists
// and an index list, and the reverse split. The lists keep their arrays
// whenever they are large enough. Main thread only.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/UIVertex.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace VeltoEngine
{
class Camera;
class Material;
class Mesh;
class RectTransform;
class Texture;

class CanvasRenderer : public Component
{
public:
    template <typename T>
    using List = System::Collections::Generic::List<T>;

    void SetColor(Color color);
    Color GetColor();
    // The rectangle is in the canvas's space; fragments outside it are not
    // drawn.
    void EnableRectClipping(Rect rect);
    void DisableRectClipping();
    void set_hasPopInstruction(bool value);
    int32_t get_materialCount();
    void set_materialCount(int32_t value);
    // An index outside the material count is logged and changes nothing.
    void SetMaterial(Ref<Material> material, int32_t index);
    void set_popMaterialCount(int32_t value);
    void SetPopMaterial(Ref<Material> material, int32_t index);
    void SetTexture(Ref<Texture> texture);
    void SetAlphaTexture(Ref<Texture> texture);
    // Null clears the geometry.
    void SetMesh(Ref<Mesh> mesh);
    // No mesh, white, no materials and no textures.
    void Clear();
    bool get_cull();
    void set_cull(bool value);
    // The depth in the canvas's draw order; -1 until the canvas placed it.
    int32_t get_absoluteDepth();
    bool get_hasMoved();
    // The graphic raycaster's test of this renderer's graphic, in one call:
    // 0 when the renderer is culled or its depth is -1; otherwise 2 when the
    // point falls on the rectangle (RectTransformUtility's test), else 1.
    int32_t TestRaycastCandidate(Ref<RectTransform> rect, Vector2 screenPoint, Ref<Camera> camera);
    // At least one material slot, the first one the material, and the texture.
    void SetMaterialAndTexture(Ref<Material> material, Ref<Texture> texture);

    // The channels of every vertex of the stream, and the indices 0, 1, ...
    static void SplitUIVertexStreams(Ref<List<UIVertex>> verts, Ref<List<Vector3>> positions, Ref<List<Color32>> colors,
                                     Ref<List<Vector2>> uv0S, Ref<List<Vector2>> uv1S, Ref<List<Vector3>> normals,
                                     Ref<List<Vector4>> tangents, Ref<List<int32_t>> indices);
    // One vertex per entry of the index list.
    static void CreateUIVertexStream(Ref<List<UIVertex>> verts, Ref<List<Vector3>> positions, Ref<List<Color32>> colors,
                                     Ref<List<Vector2>> uv0S, Ref<List<Vector2>> uv1S, Ref<List<Vector3>> normals,
                                     Ref<List<Vector4>> tangents, Ref<List<int32_t>> indices);

    // One record per index, in index order; uv2 and uv3 are zero.
    static void CreateUIVertexStreamInternal(Ref<List<UIVertex>> stream, Ref<List<Vector3>> positions,
                                             Ref<List<Color32>> colors, Ref<List<Vector2>> uv0S,
                                             Ref<List<Vector2>> uv1S, Ref<List<Vector3>> normals,
                                             Ref<List<Vector4>> tangents, Ref<List<int32_t>> indices);
    // The channels of every record of the stream.
    static void SplitUIVertexStreamsInternal(Ref<List<UIVertex>> stream, Ref<List<Vector3>> positions,
                                             Ref<List<Color32>> colors, Ref<List<Vector2>> uv0S,
                                             Ref<List<Vector2>> uv1S, Ref<List<Vector3>> normals,
                                             Ref<List<Vector4>> tangents);
    // 0, 1, 2, ... one index per record of the stream.
    static void SplitIndiciesStreamsInternal(Ref<List<UIVertex>> stream, Ref<List<int32_t>> indices);

    static void DescribeClass(ambrel::ClassBuilder<CanvasRenderer>& c);
};
} // namespace VeltoEngine
