// velto_make_data: writes the smallest data folder the player starts on, with
// the engine's own serialized-file writer: "<bundle>/Data/globalgamemanagers"
// holding the global managers start-up reads (each at local path ID slot + 1)
// and "globalgamemanagers.assets" holding the preload data at local path ID 1.
// The time and delayed-call managers are there too, so a run on the folder has
// a game clock, and an empty resource manager. "velto default resources"
// holds the built-in resources and shaders (DataFolderFiles.h), the shaders
// named in the ScriptMapper (slot 4). Only the mesh-scene and quad variants
// have a scene. Variants make the broken folders the failure tests use and
// the folders of the end-to-end runs:
//   complete      the folder above (default)
//   wrong-input   graphics settings where the input manager belongs (path ID 2)
//   no-preload    the assets file without its preload data
//   no-settings   "Data" without "globalgamemanagers"
//   landscape-right  the complete folder with the player settings' default
//                 orientation landscape right (2) and autorotation to
//                 landscape left turned off
//   scripts       the complete folder with a script manager naming the
//                 engine's script image ("VeltoEngine.dll", at path ID 6), so
//                 engine objects reach scripts as their script classes
//   mesh-scene    the complete folder with a first scene ("level0"): the
//                 hierarchy "Root" > "Arm" > "Hand", each with a mesh filter
//                 and a mesh renderer drawing the scene's triangle mesh
//                 "Triangle" with the material "Red" (built-in "Standard"),
//                 and a camera five units in front of them
//   mesh-scene-linear  the mesh scene in the linear colour space
//   quad          the complete folder with scene "level0" (its assets in
//                 "sharedassets0.assets"): an orthographic
//                 camera (size 5) clearing to dark blue (0.1, 0.1, 0.4) and,
//                 in the middle of its view, a 4 × 4 quad with the material
//                 "Orange" (built-in "Standard", _Color 1, 0.5, 0, no texture)
//   sprite-scene  the complete folder with scene "level0": the quad
//                 variant's camera, with a GUI layer, over a 4 × 4 unit
//                 green sprite (a 64 × 64 texture at 16 pixels per unit,
//                 flipped on x, built-in "Sprites/Default") in the middle
//                 and a red 32 × 32 pixel GUI texture centred at (0.8, 0.8)
//                 of the screen
// Usage: velto_make_data <bundle folder> [variant]. Exit status 0 on success.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/GUILayer.h"
#include "Runtime/camera/GUITexture.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/core/Utilities/EngineVersion.h"
#include "Runtime/files/loading/PreloadData.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/HeadlessStartup.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/SpriteRenderer.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/services/ResourceManager.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/transform/Transform.h"
#include "Tools/datafolder/DataFolderFiles.h"

namespace
{
Object* MakeDataObject(const RuntimeClassInfo* classInfo)
{
    Object* object = Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault);
    object->Reset();
    return object;
}

// The built-in "Standard" shader's place in the built-in resources.
constexpr int64_t kStandardShaderID = 45;
// The built-in "Sprites/Default" shader's.
constexpr int64_t kSpriteShaderID = 49;

// The objects of one scene file, each made under the instance ID of its place
// in the file, so references between them are written as references into it.
class SceneFileObjects
{
public:
    SceneFileObjects(PersistentManager& manager, std::string path)
        : m_Manager(manager)
        , m_Path(std::move(path))
    {
    }

