// The shadow-map job of a light: the map's size and shape, the cascade
// splits, and the setup job's cascades, cube faces and caster masks.
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/shadows/ShadowCulling.h"
#include "Runtime/lighting/shadows/ShadowMapJob.h"
#include "Runtime/lighting/shadows/ShadowMapRendering.h"
#include "Runtime/lighting/shadows/ShadowSetup.h"
#include "Runtime/shaders/ShaderKeywords.h"

namespace
{
// Checks the arithmetic behind a light's shadow map on small hand-built scenes. Map sizes are
// compared with a table, while the other tests run on a camera fixture that owns one directional
// light. A header is built from that light, and where matrices are wanted it first gets its caster
// records, then goes through SetupShadowMatrices, and is then read back for cascades, cube faces
// and masks. The header borrows the casters' boxes and belongs to the test, so the boxes are
// declared before it and it is released at the end of its use. The last test leaves the header out
// and hands matrices straight to the device.
struct MapSizeCase
{
    const char* what;
    int32_t lightType;
    // One value stands for both axes; the test copies it into a two-element array.
    float screen;
    // Each step halves the map: the directional row that gives 4096 at shift 0 gives 2048 at shift
    // 1.
    int32_t shift;
    // 0 means no custom resolution, so the size then comes from the light type and the view. Any
    // other value is still held to the limits of the light type and the device.
    int32_t custom;
    float videoMemoryMB;
    int32_t maxRenderTexture;
    int32_t maxCubemap;
    int32_t expected;
};

// In the first row 3.8 x 1024 = 3891.2, which goes up to the next power of two, 4096. A custom
// size passes through the same limits: 3000 on a point light ends at 1024, at 512 with 256 MB of
// video memory, and at 256 when cube maps can be no larger.
TEST(ShadowMapSizeTest, SizeFollowsTheLightTheViewAndTheDevice)
{
    ShadowCullingData data;
    data.viewportWidth = 1024.0f;
    data.viewportHeight = 768.0f;
    const MapSizeCase cases[] = {
        {"directional, 3.8 x 1024 rounded up", kLightDirectional, 1.0f, 0, 0, 512.0f, 16384, 16384, 4096},
        {"directional, limited by the device", kLightDirectional, 1.0f, 0, 0, 512.0f, 2048, 16384, 2048},
        {"directional, small video memory", kLightDirectional, 1.0f, 0, 0, 256.0f, 16384, 16384, 2048},
        {"directional, one step lower", kLightDirectional, 1.0f, 1, 0, 512.0f, 16384, 16384, 2048},
        {"point, custom 3000 at most 1024", kLightPoint, 1.0f, 0, 3000, 512.0f, 16384, 16384, 1024},
        {"point, custom 3000, small memory", kLightPoint, 1.0f, 0, 3000, 256.0f, 16384, 16384, 512},
        {"point, custom 3000, small cube maps", kLightPoint, 1.0f, 0, 3000, 512.0f, 16384, 256, 256},
        {"spot, tiny on screen", kLightSpot, 0.001f, 0, 0, 512.0f, 16384, 16384, 16},
        {"spot, half the screen", kLightSpot, 0.5f, 0, 0, 512.0f, 16384, 16384, 1024},
        {"area light", kLightArea, 1.0f, 0, 0, 512.0f, 16384, 16384, 128},
        // A stored custom resolution near the int limit cannot overflow.
        {"directional, custom near the int limit", kLightDirectional, 1.0f, 0, INT_MAX, 512.0f, 16384, 16384, 4096},
        {"point, custom near the int limit", kLightPoint, 1.0f, 0, INT_MAX, 512.0f, 16384, 16384, 1024},
    };
    for (const MapSizeCase& c : cases)
    {
        // The caps are built anew for every row, so a limit set by one row cannot carry over into
        // the next.
        GraphicsCaps caps;
        caps.videoMemoryMB = c.videoMemoryMB;
        caps.maxRenderTextureSize = c.maxRenderTexture;
        caps.maxCubemapSize = c.maxCubemap;
        const float screen[2] = {c.screen, c.screen};
        EXPECT_EQ(c.expected, CalculateShadowMapSize(data, caps, c.lightType, screen, c.shift, c.custom)) << c.what;
    }
}

// A directional light pointing straight down and a camera at the origin.
class ShadowMapJobTest : public CameraFixture
{
protected:
    // The base fixture is set up first and torn down last, so the light lives entirely inside its
    // lifetime.
    void SetUp() override
    {
        CameraFixture::SetUp();
        m_Light = new SharedLightData(kMemRenderer);
        m_Light->type = kLightDirectional;
        m_Light->lightToWorld.MakeIdentity();
        // right (1, 0, 0), up (0, 0, 1), direction (0, -1, 0).
        m_Light->lightToWorld.Get(1, 1) = 0.0f;
        // Column 1 becomes (0, 0, 1) and column 2 (0, -1, 0). The ones that the identity left on
        // the diagonal have to be cleared as well, or up would be (0, 1, 1) and the axes would no
        // longer be of unit length.
        m_Light->lightToWorld.Get(2, 1) = 1.0f;
        m_Light->lightToWorld.Get(1, 2) = -1.0f;
        m_Light->lightToWorld.Get(2, 2) = 0.0f;
        m_Light->shadows.m_Type = 1;
    }
    void TearDown() override
    {
        // Gives up the reference held since SetUp; the light is reference counted and so is not
        // deleted directly.
        m_Light->Unref(kMemRenderer);
        CameraFixture::TearDown();
    }
    // Builds a header that is ready for SetupShadowMatrices apart from its casters. The caller
    // owns the result and hands it to ReleaseShadowMapJob. Shadows reach 40 units, which is why
    // the last real split lies at 40 although the tests put the camera's far plane at 100.
    ShadowMapJobHeader* MakeHeader(Camera& camera, int32_t cascades, bool stableFit, const MinMaxAABB& receivers)
    {
        ShadowCullingData data;
        PrepareShadowCullingData(camera, nullptr, 0, nullptr, stableFit, data, 40.0f);
        auto* header = new ShadowMapJobHeader(*m_Light, receivers, data);
        header->lightType = kLightDirectional;
        // Has to be set before the splits are made: with the flag off, SetupShadowMapSplits gives
        // one cascade whatever count is asked for.
        header->useCascadedShadowMaps = true;
        SetupShadowMapSplits(*header, cascades, 0.25f, Vector3f(0.1f, 0.25f, 0.5f));
        header->width = 1024;
        // Keeps the tiles square: two cascades side by side in 1024 x 512 get 512 x 512 each, and
        // four in 1024 x 1024 get the same.
        header->height = cascades == 2 ? 512 : 1024;
        header->shadowProjection = stableFit ? 1 : 0;
        header->cameraProjection = data.projection;
        header->cameraToWorld = data.cameraToWorld;
        header->lightToWorld = m_Light->lightToWorld;
        header->lightDirection = m_Light->GetForward();
        // The quality level's default: casters up to 30 units towards the
        // light from the receivers still land in the map.
        header->nearPlaneOffset = 3.0f;
        return header;
    }
    // A caster record over a box (the box must outlive the header's use).
    static void AddCaster(ShadowMapJobHeader& header, const AABB& box)
    {
        ShadowCasterRecord record;
        record.bounds = &box;
        // Taken before the push, so the first caster gets index 0 and each index equals the
        // record's place in the list.
        record.nodeIndex = static_cast<int32_t>(header.casterRecords.size());
        header.casterRecords.push_back(record);
        // The header's overall caster bounds are kept apart from the records, so both corners of
        // the box are added here by hand.
        header.casterBounds.Encapsulate(box.GetMin());
        header.casterBounds.Encapsulate(box.GetMax());
    }
    // Uses the same culling data and distance as MakeHeader, so the point lies on the axis of the
    // view that the cascades divide.
    Vector3f InFront(const Camera& camera, float distance)
    {
        ShadowCullingData data;
        PrepareShadowCullingData(camera, nullptr, 0, nullptr, false, data, 40.0f);
        return data.position + data.viewDirection * distance;
    }
    static Vector3f Shadow(const Matrix4x4f& m, const Vector3f& p) { return m.MultiplyPoint3(p); }

