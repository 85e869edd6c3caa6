/*
 * Tests the chain of effects a camera runs on its image, then the blits that draw quads through a
 * material. In the chain tests a record pairs a component with a function pointer, and that
 * function logs the source and destination IDs it receives, so the log shows order, hand-over and
 * skipped effects. The blit tests swap in a render texture service that counts quads, and one also
 * swaps the graphics device to read the property sheet of each pass. Logs and counters are static,
 * since plain function pointers and nested fakes have no fixture to write to.
 */
#include "Runtime/camera/ImageEffects.h"

#include <optional>

#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"

namespace
{
class ImageEffectsTest : public CameraFixture
{
protected:
    // Puts a recorder on the camera's object and appends its record to m_Records, but does not add
    // the effect to the camera. Each test calls AddImageEffect itself, so it can use an order
    // other than that of the components.
    CameraMessageRecorder& Effect(Camera& camera, const char* name, bool toLDR = false)
    {
        auto* recorder = NewTestObject<CameraMessageRecorder>();
        recorder->m_Name = name;
        ObjectOf(camera).AddComponentInternal(recorder);
        ImageEffectRecord record;
        record.component = recorder;
        record.invoke = &Invoke;
        // Marks the effect as one whose output is LDR; the temporaries requested after it should
        // then drop the HDR format.
        record.transformsToLDR = toLDR ? 1 : 0;
        m_Records.push_back(record);
        return *recorder;
    }
    // Logs "name:source->destination", for example "a:5->9". The static cast holds only because
    // Effect pairs this function with CameraMessageRecorder components.
    static void Invoke(Velto::Component& component, int32_t source, int32_t destination)
    {
        CameraMessageRecorder::Log().push_back(static_cast<CameraMessageRecorder&>(component).m_Name + ":" +
                                               std::to_string(source) + "->" + std::to_string(destination));
    }
    std::vector<ImageEffectRecord> m_Records;
};

// Adds the second effect first and then once more. The list must still hold two entries and run
// them in the order the components sit on the object, not the order of the calls.
TEST_F(ImageEffectsTest, EffectsRunInComponentOrderWithoutDuplicates)
{
    Camera& camera = NewCamera("camera");
    Effect(camera, "first");
    Effect(camera, "second");
    AddImageEffect(camera, m_Records[1]);
    AddImageEffect(camera, m_Records[0]);
    AddImageEffect(camera, m_Records[1]);
    ASSERT_EQ(camera.GetRenderLoop().finalImageEffects.size(), 2u);
    RunImageEffects(camera, 0, 0, camera.GetRenderLoop().finalImageEffects);
    const std::vector<std::string>& log = CameraMessageRecorder::Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].substr(0, 6), "first:");
    // The first effect's destination has to be the second one's source. If the first logs
    // "first:0->9", the second must log "second:9->0", where the last 0 is the destination given
    // to RunImageEffects.
    EXPECT_EQ(log[1], "second:" + log[0].substr(log[0].find("->") + 2) + "->0");
    RemoveImageEffect(camera, m_Records[0]);
    EXPECT_EQ(camera.GetRenderLoop().finalImageEffects.size(), 1u);
}

TEST_F(ImageEffectsTest, TemporariesAfterAnLDREffectUseTheLDRFormat)
{
    Settings().m_TierSettings[GetGraphicsCaps().activeTier].useHDR = true;
    // The index matches the format 2 given to the source texture below, so the chain may ask for
    // temporaries in that format.
    GetGraphicsCaps().renderTextureFormatSupported[2] = true;
    Camera& camera = NewCamera("camera");
    Effect(camera, "a");
    Effect(camera, "b", true);
    Effect(camera, "c");
    Effect(camera, "d");
    for (const ImageEffectRecord& record : m_Records)
        AddImageEffect(camera, record);
    const int32_t source = AddRenderTexture(100, 50, 2);
    RunImageEffects(camera, source, 0, camera.GetRenderLoop().finalImageEffects);
    std::vector<int32_t> formats;
    for (const RenderTextureDesc& desc : CameraTestTextures().requests)
        formats.push_back(desc.colorFormat);
    // Four effects need three temporaries, because the last one writes to the destination. The one
    // between a and b keeps the source's format 2; b turns the image to LDR, so those from b to c
    // and from c to d are asked for in format 7.
    EXPECT_EQ(formats, (std::vector<int32_t>{2, 7, 7}));
    EXPECT_EQ(CameraMessageRecorder::Log().size(), 4u);
}

