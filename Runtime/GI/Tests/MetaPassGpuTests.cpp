// The meta pass on llvmpipe: quads placed by their real-time light-map UVs
// drawn with their materials' Meta passes, captured, dilated within their
// charts and halved; and a GI system's albedo rendered by the running GI
// module from the content shaders' own Meta pass.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GITextureViewer.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/GIDataWriter.h"
#include "Runtime/GI/GIDebugViews.h"
#include "Runtime/GI/GIInputs.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GI/MetaPass.h"
#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/MemoryFileSystem.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/lighting/Tests/LightingGpuShaders.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ScreenManager.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

namespace
{
const TestClassRegistration s_MetaPassGpuClasses(
    []
    {
        RenderTexture::RegisterClass();
        LightProbes::RegisterClass();
        LightmapSettings::RegisterClass();
    });

Hash128 HashOf(uint64_t first)
{
    Hash128 hash;
    hash.hash1 = first;
    return hash;
}

// A Meta pass placing each vertex at its real-time light-map UV and writing
// one colour whatever it is asked for.
std::string SolidMetaGlsl(const std::array<float, 3>& colour)
{
    return "#ifdef VERTEX\n"
           "in vec4 _glesMultiTexCoord2;\n"
           "uniform highp vec4 velto_DynamicLightmapST;\n"
           "uniform highp mat4 velto_MatrixVP;\n"
           "void main() { gl_Position = velto_MatrixVP * vec4(_glesMultiTexCoord2.xy * velto_DynamicLightmapST.xy + "
           "velto_DynamicLightmapST.zw, 0.0, 1.0); }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "precision mediump float;\n"
           "out vec4 fragColour;\n"
           "void main() { fragColour = vec4(" +
           std::to_string(colour[0]) + ", " + std::to_string(colour[1]) + ", " + std::to_string(colour[2]) +
           ", 1.0); }\n"
           "#endif\n";
}

// The debug views' solid colour, and a texture sampled at the quad's UVs.
const char* const kGIDebugSolidGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * _glesVertex); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform vec4 _Color;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = _Color; }\n"
    "#endif\n";
const char* const kGIDebugSampleGlsl =
    "#ifdef VERTEX\n"
    "in vec4 _glesVertex;\n"
    "in vec4 _glesMultiTexCoord0;\n"
    "uniform highp mat4 velto_ObjectToWorld;\n"
    "uniform highp mat4 velto_MatrixVP;\n"
    "out vec2 uv;\n"
    "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * _glesVertex); uv = _glesMultiTexCoord0.xy; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "uniform sampler2D _MainTex;\n"
    "in vec2 uv;\n"
    "out vec4 fragColour;\n"
    "void main() { fragColour = texture(_MainTex, uv); }\n"
    "#endif\n";

class MetaPassGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        CreateRenderTextureSurfaceMap();
        CreateTempRenderTexturePool();
        InstallTextureImageServices();
        m_Gles.Device()->StoreBackBufferSurfaces(m_Gles.Color(), m_Gles.Depth());
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kScriptMapperSlot, m_Mapper);
        EnsureTransformTestEnvironment();
        m_CreatedScreen = ScreenManagerInstance() == nullptr;
        if (m_CreatedScreen)
            CreateScreenManager();
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyTransformObject(*it);
        m_Objects.clear();
        SetManagerInTable(kScriptMapperSlot, nullptr);
        DestroyObject(m_Mapper);
        if (m_CreatedScreen)
            ReleaseScreenManager();
        SetGfxImageServices(GfxImageServices());
        DestroyTempRenderTexturePool();
        DestroyRenderTextureSurfaceMap();
        GpuSceneFixture::TearDown();
    }
    Shader* ShaderWithPasses(const char* name, const std::vector<std::pair<std::string, const char*>>& passes)
    {
        ShaderAssetDescription description;
        description.name = name;
        for (const auto& [glsl, lightMode] : passes)
        {
            SerializedPass& pass = AddTestPass(description, glsl.c_str());
            if (lightMode != nullptr)
                pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern(lightMode);
        }
        return ReadTestShader(description, m_Assets);
    }
    void AddNamedShader(const char* name, const char* glsl, std::pair<const char*, int32_t> property)
    {
        ShaderAssetDescription description;
        description.name = name;
        SerializedProperty& stored = description.shader.m_PropInfo.m_Props.emplace_back();
        stored.m_Name = stored.m_Description = property.first;
        stored.m_Type = property.second;
        AddTestPass(description, glsl);
        m_Mapper->AddShader(ReadTestShader(description, m_Assets), name);
    }
    Material* MaterialOf(Shader* shader, uint32_t lightmapFlags = 4)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        m_Assets.insert(m_Assets.begin(), material);
        material->m_LightmapFlags = lightmapFlags;
        return material;
    }
    // The unit quad with its real-time light-map UVs over the unit square.
    MeshRenderer& AddQuad(Material* material, ColorRGBA32 colour = ColorRGBA32{255, 255, 255, 255})
    {
        Mesh* mesh = ColouredQuad(colour);
        const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
        mesh->SetUV(2, uv, 2, 4);
        GameObject* quad = NewTransformObject("quad");
        m_Objects.push_back(quad);
        auto* filter = NewTestObject<MeshFilter>();
        filter->m_Mesh = mesh;
        quad->AddComponentInternal(filter);
        auto* renderer = NewTestObject<MeshRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        quad->AddComponentInternal(renderer);
        filter->AssignToRenderer();
        return *renderer;
    }
    static MetaPassRenderer Entry(int32_t instanceID, const Vector4f& st)
    {
        MetaPassRenderer entry;
        entry.rendererInstanceID = instanceID;
        entry.lightmapST = st;
        return entry;
    }
    static std::array<int, 4> At(const std::vector<uint8_t>& texels, int32_t width, int32_t x, int32_t y)
    {
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 4;
        return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
    }
    void ExpectNoGLError() { EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR)); }

    ScriptMapper* m_Mapper = nullptr;
    std::vector<GameObject*> m_Objects;
    bool m_CreatedScreen = false;
};
} // namespace

