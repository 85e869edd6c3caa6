#include "Scripts/VeltoEngine/CanvasRenderer.h"

namespace VeltoEngine
{
void CanvasRenderer::CreateUIVertexStreamInternal(Ref<List<UIVertex>> stream, Ref<List<Vector3>> positions,
                                                  Ref<List<Color32>> colors, Ref<List<Vector2>> uv0S,
                                                  Ref<List<Vector2>> uv1S, Ref<List<Vector3>> normals,
                                                  Ref<List<Vector4>> tangents, Ref<List<int32_t>> indices)
{
    static InternalCall<void(System::Object*, System::Object*, System::Object*, System::Object*, System::Object*,
                             System::Object*, System::Object*, System::Object*)>
        s_Call("VeltoEngine.CanvasRenderer::CreateUIVertexStreamInternal(System.Object,System.Object,System.Object,"
               "System.Object,System.Object,System.Object,System.Object,System.Object)");
    s_Call(stream.GetObject(), positions.GetObject(), colors.GetObject(), uv0S.GetObject(), uv1S.GetObject(),
           normals.GetObject(), tangents.GetObject(), indices.GetObject());
}

void CanvasRenderer::SplitUIVertexStreamsInternal(Ref<List<UIVertex>> stream, Ref<List<Vector3>> positions,
                                                  Ref<List<Color32>> colors, Ref<List<Vector2>> uv0S,
                                                  Ref<List<Vector2>> uv1S, Ref<List<Vector3>> normals,
                                                  Ref<List<Vector4>> tangents)
{
    static InternalCall<void(System::Object*, System::Object*, System::Object*, System::Object*, System::Object*,
                             System::Object*, System::Object*)>
        s_Call("VeltoEngine.CanvasRenderer::SplitUIVertexStreamsInternal(System.Object,System.Object,System.Object,"
               "System.Object,System.Object,System.Object,System.Object)");
    s_Call(stream.GetObject(), positions.GetObject(), colors.GetObject(), uv0S.GetObject(), uv1S.GetObject(),
           normals.GetObject(), tangents.GetObject());
}

void CanvasRenderer::SplitIndiciesStreamsInternal(Ref<List<UIVertex>> stream, Ref<List<int32_t>> indices)
{
    static InternalCall<void(System::Object*, System::Object*)> s_Call(
        "VeltoEngine.CanvasRenderer::SplitIndiciesStreamsInternal(System.Object,System.Object)");
    s_Call(stream.GetObject(), indices.GetObject());
}

void CanvasRenderer::DescribeClass(ambrel::ClassBuilder<CanvasRenderer>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    c.Parent<Component>()
        .Flags(ambrel::kTypeAttrSealed)
        .Method<&CanvasRenderer::CreateUIVertexStreamInternal>("CreateUIVertexStreamInternal", kStatic)
        .Method<&CanvasRenderer::SplitUIVertexStreamsInternal>("SplitUIVertexStreamsInternal", kStatic)
        .Method<&CanvasRenderer::SplitIndiciesStreamsInternal>("SplitIndiciesStreamsInternal", kStatic);
}
} // namespace VeltoEngine
