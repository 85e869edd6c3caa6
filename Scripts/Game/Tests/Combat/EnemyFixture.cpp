/*
 * Builds a small running battle for the enemy tests and takes it apart again. SetUp adds to the
 * backbone's battle an active root for scene objects and an inactive one for prefabs, then empties
 * the call log. The makers create native objects, attach scripts and bring them to life, with
 * monsters and bosses going under the manager's object and into its list. Objects made through
 * MakeObject are remembered by instance ID, and TearDown destroys them before the backbone removes
 * the battle itself.
 */
#include "Scripts/Game/Tests/Combat/EnemyFixture.h"

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/transform/Transform.h"

namespace GameTests
{
namespace
{
// Runs during static initialisation, before any test. GemsPool is registered as the parent class
// so that the double can stand wherever a gem pool is expected.
const bool s_EnemyTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<PileDouble>("GameTests", "PileDouble",
                              [](ambrel::ClassBuilder<PileDouble>& c) { c.Parent<tovanix::GemsPool>(); });
    });

Ref<VeltoEngine::GameObject> EnemyScriptObject(GameObject* object)
{
    return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object));
}
} // namespace

// Hands out a new gem object on each call and lowers the count without checking it, so the caller
// has to know that gems are left.
Ref<VeltoEngine::GameObject> PileDouble::TakeGem()
{
    m_Gems -= 1;
    Calls().push_back("Pile.TakeGem");
    GameObject* gem = NewScriptTestObject("Gem");
    // The gem has no parent whose removal would take it along, so it is tracked for TearDown.
    EnemyFixture::Track(gem);
    return EnemyScriptObject(gem);
}

// The log is cleared last, so whatever building the battle wrote to it does not enter a test's
// counts.
void EnemyFixture::SetUp()
{
    BattleFixture::SetUp();
    BuildBattle();
    m_Root = MakeObject("EnemyRoot");
    m_PrefabRoot = MakeObject("Prefabs");
    // Prefabs never start: nothing under this root is awake.
    ScriptObject(m_PrefabRoot)->SetActive(false);
    GameObject* helper = MakeObject("Helper", m_Root);
    AddScript<tovanix::HelperClass>(*helper);
    level->SetState(2);
    Calls().clear();
}

void EnemyFixture::TearDown()
{
    // The test world destroys childless objects only: children first, in
    // reverse order of making.
    for (auto it = s_Made.rbegin(); it != s_Made.rend(); ++it)
        if (auto* object = dynamic_cast<GameObject*>(ResolveInstanceID(*it)))
            DestroyScriptTestObject(object);
    s_Made.clear();
    // Every monster made here lives under the manager's object and goes with
    // it; the lists must not lead the backbone's tear-down to them again.
    if (monsters.GetObject() != nullptr)
    {
        // The lists are read directly below, so they have to exist even when the test never added
        // a monster.
        monsters->EnsureLists();
        for (auto* list : {monsters->active.Get(), monsters->pool.Get(), monsters->dying.Get()})
        {
            for (int32_t i = 0; i < list->Count(); ++i)
                if (VeltoEngine::Object::Exists((*list)[i]))
                    if (GameObject* native = NativeOf((*list)[i]->get_gameObject()))
                        DestroyScriptTestObject(native);
            // Entries already destroyed by the loop over s_Made were skipped by the Exists check;
            // the ones the manager spawned itself were destroyed here. Either way the list must
            // end up empty.
            list->Clear();
        }
    }
    // The backbone's waves leave the clock's step list with the battle.
    if (waves.GetObject() != nullptr)
        for (int32_t i = 0; i < waves->Waves()->Count(); ++i)
            (*waves->Waves())[i]->Unsubscribe();
    // Last, because the steps above still use the monsters and waves of the battle.
    BattleFixture::TearDown();
}

// Keeps an ID and not a pointer: if the object is destroyed during the test, the ID resolves to
// nothing in TearDown and is passed over.
void EnemyFixture::Track(GameObject* object)
{
    s_Made.push_back(object->GetInstanceID());
}

