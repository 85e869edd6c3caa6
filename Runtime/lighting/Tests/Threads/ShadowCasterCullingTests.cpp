// Shadow-caster culling: the caster volume a light gets from the camera's
// shadow frustum, and the range jobs that find the casters inside it on
// worker threads.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/culling/BaseRenderer.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/VisibleLights.h"
#include "Runtime/lighting/shadows/ShadowCasterCulling.h"
#include "Runtime/lighting/shadows/ShadowCulling.h"
#include "Runtime/lighting/shadows/ShadowMapJob.h"
#include "Runtime/math/Frustum.h"
#include "Runtime/math/Quaternion.h"

namespace
{
class CasterTestRenderer : public BaseRenderer
{
public:
    CasterTestRenderer()
        : BaseRenderer(1)
    {
    }
    int32_t FillRenderNode(RenderNodeQueue&, const RenderNodeFillItem&) override { return -1; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialInstanceID(int32_t) const override { return 0; }
};

class ShadowCasterCullingTest : public CameraFixture
{
protected:
    void SetUp() override
    {
        CameraFixture::SetUp();
        CreateJobSystemQueue(3);
    }
    void TearDown() override
    {
        DestroyJobSystemQueue();
        CameraFixture::TearDown();
    }
    ShadowCullingData Prepare(Camera& camera, float shadowDistance)
    {
        ShadowCullingData data;
        PrepareShadowCullingData(camera, nullptr, 0, nullptr, false, data, shadowDistance);
        return data;
    }
    static ShadowCasterPlanes Planes(const ShadowCullingData& data, int32_t type, const Vector3f& vector)
    {
        ShadowCasterPlanes planes;
        ShadowCasterCullingPlanes(data.orthographic, data.shadowCullingPlanes, data.clipToWorld, data.position, type,
                                  vector, planes, nullptr, 1.0f, data.shadowDistanceRatio);
        return planes;
    }
    // Points spread through the camera's frustum up to the shadow distance.
    static std::vector<Vector3f> PointsInShadowFrustum(const ShadowCullingData& data)
    {
        std::vector<Vector3f> points;
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-0.98f, 0.98f);
        while (points.size() < 400)
        {
            const Vector3f clip(unit(random), unit(random), unit(random));
            const float* m = data.clipToWorld.m_Data;
            const float w = m[3] * clip.x + m[7] * clip.y + m[11] * clip.z + m[15];
            const Vector3f p = data.clipToWorld.MultiplyPoint3(clip) * (1.0f / w);
            bool inside = true;
            for (const Plane& plane : data.shadowCullingPlanes)
                inside = inside && plane.GetDistanceToPoint(p) >= 0.0f;
            if (inside)
                points.push_back(p);
        }
        return points;
    }
};

bool SamePlane(const Plane& a, const Plane& b)
{
    return std::fabs(a.normal.x - b.normal.x) < 1e-4f && std::fabs(a.normal.y - b.normal.y) < 1e-4f &&
           std::fabs(a.normal.z - b.normal.z) < 1e-4f && std::fabs(a.d - b.d) < 1e-3f * (1.0f + std::fabs(a.d));
}

TEST_F(ShadowCasterCullingTest, EveryReceiverInViewLiesInsideTheCasterVolumeOfAnyLight)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(100.0f);
    const ShadowCullingData data = Prepare(camera, 30.0f);
    const std::vector<Vector3f> receivers = PointsInShadowFrustum(data);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-60.0f, 60.0f);
    bool reachedTheLimit = false;
    for (int32_t light = 0; light < 300; ++light)
    {
        const Vector3f v(coordinate(random), coordinate(random), coordinate(random));
        const int32_t type = light % 2 == 0 ? kLightDirectional : kLightPoint;
        const ShadowCasterPlanes planes = Planes(data, type, type == kLightDirectional ? Normalize(v) : v);
        ASSERT_LE(planes.count, kMaxShadowCasterPlanes);
        reachedTheLimit = reachedTheLimit || planes.count == kMaxShadowCasterPlanes;
        // A receiver can always be shadowed by a caster at its own place.
        for (const Vector3f& p : receivers)
            for (int32_t i = 0; i < planes.count; ++i)
                ASSERT_GE(planes.planes[i].GetDistanceToPoint(p), -1e-3f * (1.0f + Magnitude(p)))
                    << "light " << light << " plane " << i;
    }
    EXPECT_TRUE(reachedTheLimit) << "some light should fill the list to its limit";
}

