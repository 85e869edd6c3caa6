// Shaders and materials drawn through the OpenGL ES device on Mesa: passes
// applied by materials, keyword variants, render state from material
// properties and the error shader standing in for a program the driver
// refuses; a named grab pass sampled by a later pass. 64 x 64 targets read
// back; ctest label "gpu".
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/GrabPasses.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/SerializedShader.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

namespace
{
// The lambda is handed over during static initialisation, before any test body runs, so the tests
// can produce objects of these five classes through their class info.
const TestClassRegistration s_RegisterShadersGpuClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        RenderTexture::RegisterClass();
        Shader::RegisterClass();
        Material::RegisterClass();
    });

using ShadersGpuPixel = std::array<uint8_t, 4>;

// _Color x _MainTex at the first texture coordinate; with SHOW_BLUE the
// variant draws plain blue instead.
const char* const kShadersGpuTintedText = R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
in vec4 _glesMultiTexCoord0;
out vec2 uv;
void main() { gl_Position = _glesVertex; uv = _glesMultiTexCoord0.xy; }
#endif
#ifdef FRAGMENT
#version 300 es
uniform vec4 _Color;
uniform sampler2D _MainTex;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = _Color * texture(_MainTex, uv); }
#endif
)";
// Reads neither a texture coordinate nor a material property, so a flat blue result shows that
// this variant was the one drawn.
const char* const kShadersGpuBlueText = R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
#version 300 es
out vec4 fragColor;
void main() { fragColor = vec4(0.0, 0.0, 1.0, 1.0); }
#endif
)";
// Gives a colour that differs from the blue clear. It serves as the error shader's output and as
// the source image of the grab test.
const char* const kShadersGpuMagentaText = R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
#version 300 es
out vec4 fragColor;
void main() { fragColor = vec4(1.0, 0.0, 1.0, 1.0); }
#endif
)";
// Compiles nowhere: the fragment stage reads an undeclared name.
const char* const kShadersGpuBrokenText = R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
void main() { gl_Position = _glesVertex; }
#endif
#ifdef FRAGMENT
#version 300 es
out vec4 fragColor;
void main() { fragColor = undeclaredColour; }
#endif
)";

// Wraps one combined text as a stored variant. Without keywords the set stays empty, which makes
// it the variant that plain requests and fallbacks land on.
SerializedSubProgram ShadersGpuVariant(const char* text, const std::vector<const char*>& keywords = {})
{
    SerializedSubProgram variant;
    variant.m_GpuProgramType = 4; // GLSL ES 3
    // The code is sized to strlen, so the terminating zero is not part of the stored program.
    variant.m_ProgramCode.Resize(std::strlen(text));
    std::memcpy(variant.m_ProgramCode.begin(), text, std::strlen(text));
    // Interning happens inside the test body, after SetUp has brought the registries up.
    for (const char* keyword : keywords)
        variant.m_KeywordSet.Set(ShaderKeywordRegistry::Intern(keyword));
    return variant;
}

// One pass whose vertex and fragment stages carry the same combined texts;
// culling off, depth test always, no depth writes.
SerializedPass ShadersGpuPass(const std::vector<SerializedSubProgram>& variants)
{
    SerializedPass pass;
    pass.m_Type = kSerializedPassNormal;
    // One bit per stage; both stages filled below have to be marked here.
    pass.m_ProgramMask = (1u << kShaderStageVertex) | (1u << kShaderStageFragment);
    pass.m_Programs[kShaderStageVertex].m_SubPrograms = variants;
    pass.m_Programs[kShaderStageFragment].m_SubPrograms = variants;
    // With culling off, the winding of the triangle strips drawn by the fixtures does not matter.
    pass.m_State.culling.val = 0.0f;
    // 8 lets every fragment pass, whatever depth SetUp's clear left behind. The state test binds a
    // property name to this field and so overrides the value.
    pass.m_State.zTest.val = 8.0f;
    pass.m_State.zWrite.val = 0.0f;
    return pass;
}

// File-level because the builtin lookup is a plain function without a context argument. A non-null
// value also tells TearDown that the default runtime has to be released.
Shader* s_ShadersGpuErrorShader = nullptr;
// Answers for the error shader's asset name alone; every other builtin name gets null.
Shader* ShadersGpuBuiltinShaders(const char* name)
{
    return std::strcmp(name, "Internal-ErrorShader.shader") == 0 ? s_ShadersGpuErrorShader : nullptr;
}

