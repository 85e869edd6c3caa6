#pragma once
// tovanix.TowerBulletSniper and tovanix.TowerBulletSpriteBeam: shots drawn
// without line renderers. The sniper shot is a long strip mesh laid from the
// muzzle towards the target; a bright tracer runs along it by scrolling its
// texture coordinates, the part beyond the target is hidden, and once the
// tracer has passed the target the monster nearest the aim point is hit.
// The sprite beam stuns and damages its target at launch, then shows for a
// fixed time an animated sprite stretched between muzzle and target, chosen
// by length and drawn through the shared bullet sprite batch.
#include "Scripts/Game/Combat/TowerBullet.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace tovanix
{
class TowerBulletSniper : public TowerBulletBase
{
public:
    using DistanceList = System::Collections::Generic::List<MonsterDistance>;

    // The authored strip's length; it points along -x in its own space.
    static constexpr float kStripLength = 4.301684f;

    float tracerU = 1.0f;
    float tailFraction = 0.5f;
    float hitRadius = 0.2f;
    Ref<VeltoEngine::Mesh> stripMesh;
    Ref<Array<VeltoEngine::Vector2>> stripUv;
    Ref<Array<VeltoEngine::Color>> stripColors;
    Ref<DistanceList> queryHits;
    float tracerSpeed = 0.8f;

    // Creation without a clock subscription: the shot runs on engine frames.
    void SubscribeClock() override;
    float Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> owner) override;
    void Update();
    // The editor's sphere of the hit radius at the target point.
    void OnDrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<TowerBulletSniper>& c);
};

// One sprite choice of a sprite beam: its frames in the bullet sprite table.
class BeamSprite : public System::Object
{
public:
    int32_t firstSprite = 0;
    int32_t frameCount = 1;
    float frameTime = 5.0f;
    float width = 1.0f;

    static void DescribeClass(ambrel::ClassBuilder<BeamSprite>& c);
};

class TowerBulletSpriteBeam : public TowerBulletBase
{
public:
    float lengthRange = 1.0f;
    float duration = 1.0f;
    Ref<Array<BeamSprite>> sprites;
    VeltoEngine::Vector3 midPoint{};
    float lengthPerSprite = 1.0f;
    float timeLeft = 10.0f;
    float angle = 0.0f;
    int32_t spriteIndex = 0;
    VeltoEngine::Vector3 size{1.0f, 1.0f, 1.0f};
    int32_t frame = 0;
    float frameTimer = 0.0f;
    float xOffset = 0.0f;
    Ref<GameClockHandler> frameEndHandler;

    void SubscribeClock() override;
    void UnsubscribeClock() override;
    float Launch(Ref<TowerWeapon> weapon, Ref<Monster> target, Ref<Tower> owner) override;
    float LaunchAt(Ref<TowerWeapon> weapon, Ref<Tower> owner, VeltoEngine::Vector3 point) override;
    void TravelStep() override;
    // Once per frame after the steps: this frame's quad, fading with the
    // time left.
    void OnFrameStepsDone();

    static void DescribeClass(ambrel::ClassBuilder<TowerBulletSpriteBeam>& c);

private:
    bool HasSprites() { return sprites.GetObject() != nullptr && sprites->get_Length() > 0; }
};
} // namespace tovanix
