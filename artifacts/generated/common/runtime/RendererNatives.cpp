// Natives of VeltoEngine.MeshFilter and VeltoEngine.Renderer: the filter's
// own mesh instance and its shared mesh, a renderer's enabled switch, world
// bounds, first material (the renderer's own instance or the asset) and
// whether cameras skip its bounds tests. The components do the work; what is
// left here is resolving the script objects.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/shaders/Material.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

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
void RendererGetBounds(RendererNativesRenderer self, AABB* bounds)
{
    RendererNativesSelf(self)->GetWorldAABB(*bounds);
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
}
