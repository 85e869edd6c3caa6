#pragma once
// tovanix.TowerBulletLaser, TowerBulletRayPair and TowerBulletTwin1: straight
// textured beams from the tower's muzzle that grow, hold and end in three
// timed phases. The laser is one line of fixed length towards the target
// that damages every monster on it; the ray pair is two lines from mirrored
// muzzles that damage once, at launch, and then only animate; the link beam
// stretches a body between muzzle and target and damages ground monsters on
// its segment. All stay in the travel state; their step animates and their
// post-step deals the damage.
#include "Scripts/Game/Combat/TowerBullet.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace tovanix
{
class TowerBulletLaser : public TowerBulletBase
{
public:
    using MonsterList = System::Collections::Generic::List<Monster>;
    using DistanceList = System::Collections::Generic::List<MonsterDistance>;

    float maxWidth = 1.0f;
    float beamLength = 5.0f;
    int32_t frameCount = 4;
    float frameTime = 2.0f;
    float scrollSpeed = 0.0f;
    Ref<VeltoEngine::LineRenderer> beamLine;
    int32_t phase = 1; // 1 grow, 2 hold, 3 end frames, 0 done
    float damageTime = 0.0f;
    Ref<DistanceList> queryHits;
    Ref<MonsterList> hitMonsters;
    float phaseTimer = 0.0f;
    float growTime = 0.0f;
    float frameTimer = 0.0f;
    int32_t frameIndex = 0;
    float width = 1.0f;
    float scroll = 0.0f;

    float Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> owner) override;
    float LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> owner, VeltoEngine::Vector3 point) override;
    void TravelStep() override;
    void TravelCheck() override;

    static void DescribeClass(ambrel::ClassBuilder<TowerBulletLaser>& c);

private:
    void ApplyWidth();
    void ApplyOffset(VeltoEngine::Vector2 offset);
};

class TowerBulletRayPair : public TowerBulletBase
{
public:
    int32_t frameCount = 4;
    float frameTime = 2.0f;
    int32_t hitFxId = 0;
    Ref<VeltoEngine::LineRenderer> lineA;
    Ref<VeltoEngine::LineRenderer> lineB;
    int32_t phase = 1;
    float beamTime = 0.0f;
    float phaseTimer = 0.0f;
    float phaseTime = 0.0f;
    float frameTimer = 0.0f;
    int32_t frameIndex = 0;
    VeltoEngine::Vector2 textureOffset{};

    float Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> owner) override;
    float LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> owner, VeltoEngine::Vector3 point) override;
    void TravelStep() override;

    static void DescribeClass(ambrel::ClassBuilder<TowerBulletRayPair>& c);
};

class TowerBulletTwin1 : public TowerBulletBase
{
public:
    using MonsterList = System::Collections::Generic::List<Monster>;
    using DistanceList = System::Collections::Generic::List<MonsterDistance>;

    float maxWidth = 1.0f;
    int32_t frameCount = 4;
    float frameTime = 2.0f;
    Ref<VeltoEngine::Transform> beamBody;
    Ref<VeltoEngine::Renderer> beamRenderer;
    float scrollSpeed = 0.0f;
    float tilesPerUnit = 1.0f;
    int32_t phase = 1; // 1 grow, 2 hold, 3 shrink, 0 done
    float damageTime = 0.0f;
    Ref<DistanceList> queryHits;
    Ref<MonsterList> hitMonsters;
    float phaseTimer = 0.0f;
    float phaseTime = 0.0f;
    VeltoEngine::Vector3 segmentStart{};
    float width = 1.0f;
    float scroll = 0.0f;

    float Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> owner) override;
    float LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> owner, VeltoEngine::Vector3 point) override;
    void TravelStep() override;
    void TravelCheck() override;
    float GetWidth() { return width; }
    void SetWidth(float value) { width = value; }

    static void DescribeClass(ambrel::ClassBuilder<TowerBulletTwin1>& c);

private:
    void ApplyWidth();
    void ApplyOffset();
};
} // namespace tovanix