    template <typename T>
    T* Make()
    {
        const int64_t pathID = static_cast<int64_t>(m_Objects.size()) + 1;
        Object* object = Object::Produce(T::GetClassInfoStatic(), m_Manager.InstanceIDForPath(m_Path.c_str(), pathID),
                                         kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Objects.push_back({pathID, object});
        return static_cast<T*>(object);
    }

    const std::string& Path() const { return m_Path; }
    const std::vector<std::pair<int64_t, Object*>>& Objects() const { return m_Objects; }

private:
    PersistentManager& m_Manager;
    std::string m_Path;
    std::vector<std::pair<int64_t, Object*>> m_Objects;
};

// Writes the mesh scene into level0 (see the usage above); the objects are
// destroyed again with the engine's rules whatever the outcome.
bool WriteMeshScene(PersistentManager& manager, const std::string& data)
{
    SceneFileObjects scene(manager, data + "/level0");
    Mesh* mesh = scene.Make<Mesh>();
    mesh->SetName("Triangle");
    const Vector3f corners[] = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    const uint16_t triangle[] = {0, 1, 2};
    mesh->SetVertices(corners, 3);
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, kMeshIndices16Bit);
    Material* material = scene.Make<Material>();
    material->SetName("Red");
    material->m_Shader.SetInstanceID(manager.InstanceIDForPath(core::string(kBuiltinResourcesPath), kStandardShaderID));
    // Into the saved properties: the shader is not loaded here, and a setter
    // keeps a value the material's shader does not declare only in the
    // run-time sheet, which is not written.
    material->m_SavedProperties.m_Colors[FastPropertyName("_Color")] = ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f};
    GameObject* eye = scene.Make<GameObject>();
    eye->SetName("Camera");
    auto* eyeTransform = scene.Make<Transform>();
    eye->AddComponentInternal(eyeTransform);
    eye->AddComponentInternal(scene.Make<Camera>());
    eyeTransform->SetLocalPosition(Vector3f(0, 0, -5));
    eye->SetActive(true);
    GameObject* root = nullptr;
    Transform* parent = nullptr;
    for (const char* name : {"Root", "Arm", "Hand"})
    {
        GameObject* gameObject = scene.Make<GameObject>();
        gameObject->SetName(name);
        auto* transform = scene.Make<Transform>();
        gameObject->AddComponentInternal(transform);
        auto* filter = scene.Make<MeshFilter>();
        gameObject->AddComponentInternal(filter);
        filter->SetSharedMesh(mesh->GetInstanceID());
        auto* renderer = scene.Make<MeshRenderer>();
        gameObject->AddComponentInternal(renderer);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        gameObject->SetActive(true);
        if (parent != nullptr)
            transform->SetParent(parent, 0);
        else
            root = gameObject;
        parent = transform;
    }
    const bool written = WriteDataObjects(manager, scene.Path(), scene.Objects());
    DestroyObjectWithRules(root, false);
    DestroyObjectWithRules(eye, false);
    DestroyObject(material);
    DestroyObject(mesh);
    return written;
}

