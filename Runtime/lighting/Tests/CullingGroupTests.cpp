// Culling groups: distance bands and visibility of script spheres worked out
// by a camera's cull, and the two event calls that report the changes.
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/lighting/CullingGroup.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
struct SentEvents
{
    CullingGroup* group = nullptr;
    std::vector<CullingGroupStateChange> events;
};
std::vector<SentEvents> s_Sent;

void RecordEvents(CullingGroup& group, const CullingGroupStateChange* events, int32_t count)
{
    s_Sent.push_back({&group, std::vector<CullingGroupStateChange>(events, events + count)});
}

class CullingGroupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Sent.clear();
        SetCullingGroupEventSender(&RecordEvents);
        // A box of planes around the origin, 10 units each way.
        m_Planes = {Plane(1, 0, 0, 10),  Plane(-1, 0, 0, 10), Plane(0, 1, 0, 10),
                    Plane(0, -1, 0, 10), Plane(0, 0, 1, 10),  Plane(0, 0, -1, 10)};
    }
    void TearDown() override { SetCullingGroupEventSender(nullptr); }
    void Cull(int32_t camera) { CullCullingGroupsForCamera(m_Planes.data(), 6, camera, JobSyncPoint()); }
    std::vector<Plane> m_Planes;
};

TEST_F(CullingGroupTest, BandsAndVisibilityFollowDistanceRadiusAndCamera)
{
    // Spheres: a big one around the reference point, one near, one far but
    // inside the planes, one outside the planes.
    const float spheres[] = {0, 0, 0, 5, 2, 0, 0, 0.5f, 8, 0, 0, 0.5f, 50, 0, 0, 1};
    CullingGroup group;
    group.SetSpheres(spheres, 4);
    group.SetTargetCamera(7);
    group.SetBandThresholds({1.0f, 9.0f, 25.0f});
    group.SetKeepVisibilityBeyondBands(false);
    group.SetRegistered(true);

    Cull(7);
    struct Expected
    {
        const char* what;
        uint8_t band;
        bool visible;
    };
    const Expected expected[] = {
        {"radius above its distance", 0, true},
        {"near", 1, true},
        {"beyond the last band though inside", 3, false},
        {"outside the planes", 3, false},
    };
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expected[i].band, group.GetState(i) & kCullingGroupBandMask) << expected[i].what;
        EXPECT_EQ(expected[i].visible, (group.GetState(i) & kCullingGroupVisible) != 0) << expected[i].what;
    }
    // Newly visible spheres come first, the rest in the second call.
    ASSERT_EQ(2u, s_Sent.size());
    ASSERT_EQ(2u, s_Sent[0].events.size());
    EXPECT_EQ(0, s_Sent[0].events[0].index);
    EXPECT_EQ(1, s_Sent[0].events[1].index);
    ASSERT_EQ(2u, s_Sent[1].events.size());
    EXPECT_EQ(2, s_Sent[1].events[0].index);
    EXPECT_EQ(3, s_Sent[1].events[1].currentState);

    // Nothing changed: both calls come, empty.
    s_Sent.clear();
    Cull(7);
    ASSERT_EQ(2u, s_Sent.size());
    EXPECT_TRUE(s_Sent[0].events.empty());
    EXPECT_TRUE(s_Sent[1].events.empty());

    // Another camera: the bands follow the moved reference point, no events.
    s_Sent.clear();
    group.SetReferencePoint(Vector3f(8, 0, 0));
    Cull(8);
    EXPECT_TRUE(s_Sent.empty());
    EXPECT_EQ(0, group.GetState(2) & kCullingGroupBandMask) << "bands are recomputed for any camera";
    group.SetRegistered(false);
}

// A reference transform that resolves replaces the stored point; once it is
// gone the stored point counts again.
TEST_F(CullingGroupTest, BandsFollowTheReferenceTransformWhileItResolves)
{
    EnsureTransformTestEnvironment();
    GameObject* anchor = NewTransformObject("Reference");
    anchor->GetTransform()->SetPosition(Vector3f(8, 0, 0));
    const float spheres[] = {8, 0, 0, 0.5f};
    CullingGroup group;
    group.SetSpheres(spheres, 1);
    group.SetTargetCamera(7);
    group.SetBandThresholds({1.0f, 9.0f, 25.0f});
    group.SetReferencePoint(Vector3f(0, 0, 0));
    group.SetReferenceTransform(anchor->GetTransform()->GetInstanceID());
    group.SetRegistered(true);
    Cull(8); // another camera: bands only
    EXPECT_EQ(0, group.GetState(0) & kCullingGroupBandMask);
    DestroyTransformObject(anchor);
    Cull(8);
    EXPECT_EQ(3, group.GetState(0) & kCullingGroupBandMask);
    group.SetRegistered(false);
}

TEST_F(CullingGroupTest, UnregisteringMovesTheLastGroupIntoTheSlot)
{
    CullingGroup a, b, c;
    a.SetRegistered(true);
    b.SetRegistered(true);
    c.SetRegistered(true);
    a.SetRegistered(false);
    EXPECT_EQ(-1, a.GetListIndex());
    EXPECT_EQ(0, c.GetListIndex());
    EXPECT_EQ(1, b.GetListIndex());
    ASSERT_EQ(2u, GetCullingGroupList().size());
    EXPECT_EQ(&c, GetCullingGroupList()[0]);
    {
        auto* d = new CullingGroup();
        d->SetRegistered(true);
        DisposeCullingGroup(d);
    }
    EXPECT_EQ(2u, GetCullingGroupList().size()) << "a disposed group leaves the list";
    b.SetRegistered(false);
    c.SetRegistered(false);
}
} // namespace
