/*
 * Drives render textures against a recording device, so results are read from a texture's
 * surfaces, the device's bound targets and the arguments of recorded calls. A texture is described
 * through its setters first; Create, or the first SetActive or GrabPixels, turns the description
 * into surfaces, after which the width and depth format setters refuse changes. Binding null
 * selects the back buffer, whose surfaces the fixture supplies and whose viewport the camera
 * service can decide. The stored-form tests write a description and read it back through several
 * transfer back ends, with OnLoaded repairing values that stored bytes may carry.
 */
#include "Runtime/graphics/RenderTexture.h"

#include <gtest/gtest.h>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Tests/TextureTestSupport.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

namespace
{
const TestClassRegistration s_RegisterRenderTextureClasses(
    []
    {
        Texture::RegisterClass();
        RenderTexture::RegisterClass();
    });

// A camera module stand-in: a current camera of a chosen size, rendering or
// not.
class FakeRenderTargetCameras final : public IRenderTargetCameraService
{
public:
    bool CurrentCamera(RenderTargetCameraInfo&) override { return false; }
    bool CurrentCameraPixelSize(int32_t& width, int32_t& height) override
    {
        width = m_Width;
        height = m_Height;
        return m_HasCamera;
    }
    // Two answers, so a test can tell which one reached the device: the whole 640 x 480 back
    // buffer while idle, or the camera's size at an offset of 10, 20 while rendering.
    bool BackBufferViewport(int32_t& x, int32_t& y, int32_t& width, int32_t& height) override
    {
        x = m_Rendering ? 10 : 0;
        y = m_Rendering ? 20 : 0;
        width = m_Rendering ? m_Width : 640;
        height = m_Rendering ? m_Height : 480;
        return true;
    }
    void ForgetRenderTexture(int32_t) override {}

    bool m_HasCamera = true;
    bool m_Rendering = false;
    int32_t m_Width = 1024;
    int32_t m_Height = 768;
};

class RenderTextureTest : public TextureDeviceFixture
{
protected:
    void SetUp() override
    {
        TextureDeviceFixture::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        // A low limit lets the size tests exceed it with modest numbers, and still gives a 256
        // wide texture mip levels up to 8.
        caps.maxRenderTextureSize = 256;
        caps.cubemapRenderTexturesSupported = true;
        caps.msaaRenderTexturesSupported = true;
        caps.mipmappedRenderTexturesSupported = true;
        caps.depthTexturesSupported = true;
        CreateRenderTextureSurfaceMap();
        // A back buffer for the device to fall back to.
        RenderSurfaceBase color;
        color.colorSurface = true;
        color.width = 640;
        color.height = 480;
        RenderSurfaceBase depth;
        depth.width = 640;
        depth.height = 480;
        m_Device.StoreBackBufferSurfaces(&color, &depth);
        // Kept so that tests can recognise the back buffer by address when they look at the bound
        // targets.
        m_BackColor = m_Device.GetBackBufferColorSurface();
        m_BackDepth = m_Device.GetBackBufferDepthSurface();
    }
    void TearDown() override
    {
        // The base class tears down first, so the surface map still exists while it does its work.
        TextureDeviceFixture::TearDown();
        DestroyRenderTextureSurfaceMap();
    }

    // Returns an uncreated texture with depth format 0. Creation is left to the caller because
    // width and depth format can no longer be set afterwards.
    RenderTexture* NewRenderTexture(int32_t width, int32_t height)
    {
        RenderTexture* texture = NewTexture<RenderTexture>();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDepthFormat(0);
        return texture;
    }

    // The viewport is recorded as one text argument, such as "{0, 0, 640, 480}"; an empty string
    // means no viewport was set.
    std::string LastViewport() const
    {
        const std::vector<std::string> arguments = LastCallOf(RecordingGfxDevice::kSlot_SetViewport);
        return arguments.empty() ? std::string() : arguments[0];
    }

