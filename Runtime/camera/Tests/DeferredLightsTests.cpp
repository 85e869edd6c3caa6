// The deferred light pass's decisions per light (shape, passes, stencil,
// raster and depth states, proxy mesh, light matrix, shadow fade) and the
// deferred reflections' probe order and values.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/camera/DeferredLights.h"
#include "Runtime/camera/DeferredReflections.h"
#include "Runtime/camera/DeferredRenderLoop.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Pins the numbers that the deferred light and reflection passes derive from plain light and probe
// records; nothing is drawn here. A light entry and a layer stencil map go into PlanDeferredLight,
// and the returned plan then decides the proxy mesh, the raster and depth states and the stencil
// of each pass. The map must therefore be built first, and a plan made again once a field it
// depends on, such as bakeType, changes. The matrix, position and fade helpers take the light
// without a plan, and the reflection helpers work on probe records alone. This helper passes an
// empty layer mask, which keeps layer bits out of the expected stencil masks.
LayerStencilMap NoExcludedLayers()
{
    LayerStencilMap map;
    BuildLayerStencilMap(map, 0);
    return map;
}

// The type and the two crossing flags are inputs, the last three flags the expected plan. At most
// one of those three is set in a row; with none set (the point light past the far plane) the
// volume is drawn without marking.
struct LightShapeCase
{
    const char* name;
    int32_t type;
    bool crossesNear;
    bool crossesFar;
    bool asQuad;
    bool marks;
    bool inside;
};
const LightShapeCase kLightShapeCases[] = {
    {"DirectionalIsAlwaysAQuad", kDeferredLightDirectional, false, false, true, false, false},
    {"DirectionalCrossingNearIsAQuad", kDeferredLightDirectional, true, false, true, false, false},
    {"PointSpanningBothPlanes", kDeferredLightPoint, true, true, true, false, false},
    {"PointBetweenPlanesIsMarked", kDeferredLightPoint, false, false, false, true, false},
    {"PointContainingTheCamera", kDeferredLightPoint, true, false, false, false, true},
    {"PointPastTheFarPlane", kDeferredLightPoint, false, true, false, false, false},
    {"SpotBetweenPlanesIsMarked", kDeferredLightSpot, false, false, false, true, false},
};
class DeferredLightShapeTest : public testing::TestWithParam<LightShapeCase>
{
};
TEST_P(DeferredLightShapeTest, FollowsThePlaneCrossings)
{
    const auto& c = GetParam();
    // The bake type stays at its default. The marked rows rely on that, because a light with
    // bakeType 1 marks nothing.
    DeferredLightEntry light;
    light.type = c.type;
    light.crossesNearPlane = c.crossesNear;
    light.crossesFarPlane = c.crossesFar;
    const DeferredLightPlan plan = PlanDeferredLight(light, NoExcludedLayers());
    EXPECT_EQ(plan.asQuad, c.asQuad);
    EXPECT_EQ(plan.marksVolume, c.marks);
    EXPECT_EQ(plan.insideVolume, c.inside);
    // A quad has no proxy mesh, so a null name has to go together with asQuad in both directions.
    EXPECT_EQ(DeferredLightProxyMeshName(light, plan) == nullptr, c.asQuad);
    // Inside the volume: back faces with compare greater; else front faces
    // with less-equal. Depth is never written.
    const RasterStateDesc raster = DeferredLightRasterState(plan);
    const DepthStateDesc depth = DeferredLightDepthState(plan);
    EXPECT_EQ(raster.cullMode, c.inside ? 1 : 2);
    EXPECT_EQ(depth.compare, c.inside ? 5 : 4);
    EXPECT_FALSE(depth.write);
}
INSTANTIATE_TEST_SUITE_P(Deferred, DeferredLightShapeTest, testing::ValuesIn(kLightShapeCases),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(DeferredLightPassTest, BakeTypeSetsPassesMasksAndReferences)
{
    DeferredLightEntry light;
    // A directional light is a quad and marks no volume, and no layer is excluded, so the masks
    // below hold the bake bits alone.
    light.type = kDeferredLightDirectional;
    const LayerStencilMap layers = NoExcludedLayers();

    light.bakeType = 0;
    DeferredLightPlan plan = PlanDeferredLight(light, layers);
    ASSERT_EQ(plan.passCount, 1);
    EXPECT_EQ(plan.passes[0].readMask, 128);
    EXPECT_EQ(plan.passes[0].reference, 128);

    // Mixed: only pixels with bits 7 and 6 set.
    light.bakeType = 1;
    plan = PlanDeferredLight(light, layers);
    ASSERT_EQ(plan.passCount, 1);
    // Reading both bits makes bit 6 count: a stencil of 128 gives 128 & 192 = 128 and is rejected,
    // while 224 gives 192 and matches.
    EXPECT_EQ(plan.passes[0].readMask, 192);
    EXPECT_EQ(plan.passes[0].reference, 128 + 64);

    // Baked: the unbaked pixels, then the baked ones.
    light.bakeType = 2;
    plan = PlanDeferredLight(light, layers);
    ASSERT_EQ(plan.passCount, 2);
    EXPECT_EQ(plan.passes[0].readMask, 128);
    EXPECT_EQ(plan.passes[0].reference, 128 + 64);
    EXPECT_EQ(plan.passes[1].reference, 128);

    const StencilStateDesc stencil = DeferredLightPassStencil(plan.passes[0]);
    EXPECT_EQ(stencil.frontCompare, 3);
    EXPECT_EQ(stencil.backCompare, 3);
    EXPECT_EQ(stencil.writeMask, 255);
    EXPECT_EQ(stencil.frontPass, 0);
}

TEST(DeferredLightPassTest, MarkedVolumeTestsAndClearsBitFour)
{
    LayerStencilMap layers;
    BuildLayerStencilMap(layers, (1u << 1) | (1u << 6));
    DeferredLightEntry light;
    light.type = kDeferredLightPoint;
    // The light reaches every layer but 6. Layer 1 is in the map too but is lit, so it must add no
    // bit to excludedLayerBits.
    light.cullingMask = ~(1u << 6);
    const DeferredLightPlan plan = PlanDeferredLight(light, layers);
    ASSERT_TRUE(plan.marksVolume);
    // Layer 6 is the second excluded layer: stencil bit 2.
    EXPECT_EQ(plan.excludedLayerBits, 1u << 2);
    // The layer bit is read but missing from the reference, so it has to be 0 in the pixel. A
    // marked pixel holding 144 matches 128 + 16; one on layer 6 holds 148 and fails.
    EXPECT_EQ(plan.passes[0].readMask, 128 | 16 | 4);
    EXPECT_EQ(plan.passes[0].reference, 128 | 16);
    EXPECT_EQ(plan.passes[0].writeMask, 16);
    // Bit 4 is cleared on a failed stencil or depth test as well as on a pass, so that no mark is
    // left for the next light that tests it. The write mask of 16 protects the other bits.
    const StencilStateDesc draw = DeferredLightPassStencil(plan.passes[0]);
    EXPECT_EQ(draw.frontPass, 1);
    EXPECT_EQ(draw.backFail, 1);
    EXPECT_EQ(draw.backDepthFail, 1);

    // Marking shares the stencil byte with the bake and layer bits, so it may write bit 4 only.
    const StencilStateDesc mark = DeferredLightVolumeMarkStencil(plan.excludedLayerBits);
    EXPECT_EQ(mark.writeMask, 16);
    EXPECT_EQ(mark.frontCompare, 6);
    EXPECT_EQ(mark.frontDepthFail, 5);
    EXPECT_EQ(mark.frontPass, 0);
    // A light that lights every layer marks with compare always.
    EXPECT_EQ(DeferredLightVolumeMarkStencil(0).frontCompare, 8);
    // Only realtime lights mark their volume.
    light.bakeType = 1;
    EXPECT_FALSE(PlanDeferredLight(light, layers).marksVolume);
}

TEST(DeferredLightProxyTest, PointLightsPickTheirSphereByScreenHeight)
{
    DeferredLightEntry light;
    light.type = kDeferredLightPoint;
    // One plan serves all three names: the screen rectangle is read when the name is asked for,
    // and a spot between the planes gets the same shape as a point light.
    const DeferredLightPlan plan = PlanDeferredLight(light, NoExcludedLayers());
    // A height of exactly 0.25 still takes the icosahedron; 0.26 is already above the limit.
    light.screenRect = Rectf(0.1f, 0.1f, 0.2f, 0.25f);
    EXPECT_STREQ(DeferredLightProxyMeshName(light, plan), "icosahedron.fbx");
    light.screenRect.height = 0.26f;
    EXPECT_STREQ(DeferredLightProxyMeshName(light, plan), "icosphere.fbx");
    light.type = kDeferredLightSpot;
    EXPECT_STREQ(DeferredLightProxyMeshName(light, plan), "pyramid.fbx");

    // The spot's pyramid (base +-1 at z = 1) scaled to the cone: a cotangent
    // of 2 and range 8 gives a base of +-4 at z = 8.
    light.range = 8.0f;
    light.spotCotangent = 2.0f;
    light.localToWorld.MakeTranslation(Vector3f(1, 2, 3));
    Matrix4x4f matrix;
    DeferredLightProxyMatrix(light, matrix);
    // The sides scale by range / cotangent = 8 / 2 = 4 and the depth by 8, so (1, 1, 1) becomes
    // (4, 4, 8), and the translation moves it to (5, 6, 11).
    const Vector3f corner = matrix.MultiplyPoint3(Vector3f(1, 1, 1));
    EXPECT_FLOAT_EQ(corner.x, 5.0f);
    EXPECT_FLOAT_EQ(corner.y, 6.0f);
    EXPECT_FLOAT_EQ(corner.z, 11.0f);
}

TEST(DeferredLightProxyTest, MissingBuiltinMeshesResolveToNull)
{
    ResetLightProxyMeshes();
    ScopedLogCapture log;
    EXPECT_EQ(ResolveLightProxyMesh("icosphere.fbx"), nullptr);
    EXPECT_EQ(ResolveLightProxyMesh("Sphere.fbx"), nullptr);
    // Null is what DeferredLightProxyMeshName gives for a quad, so the lookup has to accept it.
    EXPECT_EQ(ResolveLightProxyMesh(nullptr), nullptr);
}

TEST(DeferredLightMatrixTest, SpotConeMapsIntoTheUnitSquare)
{
    DeferredLightEntry light;
    light.type = kDeferredLightSpot;
    light.range = 10.0f;
    light.spotCotangent = 1.0f;
    Matrix4x4f m;
    DeferredWorldToLight(light, m);
    // On the axis at any depth: the centre of the cookie.
    Vector3f p = m.MultiplyPoint3(Vector3f(0, 0, 5));
    // The test divides by w itself, taking it from the matrix's last row at (0, 0, 5). The edge
    // point below reuses it because it has the same z and x does not enter w.
    const float w = m.Get(3, 2) * 5.0f + m.Get(3, 3);
    EXPECT_FLOAT_EQ(p.x / w, 0.5f);
    EXPECT_FLOAT_EQ(p.y / w, 0.5f);
    // On the cone's edge (x = z for a cotangent of 1): the cookie's border.
    p = m.MultiplyPoint3(Vector3f(5, 0, 5));
    // The absolute value accepts either border, 0 or 1, so the direction in which x runs across
    // the cookie is left open.
    EXPECT_NEAR(std::fabs(p.x / w - 0.5f), 0.5f, 1e-6f);

    light.type = kDeferredLightDirectional;
    light.cookieSize = 4.0f;
    DeferredWorldToLight(light, m);
    // A directional cookie needs no division: 2 / 4 + 0.5 = 1 and -2 / 4 + 0.5 = 0. Depth is
    // flattened, so z = 7 comes out as 0.
    p = m.MultiplyPoint3(Vector3f(2, -2, 7));
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(p.z, 0.0f);

    light.range = 4.0f;
    light.position = Vector3f(1, 2, 3);
    const Vector4f position = DeferredLightPosition(light);
    // The w component is 1 / range², here 1 / (4 * 4). The light is still directional at this
    // point.
    EXPECT_FLOAT_EQ(position.w, 1.0f / 16.0f);
}

TEST(DeferredLightFadeTest, BakedSecondPassMovesTheFade)
{
    DeferredLightEntry light;
    light.bakeType = 2;
    light.shadowStrength = 0.75f;
    const Vector4f fade(1, 2, 3, 4);
    Vector4f lightmapFade, shadowData;
    // In the first pass the fade's z and w (3 and 4) go to the realtime shadow data, and the
    // light-map fade gets z = 0.
    DeferredLightShadowFade(light, 0, fade, lightmapFade, shadowData);
    EXPECT_EQ(lightmapFade.z, 0.0f);
    // Strength is stored inverted, 1 - 0.75. These values are exact in binary, which is why plain
    // equality works.
    EXPECT_EQ(shadowData.x, 0.25f);
    EXPECT_EQ(shadowData.z, 3.0f);
    EXPECT_EQ(shadowData.w, 4.0f);
    // The second pass swaps the roles: z and w now go to the light-map fade and the shadow data's
    // z drops to 0, while y passes through unchanged.
    DeferredLightShadowFade(light, 1, fade, lightmapFade, shadowData);
    EXPECT_EQ(lightmapFade.z, 3.0f);
    EXPECT_EQ(lightmapFade.w, 4.0f);
    EXPECT_EQ(shadowData.z, 0.0f);
    EXPECT_EQ(shadowData.y, 2.0f);

    float source = 0, destination = 0;
    DeferredLightBlend(true, source, destination);
    EXPECT_EQ(source, 1.0f);
    EXPECT_EQ(destination, 1.0f);
    // The same variables are used again, which shows that both factors are written on each call.
    DeferredLightBlend(false, source, destination);
    EXPECT_EQ(source, 2.0f);
    EXPECT_EQ(destination, 0.0f);
}

TEST(DeferredReflectionsTest, EqualImportanceDrawsTheLargerProbeFirst)
{
    DeferredReflectionProbe small;
    small.boxSize = Vector3f(2, 2, 2);
    DeferredReflectionProbe large;
    large.boxSize = Vector3f(-8, 8, 8); // a negative size counts by its length
    DeferredReflectionProbe important;
    important.importance = 2;
    important.boxSize = Vector3f(1, 1, 1);
    // True means that the first argument draws first. Both orders are checked because a sort needs
    // a strict comparison.
    EXPECT_TRUE(CompareReflectionProbes(&large, &small));
    EXPECT_FALSE(CompareReflectionProbes(&small, &large));
    // Importance outranks size: the important probe has the smallest box and still comes last,
    // after the less important ones.
    EXPECT_TRUE(CompareReflectionProbes(&large, &important));
    // A missing probe is importance 1 with no extent: after any box of equal
    // importance.
    EXPECT_TRUE(CompareReflectionProbes(&small, nullptr));
    EXPECT_FALSE(CompareReflectionProbes(nullptr, &small));
}

TEST(DeferredReflectionsTest, ProbeValuesKeepABlendWeight)
{
    DeferredReflectionProbe probe;
    probe.boxSize = Vector3f(4, 6, 8);
    probe.boxCenter = Vector3f(1, 1, 1);
    probe.blendDistance = 0.0f;
    probe.boxProjection = true;
    probe.position = Vector3f(3, 4, 5);
    const DeferredReflectionProbeValues v = ComputeReflectionProbeValues(probe);
    // A blend distance of 0 is raised to 0.001 here, so the weight is not zero.
    EXPECT_FLOAT_EQ(v.blendPosition.w, 0.001f);
    // The box is the centre plus or minus half the size: 1 - 4 / 2 = -1 in x and 1 + 8 / 2 = 5 in
    // z. The probe's position does not enter it.
    EXPECT_FLOAT_EQ(v.boxMin.x, -1.0f);
    EXPECT_FLOAT_EQ(v.boxMax.z, 5.0f);
    EXPECT_EQ(v.boxMin.w, 1.0f);
    EXPECT_EQ(v.probePosition.w, 1.0f);
    // The scale uses the blend distance as given, not the raised 0.001, so y stays at 6.
    EXPECT_FLOAT_EQ(v.volumeScale.y, 6.0f);
    probe.blendDistance = 1.0f;
    const DeferredReflectionProbeValues blended = ComputeReflectionProbeValues(probe);
    EXPECT_FLOAT_EQ(blended.blendPosition.w, 1.0f);
    // The blend distance widens the volume on both sides: 4 + 2 * 1 = 6.
    EXPECT_FLOAT_EQ(blended.volumeScale.x, 6.0f);
}

TEST(DeferredReflectionsTest, UnknownModeLogsAndHasNoTexture)
{
    DeferredReflectionProbe probe;
    probe.bakedTexture = 11;
    probe.customTexture = 12;
    probe.realtimeTexture = 13;
    for (int32_t mode = 0; mode < 3; ++mode)
    {
        probe.mode = mode;
        EXPECT_EQ(ReflectionProbeTexture(probe), 11 + mode);
    }
    // Capturing starts after the valid modes, so the single expected error belongs to mode 3
    // alone.
    ScopedLogCapture log;
    probe.mode = 3;
    EXPECT_EQ(ReflectionProbeTexture(probe), 0);
    // This has to stop the test on failure, since the next line reads the first entry.
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("Unknown probe mode: 3"), std::string::npos);
}

TEST(DeferredReflectionsTest, VolumeShapeFollowsTheDepthRange)
{
    // Near 1, far 100.
    EXPECT_EQ(ClassifyReflectionVolume(50.0f, 60.0f, 1.0f, 100.0f), kDeferredVolumeQuad);
    // The first two arguments are a centre depth and a radius. 50 ± 60 spans both planes and
    // becomes a quad, 50 ± 5 lies between them and is marked, 0 ± 5 crosses the near plane and
    // counts as inside, and 98 ± 5 reaches 103, past the far plane, and stays unmarked.
    EXPECT_EQ(ClassifyReflectionVolume(50.0f, 5.0f, 1.0f, 100.0f), kDeferredVolumeMarked);
    EXPECT_EQ(ClassifyReflectionVolume(0.0f, 5.0f, 1.0f, 100.0f), kDeferredVolumeInside);
    EXPECT_EQ(ClassifyReflectionVolume(98.0f, 5.0f, 1.0f, 100.0f), kDeferredVolumeUnmarked);
}
} // namespace
