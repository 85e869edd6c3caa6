// Natives of VeltoEngine.MeshFilter and VeltoEngine.Renderer: the filter's
// own mesh instance and its shared mesh, a renderer's enabled switch, world
// bounds, materials (the renderer's own instances or the assets), sorting
// values and whether cameras skip its bounds tests; the sorting-layer lookup,
// the material blit and the instance-count limit of VeltoEngine.Graphics, the
// gradient wrapper's record, and the gizmo calls, which draw nothing in the
// player. The components do the work; what is left here is resolving the
// script objects.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/camera/ImageEffects.h"
#include "Runtime/math/Gradient.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/NativeHandleWrapper.h"

namespace
{
using RendererNativesFilter = VeltoEngine::MeshFilter*;
using RendererNativesMesh = VeltoEngine::Mesh*;
using RendererNativesRenderer = VeltoEngine::Renderer*;
using RendererNativesMaterial = VeltoEngine::Material*;

RendererNativesMesh MeshFilterGetMesh(RendererNativesFilter self)
{
    Mesh* mesh = NativeObjectOrThrow<MeshFilter>(self)->GetInstantiatedMesh();
    return static_cast<RendererNativesMesh>(ScriptWrapperOf(mesh));
}

void MeshFilterSetMesh(RendererNativesFilter self, RendererNativesMesh mesh)
{
    MeshFilter* filter = NativeObjectOrThrow<MeshFilter>(self);
    filter->SetSharedMesh(InstanceIDOfScriptObject(mesh));
}

::Renderer* RendererNativesSelf(RendererNativesRenderer self)
{
    return NativeObjectOrThrow<::Renderer>(self);
}

int32_t RendererGetEnabled(RendererNativesRenderer self)
{
    return ScriptBooleanResult(RendererNativesSelf(self)->GetEnabled());
}

void RendererSetEnabled(RendererNativesRenderer self, int32_t enabled)
{
    RendererNativesSelf(self)->SetEnabled(ScriptBoolean(enabled));
}

RendererNativesMaterial RendererGetMaterial(RendererNativesRenderer self)
{
    return static_cast<RendererNativesMaterial>(ScriptWrapperOf(RendererNativesSelf(self)->GetInstantiatedMaterial(0)));
}

void RendererSetMaterial(RendererNativesRenderer self, RendererNativesMaterial material)
{
    RendererNativesSelf(self)->SetSharedMaterialScript(InstanceIDOfScriptObject(material));
}

// The world bounding box as centre and extents, the layout script bounds share.
// A box with no size reads as no bounds at all: all zero, not a point at the
// renderer's position. The box is the renderer's own: a second renderer on
// the game object answers for itself, not for the first.
void RendererGetBounds(RendererNativesRenderer self, AABB* bounds)
{
    RendererNativesSelf(self)->GetWorldAABB(*bounds);
    const Vector3f& extent = bounds->m_Extent;
    if (extent.x == 0.0f && extent.y == 0.0f && extent.z == 0.0f)
        *bounds = AABB::Zero();
}

void RendererSetSkipCulling(RendererNativesRenderer self, int32_t skip)
{
    RendererNativesSelf(self)->SetSkipCulling(ScriptBoolean(skip));
}

// Null for a renderer without materials.
RendererNativesMaterial RendererGetSharedMaterial(RendererNativesRenderer self)
{
    ::Renderer* renderer = RendererNativesSelf(self);
    if (renderer->GetMaterialCount() == 0)
        return nullptr;
    return static_cast<RendererNativesMaterial>(ScriptWrapperOfInstanceID(renderer->GetMaterial(0)));
}

// One element per material slot, typed as the script Material class.
ScriptingArrayPtr RendererNativesMaterialArray(int32_t count)
{
    ScriptingClassPtr elementClass = FindScriptClassSilent(kEngineAssembly, "VeltoEngine", "Material");
    if (elementClass == nullptr)
        RaiseArgumentException("The Material class is not available");
    return NewScriptArray(elementClass, static_cast<uintptr_t>(count));
}

// Every slot gets the renderer's own copy, made on first access.
System::Array* RendererGetMaterials(RendererNativesRenderer self)
{
    ::Renderer* renderer = RendererNativesSelf(self);
    const int32_t count = renderer->GetMaterialCount();
    ScriptingArrayPtr array = RendererNativesMaterialArray(count);
    // A copy may change the list it is made for; the count is read again.
    for (int32_t i = 0; i < count && i < renderer->GetMaterialCount(); ++i)
        SetScriptArrayElement(array, i, ScriptWrapperOf(renderer->GetInstantiatedMaterial(i)));
    return static_cast<System::Array*>(array);
}

System::Array* RendererGetSharedMaterials(RendererNativesRenderer self)
{
    ::Renderer* renderer = RendererNativesSelf(self);
    const int32_t count = renderer->GetMaterialCount();
    ScriptingArrayPtr array = RendererNativesMaterialArray(count);
    for (int32_t i = 0; i < count; ++i)
        SetScriptArrayElement(array, i, ScriptWrapperOfInstanceID(renderer->GetMaterial(i)));
    return static_cast<System::Array*>(array);
}

int32_t RendererGetSortingLayerID(RendererNativesRenderer self)
{
    const int32_t layer = RendererNativesSelf(self)->GetSortingLayer();
    const TagManager* tags = TagManagerInstance();
    return tags != nullptr ? static_cast<int32_t>(tags->GetSortingLayerUniqueIDFromValue(layer)) : 0;
}

int32_t RendererGetSortingOrder(RendererNativesRenderer self)
{
    return RendererNativesSelf(self)->GetSortingOrder();
}

int32_t SortingLayerGetLayerValueFromID(int32_t id)
{
    if (id == 0)
        return 0;
    const TagManager* tags = TagManagerInstance();
    return tags != nullptr ? tags->GetSortingLayerValueFromUniqueID(static_cast<uint32_t>(id)) : 0;
}

int32_t GraphicsGetMaxDrawMeshInstanceCount()
{
    return 1023;
}

void GraphicsBlitMaterial(ScriptingObjectPtr source, ScriptingObjectPtr destination, RendererNativesMaterial material,
                          int32_t pass, int32_t setRenderTarget)
{
    ::Material* engineMaterial = NativeObjectOrNullTyped<::Material>(material);
    if (engineMaterial == nullptr)
        RaiseArgumentException("material is null");
    InternalBlitMaterial(InstanceIDOfScriptObject(source), InstanceIDOfScriptObject(destination), engineMaterial, pass,
                         ScriptBoolean(setRenderTarget), nullptr);
}

void GradientInit(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    SetNativeHandle(self, VELTO_NEW(Gradient, kMemDefault));
}

// Called from the wrapper's finaliser only; the field keeps its value.
void GradientCleanup(ScriptingObjectPtr self)
{
    void* record = self != nullptr ? NativeHandleOf(self) : nullptr;
    if (record != nullptr)
        VELTO_DELETE(static_cast<Gradient*>(record), kMemDefault);
}

// Gizmos are an editing aid: the player draws none.
void GizmosDrawLine(Vector3f*, Vector3f*) {}
void GizmosDrawWireSphere(Vector3f*, float) {}
void GizmosDrawSphere(Vector3f*, float) {}
void GizmosDrawWireCube(Vector3f*, Vector3f*) {}
void GizmosDrawIcon(Vector3f*, ScriptingStringPtr, int32_t) {}
void GizmosSetColor(ColorRGBAf*) {}
} // namespace