    SharedLightData* m_Light = nullptr;
};

// Two cascades split at one fraction of the way from the near plane to 40, four at three
// fractions. With a near plane of 0.3, for example, the fraction 0.25 gives 0.3 + 39.7 x 0.25 =
// 10.225.
TEST_F(ShadowMapJobTest, SplitsAndShapeFollowTheCascadeCount)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(100.0f);
    const MinMaxAABB receivers(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    GraphicsCaps caps;
    caps.shadowSamplersSupported = true;

    ShadowMapJobHeader* two = MakeHeader(camera, 2, false, receivers);
    const float nearClip = two->cullingData.nearClip;
    EXPECT_EQ(2, two->cascadeCount);
    EXPECT_FLOAT_EQ(nearClip, two->splitNear[0]);
    EXPECT_FLOAT_EQ(nearClip + (40.0f - nearClip) * 0.25f, two->splitNear[1]);
    EXPECT_FLOAT_EQ(40.0f, two->splitNear[2]);
    // Entries past the last cascade keep growing by one percent, 40.4 and then 40.804, so the list
    // stays strictly increasing and no unused split has zero depth.
    EXPECT_FLOAT_EQ(40.0f * 1.01f, two->splitNear[3]);
    EXPECT_FLOAT_EQ(40.0f * 1.01f * 1.01f, two->splitNear[4]);
    // Starts from a square map so that the halved height below can only come from
    // ChooseShadowMapFormat.
    two->width = two->height = 2048;
    ASSERT_TRUE(ChooseShadowMapFormat(caps, *two));
    EXPECT_EQ(2048, two->width);
    EXPECT_EQ(1024, two->height) << "two cascades side by side";
    EXPECT_EQ(kShadowMapFormatNative, two->format);
    ReleaseShadowMapJob(two);

    ShadowMapJobHeader* four = MakeHeader(camera, 4, false, receivers);
    EXPECT_EQ(4, four->cascadeCount);
    EXPECT_FLOAT_EQ(nearClip + (40.0f - nearClip) * 0.5f, four->splitNear[3]);
    // The same header is split again with only the flag changed. Four cascades are still
    // requested, yet one comes back and its far end is the full 40.
    four->useCascadedShadowMaps = false;
    SetupShadowMapSplits(*four, 4, 0.25f, Vector3f(0.1f, 0.25f, 0.5f));
    EXPECT_EQ(1, four->cascadeCount) << "the tier has no cascaded shadow maps";
    EXPECT_FLOAT_EQ(40.0f, four->splitNear[1]);
    ReleaseShadowMapJob(four);

    // MakeHeader reads the camera again on every call, so the change reaches only the header made
    // after it.
    camera.SetOrthographic(true);
    ShadowMapJobHeader* ortho = MakeHeader(camera, 4, false, receivers);
    EXPECT_EQ(1, ortho->cascadeCount) << "an orthographic camera gets one cascade";
    ReleaseShadowMapJob(ortho);
}

// Compares close fit with stable fit on the same scene. Close fit with one cascade keeps even the
// caster 500 units to the side, while stable fit drops it. The tile checks compare a cascade's own
// matrix, which maps to 0..1 of its tile, with the header's matrix, which maps to 0..1 of the
// whole map.
TEST_F(ShadowMapJobTest, CloseFitCascadesCoverTheCastersAndTileTheMap)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(100.0f);
    const Vector3f ground = InFront(camera, 10.0f);
    const MinMaxAABB receivers(ground - Vector3f(30, 0.1f, 30), ground + Vector3f(30, 0.1f, 30));
    const AABB caster(ground + Vector3f(0, 2, 0), Vector3f(1, 1, 1));
    // Far to the side of the view, beyond every cascade.
    const AABB aside(ground + Vector3f(500, 2, 0), Vector3f(1, 1, 1));