TEST_F(ShadowCasterCullingTest, LightPlacementDecidesThePlanes)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(100.0f);
    const ShadowCullingData data = Prepare(camera, 30.0f);

    // A point light inside the frustum: the six planes as they are, and no
    // silhouette plane (every plane faces away from it).
    const ShadowCasterPlanes inside = Planes(data, kLightPoint, data.position + data.viewDirection * 10.0f);
    ASSERT_EQ(6, inside.count);
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_TRUE(SamePlane(data.shadowCullingPlanes[i], inside.planes[i])) << i;

    // A light behind the camera: the planes facing it are left out and the
    // volume is closed by silhouette planes through it.
    const Vector3f behind = data.position - data.viewDirection * 20.0f + Vector3f(0, 15.0f, 0);
    const ShadowCasterPlanes fromBehind = Planes(data, kLightPoint, behind);
    int32_t silhouettes = 0;
    for (int32_t i = 0; i < fromBehind.count; ++i)
    {
        bool frustumPlane = false;
        for (const Plane& plane : data.shadowCullingPlanes)
            frustumPlane = frustumPlane || SamePlane(plane, fromBehind.planes[i]);
        if (!frustumPlane)
        {
            ++silhouettes;
            EXPECT_NEAR(0.0f, fromBehind.planes[i].GetDistanceToPoint(behind), 1e-3f) << "through the light";
        }
    }
    EXPECT_GT(silhouettes, 0);
}

TEST_F(ShadowCasterCullingTest, ALightAlongTheSidePlanesOfAnOrthographicCameraMakesNoNewPlane)
{
    Camera& camera = NewCamera("camera");
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
    camera.SetFar(100.0f);
    const ShadowCullingData data = Prepare(camera, 30.0f);
    for (const Vector3f& direction : {data.viewDirection, data.viewDirection * -1.0f})
    {
        const ShadowCasterPlanes planes = Planes(data, kLightDirectional, direction);
        ASSERT_GT(planes.count, 0);
        for (int32_t i = 0; i < planes.count; ++i)
        {
            bool frustumPlane = false;
            for (const Plane& plane : data.shadowCullingPlanes)
                frustumPlane = frustumPlane || SamePlane(plane, planes.planes[i]);
            EXPECT_TRUE(frustumPlane) << "plane " << i << " is not one of the frustum's";
        }
    }
}

