/*
 * Sets up a small running battle for tower tests and takes it apart again. SetUp makes the shared
 * pieces, namely the recording device, the unit quad, the shot prefab, the spot manager and the
 * monster line, and the building helpers draw on them, so it has to run first. BuildTower chains
 * MakePlace and MakeTowerObject and hands both results to TowerManager::PlaceNewTower. Shots end
 * up as text in the shared call list, which CountCalls searches. TearDown works in roughly the
 * opposite order: objects go first, then static references, then leftover meshes and materials,
 * and the device last.
 */
#include "Scripts/Game/Tests/Combat/TowerFixture.h"

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/textrendering/TextMeshGenerator.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Effects/ColourFades.h"
#include "Scripts/VeltoEngine/Mesh.h"

namespace GameTests
{
namespace
{
// Initialised with the program's statics, so the callback is handed over before SetUp first adds a
// ShotDouble as a script.
const bool s_TowerTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<ShotDouble>("GameTests", "ShotDouble",
                              [](ambrel::ClassBuilder<ShotDouble>& c) { c.Parent<tovanix::TowerBulletBase>(); });
    });

void TowerFixtureDestroyAll(const RuntimeClassInfo* classInfo)
{
    // The text cache's own meshes are among every mesh: empty the cache
    // first, as the engine does before it destroys every object at exit.
    TextRendering::TextMeshGenerator::Flush();
    dynamic_array<Object*> found(kMemTempAlloc);
    // The matches are gathered in full before the first is destroyed, so the loop walks a finished
    // list instead of a search that its own destruction would change.
    FindObjectsOfType(classInfo, found, false);
    for (Object* object : found)
        DestroyObject(object);
}

} // namespace

float ShotDouble::Launch(Ref<tovanix::TowerWeapon>, Ref<tovanix::Monster> target, Ref<tovanix::Tower>)
{
    // The target is used without a null check, so a launch needs a real monster. The text carries
    // its game object's name, which MonsterAt sets.
    Calls().push_back("Launch " + target->get_gameObject()->get_name()->ToUtf8());
    return 0.0f;
}

float ShotDouble::LaunchAt(Ref<tovanix::TowerWeapon>, Ref<tovanix::Tower>, VeltoEngine::Vector3 point)
{
    // The cast cuts x towards zero: a point at x = 3.9 is recorded as "LaunchAt 3", and one at
    // -0.5 as "LaunchAt 0". Tests should aim at whole numbers; y and z are not recorded.
    Calls().push_back("LaunchAt " + std::to_string(static_cast<int>(point.x)));
    return 0.0f;
}

void TowerFixture::SetUp()
{
    // The base goes first because m_Root and m_PrefabRoot, used as parents below, are inherited
    // from it.
    EnemyFixture::SetUp();
    // Current before the first mesh is made, and cleared only as the last act of TearDown.
    SetCurrentGfxDevice(&m_Device);
    Natives().frameDelta = kStep;
    // A square of one unit around the origin: at diameter d its world
    // bounds reach d / 2 on x.
    s_Disc = New<VeltoEngine::Mesh>();
    Ref<Array<VeltoEngine::Vector3>> corners = Array<VeltoEngine::Vector3>::New(4);
    (*corners)[0] = V(-0.5f, 0, -0.5f);
    (*corners)[1] = V(0.5f, 0, -0.5f);
    (*corners)[2] = V(0.5f, 0, 0.5f);
    (*corners)[3] = V(-0.5f, 0, 0.5f);
    // The array is filled before it is assigned. No triangles are given, as ranges are measured
    // from bounds and not from drawn faces.
    s_Disc->set_vertices(corners);

    GameObject* shot = MakeObject("Shot", m_PrefabRoot);
    AddScript<ShotDouble>(*shot);
    s_ShotPrefab = ScriptObject(shot);

    m_PlacesObject = MakeObject("Places", m_Root);
    m_Places = ScriptOf<tovanix::TowerPlaceManager>(AddScript<tovanix::TowerPlaceManager>(*m_PlacesObject));
    m_Line = MakePath("Line", {V(-20, 0, 0), V(20, 0, 0)});
    // The call list is shared with ShotDouble and outlives one fixture object, so entries of an
    // earlier test would otherwise be counted in this one.
    Calls().clear();
}

