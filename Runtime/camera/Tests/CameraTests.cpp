/*
 * Checks what a camera derives from its settings: pixel rectangle, aspect, validity, rendering
 * path, conversions between world, viewport and screen, and the vectors it hands to shaders. The
 * fixture's NewCamera supplies the cameras, and the expected numbers rest on its 100 x 50 screen,
 * so an aspect of 2 runs through the arithmetic. SetupRender leaves its results in the recording
 * device, where CameraTestVector reads them back. The stored-form tests run one Transfer method
 * with different transfer types, to write bytes, read them into a second camera, or build the type
 * tree that describes them.
 */
#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
// Finds the vector's slot by its shader name and reads it from the device's built-in state, so a
// test has to call SetupRender first. The check is an EXPECT because a gtest ASSERT cannot be used
// in a function that returns a value.
BuiltinVector4 CameraTestVector(GfxDevice& device, const char* name)
{
    int32_t index = 0;
    EXPECT_TRUE(FindBuiltinVector(name, index));
    return device.GetBuiltinState().vectors[index];
}

// The viewport is in fractions of the screen, the expected rectangle in pixels.
struct PixelRectCase
{
    const char* name;
    Rectf viewport;
    Rectf expected;
};
// ClippedAtRight scales to x 50..110 and is cut at 100, which leaves a width of 50.
// OutsideGivesZeroWidth would span 120..170; its x is held at the right edge, 100, and its width
// becomes 0 rather than negative, while the height stays 50.
const PixelRectCase kPixelRectCases[] = {
    {"Full", Rectf(0, 0, 1, 1), Rectf(0, 0, 100, 50)},
    {"ClippedAtRight", Rectf(0.5f, 0, 0.6f, 1), Rectf(50, 0, 50, 50)},
    {"OutsideGivesZeroWidth", Rectf(1.2f, 0, 0.5f, 1), Rectf(100, 0, 0, 50)},
};

class CameraPixelRectTest : public CameraFixture, public testing::WithParamInterface<PixelRectCase>
{
};