// Gives each test its own context, device and 64 x 64 target, with helpers that make shaders,
// materials and textures, draw a quad and read pixels back. What the helpers make is recorded in
// m_Objects, whose order decides the order of destruction.
class ShadersGpuTest : public testing::Test
{
protected:
    // Allocators and the object model come first, since everything later creates objects; the pass
    // context and the target follow once the device is current. A fatal failure here makes
    // googletest skip the test body, but TearDown still runs.
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        EnsureObjectModelForTests();
        ResetShaderRegistriesForTests();
        InstallTextureImageServices();
        device = gles.CreateDevice();
        ASSERT_NE(device, nullptr);
        SetCurrentGfxDevice(device);
        CreateGlobalPassApplyContext();
        Shader::ClearPendingFixups();
        ASSERT_TRUE(gles.CreateTarget(64, 64, true));
        // Blue and depth 0.5 are the background the tests reckon with: a pixel nobody drew reads
        // blue, and a quad behind 0.5 can fail a depth test.
        device->Clear(7, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 0.5f, 0);
    }
    // Objects go while the device still exists, then the pass context, and the device last.
    void TearDown() override
    {
        // The error shader's runtime outlives the shader; its programs must
        // go with this test's device.
        if (s_ShadersGpuErrorShader != nullptr)
            Shader::ReleaseDefaultRuntime();
        // Materials before the shaders they reference.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyObject(*it);
        m_Objects.clear();
        Material::ForgetBuiltinMaterials();
        Shader::ClearPendingFixups();
        // The lookup is taken out before the pointer it returns is nulled.
        SetBuiltinShaderLookup(nullptr);
        s_ShadersGpuErrorShader = nullptr;
        DestroyGlobalPassApplyContext();
        // The device came from gles, so it is not deleted here; only the pointer is dropped.
        gles.Destroy();
        device = nullptr;
        SetGfxImageServices(GfxImageServices());
        ResetGraphicsCaps();
        TextureIDRegistry::Clear();
    }

    // Makes a shader with one subshader and one pass by filling its parsed form directly instead
    // of reading an asset. The form must be complete before EnsureParsed() at the end, because
    // callers ask for support and draw right after it.
    Shader* NewShader(const char* name, const SerializedPass& pass, const std::vector<SerializedProperty>& props = {})
    {
        auto* shader = static_cast<Shader*>(
            Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Recorded at once, so that TearDown destroys the shader even if a later step of the test
        // fails.
        m_Objects.push_back(shader);
        SerializedShader& form = *shader->GetParsedForm();
        form.m_Name = name;
        SerializedSubShader sub;
        sub.m_Passes.push_back(pass);
        form.m_SubShaders.push_back(sub);
        form.m_PropInfo.m_Props = props;
        shader->SetBaked(true);
        shader->ForgetDefaultRuntime();
        shader->EnsureParsed();
        return shader;
    }
    // The shader is already in m_Objects when its material is appended, so the reverse walk in
    // TearDown meets the material first.
    Material* NewMaterial(Shader* shader)
    {
        Material* material = Material::CreateWithShader(shader, 0);
        m_Objects.push_back(material);
        return material;
    }
    // Two texels: magenta on the left, cyan on the right, point sampled.
    Texture2D* TwoTexelTexture()
    {
        auto* texture = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        // Put at the front, because a texture may be made after the material that uses it. With
        // {texture, shader, material} the reverse walk destroys the material first and the texture
        // last.
        m_Objects.insert(m_Objects.begin(), texture);
        texture->Reset();
        EXPECT_TRUE(texture->InitTexture(2, 1, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
        // Point sampling keeps the texels unmixed. Pixel x = 8 has u = 8.5 / 64 = 0.13 and reads
        // pure magenta; x = 56 has u = 0.88 and reads pure cyan.
        texture->GetSettings().m_FilterMode = 0;
        texture->SetPixel(0, 0, 0, ColorRGBAf(1.0f, 0.0f, 1.0f, 1.0f));
        texture->SetPixel(0, 1, 0, ColorRGBAf(0.0f, 1.0f, 1.0f, 1.0f));
        texture->Apply(false, false);
        // The filter mode was written straight into the settings, so they are applied once more
        // after the upload.
        texture->ApplySettings();
        return texture;
    }
    // Applies the material's first pass and covers the target with a quad at
    // depth z (clip space), texture coordinates 0..1 left to right.
    void DrawQuad(Material* material, float z = 0.0f)
    {
        // ApplyPass sets state and programs and returns the vertex channels the pass needs, which
        // ImmediateBegin takes; the order cannot be swapped.
        const uint32_t channels = material->ApplyPass(0, *GetGlobalPassApplyContext());
        device->ImmediateBegin(kPrimitiveTriangleStrip, static_cast<int32_t>(channels));
        // Strip order: left bottom, left top, right bottom, right top, giving two triangles that
        // share a diagonal.
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (const auto& corner : corners)
        {
            // The coordinate is set before the vertex it belongs to. Clip -1 becomes 0 and clip 1
            // becomes 1.
            device->ImmediateTexCoordAll((corner[0] + 1.0f) * 0.5f, (corner[1] + 1.0f) * 0.5f, 0.0f);
            device->ImmediateVertex(corner[0], corner[1], z);
        }
        device->ImmediateEnd();
    }
    ShadersGpuPixel Pixel(int32_t x, int32_t y)
    {
        // Starts as zeros, so a failed read yields transparent black, which no test expects.
        // EXPECT is used because a fatal assertion cannot stand in a function that returns a
        // value.
        ShadersGpuPixel rgba{};
        EXPECT_TRUE(device->ReadPixels(x, y, 1, 1, rgba.data()));
        return rgba;
    }
    // Colours pass all four numbers; floats pass only x and leave the rest at zero.
    static SerializedProperty Property(const char* name, int32_t type, float x, float y = 0, float z = 0, float w = 0)
    {
        SerializedProperty property;
        property.m_Name = name;
        property.m_Type = type;
        property.m_DefValue[0] = x;
        property.m_DefValue[1] = y;
        property.m_DefValue[2] = z;
        property.m_DefValue[3] = w;
        return property;
    }

    GlesTestContext gles;
    GfxDeviceGLES* device = nullptr;
    // Destroyed from back to front: users are appended after what they use, and textures are
    // inserted at the front.
    std::vector<Object*> m_Objects;
};

// Equal to SetUp's clear colour as well as to the blue variant's output, so a test that expects a
// blue draw has to clear to another colour first.
constexpr ShadersGpuPixel kShadersGpuBlue{0, 0, 255, 255};

TEST_F(ShadersGpuTest, MaterialPassDrawsColorTimesMainTexAndKeywordsSwitchTheVariant)
{
    // Only _Color is declared as a property; _MainTex reaches the sampler through the material
    // alone.
    Shader* shader = NewShader("Tinted",
                               ShadersGpuPass({ShadersGpuVariant(kShadersGpuTintedText),
                                               ShadersGpuVariant(kShadersGpuBlueText, {"SHOW_BLUE"})}),
                               {Property("_Color", kSerializedPropertyColor, 1, 1, 1, 1)});
    ASSERT_TRUE(shader->IsSupported());
    Material* material = NewMaterial(shader);
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f));
    material->SetTexture(FastPropertyName("_MainTex"), TwoTexelTexture());

    DrawQuad(material);
    // Yellow times magenta is (1, 0, 0) on the left, and yellow times cyan is (0, 1, 0) on the
    // right.
    EXPECT_EQ(Pixel(8, 8), (ShadersGpuPixel{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(56, 40), (ShadersGpuPixel{0, 255, 0, 255}));

    // A colour set after the first draw reaches the program the next time.
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.0f, 1.0f, 1.0f, 1.0f));
    DrawQuad(material);
    // Cyan times magenta leaves blue, and cyan times cyan stays cyan. The left pixel was red
    // before, so this blue is not the old clear.
    EXPECT_EQ(Pixel(8, 8), (ShadersGpuPixel{0, 0, 255, 255}));
    EXPECT_EQ(Pixel(56, 40), (ShadersGpuPixel{0, 255, 255, 255}));

    material->EnableKeyword("SHOW_BLUE");
    // The left half is already blue from the last draw; black makes sure that the blue checked
    // next comes from the variant.
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    DrawQuad(material);
    EXPECT_EQ(Pixel(8, 8), kShadersGpuBlue);
    EXPECT_EQ(Pixel(56, 40), kShadersGpuBlue);
    // GL keeps an error flag until it is read, so one look at the end also catches an error raised
    // by an earlier draw.
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Red at half alpha over the blue clear, the blend factors and the depth test
// taken from material properties.
struct ShadersGpuStateCase
{
    // Becomes the suffix of the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    float srcBlend, dstBlend, zTest;
    ShadersGpuPixel expected;
};
// Mixing gives red 1 x 0.5 = 128 and blue 1 x (1 - 0.5) = 128. Alpha is expected as the source's
// own 0.5, 128, and not the 191 that the colour factors would give (0.5 x 0.5 + 1 x 0.5). In the
// last case 0.8 <= 0.5 fails and the clear remains.
const ShadersGpuStateCase kShadersGpuStateCases[] = {
    {"BlendOneZeroReplaces", 1, 0, 8, {255, 0, 0, 128}},
    {"BlendSrcAlphaOneMinusSrcAlphaMixes", 5, 10, 8, {128, 0, 128, 128}},
    {"ZTestLessEqualHidesTheFarQuad", 1, 0, 4, kShadersGpuBlue},
};
class ShadersGpuStateTest : public ShadersGpuTest, public testing::WithParamInterface<ShadersGpuStateCase>
{
};

TEST_P(ShadersGpuStateTest, PropertiesSetTheStateOfTheDraw)
{
    SerializedPass pass = ShadersGpuPass({ShadersGpuVariant(kShadersGpuTintedText)});
    // Naming a property makes the state come from the material. zTest still holds the value 8 from
    // ShadersGpuPass, so the hidden quad of the last case shows that the property wins.
    pass.m_State.rtBlend[0].srcBlend.name = FastPropertyName("_SrcBlend");
    pass.m_State.rtBlend[0].destBlend.name = FastPropertyName("_DstBlend");
    pass.m_State.zTest.name = FastPropertyName("_ZTest");
    // The defaults equal the first case; the other two pass only if the material's own values
    // reach the device. _Color is never set on the material and comes from its default here.
    Shader* shader = NewShader("Stated", pass,
                               {Property("_Color", kSerializedPropertyColor, 1, 0, 0, 0.5f),
                                Property("_SrcBlend", kSerializedPropertyFloat, 1),
                                Property("_DstBlend", kSerializedPropertyFloat, 0),
                                Property("_ZTest", kSerializedPropertyFloat, 8)});
    Material* material = NewMaterial(shader);
    // A single white texel leaves _Color unchanged by the multiplication in the fragment stage.
    auto* white = static_cast<Texture2D*>(
        Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.insert(m_Objects.begin(), white);
    white->Reset();
    ASSERT_TRUE(white->InitTexture(1, 1, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
    white->SetPixel(0, 0, 0, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    white->Apply(false, false);
    material->SetTexture(FastPropertyName("_MainTex"), white);
    const ShadersGpuStateCase& c = GetParam();
    material->SetFloat(FastPropertyName("_SrcBlend"), c.srcBlend);
    material->SetFloat(FastPropertyName("_DstBlend"), c.dstBlend);
    material->SetFloat(FastPropertyName("_ZTest"), c.zTest);
    // Depth 0.8 in window space, behind the cleared 0.5.
    DrawQuad(material, 0.6f);
    const ShadersGpuPixel pixel = Pixel(32, 32);
    // 0.5 x 255 is 127.5, which may be stored as 127 or 128, hence the tolerance of one.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(pixel[i], c.expected[i], 1) << i;
}
INSTANTIATE_TEST_SUITE_P(Shaders, ShadersGpuStateTest, testing::ValuesIn(kShadersGpuStateCases),
                         [](const auto& suiteInfo) { return std::string(suiteInfo.param.name); });

TEST_F(ShadersGpuTest, ProgramsTheDriverRefusesDrawTheErrorShader)
{
    // The error shader has to exist and be reachable through the lookup before a shader fails to
    // load, since the failing one borrows its runtime.
    s_ShadersGpuErrorShader = NewShader("Hidden/Error", ShadersGpuPass({ShadersGpuVariant(kShadersGpuMagentaText)}));
    SetBuiltinShaderLookup(&ShadersGpuBuiltinShaders);
    ASSERT_EQ(Shader::GetErrorShader(), s_ShadersGpuErrorShader);
    constexpr ShadersGpuPixel kMagenta{255, 0, 255, 255};

    // Refused at load: the shader stands on the default runtime at once.
    Shader* broken = NewShader("Broken", ShadersGpuPass({ShadersGpuVariant(kShadersGpuBrokenText)}));
    // Its only variant does not compile, so nothing is left to fall back on within the shader.
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_EQ(broken->GetRuntime(), Shader::GetDefaultRuntime());
    DrawQuad(NewMaterial(broken));
    EXPECT_EQ(Pixel(32, 32), kMagenta);

    // A best variant refused at first use: the request falls to the next
    // best at once, and after the fix-up still draws with it.
    Shader* late = NewShader("Late", ShadersGpuPass({ShadersGpuVariant(kShadersGpuBlueText),
                                                     ShadersGpuVariant(kShadersGpuBrokenText, {"LATE"})}));
    // Loading succeeds because the variant without keywords compiles; the broken one is not tried
    // until a draw asks for it.
    ASSERT_TRUE(late->IsSupported());
    Material* material = NewMaterial(late);
    // Makes the broken variant the best match for the next draw.
    material->EnableKeyword("LATE");
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    DrawQuad(material);
    EXPECT_EQ(Pixel(32, 32), kShadersGpuBlue);
    // Handles what the refused variant left pending. The shader must stay supported, as one of its
    // variants still works.
    Shader::ProcessPendingFixups();
    EXPECT_TRUE(late->IsSupported());
    // Wipes the first blue result, so that the second draw has to produce its own.
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    DrawQuad(material);
    EXPECT_EQ(Pixel(32, 32), kShadersGpuBlue);
}

// The shipped "Standard" shader with _Color red and no _MainTex: the texture
// property falls back to its default "white", which only the builtin texture
// set binds; without it the draw samples nothing and comes out black.
TEST_F(ShadersGpuTest, StandardMaterialWithoutMainTexDrawsItsColour)
{
    // Stays null if no asset carries the name, which the assertion after the loop reports.
    Shader* standard = nullptr;
    for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
    {
        if (asset.description.name != "Standard")
            continue;
        dynamic_array<uint8_t> data;
        // The description is written to bytes and read back through Transfer, so the shader
        // arrives by the loading path and not through a hand-filled form.
        ASSERT_TRUE(WriteShaderAsset(asset.description, data));
        standard = static_cast<Shader*>(
            Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(standard);
        ASSERT_TRUE(
            ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { standard->Transfer(transfer); }));
        standard->EnsureParsed();
    }
    ASSERT_NE(standard, nullptr);
    ASSERT_TRUE(standard->IsSupported());
    Material* material = NewMaterial(standard);
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // DrawQuad sends clip-space corners, so view and projection must be identity for the quad to
    // cover the target.
    Matrix4x4f identity;
    identity.MakeIdentity();
    device->StoreProjection(identity);
    device->StoreViewTransform(identity);
    device->UpdateViewProjectionMatrices();

    DrawQuad(material);
    // The target was blue, so black shows that the quad was drawn and only the texture was
    // lacking.
    EXPECT_EQ(Pixel(32, 32), (ShadersGpuPixel{0, 0, 0, 255}));

    ASSERT_TRUE(BuiltinTextureSet::Create());
    // Back to blue, so that red can be mistaken neither for the clear nor for the black draw.
    device->Clear(1, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    DrawQuad(material);
    EXPECT_EQ(Pixel(8, 8), (ShadersGpuPixel{255, 0, 0, 255}));
    EXPECT_EQ(Pixel(32, 32), (ShadersGpuPixel{255, 0, 0, 255}));
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // The checks above do not end the test when they fail, so the set is destroyed even if the
    // colours are wrong.
    BuiltinTextureSet::Destroy();
}

// The shipped and the content shaders, read as the player reads them on an
// ES 3 device and on an ES 2 one (the other language version of the same
// texts): every variant of every pass makes a program the driver accepts.
TEST_F(ShadersGpuTest, EveryBuiltinAndContentShaderProgramCompilesInBothLanguageVersions)
{
    for (int32_t renderer : {kGfxRendererOpenGLES3x, kGfxRendererOpenGLES20})
    {
        // The shipped shaders and the ones content generates.
        std::vector<ShaderAssetDescription> descriptions = MakeContentShaderAssets();
        // Built anew for each renderer, since the descriptions are moved out of the temporary
        // list.
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
            descriptions.push_back(std::move(asset.description));
        for (ShaderAssetDescription& description : descriptions)
        {
            SCOPED_TRACE(std::string(description.name.c_str()) + " on renderer " + std::to_string(renderer));
            dynamic_array<uint8_t> data;
            ASSERT_TRUE(WriteShaderAsset(description, data));
            auto* shader = static_cast<Shader*>(
                Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Objects.push_back(shader);
            // An ES 2 device lists only the ES 2 program kind.
            const GraphicsCapsGLES savedCaps = GetGraphicsCaps().gles;
            if (renderer == kGfxRendererOpenGLES20)
            {
                // Caps and renderer are switched before the asset is read, because loading picks
                // the programs by them.
                GetGraphicsCaps().gles.programKinds[0] = 5;
                GetGraphicsCaps().gles.programKindCount = 1;
            }
            device->SetRenderer(renderer);
            const bool read =
                ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); });
            ASSERT_TRUE(read);
            // Loading takes the programs of the device's language version.
            shader->EnsureParsed();
            ASSERT_TRUE(shader->IsSupported());
            size_t passes = 0;
            size_t compiled = 0;
            for (ShaderLab::RuntimeSubShader* subShader : shader->GetRuntime()->m_SubShaders)
            {
                for (ShaderLab::RuntimePass* pass : subShader->m_Passes)
                {
                    ++passes;
                    for (int32_t stage : {kShaderStageVertex, kShaderStageFragment})
                    {
                        ShaderLab::Program* program = pass->m_State.GetProgram(stage);
                        ASSERT_NE(program, nullptr);
                        // Without this a program with no variants would pass the loop below
                        // unnoticed.
                        ASSERT_GT(program->GetVariantCount(), 0);
                        for (int32_t i = 0; i < program->GetVariantCount(); ++i)
                        {
                            ShaderLab::SubProgram* variant = program->GetVariant(i);
                            // 5 is the ES 2 kind and 4 the ES 3 kind; a match shows that loading
                            // took the texts of the right language version.
                            EXPECT_EQ(variant->GetGpuProgramType(), renderer == kGfxRendererOpenGLES20 ? 5 : 4);
                            // Programs are otherwise made when a draw first needs them, so each
                            // variant is forced to compile here.
                            variant->EnsureGpuProgram();
                            ASSERT_NE(variant->GetGpuProgram(), nullptr);
                            EXPECT_TRUE(variant->GetGpuProgram()->IsSupported());
                            ++compiled;
                        }
                    }
                }
            }
            // Restored before the next description, which saves the caps afresh and would
            // otherwise save the reduced list.
            device->SetRenderer(kGfxRendererOpenGLES3x);
            GetGraphicsCaps().gles = savedCaps;
            EXPECT_EQ(passes, description.passes.size());
            // A vertex and a fragment program per keyword variant of each pass.
            size_t variants = 0;
            // A pass that lists no variants still has one program per stage. Two passes listing 0
            // and 4 variants count as 1 + 4 = 5, so 10 compiled programs are expected.
            for (const ShaderAssetPassSource& source : description.passes)
                variants += std::max<size_t>(1, source.variants.size());
            EXPECT_EQ(compiled, 2 * variants);
        }
    }
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
// Samples the texture "_Behind" mirrored left to right.
const char* const kShadersGpuMirrorBehindText = R"(
#ifdef VERTEX
#version 300 es
in vec4 _glesVertex;
in vec4 _glesMultiTexCoord0;
out vec2 uv;
void main() { gl_Position = _glesVertex; uv = _glesMultiTexCoord0.xy; }
#endif
#ifdef FRAGMENT
#version 300 es
uniform sampler2D _Behind;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture(_Behind, vec2(1.0 - uv.x, uv.y)); }
#endif
)";

// The whole 64 x 64 target is the rendering camera's rectangle.
class ShadersGpuGrabCameras final : public IRenderTargetCameraService
{
public:
    // Reports a current camera with fixed numbers that must match the target made in SetUp.
    bool CurrentCamera(RenderTargetCameraInfo& info) override
    {
        info.x = 0;
        info.y = 0;
        info.width = 64;
        info.height = 64;
        info.colorFormat = 0;
        return true;
    }
    bool CurrentCameraPixelSize(int32_t& width, int32_t& height) override
    {
        width = height = 64;
        return true;
    }
    // Returns false and leaves the outputs untouched: there is no back-buffer viewport to report.
    bool BackBufferViewport(int32_t&, int32_t&, int32_t&, int32_t&) override { return false; }
    void ForgetRenderTexture(int32_t) override {}
};

// Adds the render texture map and the temporary texture pool that grabbing needs.
class ShadersGpuGrabTest : public ShadersGpuTest
{
protected:
    void SetUp() override
    {
        ShadersGpuTest::SetUp();
        CreateRenderTextureSurfaceMap();
        CreateTempRenderTexturePool();
    }
    void TearDown() override
    {
        // Grab textures are on loan from the pool, so they go back before it is destroyed.
        ReleaseGrabTextures();
        DestroyTempRenderTexturePool();
        ShadersGpuTest::TearDown();
        DestroyRenderTextureSurfaceMap();
    }
    // Applies the pass and covers the rectangle [x0, x1] x [-1, 1] (clip
    // space), texture coordinates 0..1 over it.
    void DrawPass(Material* material, int32_t pass, float x0 = -1.0f, float x1 = 1.0f)
    {
        const uint32_t channels = material->ApplyPass(pass, *GetGlobalPassApplyContext());
        device->ImmediateBegin(kPrimitiveTriangleStrip, static_cast<int32_t>(channels));
        const float corners[4][2] = {{x0, -1}, {x0, 1}, {x1, -1}, {x1, 1}};
        for (const auto& corner : corners)
        {
            // Scales by the rectangle's width, so x0 and x1 must differ. From -1 to 0 the
            // coordinate still runs over the full 0..1.
            device->ImmediateTexCoordAll((corner[0] - x0) / (x1 - x0), (corner[1] + 1.0f) * 0.5f, 0.0f);
            device->ImmediateVertex(corner[0], corner[1], 0.0f);
        }
        device->ImmediateEnd();
    }

    // Declared before the scoped service that holds its address; members are destroyed in reverse,
    // so the slot is released while this object still exists.
    ShadersGpuGrabCameras m_Cameras;
    ScopedOwnerService<IRenderTargetCameraService> m_ScopedCameras{RenderTargetCameraServiceSlot(), &m_Cameras};
};

TEST_F(ShadersGpuGrabTest, ANamedGrabIsSampledByALaterPass)
{
    Material* magenta = NewMaterial(NewShader("Magenta", ShadersGpuPass({ShadersGpuVariant(kShadersGpuMagentaText)})));
    // Pass 0 grabs the target as "_Behind"; pass 1 draws it mirrored.
    auto* shader =
        static_cast<Shader*>(Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(shader);
    // Filled by hand because NewShader makes a single pass and this shader needs two, the grab
    // ahead of the pass that samples it.
    SerializedShader& form = *shader->GetParsedForm();
    form.m_Name = "Mirror";
    SerializedSubShader sub;
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    grab.m_TextureName = "_Behind";
    sub.m_Passes.push_back(grab);
    sub.m_Passes.push_back(ShadersGpuPass({ShadersGpuVariant(kShadersGpuMirrorBehindText)}));
    form.m_SubShaders.push_back(sub);
    shader->SetBaked(true);
    shader->ForgetDefaultRuntime();
    shader->EnsureParsed();
    ASSERT_TRUE(shader->IsSupported());
    Material* mirror = NewMaterial(shader);

    // Magenta on the left half of the blue clear, then the grab and the
    // mirrored draw over everything: the halves swap.
    DrawPass(magenta, 0, -1.0f, 0.0f);
    // Confirms the starting image; without it a wrong first draw would look like a failed mirror.
    ASSERT_EQ(Pixel(8, 32), (ShadersGpuPixel{255, 0, 255, 255}));
    DrawPass(mirror, 0);
    DrawPass(mirror, 1);
    // Pixel 8 has u = 0.13 and samples 0.87, the blue right half; pixel 56 has u = 0.88 and
    // samples 0.12, the magenta left half.
    EXPECT_EQ(Pixel(8, 32), kShadersGpuBlue);
    EXPECT_EQ(Pixel(56, 32), (ShadersGpuPixel{255, 0, 255, 255}));
    // The grabbed copy is still on loan after the draws; TearDown gives it back.
    EXPECT_EQ(GetTempRenderTexturePool()->GetLentCount(), 1u);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
} // namespace
