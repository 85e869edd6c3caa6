// Writes the seeds of the stored-objects target with the engine's own writer,
// on the whole engine as the target runs it:
//   velto_fuzz_stored_object_seeds <folder>
// fills <folder>/ with a scene ("level0": game objects with transforms, a UI
// transform, a script component with every kind of script field and its
// script, colliders, a rigid body, an animation, a mesh filter, a text mesh,
// a camera with its GUI layer; "sharedassets0.assets": the assets they use,
// the preload data and a bundle table naming them) in several file forms, the
// settings files (every global manager at its slot's path ID, the preload
// file with its assets), every one of those objects alone in the direct,
// swapped and tolerant forms, the script component's fields as JSON, and a
// level of script components each naming the next as its script, and one of
// script components each with a field naming the next.
// The objects stay alive until the process ends: nothing here loads them.
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/serialize/ManagedTransferTable.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/Avatar.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/GUILayer.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/loading/PreloadData.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/physics/BoxCollider.h"
#include "Runtime/physics/MeshCollider.h"
#include "Runtime/physics/PhysicMaterial.h"
#include "Runtime/physics/PhysicsManager.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/physics/SphereCollider.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/HeadlessStartup.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/serialize/JsonWriteTransfer.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/services/ResourceManager.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/ShaderVariantCollection.h"
#include "Runtime/textrendering/TextMesh.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Transform.h"
#include "Tools/fuzz/FuzzScriptWorld.h"
#include "Tools/fuzz/FuzzStoredObjects.h"
#include "Tools/fuzz/FuzzSupport.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
using Bytes = std::vector<uint8_t>;

std::string s_Folder;
int s_Failures = 0;
PersistentManager* s_Manager = nullptr;

void WriteSeed(const std::string& name, const Bytes& bytes)
{
    const std::string path = s_Folder + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    {
        std::fprintf(stderr, "velto_fuzz_stored_object_seeds: cannot write %s\n", path.c_str());
        ++s_Failures;
    }
    if (file != nullptr)
        std::fclose(file);
}

void Append(Bytes& out, const uint8_t* data, size_t size)
{
    out.insert(out.end(), data, data + size);
}

