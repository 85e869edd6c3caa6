// Cube textures from cameras: the mip filter's draws (what a 1-pixel cube
// gets, and that mip-by-mip calls leave A as one call does), the textures
// RenderToCubemap refuses, and the camera it leaves as it found it.
#include "Runtime/camera/RenderToCubemap.h"

#include <cmath>
#include <map>

#include "Runtime/camera/Tests/RenderLoopTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Cubemap.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/shaders/ScriptMapper.h"

namespace
{
const TestClassRegistration s_CubemapTestClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        Cubemap::RegisterClass();
        RenderTexture::RegisterClass();
    });

// What each face of each mip of the two cubes holds, as the draws that made
// it: a draw reads the source's mips around its level.
class CubeContents
{
public:
    // Counts the mips down to one pixel: width 8 gives 8, 4, 2, 1, so four. Contents start as "A0"
    // to "A3" for cube 0 and "B0" to "B3" for cube 1, which makes a read of a mip that was not yet
    // written visible in the text.
    explicit CubeContents(int32_t width)
        : m_Mips(0)
    {
        while ((width >> m_Mips) >= 1)
            ++m_Mips;
        for (int32_t cube = 0; cube < 2; ++cube)
            for (int32_t mip = 0; mip < m_Mips; ++mip)
                for (int32_t face = 0; face < 6; ++face)
                    m_Content[Key(cube, mip, face)] = std::string(cube == 0 ? "A" : "B") + std::to_string(mip);
    }
    // Draws are applied in plan order, and a draw reads whatever the earlier ones left behind. The
    // same draws in another order can therefore give other texts.
    void Apply(const CubeFilterPlan& plan)
    {
        for (const CubeFilterDraw& draw : plan.draws)
        {
            // A fractional level reads two neighbours: 1.5 reads mips 1 and 2. Past the end both
            // clamp to the smallest mip, so with four mips level 3.5 reads mip 3 alone.
            const int32_t low = std::clamp(static_cast<int32_t>(std::floor(draw.level)), 0, m_Mips - 1);
            const int32_t high = std::clamp(static_cast<int32_t>(std::ceil(draw.level)), 0, m_Mips - 1);
            std::string read = m_Content[Key(draw.source, low, draw.face)];
            std::string& out = m_Content[Key(draw.destination, draw.mip, draw.face)];
            // A copy of the same mip holds what its source holds.
            if (draw.material == 0 && low == high && low == draw.mip)
            {
                // Passing the text on unchanged keeps plain copies between the cubes neutral: two
                // plans may differ in how often they copy a mip across and still compare equal.
                out = read;
                continue;
            }
            if (high != low)
                read += "+" + m_Content[Key(draw.source, high, draw.face)];
            out =
                std::string(draw.material == 1 ? "blur" : "copy") + "@" + std::to_string(draw.level) + "(" + read + ")";
        }
    }
    // Leaves out cube B, the scratch cube, whose leftovers may differ between two equally good
    // plans.
    std::vector<std::string> CubeA() const
    {
        std::vector<std::string> out;
        for (int32_t mip = 0; mip < m_Mips; ++mip)
            for (int32_t face = 0; face < 6; ++face)
                out.push_back(m_Content.at(Key(0, mip, face)));
        return out;
    }

private:
    // Packs the three indices without overlap as long as the face stays below 8 and the mip below
    // 64: cube 1, mip 2, face 3 gives (64 + 2) * 8 + 3 = 531.
    static int32_t Key(int32_t cube, int32_t mip, int32_t face) { return (cube * 64 + mip) * 8 + face; }
    int32_t m_Mips;
    std::map<int32_t, std::string> m_Content;
};

// Passed as the last mip of the range, above any real mip number, so the range runs to the end of
// the chain.
constexpr uint32_t kAllMips = 0xFFFFFFFFu;

TEST(CubemapFilterPlanTest, AOnePixelCubeIsNeverBlurredAndNeverComplete)
{
    for (bool finalPass : {false, true})
    {
        // Face mask 63 has all six face bits set and the range starts at mip 1, but a width of 1
        // has just mip 0. Nothing is left to draw, and the result stays 0 even on the final pass.
        const CubeFilterPlan plan = PlanCubemapFilterMips(1, false, 1, 63, 1, kAllMips, finalPass);
        EXPECT_TRUE(plan.draws.empty());
        EXPECT_EQ(plan.result, 0);
    }
}