TEST_F(ShadowCasterCullingTest, RangeJobsFindTheSameCastersAsOneLoop)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(100.0f);
    const ShadowCullingData data = Prepare(camera, 30.0f);

    // Three ranges of 4096 nodes or more: the combine step must compact.
    CasterTestRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
    for (int32_t i = 0; i < 13000; ++i)
    {
        SceneNode node;
        node.renderer = &renderer;
        node.layer = static_cast<uint32_t>(i % 3);          // layer 2 is not lit
        const uint32_t mode = static_cast<uint32_t>(i % 4); // 0 casts nothing, 3 shadows only
        node.flags = mode << kSceneNodeShadowCastingShift;
        nodes.push_back(node);
        bounds.push_back(
            AABB(Vector3f(coordinate(random), coordinate(random), coordinate(random)), Vector3f(0.5f, 0.5f, 0.5f)));
    }
    SceneCullingParameters parameters;
    parameters.sources[kSourceDynamicScene] = {nodes.data(), bounds.data(), static_cast<int32_t>(nodes.size())};

    SharedLightData light(kMemRenderer);
    light.type = kLightDirectional;
    light.cullingMask = 0x3;
    light.lightToWorld.MakeIdentity();
    ShadowCasterCullingRecord record;
    const SharedLightData* lights[] = {&light};
    ShadowCasterCullingRecord* records[] = {&record};
    CullShadowCasters(data, parameters, lights, records, 1);
    WaitJobSyncPoint(record.sync);

    std::vector<int32_t> expected;
    MinMaxAABB expectedBounds;
    for (int32_t i = 0; i < static_cast<int32_t>(nodes.size()); ++i)
    {
        if (nodes[i].layer == 2 || (nodes[i].flags >> kSceneNodeShadowCastingShift) == 0)
            continue;
        if (!IntersectAABBPlanes(bounds[i], record.planes.planes, record.planes.count))
            continue;
        expected.push_back(i);
        expectedBounds.Encapsulate(bounds[i].GetMin());
        expectedBounds.Encapsulate(bounds[i].GetMax());
    }
    ASSERT_GT(expected.size(), 100u);
    ASSERT_LT(expected.size(), nodes.size() / 2);
    EXPECT_EQ(static_cast<int32_t>(expected.size()), record.casterCounts[kSourceDynamicScene]);
    EXPECT_EQ(expected, record.casters[kSourceDynamicScene]);
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        EXPECT_EQ(expectedBounds.m_Min[axis], record.casterBounds.m_Min[axis]);
        EXPECT_EQ(expectedBounds.m_Max[axis], record.casterBounds.m_Max[axis]);
    }
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
        EXPECT_EQ(0, s == kSourceDynamicScene ? 0 : record.casterCounts[s]);

    // Every source empty: no list job, empty lists.
    ShadowCasterCullingRecord empty;
    ShadowCasterCullingRecord* emptyRecords[] = {&empty};
    CullShadowCasters(data, SceneCullingParameters(), lights, emptyRecords, 1);
    EXPECT_EQ(nullptr, empty.sync.group);
    EXPECT_TRUE(empty.casterBounds.IsEmpty());
    for (int32_t s = 0; s < kRendererSourceCount; ++s)
        EXPECT_TRUE(empty.casters[s].empty());
}
} // namespace

namespace
{
// Three casters in view of the test camera, around a place 10 units in
// front of it: one along the axis lights there shine along, one beside it
// (inside a range of 5, outside a 30-degree cone), one past that range.
struct ThreeCasters
{
    explicit ThreeCasters(const ShadowCullingData& data)
        : at(data.position + data.viewDirection * 10.0f)
        , axis(Normalize(Cross(data.viewDirection, Vector3f(0, 1, 0))))
    {
        const Vector3f side = Normalize(Cross(axis, data.viewDirection));
        const Vector3f centres[3] = {at + axis * 3.0f, at + side * 3.0f, at + data.viewDirection * 7.0f};
        for (const Vector3f& centre : centres)
        {
            SceneNode node;
            node.renderer = &renderer;
            node.flags = 1u << kSceneNodeShadowCastingShift;
            nodes.push_back(node);
            bounds.push_back(AABB(centre, Vector3f(0.25f, 0.25f, 0.25f)));
        }
        parameters.sources[kSourceDynamicScene] = {nodes.data(), bounds.data(), static_cast<int32_t>(nodes.size())};
    }
    // At the place, shining along the axis, range 5.
    void PlaceLight(SharedLightData& light) const
    {
        light.range = 5.0f;
        light.cullingMask = ~0u;
        const Quaternionf rotation = QuaternionFromToRotation(Vector3f(0, 0, 1), axis);
        light.lightToWorld.SetTRS(at, rotation, Vector3f(1, 1, 1));
        light.worldToLight.SetTRInverse(at, rotation);
    }

