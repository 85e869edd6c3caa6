/*
 * Places lights around a test camera, culls, and checks the shadow record and the camera light
 * list left in the CameraCullingOutput. The fixture owns the lights' game objects and brackets
 * each test with registration of the lighting services. Most tests go through
 * Camera::CullWithFlags, while the snapshot test runs the gathering and scheduling stages by hand.
 * Local lights are culled by jobs, so tests that look at them wait on output.lightSync before
 * reading the list. Other tests call the shadow fade functions directly, or reread the graphics
 * settings and check the derived light colours.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraCulling.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/LightsService.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightingServices.h"
#include "Runtime/lighting/VisibleLights.h"
#include "Runtime/lighting/shadows/ShadowCulling.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
// A camera at the origin with the lights module's services registered; lights
// are placed relative to the camera's view direction.
class LightCullingTest : public CameraFixture
{
protected:
    // The base fixture goes up before the services are registered, and TearDown undoes the steps
    // in reverse.
    void SetUp() override
    {
        CameraFixture::SetUp();
        RegisterLightingServices();
    }
    // The lights are destroyed while the lighting services are still registered, and the services
    // go before the base fixture does.
    void TearDown() override
    {
        for (GameObject* gameObject : m_LightObjects)
            DestroyTransformObject(gameObject);
        m_LightObjects.clear();
        UnregisterLightingServices();
        CameraFixture::TearDown();
    }
    // The game object is kept in m_LightObjects, so the returned reference holds until TearDown.
    // By default the light reaches 10 units and its mask has every layer bit set; a mask of 0
    // matches no camera.
    Light& AddLight(int32_t type, const Vector3f& position, float range = 10.0f, uint32_t cullingMask = ~0u)
    {
        GameObject* gameObject = NewTransformObject("light");
        m_LightObjects.push_back(gameObject);
        gameObject->GetTransform()->SetPosition(position);
        auto* light = NewTestObject<Light>();
        // Type, range and mask are written before the component is attached and loaded, so
        // OnLoaded already sees the final values.
        SharedLightData& data = light->EditData();
        data.type = type;
        data.range = range;
        data.cullingMask = cullingMask;
        gameObject->AddComponentInternal(light);
        light->OnLoaded(0);
        return *light;
    }
    // The view direction of the camera (from a cull's shadow record).
    Vector3f ViewDirection(Camera& camera)
    {
        // A throwaway cull supplies the direction, which is returned by value because the record
        // belongs to the local output.
        CameraCullingOutput output;
        Camera::CullWithFlags(camera, output, 0);
        return output.shadowCulling->viewDirection;
    }
    std::vector<GameObject*> m_LightObjects;
};

TEST_F(LightCullingTest, OneCullPreparesOneShadowRecordWithTheNearerFarPlane)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(12.0f);
    CameraCullingOutput output;
    Camera::CullWithFlags(camera, output, 0);
    ASSERT_NE(nullptr, output.shadowCulling);
    ASSERT_NE(nullptr, output.visibleLights);
    // The far plane at 12 bounds the record: farClip takes it as it is, and the shadow distance
    // may not reach past it.
    EXPECT_FLOAT_EQ(12.0f, output.shadowCulling->farClip);
    EXPECT_LE(output.shadowCulling->shadowDistance, 12.0f);
    // The record points back at the output that was culled into, so it is tied to that object's
    // address.
    EXPECT_EQ(&output, output.shadowCulling->cullingOutput);
    // A squared length of 1 means a unit vector, which lets other tests write a light 20 units
    // ahead as view * 20.
    EXPECT_NEAR(1.0f, SqrMagnitude(output.shadowCulling->viewDirection), 1e-5f);

    // A request in which only the camera is set prepares neither record, and looking up the light
    // list then gives null instead of an empty list.
    CameraCullingRequest request;
    request.camera = &camera;
    CameraCullingOutput withoutLights;
    camera.Cull(request, withoutLights);
    EXPECT_EQ(nullptr, withoutLights.shadowCulling);
    EXPECT_EQ(nullptr, FindCameraLightList(withoutLights));
}

TEST_F(LightCullingTest, ObliqueProjectionIsCulledWithThePlainFrustum)
{
    Camera& camera = NewCamera("camera");
    Matrix4x4f oblique = camera.GetProjectionMatrix();
    // Tilting the near plane moves the far corners off the straight edges.
    oblique.Get(2, 0) += 0.5f;
    oblique.Get(2, 1) += 0.3f;
    camera.SetProjectionMatrix(oblique);
    CameraCullingOutput output;
    Camera::CullWithFlags(camera, output, 0);
    ASSERT_NE(nullptr, output.shadowCulling);
    const ShadowCullingData& data = *output.shadowCulling;
    // The reference matrix is rebuilt from the near and far planes, field of view and aspect,
    // which the custom projection does not replace, and is then combined with the view matrix.
    Matrix4x4f plain;
    MatrixProduct4x4(camera.CalculateProjectionMatrix(camera.GetNearClipPlane(), camera.GetFarClipPlane(),
                                                      camera.GetFov(), camera.GetAspect()),
                     camera.GetWorldToCameraMatrix(), plain);
    EXPECT_TRUE(CompareApproximately4x4(plain, data.cullingWorldToClip, 1e-4f));
    // The record keeps both matrices. They must differ here, or the check above would also pass if
    // the custom projection had been ignored.
    EXPECT_FALSE(CompareApproximately4x4(data.worldToClip, data.cullingWorldToClip, 1e-4f));
}

struct FadeSphereCase
{
    const char* name;
    float fieldOfView;
    bool orthographic;
    // Distance of the sphere's centre along the view, as a fraction of the shadow distance. The
    // radius is the rest, so centre offset and radius add up to the whole distance.
    float expectedH;
};
// With a shadow distance of 50 the centres lie 0, 10 and 20 units ahead and the radii are 50, 40
// and 30, so the far side of the sphere is 50 units ahead in each case.
const FadeSphereCase kFadeSphereCases[] = {
    {"Fov180", 180.0f, false, 0.0f},
    {"Fov90", 90.0f, false, 0.2f},
    {"Orthographic", 60.0f, true, 0.4f},
};
class FadeSphereTest : public LightCullingTest, public testing::WithParamInterface<FadeSphereCase>
{
};
TEST_P(FadeSphereTest, StableFitCentresTheSphereAlongTheView)
{
    Camera& camera = NewCamera("camera");
    camera.SetFov(GetParam().fieldOfView);
    camera.SetOrthographic(GetParam().orthographic);
    ShadowCullingData data;
    // The true argument selects the stable fit and 50 is the shadow distance; the close-fit test
    // passes false in the same place.
    PrepareShadowCullingData(camera, nullptr, 0, nullptr, true, data, 50.0f);
    EXPECT_TRUE(data.useFadeSphere);
    EXPECT_NEAR((1.0f - GetParam().expectedH) * 50.0f, data.fadeRadius, 1e-3f);
    // The dot product with the unit view direction measures only how far the centre has moved
    // along the view, not any sideways offset.
    EXPECT_NEAR(GetParam().expectedH * 50.0f, Dot(data.fadeCenter - data.position, data.viewDirection), 1e-3f);
    Vector4f centerAndType;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    GetShadowFadeSphere(data, centerAndType, shadowDistance, fadeDistance);
    // A w of 1 says that a fade sphere is in use; the close fit gives 0. The fade distance is then
    // the sphere's radius, for example 40 in the Fov90 case, not the shadow distance of 50.
    EXPECT_EQ(1.0f, centerAndType.w);
    EXPECT_FLOAT_EQ(data.fadeRadius, fadeDistance);
}
// The case name becomes the test's suffix, so names must be unique and made of characters
// GoogleTest accepts.
INSTANTIATE_TEST_SUITE_P(Lighting, FadeSphereTest, testing::ValuesIn(kFadeSphereCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(LightCullingTest, CloseFitFadesOverTheLastFifthAndNoFadeDistanceNeverFades)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(100.0f);
    ShadowCullingData data;
    PrepareShadowCullingData(camera, nullptr, 0, nullptr, false, data, 40.0f);
    Vector4f centerAndType;
    float shadowDistance = 0.0f;
    float fadeDistance = 0.0f;
    GetShadowFadeSphere(data, centerAndType, shadowDistance, fadeDistance);
    EXPECT_EQ(0.0f, centerAndType.w);
    // Without a sphere the fade and shadow distances are the same 40, which is well inside the far
    // plane at 100.
    EXPECT_FLOAT_EQ(40.0f, fadeDistance);
    EXPECT_FLOAT_EQ(40.0f, shadowDistance);

    Vector4f params;
    CalculateShadowFadeParameters(camera, params, 0.75f, shadowDistance, fadeDistance);
    // x is one minus the shadow strength, 1 - 0.75, and y is the far plane over the fade distance,
    // 100 / 40 = 2.5.
    EXPECT_FLOAT_EQ(0.25f, params.x);
    EXPECT_FLOAT_EQ(100.0f / 40.0f, params.y);
    // 0 at 80 % of the distance, 1 at the end.
    EXPECT_NEAR(0.0f, 32.0f * params.z + params.w, 1e-5f);
    // z and w describe a straight line over distance. The two points give z = 1 / (40 - 32) =
    // 0.125 and w = -32 * 0.125 = -4.
    EXPECT_NEAR(1.0f, 40.0f * params.z + params.w, 1e-5f);

    // Only the fade distance drops to 0 while the shadow distance stays 40, so the infinite y
    // shows that y follows the fade distance. With z = 0 and w = 1 the line is 1 at every
    // distance.
    CalculateShadowFadeParameters(camera, params, 0.75f, shadowDistance, 0.0f);
    EXPECT_FLOAT_EQ(0.25f, params.x);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), params.y);
    EXPECT_EQ(0.0f, params.z);
    EXPECT_EQ(1.0f, params.w);
}

TEST_F(LightCullingTest, NoQualityLevelMeansNoShadows)
{
    // The test world has no quality settings: the shadows setting reads as off.
    EXPECT_FALSE(AreShadowsEnabled(true));
    // The off setting wins over the arguments: two different pairs of trailing values both give
    // false.
    EXPECT_FALSE(AreSoftShadowsEnabled(true, true, 2, 0.0f));
    EXPECT_FALSE(AreSoftShadowsEnabled(true, true, 1, 10.0f));
}

// Six lights go in and four come out, ordered as directional lights, visible point lights, then
// point lights that are near but outside the frustum.
TEST_F(LightCullingTest, VisibleLightsAreOrderedAndCulled)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(50.0f);
    const Vector3f view = ViewDirection(camera);
    Light& sunA = AddLight(kLightDirectional, Vector3f(0, 0, 0));
    Light& sunB = AddLight(kLightDirectional, Vector3f(0, 0, 0));
    // The sphere spans 15 to 25 units along the view axis, well short of the far plane at 50.
    Light& inside = AddLight(kLightPoint, view * 20.0f, 5.0f);
    // On the view axis, 1.5 r beyond the far plane.
    Light& near = AddLight(kLightPoint, view * (50.0f + 1.5f * 4.0f), 4.0f);
    AddLight(kLightPoint, view * -100.0f, 4.0f);   // far outside
    AddLight(kLightPoint, view * 20.0f, 5.0f, 0u); // its layers are not the camera's
    (void)sunB;

    CameraCullingOutput output;
    Camera::CullWithFlags(camera, output, 0);
    // The list is complete only once the culling jobs are done, so nothing may read it before this
    // wait.
    WaitJobSyncPoint(output.lightSync);
    const CameraLightList* list = FindCameraLightList(output);
    ASSERT_NE(nullptr, list);
    // The point light behind the camera and the one with an empty mask are dropped. The count is
    // asserted because the checks below index up to lights[3].
    ASSERT_EQ(4u, list->lights.size());
    EXPECT_TRUE(list->hasMainLight);
    EXPECT_EQ(2, list->directionalCount);
    // Comparing addresses shows which light a record stands for; two equal suns could not be told
    // apart by their values.
    EXPECT_EQ(&sunA.GetData(), list->lights[0].data) << "equal suns: the first enabled is the main light";
    // pointCount covers visible lights only. The light beyond the far plane is in the list but is
    // counted in offscreenPointCount.
    EXPECT_EQ(1, list->pointCount);
    EXPECT_EQ(&inside.GetData(), list->lights[2].data);
    EXPECT_TRUE(list->lights[2].visible);
    EXPECT_GT(list->lights[2].screenRects[0][2], 0.0f);
    EXPECT_EQ(1, list->offscreenPointCount);
    const CameraLight& faded = list->lights[3];
    EXPECT_EQ(&near.GetData(), faded.data);
    EXPECT_TRUE(faded.nearButOutside);
    // The centre is 6 units past the far plane and the range is 4, so the light is 1.5 ranges out
    // and keeps half its intensity.
    EXPECT_NEAR(0.5f, faded.intensityMultiplier, 1e-3f);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(0.0f, faded.screenRects[0][c]);
    // One reference is the light's own and at least one more belongs to the record, so the data
    // stays alive while the list points at it.
    EXPECT_GE(list->lights[2].data->GetRefCount(), 2) << "records hold their own references";
}

TEST_F(LightCullingTest, SpotBehindTheNearPlaneIsNearButOutsideWithAnEmptyRectangle)
{
    Camera& camera = NewCamera("camera");
    const Vector3f view = ViewDirection(camera);
    // Just behind the camera, shining away from the view: its sphere reaches
    // into the frustum, its cone does not.
    Light& spot = AddLight(kLightSpot, view * -1.0f, 3.0f);
    Transform& transform = *spot.GetGameObject()->GetTransform();
    // Turns the light's forward axis, +z, to point against the view direction, which aims the cone
    // backwards.
    transform.SetRotation(QuaternionFromToRotation(Vector3f(0, 0, 1), view * -1.0f));
    CameraCullingOutput output;
    Camera::CullWithFlags(camera, output, 0);
    WaitJobSyncPoint(output.lightSync);
    const CameraLightList* list = FindCameraLightList(output);
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(1u, list->lights.size());
    // The spot stays in the list, but only the offscreen count includes it; the visible count
    // remains 0.
    EXPECT_EQ(0, list->spotCount);
    EXPECT_EQ(1, list->offscreenSpotCount);
    EXPECT_TRUE(list->lights[0].nearButOutside);
    EXPECT_EQ(0.0f, list->lights[0].screenRects[0][2]);
}

namespace
{
// A light-culling callback adding lights of its own, as the particle module
// does: per type it is asked for, it appends `spots` or `points` records of
// its light and counts them, unless `uncounted`.
struct ExtraLightCallback
{
    // header is the camera's CameraVisibleLights and counter the running int32_t count for the
    // requested type. Any type other than spot is served from the point light.
    static void Add(void* header, void* output, void* camera, void* counter, int32_t type)
    {
        auto& state = *static_cast<CameraVisibleLights*>(header);
        // Logged before anything is added, so counterOnEntry shows the value the callback was
        // handed.
        calls.push_back({type, *static_cast<int32_t*>(counter), output != nullptr && camera != nullptr});
        SharedLightData& light = type == kLightSpot ? *spot : *point;
        const int32_t count = type == kLightSpot ? spots : points;
        const Vector3f centre = light.GetPosition();
        const float sphere[4] = {centre.x, centre.y, centre.z, light.range};
        const float rects[2][4] = {{0, 0, 1, 1}, {0, 0, 0, 0}};
        for (int32_t i = 0; i < count; ++i)
        {
            CameraLight record;
            MakeLocalCameraLight(state.input, state.shadowCulling, light, sphere, rects, false, true, 1.0f, record);
            state.extra.lights.push_back(record);
        }
        // Skipping this leaves the counter behind the number of records appended, the mismatch
        // that the second cull provokes.
        if (!uncounted)
            *static_cast<int32_t*>(counter) += count;
    }
    struct Call
    {
        int32_t type;
        int32_t counterOnEntry;
        bool withOutputAndCamera;
        bool operator==(const Call& other) const
        {
            return type == other.type && counterOnEntry == other.counterOnEntry &&
                   withOutputAndCamera == other.withOutputAndCamera;
        }
    };
    // The callback is a plain static function, so its inputs and its log live in static members
    // shared by all uses. A test sets the lights, clears the log before registering, and restores
    // the defaults when done.
    static inline std::vector<Call> calls;
    static inline SharedLightData* spot = nullptr;
    static inline SharedLightData* point = nullptr;
    static inline int32_t spots = 1;
    static inline int32_t points = 2;
    static inline bool uncounted = false;
};
} // namespace

// The light-culling callbacks run for spot and then point lights, each type
// with its own counter; their records follow the type's visible lights in the
// camera's list and count with them, and the next cull gives their
// references back. A callback that counts nothing still has its records
// counted as they were added, with the contract error logged.
TEST_F(LightCullingTest, CallbackLightsFollowTheirTypesVisibleLightsAndAreGivenBackByTheNextCull)
{
    Camera& camera = NewCamera("camera");
    const Vector3f view = ViewDirection(camera);
    Light& ownPoint = AddLight(kLightPoint, view * 20.0f, 5.0f);
    // An empty mask keeps the two source lights out of the camera's own culling, so they can enter
    // the list only through the callback.
    Light& spotSource = AddLight(kLightSpot, view * 10.0f, 3.0f, 0u);
    Light& pointSource = AddLight(kLightPoint, view * 12.0f, 3.0f, 0u);
    ExtraLightCallback::spot = &spotSource.EditData();
    ExtraLightCallback::point = &pointSource.EditData();
    ExtraLightCallback::calls.clear();
    ExtraLightCallback::uncounted = false;
    // Taken before the first cull, as the baseline that the count must return to once the records
    // are released.
    const int32_t spotReferences = ExtraLightCallback::spot->GetRefCount();
    // Registration is engine-wide, so it is undone at the end of the test; otherwise later culls
    // would still run the callback.
    GetEngineCallbacks().LightCulling.Register(&ExtraLightCallback::Add);
    {
        CameraCullingOutput output;
        Camera::CullWithFlags(camera, output, 0);
        WaitJobSyncPoint(output.lightSync);
        using Call = ExtraLightCallback::Call;
        // The counter is 0 on both calls: the one spot already counted does not carry over into
        // the point call.
        EXPECT_EQ(ExtraLightCallback::calls, (std::vector<Call>{{kLightSpot, 0, true}, {kLightPoint, 0, true}}));
        const CameraVisibleLights& state = *output.visibleLights;
        EXPECT_EQ(state.extra.spotCount, 1);
        EXPECT_EQ(state.extra.pointCount, 2);
        // Slot 0 belongs to spots and slot 1 to points, in the order the types are run.
        EXPECT_EQ(state.callbackSlots[0], 1);
        EXPECT_EQ(state.callbackSlots[1], 2);
        const CameraLightList& list = *FindCameraLightList(output);
        // One engine light plus one added spot and two added points.
        ASSERT_EQ(list.lights.size(), 4u);
        EXPECT_EQ(list.spotCount, 1);
        EXPECT_EQ(list.pointCount, 3);
        EXPECT_EQ(list.lights[0].data, ExtraLightCallback::spot);
        EXPECT_EQ(list.lights[1].data, &ownPoint.GetData()) << "the engine's point light before the added ones";
        EXPECT_EQ(list.lights[2].data, ExtraLightCallback::point);
        EXPECT_EQ(list.lights[3].data, ExtraLightCallback::point);
        // Positions of the added records within the camera's list; index 1 is missing because the
        // engine's own point light sits there.
        EXPECT_EQ(state.addedIndices, (std::vector<int32_t>{0, 2, 3}));

        // The second cull into the output gives the first one's back.
        ExtraLightCallback::spots = 0;
        ExtraLightCallback::uncounted = true;
        ScopedLogCapture log;
        Camera::CullWithFlags(camera, output, 0);
        WaitJobSyncPoint(output.lightSync);
        EXPECT_EQ(ExtraLightCallback::spot->GetRefCount(), spotReferences);
        EXPECT_EQ(state.extra.spotCount, 0);
        EXPECT_EQ(state.extra.pointCount, 2) << "counted as added";
        // One engine light and two added ones, although the callback left its counter at 0.
        EXPECT_EQ(FindCameraLightList(output)->pointCount, 3);
        // Logged once, for points only: the spot call added 0 and counted 0, which agree.
        EXPECT_EQ(
            log.Count("RunExtraLightCallbacks(): the light-culling callbacks counted 0 type 2 lights and added 2"), 1u);
    }
    GetEngineCallbacks().LightCulling.Unregister(&ExtraLightCallback::Add);
    ExtraLightCallback::spots = 1;
    ExtraLightCallback::uncounted = false;
}

TEST_F(LightCullingTest, NoActiveLightsEmptiesTheList)
{
    Camera& camera = NewCamera("camera");
    Light& sun = AddLight(kLightDirectional, Vector3f(0, 0, 0));
    {
        CameraCullingOutput output;
        Camera::CullWithFlags(camera, output, 0);
        // Confirms that the sun is listed while enabled, so the empty list further down is due to
        // disabling it.
        ASSERT_EQ(1u, FindCameraLightList(output)->lights.size());
    }
    sun.SetEnabled(false);
    CameraCullingOutput output;
    Camera::CullWithFlags(camera, output, 0);
    // With no lights the list still exists and is merely empty, unlike a cull that was not asked
    // for lights.
    ASSERT_NE(nullptr, FindCameraLightList(output));
    EXPECT_TRUE(FindCameraLightList(output)->lights.empty());
    EXPECT_FALSE(FindCameraLightList(output)->hasMainLight);
}
// The culling jobs read the records gathered for them: an edit of a light
// after gathering goes to a copy, and the camera's record shows the light as
// it was gathered.
TEST_F(LightCullingTest, GatheredSnapshotKeepsItsValuesAcrossAnEdit)
{
    Camera& camera = NewCamera("camera");
    const Vector3f view = ViewDirection(camera);
    Light& point = AddLight(kLightPoint, view * 20.0f, 5.0f);
    CameraCullingOutput output;
    // The stages are run one by one, shadow record, gathering, then scheduling, so that the edit
    // can fall between gathering and the jobs.
    CameraVisibleLights& state = GetCameraVisibleLights(output);
    PrepareShadowCullingData(camera, nullptr, 0, &output, false, state.shadowCulling, 50.0f);
    GatherCameraLights(state, camera.GetCullingMask());
    ASSERT_EQ(1u, state.local.size());
    // The gathered state still holds the old data, so EditData moves the light to a new copy. The
    // pointer check below confirms the split.
    point.EditData().range = 6.0f;
    point.RecalculateDerived();
    EXPECT_NE(&point.GetData(), state.local[0]);
    ScheduleLocalLightCulling(state, output.lightSync, JobSyncPoint());
    WaitJobSyncPoint(output.lightSync);
    ASSERT_EQ(1u, state.list.lights.size());
    // Both the shared data and the record's packed position and range must show the gathered 5,
    // while the light itself already reads 6.
    EXPECT_EQ(5.0f, state.list.lights[0].data->range);
    EXPECT_EQ(5.0f, state.list.lights[0].positionRange[3]);
    EXPECT_EQ(6.0f, point.GetData().range);
}
// A read of the graphics settings that turns the linear-intensity switch on
// recomputes every light, enabled or not, through the lights service.
TEST_F(LightCullingTest, GraphicsSettingsReadThatFlipsLinearIntensityRecomputesEveryLight)
{
    Light& on = AddLight(kLightPoint, Vector3f(0, 0, 0));
    Light& off = AddLight(kLightPoint, Vector3f(0, 0, 0));
    off.SetEnabled(false);
    for (Light* light : {&on, &off})
    {
        light->EditData().color = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        light->EditData().intensity = 2.0f;
        // The final colour is derived from colour and intensity, so it has to be recomputed after
        // the direct edits for gammaFinal to be meaningful.
        light->RecalculateDerived();
    }
    const float gammaFinal = on.GetData().finalColor.r;

    GraphicsSettings* stored = NewTestObject<GraphicsSettings>();
    stored->m_LightsUseLinearIntensity = true;
    // Only the serialized bytes are needed from here on, so the object that supplied them can be
    // destroyed before they are read back.
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { stored->Transfer(transfer); });
    DestroyObject(stored);
    // The switch must be off beforehand, or the read would change nothing and there would be no
    // flip to react to.
    ASSERT_FALSE(Settings().m_LightsUseLinearIntensity);
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { Settings().Transfer(transfer); }));
    for (Light* light : {&on, &off})
    {
        EXPECT_NE(gammaFinal, light->GetData().finalColor.r);
        // 0.21404114 is the sRGB value 0.5 converted to linear; times the intensity of 2 it gives
        // about 0.428. No RecalculateDerived call is made here, so the settings read must have
        // caused the change.
        EXPECT_NEAR(2.0f * 0.21404114f, light->GetData().finalColor.r, 1e-4f);
    }
}
} // namespace