    ShadowMapJobHeader* one = MakeHeader(camera, 1, false, receivers);
    AddCaster(*one, caster);
    AddCaster(*one, aside);
    SetupShadowMatrices(*one);
    ASSERT_TRUE(one->cascades[0].valid);
    // Bit i of the mask stands for cascade i, so 1 means cascade 0 alone.
    EXPECT_EQ(1, one->casterRecords[0].cascadeMask) << "one close-fit cascade keeps every caster";
    EXPECT_EQ(1, one->casterRecords[1].cascadeMask);
    const Vector3f p = Shadow(one->worldToShadow[0], caster.m_Center);
    EXPECT_GT(p.x, 0.0f);
    EXPECT_LT(p.x, 1.0f);
    EXPECT_GT(p.y, 0.0f);
    EXPECT_LT(p.y, 1.0f);
    EXPECT_GT(p.z, 0.0f);
    EXPECT_LT(p.z, 1.0f);
    // The caster is nearer the light than the ground below it.
    EXPECT_LT(Shadow(one->worldToShadow[0], caster.m_Center).z, Shadow(one->worldToShadow[0], ground).z);
    ReleaseShadowMapJob(one);

    ShadowMapJobHeader* two = MakeHeader(camera, 2, false, receivers);
    AddCaster(*two, caster);
    AddCaster(*two, aside);
    SetupShadowMatrices(*two);
    // These stop the test early, because the tile comparison below means nothing unless the second
    // cascade was really set up.
    ASSERT_EQ(2, two->cascadesDone);
    ASSERT_TRUE(two->cascades[1].valid);
    const Vector3f untiled = Shadow(two->cascades[1].worldToShadow, caster.m_Center);
    const Vector3f tiled = Shadow(two->worldToShadow[1], caster.m_Center);
    // The tile is half as wide and starts in the middle: x = 0.4 within the cascade becomes 0.4 x
    // 0.5 + 0.5 = 0.7 in the map. The height is not divided with two cascades, so y stays as it
    // is.
    EXPECT_NEAR(untiled.x * 0.5f + 0.5f, tiled.x, 1e-5f) << "the second tile is the right half";
    EXPECT_NEAR(untiled.y, tiled.y, 1e-5f);
    ReleaseShadowMapJob(two);