TEST_F(MetaPassGpuTest, ACaptureGivesTheMetaPassColourAtEveryTexelAndLeavesTheDeviceAsItWas)
{
    Material* material = MaterialOf(ShaderWithPasses("Test/Meta", {{SolidMetaGlsl({0.2f, 0.6f, 1.0f}), "Meta"}}));
    MeshRenderer& quad = AddQuad(material);
    GfxDevice& device = *m_Gles.Device();
    Matrix4x4f world, view, projection;
    world.MakeTranslation(Vector3f(1, 2, 3));
    view.MakeTranslation(Vector3f(0, 0, -5));
    projection.MakePerspective(60.0f, 1.0f, 0.3f, 100.0f);
    device.StoreViewTransform(view);
    device.SetWorldMatrixAndType(world, 0);
    device.StoreProjection(projection);
    device.SetSRGBWrite(false);
    const bool sRGBBefore = device.GetSRGBWrite();

    ImageBuffer image(8, 8, TextureFormat::ARGB32);
    // The test context opens a frame; the first capture runs outside one.
    const bool openedByContext = device.IsInsideFrame();
    if (openedByContext)
        device.EndFrame();
    EXPECT_EQ(CaptureMetaPass(true, &quad, kMetaPassAlbedo, image, false), 1);
    ExpectNoGLError();
    // ARGB bytes: alpha first.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            const uint8_t* texel = image.GetRowPtr(y) + x * 4;
            ASSERT_EQ((std::array<int, 4>{texel[0], texel[1], texel[2], texel[3]}),
                      (std::array<int, 4>{255, 51, 153, 255}))
                << "texel " << x << ", " << y;
        }
    // The capture began and ended its own frame and put everything back.
    EXPECT_FALSE(device.IsInsideFrame());
    EXPECT_EQ(device.GetSRGBWrite(), sRGBBefore);
    EXPECT_EQ(RenderTexture::GetActive(), nullptr);
    for (int32_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ(device.GetWorldMatrix().m_Data[i], world.m_Data[i]);
        EXPECT_EQ(device.GetViewMatrix().m_Data[i], view.m_Data[i]);
        EXPECT_EQ(device.GetProjectionMatrix().m_Data[i], projection.m_Data[i]);
    }
    // Inside a frame the frame stays open.
    device.BeginFrame();
    EXPECT_EQ(CaptureMetaPass(true, &quad, kMetaPassAlbedo, image, false), 1);
    EXPECT_TRUE(device.IsInsideFrame());
    if (!openedByContext)
        device.EndFrame();
    ExpectNoGLError();
}

