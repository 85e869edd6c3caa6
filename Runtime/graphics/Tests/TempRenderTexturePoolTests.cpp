#include "Runtime/graphics/TempRenderTexturePool.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Tests/TextureTestSupport.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/math/Color.h"

namespace
{
// A namespace-scope object, so its constructor receives the callback before the tests run. Texture
// is registered ahead of RenderTexture.
const TestClassRegistration s_RegisterRenderTexture(
    []
    {
        Texture::RegisterClass();
        RenderTexture::RegisterClass();
    });

// PoolColorSpace takes no arguments, so the colour space it reports has to live outside it. SetUp
// puts it back to 0, otherwise a test that set 1 would affect the next one.
int s_PoolColorSpace = 0;
int PoolColorSpace()
{
    return s_PoolColorSpace;
}

class TempRenderTexturePoolTest : public TextureDeviceFixture
{
protected:
    void SetUp() override
    {
        TextureDeviceFixture::SetUp();
        s_PoolColorSpace = 0;
        SetActiveColorSpaceReader(&PoolColorSpace);
    }
    // The pool is emptied first, while the device and the colour space reader are still in place.
    // The base fixture goes last because the textures depend on it.
    void TearDown() override
    {
        m_Pool.DestroyAll();
        SetActiveColorSpaceReader(nullptr);
        TextureDeviceFixture::TearDown();
    }

    static RenderTextureSpec Spec(int32_t width, int32_t height)
    {
        RenderTextureSpec spec;
        spec.width = width;
        spec.height = height;
        return spec;
    }

    // Takes the spec by value, so changes that GetTemporary makes to it are lost. Tests that look
    // at those changes call m_Pool.GetTemporary with their own variable.
    RenderTexture* Get(RenderTextureSpec spec) { return m_Pool.GetTemporary(spec); }

