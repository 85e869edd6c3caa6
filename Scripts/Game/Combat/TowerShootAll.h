#pragma once
// tovanix.TowerShootAll: the volley tower. One fire trigger queues a burst of
// shots, one per projectile of the current level, each aimed at a different
// monster in range (furthest along first); the shots start from alternating
// sideways offsets that spread further with every shot. With fewer monsters
// than shots the surplus is dropped rather than doubled on one target. The
// shot records are pooled so that a running tower allocates none.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/Tower.h"

namespace tovanix
{
class TowerShootAll : public Tower
{
public:
    // A shot waiting for its delay.
    class QueuedShot : public System::Object
    {
    public:
        float delay = 0.0f;
        float offsetX = 0.0f;
        VeltoEngine::Vector3 origin{};

        static void DescribeClass(ambrel::ClassBuilder<QueuedShot>& c);
    };

    // The barrel points of one level, in the tower's frame.
    class BarrelRow : public System::Object
    {
    public:
        Ref<Array<VeltoEngine::Vector3>> points;

        static void DescribeClass(ambrel::ClassBuilder<BarrelRow>& c);
    };

    using QueuedList = System::Collections::Generic::List<QueuedShot>;
    using MonsterList = System::Collections::Generic::List<Monster>;

    float spreadStep = 0.05f;
    float shotInterval = 0.0f;
    Ref<Array<int32_t>> shotsPerLevel;
    Ref<Array<BarrelRow>> barrelOffsets;
    Ref<Array<VeltoEngine::Vector3>> volleyPoints;
    Ref<DistanceList> targetsInRange;
    Ref<MonsterList> targetedThisVolley;
    Ref<QueuedList> queuedShots;
    Ref<QueuedList> shotPool;

    void OnAwake() override;
    void Build(bool paid) override;
    void Fire() override;
    void UpdateActive() override;

    void QueueShot(VeltoEngine::Vector3 origin, float offsetX, float delay);
    void FireVolleyShot(VeltoEngine::Vector3 origin, float offsetX);

    // The barrel rows fixed for every volley tower, and the volley origin a
    // row gives: the middle of the row raised 0.2 along the forward axis.
    static Ref<Array<BarrelRow>> MakeBarrelOffsets();
    static VeltoEngine::Vector3 VolleyPointOf(Ref<BarrelRow> row);

    static void DescribeClass(ambrel::ClassBuilder<TowerShootAll>& c);

private:
    QueuedList* Queued();
    QueuedList* Pool();
};
} // namespace tovanix
