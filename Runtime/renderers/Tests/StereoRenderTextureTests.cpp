/*
 * Checks that StereoRenderTexture borrows one shared texture or two per-eye textures from the
 * temporary pool and gives them back, by comparing its eyes with the pool's lent and free counts.
 * SetUp resets the caps and makes the recording device current before it creates the pool;
 * TearDown destroys the pool while that device is still current. Misuse is observed through the
 * log and has to leave the holder as it was.
 */
#include "Runtime/renderers/StereoRenderTexture.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

namespace
{
const TestClassRegistration s_StereoClasses(
    []
    {
        Texture::RegisterClass();
        RenderTexture::RegisterClass();
    });

class StereoRenderTextureTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        ResetGraphicsCaps();
        // The device renders into textures of the default format.
        GetGraphicsCaps().renderTextureFormatSupported[0] = true;
        SetCurrentGfxDevice(&m_Device);
        CreateTempRenderTexturePool();
    }
    void TearDown() override
    {
        DestroyTempRenderTexturePool();
        SetCurrentGfxDevice(nullptr);
        ResetGraphicsCaps();
    }

    // A small description that differs between tests in stereoUsage alone: 0 makes the holder
    // share one texture between the eyes, 1 makes it take one for each.
    static RenderTextureSpec Spec(int32_t stereoUsage)
    {
        RenderTextureSpec spec;
        spec.width = 32;
        spec.height = 16;
        spec.stereoUsage = stereoUsage;
        return spec;
    }

    RecordingGfxDevice m_Device;
};

TEST_F(StereoRenderTextureTest, SharedAndPerEyeTexturesGoBackToThePool)
{
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    {
        StereoRenderTexture shared;
        EXPECT_TRUE(shared.IsNull());
        shared.Allocate(Spec(0));
        ASSERT_FALSE(shared.IsNull());
        EXPECT_EQ(shared.GetEye(1), shared.GetEye(0));
        EXPECT_EQ(pool.GetLentCount(), 1u);
        shared.Release();
        EXPECT_TRUE(shared.IsNull());
        EXPECT_EQ(pool.GetFreeCount(), 1u);

        StereoRenderTexture perEye;
        perEye.Allocate(Spec(1));
        ASSERT_NE(perEye.GetEye(0), nullptr);
        ASSERT_NE(perEye.GetEye(1), nullptr);
        EXPECT_NE(perEye.GetEye(0), perEye.GetEye(1));
        EXPECT_EQ(perEye.GetEye(1)->GetSpec().width, 32);
        EXPECT_EQ(pool.GetLentCount(), 2u);
    } // destruction releases the per-eye pair
    EXPECT_EQ(pool.GetLentCount(), 0u);
    // One from the shared round and two from the per-eye pair: the free shared texture was not
    // lent again for an eye.
    EXPECT_EQ(pool.GetFreeCount(), 3u);
}

TEST_F(StereoRenderTextureTest, MisuseIsLoggedAndChangesNothing)
{
    ScopedLogCapture log;
    {
        StereoRenderTexture holder;
        holder.Allocate(Spec(1));
        RenderTexture* left = holder.GetEye(0);
        RenderTexture* right = holder.GetEye(1);
        // Asks for the other kind of texture, so a holder that gave in would show a changed eye or
        // lent count.
        holder.Allocate(Spec(0));
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], "StereoRenderTexture already allocated.");
        EXPECT_EQ(holder.GetEye(0), left);
        EXPECT_EQ(holder.GetEye(1), right);
        EXPECT_EQ(GetTempRenderTexturePool()->GetLentCount(), 2u);
        holder.Release();
        // Empties the log so that the next count of one belongs to the second Release alone.
        log.Clear();

        holder.Release();
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_EQ(log.Errors()[0], "Can't release a temp StereoRenderTexture that is not allocated.");
        EXPECT_TRUE(holder.IsNull());
        EXPECT_FALSE(holder.IsAllocated());
        log.Clear();
    }
    // Destroying an empty holder logs nothing.
    EXPECT_TRUE(log.Errors().empty());
}
} // namespace
