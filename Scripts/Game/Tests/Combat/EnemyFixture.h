#pragma once
// A running battle (the backbone's fixture, level state 2) with helpers for
// the enemy side: paths made of child points, monster prefabs that never
// start on their own (the fixture runs no engine frame after building), live
// monsters set up by hand, and a gem pile double. Everything made here is
// parented under objects the fixture destroys.
#include <functional>
#include <string>
#include <vector>

#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterBoss.h"
#include "Scripts/Game/Combat/MonsterCannon.h"
#include "Scripts/Game/Combat/PathSwitch.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"

namespace GameTests
{
// A pile of `m_Gems` gems; each taken gem is a new object under the pile.
class PileDouble : public tovanix::GemsPool
{
public:
    int32_t m_Gems = 0;
    int32_t GetGemsLeft() override { return m_Gems; }
    Ref<VeltoEngine::GameObject> TakeGem() override;
    void ParkLooseGem(Ref<VeltoEngine::GameObject>) override { Calls().push_back("Pile.ParkLooseGem"); }
};

class EnemyFixture : public BattleFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    GameObject* MakeObject(const std::string& name, GameObject* parent = nullptr);
    // A path through the points, rebuilt.
    Ref<tovanix::RNS> MakePath(const std::string& name, const std::vector<VeltoEngine::Vector3>& points);
    // An inactive-by-convention prefab: a monster object under the prefab
    // root, never started by the engine in a test.
    Ref<tovanix::Monster> MakePrefab(const std::string& name);
    // A live monster on the path: set up, activated and registered.
    Ref<tovanix::Monster> MakeMonster(Ref<tovanix::RNS> path, float scenesSpeed = 60.0f);
    Ref<tovanix::MonsterBoss> MakeBoss(Ref<tovanix::RNS> path);
    static Ref<VeltoEngine::GameObject> ScriptObject(GameObject* object);
    // A wave configured before its first message, then started (not in the
    // wave manager's list).
    Ref<tovanix::Wave> MakeWave(const std::string& name, const std::function<void(Ref<tovanix::Wave>)>& configure,
                                bool endless = false);
    // Gems with no object or pile.
    static void GiveGems(Ref<tovanix::Monster> monster, int32_t count);
    // Steps of the game clock (one frame each at speed 1).
    void Steps(int32_t count) { Frames(count); }
    static VeltoEngine::Vector3 V(float x, float y, float z) { return VeltoEngine::Vector3(x, y, z); }

public:
    // Objects made by the helpers, destroyed at tear-down.
    static void Track(GameObject* object);

protected:
    static inline std::vector<InstanceID> s_Made;
    GameObject* m_Root = nullptr;
    GameObject* m_PrefabRoot = nullptr;
};
} // namespace GameTests