TEST(CubemapFilterPlanTest, MipByMipCallsLeaveTheSameCubeAsOneCall)
{
    for (int32_t width : {8, 32})
    {
        for (uint32_t flags : {0u, 1u})
        {
            CubeContents whole(width);
            const CubeFilterPlan one = PlanCubemapFilterMips(width, false, flags, 63, 1, kAllMips, true);
            whole.Apply(one);
            EXPECT_EQ(one.result, 1);

            CubeContents sliced(width);
            int32_t mips = 0;
            while ((width >> mips) >= 1)
                ++mips;
            int32_t last = -1;
            for (int32_t i = 1; i < mips; ++i)
            {
                // First and last mip are both i, so a call handles one mip; for width 8 that means
                // three calls, for mips 1, 2 and 3. The final flag goes with the last of them, and
                // it is that call's result which must be 1.
                const CubeFilterPlan slice = PlanCubemapFilterMips(width, false, flags, 63, static_cast<uint32_t>(i),
                                                                   static_cast<uint32_t>(i), i == mips - 1);
                sliced.Apply(slice);
                last = slice.result;
            }
            EXPECT_EQ(last, 1) << "width " << width;
            EXPECT_EQ(sliced.CubeA(), whole.CubeA()) << "width " << width << " flags " << flags;
        }
    }
}

TEST(CubemapFilterPlanTest, OnlyTheMaskedFacesAreDrawn)
{
    const CubeFilterPlan plan = PlanCubemapFilterMips(16, false, 1, (1u << 2) | (1u << 4), 1, kAllMips, true);
    ASSERT_FALSE(plan.draws.empty());
    for (const CubeFilterDraw& draw : plan.draws)
        EXPECT_TRUE(draw.face == 2 || draw.face == 4) << draw.face;
    // Result 1 stands for a complete cube, so a partial mask yields 0 although the plan has draws
    // and this was the final pass.
    EXPECT_EQ(plan.result, 0) << "face 5 was not filtered";
}

class RenderToCubemapTest : public RenderLoopFixture
{
protected:
    void SetUp() override
    {
        RenderLoopFixture::SetUp();
        GetGraphicsCaps().cubemapRenderTexturesSupported = true;
    }
    // Textures made here belong to the fixture: TearDown destroys them, so a test must not do it
    // itself.
    template <typename T>
    T* Asset()
    {
        T* object = NewTestObject<T>();
        m_Textures.push_back(object);
        return object;
    }
    void TearDown() override
    {
        for (Object* texture : m_Textures)
            DestroyObject(texture);
        ForgetCubemapMaterials();
        if (m_Mapper != nullptr)
        {
            // The slot is emptied before the mapper is destroyed, so the manager table does not
            // point at a dead object.
            SetManagerInTable(kScriptMapperSlot, nullptr);
            DestroyObject(m_Mapper);
        }
        RenderLoopFixture::TearDown();
    }
    // Meant for one call per test, since TearDown destroys just the mapper in m_Mapper. Further
    // shaders are added to that mapper directly.
    void MapShaders(const std::vector<const char*>& names)
    {
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kScriptMapperSlot, m_Mapper);
        for (const char* name : names)
            m_Mapper->AddShader(NewShader(name, {{""}}), name);
    }
    RenderTexture* Cube(int32_t side)
    {
        auto* cube = Asset<RenderTexture>();
        cube->SetDimension(kTexDimCube);
        cube->SetWidth(side);
        cube->SetHeight(side);
        return cube;
    }
    ScriptMapper* m_Mapper = nullptr;
    std::vector<Object*> m_Textures;
};

TEST_F(RenderToCubemapTest, UnusableTexturesAreRefusedWithTheirMessage)
{
    Camera& camera = NewCamera("probe");
    auto* hidden = Asset<Cubemap>();
    hidden->SetIsReadable(false);
    auto* flat = Asset<RenderTexture>();
    struct Row
    {
        Texture* texture;
        const char* message;
        // Whether the log entry names the camera as its object; if not, its instance ID must be 0.
        bool withCamera;
    };
    const Row rows[] = {
        {hidden, "Unable to render to cubemap, make sure it's marked as'Readable'", false},
        {flat, "Render texture must be a cubemap", true},
        {nullptr, "A valid Cubemap texture or render texture must be provided", true},
    };
    for (const Row& row : rows)
    {
        // Opened anew for each row, so the count of one covers this refusal alone.
        ScopedLogCapture log;
        // Mask 63 asks for all six faces, so the refusal is down to the texture and not to an
        // empty request.
        EXPECT_FALSE(camera.RenderToCubemap(row.texture, 63, nullptr, nullptr));
        const std::vector<CapturedLogEntry> entries = log.Entries();
        ASSERT_EQ(entries.size(), 1u) << row.message;
        EXPECT_EQ(entries[0].message, row.message);
        EXPECT_EQ(entries[0].instanceID, row.withCamera ? camera.GetInstanceID() : 0);
    }
    EXPECT_TRUE(CameraTestTextures().requests.empty()) << "nothing was rendered";
}