void RegisterRendererNatives()
{
    RegisterEngineNative("VeltoEngine.MeshFilter::get_mesh", "", &MeshFilterGetMesh);
    RegisterEngineNative("VeltoEngine.MeshFilter::set_mesh", "VeltoEngine.Mesh", &MeshFilterSetMesh);
    RegisterEngineNative("VeltoEngine.Renderer::get_enabled", "", &RendererGetEnabled);
    RegisterEngineNative("VeltoEngine.Renderer::set_enabled", "System.Boolean", &RendererSetEnabled);
    RegisterEngineNative("VeltoEngine.Renderer::get_material", "", &RendererGetMaterial);
    RegisterEngineNative("VeltoEngine.Renderer::set_material", "VeltoEngine.Material", &RendererSetMaterial);
    RegisterEngineNative("VeltoEngine.Renderer::get_sharedMaterial", "", &RendererGetSharedMaterial);
    RegisterEngineNative("VeltoEngine.Renderer::INTERNAL_get_bounds", "VeltoEngine.Bounds&", &RendererGetBounds);
    RegisterEngineNative("VeltoEngine.Renderer::set_skipCulling", "System.Boolean", &RendererSetSkipCulling);
    RegisterEngineNative("VeltoEngine.Renderer::get_materials", "", &RendererGetMaterials);
    RegisterEngineNative("VeltoEngine.Renderer::get_sharedMaterials", "", &RendererGetSharedMaterials);
    RegisterEngineNative("VeltoEngine.Renderer::get_sortingLayerID", "", &RendererGetSortingLayerID);
    RegisterEngineNative("VeltoEngine.Renderer::get_sortingOrder", "", &RendererGetSortingOrder);
    RegisterEngineNative("VeltoEngine.SortingLayer::GetLayerValueFromID", "System.Int32",
                         &SortingLayerGetLayerValueFromID);
    RegisterEngineNative("VeltoEngine.Graphics::Internal_GetMaxDrawMeshInstanceCount", "",
                         &GraphicsGetMaxDrawMeshInstanceCount);
    RegisterEngineNative(
        "VeltoEngine.Graphics::Internal_BlitMaterial",
        "VeltoEngine.Texture,VeltoEngine.RenderTexture,VeltoEngine.Material,System.Int32,System.Boolean",
        &GraphicsBlitMaterial);
    RegisterEngineNative("VeltoEngine.Gradient::Init", "", &GradientInit);
    RegisterEngineNative("VeltoEngine.Gradient::Cleanup", "", &GradientCleanup);
    RegisterEngineNative("VeltoEngine.Gizmos::INTERNAL_CALL_DrawLine", "VeltoEngine.Vector3&,VeltoEngine.Vector3&",
                         &GizmosDrawLine);
    RegisterEngineNative("VeltoEngine.Gizmos::INTERNAL_CALL_DrawWireSphere", "VeltoEngine.Vector3&,System.Single",
                         &GizmosDrawWireSphere);
    RegisterEngineNative("VeltoEngine.Gizmos::INTERNAL_CALL_DrawSphere", "VeltoEngine.Vector3&,System.Single",
                         &GizmosDrawSphere);
    RegisterEngineNative("VeltoEngine.Gizmos::INTERNAL_CALL_DrawWireCube", "VeltoEngine.Vector3&,VeltoEngine.Vector3&",
                         &GizmosDrawWireCube);
    RegisterEngineNative("VeltoEngine.Gizmos::INTERNAL_CALL_DrawIcon",
                         "VeltoEngine.Vector3&,System.String,System.Boolean", &GizmosDrawIcon);
    RegisterEngineNative("VeltoEngine.Gizmos::INTERNAL_set_color", "VeltoEngine.Color&", &GizmosSetColor);
}