void AppendBigEndian32(Bytes& out, uint32_t value)
{
    for (int shift : {24, 16, 8, 0})
        out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendNative32(Bytes& out, uint32_t value)
{
    Append(out, reinterpret_cast<const uint8_t*>(&value), 4);
}

// One stored file: objects at their path IDs, made under the instance IDs of
// those places, so references between files are written as the player
// resolves them.
class StoredFile
{
public:
    explicit StoredFile(const char* name)
        : m_Name(name)
    {
    }

    template <typename T>
    T* Make(int64_t pathID)
    {
        Object* object =
            Object::Produce(T::GetClassInfoStatic(), s_Manager->InstanceIDForPath(core::string(m_Name), pathID),
                            kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        m_Objects.push_back({pathID, object});
        return static_cast<T*>(object);
    }
    void SetScriptOf(int64_t pathID, int64_t scriptPathID) { m_Scripts.push_back({pathID, scriptPathID}); }

    // The file's bytes in the writer's form of the settings; empty (counted as
    // a failure) when the writer refuses.
    Bytes Write(const SerializedFileWriterSettings& settings) const
    {
        PersistentManagerReferenceMapper mapper(*s_Manager, s_Manager->IndexForPath(core::string(m_Name), true));
        SerializedFileWriter writer(settings);
        writer.SetReferenceMapper(&mapper);
        for (const auto& entry : m_Objects)
        {
            SerializedScriptType script{-1, 0};
            for (const auto& bound : m_Scripts)
                if (bound.first == entry.first)
                    script = SerializedScriptType{0, bound.second};
            writer.AddObject(entry.first, *entry.second, script);
        }
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        if (!writer.Write(bytes))
        {
            std::fprintf(stderr, "velto_fuzz_stored_object_seeds: cannot write %s\n", m_Name);
            ++s_Failures;
            return Bytes();
        }
        return Bytes(bytes.begin(), bytes.end());
    }

    const std::vector<std::pair<int64_t, Object*>>& Objects() const { return m_Objects; }
    const char* Name() const { return m_Name; }

private:
    const char* m_Name;
    std::vector<std::pair<int64_t, Object*>> m_Objects;
    std::vector<std::pair<int64_t, int64_t>> m_Scripts;
};

// The target's two-file form: the path byte, the first file's length, both files.
Bytes FilePair(unsigned path, const Bytes& first, const Bytes& second)
{
    Bytes seed{static_cast<uint8_t>(path)};
    AppendBigEndian32(seed, static_cast<uint32_t>(first.size()));
    Append(seed, first.data(), first.size());
    Append(seed, second.data(), second.size());
    return seed;
}

GameObject* MakeGameObject(StoredFile& file, int64_t pathID, const char* name)
{
    auto* gameObject = file.Make<GameObject>(pathID);
    gameObject->SetName(name);
    // Active before its components join (without messages): the stored flag
    // is what matters here, and nothing is woken in the writer.
    gameObject->SetActive(true);
    return gameObject;
}

// The component is set up before it joins its game object: setters that
// would build physics shapes or meshes for a live component do nothing for
// one without a game object.
template <typename T, typename TSetUp>
T* Attach(StoredFile& file, GameObject& gameObject, int64_t pathID, TSetUp setUp)
{
    T* component = file.Make<T>(pathID);
    setUp(*component);
    gameObject.AttachComponentNoNotify(component);
    return component;
}

template <typename T>
T* Attach(StoredFile& file, GameObject& gameObject, int64_t pathID)
{
    return Attach<T>(file, gameObject, pathID, [](T&) {});
}

void FillScriptFields(::MonoBehaviour& behaviour)
{
    auto* fields = reinterpret_cast<FuzzScripts::FuzzScript*>(behaviour.GetInstance());
    if (fields == nullptr)
    {
        std::fprintf(stderr, "velto_fuzz_stored_object_seeds: the fuzz script has no instance\n");
        ++s_Failures;
        return;
    }
    FuzzFillScriptFields(*fields);
}

struct SharedAssets
{
    TextAsset* text = nullptr;
    AnimationClip* clip = nullptr;
    Mesh* mesh = nullptr;
};

// The assets: preload data (1) naming the others, a text asset (3), an
// animation clip (4), a mesh (5) and a bundle table (6) naming them with
// their preload ranges.
SharedAssets MakeSharedAssets(StoredFile& shared)
{
    auto* preload = shared.Make<PreloadData>(1);
    auto* text = shared.Make<TextAsset>(3);
    text->SetName("notes");
    text->SetScript(core::string("wave 1: 4 walkers\nwave 2: 2 runners\n"));
    auto* clip = shared.Make<AnimationClip>(4);
    clip->SetName("spin");
    // Played by the scene's (legacy) animation component.
    clip->SetLegacy(true);
    auto* mesh = shared.Make<Mesh>(5);
    mesh->SetName("Triangle");
    const Vector3f corners[] = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    const uint16_t triangle[] = {0, 1, 2};
    mesh->SetVertices(corners, 3);
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, kMeshIndices16Bit);
    mesh->RecalculateBounds();
    for (Object* asset : {static_cast<Object*>(text), static_cast<Object*>(clip), static_cast<Object*>(mesh)})
        preload->m_Assets.PushBack(PPtr<Object>(asset));
    preload->m_Dependencies.PushBack(core::string("shared"));

    auto* bundle = shared.Make<AssetBundle>(6);
    bundle->SetName("stage");
    const char* const paths[] = {"assets/notes.txt", "assets/spin.anim", "assets/triangle.asset"};
    Object* const assets[] = {text, clip, mesh};
    for (int i = 0; i < 3; ++i)
    {
        bundle->m_PreloadTable.PushBack(PPtr<Object>(assets[i]));
        AssetInfo info;
        info.preloadIndex = i;
        info.preloadSize = 3 - i;
        info.asset = PPtr<Object>(assets[i]);
        bundle->m_Container.emplace(core::string(paths[i]), info);
    }
    bundle->m_MainAsset.asset = PPtr<Object>(mesh);
    bundle->m_MainAsset.preloadSize = 1;
    bundle->m_AssetBundleName = SharedConstString("stage");
    bundle->m_Dependencies.push_back(SharedConstString("shared"));
    bundle->RebuildLookups();
    return SharedAssets{text, clip, mesh};
}

// The scene: "Gate" (transform, script component, box collider with its
// physic material, rigid body,
// animation, mesh filter, text mesh and its renderer) with its child "Post" (sphere and mesh
// colliders), "Panel" with a UI transform, and "Camera" with its GUI layer.
// Answers the script component.
::MonoBehaviour* MakeScene(StoredFile& level, const SharedAssets& shared)
{
    AnimationClip* clip = shared.clip;
    Mesh* mesh = shared.mesh;

    auto* script = level.Make<MonoScript>(40);
    script->Init(core::string(""), "FuzzScript", "", "Assembly - Fuzz.dll", false);
    script->RebuildScriptCache();

    const Vector3f one(1.0f, 1.0f, 1.0f);
    GameObject* gate = MakeGameObject(level, 1, "Gate");
    auto* gateTransform = Attach<Transform>(
        level, *gate, 2,
        [&](Transform& transform) { transform.SetSerializedTRS(Vector3f(1, 0, -2), Quaternionf::Identity(), one); });
    auto* behaviour = Attach<::MonoBehaviour>(level, *gate, 3);
    behaviour->SetScript(script->GetInstanceID());
    FillScriptFields(*behaviour);
    level.SetScriptOf(3, 40);
    // The gate's surface: a material the box collider names (path ID 14).
    auto* surface = level.Make<PhysicMaterial>(14);
    surface->SetName("Gate Surface");
    surface->m_Bounciness = 0.4f;
    surface->m_FrictionCombine = PhysicMaterial::kCombineMaximum;
    Attach<BoxCollider>(level, *gate, 4,
                        [&](BoxCollider& box)
                        {
                            box.SetSize(Vector3f(1.0f, 2.0f, 1.0f));
                            box.SetMaterial(surface->GetInstanceID());
                        });
    Attach<Rigidbody>(level, *gate, 5, [](Rigidbody& body) { body.SetMass(2.0f); });
    Attach<Animation>(level, *gate, 6,
                      [&](Animation& animation)
                      {
                          animation.m_Animation = PPtr<AnimationClip>(clip);
                          animation.m_Animations.push_back(PPtr<AnimationClip>(clip));
                      });
    Attach<MeshFilter>(level, *gate, 7, [&](MeshFilter& filter) { filter.SetSharedMesh(mesh->GetInstanceID()); });
    Attach<TextRenderingPrivate::TextMesh>(
        level, *gate, 8, [](TextRenderingPrivate::TextMesh& text) { text.SetText(core::string("Gate 1")); });
    // The text mesh's renderer, with the empty material slot its load fills
    // with the font's material.
    Attach<MeshRenderer>(level, *gate, 9, [](MeshRenderer& renderer) { renderer.SetMaterialCount(1); });

    GameObject* post = MakeGameObject(level, 10, "Post");
    gateTransform->AppendChildLink(Attach<Transform>(level, *post, 11));
    Attach<SphereCollider>(level, *post, 12, [](SphereCollider& sphere) { sphere.SetRadius(0.5f); });
    Attach<MeshCollider>(level, *post, 13,
                         [&](MeshCollider& collider) { collider.SetSharedMesh(mesh->GetInstanceID()); });

    GameObject* panel = MakeGameObject(level, 20, "Panel");
    Attach<UI::RectTransform>(level, *panel, 21);

    GameObject* eye = MakeGameObject(level, 30, "Camera");
    Attach<Transform>(level, *eye, 31,
                      [&](Transform& transform)
                      { transform.SetSerializedTRS(Vector3f(0, 0, -10), Quaternionf::Identity(), one); });
    Attach<Camera>(level, *eye, 32);
    Attach<GUILayer>(level, *eye, 33);
    return behaviour;
}

// The global managers, each at its slot's path ID (slot + 1), and the preload
// file: its preload data (1) naming a text asset (2) and a script (3).
void MakeSettings(StoredFile& settings, StoredFile& preloadFile, const SharedAssets& shared)
{
    auto* player = settings.Make<PlayerSettings>(1);
    player->companyName = "Seed Company";
    player->productName = "Seed Product";
    player->GetSplashScreenSettings().m_ShowVeltoSplashScreen = false;
    settings.Make<InputManager>(2);
    settings.Make<TagManager>(3)->RegisterTag(20000, core::string("Enemy"));
    settings.Make<AudioManager>(4);
    settings.Make<ScriptMapper>(5);
    auto* scripts = settings.Make<MonoManager>(6);
    dynamic_array<core::string> names(kMemTempAlloc);
    for (const char* name : {"VeltoEngine.dll", "Assembly - Fuzz.dll"})
        names.PushBack(core::string(name));
    scripts->SetAssemblyNames(names);
    settings.Make<GraphicsSettings>(7);
    settings.Make<TimeManager>(8);
    settings.Make<DelayedCallManager>(9);
    settings.Make<PhysicsManager>(10);
    auto* build = settings.Make<BuildSettings>(11);
    build->m_Scenes.PushBack(core::string("Assets/Scenes/Gate.velto"));
    build->m_Version = "5.6.3f1";
    settings.Make<QualitySettings>(12);
    auto* resources = settings.Make<ResourceManager>(13);
    resources->m_Container.emplace(core::string("notes"), PPtr<Object>(shared.text));
    resources->m_Container.emplace(core::string("meshes/triangle"), PPtr<Object>(shared.mesh));
    auto* startup = settings.Make<RuntimeInitializeOnLoadManager>(20);
    startup->m_AssemblyNames.PushBack(core::string("Assembly - Fuzz.dll"));
    startup->m_NamespaceNames.PushBack(core::string(""));
    RuntimeInitializeOnLoadManager::ClassInfo info;
    info.m_ClassName = "FuzzScript";
    info.m_NumOfMethods = 1;
    startup->m_ClassInfos.PushBack(info);
    RuntimeInitializeOnLoadManager::ClassMethodInfo method;
    method.m_MethodName = "Boot";
    startup->m_ClassMethodInfos.PushBack(method);
    startup->m_AfterMethodExecutionOrders.PushBack(0);

    auto* preload = preloadFile.Make<PreloadData>(1);
    auto* text = preloadFile.Make<TextAsset>(2);
    text->SetName("credits");
    text->SetScript(core::string("Made with the engine's own writer."));
    auto* script = preloadFile.Make<MonoScript>(3);
    script->Init(core::string(""), "FuzzScript", "", "Assembly - Fuzz.dll", false);
    script->RebuildScriptCache();
    preload->m_Assets.PushBack(PPtr<Object>(text));
    preload->m_Assets.PushBack(PPtr<Object>(script));
}

Bytes FlatTree(const TypeTree& tree)
{
    Bytes flat;
    AppendNative32(flat, tree.EntryCount());
    AppendNative32(flat, static_cast<uint32_t>(tree.Strings().size()));
    Append(flat, reinterpret_cast<const uint8_t*>(tree.Entries().data()), tree.EntryCount() * sizeof(TypeTreeEntry));
    Append(flat, reinterpret_cast<const uint8_t*>(tree.Strings().data()), tree.Strings().size());
    return flat;
}

// The object alone behind its class's selector, in the three forms the
// object-read path takes: native, swapped and tolerant with its stored tree.
void OneObjectSeeds(const char* fileName, int64_t pathID, Object& object)
{
    const char* className = object.GetClassInfo()->GetName();
    size_t index = 0;
    while (index < kStoredClassCount && std::strcmp(kStoredClassNames[index], className) != 0)
        ++index;
    if (index == kStoredClassCount)
        return;
    const uint8_t path = static_cast<uint8_t>((index << 2) | kFuzzStoredOneObject);
    TypeTree tree;
    BuildObjectTypeTree(object, tree, kTransferNoOptions);
    const ByteArray native = WriteWith([&](DirectBinaryWrite& transfer) { object.Transfer(transfer); });
    const ByteArray swapped = SwapByTree(tree, native);
    const std::string name =
        std::string("object-") + className + "-" + fileName + "-" + std::to_string(static_cast<long long>(pathID));
    Bytes direct{path, 0};
    Append(direct, native.data(), native.size());
    WriteSeed(name + "-direct", direct);
    Bytes other{path, 1};
    Append(other, swapped.data(), swapped.size());
    WriteSeed(name + "-swapped", other);
    const Bytes flat = FlatTree(tree);
    Bytes tolerant{path, 2};
    AppendBigEndian32(tolerant, static_cast<uint32_t>(flat.size()));
    Append(tolerant, flat.data(), flat.size());
    Append(tolerant, native.data(), native.size());
    WriteSeed(name + "-tolerant", tolerant);
}

// Damaged data of a shape that once overflowed the loading thread: script
// components each naming the next as their stored script (in the file's
// object table and in their own data), the last naming the first, a level
// with no second file. The path IDs stay clear of the scene's.
void ScriptChainSeed()
{
    constexpr int kLinks = 2000;
    constexpr int64_t kFirstPathID = 1000;
    StoredFile chain(kSceneFileName);
    std::vector<::MonoBehaviour*> links;
    for (int i = 0; i < kLinks; ++i)
        links.push_back(chain.Make<::MonoBehaviour>(kFirstPathID + i));
    for (int i = 0; i < kLinks; ++i)
    {
        const int next = (i + 1) % kLinks;
        links[static_cast<size_t>(i)]->SetScriptBeforeRead(links[static_cast<size_t>(next)]->GetInstanceID(), nullptr);
        chain.SetScriptOf(kFirstPathID + i, kFirstPathID + next);
    }
    WriteSeed("scene-script-chain", FilePair(kFuzzStoredScene, chain.Write(SerializedFileWriterSettings()), Bytes()));
}

// Damaged data of another shape that overflowed the loading thread: a level
// whose object table names no script, of script components each with a
// field naming the next, so that every one is read when the one before
// names it. The path IDs stay clear of the scene's and the script chain's.
void FieldChainSeed()
{
    constexpr int kLinks = 200;
    constexpr int64_t kScriptPathID = 5000;
    StoredFile chain(kSceneFileName);
    auto* script = chain.Make<MonoScript>(kScriptPathID);
    script->Init(core::string(""), "FuzzScript", "", "Assembly - Fuzz.dll", false);
    script->RebuildScriptCache();
    std::vector<::MonoBehaviour*> links;
    for (int i = 0; i < kLinks; ++i)
    {
        GameObject* holder = MakeGameObject(chain, kScriptPathID + 1 + 2 * i, "Link");
        auto* link = Attach<::MonoBehaviour>(chain, *holder, kScriptPathID + 2 + 2 * i);
        link->SetScript(script->GetInstanceID());
        links.push_back(link);
    }
    for (size_t i = 0; i + 1 < links.size(); ++i)
    {
        auto* fields = reinterpret_cast<FuzzScripts::FuzzScript*>(links[i]->GetInstance());
        if (fields == nullptr)
        {
            std::fprintf(stderr, "velto_fuzz_stored_object_seeds: the fuzz script has no instance\n");
            ++s_Failures;
            return;
        }
        fields->target =
            Ref<VeltoEngine::Object>::FromObject(ScriptObjectForInstanceID(links[i + 1]->GetInstanceID(), false));
    }
    WriteSeed("scene-field-chain", FilePair(kFuzzStoredScene, chain.Write(SerializedFileWriterSettings()), Bytes()));
}

void JsonFieldSeeds(::MonoBehaviour& behaviour)
{
    ScriptingObjectPtr instance = behaviour.GetInstance();
    if (instance == nullptr)
        return;
    JsonWriteTransfer transfer(kTransferNoOptions);
    TransferScriptInstance(&transfer, kManagedKeyJsonWrite, instance, FuzzScriptClass(), nullptr);
    core::string text;
    transfer.OutputToString(text, 0);
    Bytes seed{static_cast<uint8_t>(kFuzzStoredJsonFields)};
    Append(seed, reinterpret_cast<const uint8_t*>(text.c_str()), text.size());
    WriteSeed("json-fields", seed);
    const char* partial = R"({"count":-3,"title":"","numbers":[],"nested":{"label":"x"}})";
    Bytes other{static_cast<uint8_t>(kFuzzStoredJsonFields)};
    Append(other, reinterpret_cast<const uint8_t*>(partial), std::strlen(partial));
    WriteSeed("json-fields-partial", other);
}
} // namespace

