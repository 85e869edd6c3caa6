/*
 * Builds a six-wave battle with a recording GUI and gives tests the means to raise game events and
 * read back what the tutorial parts did. An event goes out through a game class's static handlers,
 * the listening parts react, and their GUI calls land as text lines in the shared Calls() list.
 * Holds() and MenuState() read the rest of the outcome from the waves, the tower menu and the two
 * buttons. SetUp has to come before these helpers, as it makes the waves, the GUI and the buttons
 * they use. TearDown clears the objects and the static references, which would otherwise outlast
 * the test.
 */
#include "Scripts/Game/Tests/Flow/TutorialFixture.h"

#include <algorithm>

#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/AbilityManager.h"
#include "Scripts/Game/Flow/CoinsManager.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GameButton.h"

namespace GameTests
{
namespace
{
// The initializer of this constant does the work at program start-up, so the class is announced
// before a test body adds it to an object.
const bool s_TutorialTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<HintGuiDouble>("GameTests", "HintGuiDouble",
                                 [](ambrel::ClassBuilder<HintGuiDouble>& c) { c.Parent<GUICameraDouble>(); });
    });

std::string NameOf(Ref<VeltoEngine::GameObject> prefab)
{
    // A prefab that fails the Exists check is recorded as "none", and its name is not asked for.
    return VeltoEngine::Object::Exists(prefab) ? tovanix::Utf8(prefab->get_name()) : std::string("none");
}

template <typename H, typename... A>
void Fire(Ref<H> handlers, A... args)
{
    // An event without handlers is a null reference, so raising it here does nothing instead of
    // invoking through null.
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(args...);
}
} // namespace

void HintGuiDouble::ShowHint(bool show, Ref<System::String> key, int32_t style)
{
    Calls().push_back(std::string("Hint ") + (show ? "1 " : "0 ") + tovanix::Utf8(key) + " " + std::to_string(style));
}

// The show flag is not part of the recorded line, so tests can check only the key, style and
// number.
void HintGuiDouble::ShowHintWithNumber(bool, Ref<System::String> key, int32_t style, int32_t number)
{
    // The line also starts with "Hint", so a filter on that prefix picks up both kinds of hint.
    Calls().push_back("HintNumber " + tovanix::Utf8(key) + " " + std::to_string(style) + " " + std::to_string(number));
}

void HintGuiDouble::QueueHelpPage(bool show, int32_t page)
{
    Calls().push_back(std::string("Help ") + (show ? "1 " : "0 ") + std::to_string(page));
}

void HintGuiDouble::AddTowerButton(Ref<VeltoEngine::GameObject> towerPrefab)
{
    Calls().push_back("AddTower " + NameOf(towerPrefab));
}

void HintGuiDouble::SetTowerButtonLocked(Ref<VeltoEngine::GameObject> towerPrefab, bool locked)
{
    Calls().push_back("Locked " + NameOf(towerPrefab) + (locked ? " 1" : " 0"));
}

void HintGuiDouble::SetTowerButtonWobbling(Ref<VeltoEngine::GameObject> towerPrefab, bool wobbling)
{
    Calls().push_back("Wobble " + NameOf(towerPrefab) + (wobbling ? " 1" : " 0"));
}

void TutorialFixture::SetUp()
{
    // The battle must be built before the loop below, which appends to the wave list.
    BattleFixture::SetUp();
    BuildBattle();
    // Three more waves after the fixture's three, numbered as the manager
    // numbers its children.
    for (int32_t i = 3; i < kWaveCount; ++i)
    {
        GameObject* object = MakeObject(("Wave " + std::to_string(i)).c_str());
        Ref<WaveDouble> wave = ScriptOf<WaveDouble>(AddScript<WaveDouble>(*object));
        wave->count = 2;
        wave->SetWaveNumber(i);
        // Appending after three waves puts numbers 3, 4 and 5 at the same list positions, which
        // lookups by index such as Holds() depend on.
        waves->Waves()->Add(wave);
    }
    // The count is a separate field and does not follow from the appends above, so it is raised to
    // six by hand.
    waves->waveCount = kWaveCount;
    GameObject* guiObject = MakeObject("TutorialGUI");
    hints = ScriptOf<HintGuiDouble>(AddScript<HintGuiDouble>(*guiObject));
    GameObject* upgradeObject = MakeObject("Upgrade");
    upgradeButton = ScriptOf<tovanix::GUIButtonUpgrade>(AddScript<tovanix::GUIButtonUpgrade>(*upgradeObject));
    GameObject* sellObject = MakeObject("Sell");
    sellButton = ScriptOf<tovanix::GuiButtonSell>(AddScript<tovanix::GuiButtonSell>(*sellObject));
    // One frame runs with the new scripts in place, then its recorded calls are dropped so that a
    // test starts with an empty list.
    RunScriptTestFrame();
    Calls().clear();
}