TEST_P(CameraPixelRectTest, ScalesAndIntersects)
{
    Camera& camera = NewCamera("camera");
    camera.SetNormalizedViewportRect(GetParam().viewport);
    EXPECT_EQ(camera.GetPixelRect(), GetParam().expected);
}
// The case name becomes part of the test's name, so it must be unique and made of letters and
// digits, without spaces.
INSTANTIATE_TEST_SUITE_P(Camera, CameraPixelRectTest, testing::ValuesIn(kPixelRectCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(CameraMathTest, RoundRectToPixelsTakesSizesFromRoundedEdges)
{
    // The edges are rounded first and the size is their difference. In x, 0.4 goes to 0 and 10.6
    // to 11, a width of 11; in y, 0.6 goes to 1 and 10.8 to 11, a height of 10. Rounding the size
    // 10.2 by itself would give 10 both times.
    EXPECT_EQ(RoundRectToPixels(Rectf(0.4f, 0.6f, 10.2f, 10.2f)), Rectf(0, 1, 11, 10));
}

using CameraTest = CameraFixture;

TEST_F(CameraTest, ValidityRejectsDegenerateAndNonFiniteSettings)
{
    // The untouched camera has to be valid, otherwise the rejections below would prove nothing
    // about the setting each case changes.
    Camera& camera = NewCamera("camera");
    EXPECT_TRUE(camera.IsValidToRender());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        // A plain function pointer takes only lambdas without captures, so NaN and infinity are
        // passed in as arguments.
        void (*apply)(Camera&, float, float);
    };
    const Case cases[] = {
        {"tiny width", [](Camera& c, float, float) { c.SetNormalizedViewportRect(Rectf(0, 0, 0.00001f, 1)); }},
        {"x at 1", [](Camera& c, float, float) { c.SetNormalizedViewportRect(Rectf(1, 0, 1, 1)); }},
        {"far below near", [](Camera& c, float, float) { c.SetFar(0.1f); }},
        {"NaN viewport", [](Camera& c, float n, float) { c.SetNormalizedViewportRect(Rectf(n, 0, 1, 1)); }},
        {"NaN field of view", [](Camera& c, float n, float) { c.SetFov(n); }},
        {"infinite far", [](Camera& c, float, float i) { c.SetFar(i); }},
        {"NaN near", [](Camera& c, float n, float) { c.SetNear(n); }},
        {"NaN orthographic size",
         [](Camera& c, float n, float)
         {
             // The size is tried in orthographic mode, where it shapes the projection.
             c.SetOrthographic(true);
             c.SetOrthographicSize(n);
         }},
    };
    for (const Case& test : cases)
    {
        // Each case gets its own camera, so one bad setting cannot hide behind that of an earlier
        // case.
        Camera& fresh = NewCamera(test.name);
        test.apply(fresh, nan, inf);
        EXPECT_FALSE(fresh.IsValidToRender()) << test.name;
    }
}

TEST_F(CameraTest, CheckConsistencyClampsPlanesAndPath)
{
    Camera& orthographic = NewCamera("ortho");
    orthographic.SetOrthographic(true);
    // An orthographic near plane may lie behind the camera, so -5 must survive the check that
    // raises it for a perspective camera.
    orthographic.SetNear(-5.0f);
    orthographic.CheckConsistency();
    EXPECT_EQ(orthographic.GetNearClipPlane(), -5.0f);

    Camera& perspective = NewCamera("perspective");
    perspective.SetNear(-5.0f);
    // A far plane of 0 would end up below the near plane once that is raised to 0.01; the result
    // 0.02 keeps far beyond near.
    perspective.SetFar(0.0f);
    // Paths are clamped to -1..3: 7 becomes 3, and -4 below becomes -1.
    perspective.SetRenderingPath(7);
    perspective.CheckConsistency();
    EXPECT_FLOAT_EQ(perspective.GetNearClipPlane(), 0.01f);
    EXPECT_FLOAT_EQ(perspective.GetFarClipPlane(), 0.02f);
    EXPECT_EQ(perspective.GetRenderingPath(), 3);
    perspective.SetRenderingPath(-4);
    perspective.CheckConsistency();
    EXPECT_EQ(perspective.GetRenderingPath(), -1);
}

TEST_F(CameraTest, ObliqueProjectionKeepsSkyboxImplicitAndFallsBackToForward)
{
    // With deferred shading reported as supported, the later drop from path 3 to 1 can only come
    // from the projection.
    GetGraphicsCaps().deferredShadingSupported = true;
    Camera& camera = NewCamera("camera");
    camera.SetRenderingPath(3);
    EXPECT_EQ(camera.CalculateRenderingPath(), 3);
    Matrix4x4f oblique = camera.GetProjectionMatrix();
    // This entry makes clip depth depend on x, which tilts the depth planes but leaves the x and y
    // mapping alone. That is why the projection still counts as implicit for the skybox though no
    // longer as implicit in general.
    oblique.Get(2, 0) = 0.25f;
    camera.SetProjectionMatrix(oblique);
    EXPECT_TRUE(camera.IsImplicitSkyboxProjection());
    EXPECT_FALSE(camera.IsImplicitProjection());
    EXPECT_EQ(camera.CalculateRenderingPath(), 1);
}

TEST_F(CameraTest, ZeroRenderTargetHeightGivesAspectOne)
{
    // With a height of 0 the aspect would be 100 / 0, so the camera has to fall back to 1.
    SetCameraTestScreen(CameraTestTextures().screenWidth, 0);
    Camera& camera = NewCamera("camera");
    camera.ResetAspect();
    EXPECT_EQ(camera.GetAspect(), 1.0f);
}

TEST_F(CameraTest, BuffersSetWithoutTheirTextureGiveTheRenderTargetRect)
{
    Camera& camera = NewCamera("camera");
    RenderSurfaceBase color;
    color.width = 64;
    color.height = 32;
    RenderSurfaceBase* colors[] = {&color};
    // No texture ID comes with the surface, so the size can only be taken from the surface record
    // itself: 64 x 32, an aspect of 2.
    camera.SetTargetBuffers(0, 1, colors, nullptr, nullptr);
    EXPECT_EQ(camera.GetRenderTargetRect(), Rectf(0, 0, 64, 32));
    EXPECT_EQ(camera.GetAspect(), 2.0f);
    // The back buffer's record goes by the screen.
    color.backBuffer = true;
    // The buffers are not set again after the flag changes, so the camera must consult the surface
    // record on each request instead of keeping a copy of its size.
    EXPECT_EQ(camera.GetRenderTargetRect(),
              Rectf(0, 0, float(CameraTestTextures().screenWidth), float(CameraTestTextures().screenHeight)));
}

TEST_F(CameraTest, ShaderGlobalsPublishProjectionAndDepthParameters)
{
    Camera& camera = NewCamera("camera");
    camera.SetNear(0.5f);
    camera.SetFar(200.0f);
    camera.SetupRender(camera.GetCameraMatrices(), 0);
    const BuiltinVector4 projection = CameraTestVector(m_Device, "_ProjectionParams");
    EXPECT_EQ(projection.x, 1.0f);
    EXPECT_FLOAT_EQ(projection.y, 0.5f);
    EXPECT_FLOAT_EQ(projection.z, 200.0f);
    EXPECT_FLOAT_EQ(projection.w, 1.0f / 200.0f);
    // With near 0.5 and far 200, r is 400 and the vector is (-399, 400, -1.995, 2). For a depth d
    // from 0 to 1, 1 / (x * d + y) then runs from 1/400 at the near plane to 1 at the far plane.
    const float r = 200.0f / 0.5f;
    const BuiltinVector4 zbuffer = CameraTestVector(m_Device, "_ZBufferParams");
    EXPECT_FLOAT_EQ(zbuffer.x, 1.0f - r);
    EXPECT_FLOAT_EQ(zbuffer.y, r);
    EXPECT_FLOAT_EQ(zbuffer.z, (1.0f - r) / 200.0f);
    EXPECT_FLOAT_EQ(zbuffer.w, r / 200.0f);
    const BuiltinVector4 screen = CameraTestVector(m_Device, "_ScreenParams");
    EXPECT_EQ(screen.x, 100.0f);
    EXPECT_EQ(screen.y, 50.0f);

    // A far plane of 0 (an orthographic camera may have one) must not divide by zero.
    camera.SetOrthographic(true);
    // The near plane goes below 0 so that a far plane of 0 still lies beyond it.
    camera.SetNear(-1.0f);
    camera.SetFar(0.0f);
    camera.SetupRender(camera.GetCameraMatrices(), 0);
    // The fourth component is normally 1 / far; for a far plane of 0 it is 1.
    EXPECT_EQ(CameraTestVector(m_Device, "_ProjectionParams").w, 1.0f);
}

// Camera space looks along -z, which the z flip of the view turns into the
// transform's forward (+z).
TEST_F(CameraTest, ViewLooksAlongTheTransformForwardAndFollowsIt)
{
    Camera& camera = NewCamera("camera");
    Vector3f screen;
    ASSERT_TRUE(camera.WorldToScreenPoint(Vector3f(0, 0, 10), screen));
    EXPECT_NEAR(screen.x, 50.0f, 1e-3f);
    EXPECT_NEAR(screen.y, 25.0f, 1e-3f);
    EXPECT_NEAR(screen.z, 10.0f, 1e-3f);
    // Moving the object 5 back takes the point from 10 to 15 away. Nothing is reset on the camera,
    // so the view has to pick up the transform's change by itself.
    ObjectOf(camera).GetTransform()->SetPosition(Vector3f(0, 0, -5));
    ASSERT_TRUE(camera.WorldToScreenPoint(Vector3f(0, 0, 10), screen));
    EXPECT_NEAR(screen.z, 15.0f, 1e-3f);
    // The inverse of the projection above: 15 in front of a camera at z -5 is world z 10.
    const Vector3f world = camera.ScreenToWorldPoint(Vector3f(50, 25, 15));
    EXPECT_NEAR(world.z, 10.0f, 1e-3f);
}

// The screen is 100 x 50, so the aspect is 2; a field of view of 90 degrees
// makes the near plane (at 1) span x -2..2 and y -1..1.
struct ViewportToCameraCase
{
    const char* name;
    bool orthographic;
    Vector3f viewport;
    Vector3f expected;
};
// In the orthographic case the half height is 5 and the aspect 2, so the upper right corner is
// (10, 5) at whatever depth.
const ViewportToCameraCase kViewportToCameraCases[] = {
    {"CentreStaysOnTheAxis", false, Vector3f(0.5f, 0.5f, 7.0f), Vector3f(0, 0, 7.0f)},
    {"RightEdgeAtTheNearPlane", false, Vector3f(1.0f, 0.5f, 1.0f), Vector3f(2.0f, 0, 1.0f)},
    {"LowerLeftCornerAtTheNearPlane", false, Vector3f(0.0f, 0.0f, 1.0f), Vector3f(-2.0f, -1.0f, 1.0f)},
    // Depth 5.5 maps to the clip depth 2, whose inverse has no finite w.
    {"NoFiniteWGivesTheAxis", false, Vector3f(1.0f, 1.0f, 5.5f), Vector3f(0, 0, 5.5f)},
    {"OrthographicIgnoresDepth", true, Vector3f(1.0f, 1.0f, 3.0f), Vector3f(10.0f, 5.0f, 3.0f)},
};
class ViewportToCameraPointTest : public CameraFixture, public testing::WithParamInterface<ViewportToCameraCase>
{
};
TEST_P(ViewportToCameraPointTest, GivesTheCameraSpacePoint)
{
    const ViewportToCameraCase& c = GetParam();
    Camera& camera = NewCamera("camera");
    camera.SetFov(90.0f);
    camera.SetNear(1.0f);
    // Near 1 and far 3 give a clip depth of 2 - 3 / d at distance d, so no finite distance reaches
    // a clip depth of 2.
    camera.SetFar(3.0f);
    camera.SetOrthographic(c.orthographic);
    camera.SetOrthographicSize(5.0f);
    const Vector3f point = camera.ViewportToCameraPoint(c.viewport);
    EXPECT_NEAR(point.x, c.expected.x, 1e-4f);
    EXPECT_NEAR(point.y, c.expected.y, 1e-4f);
    // Compared exactly, since the depth is handed through unchanged while x and y are computed.
    EXPECT_EQ(point.z, c.expected.z);
}
INSTANTIATE_TEST_SUITE_P(Camera, ViewportToCameraPointTest, testing::ValuesIn(kViewportToCameraCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST_F(CameraTest, FarPlaneWorldWidthSpansThePixelRectangle)
{
    Camera& camera = NewCamera("camera");
    camera.SetFov(90.0f);
    camera.SetFar(200.0f);
    // Half the height at the far plane is far x tan(45 degrees); the width is
    // twice that again for the aspect of 2.
    EXPECT_NEAR(camera.GetFarPlaneWorldWidth(), 800.0f, 0.05f);
    // Half the viewport leaves 50 x 50 pixels, so the width equals the far plane's height of 400.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    EXPECT_NEAR(camera.GetFarPlaneWorldWidth(), 400.0f, 0.05f);
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
    // The orthographic height is twice the size, 10, and the square pixel rectangle makes the
    // width the same; the far distance plays no part.
    EXPECT_NEAR(camera.GetFarPlaneWorldWidth(), 10.0f, 1e-3f);
}

TEST(CameraDefaultsTest, BackgroundColourIsTheDefaultBlue)
{
    const ColorRGBAf color = DefaultCameraBackgroundColor();
    EXPECT_FLOAT_EQ(color.r, 49.0f / 255.0f);
    EXPECT_FLOAT_EQ(color.g, 77.0f / 255.0f);
    EXPECT_FLOAT_EQ(color.b, 121.0f / 255.0f);
    EXPECT_EQ(color.a, 0.0f);
}

// ---- Stored form ----

TEST_F(CameraTest, StoredFormRoundTripsAtVersionTwo)
{
    Camera& camera = NewCamera("source");
    camera.SetClearFlags(3);
    camera.SetNormalizedViewportRect(Rectf(0.25f, 0, 0.5f, 1));
    camera.SetFov(35.0f);
    camera.SetOrthographic(true);
    camera.SetCullingMask(0x55u);
    camera.SetTargetDisplay(2);
    camera.SetHDR(false);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { camera.Transfer(transfer); });

    Camera& copy = NewCamera("copy");
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy.Transfer(transfer); }));
    EXPECT_EQ(copy.GetClearFlags(), 3u);
    EXPECT_EQ(copy.GetNormalizedViewportRect(), Rectf(0.25f, 0, 0.5f, 1));
    EXPECT_EQ(copy.GetFov(), 35.0f);
    EXPECT_TRUE(copy.GetOrthographic());
    EXPECT_EQ(copy.GetCullingMask(), 0x55u);
    EXPECT_EQ(copy.GetTargetDisplay(), 2);
    EXPECT_FALSE(copy.GetHDR());

    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    camera.Transfer(builder);
    EXPECT_STREQ(tree.Root().TypeName(), "Camera");
    EXPECT_EQ(tree.Root().Entry().m_Version, 2);
    const TypeTreeIterator bits = tree.Root().FindByPath("m_CullingMask.m_Bits");
    // An ASSERT, because the entry of a null iterator must not be read below.
    ASSERT_FALSE(bits.IsNull());
    // Both bits of the mask must be set; other flags may be present too.
    EXPECT_EQ(bits.Entry().m_MetaFlag & 0x400001u, 0x400001u);
    EXPECT_STREQ(tree.Root().FindByPath("m_TargetTexture").TypeName(), "PPtr<RenderTexture>");
    EXPECT_EQ(tree.Root().FindByPath("orthographic").Entry().m_ByteSize, 1);
}

