// Natives of VeltoEngine.Canvas, VeltoEngine.CanvasGroup,
// VeltoEngine.CanvasRenderer and VeltoEngine.RectTransformUtility. They
// resolve the script objects and forward to the canvas components, which keep
// every value rule (the 16-bit sorting order, the scale floors, the nesting
// walks, the material index check); nothing is decided twice here.
//
// The vertex stream conversions move data between a flat triangle list of
// UIVertex records and per-channel lists. Every list argument is checked to be
// a list of the element type it is read or written as (a list of another type
// would be read with the wrong element size), and a stream is built only
// after every index has been checked against every source list.
#include <cstdint>

#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasGroup.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/canvas/RectangleUtilities.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Camera.h"
#include "Scripts/VeltoEngine/Canvas.h"
#include "Scripts/VeltoEngine/CanvasRenderer.h"
#include "Scripts/VeltoEngine/Color32.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Transform.h"
#include "Scripts/VeltoEngine/UIVertex.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"
#include "Scripts/VeltoEngine/Vector4.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/FillScriptList.h"
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

namespace
{
using ScriptCanvas = VeltoEngine::Canvas*;
using ScriptCanvasGroup = VeltoEngine::CanvasGroup*;
using ScriptCanvasRenderer = VeltoEngine::CanvasRenderer*;

// ---- Canvas ----------------------------------------------------------------

UI::Canvas& CanvasNativesSelf(ScriptCanvas self)
{
    // The pointer is dereferenced at once, so every Canvas native that goes through here relies on
    // NativeObjectOrThrow raising instead of returning null. Replacing it with the OrNull form
    // used for optional arguments would turn a bad receiver into a null reference.
    return *NativeObjectOrThrow<UI::Canvas>(self);
}

// Null is handled before ScriptWrapperOf is reached, so a canvas lookup that finds nothing becomes
// a plain null in script.
ScriptCanvas CanvasNativesWrapper(UI::Canvas* canvas)
{
    return canvas != nullptr ? WrapperAs<VeltoEngine::Canvas>(ScriptWrapperOf(canvas)) : nullptr;
}

// Reports the effective mode worked out by the component, which need not be the mode stored on
// this particular canvas.
int32_t CanvasGetRenderMode(ScriptCanvas self)
{
    return CanvasNativesSelf(self).GetEffectiveRenderMode();
}

// Booleans cross the script boundary as int32_t in this file: results go out through
// ScriptBooleanResult and arguments come in through ScriptBoolean. A native declared with a C++
// bool would break that pattern.
int32_t CanvasGetIsRootCanvas(ScriptCanvas self)
{
    return ScriptBooleanResult(CanvasNativesSelf(self).IsRootCanvas());
}

// The camera is taken from GetRootCamera, so a nested canvas answers with the camera of its root.
// Having no camera is a normal result and gives null, not an exception.
VeltoEngine::Camera* CanvasGetWorldCamera(ScriptCanvas self)
{
    ::Camera* camera = CanvasNativesSelf(self).GetRootCamera();
    return camera != nullptr ? WrapperAs<VeltoEngine::Camera>(ScriptWrapperOf(camera)) : nullptr;
}

float CanvasGetScaleFactor(ScriptCanvas self)
{
    return CanvasNativesSelf(self).GetScaleFactor();
}

// The value is handed on unchanged and any limit is applied by the component, so a script that
// sets a factor and reads it back may see a different number.
void CanvasSetScaleFactor(ScriptCanvas self, float value)
{
    CanvasNativesSelf(self).SetScaleFactor(value);
}

float CanvasGetReferencePixelsPerUnit(ScriptCanvas self)
{
    return CanvasNativesSelf(self).GetReferencePixelsPerUnit();
}

void CanvasSetReferencePixelsPerUnit(ScriptCanvas self, float value)
{
    CanvasNativesSelf(self).SetReferencePixelsPerUnit(value);
}

// Like the render mode, this is the effective setting and not necessarily the flag stored on this
// canvas.
int32_t CanvasGetPixelPerfect(ScriptCanvas self)
{
    return ScriptBooleanResult(CanvasNativesSelf(self).GetEffectivePixelPerfect());
}

int32_t CanvasGetRenderOrder(ScriptCanvas self)
{
    return CanvasNativesSelf(self).GetRenderOrder();
}

int32_t CanvasGetOverrideSorting(ScriptCanvas self)
{
    return ScriptBooleanResult(CanvasNativesSelf(self).GetOverrideSorting());
}

void CanvasSetOverrideSorting(ScriptCanvas self, int32_t value)
{
    CanvasNativesSelf(self).SetOverrideSorting(ScriptBoolean(value));
}

// Getter and setter are not a plain pair: this reads the effective order, while
// CanvasSetSortingOrder stores a value on the canvas itself. Code that writes an order and expects
// to read the same one back must not rely on it.
int32_t CanvasGetSortingOrder(ScriptCanvas self)
{
    return CanvasNativesSelf(self).GetEffectiveSortingOrder();
}

void CanvasSetSortingOrder(ScriptCanvas self, int32_t value)
{
    CanvasNativesSelf(self).SetSortingOrder(value);
}

int32_t CanvasGetTargetDisplay(ScriptCanvas self)
{
    return CanvasNativesSelf(self).GetTargetDisplay();
}

// The same split as for the sorting order applies: the effective layer is read here, the canvas's
// own layer is written by the setter.
int32_t CanvasGetSortingLayerID(ScriptCanvas self)
{
    return CanvasNativesSelf(self).GetEffectiveSortingLayerID();
}

void CanvasSetSortingLayerID(ScriptCanvas self, int32_t value)
{
    CanvasNativesSelf(self).SetSortingLayerID(value);
}

ScriptCanvas CanvasGetRootCanvas(ScriptCanvas self)
{
    return CanvasNativesWrapper(CanvasNativesSelf(self).GetRootCanvas());
}

VeltoEngine::Material* CanvasGetDefaultCanvasMaterial()
{
    return WrapperAs<VeltoEngine::Material>(ScriptWrapperOf(GetDefaultCanvasMaterial()));
}

VeltoEngine::Material* CanvasGetETC1SupportedCanvasMaterial()
{
    return WrapperAs<VeltoEngine::Material>(ScriptWrapperOf(GetETC1SupportedCanvasMaterial()));
}

// The graphic raycaster's table of bounds (CanvasRaycastTable): the stamp
// and the rows come from the script side's candidate list.
UI::CanvasRaycastTable::Stamp CanvasRaycastStamp(int32_t count, int32_t listVersion, int32_t membershipChanges)
{
    // CanvasBeginRaycastTable and CanvasNextRaycastCandidate both build their stamp here, so equal
    // script values give equal stamps. A list with count 12, version 5 and 3 membership changes
    // stamps as 12, 5, 3 in both calls; one more change makes the later stamp 12, 5, 4. A new
    // field in the stamp has to be filled here and passed by both callers.
    UI::CanvasRaycastTable::Stamp stamp;
    stamp.count = count;
    stamp.listVersion = listVersion;
    stamp.membershipChanges = membershipChanges;
    return stamp;
}

// Reaches the transform through the game object, because the raycast table needs it both when it
// is begun and when it is queried. A missing game object and a missing transform end in the same
// exception.
Transform& CanvasNativesTransform(UI::Canvas& canvas)
{
    GameObject* gameObject = canvas.GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // The dereference below depends on this raise not returning.
    if (transform == nullptr)
        RaiseNullReferenceException("The canvas has no transform.");
    return *transform;
}

// Starts a table for the canvas that owns it. Script then supplies the rows one at a time through
// CanvasSetRaycastTableRow and asks for hits through CanvasNextRaycastCandidate, which passes a
// transform and a stamp obtained the same way as here.
void CanvasBeginRaycastTable(ScriptCanvas self, int32_t count, int32_t listVersion, int32_t membershipChanges)
{
    UI::Canvas& canvas = CanvasNativesSelf(self);
    canvas.GetRaycastTable().Begin(CanvasNativesTransform(canvas),
                                   CanvasRaycastStamp(count, listVersion, membershipChanges));
}

void CanvasSetRaycastTableRow(ScriptCanvas self, int32_t index, VeltoEngine::RectTransform* rect)
{
    // A rect that resolves to no native object is stored as a null row and does not raise, so the
    // row numbers stay in step with the script's candidate list. The index is passed on to the
    // table without a check here.
    CanvasNativesSelf(self).GetRaycastTable().Set(index, NativeObjectOrNullTyped<UI::RectTransform>(rect));
}

// The argument order differs from the table's own: script sends the start row first and the three
// stamp values after it, while NextCandidate takes the stamp before the start row. All four are
// int32_t, so swapping two of them would still compile.
int32_t CanvasNextRaycastCandidate(ScriptCanvas self, int32_t from, int32_t count, int32_t listVersion,
                                   int32_t membershipChanges, Vector2f* point)
{
    UI::Canvas& canvas = CanvasNativesSelf(self);
    // The receiver is resolved first, so a bad canvas is reported before a null point. The
    // reference reads the caller's own storage and makes no copy.
    const Vector2f& at = *RequireNonNull(point);
    return canvas.GetRaycastTable().NextCandidate(CanvasNativesTransform(canvas),
                                                  CanvasRaycastStamp(count, listVersion, membershipChanges), from, at);
}

// ---- CanvasGroup -----------------------------------------------------------

UI::CanvasGroup& CanvasGroupNativesSelf(ScriptCanvasGroup self)
{
    // Same contract as CanvasNativesSelf: the lookup must raise for an unusable receiver, since
    // nothing after it tests for null.
    return *NativeObjectOrThrow<UI::CanvasGroup>(self);
}

float CanvasGroupGetAlpha(ScriptCanvasGroup self)
{
    return CanvasGroupNativesSelf(self).GetAlpha();
}

// Alpha is forwarded as given, with no clamping at this level.
void CanvasGroupSetAlpha(ScriptCanvasGroup self, float alpha)
{
    CanvasGroupNativesSelf(self).SetAlpha(alpha);
}

int32_t CanvasGroupGetInteractable(ScriptCanvasGroup self)
{
    return ScriptBooleanResult(CanvasGroupNativesSelf(self).GetInteractable());
}

int32_t CanvasGroupGetBlocksRaycasts(ScriptCanvasGroup self)
{
    return ScriptBooleanResult(CanvasGroupNativesSelf(self).GetBlocksRaycasts());
}

int32_t CanvasGroupGetIgnoreParentGroups(ScriptCanvasGroup self)
{
    return ScriptBooleanResult(CanvasGroupNativesSelf(self).GetIgnoreParentGroups());
}

// ---- CanvasRenderer --------------------------------------------------------

UI::CanvasRenderer& CanvasRendererNativesSelf(ScriptCanvasRenderer self)
{
    // Receivers use the throwing lookup, while materials, textures, meshes, rects and cameras
    // further down use the OrNull one. A renderer is required, but those arguments may be absent.
    return *NativeObjectOrThrow<UI::CanvasRenderer>(self);
}

// The color arrives by reference, declared as VeltoEngine.Color& in the registration but typed
// ColorRGBAf here. The two types must keep the same memory layout, because no conversion takes
// place.
void CanvasRendererSetColor(ScriptCanvasRenderer self, ColorRGBAf* color)
{
    UI::CanvasRenderer& renderer = CanvasRendererNativesSelf(self);
    renderer.SetColor(*RequireNonNull(color));
}

// The color is written through the result pointer instead of being returned, which is why the
// registered signature looks the same as the one for SetColor although the data flows the other
// way.
void CanvasRendererGetColor(ScriptCanvasRenderer self, ColorRGBAf* result)
{
    UI::CanvasRenderer& renderer = CanvasRendererNativesSelf(self);
    *RequireNonNull(result) = renderer.GetColor();
}

void CanvasRendererEnableRectClipping(ScriptCanvasRenderer self, VeltoEngine::Rect* rect)
{
    UI::CanvasRenderer& renderer = CanvasRendererNativesSelf(self);
    const VeltoEngine::Rect& value = *RequireNonNull(rect);
    // The last two entries are a size, not the far corner. A rect at 10, 20 that is 100 wide and
    // 50 high becomes 10, 20, 100, 50 and not 10, 20, 110, 70. The array ends with this call, so
    // the renderer has to take the values and not keep the pointer.
    const float clip[4] = {value.m_XMin, value.m_YMin, value.m_Width, value.m_Height};
    renderer.EnableRectClipping(clip);
}

void CanvasRendererDisableRectClipping(ScriptCanvasRenderer self)
{
    CanvasRendererNativesSelf(self).DisableRectClipping();
}

void CanvasRendererSetHasPopInstruction(ScriptCanvasRenderer self, int32_t value)
{
    CanvasRendererNativesSelf(self).SetHasPopInstruction(ScriptBoolean(value));
}

int32_t CanvasRendererGetMaterialCount(ScriptCanvasRenderer self)
{
    return CanvasRendererNativesSelf(self).GetMaterialCount();
}

// The count goes to the renderer unchecked, and so do the indices given to
// CanvasRendererSetMaterial; the range rules belong to the component.
void CanvasRendererSetMaterialCount(ScriptCanvasRenderer self, int32_t count)
{
    CanvasRendererNativesSelf(self).SetMaterialCount(count);
}

void CanvasRendererSetMaterial(ScriptCanvasRenderer self, VeltoEngine::Material* material, int32_t index)
{
    UI::CanvasRenderer& renderer = CanvasRendererNativesSelf(self);
    // A null material is passed on as null, so script can empty a slot without an exception being
    // raised here.
    renderer.SetMaterial(NativeObjectOrNullTyped<::Material>(material), index);
}

// Pop materials have their own count and setter, parallel to the ordinary ones. Changing
// CanvasRendererSetMaterialCount does not touch this count from here.
void CanvasRendererSetPopMaterialCount(ScriptCanvasRenderer self, int32_t count)
{
    CanvasRendererNativesSelf(self).SetPopMaterialCount(count);
}

void CanvasRendererSetPopMaterial(ScriptCanvasRenderer self, VeltoEngine::Material* material, int32_t index)
{
    UI::CanvasRenderer& renderer = CanvasRendererNativesSelf(self);
    renderer.SetPopMaterial(NativeObjectOrNullTyped<::Material>(material), index);
}

void CanvasRendererSetTexture(ScriptCanvasRenderer self, VeltoEngine::Texture* texture)
{
    UI::CanvasRenderer& renderer = CanvasRendererNativesSelf(self);
    // Null is a legal argument and reaches SetTexture as null; the alpha texture and the mesh
    // below are treated the same way.
    renderer.SetTexture(NativeObjectOrNullTyped<::Texture>(texture));
}

void CanvasRendererSetAlphaTexture(ScriptCanvasRenderer self, VeltoEngine::Texture* texture)
{
    UI::CanvasRenderer& renderer = CanvasRendererNativesSelf(self);
    renderer.SetAlphaTexture(NativeObjectOrNullTyped<::Texture>(texture));
}

void CanvasRendererSetMesh(ScriptCanvasRenderer self, VeltoEngine::Mesh* mesh)
{
    UI::CanvasRenderer& renderer = CanvasRendererNativesSelf(self);
    renderer.SetMesh(NativeObjectOrNullTyped<::Mesh>(mesh));
}

void CanvasRendererClear(ScriptCanvasRenderer self)
{
    CanvasRendererNativesSelf(self).Clear();
}

int32_t CanvasRendererGetCull(ScriptCanvasRenderer self)
{
    return ScriptBooleanResult(CanvasRendererNativesSelf(self).GetCull());
}

void CanvasRendererSetCull(ScriptCanvasRenderer self, int32_t value)
{
    CanvasRendererNativesSelf(self).SetCull(ScriptBoolean(value));
}

int32_t CanvasRendererGetAbsoluteDepth(ScriptCanvasRenderer self)
{
    return CanvasRendererNativesSelf(self).GetAbsoluteDepth();
}

// The graphic raycaster's per-graphic test (cull, depth and rectangle) in one
// crossing instead of three.
int32_t CanvasRendererTestRaycastCandidate(ScriptCanvasRenderer self, VeltoEngine::RectTransform* rect,
                                           Vector2f* screenPoint, VeltoEngine::Camera* camera)
{
    // Resolving the renderer and checking the point come before the test, so these two raise. The
    // rect and the camera are optional at this level and may reach TestRaycastCandidate as null.
    const UI::CanvasRenderer& renderer = CanvasRendererNativesSelf(self);
    const Vector2f& point = *RequireNonNull(screenPoint);
    // The result crosses as its integer value, so script depends on those numbers. Renumbering the
    // outcomes of TestRaycastCandidate would change the meaning of this native without any compile
    // error.
    return static_cast<int32_t>(TestRaycastCandidate(renderer, NativeObjectOrNullTyped<UI::RectTransform>(rect), point,
                                                     NativeObjectOrNullTyped<::Camera>(camera)));
}

int32_t CanvasRendererGetHasMoved(ScriptCanvasRenderer self)
{
    return ScriptBooleanResult(CanvasRendererNativesSelf(self).GetHasMoved());
}

// The index list names a vertex of every source list; a source shorter than
// an index would be read past its end.
void CanvasNativesCheckIndex(int32_t index, int32_t sourceCount, const char* sourceName)
{
    // With 4 elements the indices 0 to 3 pass, while -1 and 4 raise. An empty source rejects every
    // index, so a channel cannot be left empty once there is at least one index.
    if (index < 0 || index >= sourceCount)
        RaiseArgumentException("Index %d is outside the %d elements of %s.", index, sourceCount, sourceName);
}

// Expands indexed channels into one full vertex per index. With 4 positions and the indices 0, 1,
// 2, 2, 1, 3 the stream gets 6 vertices, where vertices 2 and 3 are both copies of source element
// 2. An empty index list passes the checks without running them and asks for a stream of 0
// vertices.
void CanvasRendererCreateUIVertexStreamInternal(System::Object* stream, System::Object* positions,
                                                System::Object* colors, System::Object* uv0S, System::Object* uv1S,
                                                System::Object* normals, System::Object* tangents,
                                                System::Object* indices)
{
    // The returned list is not needed because FillScriptList takes the raw object again later. The
    // call is there for its check, so that a wrong target type is reported before any other work
    // is done.
    ScriptListArgument<VeltoEngine::UIVertex>(stream, "verts");
    auto* p = ScriptListArgument<VeltoEngine::Vector3>(positions, "positions");
    auto* c = ScriptListArgument<VeltoEngine::Color32>(colors, "colors");
    auto* t0 = ScriptListArgument<VeltoEngine::Vector2>(uv0S, "uv0S");
    auto* t1 = ScriptListArgument<VeltoEngine::Vector2>(uv1S, "uv1S");
    auto* n = ScriptListArgument<VeltoEngine::Vector3>(normals, "normals");
    auto* t = ScriptListArgument<VeltoEngine::Vector4>(tangents, "tangents");
    auto* i = ScriptListArgument<int32_t>(indices, "indices");
    // Every index against every source before the stream changes.
    for (int32_t k = 0; k < i->Count(); ++k)
    {
        // One index addresses all six channels, so each must be long enough for it. The lists need
        // not be equally long: with 6 positions and 4 colors, the indices 0 to 3 are accepted and
        // index 4 fails on the colors.
        const int32_t v = (*i)[k];
        CanvasNativesCheckIndex(v, p->Count(), "positions");
        CanvasNativesCheckIndex(v, c->Count(), "colors");
        CanvasNativesCheckIndex(v, t0->Count(), "uv0S");
        CanvasNativesCheckIndex(v, t1->Count(), "uv1S");
        CanvasNativesCheckIndex(v, n->Count(), "normals");
        CanvasNativesCheckIndex(v, t->Count(), "tangents");
    }
    // The target holds UIVertex records and no source does, so the type checks rule out the stream
    // being one of the lists that the callback reads while the stream is being filled.
    FillScriptList<VeltoEngine::UIVertex>(stream, "verts", i->Count(),
                                          [&](int32_t k)
                                          {
                                              // No range test is repeated here; the callback
                                              // relies on the loop above having accepted each
                                              // index of the same list.
                                              const int32_t v = (*i)[k];
                                              // The braces initialize the whole record, so any
                                              // UIVertex field that is not assigned below still
                                              // has a defined value.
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

// Takes a vertex stream apart into six channel lists, each asked to hold one element per vertex.
// Equal vertices are not merged: a stream of 6 gives 6 elements in every channel, even if some
// came from a shared source element.
void CanvasRendererSplitUIVertexStreamsInternal(System::Object* stream, System::Object* positions,
                                                System::Object* colors, System::Object* uv0S, System::Object* uv1S,
                                                System::Object* normals, System::Object* tangents)
{
    // The stream is the only input, and its list is kept because its count and storage are read
    // below.
    auto* in = ScriptListArgument<VeltoEngine::UIVertex>(stream, "verts");
    // All targets are checked before the first is written.
    ScriptListArgument<VeltoEngine::Vector3>(positions, "positions");
    ScriptListArgument<VeltoEngine::Color32>(colors, "colors");
    ScriptListArgument<VeltoEngine::Vector2>(uv0S, "uv0S");
    ScriptListArgument<VeltoEngine::Vector2>(uv1S, "uv1S");
    ScriptListArgument<VeltoEngine::Vector3>(normals, "normals");
    ScriptListArgument<VeltoEngine::Vector4>(tangents, "tangents");
    const int32_t count = in->Count();
    // This raw pointer must stay valid through all six fills. The targets hold other element types
    // than UIVertex, so none of them can be the stream list whose storage is being read.
    const VeltoEngine::UIVertex* v = in->begin();
    // Each fill walks the stream again for a single field. A channel added to UIVertex needs a
    // type check above, a fill here and a matching assignment in the function that creates the
    // stream.
    FillScriptList<VeltoEngine::Vector3>(positions, "positions", count, [&](int32_t k) { return v[k].position; });
    FillScriptList<VeltoEngine::Color32>(colors, "colors", count, [&](int32_t k) { return v[k].color; });
    FillScriptList<VeltoEngine::Vector2>(uv0S, "uv0S", count, [&](int32_t k) { return v[k].uv0; });
    FillScriptList<VeltoEngine::Vector2>(uv1S, "uv1S", count, [&](int32_t k) { return v[k].uv1; });
    FillScriptList<VeltoEngine::Vector3>(normals, "normals", count, [&](int32_t k) { return v[k].normal; });
    FillScriptList<VeltoEngine::Vector4>(tangents, "tangents", count, [&](int32_t k) { return v[k].tangent; });
}

// Since the split keeps every vertex separate, the matching indices simply count up: a stream of 6
// gives 0, 1, 2, 3, 4, 5. Used with the split channels to create a stream, they give back the same
// six channel values in the same order.
void CanvasRendererSplitIndiciesStreamsInternal(System::Object* stream, System::Object* indices)
{
    auto* in = ScriptListArgument<VeltoEngine::UIVertex>(stream, "verts");
    FillScriptList<int32_t>(indices, "indices", in->Count(), [](int32_t k) { return k; });
}

// ---- RectTransformUtility --------------------------------------------------

int32_t RectTransformUtilityRectangleContainsScreenPoint(VeltoEngine::RectTransform* rect, Vector2f* screenPoint,
                                                         VeltoEngine::Camera* camera)
{
    auto* rectTransform = NativeObjectOrNullTyped<UI::RectTransform>(rect);
    // This check stands before the rect test on purpose of order: a null point raises even when
    // the rect is null as well.
    const Vector2f& point = *RequireNonNull(screenPoint);
    // Without a rectangle nothing can contain the point, so the answer is false and the geometry
    // test is not called. A null camera, in contrast, is passed on to that test.
    if (rectTransform == nullptr)
        return ScriptBooleanResult(false);
    return ScriptBooleanResult(
        RectangleContainsScreenPoint(point, rectTransform, NativeObjectOrNullTyped<::Camera>(camera)));
}

void RectTransformUtilityPixelAdjustPoint(Vector2f* point, VeltoEngine::Transform* elementTransform,
                                          ScriptCanvas canvas, Vector2f* result)
{
    // The input is copied, not referenced, so script may pass the same variable as point and
    // result; writing the output cannot disturb the value being adjusted.
    const Vector2f value = *RequireNonNull(point);
    // Both pointers are checked before PixelAdjustPoint runs, so a null result raises without any
    // calculation.
    Vector2f& output = *RequireNonNull(result);
    // The element transform and the canvas may both arrive as null; what that means for the point
    // is decided in PixelAdjustPoint.
    output = PixelAdjustPoint(value, NativeObjectOrNullTyped<::Transform>(elementTransform),
                              NativeObjectOrNullTyped<UI::Canvas>(canvas));
}

void RectTransformUtilityPixelAdjustRect(VeltoEngine::RectTransform* rect, ScriptCanvas canvas,
                                         VeltoEngine::Rect* result)
{
    // Checking the destination first means a null result raises before the rect and canvas are
    // looked up.
    VeltoEngine::Rect& output = *RequireNonNull(result);
    const Rectf adjusted =
        PixelAdjustRect(NativeObjectOrNullTyped<UI::RectTransform>(rect), NativeObjectOrNullTyped<UI::Canvas>(canvas));
    // The native Rectf is converted field by field into the script's Rect, as position and size in
    // the same order as the clip array in CanvasRendererEnableRectClipping.
    output = VeltoEngine::Rect(adjusted.x, adjusted.y, adjusted.width, adjusted.height);
}
} // namespace

// Binds each script method, by full name and parameter list, to its function. The strings are not
// checked against the C++ signatures by the compiler, so a changed parameter must be changed in
// both places. A type ending in an ampersand corresponds to a pointer parameter, and
// System.Boolean to int32_t.
void RegisterCanvasNatives()
{
    RegisterEngineNative("VeltoEngine.Canvas::get_renderMode", "", &CanvasGetRenderMode);
    // Names without the INTERNAL_CALL_ prefix leave the receiver out of the list: three integers
    // are declared here, while the function takes the canvas and three integers.
    RegisterEngineNative("VeltoEngine.Canvas::BeginRaycastTable", "System.Int32,System.Int32,System.Int32",
                         &CanvasBeginRaycastTable);
    RegisterEngineNative("VeltoEngine.Canvas::SetRaycastTableRow", "System.Int32,VeltoEngine.RectTransform",
                         &CanvasSetRaycastTableRow);
    // With the INTERNAL_CALL_ prefix the receiver is listed explicitly as the first parameter. The
    // first of the four integers is the start row; the other three form the stamp.
    RegisterEngineNative("VeltoEngine.Canvas::INTERNAL_CALL_NextRaycastCandidate",
                         "VeltoEngine.Canvas,System.Int32,System.Int32,System.Int32,System.Int32,VeltoEngine.Vector2&",
                         &CanvasNextRaycastCandidate);
    RegisterEngineNative("VeltoEngine.Canvas::get_isRootCanvas", "", &CanvasGetIsRootCanvas);
    RegisterEngineNative("VeltoEngine.Canvas::get_worldCamera", "", &CanvasGetWorldCamera);
    RegisterEngineNative("VeltoEngine.Canvas::get_scaleFactor", "", &CanvasGetScaleFactor);
    RegisterEngineNative("VeltoEngine.Canvas::set_scaleFactor", "System.Single", &CanvasSetScaleFactor);
    RegisterEngineNative("VeltoEngine.Canvas::get_referencePixelsPerUnit", "", &CanvasGetReferencePixelsPerUnit);
    RegisterEngineNative("VeltoEngine.Canvas::set_referencePixelsPerUnit", "System.Single",
                         &CanvasSetReferencePixelsPerUnit);
    RegisterEngineNative("VeltoEngine.Canvas::get_pixelPerfect", "", &CanvasGetPixelPerfect);
    RegisterEngineNative("VeltoEngine.Canvas::get_renderOrder", "", &CanvasGetRenderOrder);
    RegisterEngineNative("VeltoEngine.Canvas::get_overrideSorting", "", &CanvasGetOverrideSorting);
    RegisterEngineNative("VeltoEngine.Canvas::set_overrideSorting", "System.Boolean", &CanvasSetOverrideSorting);
    RegisterEngineNative("VeltoEngine.Canvas::get_sortingOrder", "", &CanvasGetSortingOrder);
    RegisterEngineNative("VeltoEngine.Canvas::set_sortingOrder", "System.Int32", &CanvasSetSortingOrder);
    RegisterEngineNative("VeltoEngine.Canvas::get_targetDisplay", "", &CanvasGetTargetDisplay);
    RegisterEngineNative("VeltoEngine.Canvas::get_sortingLayerID", "", &CanvasGetSortingLayerID);
    RegisterEngineNative("VeltoEngine.Canvas::set_sortingLayerID", "System.Int32", &CanvasSetSortingLayerID);
    RegisterEngineNative("VeltoEngine.Canvas::get_rootCanvas", "", &CanvasGetRootCanvas);
    // An empty list does not show whether there is a receiver. This function and the next take no
    // argument at all, unlike the getters above, which take the canvas.
    RegisterEngineNative("VeltoEngine.Canvas::GetDefaultCanvasMaterial", "", &CanvasGetDefaultCanvasMaterial);
    RegisterEngineNative("VeltoEngine.Canvas::GetETC1SupportedCanvasMaterial", "",
                         &CanvasGetETC1SupportedCanvasMaterial);

    RegisterEngineNative("VeltoEngine.CanvasGroup::get_alpha", "", &CanvasGroupGetAlpha);
    RegisterEngineNative("VeltoEngine.CanvasGroup::set_alpha", "System.Single", &CanvasGroupSetAlpha);
    RegisterEngineNative("VeltoEngine.CanvasGroup::get_interactable", "", &CanvasGroupGetInteractable);
    RegisterEngineNative("VeltoEngine.CanvasGroup::get_blocksRaycasts", "", &CanvasGroupGetBlocksRaycasts);
    RegisterEngineNative("VeltoEngine.CanvasGroup::get_ignoreParentGroups", "", &CanvasGroupGetIgnoreParentGroups);

    RegisterEngineNative("VeltoEngine.CanvasRenderer::INTERNAL_CALL_SetColor",
                         "VeltoEngine.CanvasRenderer,VeltoEngine.Color&", &CanvasRendererSetColor);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::INTERNAL_CALL_GetColor",
                         "VeltoEngine.CanvasRenderer,VeltoEngine.Color&", &CanvasRendererGetColor);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping",
                         "VeltoEngine.CanvasRenderer,VeltoEngine.Rect&", &CanvasRendererEnableRectClipping);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::DisableRectClipping", "", &CanvasRendererDisableRectClipping);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::set_hasPopInstruction", "System.Boolean",
                         &CanvasRendererSetHasPopInstruction);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::get_materialCount", "", &CanvasRendererGetMaterialCount);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::set_materialCount", "System.Int32",
                         &CanvasRendererSetMaterialCount);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::SetMaterial", "VeltoEngine.Material,System.Int32",
                         &CanvasRendererSetMaterial);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::set_popMaterialCount", "System.Int32",
                         &CanvasRendererSetPopMaterialCount);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::SetPopMaterial", "VeltoEngine.Material,System.Int32",
                         &CanvasRendererSetPopMaterial);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::SetTexture", "VeltoEngine.Texture", &CanvasRendererSetTexture);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::SetAlphaTexture", "VeltoEngine.Texture",
                         &CanvasRendererSetAlphaTexture);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::SetMesh", "VeltoEngine.Mesh", &CanvasRendererSetMesh);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::Clear", "", &CanvasRendererClear);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::get_cull", "", &CanvasRendererGetCull);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::set_cull", "System.Boolean", &CanvasRendererSetCull);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::get_absoluteDepth", "", &CanvasRendererGetAbsoluteDepth);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::get_hasMoved", "", &CanvasRendererGetHasMoved);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::INTERNAL_CALL_TestRaycastCandidate",
                         "VeltoEngine.CanvasRenderer,VeltoEngine.RectTransform,VeltoEngine.Vector2&,VeltoEngine.Camera",
                         &CanvasRendererTestRaycastCandidate);
    // The eight objects match the eight function parameters exactly, so there is no hidden
    // receiver. The lists are declared as plain System.Object, which is why the functions check
    // the element types themselves.
    RegisterEngineNative("VeltoEngine.CanvasRenderer::CreateUIVertexStreamInternal",
                         "System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,"
                         "System.Object,System.Object",
                         &CanvasRendererCreateUIVertexStreamInternal);
    RegisterEngineNative("VeltoEngine.CanvasRenderer::SplitUIVertexStreamsInternal",
                         "System.Object,System.Object,System.Object,System.Object,System.Object,System.Object,"
                         "System.Object",
                         &CanvasRendererSplitUIVertexStreamsInternal);
    // The spelling of this name is part of the binding and has to match the script declaration, so
    // it cannot be changed on this side alone.
    RegisterEngineNative("VeltoEngine.CanvasRenderer::SplitIndiciesStreamsInternal", "System.Object,System.Object",
                         &CanvasRendererSplitIndiciesStreamsInternal);

    RegisterEngineNative("VeltoEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint",
                         "VeltoEngine.RectTransform,VeltoEngine.Vector2&,VeltoEngine.Camera",
                         &RectTransformUtilityRectangleContainsScreenPoint);
    // The two Vector2 references look alike in the list, but the first is the input point and the
    // last receives the result.
    RegisterEngineNative("VeltoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint",
                         "VeltoEngine.Vector2&,VeltoEngine.Transform,VeltoEngine.Canvas,VeltoEngine.Vector2&",
                         &RectTransformUtilityPixelAdjustPoint);
    RegisterEngineNative("VeltoEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect",
                         "VeltoEngine.RectTransform,VeltoEngine.Canvas,VeltoEngine.Rect&",
                         &RectTransformUtilityPixelAdjustRect);
}