TEST_F(ImageEffectsTest, MissingTemporaryReachesTheEffectAsNullWithAWarning)
{
    Camera& camera = NewCamera("camera");
    Effect(camera, "a");
    Effect(camera, "b");
    for (const ImageEffectRecord& record : m_Records)
        AddImageEffect(camera, record);
    // The fake service now hands out no temporaries. Two effects need just one between them, which
    // is why exactly one warning is expected below.
    CameraTestTextures().refuse = true;
    ScopedLogCapture log;
    RunImageEffects(camera, AddRenderTexture(100, 50), 0, camera.GetRenderLoop().finalImageEffects);
    ASSERT_FALSE(CameraMessageRecorder::Log().empty());
    // The first effect is still called, with 0 as its destination in place of the refused
    // temporary. The warning has to contain the camera's name.
    EXPECT_NE(CameraMessageRecorder::Log()[0].find("->0"), std::string::npos);
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_NE(log.Warnings()[0].find("camera"), std::string::npos);
}

// An effect may destroy a later effect's component. The chain names its
// components by instance ID taken before it runs, so the destroyed one is
// skipped, never called through its stale record. The invoke below only
// compares addresses, so it reads nothing of a freed component.
struct DestroyingChain
{
    // Both pointers are set before the chain runs and serve as identities to compare with. The
    // victim's is dereferenced once, by the destroyer, while that component is still alive.
    static inline Velto::Component* s_Destroyer = nullptr;
    static inline Velto::Component* s_Victim = nullptr;
    static inline std::vector<std::string> s_Calls;
    static void Invoke(Velto::Component& component, int32_t, int32_t)
    {
        if (&component == s_Destroyer)
        {
            s_Calls.push_back("destroyer");
            Velto::Component* victim = s_Victim;
            GameObject* gameObject = victim->GetGameObject();
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
                if (gameObject->GetComponentAtIndex(i) == victim)
                {
                    // The component leaves its game object before it is destroyed, so the object
                    // keeps no pointer to freed memory. The loop has to stop here because the
                    // removal changes the list it walks.
                    gameObject->RemoveComponentAtIndex(i);
                    break;
                }
            DestroyObject(victim);
        }
        else
            s_Calls.push_back(&component == s_Victim ? "victim" : "other");
    }
};

// Runs the chain with the victim in the middle and then at the end. With three effects the third
// must still run after the gap; with two, nothing is left to call once the destroyer returns.
TEST_F(ImageEffectsTest, AnEffectDestroyedByAnEarlierOneIsSkipped)
{
    for (const bool victimLast : {false, true})
    {
        SCOPED_TRACE(victimLast ? "victim last" : "victim in the middle");
        Camera& camera = NewCamera(victimLast ? "last" : "middle");
        // The call list is static and would otherwise carry the first round's entries into the
        // second.
        DestroyingChain::s_Calls.clear();
        std::vector<ImageEffectRecord> records;
        for (int i = 0; i < (victimLast ? 2 : 3); ++i)
        {
            auto* recorder = NewTestObject<CameraMessageRecorder>();
            ObjectOf(camera).AddComponentInternal(recorder);
            ImageEffectRecord record;
            record.component = recorder;
            record.invoke = &DestroyingChain::Invoke;
            records.push_back(record);
            AddImageEffect(camera, record);
        }
        DestroyingChain::s_Destroyer = records[0].component;
        DestroyingChain::s_Victim = records[1].component;
        RunImageEffects(camera, AddRenderTexture(64, 64), 0, camera.GetRenderLoop().finalImageEffects);
        const std::vector<std::string> expected =
            victimLast ? std::vector<std::string>{"destroyer"} : std::vector<std::string>{"destroyer", "other"};
        EXPECT_EQ(DestroyingChain::s_Calls, expected);
        // The camera's own list still names the destroyed component; its
        // owner takes it out (a script component does so when it stops).
        RemoveImageEffect(camera, records[1]);
    }
}