    ShadowMapJobHeader* stable = MakeHeader(camera, 2, true, receivers);
    AddCaster(*stable, caster);
    AddCaster(*stable, aside);
    SetupShadowMatrices(*stable);
    EXPECT_EQ(0, stable->casterRecords[1].cascadeMask) << "a caster outside every cascade is drawn into none";
    EXPECT_NE(0, stable->casterRecords[0].cascadeMask);
    ReleaseShadowMapJob(stable);

    ShadowMapJobHeader* four = MakeHeader(camera, 4, false, receivers);
    AddCaster(*four, caster);
    SetupShadowMatrices(*four);
    ASSERT_TRUE(four->cascades[3].valid);
    const Vector3f u3 = Shadow(four->cascades[3].worldToShadow, caster.m_Center);
    const Vector3f t3 = Shadow(four->worldToShadow[3], caster.m_Center);
    // With four cascades both axes are halved, and the last tile is moved by a half in x and in y.
    EXPECT_NEAR(u3.x * 0.5f + 0.5f, t3.x, 1e-5f);
    EXPECT_NEAR(u3.y * 0.5f + 0.5f, t3.y, 1e-5f) << "cascade 3 is the upper right tile";
    ReleaseShadowMapJob(four);
}

// The caster stands in plain view, so it is the receivers alone that make every cascade invalid.
// All four matrices are checked, although only two cascades are asked for, because the unused ones
// must be cleared too.
TEST_F(ShadowMapJobTest, NoValidCascadeLeavesTheMatricesZero)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(100.0f);
    // Receivers behind the camera: no split frustum reaches them.
    const Vector3f behind = InFront(camera, -50.0f);
    const MinMaxAABB receivers(behind - Vector3f(1, 1, 1), behind + Vector3f(1, 1, 1));
    const AABB caster(InFront(camera, 10.0f), Vector3f(1, 1, 1));
    for (bool reversed : {false, true})
    {
        ShadowMapJobHeader* header = MakeHeader(camera, 2, false, receivers);
        header->reversedDepth = reversed;
        AddCaster(*header, caster);
        SetupShadowMatrices(*header);
        for (int32_t i = 0; i < 4; ++i)
        {
            // The valid flag is checked for the two requested cascades only; for the other two the
            // condition is false by itself.
            EXPECT_FALSE(header->cascades[i].valid && i < 2);
            // With reversed depth element 14 is 1 instead of 0, so fifteen zeros and a single one
            // are expected; with normal depth all sixteen are zero.
            for (int32_t e = 0; e < 16; ++e)
                EXPECT_EQ(reversed && e == 14 ? 1.0f : 0.0f, header->worldToShadow[i].m_Data[e])
                    << "cascade " << i << " element " << e;
        }
        ReleaseShadowMapJob(header);
    }
}