void TowerFixture::TearDown()
{
    // Objects the towers destroyed go first, as the engine's frame end would.
    RunScriptTestFrame();
    // A test may run without a tower manager, and the manager without a list; both cases skip the
    // loop.
    if (towers.GetObject() != nullptr)
    {
        Ref<tovanix::TowerManager::TowerList> list = towers->towers;
        // Count is read again on each pass, so the index stays in bounds even if destroying a
        // tower shortens the list. Exists passes over towers that are already gone.
        for (int32_t i = 0; list.GetObject() != nullptr && i < list->Count(); ++i)
            if (VeltoEngine::Object::Exists((*list)[i]))
                DestroyTree(NativeOf((*list)[i]->get_gameObject()));
    }
    // Newest first. The entries are instance ids and not pointers, so an object already destroyed
    // with its tree resolves to null and is skipped.
    for (auto it = s_Made.rbegin(); it != s_Made.rend(); ++it)
        if (auto* object = dynamic_cast<GameObject*>(ResolveInstanceID(*it)))
            DestroyTree(object);
    // These references are static and would carry this test's objects into the next one.
    m_Places = nullptr;
    m_Line = nullptr;
    s_Disc = nullptr;
    s_ShotPrefab = nullptr;
    Statics<tovanix::TowerPlaceManager>().Instance = nullptr;
    Natives().frameDelta = 1.0f / 60.0f;
    EnemyFixture::TearDown();
    // Sweeps up what is still alive after the object trees have gone, such as the unit quad and
    // the range materials, while a device is still current.
    TowerFixtureDestroyAll(::Mesh::GetClassInfoStatic());
    TowerFixtureDestroyAll(::Material::GetClassInfoStatic());
    SetCurrentGfxDevice(nullptr);
}

void TowerFixture::DestroyTree(GameObject* object)
{
    // Lets callers pass overlapping lists: an object whose destruction has begun is left alone.
    if (object == nullptr || object->IsBeingDestroyed())
        return;
    Transform* transform = object->GetTransform();
    while (transform->GetChildrenCount() > 0)
    {
        const size_t before = transform->GetChildrenCount();
        DestroyTree(transform->GetChild(before - 1)->GetGameObject());
        // A child that stays attached, for instance because it is already being destroyed and the
        // call returned at once, leaves the count unchanged. Without this check the loop would
        // pick the same child for ever.
        if (transform->GetChildrenCount() == before)
            break;
    }
    DestroyScriptTestObject(object);
}

Ref<tovanix::TowerPlace> TowerFixture::MakePlace(const std::string& name, VeltoEngine::Vector3 position)
{
    GameObject* object = MakeObject(name, m_PlacesObject);
    object->GetTransform()->SetPosition(Vector3f(position.x, position.y, position.z));
    Ref<tovanix::TowerPlace> place = ScriptOf<tovanix::TowerPlace>(AddScript<tovanix::TowerPlace>(*object));
    // The manager exists before the place does, so the place is entered in its list here.
    m_Places->Places()->Add(place);
    return place;
}

