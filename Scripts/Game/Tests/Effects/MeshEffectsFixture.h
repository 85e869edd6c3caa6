#pragma once
// The effects world with meshes and materials: objects that carry a
// MeshFilter and a MeshRenderer (its first slot a plain material) as scene
// objects do, a recording graphics device, and read-back of what a component
// handed to its mesh. Every mesh and material still alive is destroyed in
// TearDown, so no test leaves engine objects behind.
#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Scripts/Game/Tests/Effects/EffectsFixture.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/Renderer.h"

class MeshRenderer;

namespace GameTests
{
class MeshEffectsFixture : public EffectsFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A new, inactive object with a MeshFilter and a MeshRenderer: scripts
    // added to it wait for Activate before their Awake, so the test sets
    // their scene fields first.
    GameObject* MakeMeshObject(const char* name);
    static void Activate(GameObject* object);

    // The mesh the object's filter shows (null for none).
    static ::Mesh* ShownMesh(GameObject* object);
    static Ref<VeltoEngine::Mesh> ShownScriptMesh(GameObject* object);
    static std::vector<VeltoEngine::Vector3> Vertices(GameObject* object);
    static std::vector<VeltoEngine::Vector2> UVs(GameObject* object);
    static std::vector<VeltoEngine::Color> Colours(GameObject* object);
    static std::vector<int32_t> Triangles(GameObject* object);
    template <typename T>
    static std::vector<T> Copy(Ref<Array<T>> values)
    {
        return std::vector<T>(values->begin(), values->end());
    }
    static ::MeshRenderer* RendererOf(GameObject* object);
    // The main colour of the material the renderer draws with now.
    static VeltoEngine::Color MaterialColour(GameObject* object);

    RecordingGfxDevice m_Device;
};
} // namespace GameTests