    RenderSurfaceBase* m_BackColor = nullptr;
    RenderSurfaceBase* m_BackDepth = nullptr;
};

// ---- Creation within the device's limits ----------------------------------------

TEST_F(RenderTextureTest, CreationKeepsToTheSizeLimitAndCubeRules)
{
    struct Case
    {
        int32_t width, height, dimension;
        bool created;
        int32_t createdWidth, createdHeight;
        const char* error;
    };
    // With the limit at 256, 1024 x 512 is halved twice to 256 x 128, whereas 300 x 300, not a
    // power of two, is refused rather than shrunk.
    const Case cases[] = {
        {300, 300, kTexDim2D, false, 0, 0, "RenderTexture.Create failed: requested size is too large."},
        {1024, 512, kTexDim2D, true, 256, 128, nullptr},
        {128, 64, kTexDimCube, false, 0, 0,
         "RenderTexture.Create failed: cube maps must be power of two and width must match height"},
        {0, 64, kTexDim2D, false, 0, 0, "RenderTexture.Create failed: width & height must be larger than 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " dimension " << c.dimension);
        RenderTexture* texture = NewRenderTexture(c.width, c.height);
        texture->SetDimension(c.dimension);
        ScopedLogCapture log;
        EXPECT_EQ(c.created, texture->Create());
        EXPECT_EQ(c.created, texture->IsCreated());
        if (c.created)
        {
            EXPECT_TRUE(log.Errors().empty());
            // The reduced size is written back to the description, so the size first asked for is
            // gone.
            EXPECT_EQ(c.createdWidth, texture->GetSpec().width);
            EXPECT_EQ(c.createdWidth, texture->GetColorSurface()->width);
            EXPECT_EQ(c.createdHeight, texture->GetColorSurface()->height);
        }
        else
        {
            EXPECT_EQ(std::vector<std::string>{c.error}, log.Errors());
            EXPECT_EQ(nullptr, texture->GetColorSurface());
            EXPECT_EQ(nullptr, texture->GetDepthSurface());
        }
    }
}

TEST_F(RenderTextureTest, AntiAliasingFollowsTheSampleMasks)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    struct Case
    {
        int32_t mask;
        int32_t samples;
        bool resolve;
    };
    // Bit n set: n samples possible.
    const Case cases[] = {{(1 << 1) | (1 << 2) | (1 << 4), 4, true}, {1 << 1, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mask);
        std::fill(std::begin(caps.colorSampleCounts), std::end(caps.colorSampleCounts), c.mask);
        RenderTexture* texture = NewRenderTexture(64, 64);
        // Eight samples are asked for in both rows. The first mask, 22, has bits 1, 2 and 4, so
        // the count falls to 4; the second has bit 1 alone, and a single-sampled texture needs no
        // separate resolve surface.
        texture->SetAntiAliasing(8);
        ASSERT_TRUE(texture->Create());
        EXPECT_EQ(c.samples, texture->GetColorSurface()->samples);
        EXPECT_EQ(c.samples, texture->GetDepthSurface()->samples);
        ASSERT_EQ(c.resolve, texture->GetResolveSurface() != nullptr);
        if (c.resolve)
        {
            // The multisampled surface is drawn into; the resolve texture is
            // what samplers see.
            EXPECT_EQ(0, texture->GetColorSurface()->textureID);
            EXPECT_EQ(texture->GetTextureID(), texture->GetResolveSurface()->textureID);
            EXPECT_EQ(1, texture->GetResolveSurface()->samples);
        }
        else
        {
            EXPECT_EQ(texture->GetTextureID(), texture->GetColorSurface()->textureID);
        }
    }
}

TEST_F(RenderTextureTest, ADepthFormatWithoutDepthBufferGetsSixteenBitsAndSamplesTheDepthSurface)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    texture->SetColorFormat(kRTFormatDepth);
    ScopedLogCapture log;
    ASSERT_TRUE(texture->Create());
    EXPECT_EQ(std::vector<std::string>{"RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a "
                                       "depth buffer. Changing to a 16 bit depth buffer."},
              log.Warnings());
    EXPECT_EQ(kRTDepth16, texture->GetSpec().depthFormat);
    // With a depth format the roles swap: the colour surface has no texture of its own and carries
    // flag 0x40, while the depth surface holds the ID that samplers use.
    EXPECT_EQ(0, texture->GetColorSurface()->textureID);
    EXPECT_NE(0u, texture->GetColorSurface()->flags & 0x40u);
    EXPECT_EQ(texture->GetTextureID(), texture->GetDepthSurface()->textureID);
}

