/*
 * Builds renderable test objects and reads their state back through both the native and the script
 * side. SetUp points the current graphics device at the fixture's own recording device, and
 * TearDown takes that pointer away last. The geometry readers share one path: object, filter,
 * native mesh, script wrapper, then a std::vector copied from the managed array.
 */
#include "Scripts/Game/Tests/Effects/MeshEffectsFixture.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"

namespace GameTests
{
namespace
{
// The mesh, material and renderer classes are registered by the battle
// fixture, which every game test world links.
template <typename T>
std::vector<T> MeshEffectsCopy(Ref<Array<T>> values)
{
    std::vector<T> copy;
    // The array is dereferenced unchecked, so callers must pass a non-null one; an empty array
    // gives an empty vector.
    for (const T& value : *values)
        copy.push_back(value);
    return copy;
}

void DestroyEveryObjectOf(const RuntimeClassInfo* classInfo)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    // The matches are gathered before the first is destroyed, so the search never runs over a set
    // that is shrinking.
    FindObjectsOfType(classInfo, found, false);
    for (Object* object : found)
        DestroyObject(object);
}
} // namespace

void MeshEffectsFixture::SetUp()
{
    EffectsFixture::SetUp();
    SetCurrentGfxDevice(&m_Device);
}

void MeshEffectsFixture::TearDown()
{
    EffectsFixture::TearDown();
    // Runs after the base teardown and while m_Device is still current, so these objects are
    // destroyed with a device in place.
    DestroyEveryObjectOf(::Mesh::GetClassInfoStatic());
    DestroyEveryObjectOf(::Material::GetClassInfoStatic());
    SetCurrentGfxDevice(nullptr);
}

GameObject* MeshEffectsFixture::MakeMeshObject(const char* name)
{
    GameObject* object = MakeObject(name);
    object->Deactivate(0);
    auto* filter = NewTestObject<MeshFilter>();
    object->AddComponentInternal(filter);
    auto* renderer = NewTestObject<MeshRenderer>();
    object->AddComponentInternal(renderer);
    ::Material* material = ::Material::CreateWithShader(nullptr, 0);
    // The slot has to exist before index 0 can be filled.
    renderer->SetMaterialCount(1);
    // The renderer is given the material's instance ID, not a pointer; MaterialColour resolves
    // that ID back.
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    return object;
}

void MeshEffectsFixture::Activate(GameObject* object)
{
    object->Activate();
}

::Mesh* MeshEffectsFixture::ShownMesh(GameObject* object)
{
    auto* filter = static_cast<MeshFilter*>(object->FindComponentOfType(MeshFilter::GetClassInfoStatic()));
    return filter != nullptr ? filter->m_Mesh.Resolve() : nullptr;
}

Ref<VeltoEngine::Mesh> MeshEffectsFixture::ShownScriptMesh(GameObject* object)
{
    // Meant for an object that shows a mesh; ShownMesh can return null.
    return Ref<VeltoEngine::Mesh>(static_cast<VeltoEngine::Mesh*>(ScriptWrapperOf(ShownMesh(object))));
}

std::vector<VeltoEngine::Vector3> MeshEffectsFixture::Vertices(GameObject* object)
{
    return MeshEffectsCopy(ShownScriptMesh(object)->get_vertices());
}

std::vector<VeltoEngine::Vector2> MeshEffectsFixture::UVs(GameObject* object)
{
    return MeshEffectsCopy(ShownScriptMesh(object)->get_uv());
}

std::vector<VeltoEngine::Color> MeshEffectsFixture::Colours(GameObject* object)
{
    return MeshEffectsCopy(ShownScriptMesh(object)->get_colors());
}

std::vector<int32_t> MeshEffectsFixture::Triangles(GameObject* object)
{
    // Index 0 selects the first submesh, so triangles of further submeshes are not included.
    return MeshEffectsCopy(ShownScriptMesh(object)->GetIndices(0));
}

::MeshRenderer* MeshEffectsFixture::RendererOf(GameObject* object)
{
    return static_cast<::MeshRenderer*>(object->FindComponentOfType(::MeshRenderer::GetClassInfoStatic()));
}

VeltoEngine::Color MeshEffectsFixture::MaterialColour(GameObject* object)
{
    ::Renderer* renderer = RendererOf(object);
    auto* material = static_cast<::Material*>(ResolveInstanceID(renderer->GetMaterial(0)));
    Ref<VeltoEngine::Material> wrapper(static_cast<VeltoEngine::Material*>(ScriptWrapperOf(material)));
    return wrapper->get_color();
}
} // namespace GameTests