// The classes no scene of ours holds, each made with its defaults and stored
// alone; the canvas also as its version 2 stored it (the tolerant read's
// upgrade of the extra shader channels).
void StandaloneObjectSeeds()
{
    for (const char* name :
         {"Canvas", "CanvasGroup", "CanvasRenderer", "Cubemap", "FlareLayer", "VeltoAnalyticsManager", "Skybox"})
    {
        const RuntimeClassInfo* classInfo = FindClassByName(name, 0);
        if (classInfo == nullptr)
        {
            std::fprintf(stderr, "velto_fuzz_stored_object_seeds: no class %s\n", name);
            ++s_Failures;
            continue;
        }
        Object* object = Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault);
        object->Reset();
        OneObjectSeeds("alone", 0, *object);
        if (std::strcmp(name, "Canvas") == 0)
        {
            TypeTree tree;
            BuildObjectTypeTree(*object, tree, kTransferNoOptions);
            const ByteArray native = WriteWith([&](DirectBinaryWrite& transfer) { object->Transfer(transfer); });
            Bytes flat = FlatTree(tree);
            // The root entry's version, the first field after the two counts.
            const int16_t older = 2;
            std::memcpy(flat.data() + 8, &older, sizeof(older));
            size_t index = 0;
            while (std::strcmp(kStoredClassNames[index], name) != 0)
                ++index;
            Bytes tolerant{static_cast<uint8_t>((index << 2) | kFuzzStoredOneObject), 2};
            AppendBigEndian32(tolerant, static_cast<uint32_t>(flat.size()));
            Append(tolerant, flat.data(), flat.size());
            Append(tolerant, native.data(), native.size());
            WriteSeed("object-Canvas-alone-version2-tolerant", tolerant);
        }
        DestroyObject(object);
    }
}