// The sampling mode of a shadow map reaches the device's sampler state: depth
// comparison once created, raw depth when asked; a colour texture sends 2.
TEST_F(RenderTextureTest, TheShadowSamplingModeIsSentWithTheSamplerState)
{
    // Index 8 is where the mode sits among the recorded arguments. The size check turns a missing
    // call into an empty string, which fails the comparison instead of reading out of range.
    const auto sentMode = [this]
    {
        const std::vector<std::string> arguments = LastCallOf(RecordingGfxDevice::kSlot_SetTextureParams);
        return arguments.size() > 8 ? arguments[8] : std::string();
    };
    RenderTexture* colour = NewRenderTexture(16, 16);
    ASSERT_TRUE(colour->Create());
    EXPECT_EQ("2", sentMode());
    RenderTexture* shadow = NewRenderTexture(16, 16);
    shadow->SetColorFormat(kRTFormatShadowMap);
    shadow->SetDepthFormat(kRTDepth16);
    ASSERT_TRUE(shadow->Create());
    EXPECT_EQ("0", sentMode());
    // No bind or draw is needed: the setter itself sends the new state to the device.
    shadow->SetShadowSamplingMode(1);
    EXPECT_EQ("1", sentMode());
}

TEST_F(RenderTextureTest, SettersRefuseBadValuesAndChangesOfACreatedTexture)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    {
        ScopedLogCapture log;
        texture->SetAntiAliasing(3);
        EXPECT_EQ(std::vector<std::string>{"Invalid antiAliasing value (must be 1, 2, 4 or 8)"}, log.Errors());
        EXPECT_EQ(1, texture->GetSpec().antiAliasing);
        texture->SetColorFormat(26);
        EXPECT_TRUE(log.Contains("Invalid RenderTextureFormat!"));
        EXPECT_EQ(0, texture->GetSpec().colorFormat);
    }
    texture->SetAntiAliasing(4);
    ASSERT_TRUE(texture->Create());
    ScopedLogCapture log;
    texture->SetAntiAliasing(4); // unchanged: accepted silently
    EXPECT_TRUE(log.Errors().empty());
    texture->SetWidth(64); // refused even with the same value
    texture->SetDepthFormat(2);
    EXPECT_EQ((std::vector<std::string>{"Setting width of already created render texture is not supported!",
                                        "Setting depth format of already created render texture is not supported!"}),
              log.Errors());
    EXPECT_EQ(0, texture->GetSpec().depthFormat);
}

TEST_F(RenderTextureTest, LoadingSanitisesTheDescription)
{
    RenderTexture* cube = NewTexture<RenderTexture>();
    cube->SetWidth(64);
    cube->SetHeight(32);
    cube->SetDimension(kTexDimCube);
    // A cube needs square faces, so loading sets the height to the width instead of leaving Create
    // to refuse the texture.
    cube->OnLoaded(0);
    EXPECT_EQ(64, cube->GetSpec().height);

    // Width 0 and 16 samples, as a stored form can carry them.
    RenderTexture* source = NewTexture<RenderTexture>();
    source->SetWidth(0);
    // The setter would refuse 16 samples, so the value is patched into the bytes. The empty name
    // takes 4 bytes and the two sizes 4 each, which puts the low byte of m_AntiAliasing at 12.
    ByteArray stored = WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); });
    // m_AntiAliasing follows the empty name (its length) and the two sizes.
    stored[12] = 16;
    RenderTexture* loaded = NewTexture<RenderTexture>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(stored, [&](DirectBinaryRead& transfer) { loaded->Transfer(transfer); }));
    // Transfer takes the stored number as it is; the repair happens in OnLoaded, where width 0
    // becomes 1 and 16 samples become 8.
    EXPECT_EQ(16, loaded->GetSpec().antiAliasing);
    loaded->OnLoaded(0);
    EXPECT_EQ(1, loaded->GetSpec().width);
    EXPECT_EQ(8, loaded->GetSpec().antiAliasing);
}