// ---- Blit ----

class BlitTest : public RuntimeShaderTest
{
protected:
    // Counts the full-screen quads; no render texture resolves.
    struct QuadRecorder final : FakeCameraRenderTextures
    {
        void DrawFullScreenQuad(GfxDevice&, uint32_t, const Rectf&, bool) override { ++s_Quads; }
    };
    // Declared before m_Installed, which holds its address. Members are destroyed in reverse
    // order, so the service is uninstalled while the recorder still exists.
    QuadRecorder m_Quads;
    std::optional<ScopedOwnerService<ICameraRenderTextureService>> m_Installed;

    void SetUp() override
    {
        RuntimeShaderTest::SetUp();
        // Installed after the base set-up and reset before the base tear-down, so the replacement
        // sits wholly inside the base fixture's lifetime.
        m_Installed.emplace(CameraRenderTextureServiceSlot(), &m_Quads);
        s_Quads = 0;
    }
    void TearDown() override
    {
        m_Installed.reset();
        RuntimeShaderTest::TearDown();
    }
    Material* ThreePassMaterial()
    {
        Shader* shader =
            NewShader(Form("Test/ThreePasses", {MakeSubShader({MakePass(""), MakePass(""), MakePass("")})}));
        Material* material = Material::CreateWithShader(shader, 0);
        // The name is part of the error text that the test of an invalid pass number compares.
        material->SetName("Three");
        m_Objects.push_back(material);
        return material;
    }
    // Static so that QuadRecorder, which has no pointer to the enclosing fixture, can count into
    // it. SetUp puts it back to zero, or the count would run on from one test to the next.
    static int s_Quads;
};
int BlitTest::s_Quads = 0;

TEST_F(BlitTest, AllPassesDrawOneQuadEach)
{
    Material* material = ThreePassMaterial();
    // Pass -1 stands for the whole shader, so three passes give three quads.
    EXPECT_TRUE(Graphics::Blit(0, 0, 0, *material, -1, 0, -1, Vector2f(1, 1), Vector2f(0, 0)));
    EXPECT_EQ(s_Quads, 3);
}

// Keeps what "_MainTex" holds in each sheet handed to the device.
class SheetRecordingDevice final : public ShaderTestDevice
{
public:
    // Appends one entry to each of the three lists per call, so an index means the same draw in
    // all of them. A missing "_MainTex" is kept as -1 and a missing scale-offset as four zeros,
    // which differ from the identity 1, 1, 0, 0. The sheet then goes on to the base device.
    void SetShaderPropertiesCopied(const ShaderPropertySheet& sheet) override
    {
        static const FastPropertyName kMainTex("_MainTex");
        const int32_t offset = sheet.FindTextureValueOffset(kMainTex);
        float scaleOffset[4] = {0, 0, 0, 0};
        if (offset >= 0)
            sheet.GetTextureAuxiliary(offset, "_ST", scaleOffset);
        m_MainTex.push_back(offset >= 0 ? sheet.GetTextureValue(offset).textureID : -1);
        m_ScaleOffset.push_back(std::vector<float>(scaleOffset, scaleOffset + 4));
        static const FastPropertyName kDepthST("_LastCameraDepthNormalsTexture_ST");
        float depth[4] = {0, 0, 0, 0};
        const int32_t index = sheet.FindProperty(kDepthST, kShaderPropVector);
        if (index >= 0)
            sheet.GetVector(index, depth);
        m_DepthScaleOffset.push_back(std::vector<float>(depth, depth + 4));
        ShaderTestDevice::SetShaderPropertiesCopied(sheet);
    }
    std::vector<int32_t> m_MainTex;
    std::vector<std::vector<float>> m_ScaleOffset;
    std::vector<std::vector<float>> m_DepthScaleOffset;
};