    TempRenderTexturePool m_Pool;
};

TEST_F(TempRenderTexturePoolTest, ReleasedTexturesComeBackOldestFirst)
{
    RenderTexture* a = Get(Spec(256, 256));
    RenderTexture* b = Get(Spec(256, 256));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_STREQ(a->GetName(), "TempBuffer 1 256x256");
    EXPECT_EQ(a->GetHideFlags(), 61u);
    EXPECT_TRUE(a->IsCreated());
    EXPECT_EQ(a->GetColorSurface()->width, 256);

    // b goes back before a, so b has been free longer and must be lent first, although it was
    // created second.
    m_Pool.ReleaseTemporary(b);
    m_Pool.ReleaseTemporary(a);
    EXPECT_EQ(m_Pool.GetFreeCount(), 2u);
    EXPECT_EQ(Get(Spec(256, 256)), b);
    EXPECT_EQ(Get(Spec(256, 256)), a);
    // Four requests were served by two textures: the last two reused what had been released and
    // created nothing.
    EXPECT_EQ(m_Pool.GetCreatedCount(), 2);
    EXPECT_EQ(m_Pool.GetLentCount(), 2u);
}

TEST_F(TempRenderTexturePoolTest, MatchingIgnoresOnlyTheFlagsThatNeedNoNewSurfaces)
{
    RenderTexture* first = Get(Spec(64, 32));
    m_Pool.ReleaseTemporary(first);
    RenderTextureSpec loose = Spec(64, 32);
    // These differences still match the free texture, so the very same pointer comes back. The
    // texture keeps its own shadow sampling mode of 2 and does not take the 0 asked for.
    loose.shadowSamplingMode = 0;
    loose.flags = kMipMap | kGenerateMips | kFlipAllowed | kStereoEye;
    EXPECT_EQ(Get(loose), first);
    EXPECT_EQ(first->GetSpec().shadowSamplingMode, 2); // kept as it was made
    m_Pool.ReleaseTemporary(first);

    struct Case
    {
        const char* what;
        void (*change)(RenderTextureSpec&);
    };
    // Each entry changes one field of the 64 x 32 spec, so a wrong match points straight at the
    // field that was ignored.
    const Case cases[] = {
        {"width", [](RenderTextureSpec& s) { s.width = 65; }},
        {"depth format", [](RenderTextureSpec& s) { s.depthFormat = 2; }},
        {"colour format", [](RenderTextureSpec& s) { s.colorFormat = 2; }},
        {"anti-aliasing", [](RenderTextureSpec& s) { s.antiAliasing = 4; }},
        {"stereo usage", [](RenderTextureSpec& s) { s.stereoUsage = 1; }},
        {"random write", [](RenderTextureSpec& s) { s.flags |= kRandomWrite; }},
        {"no resolve", [](RenderTextureSpec& s) { s.flags |= kNoAutoResolve; }},
    };
    // The first texture stays free through the whole loop. It is therefore available each time,
    // and getting another one means the match was turned down.
    for (const Case& c : cases)
    {
        RenderTextureSpec spec = Spec(64, 32);
        c.change(spec);
        RenderTexture* other = m_Pool.GetTemporary(spec);
        EXPECT_NE(other, first) << c.what;
        m_Pool.ReleaseTemporary(other);
    }
}

// One request with the dimension and flags it must produce. The other spec fields are the same for
// all rows and are checked in the loop.
struct TempRequestCase
{
    const char* name;
    uint32_t creationFlags;
    int32_t readWrite;
    int32_t dimension;
    uint32_t flags;
};
// A readWrite of 1 leaves kSRGB out, while 0 and 2 set it. When the cube and array bits are both
// present, the cube wins.
const TempRequestCase kTempRequestCases[] = {
    {"Plain", 0, 0, kTexDim2D, kGenerateMips | kFlipAllowed | kSRGB},
    {"LinearCube", kTempRTCreateCube, 1, kTexDimCube, kGenerateMips | kFlipAllowed},
    {"SRGBArray", kTempRTCreate2DArray, 2, kTexDim2DArray, kGenerateMips | kFlipAllowed | kSRGB},
    {"CubeBeforeArray", kTempRTCreateCube | kTempRTCreate2DArray, 0, kTexDimCube, kGenerateMips | kFlipAllowed | kSRGB},
    {"ScriptRandomWriteDepthBit",
     kTempRTCreateScriptRequested | kTempRTCreateRandomWrite | kTempRTCreateDepthSurfaceBit, 1, kTexDim2D,
     kGenerateMips | kFlipAllowed | kScriptRequested | kRandomWrite | kDepthCreationBit},
};

// A request in the callers' terms: the creation flags choose the dimension
// and the flags; every temporary may be flipped and never has mip maps.
TEST_F(TempRenderTexturePoolTest, RequestsBecomeDescriptionsByTheirCreationFlags)
{
    for (const TempRequestCase& test : kTempRequestCases)
    {
        const RenderTextureSpec spec = MakeRenderTextureSpec(64, 32, 1, 3, test.creationFlags, 2, test.readWrite, 4);
        EXPECT_EQ(spec.dimension, test.dimension) << test.name;
        EXPECT_EQ(spec.flags, test.flags) << test.name;
        // Only the fields that no row varies are listed here. Shadow sampling mode 2 and stereo
        // usage 0 are not passed in; they are the values a request ends up with.
        EXPECT_EQ(std::vector<int32_t>({spec.width, spec.height, spec.depthFormat, spec.colorFormat, spec.volumeDepth,
                                        spec.antiAliasing, spec.shadowSamplingMode, spec.stereoUsage}),
                  std::vector<int32_t>({64, 32, 1, 3, 2, 4, 2, 0}))
            << test.name;
    }
    // Without a pool the static call returns null instead of creating a texture of its own.
    EXPECT_EQ(RenderTexture::GetTemporary(nullptr, 16, 16, 0, 0, 0, 0, 1), nullptr);
    RenderTexture* texture = RenderTexture::GetTemporary(&m_Pool, 16, 8, 0, 0, 0, 1, 1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetSpec().volumeDepth, 1);
    EXPECT_NE(texture->GetSpec().flags & kFlipAllowed, 0u);
    m_Pool.ReleaseTemporary(texture);
}

TEST_F(TempRenderTexturePoolTest, InvalidRequestsGiveNothingSilently)
{
    ScopedLogCapture log;
    RenderTextureSpec aa3 = Spec(64, 64);
    aa3.antiAliasing = 3;
    EXPECT_EQ(Get(aa3), nullptr);
    RenderTextureSpec oblongCube = Spec(64, 32);
    oblongCube.dimension = kTexDimCube;
    EXPECT_EQ(Get(oblongCube), nullptr);
    // Square, unlike the previous cube, but 48 is not a power of two, and that alone gets it
    // refused.
    RenderTextureSpec cube48 = Spec(48, 48);
    cube48.dimension = kTexDimCube;
    EXPECT_EQ(Get(cube48), nullptr);
    EXPECT_TRUE(log.Errors().empty());
    // The refusals come before anything is made, so no creation is counted.
    EXPECT_EQ(m_Pool.GetCreatedCount(), 0);
}

TEST_F(TempRenderTexturePoolTest, FreeTexturesDieAfterTheirAgeLimit)
{
    RenderTexture* texture = Get(Spec(16, 16));
    // The id is kept because the pointer is no longer usable once the pool destroys the texture.
    // Looking up the id shows whether it still exists.
    const InstanceID id = texture->GetInstanceID();
    m_Pool.ReleaseTemporary(texture);
    // With a limit of 15 the texture survives fifteen calls, since its age only equals the limit.
    // The sixteenth call takes it over the limit.
    for (int frame = 1; frame <= 15; ++frame)
        m_Pool.AgeFreeTextures(15);
    EXPECT_NE(FindInstanceIDInMemory(id), nullptr);
    m_Pool.AgeFreeTextures(15); // age 16
    EXPECT_EQ(FindInstanceIDInMemory(id), nullptr);
    EXPECT_EQ(m_Pool.GetFreeCount(), 0u);

    // A texture destroyed elsewhere while free is never handed out again.
    RenderTexture* gone = Get(Spec(16, 16));
    m_Pool.ReleaseTemporary(gone);
    DestroyObject(gone);
    // The new texture could be given the address of the destroyed one, so comparing pointers would
    // prove nothing. IsCreated is checked instead.
    RenderTexture* fresh = Get(Spec(16, 16));
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->IsCreated());
    // With limit 0 a single call would remove a free texture. The fresh one is lent, so it is not
    // affected, and no entry for the destroyed one may be left.
    m_Pool.AgeFreeTextures(0);
    EXPECT_EQ(m_Pool.GetFreeCount(), 0u);
}