// The first estimate is 8192 bytes of colour plus 8192 of depth. For the second, three factors
// near 2^31 exceed 2^63 before the pixel size is applied, and the result must stop at INT64_MAX: a
// wrapped product could look small or negative.
TEST_F(RenderTextureTest, MemoryEstimatesOfStoredSizesPastTheRangeAreTheLargestSize)
{
    // 64 x 32 ARGB32 with a 32-bit depth buffer.
    EXPECT_EQ(64 * 32 * 4 + 64 * 32 * 4, EstimateRenderTextureMemory(64, 32, 1, kRTFormatARGB32, 2, kTexDim2D, false));
    // Sizes a damaged file can hold: the product leaves the 64-bit range.
    EXPECT_EQ(INT64_MAX,
              EstimateRenderTextureMemory(INT32_MAX, INT32_MAX, INT32_MAX, kRTFormatARGB32, 2, kTexDim3D, true));
}

TEST_F(RenderTextureTest, GrabPixelsClipsTheRectangleToTheTexture)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    const int32_t before = m_Device.GetFrameStats().GetCounters().grabs;
    // The rectangle runs from column -10 to 90 and is cut to 0 to 64, while its 50 rows fit. The
    // texture was not created yet; GrabPixels does that itself.
    texture->GrabPixels(-10, 0, 100, 50);
    ASSERT_TRUE(texture->IsCreated());
    const std::vector<std::string> grab = LastCallOf(RecordingGfxDevice::kSlot_GrabIntoRenderTexture);
    // Argument 0 is the texture ID, and arguments 2 to 5 are x, y, width and height after
    // clipping.
    ASSERT_EQ(6u, grab.size());
    EXPECT_EQ(std::to_string(texture->GetTextureID()), grab[0]);
    EXPECT_EQ((std::vector<std::string>{"0", "0", "64", "50"}), std::vector<std::string>(grab.begin() + 2, grab.end()));
    EXPECT_EQ(before + 1, m_Device.GetFrameStats().GetCounters().grabs);

    // Anti-aliasing asked of a device without it gives a single-sampled
    // texture, which is grabbed into like any other.
    GetGraphicsCaps().msaaRenderTexturesSupported = false;
    RenderTexture* flat = NewRenderTexture(64, 64);
    flat->SetAntiAliasing(2);
    flat->GrabPixels(0, 0, 16, 16);
    ASSERT_EQ(nullptr, flat->GetResolveSurface());
    EXPECT_EQ(std::to_string(flat->GetTextureID()), LastCallOf(RecordingGfxDevice::kSlot_GrabIntoRenderTexture)[0]);
    EXPECT_EQ(before + 2, m_Device.GetFrameStats().GetCounters().grabs);
}

// ---- Stored form ----------------------------------------------------------------

class RenderTextureStoredFormTest : public RenderTextureTest
{
protected:
    // Neighbouring numbers differ (128, 32, 2, 1, 2), so a field read from the wrong place shows
    // up.
    RenderTexture* MakeSource()
    {
        RenderTexture* source = NewTexture<RenderTexture>();
        source->SetName("Target");
        source->SetWidth(128);
        source->SetHeight(32);
        source->SetAntiAliasing(2);
        source->SetDepthFormat(1);
        source->SetColorFormat(2);
        source->SetMipMap(true);
        source->SetGenerateMips(false);
        source->SetDimension(kTexDim2DArray);
        source->SetVolumeDepth(3);
        source->GetSettings().m_FilterMode = 2;
        source->GetSettings().m_MipBias = 0.5f;
        return source;
    }
    // The expected flags include kFlipAllowed, which no stored field carries: it belongs to the
    // object being read into and has to survive the read.
    static void ExpectSameDescription(const RenderTexture& read, const char* how)
    {
        SCOPED_TRACE(how);
        EXPECT_STREQ("Target", read.GetName());
        const RenderTextureSpec& spec = read.GetSpec();
        EXPECT_EQ(128, spec.width);
        EXPECT_EQ(32, spec.height);
        EXPECT_EQ(2, spec.antiAliasing);
        EXPECT_EQ(1, spec.depthFormat);
        EXPECT_EQ(2, spec.colorFormat);
        EXPECT_EQ(kTexDim2DArray, spec.dimension);
        EXPECT_EQ(3, spec.volumeDepth);
        // The three stored bits replace only themselves.
        EXPECT_EQ(uint32_t(kMipMap | kFlipAllowed), spec.flags);
        EXPECT_EQ(2, read.GetSettings().m_FilterMode);
        EXPECT_EQ(0.5f, read.GetSettings().m_MipBias);
    }
};