// Runs the same scene twice, the second time with the camera moved by less than a texel. If the
// cascade followed such a move exactly, shadow edges would shimmer, so its origin may only jump in
// whole texels.
TEST_F(ShadowMapJobTest, StableFitSnapsCascadesToWholeTexels)
{
    Camera& camera = NewCamera("camera");
    camera.SetFar(100.0f);
    const Vector3f ground = InFront(camera, 10.0f);
    const MinMaxAABB receivers(ground - Vector3f(30, 0.1f, 30), ground + Vector3f(30, 0.1f, 30));
    const AABB caster(ground + Vector3f(0, 2, 0), Vector3f(1, 1, 1));
    // These repeat the right and up axes of the fixture's light; the origin is measured along them
    // because texels lie along the light's axes, not the world's.
    const Vector3f right(1, 0, 0);
    const Vector3f up(0, 0, 1);
    float origins[2][2] = {};
    float texel = 0.0f;
    for (int32_t step = 0; step < 2; ++step)
    {
        ShadowMapJobHeader* header = MakeHeader(camera, 1, true, receivers);
        // The first pass leaves its texel size in texel, so the distance to move is known only
        // from the second pass on. The move has to come before SetupShadowMatrices, which reads
        // the camera matrix.
        if (step == 1)
        {
            // Move the camera by a fifth of a texel along the light's right.
            header->cameraToWorld.Get(0, 3) += 0.2f * texel;
        }
        AddCaster(*header, caster);
        SetupShadowMatrices(*header);
        const ShadowCascade& cascade = header->cascades[0];
        ASSERT_TRUE(cascade.valid);
        EXPECT_GT(cascade.sphereRadius, 0.0f);
        texel = cascade.texelSize[0];
        const Vector3f origin = cascade.lightToWorld.GetPosition();
        origins[step][0] = Dot(origin, right);
        origins[step][1] = Dot(origin, up);
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            // An origin on the texel grid divides by the texel size to a whole number. The
            // tolerance of a hundredth of a texel leaves room for float rounding.
            const double steps = origins[step][axis] / cascade.texelSize[axis];
            EXPECT_NEAR(std::round(steps), steps, 1e-2) << "axis " << axis << " on whole texels";
        }
        ReleaseShadowMapJob(header);
    }
    // A fifth of a texel may or may not cross a rounding border, so the origin moves by nothing or
    // by one texel. Up is at right angles to the move and must not change at all.
    EXPECT_LE(std::fabs(origins[1][0] - origins[0][0]), texel * 1.001f);
    EXPECT_FLOAT_EQ(origins[0][1], origins[1][1]);
}

