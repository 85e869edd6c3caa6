#pragma once
// tovanix.TowerLinkBeam: the link tower. It never shoots at a monster: it
// fires along the line to another built link tower whose range overlaps its
// own, when a ground monster stands on that line; the projectile is launched
// at the partner's muzzle and its beam does the damage on the way. A fired
// pair is remembered on both towers for the firing tower's reload time, and
// neither picks the other again until both records have aged out.
// Main thread only; launches and sounds can re-enter, so the lists are read
// again after each call.
#include <cstdint>

#include "Platform/corlib/List.h"
#include "Scripts/Game/Combat/Tower.h"

namespace tovanix
{
class TowerLinkBeam : public Tower
{
public:
    // A recent pair, keyed by the other tower's object.
    class LinkRecord : public System::Object
    {
    public:
        Ref<VeltoEngine::GameObject> key;
        Ref<Tower> partner;
        float timeLeft = 0.0f;

        // Ages the record by one step; true once it has run out.
        bool Tick();

        static void DescribeClass(ambrel::ClassBuilder<LinkRecord>& c);
    };

    // A shot at a point, waiting for its delay.
    class PointShot : public System::Object
    {
    public:
        VeltoEngine::Vector3 point{};
        float delay = 0.0f;

        static void DescribeClass(ambrel::ClassBuilder<PointShot>& c);
    };

    using LinkList = System::Collections::Generic::List<LinkRecord>;
    using PointShotList = System::Collections::Generic::List<PointShot>;
    using ObjectList = System::Collections::Generic::List<VeltoEngine::GameObject>;

    VeltoEngine::Vector3 linkOffset{};
    Ref<PointShotList> pointShots;
    // Few towers link at once: a list searched by key keeps the order of
    // ageing fixed.
    Ref<LinkList> links;
    Ref<ObjectList> expiredLinks;
    Ref<TowerList> partners;
    Ref<DistanceList> monstersNearby;

    void OnAwake() override;
    void Build(bool paid) override;
    void Fire() override;
    void UpdateActive() override;
    void FireAtPosition(VeltoEngine::Vector3 point) override;

    void RemoveLink(Ref<VeltoEngine::GameObject> key);
    bool HasLinkTo(Ref<Tower> other);
    void AcceptLink(Ref<Tower> from, float time);
    int32_t GetLinkCount() { return Links()->Count(); }

    static void DescribeClass(ambrel::ClassBuilder<TowerLinkBeam>& c);

private:
    LinkList* Links();
    PointShotList* PointShots();
    bool HasLinkKey(Ref<VeltoEngine::GameObject> key);
    void AddLink(Ref<Tower> partner, float time);
};
} // namespace tovanix