TEST_F(MetaPassGpuTest, MaterialsWithoutAMetaPassUseTheDefaultMaterialsAndEmissionDrawsOnlyEmissiveMaterials)
{
    // The default material is the "Standard" shader's: here one whose Meta
    // pass writes blue.
    Shader* standard = ShaderWithPasses(
        "Standard", {{SolidColourGlsl({0, 0, 0}), nullptr}, {SolidMetaGlsl({0.0f, 0.0f, 1.0f}), "Meta"}});
    m_Mapper->AddShader(standard, "Standard");
    Material::ForgetBuiltinMaterials();
    Shader* red = ShaderWithPasses(
        "Test/RedMeta", {{SolidColourGlsl({0, 0, 0}), nullptr}, {SolidMetaGlsl({1.0f, 0.0f, 0.0f}), "Meta"}});
    Shader* plain = ShaderWithPasses("Test/Plain", {{SolidColourGlsl({0, 1, 0}), nullptr}});
    MeshRenderer& own = AddQuad(MaterialOf(red, 1));
    MeshRenderer& fallback = AddQuad(MaterialOf(plain));
    MeshRenderer& emissiveBlack = AddQuad(MaterialOf(red, 5));
    // One quad a texel of a 5 × 1 strip; the fourth entry names a game
    // object (not a mesh renderer), the fifth nothing loaded.
    MetaPassRendererList list;
    list.PushBack(Entry(own.GetInstanceID(), Vector4f(0.2f, 1, 0.0f, 0)));
    list.PushBack(Entry(fallback.GetInstanceID(), Vector4f(0.2f, 1, 0.2f, 0)));
    list.PushBack(Entry(emissiveBlack.GetInstanceID(), Vector4f(0.2f, 1, 0.4f, 0)));
    list.PushBack(Entry(own.GetGameObject()->GetInstanceID(), Vector4f(0.2f, 1, 0.6f, 0)));
    list.PushBack(Entry(987654, Vector4f(0.2f, 1, 0.8f, 0)));

    ScopedLogCapture log;
    std::vector<uint8_t> albedo(5 * 4, 7);
    ASSERT_TRUE(RenderGIAlbedo(5, 1, list, albedo.data(), 0, 0, kMetaPassAlbedo, false, nullptr));
    ExpectNoGLError();
    EXPECT_EQ(At(albedo, 5, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(At(albedo, 5, 1, 0), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(At(albedo, 5, 2, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(At(albedo, 5, 3, 0)[3], 0);
    EXPECT_EQ(At(albedo, 5, 4, 0)[3], 0);

    // Real-time emission draws the material whose flags mark it emissive
    // (1), not the one whose emission is black (5) nor the default one (4).
    std::vector<uint8_t> emission(5 * 4, 7);
    ASSERT_TRUE(RenderGIEmission(5, 1, list, emission.data(), 0, 0, kMetaPassRealtimeEmission, false, nullptr));
    EXPECT_EQ(At(emission, 5, 0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(At(emission, 5, 1, 0)[3], 0);
    EXPECT_EQ(At(emission, 5, 2, 0)[3], 0);
    // Skipped entries are skipped without a word.
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_TRUE(log.Warnings().empty());
    EXPECT_EQ(log.ConsoleText().find("GI:"), std::string::npos);
    Material::ForgetBuiltinMaterials();
}

// The running GI module renders a system of two renderers, the left one red
// and the right one green (the content "unlit-colour" shader and its Meta
// pass), over the fixture's two charts: the left and right halves of a 4 × 4
// albedo. Each quad leaves a gap at its chart's border in the 8 × 8 render;
// dilation fills it from the same chart only, so both halves come out in
// their own colour, fully covered.
TEST_F(MetaPassGpuTest, ASystemsAlbedoReadsEachRenderersColourInItsChart)
{
    AllocationManagerInstance().EnsureMainThreadAllocators();
    if (FileSystemInstance() == nullptr)
        CreateFileSystemRoot();
    MemoryFileSystem files{"gi:"};
    ASSERT_TRUE(FileSystemInstance()->Mount(&files));
    auto* settings = NewTestObject<LightmapSettings>();
    SetManagerInTable(kLightmapSettingsSlot, settings);
    const Hash128 radiosity = HashOf(0x11);
    const Hash128 input = HashOf(0x1111);
    const core::string folder = "gi:/scene";
    ASSERT_TRUE(WriteGIFixtureSystem(folder, radiosity, input));

    ShaderAssetDescription unlit;
    ASSERT_TRUE(MakeContentShaderAsset("unlit-colour", unlit));
    Shader* shader = ReadTestShader(unlit, m_Assets);
    Material* redMaterial = MaterialOf(shader);
    redMaterial->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 0, 0, 1));
    Material* greenMaterial = MaterialOf(shader);
    greenMaterial->SetColor(FastPropertyName("_Color"), ColorRGBAf(0, 1, 0, 1));
    MeshRenderer& left = AddQuad(redMaterial);
    MeshRenderer& right = AddQuad(greenMaterial);

    EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    EnlightenSystemInformation system;
    system.rendererIndex = 0;
    system.rendererSize = 2;
    system.inputSystemHash = input;
    system.radiositySystemHash = radiosity;
    mapping.m_Systems.PushBack(system);
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = kGIFixtureOutputSize;
    atlas.atlasHash = HashOf(0xA71A5);
    mapping.m_SystemAtlases.PushBack(atlas);
    // Red covers render columns 0-2 (one short of its chart's border at 4),
    // green columns 4-7.
    EnlightenRendererInformation renderers[2];
    renderers[0].renderer = left.GetInstanceID();
    renderers[0].dynamicLightmapSTInSystem = Vector4f(0.375f, 1, 0, 0);
    renderers[1].renderer = right.GetInstanceID();
    renderers[1].dynamicLightmapSTInSystem = Vector4f(0.5f, 1, 0.5f, 0);
    for (EnlightenRendererInformation& record : renderers)
        mapping.m_Renderers.PushBack(record);
    mapping.RebuildRendererLookup();

    InstallEnlightenModule();
    EnlightenRuntimeManager* runtime = GetEnlightenRuntime();
    ASSERT_NE(runtime, nullptr);
    const Enlighten::UpdateManagerOptions immediate{true, false};
    runtime->SetUpdateManagerOptions(immediate);
    runtime->UpdateFromSceneMapping(folder);
    ScopedLogCapture log;
    runtime->Update();
    ExpectNoGLError();
    EXPECT_EQ(runtime->GetAlbedoUpdateCount(), 1u);
    RadiosityData* data = runtime->GetDataStore().FindRadiosityData(radiosity);
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->albedoTextureData, nullptr);
    for (int32_t y = 0; y < kGIFixtureOutputSize; ++y)
        for (int32_t x = 0; x < kGIFixtureOutputSize; ++x)
        {
            const uint8_t* texel = data->albedoTextureData + (y * kGIFixtureOutputSize + x) * 4;
            SCOPED_TRACE("texel " + std::to_string(x) + ", " + std::to_string(y));
            // Red or green as bright as the Meta pass writes (0.97 at most),
            // nothing of the other, every texel covered.
            EXPECT_GE(texel[x < 2 ? 0 : 1], 240);
            EXPECT_EQ(texel[x < 2 ? 1 : 0], 0);
            EXPECT_EQ(texel[2], 0);
            EXPECT_EQ(texel[3], 255);
        }
    EXPECT_TRUE(log.Errors().empty());

    // The GI texture viewer shows that albedo over a camera's image: pointed
    // at the left renderer with kind 1, a frame of the camera registry draws
    // the 4 × 4 albedo fitted to the 64 × 64 screen at (5, 5), left half red,
    // right half green.
    AddNamedShader("Unlit/Color", kGIDebugSolidGlsl, {"_Color", kSerializedPropertyColor});
    AddNamedShader("Hidden/GIDebug/TextureUV", kGIDebugSampleGlsl, {"_MainTex", kSerializedPropertyTexture});
    GITextureViewer* viewer = GetGITextureViewer();
    ASSERT_NE(viewer, nullptr);
    viewer->renderer = left.GetInstanceID();
    viewer->kind = kGIAlbedoTexture;
    std::memcpy(viewer->systemGuid.bytes, &input, sizeof(viewer->systemGuid.bytes));
    RegisterCameraServices();
    OrthographicCamera(5.0f, ColorRGBAf(0, 0, 0, 1));
    const std::vector<uint8_t> frame = RenderFrame();
    ASSERT_NE(viewer->texture, nullptr);
    EXPECT_GE(Texel(frame, 12, 20)[0], 240);
    EXPECT_EQ(Texel(frame, 12, 20)[1], 0);
    EXPECT_GE(Texel(frame, 50, 20)[1], 240);
    EXPECT_EQ(Texel(frame, 50, 20)[0], 0);
    // Outside the overlay the camera's own image.
    EXPECT_EQ(Texel(frame, 62, 62), (std::array<int, 4>{0, 0, 0, 255}));
    UnregisterCameraServices();
    ForgetGIDebugMaterials();

    UninstallEnlightenModule();
    SetManagerInTable(kLightmapSettingsSlot, nullptr);
    DestroyObject(settings);
    FileSystemInstance()->Unmount(&files);
}