TEST_F(RenderTextureStoredFormTest, RoundTripsThroughEveryBackEnd)
{
    RenderTexture* source = MakeSource();
    TypeTree tree;
    TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
    source->Transfer(builder);
    std::vector<std::string> names;
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull();)
    {
        names.push_back(child.FieldName());
        // NextSibling can answer with the same iterator at the last child, so equality ends the
        // walk; without that test the loop might not stop.
        const TypeTreeIterator next = child.NextSibling();
        if (next == child)
            break;
        child = next;
    }
    EXPECT_EQ((std::vector<std::string>{"m_Name", "m_Width", "m_Height", "m_AntiAliasing", "m_DepthFormat",
                                        "m_ColorFormat", "m_MipMap", "m_GenerateMips", "m_SRGB", "m_TextureSettings",
                                        "m_Dimension", "m_VolumeDepth"}),
              names);

    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { source->Transfer(transfer); });
    RenderTexture* direct = NewTexture<RenderTexture>();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& transfer) { direct->Transfer(transfer); }));
    ExpectSameDescription(*direct, "direct");
    // The other byte order needs the type tree, since bytes can be swapped correctly only when the
    // width of a field is known.
    RenderTexture* swapped = NewTexture<RenderTexture>();
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& transfer) { swapped->Transfer(transfer); },
        kTransferSwapEndianess));
    ExpectSameDescription(*swapped, "swapped");
    RenderTexture* tolerant = NewTexture<RenderTexture>();
    ASSERT_TRUE(
        ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& transfer) { tolerant->Transfer(transfer); }));
    ExpectSameDescription(*tolerant, "tolerant");
    // Writing the copy again must give the same bytes, which also covers stored values that
    // ExpectSameDescription does not compare.
    EXPECT_EQ(ToVector(bytes), ToVector(WriteWith([&](DirectBinaryWrite& transfer) { direct->Transfer(transfer); })));
}

TEST_F(RenderTextureStoredFormTest, ATruncatedReadLeavesAValidUncreatedTexture)
{
    const ByteArray good = WriteWith([&](DirectBinaryWrite& transfer) { MakeSource()->Transfer(transfer); });
    // Steps of 3 cut the data inside 4-byte fields as well as between them.
    for (size_t length = 0; length < good.size(); length += 3)
    {
        SCOPED_TRACE(length);
        ByteArray cut;
        for (size_t i = 0; i < length; ++i)
            cut.PushBack(good[i]);
        RenderTexture* copy = NewRenderTexture(64, 64);
        ASSERT_TRUE(copy->Create());
        EXPECT_FALSE(ReadWith<DirectBinaryRead>(cut, [&](DirectBinaryRead& transfer) { copy->Transfer(transfer); }));
        // A failed read must not leave half of the new description behind: 128 and 2 from the
        // source must not appear.
        EXPECT_EQ(64, copy->GetSpec().width);
        EXPECT_EQ(1, copy->GetSpec().antiAliasing);
        copy->OnLoaded(0);
        // Either the old 64 wide surfaces are still in place or the texture can be created again;
        // a created texture with surfaces of another width is not accepted.
        EXPECT_TRUE(copy->IsCreated() ? copy->GetColorSurface()->width == 64 : copy->Create());
    }
}

// ---- Active target --------------------------------------------------------------

TEST_F(RenderTextureTest, TheBackBufferIsBoundWithTheScreenViewport)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(texture, RenderTexture::GetActive(0));
    FakeRenderTargetCameras cameras;
    // Declared after the cameras and so destroyed before them: the service registration must not
    // outlive the object it points to.
    ScopedOwnerService<IRenderTargetCameraService> scoped(RenderTargetCameraServiceSlot(), &cameras);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
    EXPECT_EQ(m_BackColor, m_Device.m_ActiveTargets.color[0]);
    EXPECT_EQ(m_BackDepth, m_Device.m_ActiveTargets.depth);
    EXPECT_EQ("{0, 0, 640, 480}", LastViewport());
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    EXPECT_FALSE(m_Device.GetFlipProjection());
    // While a camera renders, the back buffer gets its pixel rectangle.
    cameras.m_Rendering = true;
    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, 0));
    EXPECT_EQ("{10, 20, 1024, 768}", LastViewport());
}