Ref<tovanix::Tower> TowerFixture::MakeTowerObject(const std::string& name, const TowerSpec& spec, GameObject* parent)
{
    GameObject* object = MakeObject(name, parent != nullptr ? parent : m_Root);
    Ref<VeltoEngine::GameObject> script = ScriptObject(object);
    // Nothing wakes before every field is in place.
    script->SetActive(false);

    // Makes one range object under the tower. The renderer has its material before the fade is
    // pointed at it, and TowerRange is added last, when the mesh, renderer and fade are present.
    auto makeRange = [&](const char* rangeName) -> Ref<tovanix::TowerRange>
    {
        GameObject* rangeObject = MakeObject(name + " " + rangeName, object);
        auto* filter = NewTestObject<MeshFilter>();
        rangeObject->AddComponentInternal(filter);
        Ref<VeltoEngine::MeshFilter>(static_cast<VeltoEngine::MeshFilter*>(ScriptWrapperOf(filter)))->set_mesh(s_Disc);
        auto* renderer = NewTestObject<::MeshRenderer>();
        rangeObject->AddComponentInternal(renderer);
        ::Material* material = ::Material::CreateWithShader(nullptr, 0);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        Ref<tovanix::RendererFade> fade =
            ScriptOf<tovanix::RendererFade>(AddScript<tovanix::RendererFade>(*rangeObject));
        fade->targetRenderer =
            Ref<VeltoEngine::Renderer>(static_cast<VeltoEngine::Renderer*>(ScriptWrapperOf(renderer)));
        return ScriptOf<tovanix::TowerRange>(AddScript<tovanix::TowerRange>(*rangeObject));
    };
    Ref<tovanix::TowerRange> range = makeRange("Range");
    Ref<tovanix::TowerRange> blocked = makeRange("Blocked");

    // addKind wins over booster: a spec with both set gets the component that addKind returns.
    Ref<tovanix::Tower> tower =
        spec.addKind != nullptr ? spec.addKind(*object)
        : spec.booster ? Ref<tovanix::Tower>(ScriptOf<tovanix::TowerBooster>(AddScript<tovanix::TowerBooster>(*object)))
                       : ScriptOf<tovanix::Tower>(AddScript<tovanix::Tower>(*object));
    tower->towerType = spec.type;
    tower->attackDelay = spec.attackDelay;
    tower->range = range;
    tower->blockedRange = blocked;
    tower->levelCosts = Array<int32_t>::New(4);
    const int32_t costs[] = {100, 150, 200, 250};
    for (int32_t i = 0; i < 4; ++i)
        (*tower->levelCosts)[i] = costs[i];
    tower->weaponPrefabs = Array<VeltoEngine::GameObject>::New(4);
    for (int32_t index = 0; index < 4; ++index)
    {
        GameObject* weaponObject = MakeObject(name + " weapon " + std::to_string(index), m_PrefabRoot);
        Ref<tovanix::TowerWeapon> weapon =
            ScriptOf<tovanix::TowerWeapon>(AddScript<tovanix::TowerWeapon>(*weaponObject));
        weapon->fireInterval = spec.fireInterval;
        // Each level reaches further than the one before. With the default diameter 4 the values
        // are 4, 5, 6 and 7, which reach 2, 2.5, 3 and 3.5 units.
        weapon->range = spec.diameter + static_cast<float>(index);
        weapon->rangeBuff = spec.rangeBuff;
        weapon->damage = spec.damage;
        weapon->slowDuration = spec.slowDuration;
        weapon->bulletPrefab = s_ShotPrefab;
        (*tower->weaponPrefabs)[index] = ScriptObject(weaponObject);
    }
    if (spec.animated)
    {
        tower->modelPrefabs = Array<VeltoEngine::GameObject>::New(4);
        for (int32_t index = 0; index < 4; ++index)
        {
            GameObject* modelObject = MakeObject(name + " model " + std::to_string(index), m_PrefabRoot);
            AddScript<tovanix::TowerAnimation>(*modelObject);
            (*tower->modelPrefabs)[index] = ScriptObject(modelObject);
        }
    }
    script->SetActive(true);
    return tower;
}

Ref<tovanix::Tower> TowerFixture::BuildTower(const std::string& name, VeltoEngine::Vector3 position,
                                             const TowerSpec& spec)
{
    // The running number keeps place names distinct when a test reuses a tower name: "A place 0",
    // then "A place 1".
    Ref<tovanix::TowerPlace> place = MakePlace(name + " place " + std::to_string(m_PlaceCount++), position);
    Ref<tovanix::Tower> tower = MakeTowerObject(name, spec);
    tovanix::TowerManager::PlaceNewTower(place, tower);
    return tower;
}

Ref<tovanix::Monster> TowerFixture::MonsterAt(const std::string& name, float x, float progress, int32_t type)
{
    Ref<tovanix::Monster> monster = MakeMonster(m_Line, 0.0f);
    monster->get_gameObject()->set_name(tovanix::Text(name));
    monster->monsterType = type;
    monster->radius = 0.25f;
    monster->SetPosition(V(x, 0, 0));
    // Progress is set apart from the position and need not agree with it, so a test can put the
    // monster furthest along the path anywhere on the line.
    monster->State()->progress = progress;
    return monster;
}

void TowerFixture::Step(int32_t count)
{
    Frames(count);
    // Counts only steps run through here; a test that calls Frames directly leaves m_Steps behind.
    m_Steps += count;
}

int32_t TowerFixture::CountCalls(const std::string& text)
{
    int32_t count = 0;
    // Whole texts are compared, so "Launch a" does not count "Launch ab".
    for (const std::string& call : Calls())
        if (call == text)
            ++count;
    return count;
}
} // namespace GameTests