// The quad variant's files: "sharedassets0.assets" holds the assets (its
// preload data at path ID 1, then the material and the mesh) and
// "level0" the scene (the camera and the quad). Each object is made under the
// instance ID of its place under the file's name as the player loads it
// (relative to "Data"), so references are written as the player resolves them.
bool WriteQuadScene(PersistentManager& manager, const std::string& data)
{
    const char* const assetsName = "sharedassets0.assets";
    const char* const levelName = "level0";
    std::vector<std::pair<int64_t, Object*>> assets;
    std::vector<std::pair<int64_t, Object*>> level;
    const auto make = [&](const RuntimeClassInfo* classInfo, const char* file, int64_t pathID)
    {
        Object* object = Object::Produce(classInfo, manager.InstanceIDForPath(core::string(file), pathID),
                                         kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        (file == assetsName ? assets : level).push_back({pathID, object});
        return object;
    };
    const auto makeGameObject = [&](const char* name, int64_t pathID, const Vector3f& position)
    {
        auto* gameObject = static_cast<GameObject*>(make(GameObject::GetClassInfoStatic(), levelName, pathID));
        gameObject->SetName(name);
        gameObject->SetActive(true);
        auto* transform = static_cast<Transform*>(make(Transform::GetClassInfoStatic(), levelName, pathID + 1));
        transform->SetSerializedTRS(position, Quaternionf::Identity(), Vector3f(1.0f, 1.0f, 1.0f));
        gameObject->AttachComponentNoNotify(transform);
        return gameObject;
    };

    make(PreloadData::GetClassInfoStatic(), assetsName, 1);
    auto* material = static_cast<Material*>(make(Material::GetClassInfoStatic(), assetsName, 2));
    material->SetName("Orange");
    material->m_Shader.SetInstanceID(manager.InstanceIDForPath(core::string(kBuiltinResourcesPath), kStandardShaderID));
    material->m_SavedProperties.m_Colors[FastPropertyName("_Color")] = ColorRGBAf{1.0f, 0.5f, 0.0f, 1.0f};
    auto* mesh = static_cast<Mesh*>(make(Mesh::GetClassInfoStatic(), assetsName, 3));
    mesh->SetName("Quad");
    const Vector3f corners[] = {{-2.0f, -2.0f, 0.0f}, {-2.0f, 2.0f, 0.0f}, {2.0f, 2.0f, 0.0f}, {2.0f, -2.0f, 0.0f}};
    // Clockwise as the camera sees it, looking down +z: the front faces.
    const uint16_t triangles[] = {0, 1, 2, 0, 2, 3};
    mesh->SetVertices(corners, 4);
    mesh->SetSubMeshCount(1, false);
    const bool indexed = mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit);
    mesh->RecalculateBounds();

    GameObject* cameraObject = makeGameObject("Main Camera", 1, Vector3f(0.0f, 0.0f, -10.0f));
    auto* camera = static_cast<Camera*>(make(Camera::GetClassInfoStatic(), levelName, 3));
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf{0.1f, 0.1f, 0.4f, 1.0f});
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5.0f);
    cameraObject->AttachComponentNoNotify(camera);
    GameObject* quadObject = makeGameObject("Quad", 4, Vector3f(0.0f, 0.0f, 0.0f));
    auto* filter = static_cast<MeshFilter*>(make(MeshFilter::GetClassInfoStatic(), levelName, 6));
    filter->m_Mesh.SetInstanceID(mesh->GetInstanceID());
    quadObject->AttachComponentNoNotify(filter);
    auto* renderer = static_cast<MeshRenderer*>(make(MeshRenderer::GetClassInfoStatic(), levelName, 7));
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    quadObject->AttachComponentNoNotify(renderer);

    const auto writeFile = [&](const char* name, const std::vector<std::pair<int64_t, Object*>>& objects)
    {
        dynamic_array<uint8_t> bytes;
        if (!SerializeDataObjects(manager, name, objects, kTransferNoOptions, PremadeData(), bytes))
            return false;
        const std::string path = data + "/" + name;
        std::FILE* file = std::fopen(path.c_str(), "wb");
        if (file == nullptr)
        {
            std::fprintf(stderr, "velto_make_data: cannot write %s\n", path.c_str());
            return false;
        }
        const bool complete = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && complete;
    };
    const bool written = indexed && writeFile(assetsName, assets) && writeFile(levelName, level);
    // The components go before their game objects, which would otherwise
    // destroy them a second time.
    for (const auto& entry : level)
        if (auto* gameObject = ObjectCast<GameObject>(entry.second))
            while (gameObject->GetComponentCount() != 0)
                gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
    for (const auto* objects : {&level, &assets})
        for (const auto& entry : *objects)
            DestroyObject(entry.second);
    return written;
}

// A size × size texture of one colour, readable.
Texture2D* MakeSolidTexture(Texture2D* texture, int32_t size, ColorRGBA32 colour)
{
    texture->InitTexture(size, size, 4, 0, 1, 1);
    std::vector<ColorRGBA32> pixels(static_cast<size_t>(size) * size, colour);
    texture->SetPixels32(0, pixels.data(), static_cast<int32_t>(pixels.size()));
    return texture;
}