TEST_F(RenderToCubemapTest, AnEmptyFaceMaskRendersNothingAndRestoresTheCamera)
{
    Camera& camera = NewCamera("probe");
    // The camera's own target is 32 wide and the cube 16, so the width checked below tells which
    // of the two sized the working texture.
    const int32_t target = AddRenderTexture(32, 16);
    camera.SetTargetTexture(target);
    camera.SetFov(45.0f);
    camera.SetAspect(2.0f);
    camera.SetRenderingPath(2);
    RenderTexture* cube = Cube(16);
    // An empty mask is not an error: the call still succeeds, and still takes and returns its
    // working texture.
    EXPECT_TRUE(camera.RenderToCubemap(cube, 0, nullptr, nullptr));
    EXPECT_EQ(camera.GetTargetTexture(), target);
    EXPECT_EQ(camera.GetFov(), 45.0f);
    EXPECT_EQ(camera.GetAspect(), 2.0f);
    // Restoring the number 2.0 is not enough: an aspect set by hand must also still count as set
    // by hand, and the view matrix must still follow the camera.
    EXPECT_FALSE(camera.IsImplicitAspect());
    EXPECT_EQ(camera.GetRenderingPath(), 2);
    EXPECT_TRUE(camera.IsImplicitWorldToCamera());
    ASSERT_EQ(CameraTestTextures().requests.size(), 1u);
    EXPECT_EQ(CameraTestTextures().requests[0].width, 16);
    EXPECT_EQ(CameraTestTextures().requests[0].depthFormat, 2);
    ASSERT_EQ(CameraTestTextures().released.size(), 1u) << "the working texture goes back to the pool";
}

// The steps build on each other: no shaders, copy alone, then copy and blur. Adding the blur after
// two failed calls also shows that a failure is not remembered. -1 means the filter could not run,
// 0 that it ran but left the cube incomplete.
TEST_F(RenderToCubemapTest, TheFilterNeedsBothShadersAndAOnePixelCubeIsNotComplete)
{
    RenderTexture* small = Cube(1);
    RenderTexture* scratch = Cube(1);
    EXPECT_EQ(CubemapFilterMips(small, scratch, 1, 63, 1, kAllMips, true), -1) << "no shaders";
    EXPECT_FALSE(CubemapBlend(small, small, scratch, 1.0f)) << "no blend shader";
    MapShaders({"Hidden/CubeCopy"});
    EXPECT_EQ(CubemapFilterMips(small, scratch, 1, 63, 1, kAllMips, true), -1) << "the blur is missing";
    m_Mapper->AddShader(NewShader("Hidden/CubeBlur", {{""}}), "Hidden/CubeBlur");
    EXPECT_EQ(CubemapFilterMips(small, scratch, 1, 63, 1, kAllMips, true), 0);
    // Both shaders are present by now, so the -1 comes from the null source.
    EXPECT_EQ(CubemapFilterMips(nullptr, scratch, 1, 63, 1, kAllMips, true), -1);
}

TEST_F(RenderToCubemapTest, ALegacyDeferredCameraRendersItsFacesForwardAndKeepsItsPath)
{
    // Switched on so that forward rendering in the faces cannot be put down to missing deferred
    // support.
    GetGraphicsCaps().deferredLightingSupported = true;
    Camera& camera = NewCamera("probe");
    camera.SetRenderingPath(2);
    auto* recorder = NewTestObject<CameraMessageRecorder>();
    recorder->m_Name = "probe";
    recorder->m_Camera = &camera;
    recorder->m_ActOn = "OnPreRender";
    // Static so that the action can reach it without capturing anything. It outlives the test
    // body, hence the clear before use.
    static std::vector<int32_t> s_Paths;
    s_Paths.clear();
    // Runs during the render of a face and asks for the path in effect there, which may differ
    // from the stored setting that GetRenderingPath returns.
    recorder->m_Action = [](CameraMessageRecorder& self)
    { s_Paths.push_back(self.m_Camera->CalculateRenderingPath()); };
    ObjectOf(camera).AddComponentInternal(recorder);
    // Bits 0 and 3 select two faces, so the recorder must have run exactly twice.
    EXPECT_TRUE(camera.RenderToCubemap(Cube(8), (1u << 0) | (1u << 3), nullptr, nullptr));
    EXPECT_EQ(s_Paths, (std::vector<int32_t>{1, 1})) << "two faces, each forward";
    EXPECT_EQ(camera.GetRenderingPath(), 2);
    EXPECT_TRUE(camera.IsImplicitWorldToCamera());
}

