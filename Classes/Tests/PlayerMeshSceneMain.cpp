// velto_player_mesh_scene: the engine's player with an observer that, once the
// first scene is in, prints each mesh renderer of the scene with its game
// object's path and the vertex count of the mesh its renderer holds:
//   mesh scene: Root/Arm/Hand renderer, mesh of 3 vertices, material Red on
//   Standard, in the scene
// once, a line for each renderer in the order of their depth. Nothing else is
// changed: the run and its shutdown are the player's. The ctest check reads
// the lines on the data folder's "mesh-scene" variant.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Classes/PlayerMain.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Transform.h"

namespace
{
bool g_Reported = false;

std::string PathOf(Transform* transform)
{
    std::string path;
    for (; transform != nullptr; transform = transform->GetParent())
    {
        const GameObject* gameObject = transform->GetGameObject();
        const std::string name = gameObject != nullptr ? gameObject->GetName() : "?";
        path = path.empty() ? name : name + "/" + path;
    }
    return path;
}

void OnTick(long)
{
    if (g_Reported)
        return;
    dynamic_array<Object*> renderers(kMemDynamicArray);
    FindObjectsOfType(MeshRenderer::GetClassInfoStatic(), renderers, true);
    if (renderers.empty())
        return;
    std::vector<std::string> lines;
    for (Object* object : renderers)
    {
        auto* renderer = static_cast<MeshRenderer*>(object);
        GameObject* gameObject = renderer->GetGameObject();
        const Mesh* mesh = renderer->GetCachedMesh();
        const Material* material = renderer->GetMaterialCount() == 1
                                       ? ObjectCast<Material>(ResolveInstanceID(renderer->GetMaterialInstanceID(0)))
                                       : nullptr;
        const Shader* shader =
            material != nullptr ? ObjectCast<Shader>(ResolveInstanceID(material->m_Shader.GetInstanceID())) : nullptr;
        lines.push_back((gameObject != nullptr ? PathOf(gameObject->GetTransform()) : std::string("(no game object)")) +
                        " renderer, mesh of " + std::to_string(mesh != nullptr ? mesh->GetVertexCount() : 0) +
                        " vertices, material " + (material != nullptr ? material->GetName() : "(none)") + " on " +
                        (shader != nullptr ? shader->GetName() : "(no shader)") + ", " +
                        (renderer->IsRegistered() ? "in the scene" : "not in the scene"));
    }
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b)
                     { return std::count(a.begin(), a.end(), '/') < std::count(b.begin(), b.end(), '/'); });
    for (const std::string& line : lines)
        std::printf("mesh scene: %s\n", line.c_str());
    std::fflush(stdout);
    g_Reported = true;
}
} // namespace

int main(int argc, char** argv)
{
    SetPlayerTickObserver(&OnTick);
    return RunPlayer(argc, argv);
}