    Vector3f at;
    Vector3f axis;
    CasterTestRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SceneCullingParameters parameters;
};

// A light added after the main pass (a particle light) keeps only the
// casters that touch its own volume; the main path keeps every caster in the
// camera's caster volume. Three casters in view: one in front of the light
// along its axis, one beside it (inside its range, outside a spot's cone),
// one past its range.
TEST_F(ShadowCasterCullingTest, AnAddedLightKeepsOnlyTheCastersInsideItsOwnVolume)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(100.0f);
    const ShadowCullingData data = Prepare(camera, 30.0f);
    const ThreeCasters scene(data);
    const SceneCullingParameters& parameters = scene.parameters;

    struct VolumeCase
    {
        const char* name;
        int32_t type;
        std::vector<int32_t> kept;
    };
    const VolumeCase cases[] = {
        {"spot: its cone out to its range", kLightSpot, {0}},
        {"point: its sphere", kLightPoint, {0, 1}},
        {"directional: no volume of its own", kLightDirectional, {0, 1, 2}},
    };
    for (const VolumeCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedLightData light(kMemRenderer);
        light.type = c.type;
        scene.PlaceLight(light);
        const SharedLightData* lights[] = {&light, &light};
        ShadowCasterCullingRecord main;
        ShadowCasterCullingRecord added;
        ShadowCasterCullingRecord* records[] = {&main, &added};
        CullShadowCasters(data, parameters, lights, records, 1);
        CullShadowCastersForAddedLights(data, parameters, lights, records, 1, 2);
        WaitJobSyncPoint(main.sync);
        WaitJobSyncPoint(added.sync);
        EXPECT_EQ(main.casters[kSourceDynamicScene], (std::vector<int32_t>{0, 1, 2})) << "the main path";
        EXPECT_EQ(added.casters[kSourceDynamicScene], c.kept);
        EXPECT_EQ(added.casterCounts[kSourceDynamicScene], static_cast<int32_t>(c.kept.size()));
    }
    // An empty range of added lights schedules nothing.
    ShadowCasterCullingRecord untouched;
    ShadowCasterCullingRecord* none[] = {&untouched};
    const SharedLightData* noLight[] = {nullptr};
    CullShadowCastersForAddedLights(data, parameters, noLight, none, 0, 0);
    EXPECT_EQ(nullptr, untouched.sync.group);
}