void TutorialFixture::TearDown()
{
    // Destructions the tests asked for (markers, arrows) happen first.
    RunScriptTestFrame();
    // Objects go in reverse order of creation. An ID that no longer resolves belongs to an object
    // already destroyed and is skipped.
    for (auto it = m_Extra.rbegin(); it != m_Extra.rend(); ++it)
        if (Object* object = ResolveInstanceID(*it))
            DestroyScriptTestObject(static_cast<GameObject*>(object));
    m_Extra.clear();
    // These references are static members, so they would carry over into the next test if they
    // were not reset.
    hints = nullptr;
    upgradeButton = nullptr;
    sellButton = nullptr;
    // The Instance statics outlive the buttons too and must not lead the next test to destroyed
    // ones.
    Statics<tovanix::GUIButtonUpgrade>().Instance = nullptr;
    Statics<tovanix::GuiButtonSell>().Instance = nullptr;
    BattleFixture::TearDown();
}

// The result has three fixed positions, with '-' for a state that is off, so one comparison checks
// the menu and both buttons.
std::string TutorialFixture::MenuState()
{
    std::string state;
    state += tovanix::TowerMenu::get_Instance()->IsLocked() ? 'L' : '-';
    state += upgradeButton->IsSuppressed() ? 'U' : '-';
    state += sellButton->IsSuppressed() ? 'S' : '-';
    return state;
}

// Groups({2}) gives one group with keys "g0k0" and "g0k1", closing key "g0c" and alternate key
// "g0a". The distinct texts show which group and slot a recorded hint came from.
Ref<Array<tovanix::TutorialHintGroup>> TutorialFixture::Groups(const std::vector<int32_t>& counts)
{
    Ref<Array<tovanix::TutorialHintGroup>> groups =
        Array<tovanix::TutorialHintGroup>::New(static_cast<int32_t>(counts.size()));
    for (int32_t g = 0; g < static_cast<int32_t>(counts.size()); ++g)
    {
        Ref<tovanix::TutorialHintGroup> group = New<tovanix::TutorialHintGroup>();
        group->keys = Array<System::String>::New(counts[g]);
        for (int32_t k = 0; k < counts[g]; ++k)
            (*group->keys)[k] = tovanix::Text("g" + std::to_string(g) + "k" + std::to_string(k));
        group->closingKey = tovanix::Text("g" + std::to_string(g) + "c");
        group->alternateKey = tovanix::Text("g" + std::to_string(g) + "a");
        (*groups)[g] = group;
    }
    return groups;
}

GameObject* TutorialFixture::MakeObject(const char* name)
{
    GameObject* object = NewScriptTestObject(name);
    // Registering the ID here is what gets the object destroyed in TearDown.
    Keep(object);
    return object;
}

GameObject* TutorialFixture::MakeRendererObject(const char* name)
{
    GameObject* object = MakeObject(name);
    object->AddComponentInternal(NewTestObject<MeshRenderer>());
    return object;
}

Ref<VeltoEngine::GameObject> TutorialFixture::ScriptObject(GameObject* object)
{
    return Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(object));
}

GameObject* TutorialFixture::MakeDormant(const char* name)
{
    GameObject* object = MakeObject(name);
    // Deactivating comes before a caller adds scripts, so they stay asleep until Activate.
    object->Deactivate(kDeactivateNormal);
    return object;
}

Ref<tovanix::TowerPlace> TutorialFixture::MakePlace(const char* name)
{
    Ref<tovanix::TowerPlace> place = ScriptOf<tovanix::TowerPlace>(AddScript<tovanix::TowerPlace>(*MakeObject(name)));
    // The place also joins the manager's list, so code that walks Places() finds it.
    tovanix::TowerPlaceManager::get_Instance()->Places()->Add(place);
    return place;
}

