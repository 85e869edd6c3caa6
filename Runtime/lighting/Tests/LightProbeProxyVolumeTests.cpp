// The cell counts of a light-probe proxy volume's grid, its box and the
// texels a cell writes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/graphics/Texture3D.h"
#include "Runtime/lighting/LightProbeProxyVolume.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/lighting/Tests/ProbeTetrahedronSupport.h"
#include "Runtime/math/SphericalHarmonicsL2.h"

namespace
{
// In mode 0 the count is size times density, rounded to a whole number and then to the nearest
// power of two, with ties going up. For example 17 * 0.3 = 5.1 becomes 5, which is nearer to 4
// than to 8. Mode 1 takes the custom count. Both stay within 1 to 32.
TEST(ProxyVolumeResolutionTest, CountsFollowDensityOrTheCustomValuesUpToTheCap)
{
    struct Case
    {
        const char* what;
        int32_t mode;
        int32_t custom;
        float density;
        float size;
        int32_t expected;
    };
    // The last case relies on unsigned wrap-around: -3 read as a 32-bit unsigned number is
    // 4294967293, so it meets the upper cap and not the lower bound of 1.
    const Case cases[] = {
        {"size 10, density 0.3: 3 cells round up to 4", 0, 0, 0.3f, 10.0f, 4},
        {"size 20, density 0.3: 6 cells, a tie, go up to 8", 0, 0, 0.3f, 20.0f, 8},
        {"size 17, density 0.3: 5 cells round down to 4", 0, 0, 0.3f, 17.0f, 4},
        {"a tiny box", 0, 0, 1.0f, 0.2f, 1},
        {"density above 1 counts as 1", 0, 0, 5.0f, 8.0f, 8},
        {"huge box", 0, 0, 1.0f, 1.0e9f, 32},
        {"custom 0", 1, 0, 1.0f, 1.0f, 1},
        {"custom 1", 1, 1, 1.0f, 1.0f, 1},
        {"custom 100", 1, 100, 1.0f, 1.0f, 32},
        {"custom -3 is a huge unsigned count", 1, -3, 1.0f, 1.0f, 32},
    };
    for (const Case& c : cases)
    {
        ProxyVolumeResolutionInput input;
        input.resolutionMode = c.mode;
        input.probeDensity = c.density;
        // The three axes get the same input, so each must arrive at the same count.
        for (int32_t axis = 0; axis < 3; ++axis)
        {
            input.customResolution[axis] = c.custom;
            input.size[axis] = c.size;
        }
        int32_t stored[3] = {1, 1, 1};
        UpdateProxyVolumeResolution(input, stored);
        for (int32_t axis = 0; axis < 3; ++axis)
            EXPECT_EQ(c.expected, stored[axis]) << c.what;
    }
}

// The requested 100 is compared with the stored count, which can only be 32, so the two never
// match and each update reports a change.
TEST(ProxyVolumeResolutionTest, ACappedCustomCountIsDirtyAtEveryAutomaticUpdate)
{
    ProxyVolumeResolutionInput input;
    input.resolutionMode = 1;
    for (int32_t& count : input.customResolution)
        count = 100;
    int32_t stored[3] = {32, 32, 32};
    for (int32_t update = 0; update < 3; ++update)
        EXPECT_TRUE(UpdateProxyVolumeResolution(input, stored)) << update;
    for (int32_t& count : input.customResolution)
        count = 8;
    // 8 is below the cap, so it is stored unchanged and the second call finds nothing different.
    EXPECT_TRUE(UpdateProxyVolumeResolution(input, stored));
    EXPECT_FALSE(UpdateProxyVolumeResolution(input, stored)) << "unchanged counts leave the volume as it is";
    input.automaticRefresh = false;
    for (int32_t& count : input.customResolution)
        count = 16;
    // Without automatic refresh the call reports no change, yet it still stores the new count of
    // 16.
    EXPECT_FALSE(UpdateProxyVolumeResolution(input, stored)) << "refreshed only when asked";
    EXPECT_EQ(16, stored[0]);
}

// The half-size grows by n / (n - 1) for n cells: 3 * 4 / 3 = 4 and 5 * 2 / 1 = 10. A single cell
// would divide by zero, so its extent is kept.
TEST(ProxyVolumeCellTest, TheBoxWidensSoTheOuterCellCentresLieOnItsFaces)
{
    const float extents[3] = {3.0f, 2.0f, 5.0f};
    const int32_t resolution[3] = {4, 1, 2};
    float widened[3] = {};
    ProxyVolumeRenderExtents(extents, resolution, false, widened);
    EXPECT_FLOAT_EQ(4.0f, widened[0]) << "4 cells: 3 x 4 / 3";
    EXPECT_FLOAT_EQ(2.0f, widened[1]) << "one cell keeps the extent";
    EXPECT_FLOAT_EQ(10.0f, widened[2]);
    // The first cell centre, at -e + 2e / (2n), is the box face -3.
    EXPECT_FLOAT_EQ(-3.0f, -widened[0] + widened[0] / 4.0f);
    // With the flag set to true the widening is skipped on each axis, whatever the cell count.
    ProxyVolumeRenderExtents(extents, resolution, true, widened);
    EXPECT_FLOAT_EQ(3.0f, widened[0]) << "an exact box is used unchanged";
    EXPECT_FLOAT_EQ(5.0f, widened[2]);
}

TEST(ProxyVolumeCellTest, ACellWritesItsFourBlocksInItsRowRotatedWithoutFourFloatTextures)
{
    SphericalHarmonicsL2 sh;
    // Each value names its own place: 103 is channel 1, coefficient 3. A swapped channel or
    // coefficient therefore shows up in the comparison.
    for (int32_t channel = 0; channel < 3; ++channel)
        for (int32_t c = 0; c < 9; ++c)
            sh.Get(channel, c) = static_cast<float>(channel * 100 + c);
    const float occlusion[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const int32_t resolution[3] = {2, 3, 2};
    for (const bool fourFloat : {true, false})
    {
        // 4 x 2 texels a row, 3 rows, 2 slices, 4 floats each.
        std::vector<float> texels(8 * 3 * 2 * 4, -1.0f);
        WriteProxyVolumeCell(texels.data(), resolution, 1, 2, 1, sh, occlusion, fourFloat);
        // A row is 8 texels wide, four blocks of two cells, and rows and slices follow one
        // another; the final factor of 4 steps over the floats of a texel.
        const auto texel = [&](int32_t tx, int32_t ty, int32_t tz) { return &texels[((tz * 3 + ty) * 8 + tx) * 4]; };
        // A colour block holds coefficients 3, 1 and 2, then coefficient 0 minus coefficient 6.
        // The fourth block holds the occlusion values.
        const float expected[4][4] = {
            {3, 1, 2, 0 - 6}, {103, 101, 102, 100 - 106}, {203, 201, 202, 200 - 206}, {0.1f, 0.2f, 0.3f, 0.4f}};
        int32_t written = 0;
        for (int32_t block = 0; block < 4; ++block)
        {
            // Cell x = 1 of 2: texels 1, 3, 5 and 7 of row 2 of slice 1.
            const float* t = texel(1 + block * 2, 2, 1);
            // Without four-float textures the last value moves to the front: 3, 1, 2, -6 is stored
            // as -6, 3, 1, 2.
            for (int32_t i = 0; i < 4; ++i)
                EXPECT_FLOAT_EQ(expected[block][fourFloat ? i : (i + 3) % 4], t[i])
                    << "block " << block << " value " << i << (fourFloat ? "" : " rotated");
        }
        for (const float v : texels)
            written += v != -1.0f ? 1 : 0;
        // Four blocks of four floats; a larger number would mean that a neighbouring cell had been
        // overwritten.
        EXPECT_EQ(16, written) << "only the cell's own texels change";
    }
}

const TestClassRegistration s_ProxyVolumeTestClasses(
    []
    {
        Texture::RegisterClass();
        Texture3D::RegisterClass();
    });

// Sets up what the manager needs to run: probe data in the service slot, 3D texture support, a
// usable texture format and the tier's switch.
class ProxyVolumeManagerTest : public RenderLoopFixture
{
protected:
    void SetUp() override
    {
        RenderLoopFixture::SetUp();
        // Every probe holds coefficient c = c (red), 100 + c (green), 200 + c
        // (blue), so every cell interpolates the same values.
        m_Probes.probes = NewTestObject<LightProbes>();
        ASSERT_TRUE(SetUnitProbeTetrahedron(*m_Probes.probes,
                                            [](int)
                                            {
                                                SphericalHarmonicsL2 sh = {};
                                                // The 27 coefficients are three runs of nine, one
                                                // per channel: c = 12 gives 12 / 9 * 100 + 12 % 9 =
                                                // 103.
                                                for (int c = 0; c < 27; ++c)
                                                    sh.m_Coefficients[c] = float(c / 9 * 100 + c % 9);
                                                return sh;
                                            }));
        LightmapLightProbesServiceSlot().Register(&m_Probes);
        m_ShaderDevice.SetRenderer(17);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.texture3DSupported = true;
        caps.textureFormatSupported[6] = true;
        Settings().GetTierSettings(caps.activeTier).enableLPPV = true;
        // Registered last, when the probes, capabilities and tier setting are already in place.
        RegisterLightProbeProxyVolumes();
    }
    void TearDown() override
    {
        UnregisterLightProbeProxyVolumes();
        // The volume is a member of the fixture, so it must leave the manager's list before the
        // fixture is destroyed.
        GetLightProbeProxyVolumeManager().Remove(m_Volume);
        LightmapLightProbesServiceSlot().Unregister(&m_Probes);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.texture3DSupported = false;
        caps.textureFormatSupported[6] = false;
        RenderLoopFixture::TearDown();
    }
    // The first texel of the current texture (block 0 of cell 0: the red
    // vector).
    std::vector<float> FirstTexel()
    {
        // Returns an empty vector when there is no texture or no data, so a comparison fails
        // cleanly instead of reading through null.
        const Texture3D* texture = m_Volume.textures[m_Volume.currentTexture];
        if (texture == nullptr || texture->GetData() == nullptr)
            return {};
        std::vector<float> texel(4);
        std::memcpy(texel.data(), texture->GetData(), sizeof(float) * 4);
        return texel;
    }
    TestSceneProbes m_Probes;
    LightProbeProxyVolume m_Volume;
};

TEST_F(ProxyVolumeManagerTest, AnUpdateSamplesTheProbesIntoTheVolumesTextureAndPublishesItsBox)
{
    // A world-space box of 2 x 1 x 1 cells inside the tetrahedron.
    m_Volume.boundingBoxMode = 1;
    m_Volume.resolutionMode = 1;
    m_Volume.customResolution[0] = 2;
    m_Volume.boundsCenter = Vector3f(0.2f, 0.2f, 0.2f);
    // Extents are half-sizes, so the box runs from 0.1 to 0.3 along x and from 0.15 to 0.25 along
    // y and z.
    m_Volume.boundsExtents = Vector3f(0.1f, 0.05f, 0.05f);
    LightProbeProxyVolumeManager& manager = GetLightProbeProxyVolumeManager();
    manager.Add(m_Volume);
    manager.Add(m_Volume);
    EXPECT_EQ(1u, manager.GetVolumeCount()) << "a volume joins the list once";

    // The camera's frame update runs the manager.
    GetEngineCallbacks().LightProbesChanged.Invoke();
    manager.Update();
    ASSERT_TRUE(manager.IsEnabled());
    const Texture3D* texture = m_Volume.textures[m_Volume.currentTexture];
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("LPPV_SHCoefficients", texture->GetName());
    // Two cells times four blocks make a width of 8, while the single cell in y and z gives a
    // height and depth of 1.
    EXPECT_EQ(8, texture->GetDataWidth());
    EXPECT_EQ(1, texture->GetDataHeight());
    EXPECT_EQ(1, texture->GetDepth());
    EXPECT_NE(nullptr, m_Volume.textures[m_Volume.currentTexture ^ 1]) << "double-buffered";
    // Red coefficients 3, 1, 2 and 0 minus 6. Interpolating between equal probes returns the same
    // values, so the cell's position does not matter.
    const std::vector<float> expected = {3.0f, 1.0f, 2.0f, 0.0f - 6.0f};
    EXPECT_EQ(expected, FirstTexel());
    // The update clears the mark, which is what lets the next one skip sampling.
    EXPECT_FALSE(m_Volume.dirty);

    ASSERT_EQ(1u, manager.GetRenderData().size());
    const ProxyVolumeRenderData& data = manager.GetRenderData()[0];
    EXPECT_EQ(texture->GetTextureID(), data.textureID);
    EXPECT_FLOAT_EQ(0.2f, data.halfSize.x) << "2 cells: the half-size widens to 0.1 x 2 / 1";
    // One cell along y keeps its half-size, in contrast to the widened x.
    EXPECT_FLOAT_EQ(0.05f, data.halfSize.y);
    EXPECT_FALSE(data.localSpace);

    // Nothing changed: no new sampling, the same texture stays current.
    const int32_t current = m_Volume.currentTexture;
    manager.Update();
    // Sampling switches to the other texture, so an unchanged index shows that no sampling took
    // place.
    EXPECT_EQ(current, m_Volume.currentTexture);

    // New probe data marks an automatic volume dirty; it samples again.
    GetEngineCallbacks().LightProbesChanged.Invoke();
    // The event itself sets the mark, before any update; the following update does the sampling
    // and flips the index.
    EXPECT_TRUE(m_Volume.dirty);
    manager.Update();
    EXPECT_NE(current, m_Volume.currentTexture);

    // More cells: both textures are made again at the new width.
    m_Volume.customResolution[0] = 4;
    manager.Update();
    for (const Texture3D* t : m_Volume.textures)
    {
        ASSERT_NE(nullptr, t);
        // Four cells times four blocks. Both buffers are checked because the next sampling
        // switches to the other one.
        EXPECT_EQ(16, t->GetDataWidth());
    }

    // Switched off by the tier: the volume keeps its textures and still has
    // its record.
    Settings().GetTierSettings(GetGraphicsCaps().activeTier).enableLPPV = false;
    // A count of 2 would bring the width back to 8 if the volume were processed, so a width still
    // at 16 shows that the disabled manager left the textures alone.
    m_Volume.customResolution[0] = 2;
    manager.Update();
    EXPECT_FALSE(manager.IsEnabled());
    EXPECT_EQ(16, m_Volume.textures[m_Volume.currentTexture]->GetDataWidth());
    ASSERT_EQ(1u, manager.GetRenderData().size());
    EXPECT_NE(0, manager.GetRenderData()[0].textureID);
}
} // namespace