// The culling callback of the camera's parameters filters the casters as it
// filters the visible nodes: one that drops node 1 leaves the other two.
TEST_F(ShadowCasterCullingTest, TheCullingCallbackFiltersTheCasters)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(100.0f);
    const ShadowCullingData data = Prepare(camera, 30.0f);
    ThreeCasters scene(data);
    int32_t calls = 0;
    scene.parameters.cullingCallbackData = &calls;
    scene.parameters.cullingCallback = [](int32_t* visible, int32_t& count, void* user)
    {
        ++*static_cast<int32_t*>(user);
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i)
            if (visible[i] != 1)
                visible[kept++] = visible[i];
        count = kept;
    };
    SharedLightData light(kMemRenderer);
    light.type = kLightDirectional;
    scene.PlaceLight(light);
    const SharedLightData* lights[] = {&light};
    ShadowCasterCullingRecord record;
    ShadowCasterCullingRecord* records[] = {&record};
    CullShadowCasters(data, scene.parameters, lights, records, 1);
    WaitJobSyncPoint(record.sync);
    EXPECT_EQ(1, calls) << "one range";
    EXPECT_EQ(record.casters[kSourceDynamicScene], (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(record.casterCounts[kSourceDynamicScene], 2);
}

struct NotifiedCasters
{
    int32_t calls = 0;
    int32_t type = -1;
    size_t count = 0;
    Camera* camera = nullptr;
    Matrix4x4f view;
};
NotifiedCasters s_Notified;

void RecordNotifiedCasters(int32_t type, BaseRenderer* const*, size_t count, Camera& camera, const Matrix4x4f& view)
{
    ++s_Notified.calls;
    s_Notified.type = type;
    s_Notified.count = count;
    s_Notified.camera = &camera;
    s_Notified.view = view;
}
void IgnoreVisibleRenderers(Renderer**, int32_t, void*, void*) {}

// A light's casters reach the engine's before-render list of their renderer
// type (where particle systems build their geometry) with the light's view,
// whether or not the camera sees them; a caster waiting for removal does not,
// nor does a type whose list is empty.
TEST_F(ShadowCasterCullingTest, TheCastersReachTheirTypesBeforeRenderListWithTheLightsView)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(100.0f);
    const ShadowCullingData data = Prepare(camera, 30.0f);
    ThreeCasters scene(data);
    scene.nodes[2].flags |= kSceneNodeRemovalPending;
    SharedLightData light(kMemRenderer);
    light.type = kLightDirectional;
    scene.PlaceLight(light);
    ShadowCasterCullingRecord casters;
    casters.parameters = scene.parameters;
    casters.casters[kSourceDynamicScene] = {0, 1, 2};
    casters.casterCounts[kSourceDynamicScene] = 3;

    const EngineVisibleListRunner previous = GetEngineVisibleListRunner();
    SetEngineVisibleListRunner(&RecordNotifiedCasters);
    GetCameraRegistry()->SetCurrentCameraID(camera.GetInstanceID(), nullptr);
    s_Notified = NotifiedCasters();
    NotifyShadowCasterRenderers(casters, light);
    EXPECT_EQ(0, s_Notified.calls) << "no entry in the type's list";

    GetEngineCallbacks().RenderersVisible[1].Register(&IgnoreVisibleRenderers);
    NotifyShadowCasterRenderers(casters, light);
    GetEngineCallbacks().RenderersVisible[1].Unregister(&IgnoreVisibleRenderers);
    GetCameraRegistry()->SetCurrentCameraID(0, nullptr);
    SetEngineVisibleListRunner(previous);
    EXPECT_EQ(1, s_Notified.calls);
    EXPECT_EQ(1, s_Notified.type);
    EXPECT_EQ(2u, s_Notified.count) << "the caster waiting for removal is left out";
    EXPECT_EQ(&camera, s_Notified.camera);
    EXPECT_TRUE(CompareApproximately4x4(light.worldToLight, s_Notified.view, 1e-6f));
}

// The camera's caster culling gives the engine's own shadow-casting lights
// the first shadow slots and the main path, and the lights the light-culling
// callbacks added (where the merge put them) the slots after, with their own
// volume: the same spot light keeps the caster beside its cone only as an
// engine light.
TEST_F(ShadowCasterCullingTest, TheCamerasAddedLightsAreCulledWithTheirOwnVolumeAfterItsOwnLights)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(100.0f);
    CameraVisibleLights state;
    state.shadowCulling = Prepare(camera, 30.0f);
    state.hasShadowCulling = true;
    const ThreeCasters scene(state.shadowCulling);
    SharedLightData spot(kMemRenderer);
    spot.type = kLightSpot;
    spot.shadows.m_Type = 1;
    scene.PlaceLight(spot);
    CameraLight record;
    record.data = &spot;
    record.type = kLightSpot;
    record.visible = true;
    record.mayCastShadows = true;
    // The callbacks' copy first in the list, the engine's own after it.
    state.list.lights = {record, record};
    state.addedIndices = {0};
    ScheduleShadowCasterCulling(state, scene.parameters, true);
    ASSERT_EQ(state.shadowCasterCount, 2);
    EXPECT_EQ(state.list.lights[1].shadowSlot, 0) << "the engine's light first";
    EXPECT_EQ(state.list.lights[0].shadowSlot, 1);
    const ShadowCasterCullingRecord* own = FindShadowCasterCulling(state, 0);
    const ShadowCasterCullingRecord* added = FindShadowCasterCulling(state, 1);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(own->visibleLightIndex, 1);
    EXPECT_EQ(own->casters[kSourceDynamicScene], (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(added->visibleLightIndex, 0);
    EXPECT_EQ(added->casters[kSourceDynamicScene], std::vector<int32_t>{0});
    // The records are the test's: the state must not give back references.
    state.list.lights.clear();
}
} // namespace