TEST_F(CameraTest, FormerOrthographicFieldNameReadsTolerantly)
{
    // The renames must be registered before the tolerant read, which looks up the former name
    // through them.
    RegisterEngineFieldRenames();
    Camera& camera = NewCamera("source");
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(3.0f);
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { camera.Transfer(transfer); });
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    camera.Transfer(builder);
    // Only the tree that describes the bytes is renamed, not the bytes, which imitates data stored
    // under the former name. The size of 3 checked below shows that other fields still land in
    // their places.
    tree.SetFieldName(tree.Root().FindByPath("orthographic"), "is ortho graphic");

    Camera& copy = NewCamera("copy");
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { copy.Transfer(transfer); }));
    EXPECT_TRUE(copy.GetOrthographic());
    EXPECT_EQ(copy.GetOrthographicSize(), 3.0f);
}
} // namespace

namespace
{
// Stored cameras are outside input: every truncation reads without crossing
// the data, and a NaN read from a file leaves the camera invalid to render.
TEST_F(CameraTest, TruncatedAndNonFiniteStoredCamerasReadSafely)
{
    Camera& camera = NewCamera("source");
    camera.SetFov(std::numeric_limits<float>::quiet_NaN());
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { camera.Transfer(transfer); });
    Camera& copy = NewCamera("copy");
    // Lengths grow from 0, the empty input, in steps of 3, so that many cuts fall inside a
    // four-byte value, as at 3 and 6, and not just between values.
    for (size_t length = 0; length < bytes.size(); length += 3)
    {
        ByteArray cut;
        for (size_t i = 0; i < length; ++i)
            cut.PushBack(bytes[i]);
        // The result is ignored: a cut read may fail, and what counts is that it ends without
        // reading past the data.
        ReadWith<DirectBinaryRead>(cut, [&](DirectBinaryRead& transfer) { copy.Transfer(transfer); });
    }
    // The full read goes into the same camera, so whatever the cut reads left in it must not get
    // in the way.
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { copy.Transfer(transfer); }));
    // The consistency check clamps planes and path but must not turn a NaN field of view into a
    // valid camera.
    copy.CheckConsistency();
    EXPECT_FALSE(copy.IsValidToRender());
}
} // namespace