Ref<TowerDouble> TutorialFixture::MakeTower(const char* name)
{
    return ScriptOf<TowerDouble>(AddScript<TowerDouble>(*MakeObject(name)));
}

Ref<tovanix::Coin> TutorialFixture::MakeCoin(const char* name)
{
    GameObject* object = MakeDormant(name);
    Ref<tovanix::Coin> coin = ScriptOf<tovanix::Coin>(AddScript<tovanix::Coin>(*object));
    // Init is called by hand because the object stays inactive.
    coin->Init();
    return coin;
}

std::string TutorialFixture::Holds()
{
    std::string held;
    // Character i stands for wave i: "000100" means only wave 3 is held.
    for (int32_t i = 0; i < kWaveCount; ++i)
        held += waves->GetWave(i)->IsPaused() ? '1' : '0';
    return held;
}

std::vector<std::string> TutorialFixture::TakeCalls(const std::vector<std::string>& prefixes)
{
    std::vector<std::string> taken;
    // Walking the calls in the outer loop keeps their recorded order, and the break keeps a call
    // that matches two prefixes from being taken twice.
    for (const std::string& call : Calls())
        for (const std::string& prefix : prefixes)
            if (call.rfind(prefix, 0) == 0)
            {
                taken.push_back(call);
                break;
            }
    // The whole list is cleared, including calls that matched no prefix, so a second take sees
    // only what was recorded since.
    Calls().clear();
    return taken;
}

int32_t TutorialFixture::CountCalls(const std::string& text)
{
    // Only calls equal to the whole text count, and the list is left as it was.
    return static_cast<int32_t>(std::count(Calls().begin(), Calls().end(), text));
}

void TutorialFixture::Tap()
{
    Fire(Statics<tovanix::GameButton>().Clicked);
}
void TutorialFixture::BattleStarted()
{
    Fire(Statics<tovanix::GameStatus>().BattleStarted);
}
void TutorialFixture::PlacesShown()
{
    Fire(Statics<tovanix::TowerPlaceManager>().Revealed);
}
void TutorialFixture::TowerPlaced(Ref<tovanix::Tower> tower)
{
    Fire(Statics<tovanix::GameStatus>().TowerPlaced, tower);
}
void TutorialFixture::TowerSelected(Ref<tovanix::Tower> tower)
{
    Fire(Statics<tovanix::GameStatus>().TowerSelected, tower);
}
void TutorialFixture::TowerSold(Ref<tovanix::Tower> tower)
{
    Fire(Statics<tovanix::GameStatus>().TowerSold, tower);
}
void TutorialFixture::WaveReady(Ref<tovanix::Wave> wave)
{
    Fire(Statics<tovanix::GameStatus>().WaveReady, wave);
}
void TutorialFixture::WaveStarted(Ref<tovanix::Wave> wave)
{
    Fire(Statics<tovanix::GameStatus>().WaveStarted, wave);
}
void TutorialFixture::SpawningStarted(Ref<tovanix::Wave> wave)
{
    // This event comes from the Wave class itself, unlike the other wave events here, which come
    // from GameStatus.
    Fire(Statics<tovanix::Wave>().Arrived, wave);
}
void TutorialFixture::WaveCleared(Ref<tovanix::Wave> wave)
{
    Fire(Statics<tovanix::GameStatus>().WaveCleared, wave);
}
void TutorialFixture::MonsterKilled()
{
    // Handlers receive a null monster, so this serves listeners that only need to know a kill
    // happened.
    Fire(Statics<tovanix::GameStatus>().MonsterKilled, Ref<tovanix::Monster>());
}
void TutorialFixture::CoinSpawned(Ref<tovanix::Coin> coin)
{
    // The spawn event carries the coin's game object, while the collect event below carries the
    // coin script.
    Fire(Statics<tovanix::CoinsManager>().CoinSpawned, coin->get_gameObject());
}
void TutorialFixture::CoinCollected(Ref<tovanix::Coin> coin)
{
    Fire(Statics<tovanix::Coin>().Collected, coin);
}
void TutorialFixture::LevelEnded()
{
    Fire(Statics<tovanix::GameStatus>().LevelEnded);
}
void TutorialFixture::Restarted()
{
    Fire(Statics<tovanix::Level>().Restarted);
}

void TutorialFixture::AbilityUsed(int32_t type)
{
    tovanix::AbilityManager::RaisePowerUpCollected(type);
}
} // namespace GameTests
