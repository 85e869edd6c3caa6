#pragma once
// VeltoEngine.CanvasRenderer: the script side of the component that hands a
// UI element's mesh to its canvas. What is here so far are the class-wide
// vertex stream conversions the UI library's vertex helper uses: a flat
// triangle list of UIVertex records made from per-channel lists and an index
// list, and the reverse split. Each is one internal call; the lists keep
// their arrays whenever they are large enough.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/Component.h"
#include "Scripts/VeltoEngine/UIVertex.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace VeltoEngine
{
class CanvasRenderer : public Component
{
public:
    template <typename T>
    using List = System::Collections::Generic::List<T>;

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
