/*
 * Sets up and clears away the world that shot tests run in, on top of the enemy fixture: a
 * graphics device, an effects manager double, and makers for towers, weapons, meshes and standing
 * monsters. SetUp makes the effects pool and notes its id in m_Trees; TearDown destroys the noted
 * trees from the leaves up, then the base fixture's objects, then the leftover meshes, and only
 * then lets go of the device. Prefabs and weapons hang under the prefab root, while towers are
 * live under the fixture's root.
 */
#include "Scripts/Game/Tests/Combat/ShotFixture.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/objects/BaseObject.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/textrendering/TextMeshGenerator.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Mesh.h"

namespace GameTests
{
namespace
{
// Shells look for the legacy emitters of their trails.
const TestClassRegistration s_ShotEngineClasses([] { RegisterLegacyParticleClasses(); });

// Registers the double as a script class derived from the effects manager, so that AddScript can
// put it on an object and the game code can use it as its manager.
const bool s_ShotTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<FxDouble>("GameTests", "FxDouble",
                            [](ambrel::ClassBuilder<FxDouble>& c) { c.Parent<tovanix::FxManager>(); });
    });

// Children first: the test world destroys childless objects only, and shots
// spawn children of their own (shells, blasts, rays, adopted leftovers).
void DestroyShotTree(GameObject* object)
{
    if (object == nullptr)
        return;
    Transform* transform = object->GetTransform();
    while (transform->GetChildrenCount() > 0)
    {
        // Takes the last child each time and compares the counts. If a child could not be
        // destroyed the count stays the same, and the loop stops instead of running forever.
        const size_t before = transform->GetChildrenCount();
        DestroyShotTree(transform->GetChild(before - 1)->GetGameObject());
        if (transform->GetChildrenCount() == before)
            break;
    }
    DestroyScriptTestObject(object);
}

void DestroyEveryShotMesh()
{
    // The text cache's own meshes are among every mesh: empty the cache
    // first, as the engine does before it destroys every object at exit.
    TextRendering::TextMeshGenerator::Flush();
    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(::Mesh::GetClassInfoStatic(), found, false);
    // The meshes are gathered into a list before the first one is destroyed, so destruction
    // doesn't disturb the search.
    for (Object* object : found)
        DestroyObject(object);
}
} // namespace

void ShotFixture::SetUp()
{
    // The base comes first because it makes the root that the effects pool hangs under.
    EnemyFixture::SetUp();
    SetCurrentGfxDevice(&m_Device);
    Plays().clear();
    GameObject* pool = MakeObject("Effects", m_Root);
    AddScript<FxDouble>(*pool);
    m_Trees.push_back(pool->GetInstanceID());
    m_MonsterCount = 0;
}

void ShotFixture::TearDown()
{
    // Ids are kept instead of pointers, since a test may already have destroyed a tree. Such an id
    // no longer resolves to a game object and is skipped.
    for (InstanceID id : m_Trees)
        if (auto* object = dynamic_cast<GameObject*>(ResolveInstanceID(id)))
            DestroyShotTree(object);
    m_Trees.clear();
    // The static would otherwise still point at the destroyed double when the next test starts.
    Statics<tovanix::FxManager>().Instance = nullptr;
    Plays().clear();
    EnemyFixture::TearDown();
    // Runs after the base has removed the objects that use the meshes, and while the device is
    // still current.
    DestroyEveryShotMesh();
    SetCurrentGfxDevice(nullptr);
}

Ref<tovanix::Tower> ShotFixture::MakeTower(int32_t type, VeltoEngine::Vector3 position)
{
    GameObject* object = MakeObject("Tower", m_Root);
    Ref<tovanix::Tower> tower = ScriptOf<tovanix::Tower>(AddScript<tovanix::Tower>(*object));
    tower->towerType = type;
    tower->get_transform()->set_position(position);
    return tower;
}