TEST_F(RenderTextureTest, MipLevelsSizeTheViewportAndAreClamped)
{
    struct Case
    {
        bool mips;
        int32_t requested, bound;
        const char* viewport;
    };
    // Level 3 of 256 x 64 is 32 x 8. The last level is 8, because 256 halves to 1 in eight steps,
    // so a request for 9 ends there; the height reaches 1 earlier and stays there instead of going
    // to 0. A texture without mips has level 0 alone.
    const Case cases[] = {
        {true, 3, 3, "{0, 0, 32, 8}"}, {true, 9, 8, "{0, 0, 1, 1}"}, {false, 3, 0, "{0, 0, 256, 64}"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requested);
        RenderTexture* texture = NewRenderTexture(256, 64);
        texture->SetMipMap(c.mips);
        // Not created beforehand: SetActive creates the surfaces on demand.
        ASSERT_TRUE(RenderTexture::SetActive(texture, c.requested, -1, 0, 0));
        EXPECT_EQ(c.bound, m_Device.m_ActiveTargets.mipLevel);
        EXPECT_EQ(c.viewport, LastViewport());
    }
}

TEST_F(RenderTextureTest, LeavingAMultisampledTextureResolvesItUnlessTold)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    texture->SetAntiAliasing(4);
    for (uint32_t flags : {0u, 0x20u})
    {
        SCOPED_TRACE(flags);
        ASSERT_TRUE(RenderTexture::SetActive(texture));
        // Drops the calls made by the first bind, so the list below holds just what leaving the
        // texture causes.
        m_Device.ClearCalls();
        ASSERT_TRUE(RenderTexture::SetActive(nullptr, 0, -1, 0, flags));
        const std::vector<RecordedGfxCall> resolves = m_Device.CallsOf(RecordingGfxDevice::kSlot_ResolveColorSurface);
        if (flags == 0)
        {
            // The copy goes from the multisampled surface to the one samplers see; without it they
            // would not find what was drawn.
            ASSERT_EQ(1u, resolves.size());
            EXPECT_EQ(RecordingArgumentText(texture->GetColorSurface()), resolves[0].arguments[0]);
            EXPECT_EQ(RecordingArgumentText(texture->GetResolveSurface()), resolves[0].arguments[1]);
        }
        else
        {
            EXPECT_TRUE(resolves.empty());
        }
    }
}

TEST_F(RenderTextureTest, APendingLoadActionIsUsedOnce)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    ASSERT_TRUE(texture->Create());
    // The action waits on the surface until a bind passes it to the device and resets it to 0; if
    // it stayed, the second bind would repeat it.
    texture->GetColorSurface()->loadAction = 1;
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(1, m_Device.m_ActiveTargets.colorLoadAction[0]);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    EXPECT_EQ(0, m_Device.m_ActiveTargets.colorLoadAction[0]);
    // Call flag 4: the old colour need not be loaded.
    ASSERT_TRUE(RenderTexture::SetActive(texture, 0, -1, 0, 4));
    EXPECT_EQ(2, m_Device.m_ActiveTargets.colorLoadAction[0]);
}

TEST_F(RenderTextureTest, ReleasingTheActiveTextureReportsItAndBindsTheBackBuffer)
{
    RenderTexture* texture = NewRenderTexture(64, 64);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    ScopedLogCapture log;
    // A bound texture's surfaces must not go away under the device, so Release reports the misuse
    // and switches to the back buffer.
    texture->Release();
    EXPECT_EQ(std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"},
              log.Errors());
    EXPECT_FALSE(texture->IsCreated());
    EXPECT_EQ(m_BackColor, m_Device.m_ActiveTargets.color[0]);
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    // The description stays: the texture can be made again.
    EXPECT_TRUE(texture->Create());
}
} // namespace