// A humanoid avatar made from a small standing skeleton: its stored
// constant in the three forms.
void AvatarSeeds()
{
    struct Node
    {
        const char* name;
        int32_t parent;
        float y;
    };
    static const Node kNodes[] = {
        {"", -1, 0.0f},          {"Hips", 0, 1.0f},          {"LeftUpperLeg", 1, 0.0f},    {"LeftLowerLeg", 2, -0.45f},
        {"LeftFoot", 3, -0.45f}, {"RightUpperLeg", 1, 0.0f}, {"RightLowerLeg", 5, -0.45f}, {"RightFoot", 6, -0.45f},
        {"Spine", 1, 0.1f},      {"Head", 8, 0.5f},          {"LeftUpperArm", 8, 0.4f},    {"LeftLowerArm", 10, 0.0f},
        {"LeftHand", 11, 0.0f},  {"RightUpperArm", 8, 0.4f}, {"RightLowerArm", 13, 0.0f},  {"RightHand", 14, 0.0f},
    };
    AvatarSkeletonDescription description;
    for (const Node& node : kNodes)
    {
        AvatarSkeletonNode entry;
        entry.name = node.name;
        entry.parent = node.parent;
        entry.local.t.y = node.y;
        const bool left = std::strncmp(node.name, "Left", 4) == 0;
        const bool right = std::strncmp(node.name, "Right", 5) == 0;
        entry.local.t.x = left ? -0.15f : (right ? 0.15f : 0.0f);
        description.nodes.push_back(entry);
    }
    description.MapHumanBonesByName();
    description.footSpacing = 0.1f;
    auto* avatar =
        static_cast<Avatar*>(Object::Produce(Avatar::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    avatar->Reset();
    avatar->SetName("Knight");
    std::string error;
    if (!avatar->BuildFromSkeleton(description, error))
    {
        std::fprintf(stderr, "velto_fuzz_stored_object_seeds: avatar: %s\n", error.c_str());
        ++s_Failures;
    }
    OneObjectSeeds("alone", 0, *avatar);
    DestroyObject(avatar);
}

// A variant collection listing two shaders, one of them with two keyword sets
// and one with none: the keyword strings are what its read parses.
void ShaderVariantCollectionSeeds()
{
    auto* collection = static_cast<ShaderVariantCollection*>(
        Object::Produce(ShaderVariantCollection::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    collection->Reset();
    collection->SetName("Warmed");
    auto& shaders = collection->GetShaders();
    ShaderVariantCollection::Variant lit;
    ParseKeywordString("FOG_LINEAR SHADOWS_SCREEN", lit.keywords);
    lit.passType = 4;
    ShaderVariantCollection::Variant plain;
    shaders[InstanceID(2)] = {lit, plain};
    ShaderVariantCollection::Variant outline;
    ParseKeywordString("OUTLINE_ON", outline.keywords);
    outline.passType = 1;
    shaders[InstanceID(4)] = {outline};
    OneObjectSeeds("alone", 0, *collection);
    DestroyObject(collection);
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: velto_fuzz_stored_object_seeds <folder>\n");
        return 2;
    }
    s_Folder = argv[1];
    FuzzInitializeEngine();
    s_Manager = StartHeadlessEngine();
    if (s_Manager == nullptr)
        return 1;
    FuzzStartScriptWorld();

    StoredFile shared(kSharedAssetsFileName);
    const SharedAssets assets = MakeSharedAssets(shared);
    StoredFile level(kSceneFileName);
    ::MonoBehaviour* behaviour = MakeScene(level, assets);
    // Before the settings' script manager takes the place of the world's.
    FieldChainSeed();
    StoredFile settings(kSettingsFileName);
    StoredFile preload(kSettingsAssetsFileName);
    MakeSettings(settings, preload, assets);

    // The scene in the forms the readers treat apart: this build's, the other
    // byte order, without type trees (read by the class's own layout) and an
    // older version.
    struct Form
    {
        const char* name;
        int32_t version;
        bool bigEndian;
        bool trees;
    };
    const Form forms[] = {
        {"", SerializedFile::kHighestVersion, false, true},
        {"-big", SerializedFile::kHighestVersion, true, true},
        {"-notrees", SerializedFile::kHighestVersion, false, false},
        {"-v9", 9, false, true},
    };
    for (const Form& form : forms)
    {
        SerializedFileWriterSettings writerSettings;
        writerSettings.m_Version = form.version;
        writerSettings.m_BigEndian = form.bigEndian;
        writerSettings.m_TypeTrees = form.trees;
        const Bytes levelBytes = level.Write(writerSettings);
        const Bytes sharedBytes = shared.Write(writerSettings);
        WriteSeed(std::string("scene") + form.name, FilePair(kFuzzStoredScene, levelBytes, sharedBytes));
        WriteSeed(std::string("level-as-assets") + form.name,
                  FilePair(kFuzzStoredScene | kFuzzStoredAsAssets, levelBytes, sharedBytes));
        WriteSeed(std::string("settings") + form.name,
                  FilePair(kFuzzStoredSettings, settings.Write(writerSettings), preload.Write(writerSettings)));
    }
    // The shared assets loaded as a scene of their own (the bundle table and
    // the preload data first), with no second file.
    WriteSeed("assets-alone",
              FilePair(kFuzzStoredScene | kFuzzStoredAsAssets, shared.Write(SerializedFileWriterSettings()), Bytes()));

    for (const StoredFile* file : {&level, &shared, &settings, &preload})
        for (const auto& entry : file->Objects())
            OneObjectSeeds(file->Name(), entry.first, *entry.second);
    StandaloneObjectSeeds();
    AvatarSeeds();
    ShaderVariantCollectionSeeds();
    JsonFieldSeeds(*behaviour);
    ScriptChainSeed();
    // The script instance's style frees its record in its finaliser.
    DestroyObject(behaviour);
    FuzzCollectScriptGarbage();
    return s_Failures == 0 ? 0 : 1;
}