// A parent has to exist before it can be passed in, so s_Made lists parents ahead of their
// children. The reverse walk in TearDown depends on that.
GameObject* EnemyFixture::MakeObject(const std::string& name, GameObject* parent)
{
    GameObject* object = NewScriptTestObject(name.c_str());
    Track(object);
    if (parent != nullptr)
        object->GetTransform()->SetParent(parent->GetTransform(), kTransformLocalPositionStays);
    return object;
}

// The points are world positions and become children in the order given. Rebuild comes last, when
// all of them are in place.
Ref<tovanix::RNS> EnemyFixture::MakePath(const std::string& name, const std::vector<VeltoEngine::Vector3>& points)
{
    GameObject* pathObject = MakeObject(name, m_Root);
    for (size_t i = 0; i < points.size(); ++i)
    {
        GameObject* point = MakeObject(name + " point " + std::to_string(i), pathObject);
        point->GetTransform()->SetPosition(Vector3f(points[i].x, points[i].y, points[i].z));
    }
    Ref<tovanix::RNS> path = ScriptOf<tovanix::RNS>(AddScript<tovanix::RNS>(*pathObject));
    path->Rebuild();
    return path;
}

Ref<tovanix::Monster> EnemyFixture::MakePrefab(const std::string& name)
{
    GameObject* object = MakeObject(name, m_PrefabRoot);
    Ref<tovanix::Monster> prefab = ScriptOf<tovanix::Monster>(AddScript<tovanix::Monster>(*object));
    prefab->speed = 60.0f;
    prefab->maxHealth = 10.0f;
    return prefab;
}

// The path must not be null, since its start gives the monster's position. Speed and path are set
// before Setup, and the monster joins the manager's list only when it is ready. It has no wave
// until the test sets one.
Ref<tovanix::Monster> EnemyFixture::MakeMonster(Ref<tovanix::RNS> path, float sceneSpeed)
{
    GameObject* object = MakeObject("Monster", NativeOf(monsters->get_gameObject()));
    Ref<tovanix::Monster> monster = ScriptOf<tovanix::Monster>(AddScript<tovanix::Monster>(*object));
    monster->speed = sceneSpeed;
    monster->SetPath(path);
    monster->Setup();
    monster->Activate();
    monster->SetPosition(path->GetPointAtNormalized(0.0f));
    monsters->Add(monster);
    return monster;
}

Ref<VeltoEngine::GameObject> EnemyFixture::ScriptObject(GameObject* object)
{
    return EnemyScriptObject(object);
}

// The object is switched off before the script is added, so Setup waits until configure has filled
// in the wave. On an active object it would run with the fields still unset.
Ref<tovanix::Wave> EnemyFixture::MakeWave(const std::string& name,
                                          const std::function<void(Ref<tovanix::Wave>)>& configure, bool endless)
{
    GameObject* object = MakeObject(name, m_Root);
    Ref<VeltoEngine::GameObject> script = ScriptObject(object);
    script->SetActive(false);
    Ref<tovanix::Wave> wave =
        endless ? Ref<tovanix::Wave>(ScriptOf<tovanix::WaveEndless>(AddScript<tovanix::WaveEndless>(*object)))
                : ScriptOf<tovanix::Wave>(AddScript<tovanix::Wave>(*object));
    configure(wave);
    script->SetActive(true); // Setup
    wave->Activate();
    return wave;
}

// The gems have neither an object nor a pool behind them, which is enough for tests that look at
// the number carried. A count of zero or less adds none.
void EnemyFixture::GiveGems(Ref<tovanix::Monster> monster, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        monster->Gems()->Add(tovanix::CarriedGem::Make(monster, nullptr, nullptr));
}

// Marked as a boss before Setup runs. Unlike MakeMonster, this does not place it at the start of
// the path itself.
Ref<tovanix::MonsterBoss> EnemyFixture::MakeBoss(Ref<tovanix::RNS> path)
{
    GameObject* object = MakeObject("Boss", NativeOf(monsters->get_gameObject()));
    Ref<tovanix::MonsterBoss> boss = ScriptOf<tovanix::MonsterBoss>(AddScript<tovanix::MonsterBoss>(*object));
    boss->speed = 60.0f;
    boss->SetPath(path);
    boss->SetBoss(true);
    boss->Setup();
    boss->Activate();
    monsters->Add(boss);
    return boss;
}
} // namespace GameTests
