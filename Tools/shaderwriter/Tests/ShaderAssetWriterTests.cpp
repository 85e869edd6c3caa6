/*
 * Builds one small shader description, writes it with WriteShaderAsset and checks what a Shader
 * makes of the bytes. The first test reads the same data under two renderers and compares each
 * program entry with the source text and keyword sets it came from; the second checks the refusal
 * of a bad pass index. Both start by resetting the shader registries, which are shared by the
 * process, so the names interned by one test don't carry over to the next. ReadOn also swaps the
 * process-wide graphics device and has to put it back.
 */
#include "Tools/shaderwriter/ShaderAssetWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/GpuProgramBlob.h"
#include "Runtime/shaders/Tests/ShadersTestSupport.h"

namespace
{
const TestClassRegistration s_RegisterShaderForWriter(&Shader::RegisterClass);

// The vertex stage alone declares the attributes and the matrix, and the fragment stage alone
// declares the sampler. The channel and parameter counts checked in the first test follow from
// these declarations, so a change here has to be matched there.
const char* const kTowerGlsl = "#ifdef VERTEX\n"
                               "attribute vec4 _glesVertex;\n"
                               "attribute vec4 _glesMultiTexCoord0;\n"
                               "uniform mat4 velto_MatrixVP;\n"
                               "uniform highp vec4 _MainTex_ST;\n"
                               "void main() { gl_Position = velto_MatrixVP * _glesVertex; }\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "uniform sampler2D _MainTex;\n"
                               "uniform lowp vec4 _Color;\n"
                               "void main() { gl_FragColor = texture2D(_MainTex, vec2(0.0)) * _Color; }\n"
                               "#endif\n";

// Gives one subshader with a normal pass (index 0, three variants) and a UsePass entry (index 1).
// Of the known shaders, 20 is reached by the fallback and 22 by the use name, whose last part
// "BASE" is the pass; 24 is named by nothing and must stay out of the dependencies.
ShaderAssetDescription MakeTowerDescription()
{
    ShaderAssetDescription description;
    description.name = "Velto/Tower";
    SerializedShader& shader = description.shader;
    shader.m_FallbackName = "Velto/Diffuse";
    SerializedProperty color;
    color.m_Name = "_Color";
    shader.m_PropInfo.m_Props.push_back(color);
    SerializedSubShader& subShader = shader.m_SubShaders.emplace_back();
    subShader.m_Tags.tags[ShaderTagRegistry::Intern("RenderType")] = ShaderTagRegistry::Intern("Opaque");
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_State.m_Name = "FORWARD";
    pass.m_State.culling.val = 2.0f;
    pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern("ForwardBase");
    // Appending may move the passes, so the first pass is filled completely before this and its
    // reference isn't used afterwards.
    SerializedPass& usePass = subShader.m_Passes.emplace_back();
    usePass.m_Type = kSerializedPassUse;
    usePass.m_UseName = "Velto/Other/BASE";
    ShaderAssetPassSource source;
    source.glsl = kTowerGlsl;
    source.variants = {{}, {core::string("FOG_LINEAR")}, {core::string("FOG_LINEAR"), core::string("TOWER_GLOW")}};
    description.passes.push_back(source);
    description.knownShaders[core::string("Velto/Diffuse")] = PPtr<Shader>(20);
    description.knownShaders[core::string("Velto/Other")] = PPtr<Shader>(22);
    description.knownShaders[core::string("Velto/Unused")] = PPtr<Shader>(24);
    return description;
}

struct ShaderWriterDestroyer
{
    void operator()(Shader* shader) const { DestroyObject(shader); }
};

// Reads the data into a new Shader while a device of the given renderer is installed. The renderer
// decides which platform's programs the shader keeps, so it is set before the transfer.
std::unique_ptr<Shader, ShaderWriterDestroyer> ReadOn(int32_t renderer, const dynamic_array<uint8_t>& data)
{
    RecordingGfxDevice device;
    device.SetRenderer(renderer);
    SetUnderlyingGfxDevice(&device);
    std::unique_ptr<Shader, ShaderWriterDestroyer> shader(
        static_cast<Shader*>(Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
    // An EXPECT, because a fatal assertion can't be used in a function that returns a value; it
    // also lets the reset below run after a failed read.
    EXPECT_TRUE(ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
    // The device is a local of this function, so the global pointer must be cleared before it goes
    // out of scope.
    SetUnderlyingGfxDevice(nullptr);
    return shader;
}
} // namespace

TEST(ShaderAssetWriterTest, WrittenShaderReadsBackEntryForEntryOnEachPlatform)
{
    EnsureObjectModelForTests();
    ResetShaderRegistriesForTests();
    ShaderAssetDescription description = MakeTowerDescription();
    dynamic_array<uint8_t> data;
    ASSERT_TRUE(WriteShaderAsset(description, data));
    const std::vector<std::vector<core::string>> variants = description.passes[0].variants;

    struct PlatformCase
    {
        int32_t renderer;
        int32_t programType;
        const char* versionLine;
    };
    // Renderer 11 must select the programs of type 4 and renderer 8 those of type 5, both from the
    // same bytes.
    for (PlatformCase platform : {PlatformCase{11, 4, "#version 300 es\n"}, PlatformCase{8, 5, "#version 100\n"}})
    {
        // Another numbering in the reading process.
        ResetShaderRegistriesForTests();
        // Takes a number before the shader's own keywords are interned, so the sets compare equal
        // below only if keywords are resolved by name when read.
        ShaderKeywordRegistry::Intern("READER_ONLY");
        ScopedLogCapture log;
        auto shader = ReadOn(platform.renderer, data);
        EXPECT_TRUE(log.Entries().empty());
        EXPECT_STREQ(shader->GetName(), "Velto/Tower");
        EXPECT_TRUE(shader->IsBaked());
        ASSERT_EQ(shader->GetDependencies().size(), 2u);
        EXPECT_EQ(shader->GetDependencies()[0].GetInstanceID(), 20);
        EXPECT_EQ(shader->GetDependencies()[1].GetInstanceID(), 22);

        const dynamic_array<uint8_t>& blob = shader->GetProgramBlob();
        ASSERT_GE(blob.size(), 4u);
        uint32_t entryCount = 0;
        std::memcpy(&entryCount, blob.begin(), 4);
        // Three variants with a vertex and a fragment entry each give 6, for the one platform that
        // was loaded.
        EXPECT_EQ(entryCount, 6u);

        const SerializedPass& pass = shader->GetParsedForm()->m_SubShaders[0].m_Passes[0];
        // Bits 1 and 2, (1 << 1) | (1 << 2) = 6, stand for the vertex and fragment slots walked
        // below.
        EXPECT_EQ(pass.m_ProgramMask, 0x6u);
        EXPECT_EQ(pass.m_State.culling.val, 2.0f);
        int checked = 0;
        for (int32_t slot : {1, 2})
        {
            // Counts only the records of this platform, so the nth match is compared with the nth
            // keyword set; the records must keep the order of the variants.
            size_t variant = 0;
            for (const SerializedSubProgram& record : pass.m_Programs[slot].m_SubPrograms)
            {
                // The parsed form lists the records of both platforms, while the blob holds one
                // platform's entries. A blob index of the other platform means nothing here.
                if (record.m_GpuProgramType != platform.programType)
                    continue;
                const uint8_t* begin = nullptr;
                const uint8_t* end = nullptr;
                ASSERT_TRUE(FindGpuProgramBlobEntry(blob.begin(), blob.size(), record.m_BlobIndex, begin, end));
                const auto entry = ReadGpuProgramBlobEntry(begin, end);
                ASSERT_NE(entry, nullptr);
                EXPECT_EQ(entry->m_GpuProgramType, platform.programType);

                // For the third variant on renderer 11 this becomes the version line, "#define
                // FOG_LINEAR", "#define TOWER_GLOW" and then the unchanged source.
                std::string expectedCode(platform.versionLine);
                KeywordBitSet expectedKeywords;
                for (const core::string& keyword : variants[variant])
                {
                    expectedCode += "#define " + std::string(keyword.c_str()) + "\n";
                    expectedKeywords.Set(ShaderKeywordRegistry::Intern(keyword));
                }
                expectedCode += kTowerGlsl;
                EXPECT_EQ(std::string(entry->m_ProgramCode.begin(), entry->m_ProgramCode.end()), expectedCode);
                EXPECT_TRUE(entry->m_KeywordSet == expectedKeywords);
                EXPECT_TRUE(record.m_KeywordSet == expectedKeywords);
                if (slot == 1)
                {
                    ASSERT_EQ(entry->m_Channels.m_Channels.size(), 2u);
                    EXPECT_EQ(entry->m_Channels.m_Channels[0].source, 0);
                    EXPECT_EQ(entry->m_Channels.m_Channels[0].target, 12);
                    EXPECT_EQ(entry->m_Channels.m_Channels[1].source, 3);
                    EXPECT_EQ(entry->m_Channels.m_Channels[1].target, 13);
                    // One bit per source channel in use: (1 << 0) | (1 << 3) = 9.
                    EXPECT_EQ(entry->m_Channels.m_SourceMap, 0x9);
                }
                // Checked for both slots: an entry lists the uniforms of the whole text, not just
                // those of its own stage. The two vectors are _MainTex_ST and _Color.
                ASSERT_EQ(entry->m_TextureParams.size(), 1u);
                EXPECT_EQ(entry->m_TextureParams[0].m_Name, "_MainTex");
                EXPECT_EQ(entry->m_TextureParams[0].m_Dim, 2);
                ASSERT_EQ(entry->m_MatrixParams.size(), 1u);
                EXPECT_EQ(entry->m_MatrixParams[0].m_Name, "velto_MatrixVP");
                EXPECT_EQ(entry->m_VectorParams.size(), 2u);
                ++variant;
                ++checked;
            }
            EXPECT_EQ(variant, variants.size());
        }
        // Two slots times three variants. Without the counts, a read that matched no record would
        // pass.
        EXPECT_EQ(checked, 6);
    }
}

TEST(ShaderAssetWriterTest, UnknownPassIsRefusedWithAMessage)
{
    EnsureObjectModelForTests();
    ResetShaderRegistriesForTests();
    ShaderAssetDescription description = MakeTowerDescription();
    // The subshader has passes 0 and 1 only.
    description.passes[0].passIndex = 5;
    dynamic_array<uint8_t> data;
    ScopedLogCapture log;
    EXPECT_FALSE(WriteShaderAsset(description, data));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "WriteShaderAsset(): shader 'Velto/Tower' has no pass 5 in subshader 0");
}