// Cube faces are seen from inside: every face is drawn mirrored, also after
// the render loops of an earlier face reset the inversion.
TEST_F(RenderToCubemapTest, EveryFaceIsDrawnMirroredAndTheMirrorIsLiftedAfter)
{
    Camera& camera = NewCamera("probe");
    camera.SetRenderingPath(1);
    auto* recorder = NewTestObject<CameraMessageRecorder>();
    recorder->m_Name = "probe";
    recorder->m_Camera = &camera;
    recorder->m_ActOn = "OnPreRender";
    static std::vector<bool> s_Mirrored;
    s_Mirrored.clear();
    recorder->m_Action = [](CameraMessageRecorder&)
    {
        const GfxDevice* device = CurrentGfxDevice();
        // The two flags cancel out when both are set, so a face is mirrored when they differ. The
        // test does not care which of them carries the mirror.
        s_Mirrored.push_back(device->GetInvertWinding() != device->GetUserBackfaceMode());
    };
    ObjectOf(camera).AddComponentInternal(recorder);
    EXPECT_TRUE(camera.RenderToCubemap(Cube(8), 63, nullptr, nullptr));
    EXPECT_EQ(s_Mirrored, std::vector<bool>(6, true));
    // Checked one by one, because a comparison of the two would also accept both being left on.
    EXPECT_FALSE(CurrentGfxDevice()->GetUserBackfaceMode());
    EXPECT_FALSE(CurrentGfxDevice()->GetInvertWinding());
}

// A face render publishes its own depth texture and gives it back to the
// pool; the depth texture published before the cube render is in place again.
TEST_F(RenderToCubemapTest, TheFacesLeaveTheGlobalDepthTextureAsTheyFoundIt)
{
    GetGraphicsCaps().renderTextureFormatSupported[1] = true;
    Camera& camera = NewCamera("probe");
    camera.SetRenderingPath(1);
    camera.SetDepthTextureMode(1);
    ShaderPropertySheet& global = *GetGlobalPassApplyContext()->globalSheet;
    const FastPropertyName name("_CameraDepthTexture");
    // 4242 is a marker for a depth texture published earlier; finding it again afterwards proves
    // the value was put back.
    global.SetTextureByID(name, 4242, 2, 0);
    EXPECT_TRUE(camera.RenderToCubemap(Cube(8), 1u, nullptr, nullptr));
    // Looked up after the render and not before, so a change in the sheet's layout cannot leave a
    // stale offset. A negative offset means the property is gone.
    const int32_t offset = global.FindTextureValueOffset(name);
    ASSERT_GE(offset, 0);
    EXPECT_EQ(global.GetTextureValue(offset).textureID, 4242);
    // Guards against an empty success: had no face taken a depth texture, 4242 would have survived
    // without being restored. The null check comes first because a std::string must not be built
    // from a null pointer.
    bool depthTextureTaken = false;
    for (const RenderTextureDesc& desc : CameraTestTextures().requests)
        depthTextureTaken |= desc.name != nullptr && std::string(desc.name) == "Camera DepthTexture";
    EXPECT_TRUE(depthTextureTaken) << "the face rendered its depth texture";
}

TEST_F(RenderToCubemapTest, TheCullingCallbackSeesEveryVisibleListAndMayEmptyIt)
{
    Camera& camera = NewCamera("probe");
    CullingSceneFake scene;
    scene.Add(Vector3f(0, 0, 5));
    scene.Add(Vector3f(1, 0, 6));
    SetCullingSceneFake(&scene);
    static int32_t s_Seen = 0;
    s_Seen = 0;
    // The address of keep goes to the callback as its data. It is a by-value parameter of this
    // lambda, so it lives until the return, and WaitForJobs comes before that.
    const auto cull = [&](bool withCallback, int32_t keep)
    {
        CameraCullingRequest request;
        request.camera = &camera;
        if (withCallback)
            request.cullingCallback = [](int32_t*, int32_t& count, void* data)
            {
                s_Seen += count;
                // The count is a reference, so writing it is how the callback shortens the list: 0
                // drops both renderers.
                count = *static_cast<int32_t*>(data);
            };
        request.cullingCallbackData = &keep;
        CameraCullingOutput output;
        camera.Cull(request, output);
        output.WaitForJobs();
        return output.GetVisibleCount();
    };
    // The baseline without a callback: both renderers are visible, and the 0 passed as keep has no
    // effect.
    EXPECT_EQ(cull(false, 0), 2u);
    EXPECT_EQ(cull(true, 0), 0u) << "the skybox-only refresh keeps no renderer";
    // Read before the next cull, which would add to the sum; the baseline run has no callback and
    // added nothing.
    EXPECT_EQ(s_Seen, 2) << "the callback saw both visible renderers";
    EXPECT_EQ(cull(true, 1000), 2u) << "a callback cannot make a list longer than it was";
    // The scene is a local, so it is unregistered before it goes out of scope.
    SetCullingSceneFake(nullptr);
}
} // namespace