// The sprite scene (see the usage above), written into level0.
bool WriteSpriteScene(PersistentManager& manager, const std::string& data)
{
    SceneFileObjects scene(manager, data + "/level0");
    Texture2D* green = MakeSolidTexture(scene.Make<Texture2D>(), 64, ColorRGBA32{0, 255, 0, 255});
    green->SetName("Green");
    Texture2D* red = MakeSolidTexture(scene.Make<Texture2D>(), 32, ColorRGBA32{255, 0, 0, 255});
    red->SetName("Red");
    auto* sprite = scene.Make<Sprite>();
    sprite->SetName("Block");
    sprite->m_Rect = Rectf(0.0f, 0.0f, 64.0f, 64.0f);
    sprite->m_PixelsToUnits = 16.0f;
    sprite->m_Pivot = Vector2f(0.5f, 0.5f);
    SpriteRenderData& rd = sprite->GetRenderData();
    rd.texture = green;
    rd.textureRect = Rectf(0.0f, 0.0f, 64.0f, 64.0f);
    rd.uvTransform = Vector4f(16.0f, 32.0f, 16.0f, 32.0f);
    SharedMeshData& mesh = *rd.AcquireUniqueMeshData();
    ResizeSpriteVertexData(mesh, 4);
    ResizeSpriteIndexBuffer(mesh, 6);
    const float corners[4][3] = {{-2, -2, 0}, {-2, 2, 0}, {2, 2, 0}, {2, -2, 0}};
    const StridedPointer positions = mesh.m_VertexData.GetChannelIterator(kChannelPosition, 0);
    for (uint32_t v = 0; v < 4; ++v)
        std::memcpy(positions.pointer + v * positions.stride, corners[v], sizeof(corners[v]));
    const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
    std::memcpy(mesh.m_IndexBuffer.data(), quad, sizeof(quad));
    SubMesh subMesh;
    subMesh.indexCount = 6;
    subMesh.vertexCount = 4;
    mesh.m_SubMeshes.PushBack(subMesh);
    mesh.UnrefAndDelete();
    auto* material = scene.Make<Material>();
    material->SetName("Sprite");
    material->m_Shader.SetInstanceID(manager.InstanceIDForPath(core::string(kBuiltinResourcesPath), kSpriteShaderID));

    GameObject* eye = scene.Make<GameObject>();
    eye->SetName("Main Camera");
    auto* eyeTransform = scene.Make<Transform>();
    eye->AddComponentInternal(eyeTransform);
    auto* camera = scene.Make<Camera>();
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf{0.1f, 0.1f, 0.4f, 1.0f});
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(5.0f);
    eye->AddComponentInternal(camera);
    eye->AddComponentInternal(scene.Make<GUILayer>());
    eyeTransform->SetLocalPosition(Vector3f(0, 0, -10));
    eye->SetActive(true);

    GameObject* block = scene.Make<GameObject>();
    block->SetName("Block");
    block->AddComponentInternal(scene.Make<Transform>());
    auto* renderer = scene.Make<SpriteRenderer>();
    block->AddComponentInternal(renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material->GetInstanceID(), 0);
    renderer->m_Sprite.SetInstanceID(sprite->GetInstanceID());
    renderer->SetFlip(true, false);
    block->SetActive(true);

    GameObject* badge = scene.Make<GameObject>();
    badge->SetName("Badge");
    auto* badgeTransform = scene.Make<Transform>();
    badge->AddComponentInternal(badgeTransform);
    badgeTransform->SetLocalPosition(Vector3f(0.8f, 0.8f, 0.0f));
    badgeTransform->SetLocalScale(Vector3f(0.0f, 0.0f, 1.0f));
    auto* gui = scene.Make<GUITexture>();
    gui->m_Texture.SetInstanceID(red->GetInstanceID());
    gui->SetPixelInset(Rectf(-16.0f, -16.0f, 32.0f, 32.0f));
    badge->AddComponentInternal(gui);
    badge->SetActive(true);

    const bool written = WriteDataObjects(manager, scene.Path(), scene.Objects());
    DestroyObjectWithRules(eye, false);
    DestroyObjectWithRules(block, false);
    DestroyObjectWithRules(badge, false);
    DestroyObject(material);
    DestroyObject(sprite);
    DestroyObject(red);
    DestroyObject(green);
    return written;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf(stderr, "usage: velto_make_data <bundle folder> "
                             "[complete|wrong-input|no-preload|no-settings|landscape-right|scripts|mesh-scene|"
                             "mesh-scene-linear|quad|sprite-scene]\n");
        return 2;
    }
    const std::string bundle = argv[1];
    const std::string variant = argc == 3 ? argv[2] : "complete";
    if (variant != "complete" && variant != "wrong-input" && variant != "no-preload" && variant != "no-settings" &&
        variant != "landscape-right" && variant != "scripts" && variant != "mesh-scene" &&
        variant != "mesh-scene-linear" && variant != "quad" && variant != "sprite-scene")
    {
        std::fprintf(stderr, "velto_make_data: unknown variant %s\n", variant.c_str());
        return 2;
    }
    const std::string data = bundle + "/Data";
    mkdir(bundle.c_str(), 0755);
    mkdir(data.c_str(), 0755);
    std::remove((data + "/globalgamemanagers").c_str());
    std::remove((data + "/globalgamemanagers.assets").c_str());
    std::remove((data + "/velto default resources").c_str());
    std::remove((data + "/level0").c_str());
    std::remove((data + "/sharedassets0.assets").c_str());
    if (variant == "no-settings")
        return 0;

    PersistentManager* manager = StartHeadlessEngine();
    if (manager == nullptr)
        return 1;

    BuildSettings* build = static_cast<BuildSettings*>(MakeDataObject(BuildSettings::GetClassInfoStatic()));
    build->m_Scenes.PushBack(core::string("Assets/Scenes/Start.velto"));
    build->m_Version = kEngineVersionText;
    build->m_GraphicsAPIs.PushBack(11);
    build->m_GraphicsAPIs.PushBack(8);
    QualitySettings* quality = static_cast<QualitySettings*>(MakeDataObject(QualitySettings::GetClassInfoStatic()));
    quality->Reset();
    for (QualitySetting& level : quality->m_QualitySettings)
        level.antiAliasing = 0;
    const RuntimeClassInfo* inputClass =
        variant == "wrong-input" ? GraphicsSettings::GetClassInfoStatic() : InputManager::GetClassInfoStatic();
    PlayerSettings* settings = static_cast<PlayerSettings*>(MakeDataObject(PlayerSettings::GetClassInfoStatic()));
    // The player checks script input from their first frames, which a splash
    // would hold back until it has faded (the player's tests cover the splash).
    settings->GetSplashScreenSettings().m_ShowVeltoSplashScreen = false;
    // The default device's screen in points, which the player's windows and
    // captures of these folders have always had.
    settings->defaultScreenWidth = 667;
    settings->defaultScreenHeight = 375;
    if (variant == "landscape-right")
    {
        settings->defaultScreenOrientation = 2;
        settings->allowedAutorotateToLandscapeLeft = false;
    }
    if (variant == "mesh-scene-linear")
        settings->m_ActiveColorSpace = 1;
    ScriptMapper* mapper = static_cast<ScriptMapper*>(MakeDataObject(ScriptMapper::GetClassInfoStatic()));
    std::vector<std::pair<int64_t, Object*>> managers = {
        {1, settings},
        {2, MakeDataObject(inputClass)},
        {4, MakeDataObject(AudioManager::GetClassInfoStatic())},
        {5, mapper},
        {7, MakeDataObject(GraphicsSettings::GetClassInfoStatic())},
        {8, MakeDataObject(TimeManager::GetClassInfoStatic())},
        {9, MakeDataObject(DelayedCallManager::GetClassInfoStatic())},
        {10, MakeDataObject(PhysicsManager::GetClassInfoStatic())},
        {11, build},
        {12, quality},
        {13, MakeDataObject(ResourceManager::GetClassInfoStatic())},
        {20, MakeDataObject(RuntimeInitializeOnLoadManager::GetClassInfoStatic())},
    };
    if (variant == "scripts")
    {
        auto* scripts = static_cast<MonoManager*>(MakeDataObject(MonoManager::GetClassInfoStatic()));
        dynamic_array<core::string> names(kMemTempAlloc);
        names.PushBack(core::string("VeltoEngine.dll"));
        scripts->SetAssemblyNames(names);
        // In path ID order: after the script mapper (5).
        managers.insert(managers.begin() + 4, {6, scripts});
    }
    std::vector<std::pair<int64_t, Object*>> assets;
    if (variant != "no-preload")
        assets.push_back({1, MakeDataObject(PreloadData::GetClassInfoStatic())});

    // The built-in resources first: they name their shaders in the mapper.
    const bool written = WriteBuiltinResources(*manager, data + "/velto default resources", *mapper) &&
                         WriteDataObjects(*manager, data + "/globalgamemanagers", managers) &&
                         WriteDataObjects(*manager, data + "/globalgamemanagers.assets", assets) &&
                         (variant.rfind("mesh-scene", 0) != 0 || WriteMeshScene(*manager, data)) &&
                         (variant != "quad" || WriteQuadScene(*manager, data)) &&
                         (variant != "sprite-scene" || WriteSpriteScene(*manager, data));
    for (const auto& entry : managers)
        DestroyObject(entry.second);
    for (const auto& entry : assets)
        DestroyObject(entry.second);
    DestroyPersistentManager();
    PlayerCleanupRuntime();
    return written ? 0 : 1;
}
