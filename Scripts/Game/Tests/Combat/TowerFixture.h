#pragma once
// A running battle for the tower side: a real spot manager with free spots
// under it, a straight path of monsters that stand still unless moved, and
// towers built from weapon prefabs whose ranges are quads of one unit at
// diameter 1, so a range of diameter d reaches d / 2 (measured from the
// renderer's world bounds). Each shot is a recording projectile double.
// Steps are 1/64 s so that the game's timings are exact sums.
#include <string>
#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerAnimation.h"
#include "Scripts/Game/Combat/TowerBooster.h"
#include "Scripts/Game/Combat/TowerBullet.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Combat/TowerPlace.h"
#include "Scripts/Game/Combat/TowerRange.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Tests/Combat/EnemyFixture.h"

namespace GameTests
{
// Records "Launch <target name>" or "LaunchAt x" and does nothing else.
class ShotDouble : public tovanix::TowerBulletBase
{
public:
    float Launch(Ref<tovanix::TowerWeapon> weapon, Ref<tovanix::Monster> target, Ref<tovanix::Tower> owner) override;
    float LaunchAt(Ref<tovanix::TowerWeapon> weapon, Ref<tovanix::Tower> owner, VeltoEngine::Vector3 point) override;
};

// How a test tower is made.
struct TowerSpec
{
    int32_t type = 0;
    float fireInterval = 1.0f;
    float diameter = 4.0f;
    float attackDelay = 0.5f;
    // Weapon values of a booster: its multipliers.
    float rangeBuff = 1.1f;
    float damage = 1.0f;
    float slowDuration = 1.0f;
    bool booster = false;
    // Models carrying a TowerAnimation (without clips) at every level.
    bool animated = false;
    // Adds the tower component of another kind; null adds the plain tower
    // (or the booster).
    Ref<tovanix::Tower> (*addKind)(GameObject& object) = nullptr;
};

class TowerFixture : public EnemyFixture
{
protected:
    static constexpr float kStep = 1.0f / 64.0f;

    void SetUp() override;
    void TearDown() override;

    // A free spot named name at the position, under the spot manager.
    Ref<tovanix::TowerPlace> MakePlace(const std::string& name, VeltoEngine::Vector3 position);
    // A tower prefab-like object (not started): weapons of the spec at every
    // level, costs 100, 150, 200, 250.
    Ref<tovanix::Tower> MakeTowerObject(const std::string& name, const TowerSpec& spec, GameObject* parent = nullptr);
    // A tower built and paid on a new spot at the position.
    Ref<tovanix::Tower> BuildTower(const std::string& name, VeltoEngine::Vector3 position, const TowerSpec& spec = {});
    // A monster standing at x on the line with the path progress given.
    Ref<tovanix::Monster> MonsterAt(const std::string& name, float x, float progress, int32_t type = 0);
    // The steps run so far by this fixture.
    void Step(int32_t count = 1);
    // Number of recorded calls equal to text.
    static int32_t CountCalls(const std::string& text);
    // Destroys the object and everything below it, children first.
    static void DestroyTree(GameObject* object);

    RecordingGfxDevice m_Device;
    GameObject* m_PlacesObject = nullptr;
    static inline Ref<tovanix::TowerPlaceManager> m_Places;
    static inline Ref<tovanix::RNS> m_Line;
    static inline Ref<VeltoEngine::Mesh> s_Disc;
    static inline Ref<VeltoEngine::GameObject> s_ShotPrefab;
    int32_t m_Steps = 0;
    int32_t m_PlaceCount = 0;
};
} // namespace GameTests