// A near plane of 0.2 is used as it stands, while 0.01 is raised to 0.05. The far plane lies one
// percent beyond the range: 5 x 1.01 = 5.05.
TEST_F(ShadowMapJobTest, PointAndSpotFrustaUseTheLightsNearPlane)
{
    Camera& camera = NewCamera("camera");
    const MinMaxAABB receivers(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    const AABB caster(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct NearCase
    {
        float lightNear;
        float expectedNear;
    };
    for (const NearCase& c : {NearCase{0.2f, 0.2f}, NearCase{0.01f, 0.05f}})
    {
        ShadowMapJobHeader* header = MakeHeader(camera, 1, false, receivers);
        header->lightType = kLightPoint;
        header->range = 5.0f;
        header->lightNearPlane = c.lightNear;
        header->lightPosition = Vector3f(1, 2, 3);
        AddCaster(*header, caster);
        SetupShadowMatrices(*header);
        for (int32_t f = 0; f < 6; ++f)
        {
            const Matrix4x4f& m = header->faceProjections[f];
            const float m22 = m.Get(2, 2);
            const float m23 = m.Get(2, 3);
            // Recovers the planes from a GL projection, where m22 = -(f + n) / (f - n) and m23 =
            // -2fn / (f - n). For n = 0.2 and f = 5.05 these are about -1.0825 and -0.4165, and
            // -0.4165 / -2.0825 gives 0.2 back.
            EXPECT_NEAR(c.expectedNear, m23 / (m22 - 1.0f), 1e-4f) << "face " << f;
            EXPECT_NEAR(5.05f, m23 / (m22 + 1.0f), 1e-3f) << "face " << f;
            // Every face looks away from the light along its direction.
            const Vector3f ahead = header->lightPosition + header->faceDirections[f];
            // View space looks down negative z, so a point one unit ahead of the light has to land
            // at z = -1.
            EXPECT_NEAR(-1.0f, header->faceViews[f].MultiplyPoint3(ahead).z, 1e-5f) << "face " << f;
        }
        ReleaseShadowMapJob(header);
    }
}

// Points behind a face have a negative clip w, and dividing by it would mirror them into view; the
// box on the opposite side of the light guards against that. The box round the light touches all
// six faces, and the one at (4, 4, 0) lies across the 45 degree border of two.
TEST_F(ShadowMapJobTest, ACubeFaceDrawsTheCastersAlongItsAxisAndNoneBehindTheLight)
{
    Camera& camera = NewCamera("camera");
    const MinMaxAABB receivers(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    ShadowMapJobHeader* header = MakeHeader(camera, 1, false, receivers);
    header->lightType = kLightPoint;
    header->range = 10.0f;
    header->lightPosition = Vector3f(1, 2, 3);
    // Small boxes 4 units from the light along +x, -x, +y, -y, +z, -z; one
    // box round the light itself; one straddling the +x and +y faces.
    const Vector3f p = header->lightPosition;
    const AABB boxes[8] = {
        AABB(p + Vector3f(4, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(p + Vector3f(-4, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(p + Vector3f(0, 4, 0), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(p + Vector3f(0, -4, 0), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(p + Vector3f(0, 0, 4), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(p + Vector3f(0, 0, -4), Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(p, Vector3f(0.5f, 0.5f, 0.5f)),
        AABB(p + Vector3f(4, 4, 0), Vector3f(0.5f, 0.5f, 0.5f)),
    };
    // The loop variable has to be a reference: AddCaster stores its address, and a copy would be
    // gone by the time the matrices are set up.
    for (const AABB& box : boxes)
        AddCaster(*header, box);
    SetupShadowMatrices(*header);
    // Faces +x, -x, +y, -y, +z, -z: per face, which boxes it draws.
    const int32_t expected[6][8] = {
        {1, 0, 0, 0, 0, 0, 1, 1}, {0, 1, 0, 0, 0, 0, 1, 0}, {0, 0, 1, 0, 0, 0, 1, 1},
        {0, 0, 0, 1, 0, 0, 1, 0}, {0, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 0, 1, 1, 0},
    };
    std::vector<int32_t> masks;
    for (int32_t f = 0; f < 6; ++f)
    {
        Matrix4x4f worldToClip;
        // Projection times view, in that order, takes world points to the clip space of this face.
        MatrixProduct4x4(header->faceProjections[f], header->faceViews[f], worldToClip);
        ShadowCubeFaceMasks(worldToClip, header->casterRecords, masks);
        // The list is reused from face to face and must hold exactly one entry per caster, in
        // record order, before it is indexed.
        ASSERT_EQ(masks.size(), 8u);
        for (int32_t b = 0; b < 8; ++b)
            EXPECT_EQ(expected[f][b], masks[static_cast<size_t>(b)]) << "face " << f << ", box " << b;
    }
    ReleaseShadowMapJob(header);
}
} // namespace

namespace
{
// Feeds in values that differ per cascade, so a component taken from the wrong cascade shows up as
// a wrong number.
TEST_F(ShadowMapJobTest, CascadeConstantsGiveTheSplitsAndScalesRelativeToTheFirstCascade)
{
    GfxDevice& device = *CurrentGfxDevice();
    Matrix4x4f worldToShadow[4];
    for (int32_t i = 0; i < 4; ++i)
    {
        worldToShadow[i].MakeIdentity();
        // The x scales are 1, 0.5, 0.25 and 0.125, so cascade 3 relative to the first is 1 / 0.125
        // = 8, the value expected in the last component below.
        worldToShadow[i].Get(0, 0) = 1.0f / static_cast<float>(1 << i); // each cascade twice as wide
        // The translation carries the cascade's index, which tells the matrices apart when one is
        // read back.
        worldToShadow[i].Get(0, 3) = static_cast<float>(i);
    }
    const float splitNear[5] = {0.3f, 5.0f, 10.0f, 20.0f, 40.0f};
    const Vector4f spheres[4] = {Vector4f(1, 2, 3, 4), Vector4f(0, 0, 0, 9), Vector4f(0, 0, 0, 16),
                                 Vector4f(0, 0, 0, 25)};
    KeywordBitSet keywords;
    SetShadowCascadeConstants(device, worldToShadow, 4, splitNear, spheres, keywords);
    const auto vector = [&](const char* name)
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinVector(name, index)) << name;
        return device.GetBuiltinState().vectors[index];
    };
    EXPECT_EQ(40.0f, vector("_LightSplitsFar").w) << "the far splits are the near ones moved by one";
    EXPECT_EQ(5.0f, vector("_LightSplitsFar").x);
    EXPECT_EQ(20.0f, vector("_LightSplitsNear").w);
    // The fourth component of a sphere is passed on unchanged, so it has to hold the squared
    // radius already.
    EXPECT_EQ(25.0f, vector("velto_ShadowSplitSqRadii").w);
    EXPECT_EQ(3.0f, vector("velto_ShadowSplitSpheres0").z);
    EXPECT_NEAR(8.0f, vector("velto_ShadowCascadeScales").w, 1e-4f);
    int32_t matrix = -1;
    ASSERT_TRUE(FindBuiltinMatrix("velto_WorldToShadow3", matrix));
    EXPECT_EQ(3.0f, device.GetBuiltinState().matrices[matrix].Get(0, 3));
    EXPECT_FALSE(keywords.Test(10));
    // Reuses the keyword set that was just seen without bit 10, so the bit can only come from this
    // call with one cascade.
    SetShadowCascadeConstants(device, worldToShadow, 1, splitNear, spheres, keywords);
    EXPECT_TRUE(keywords.Test(10)) << "SHADOWS_SINGLE_CASCADE";
}
} // namespace
