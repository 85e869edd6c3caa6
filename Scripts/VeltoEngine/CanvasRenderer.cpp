/*
 * Passes the drawing state of a UI element, such as its colour, clipping, materials, textures and
 * mesh, from script code to the engine's canvas renderer. The instance methods hold no state here;
 * they convert their arguments and make one internal call, except SetMaterialAndTexture, which
 * combines several of them in a fixed order. A second group of static functions converts between a
 * list of UI vertices and separate lists per attribute, with thin public functions over private
 * internal calls. Structures travel by address and script objects as raw pointers taken from their
 * references.
 */
#include "Scripts/VeltoEngine/CanvasRenderer.h"

#include <algorithm>
#include <bit>

#include "Runtime/math/Color.h"
#include "Runtime/math/Vector2.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace VeltoEngine
{
void CanvasRenderer::SetColor(Color color)
{
    static InternalCall<void(CanvasRenderer*, ColorRGBAf*)> s_Call(
        "VeltoEngine.CanvasRenderer::INTERNAL_CALL_SetColor(VeltoEngine.CanvasRenderer,VeltoEngine.Color&)");
    // The engine's colour type stands in for the script one during the call. The bit cast keeps
    // the four channels exactly as they are, with no scaling or clamping, and stops compiling if
    // the sizes differ.
    ColorRGBAf value = std::bit_cast<ColorRGBAf>(color);
    s_Call(this, &value);
}

// The result comes back through an out parameter rather than a return value: the call writes into
// a local, which is then reinterpreted as the script colour.
Color CanvasRenderer::GetColor()
{
    static InternalCall<void(CanvasRenderer*, ColorRGBAf*)> s_Call(
        "VeltoEngine.CanvasRenderer::INTERNAL_CALL_GetColor(VeltoEngine.CanvasRenderer,VeltoEngine.Color&)");
    // Starting from zeros gives the local a defined value, transparent black, whatever the call
    // writes.
    ColorRGBAf value(0.0f, 0.0f, 0.0f, 0.0f);
    s_Call(this, &value);
    return std::bit_cast<Color>(value);
}

void CanvasRenderer::EnableRectClipping(Rect rect)
{
    static InternalCall<void(CanvasRenderer*, Rect*)> s_Call(
        "VeltoEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping(VeltoEngine.CanvasRenderer,VeltoEngine.Rect&)");
    // The parameter is already this function's own copy, so its address can be passed directly and
    // the caller's rectangle stays untouched. Unlike the colour, the rectangle needs no
    // conversion, since the call is declared with the script type itself.
    s_Call(this, &rect);
}

void CanvasRenderer::DisableRectClipping()
{
    static InternalCall<void(CanvasRenderer*)> s_Call("VeltoEngine.CanvasRenderer::DisableRectClipping()");
    s_Call(this);
}

void CanvasRenderer::set_hasPopInstruction(bool value)
{
    static InternalCall<void(CanvasRenderer*, int32_t)> s_Call(
        "VeltoEngine.CanvasRenderer::set_hasPopInstruction(System.Boolean)");
    // The flag crosses as exactly 1 or 0, matching the integer that stands for System.Boolean in
    // the C++ signature.
    s_Call(this, value ? 1 : 0);
}

int32_t CanvasRenderer::get_materialCount()
{
    static InternalCall<int32_t(CanvasRenderer*)> s_Call("VeltoEngine.CanvasRenderer::get_materialCount()");
    return s_Call(this);
}

// Sets how many material slots there are. It belongs before SetMaterial for a given index, the
// order SetMaterialAndTexture follows.
void CanvasRenderer::set_materialCount(int32_t value)
{
    static InternalCall<void(CanvasRenderer*, int32_t)> s_Call(
        "VeltoEngine.CanvasRenderer::set_materialCount(System.Int32)");
    s_Call(this, value);
}

void CanvasRenderer::SetMaterial(Ref<Material> material, int32_t index)
{
    static InternalCall<void(CanvasRenderer*, Material*, int32_t)> s_Call(
        "VeltoEngine.CanvasRenderer::SetMaterial(VeltoEngine.Material,System.Int32)");
    // The index is zero-based, as the use of slot 0 in SetMaterialAndTexture shows, and goes
    // through unchanged.
    s_Call(this, material.Get(), index);
}

// The pop materials have a count and a setter of their own, so changing the ordinary material
// count does not go through this call.
void CanvasRenderer::set_popMaterialCount(int32_t value)
{
    static InternalCall<void(CanvasRenderer*, int32_t)> s_Call(
        "VeltoEngine.CanvasRenderer::set_popMaterialCount(System.Int32)");
    s_Call(this, value);
}

void CanvasRenderer::SetPopMaterial(Ref<Material> material, int32_t index)
{
    static InternalCall<void(CanvasRenderer*, Material*, int32_t)> s_Call(
        "VeltoEngine.CanvasRenderer::SetPopMaterial(VeltoEngine.Material,System.Int32)");
    s_Call(this, material.Get(), index);
}

void CanvasRenderer::SetTexture(Ref<Texture> texture)
{
    static InternalCall<void(CanvasRenderer*, Texture*)> s_Call(
        "VeltoEngine.CanvasRenderer::SetTexture(VeltoEngine.Texture)");
    // Only a raw pointer is handed over, so this function itself does nothing to keep the texture
    // alive after it returns. The same holds for the other setters here that take an object.
    s_Call(this, texture.Get());
}

void CanvasRenderer::SetAlphaTexture(Ref<Texture> texture)
{
    static InternalCall<void(CanvasRenderer*, Texture*)> s_Call(
        "VeltoEngine.CanvasRenderer::SetAlphaTexture(VeltoEngine.Texture)");
    s_Call(this, texture.Get());
}

void CanvasRenderer::SetMesh(Ref<Mesh> mesh)
{
    static InternalCall<void(CanvasRenderer*, Mesh*)> s_Call("VeltoEngine.CanvasRenderer::SetMesh(VeltoEngine.Mesh)");
    s_Call(this, mesh.Get());
}

void CanvasRenderer::Clear()
{
    static InternalCall<void(CanvasRenderer*)> s_Call("VeltoEngine.CanvasRenderer::Clear()");
    s_Call(this);
}

bool CanvasRenderer::get_cull()
{
    static InternalCall<int32_t(CanvasRenderer*)> s_Call("VeltoEngine.CanvasRenderer::get_cull()");
    return s_Call(this) != 0;
}

void CanvasRenderer::set_cull(bool value)
{
    static InternalCall<void(CanvasRenderer*, int32_t)> s_Call("VeltoEngine.CanvasRenderer::set_cull(System.Boolean)");
    s_Call(this, value ? 1 : 0);
}

int32_t CanvasRenderer::get_absoluteDepth()
{
    static InternalCall<int32_t(CanvasRenderer*)> s_Call("VeltoEngine.CanvasRenderer::get_absoluteDepth()");
    return s_Call(this);
}

// Takes the rectangle transform, the screen point and the camera in a single call, so one
// candidate costs one crossing into the engine. The integer answer is returned as it comes and is
// not reduced to a boolean, so callers must not treat it as a plain yes or no.
int32_t CanvasRenderer::TestRaycastCandidate(Ref<RectTransform> rect, Vector2 screenPoint, Ref<Camera> camera)
{
    static InternalCall<int32_t(CanvasRenderer*, RectTransform*, Vector2f*, Camera*)> s_Call(
        "VeltoEngine.CanvasRenderer::INTERNAL_CALL_TestRaycastCandidate(VeltoEngine.CanvasRenderer,"
        "VeltoEngine.RectTransform,VeltoEngine.Vector2&,VeltoEngine.Camera)");
    // The local copy exists to give the point an address in the engine's type; it needs to live
    // only for the length of the call.
    Vector2f point = std::bit_cast<Vector2f>(screenPoint);
    return s_Call(this, rect.Get(), &point, camera.Get());
}

bool CanvasRenderer::get_hasMoved()
{
    static InternalCall<int32_t(CanvasRenderer*)> s_Call("VeltoEngine.CanvasRenderer::get_hasMoved()");
    return s_Call(this) != 0;
}

// Convenience for the common case of one material and one texture. It is built from the other
// methods and so makes four internal calls: one read and three writes.
void CanvasRenderer::SetMaterialAndTexture(Ref<Material> material, Ref<Texture> texture)
{
    // Slot 0 must exist before a material is put in it, so a count of 0 is raised to 1. A larger
    // count is kept: with 3 slots the call sets 3 again, and the slots at 1 and 2 are not dropped.
    set_materialCount(std::max(1, get_materialCount()));
    SetMaterial(material, 0);
    SetTexture(texture);
}

// Splits in two passes over the same vertex list: the first call fills the seven attribute
// arguments' lists, the second only the indices. The vertex list must therefore stay unchanged
// between them.
void CanvasRenderer::SplitUIVertexStreams(Ref<List<UIVertex>> verts, Ref<List<Vector3>> positions,
                                          Ref<List<Color32>> colors, Ref<List<Vector2>> uv0S, Ref<List<Vector2>> uv1S,
                                          Ref<List<Vector3>> normals, Ref<List<Vector4>> tangents,
                                          Ref<List<int32_t>> indices)
{
    SplitUIVertexStreamsInternal(verts, positions, colors, uv0S, uv1S, normals, tangents);
    SplitIndiciesStreamsInternal(verts, indices);
}

void CanvasRenderer::CreateUIVertexStream(Ref<List<UIVertex>> verts, Ref<List<Vector3>> positions,
                                          Ref<List<Color32>> colors, Ref<List<Vector2>> uv0S, Ref<List<Vector2>> uv1S,
                                          Ref<List<Vector3>> normals, Ref<List<Vector4>> tangents,
                                          Ref<List<int32_t>> indices)
{
    // The reverse direction needs one call, because the indices travel together with the attribute
    // lists.
    CreateUIVertexStreamInternal(verts, positions, colors, uv0S, uv1S, normals, tangents, indices);
}

void CanvasRenderer::CreateUIVertexStreamInternal(Ref<List<UIVertex>> stream, Ref<List<Vector3>> positions,
                                                  Ref<List<Color32>> colors, Ref<List<Vector2>> uv0S,
                                                  Ref<List<Vector2>> uv1S, Ref<List<Vector3>> normals,
                                                  Ref<List<Vector4>> tangents, Ref<List<int32_t>> indices)
{
    // The lists cross as plain System.Object, so neither the signature string nor the C++ type
    // tells them apart. Argument order alone does: exchanging two of them, such as uv0S and uv1S,
    // would still compile and would mix up the data.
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
    // The order matches CreateUIVertexStreamInternal without its final index list, so a change to
    // the attribute order has to be made in both.
    s_Call(stream.GetObject(), positions.GetObject(), colors.GetObject(), uv0S.GetObject(), uv1S.GetObject(),
           normals.GetObject(), tangents.GetObject());
}

void CanvasRenderer::SplitIndiciesStreamsInternal(Ref<List<UIVertex>> stream, Ref<List<int32_t>> indices)
{
    // The spelling of this name appears both in the lookup string and in the class description
    // below, and each has to agree with the side that looks it up.
    static InternalCall<void(System::Object*, System::Object*)> s_Call(
        "VeltoEngine.CanvasRenderer::SplitIndiciesStreamsInternal(System.Object,System.Object)");
    s_Call(stream.GetObject(), indices.GetObject());
}

// Publishes the methods under fixed names. The two public stream functions carry only the static
// flag, while the three internal ones behind them are also private, so scripts are meant to enter
// through the former. TestRaycastCandidate is not part of this description.
void CanvasRenderer::DescribeClass(ambrel::ClassBuilder<CanvasRenderer>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    c.Parent<Component>()
        .Flags(ambrel::kTypeAttrSealed)
        .Method<&CanvasRenderer::SetColor>("SetColor")
        .Method<&CanvasRenderer::GetColor>("GetColor")
        .Method<&CanvasRenderer::EnableRectClipping>("EnableRectClipping")
        .Method<&CanvasRenderer::DisableRectClipping>("DisableRectClipping")
        .Method<&CanvasRenderer::set_hasPopInstruction>("set_hasPopInstruction")
        .Method<&CanvasRenderer::get_materialCount>("get_materialCount")
        .Method<&CanvasRenderer::set_materialCount>("set_materialCount")
        .Method<&CanvasRenderer::SetMaterial>("SetMaterial")
        .Method<&CanvasRenderer::set_popMaterialCount>("set_popMaterialCount")
        .Method<&CanvasRenderer::SetPopMaterial>("SetPopMaterial")
        .Method<&CanvasRenderer::SetTexture>("SetTexture")
        .Method<&CanvasRenderer::SetAlphaTexture>("SetAlphaTexture")
        .Method<&CanvasRenderer::SetMesh>("SetMesh")
        .Method<&CanvasRenderer::Clear>("Clear")
        .Method<&CanvasRenderer::get_cull>("get_cull")
        .Method<&CanvasRenderer::set_cull>("set_cull")
        .Method<&CanvasRenderer::get_absoluteDepth>("get_absoluteDepth")
        .Method<&CanvasRenderer::get_hasMoved>("get_hasMoved")
        .Method<&CanvasRenderer::SetMaterialAndTexture>("SetMaterialAndTexture")
        .Method<&CanvasRenderer::SplitUIVertexStreams>("SplitUIVertexStreams", ambrel::kMethodStatic)
        .Method<&CanvasRenderer::CreateUIVertexStream>("CreateUIVertexStream", ambrel::kMethodStatic)
        .Method<&CanvasRenderer::CreateUIVertexStreamInternal>("CreateUIVertexStreamInternal", kStatic)
        .Method<&CanvasRenderer::SplitUIVertexStreamsInternal>("SplitUIVertexStreamsInternal", kStatic)
        .Method<&CanvasRenderer::SplitIndiciesStreamsInternal>("SplitIndiciesStreamsInternal", kStatic);
}
} // namespace VeltoEngine