TEST_F(BlitTest, EveryPassDrawsWithTheSourceAsMainTexture)
{
    auto* source = NewTestObject<Texture2D>();
    ASSERT_TRUE(source->InitTexture(8, 8, 4, 0, 1, 1));
    m_Objects.push_back(source);
    Material* material = ThreePassMaterial();
    SheetRecordingDevice device;
    SetCurrentGfxDevice(&device);
    // Bit 1 asks for the source; a material without "_MainTex" binds it only
    // when asked.
    EXPECT_TRUE(Graphics::Blit(source->GetInstanceID(), 0, 0, *material, -1, 2, -1, Vector2f(0.5f, 2.0f),
                               Vector2f(0.25f, 0.0f)));
    EXPECT_TRUE(Graphics::Blit(source->GetInstanceID(), 0, 0, *material, 0, 0, -1, Vector2f(1, 1), Vector2f(0, 0)));
    // The recording device is a local, so the fixture's own device is made current again before
    // the test can return.
    SetCurrentGfxDevice(&m_Device);
    const int32_t id = static_cast<int32_t>(source->GetStoredTextureID());
    ASSERT_NE(id, 0);
    // Entries 0 to 2 come from the first blit, which draws three passes and asks for the source.
    // Entry 3 is the second blit, pass 0 only and without the source bit, so nothing is bound
    // although a source ID was passed.
    EXPECT_EQ(device.m_MainTex, (std::vector<int32_t>{id, id, id, -1}));
    EXPECT_EQ(device.m_ScaleOffset[0], (std::vector<float>{0.5f, 2.0f, 0.25f, 0.0f}));
    // The camera depth textures' scale-offsets follow, with or without the source.
    EXPECT_EQ(device.m_DepthScaleOffset[0], (std::vector<float>{0.5f, 2.0f, 0.25f, 0.0f}));
    EXPECT_EQ(device.m_DepthScaleOffset[3], (std::vector<float>{1.0f, 1.0f, 0.0f, 0.0f}));
    EXPECT_EQ(s_Quads, 4);
}

TEST_F(BlitTest, PassOutsideTheShaderLogsAndDrawsNothing)
{
    Material* material = ThreePassMaterial();
    ScopedLogCapture log;
    // A shader with three passes takes 0 to 2, so 3 is the first number past the end.
    EXPECT_FALSE(Graphics::Blit(0, 0, 0, *material, 3, 0, -1, Vector2f(1, 1), Vector2f(0, 0)));
    EXPECT_EQ(s_Quads, 0);
    EXPECT_EQ(log.Count("Invalid pass number (3) for Graphics.Blit (Material \"Three\" with 3 passes)"), 1u);

    const char* message = nullptr;
    // A null material is reported through the message pointer and a false result.
    EXPECT_FALSE(InternalBlitMaterial(0, 0, nullptr, 0, false, &message));
    ASSERT_NE(message, nullptr);
    EXPECT_STREQ(message, "material is null");
}

TEST_F(BlitTest, BuiltinShaderMaterialNeedsTheMinimumPassCount)
{
    Shader* shader = NewShader(Form("Test/OnePass", {MakeSubShader({MakePass("")})}));
    BuiltinShaderSettings setting;
    setting.m_Shader = PPtr<Shader>(shader);
    Material* slot = nullptr;
    ScopedLogCapture log;
    // One pass is fewer than the two asked for: the call returns null, logs the reason and leaves
    // the slot empty, so the next call with a lower minimum starts from the same state.
    EXPECT_EQ(GetBuiltinShaderMaterial(setting, slot, 2), nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(log.Count("This custom render path shader needs to have at least 2 passes."), 1u);
    Material* made = GetBuiltinShaderMaterial(setting, slot, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetShader(), shader);
    m_Objects.push_back(made);
}
} // namespace
