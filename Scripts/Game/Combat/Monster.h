#pragma once
// tovanix.Monster: the enemy unit, as far as the battle flow reads it: its
// type (0..2 are counted), health, reward, path position, carried gems, drop
// object and wave. Its steps (Tick, LateTick, the level-end hop) are virtual
// and come with the combat units; tests derive doubles.
#include <cstdint>

#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class Wave;

class Monster : public VeltoEngine::MonoBehaviour
{
public:
    float maxHealth = 10.0f;
    int32_t monsterType = 0;
    float health = 0.0f;
    float reward = 0.0f;
    float progress = 0.0f;
    int32_t carriedGems = 0;
    bool boss = false;
    Ref<RNS> path;
    Ref<VeltoEngine::GameObject> dropPrefab;
    Ref<Wave> wave;

    int32_t GetMonsterType() { return monsterType; }
    float GetHealth() { return health; }
    float GetReward() { return reward; }
    void SetReward(float value) { reward = value; }
    float GetProgress() { return progress; }
    int32_t GetGemCount() { return carriedGems; }
    bool IsBoss() { return boss; }
    Ref<RNS> GetPath() { return path; }
    Ref<VeltoEngine::GameObject> GetDropPrefab() { return dropPrefab; }
    Ref<Wave> GetWave() { return wave; }
    void SetWave(Ref<Wave> value) { wave = value; }
    VeltoEngine::Vector3 GetPosition();

    // Per game step, per frame after the steps, and the level-end hop.
    virtual void Tick();
    virtual void LateTick();
    virtual void StartHop();
    // Leaves its carried gems behind (a level restart releases the monster).
    virtual void DropGems();

    static void DescribeClass(ambrel::ClassBuilder<Monster>& c);
};
} // namespace tovanix