TEST_F(TempRenderTexturePoolTest, ReleasingWhatThePoolDidNotLendIsRefused)
{
    RenderTexture* texture = Get(Spec(8, 8));
    m_Pool.ReleaseTemporary(texture);
    ScopedLogCapture log;
    m_Pool.ReleaseTemporary(texture); // the second release
    // Releasing null is ignored without a message, so the one error logged belongs to the repeated
    // release.
    m_Pool.ReleaseTemporary(nullptr);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Attempting to release RenderTexture that were not gotten as a temp buffer");
    EXPECT_EQ(log.Entries()[0].instanceID, texture->GetInstanceID());
    // The repeated release must not add a second free entry, or the same texture could be lent to
    // two users at once.
    EXPECT_EQ(m_Pool.GetFreeCount(), 1u);
}

TEST_F(TempRenderTexturePoolTest, ScriptTemporariesAreCreatedOnUseAndReusedDiscarded)
{
    RenderTextureSpec script = Spec(32, 32);
    script.flags = kScriptRequested;
    RenderTexture* texture = Get(script);
    ASSERT_NE(texture, nullptr);
    // A script temporary comes back without surfaces, unlike the plain request in the first test.
    // The user's Create call makes them.
    EXPECT_FALSE(texture->IsCreated());
    ASSERT_TRUE(texture->Create());
    m_Pool.ReleaseTemporary(texture);

    // Clearing the recorded calls limits the counts below to what this one reuse does.
    m_Device.ClearCalls();
    EXPECT_EQ(Get(script), texture);
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_DiscardContents), 2u); // colour and depth
    EXPECT_EQ(texture->GetSettings().m_WrapMode, 1);
    m_Pool.ReleaseTemporary(texture);

    m_Device.ClearCalls();
    // A plain request may take the texture a script used before. Nothing is discarded this time,
    // and the script flag is removed to suit the new request.
    EXPECT_EQ(Get(Spec(32, 32)), texture);
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_DiscardContents), 0u);
    EXPECT_EQ(texture->GetSpec().flags & kScriptRequested, 0u);
}