Ref<tovanix::TowerWeapon> ShotFixture::MakeWeapon(float damage, float paramA, float paramB, float paramC)
{
    // Under the prefab root: the weapon never wakes, so no reload runs.
    GameObject* object = MakeObject("Weapon", m_PrefabRoot);
    Ref<tovanix::TowerWeapon> weapon = ScriptOf<tovanix::TowerWeapon>(AddScript<tovanix::TowerWeapon>(*object));
    weapon->damage = damage;
    weapon->bulletParamA = paramA;
    weapon->bulletParamB = paramB;
    weapon->bulletParamC = paramC;
    // A factor of 1 for 0 seconds means no slowing, so a test that wants it has to set both.
    weapon->slowFactor = 1.0f;
    weapon->slowDuration = 0.0f;
    return weapon;
}

Ref<VeltoEngine::GameObject> ShotFixture::MakeMeshPrefab(const std::string& name, float halfExtent)
{
    GameObject* object = MakeObject(name, m_PrefabRoot);
    object->AddComponentInternal(NewTestObject<MeshFilter>());
    object->AddComponentInternal(NewTestObject<MeshRenderer>());
    Ref<VeltoEngine::GameObject> prefab = ScriptObject(object);
    Ref<VeltoEngine::Mesh> mesh = prefab->GetComponent<VeltoEngine::MeshFilter>()->get_mesh();
    // Two opposite corners are enough to give the mesh its bounds: a half extent of 0.5 spans -0.5
    // to 0.5 on each axis, an edge of 1.
    Ref<Array<VeltoEngine::Vector3>> corners = Array<VeltoEngine::Vector3>::New(2);
    (*corners)[0] = V(-halfExtent, -halfExtent, -halfExtent);
    (*corners)[1] = V(halfExtent, halfExtent, halfExtent);
    mesh->set_vertices(corners);
    return prefab;
}

Ref<VeltoEngine::Mesh> ShotFixture::AddStripMesh(Ref<VeltoEngine::GameObject> object, int32_t vertexCount)
{
    NativeOf(object)->AddComponentInternal(NewTestObject<MeshFilter>());
    Ref<VeltoEngine::Mesh> mesh = object->GetComponent<VeltoEngine::MeshFilter>()->get_mesh();
    // The vertices go first and set the count that the uv and colour arrays must match. Positions
    // and uvs start at zero, and colours are white at half alpha, so a changed alpha shows up
    // either way.
    mesh->set_vertices(Array<VeltoEngine::Vector3>::New(vertexCount));
    mesh->set_uv(Array<VeltoEngine::Vector2>::New(vertexCount));
    Ref<Array<VeltoEngine::Color>> colours = Array<VeltoEngine::Color>::New(vertexCount);
    for (VeltoEngine::Color& colour : *colours)
        colour = VeltoEngine::Color(1.0f, 1.0f, 1.0f, 0.5f);
    mesh->set_colors(colours);
    return mesh;
}

Ref<VeltoEngine::GameObject> ShotFixture::MakeAnchorPrefab(const std::string& name)
{
    GameObject* object = MakeObject(name, m_PrefabRoot);
    // Tail hangs under the prefab and Head under Tail, so finding Head takes a search deeper than
    // the direct children.
    GameObject* tail = MakeObject("Tail", object);
    MakeObject("Head", tail);
    return ScriptObject(object);
}

Ref<tovanix::Monster> ShotFixture::MonsterAt(VeltoEngine::Vector3 position, int32_t kind, float health, float radius)
{
    // The counter gives each monster a path with a name of its own. The path is only 0.01 long, so
    // the monster stays practically at the position asked for.
    m_MonsterCount += 1;
    Ref<tovanix::RNS> path =
        MakePath("Stand " + std::to_string(m_MonsterCount), {position, position + V(0.0f, 0.0f, -0.01f)});
    Ref<tovanix::Monster> monster = MakeMonster(path, 0.0f);
    monster->monsterType = kind;
    monster->radius = radius;
    // Full health at scale 1, so the hit radius is the one given until the
    // monster is hurt (a monster shrinks with its shown health).
    monster->maxHealth = health;
    monster->SetHealth(health);
    monster->State()->shownHealth = health;
    monster->State()->baseScale = 1.0f;
    monster->State()->scale = 1.0f;
    return monster;
}

void ShotFixture::SetStepTime(float delta)
{
    Natives().frameDelta = delta;
}

bool ShotFixture::Has(const std::string& call)
{
    // Matches a whole log line, not a part of it, so the text must include the arguments as
    // logged.
    return std::find(Calls().begin(), Calls().end(), call) != Calls().end();
}
} // namespace GameTests
