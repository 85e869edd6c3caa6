// Natives of VeltoEngine.CanvasRenderer: the vertex stream conversions
// between a flat triangle list of UIVertex records and per-channel lists.
// Every list argument is checked to be a list of the element type it is read
// or written as (a list of another type would be read with the wrong element
// size); a null list raises ArgumentNullException.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/UIVertex.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"
#include "Scripts/VeltoEngine/Vector4.h"

namespace
{
template <typename T>
using CanvasNativesList = System::Collections::Generic::List<T>;

template <typename T>
CanvasNativesList<T>* CanvasNativesListOf(System::Object* object, const char* name)
{
    if (object == nullptr)
        ambrel::RaiseArgumentNull(name);
    if (!ambrel::IsInstanceOf(object, ambrel::ClassOf<CanvasNativesList<T>>()))
        ambrel::RaiseCorlibException("System", "ArgumentException", name);
    return static_cast<CanvasNativesList<T>*>(object);
}

// Replaces the list's content with count values; the array stays when it is
// large enough.
template <typename T, typename F>
void CanvasNativesFill(CanvasNativesList<T>* list, int32_t count, F valueAt)
{
    list->Clear();
    if (list->get_Capacity() < count)
        list->set_Capacity(count);
    for (int32_t i = 0; i < count; ++i)
        list->Add(valueAt(i));
}

void CanvasRendererCreateUIVertexStreamInternal(System::Object* stream, System::Object* positions,
                                                System::Object* colors, System::Object* uv0S, System::Object* uv1S,
                                                System::Object* normals, System::Object* tangents,
                                                System::Object* indices)
{
    auto* out = CanvasNativesListOf<VeltoEngine::UIVertex>(stream, "verts");
    auto* p = CanvasNativesListOf<VeltoEngine::Vector3>(positions, "positions");
    auto* c = CanvasNativesListOf<VeltoEngine::Color32>(colors, "colors");
    auto* t0 = CanvasNativesListOf<VeltoEngine::Vector2>(uv0S, "uv0S");
    auto* t1 = CanvasNativesListOf<VeltoEngine::Vector2>(uv1S, "uv1S");
    auto* n = CanvasNativesListOf<VeltoEngine::Vector3>(normals, "normals");
    auto* t = CanvasNativesListOf<VeltoEngine::Vector4>(tangents, "tangents");
    auto* i = CanvasNativesListOf<int32_t>(indices, "indices");
    const int32_t vertexCount = p->Count();
    if (c->Count() != vertexCount || t0->Count() != vertexCount || t1->Count() != vertexCount ||
        n->Count() != vertexCount || t->Count() != vertexCount)
        ambrel::RaiseCorlibException("System", "ArgumentException", "The channel lists differ in length.");
    // Every index is checked before the stream changes.
    for (int32_t k = 0; k < i->Count(); ++k)
        if ((*i)[k] < 0 || (*i)[k] >= vertexCount)
            ambrel::RaiseArgumentOutOfRange("indices");
    CanvasNativesFill(out, i->Count(),
                      [&](int32_t k)
                      {
                          const int32_t v = (*i)[k];
                          VeltoEngine::UIVertex vertex{};
                          vertex.position = (*p)[v];
                          vertex.normal = (*n)[v];
                          vertex.color = (*c)[v];
                          vertex.uv0 = (*t0)[v];
                          vertex.uv1 = (*t1)[v];
                          vertex.tangent = (*t)[v];
                          return vertex;
                      });
}

void CanvasRendererSplitUIVertexStreamsInternal(System::Object* stream, System::Object* positions,
                                                System::Object* colors, System::Object* uv0S, System::Object* uv1S,
                                                System::Object* normals, System::Object* tangents)
{
    auto* in = CanvasNativesListOf<VeltoEngine::UIVertex>(stream, "verts");
    auto* p = CanvasNativesListOf<VeltoEngine::Vector3>(positions, "positions");
    auto* c = CanvasNativesListOf<VeltoEngine::Color32>(colors, "colors");
    auto* t0 = CanvasNativesListOf<VeltoEngine::Vector2>(uv0S, "uv0S");
    auto* t1 = CanvasNativesListOf<VeltoEngine::Vector2>(uv1S, "uv1S");
    auto* n = CanvasNativesListOf<VeltoEngine::Vector3>(normals, "normals");
    auto* t = CanvasNativesListOf<VeltoEngine::Vector4>(tangents, "tangents");
    const int32_t count = in->Count();
    CanvasNativesFill(p, count, [&](int32_t k) { return (*in)[k].position; });
    CanvasNativesFill(c, count, [&](int32_t k) { return (*in)[k].color; });
    CanvasNativesFill(t0, count, [&](int32_t k) { return (*in)[k].uv0; });
    CanvasNativesFill(t1, count, [&](int32_t k) { return (*in)[k].uv1; });
    CanvasNativesFill(n, count, [&](int32_t k) { return (*in)[k].normal; });
    CanvasNativesFill(t, count, [&](int32_t k) { return (*in)[k].tangent; });
}

void CanvasRendererSplitIndiciesStreamsInternal(System::Object* stream, System::Object* indices)
{
    auto* in = CanvasNativesListOf<VeltoEngine::UIVertex>(stream, "verts");
    auto* out = CanvasNativesListOf<int32_t>(indices, "indices");
    CanvasNativesFill(out, in->Count(), [](int32_t k) { return k; });
}
} // namespace

void RegisterCanvasNatives()
{
    RegisterEngineNative("VeltoEngine.CanvasRenderer::CreateUIVertexStreamInternal",
                         "System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,"
                         "System.Object,System.Object",
                         &CanvasRendererCreateUIVertexStreamInternal);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::SplitUIVertexStreamsInternal",
                         "System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,"
                         "System.Object",
                         &CanvasRendererSplitUIVertexStreamsInternal);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::SplitIndiciesStreamsInternal", "System.Object,System.Object",
                         &CanvasRendererSplitIndiciesStreamsInternal);
}