TEST_F(TempRenderTexturePoolTest, SRGBStaysOnlyInLinearSpaceOutsideHDR)
{
    struct Case
    {
        int colorSpace;
        int32_t format;
        bool kept;
    };
    // Colour space 0 drops the flag, 1 keeps it for format 0, and 1 with format 9 drops it again.
    for (const Case c : {Case{0, 0, false}, Case{1, 0, true}, Case{1, 9, false}})
    {
        s_PoolColorSpace = c.colorSpace;
        RenderTextureSpec spec = Spec(4, 4);
        spec.colorFormat = c.format;
        spec.flags = kSRGB;
        RenderTexture* texture = m_Pool.GetTemporary(spec);
        // The result is read from the caller's spec, which GetTemporary has changed in place.
        EXPECT_EQ((spec.flags & kSRGB) != 0, c.kept) << c.colorSpace << " " << c.format;
        m_Pool.ReleaseTemporary(texture);
    }
}

TEST_F(TempRenderTexturePoolTest, DestroyAllEndsLentAndFreeTextures)
{
    // This texture stays lent, so the next request of the same size has to create a second one.
    // That leaves one lent and one free when the pool is emptied.
    const InstanceID lent = Get(Spec(8, 8))->GetInstanceID();
    RenderTexture* released = Get(Spec(8, 8));
    const InstanceID free = released->GetInstanceID();
    m_Pool.ReleaseTemporary(released);
    // TearDown calls DestroyAll once more, so it also has to work on a pool that is already empty.
    m_Pool.DestroyAll();
    EXPECT_EQ(FindInstanceIDInMemory(lent), nullptr);
    EXPECT_EQ(FindInstanceIDInMemory(free), nullptr);
    EXPECT_EQ(m_Pool.GetLentCount() + m_Pool.GetFreeCount(), 0u);
}
} // namespace

namespace
{
// The current camera as the camera module reports it.
class PoolCameras final : public IRenderTargetCameraService
{
public:
    bool CurrentCamera(RenderTargetCameraInfo&) override { return false; }
    // The size is written even when the result is false, so a pool that ignored the result would
    // go on with 1024 x 768 and the test without a camera would fail.
    bool CurrentCameraPixelSize(int32_t& width, int32_t& height) override
    {
        width = 1024;
        height = 768;
        return m_HasCamera;
    }
    bool BackBufferViewport(int32_t&, int32_t&, int32_t&, int32_t&) override { return false; }
    void ForgetRenderTexture(int32_t) override {}
    // Lets a test take the camera away while the service itself stays registered.
    bool m_HasCamera = true;
};

TEST_F(TempRenderTexturePoolTest, AutomaticSizesComeFromTheRenderingCamera)
{
    PoolCameras cameras;
    // Declared after cameras and so destroyed before it, which means the service object outlives
    // its registration.
    ScopedOwnerService<IRenderTargetCameraService> scoped(RenderTargetCameraServiceSlot(), &cameras);
    struct Case
    {
        int32_t width, height, expectedWidth, expectedHeight;
    };
    // Both sides are replaced once either is automatic.
    const Case cases[] = {{-2, -2, 512, 384}, {0, 64, 1024, 768}, {100, 0, 1024, 768}, {-4, 0, 256, 768}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        RenderTextureSpec spec = Spec(c.width, c.height);
        RenderTexture* texture = m_Pool.GetTemporary(spec);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(c.expectedWidth, texture->GetSpec().width);
        EXPECT_EQ(c.expectedHeight, texture->GetSpec().height);
        // The resolved size is also written back to the caller's spec, so the caller learns what
        // it was given.
        EXPECT_EQ(c.expectedWidth, spec.width);
        EXPECT_EQ(c.expectedHeight, spec.height);
    }
}

TEST_F(TempRenderTexturePoolTest, AutomaticSizesWithoutACameraOrForACubeAreRefusedSilently)
{
    PoolCameras cameras;
    ScopedOwnerService<IRenderTargetCameraService> scoped(RenderTargetCameraServiceSlot(), &cameras);
    ScopedLogCapture log;
    // The camera is still available here, so it is the cube dimension that makes the automatic
    // size fail.
    RenderTextureSpec cube = Spec(0, 0);
    cube.dimension = kTexDimCube;
    EXPECT_EQ(m_Pool.GetTemporary(cube), nullptr);
    cameras.m_HasCamera = false;
    RenderTextureSpec automatic = Spec(-2, -2);
    EXPECT_EQ(m_Pool.GetTemporary(automatic), nullptr);
    // Checks all log entries and not just errors, so a warning would fail the test too.
    EXPECT_TRUE(log.Entries().empty());
    EXPECT_EQ(m_Pool.GetCreatedCount(), 0);
}
} // namespace
