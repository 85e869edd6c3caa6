/*
 * Checks how many instances fit in a draw, how nodes are split into instanced draws, and the rules
 * of property sheets and graphics caps. A layout is built from program parameters; its instance
 * limit and per-instance values then steer the draw functions, which ask a prepare callback for
 * the mesh or sprite and issue draws on a recording device. Sheet tests look at raw bytes through
 * the offsets the sheet reports. Tests that use property names call InitPropertyNameTable first,
 * and the colour space service sits in a global slot.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Instancing.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/math/Vector4.h"

namespace
{
// Encodes the mesh key in the index count, so key 1 draws 3 indices and key 2 draws 6, and a
// recorded draw shows which mesh it used. Returning true accepts the node.
bool InstancingTestPrepare(const InstancingRenderNode& node, int32_t, uint32_t, InstancedMeshDraw& out)
{
    out = InstancedMeshDraw();
    out.range.indexCount = static_cast<uint32_t>(node.meshKey) * 3;
    return true;
}

// One instancing buffer with object-to-world matrices of 500, one with a
// float array of 128 and the LOD fade array.
GpuProgramParameters InstancingTestParameters()
{
    InitPropertyNameTable();
    GpuProgramParameters parameters;
    const int32_t a = parameters.AddConstantBuffer("VeltoInstancing_A", 0, 0, 1);
    parameters.AddMatrixParameter("velto_ObjectToWorldArray", 0, 500, 0, 4, 4, a, 0, nullptr);
    const int32_t b = parameters.AddConstantBuffer("VeltoInstancing_B", 1, 0, 1);
    parameters.AddValueParameter("_InstTestFloat", 0, 128, 0, 1, b, nullptr);
    parameters.AddValueParameter("velto_LODFadeArray", 0, 128, 0, 1, b, nullptr);
    // Buffer -1 puts this vector outside the instancing buffers, so it is one value shared by all
    // instances and must not count towards the instance limit.
    parameters.AddValueParameter("_InstTestPlain", 0, 0, 0, 4, -1, nullptr);
    parameters.FinishParameters();
    return parameters;
}
} // namespace

TEST(InstancingTest, LayoutTakesTheSmallestArray)
{
    const GpuProgramParameters parameters = InstancingTestParameters();
    const GpuProgramParameters* sets[6] = {&parameters};
    InstancingLayout layout;
    layout.Build(sets);
    // The smallest of 500, 128 and 128, since an instance index has to be valid in each of the
    // arrays.
    EXPECT_EQ(layout.maxInstances, 128u);
    EXPECT_TRUE(layout.hasObjectToWorld);
    EXPECT_TRUE(layout.hasLODFade);
    EXPECT_EQ(layout.instancedCount, 3u);
    EXPECT_EQ(layout.bytesPerInstance, 4u + 64u + 4u);
    EXPECT_EQ(layout.entries.size(), 2u); // the user float and the plain vector

    // A sheet blocks instancing when it holds something that can't differ per instance. An
    // instanced float passes, as does an empty sheet; a plain vector fails, and so does an array,
    // even under a name the program doesn't declare.
    ShaderPropertySheet compatible;
    compatible.SetFloat(FastPropertyName("_InstTestFloat"), 0, 1.0f);
    EXPECT_TRUE(layout.CanInstanceCustomProperties(compatible));
    EXPECT_TRUE(layout.CanInstanceCustomProperties(ShaderPropertySheet()));
    ShaderPropertySheet plain;
    const float v[4] = {1, 2, 3, 4};
    plain.SetVector(FastPropertyName("_InstTestPlain"), v, 0);
    EXPECT_FALSE(layout.CanInstanceCustomProperties(plain));
    ShaderPropertySheet array;
    array.AddArrayProperty(FastPropertyName("_InstTestOther"), kShaderPropFloat, 4);
    EXPECT_FALSE(layout.CanInstanceCustomProperties(array));

    GpuProgramParameters empty;
    const int32_t cb = empty.AddConstantBuffer("VeltoInstancing_C", 0, 0, 1);
    // An array size of 0 inside an instancing buffer leaves no room for an instance, so rebuilding
    // the same layout must bring its limit from 128 down to 0.
    empty.AddValueParameter("_InstTestZero", 0, 0, 0, 1, cb, nullptr);
    const GpuProgramParameters* emptySets[6] = {&empty};
    layout.Build(emptySets);
    EXPECT_EQ(layout.maxInstances, 0u);
}

TEST(InstancingTest, ChunksOfOneMeshAndAlternatingMeshes)
{
    const GpuProgramParameters parameters = InstancingTestParameters();
    const GpuProgramParameters* sets[6] = {&parameters};
    InstancingLayout layout;
    layout.Build(sets);

    std::vector<InstancingRenderNode> nodes(300);
    std::vector<InstancingItem> items(300);
    for (uint32_t i = 0; i < 300; ++i)
    {
        nodes[i].meshKey = 1;
        nodes[i].objectToWorld.MakeTranslation(Vector3f(static_cast<float>(i), 0, 0));
        items[i].nodeIndex = i;
    }
    {
        RecordingGfxDevice device;
        DrawInstancedMeshNodes(device, layout, nodes.data(), items.data(), 300, 1, &InstancingTestPrepare);
        ASSERT_EQ(device.m_Draws.size(), 3u);
        // 300 instances at 128 per draw give 128 + 128 + 44. Each chunk binds a property sheet of
        // its own, so instance numbering restarts at 0 in each draw.
        const uint32_t counts[] = {128, 128, 44};
        for (size_t d = 0; d < 3; ++d)
        {
            EXPECT_EQ(device.m_Draws[d].ranges[0].instanceCount, counts[d]);
            EXPECT_EQ(device.m_Draws[d].ranges[0].baseInstance, 0u);
        }
        EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_SetShaderPropertiesShared), 3u);
    }
    // Neighbouring nodes now never share a mesh, so each one is a draw of its own. The 10 still
    // fit one chunk, whose single sheet is bound once, and baseInstance picks the node's entry in
    // it.
    for (uint32_t i = 0; i < 10; ++i)
        nodes[i].meshKey = 1 + static_cast<int32_t>(i % 2);
    RecordingGfxDevice device;
    DrawInstancedMeshNodes(device, layout, nodes.data(), items.data(), 10, 1, &InstancingTestPrepare);
    EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_SetShaderPropertiesShared), 1u);
    ASSERT_EQ(device.m_Draws.size(), 10u);
    for (uint32_t d = 0; d < 10; ++d)
    {
        EXPECT_EQ(device.m_Draws[d].ranges[0].baseInstance, d);
        EXPECT_EQ(device.m_Draws[d].ranges[0].instanceCount, 1u);
        EXPECT_EQ(device.m_Draws[d].ranges[0].indexCount, (1 + d % 2) * 3);
    }
}

TEST(InstancingTest, InstanceValuesLodFadeAndDefaults)
{
    struct Case
    {
        float in, out;
    };
    // Full fade comes out as 15/16 and a negative fade loses its sign; 0.5 and 0 stay as they are.
    for (const Case c : {Case{1.0f, 0.9375f}, Case{0.5f, 0.5f}, Case{-0.3f, 0.3f}, Case{0.0f, 0.0f}})
        EXPECT_FLOAT_EQ(InstancingLODFadeValue(c.in), c.out) << c.in;

    const GpuProgramParameters parameters = InstancingTestParameters();
    const GpuProgramParameters* sets[6] = {&parameters};
    InstancingLayout layout;
    ShaderPropertySheet defaults;
    defaults.SetFloat(FastPropertyName("_InstTestFloat"), 0, 7.0f);
    // Set before Build, which must keep the pointer. A node without a value of its own takes
    // _InstTestFloat from here, hence the 7 read back below.
    layout.defaults = &defaults;
    layout.Build(sets);
    EXPECT_EQ(layout.defaults, &defaults);
    InstancingRenderNode nodes[2];
    nodes[0].lodFade = 1.0f;
    nodes[1].lodFade = -0.3f;
    const InstancingItem items[2] = {{0, 0}, {1, 0}};
    ShaderPropertySheet* sheet = layout.CreateInstanceSheet(2);
    layout.FillInstanceValues(*sheet, 0, items, 2, nodes);
    const int32_t fade = sheet->FindFloatValueOffset(GetInstancingNames().lodFadeArray);
    const int32_t user = sheet->FindFloatValueOffset(FastPropertyName("_InstTestFloat"));
    ASSERT_GE(fade, 0);
    ASSERT_GE(user, 0);
    float values[2];
    std::memcpy(values, sheet->Data() + fade, 8);
    EXPECT_EQ(values[0], 0.9375f);
    EXPECT_FLOAT_EQ(values[1], 0.3f);
    std::memcpy(values, sheet->Data() + user, 8);
    EXPECT_EQ(values[1], 7.0f);
    // The sheet from CreateInstanceSheet is reference counted, and the caller has to drop its
    // reference.
    sheet->UnrefAndDelete();
}

TEST(InstancingTest, InstancedWithPropertiesDrawsPerChunk)
{
    InitPropertyNameTable();
    InstancingLayout layout;
    layout.maxInstances = 250;
    layout.hasObjectToWorld = true;
    std::vector<Matrix4x4f> matrices(1000);
    for (Matrix4x4f& m : matrices)
        m.MakeIdentity();
    ShaderPropertySheet sheet;
    // No instance count is passed to the draw call; it follows from the length of this array,
    // which stays under the sheet's cap of 1023. 1000 / 250 gives 4 full draws, and base instance
    // 5 from the mesh is carried into each.
    sheet.SetArray(GetInstancingNames().objectToWorldArray, kShaderPropMatrix, matrices.data(), 1000);
    InstancedMeshDraw mesh;
    mesh.range.indexCount = 36;
    mesh.range.baseInstance = 5;
    RecordingGfxDevice device;
    DrawMeshInstancedWithProperties(device, layout, sheet, mesh, 1);
    ASSERT_EQ(device.m_Draws.size(), 4u);
    for (const RecordedDraw& draw : device.m_Draws)
    {
        EXPECT_EQ(draw.ranges[0].instanceCount, 250u);
        EXPECT_EQ(draw.ranges[0].baseInstance, 5u);
    }
}

TEST(ShaderPropertySheetTest, ArrayCapsAndOffsetLimit)
{
    InitPropertyNameTable();
    ShaderPropertySheet sheet;
    const FastPropertyName name("_SheetTestArray");
    {
        ScopedLogCapture log;
        std::vector<float> values(2000, 1.0f);
        // Too long an array is cut to 1023 elements with a warning, and storage grows only by the
        // capped size: 1023 * 4 = 4092 bytes.
        const int32_t index = sheet.SetArray(name, kShaderPropFloat, values.data(), 2000);
        ASSERT_GE(index, 0);
        EXPECT_EQ(sheet.ArraySizeAt(index), 1023);
        ASSERT_EQ(log.Warnings().size(), 1u);
        EXPECT_EQ(log.Warnings()[0],
                  "Property (_SheetTestArray) exceeds maximum allowed array size (2000). Cap to (1023).");
        EXPECT_EQ(sheet.DataSize(), 1023u * 4u);
    }
    {
        ScopedLogCapture log;
        // A null source zeroes the existing array. 1023 is both the cap and the present size, so
        // there is nothing to warn about.
        sheet.SetArray(name, kShaderPropFloat, nullptr, 1023);
        EXPECT_TRUE(log.Warnings().empty());
        float first = 1.0f;
        std::memcpy(&first, sheet.Data(), 4);
        EXPECT_EQ(first, 0.0f);
    }
    // Fill the sheet to the end of the 20-bit offsets; the next property is refused.
    ShaderPropertySheet big;
    std::vector<Matrix4x4f> matrices(1023);
    int32_t i = 0;
    // Each array takes 1023 * 64 = 65472 bytes. Sixteen reach 1047552, still within the mask of
    // 1048575, so a seventeenth starts at a valid offset and takes the size past it. The next
    // property would start where the offset bits can't reach.
    while (big.DataSize() <= kShaderPropertyOffsetMask)
    {
        const std::string n = "_SheetTestBig" + std::to_string(i++);
        ASSERT_GE(big.SetArray(FastPropertyName(n.c_str()), kShaderPropMatrix, matrices.data(), 1023), 0);
    }
    ScopedLogCapture log;
    EXPECT_EQ(big.AddProperty(FastPropertyName("_SheetTestTooFar"), kShaderPropFloat, 1), -1);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("'_SheetTestTooFar'"), std::string::npos);
    EXPECT_EQ(big.FindProperty(FastPropertyName("_SheetTestTooFar"), kShaderPropFloat), -1);

    // An existing array is never enlarged; a count of 0 creates nothing.
    const FastPropertyName small("_SheetTestSmallArray");
    std::vector<Vector4f> ten(10, Vector4f(2, 2, 2, 2));
    const int32_t smallIndex = sheet.SetArray(small, kShaderPropVector, ten.data(), 10);
    ASSERT_GE(smallIndex, 0);
    const size_t dataBefore = sheet.DataSize();
    std::vector<Vector4f> many(1000, Vector4f(3, 3, 3, 3));
    {
        ScopedLogCapture capture;
        // Refused growth still writes: the first 10 of the 1000 vectors replace the old ones,
        // which the last element, 9 * 16 = 144 bytes in, confirms.
        EXPECT_EQ(sheet.SetArray(small, kShaderPropVector, many.data(), 1000), smallIndex);
        ASSERT_EQ(capture.Warnings().size(), 1u);
        EXPECT_EQ(capture.Warnings()[0],
                  "Property (_SheetTestSmallArray) exceeds previous array size (1000 vs 10). Cap to previous size.");
    }
    EXPECT_EQ(sheet.ArraySizeAt(smallIndex), 10);
    EXPECT_EQ(sheet.DataSize(), dataBefore);
    float last[4] = {};
    std::memcpy(last, sheet.Data() + sheet.OffsetAt(smallIndex) + 9 * 16, 16);
    EXPECT_EQ(last[3], 3.0f);
    const int32_t countBefore = sheet.PropertyCount();
    EXPECT_EQ(sheet.SetArray(FastPropertyName("_SheetTestEmptyArray"), kShaderPropFloat, nullptr, 0), -1);
    EXPECT_EQ(sheet.PropertyCount(), countBefore);
}

// Colour values are stored linear only when the project is linear; the gamma
// mark stays with the property and reading converts back.
TEST(ShaderPropertySheetTest, GammaColoursAreStoredLinearOnlyInALinearProject)
{
    InitPropertyNameTable();
    // Lets each case choose the active colour space: 1 is linear, while 0 and -1 leave values as
    // given.
    struct ColorSpace final : IShaderColorSpaceService
    {
        int32_t space = -1;
        int32_t GetActiveColorSpace() override { return space; }
    } colorSpace;
    ShaderColorSpaceServiceSlot().Register(&colorSpace);
    struct Case
    {
        int32_t space;
        float given;
        float stored;
    };
    // Linear storage follows the sRGB curve up to 1, with a straight line near black: 0.5 becomes
    // about 0.214 and 0.02 about 0.00155. Above 1 a plain power of 2.2 takes over, so 2 becomes
    // about 4.59.
    const Case cases[] = {
        {1, 0.5f, std::pow(0.555f / 1.055f, 2.4f)},
        {1, 0.02f, 0.02f / 12.92f},
        {1, 1.0f, 1.0f},
        {1, 2.0f, std::pow(2.0f, 2.2f)},
        {0, 0.5f, 0.5f},
        {-1, 0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        colorSpace.space = c.space;
        ShaderPropertySheet sheet;
        const FastPropertyName name("_SheetTestColor");
        sheet.SetFloat(name, 1, c.given);
        const int32_t index = sheet.FindProperty(name, kShaderPropFloat);
        ASSERT_GE(index, 0);
        // Bit 30 of the descriptor is the gamma mark, and it is set even in the cases where
        // nothing is converted.
        EXPECT_NE(sheet.DescriptorAt(index) & (1u << 30), 0u) << c.space << " " << c.given;
        float stored = 0.0f;
        std::memcpy(&stored, sheet.Data() + sheet.OffsetAt(index), 4);
        EXPECT_NEAR(stored, c.stored, 1e-5f) << c.space << " " << c.given;
        EXPECT_NEAR(sheet.GetFloat(index), c.given, 1e-5f) << c.space << " " << c.given;
        // The mark stays: a later plain write is converted too.
        sheet.SetFloat(name, 0, c.given);
        std::memcpy(&stored, sheet.Data() + sheet.OffsetAt(index), 4);
        EXPECT_NEAR(stored, c.stored, 1e-5f) << c.space << " " << c.given;

        // The fourth component is alpha, not colour, and must stay at 0.5 while the colour
        // components are converted.
        const float grey[4] = {c.given, c.given, c.given, 0.5f};
        sheet.SetVector(name, grey, 1);
        float vector[4] = {};
        std::memcpy(vector, sheet.Data() + sheet.OffsetAt(sheet.FindProperty(name, kShaderPropVector)), 16);
        EXPECT_NEAR(vector[2], c.stored, 1e-5f);
        EXPECT_EQ(vector[3], 0.5f);
    }
    // The slot refers to a local object, so it must be cleared before that object goes away.
    ShaderColorSpaceServiceSlot().Unregister(&colorSpace);
}

TEST(GraphicsCapsTest, RequirementMessages)
{
    GraphicsCaps caps;
    caps.gpuName = "TestGPU";
    caps.srgbSupported = true;
    // Before a context version is filled in, the general message appears. Once the major version
    // is set, the versions are compared: 2.0 fails and 3.0 passes, although level stays 2
    // throughout.
    caps.gles.level = 2;
    EXPECT_EQ(caps.CheckGpuRequirements(11, 0), "Your GPU (TestGPU) or driver doesn't support OpenGL ES 3");
    caps.gles.contextMajorVersion = 2;
    EXPECT_EQ(caps.CheckGpuRequirements(11, 0),
              "OpenGL ES 3.0 is required. Your GPU (TestGPU) or OpenGL ES drivers only supports OpenGL 2.0");
    caps.gles.contextMajorVersion = 3;
    EXPECT_EQ(caps.CheckGpuRequirements(11, 0), "");
    EXPECT_EQ(caps.CheckGpuRequirements(16, 1), "");
    caps.srgbSupported = false;
    // Linear rendering, asked for by the second argument 1, needs sRGB support for 16 but not for
    // 4.
    EXPECT_EQ(caps.CheckGpuRequirements(16, 1), "Your GPU (TestGPU) or driver doesn't support linear rendering");
    EXPECT_EQ(caps.CheckGpuRequirements(4, 1), "");
    caps.gles.contextMinorVersion = 1;
    EXPECT_EQ(caps.CheckGpuRequirements(17, 0),
              "OpenGL 3.2 is required. Your GPU (TestGPU) or OpenGL drivers only supports OpenGL 3.1");
}

// Deferred lighting needs shader level 30, depth render textures and 450 MB
// (an unreadable size counts as enough); deferred shading is never offered.
TEST(GraphicsCapsTest, DeferredSupportFromLevelDepthTexturesAndMemory)
{
    struct Case
    {
        int32_t shaderLevel;
        bool depthTextures;
        int32_t memoryMB;
        bool lighting;
    };
    // 449 and 29 sit just under the limits, 450 and 30 right on them. The last case has a high
    // level and ample memory but fails on depth textures alone.
    const Case cases[] = {{30, true, 450, true},
                          {30, true, 449, false},
                          {30, true, 0, true},
                          {29, true, 4096, false},
                          {45, false, 4096, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.memoryMB);
        GraphicsCaps caps;
        caps.shaderLevel = c.shaderLevel;
        caps.renderTextureFormatSupported[1] = c.depthTextures;
        // Starts as true, so the false checked below can come only from UpdateDeferredSupport.
        caps.deferredShadingSupported = true;
        caps.UpdateDeferredSupport(c.memoryMB);
        EXPECT_EQ(caps.deferredLightingSupported, c.lighting);
        EXPECT_FALSE(caps.deferredShadingSupported);
    }
}

namespace
{
// Shared between the callback, which has no other way to report its runs, and the test, which must
// reset it for each case.
int32_t s_SpritePrepares = 0;
bool InstancingTestPrepareSprite(const InstancingRenderNode&, int32_t, uint32_t, InstancedMeshDraw& out)
{
    ++s_SpritePrepares;
    out = InstancedMeshDraw();
    out.range.indexCount = 6;
    return true;
}
} // namespace

// Sprites share a draw while their render data is the same (its key compared
// without bit 0) and their draw parameters lie within the tolerance; every
// draw prepares its own buffers.
TEST(InstancingTest, SpriteDrawsSplitOnRenderDataAndParameterDistance)
{
    const GpuProgramParameters parameters = InstancingTestParameters();
    const GpuProgramParameters* sets[6] = {&parameters};
    InstancingLayout layout;
    layout.Build(sets);
    struct Case
    {
        const char* what;
        uint64_t secondKey;
        float secondOffset; // added to one draw parameter of the second sprite
        std::vector<uint32_t> counts;
    };
    // The offset lands on a parameter of 2, where float steps are about 2.4e-7, so 1e-6 is not
    // rounded away. 0x10 and 0x11 differ only in the ignored bit, and the bit 40 case would fail
    // if keys were narrowed to 32 bits.
    const Case cases[] = {
        {"equal", 0x10, 0.0f, {2}},
        {"within the tolerance (1e-12 squared)", 0x10, 1e-6f, {2}},
        {"past the tolerance (1e-8 squared)", 0x10, 1e-4f, {1, 1}},
        {"keys apart only in bit 0", 0x11, 0.0f, {2}},
        {"other render data", 0x12, 0.0f, {1, 1}},
        {"other render data, apart only in high bits", 0x10 | (uint64_t(1) << 40), 0.0f, {1, 1}},
    };
    for (const Case& c : cases)
    {
        InstancingRenderNode nodes[2];
        for (InstancingRenderNode& node : nodes)
        {
            node.spriteDataKey = 0x10;
            const float uv[4] = {2, 1, 2, 1};
            std::memcpy(node.spriteDrawParameters, uv, sizeof(uv));
        }
        nodes[1].spriteDataKey = c.secondKey;
        nodes[1].spriteDrawParameters[2] += c.secondOffset;
        const InstancingItem items[2] = {{0, 0}, {1, 0}};
        RecordingGfxDevice device;
        s_SpritePrepares = 0;
        DrawInstancedSpriteNodes(device, layout, nodes, items, 2, 1, &InstancingTestPrepareSprite);
        ASSERT_EQ(device.m_Draws.size(), c.counts.size()) << c.what;
        for (size_t d = 0; d < c.counts.size(); ++d)
        {
            EXPECT_EQ(device.m_Draws[d].ranges[0].instanceCount, c.counts[d]) << c.what;
            EXPECT_EQ(device.m_Draws[d].ranges[0].baseInstance, d) << c.what;
        }
        EXPECT_EQ(s_SpritePrepares, static_cast<int32_t>(c.counts.size())) << c.what;
        // Both sprites lie in one chunk, so they share a single sheet even when split into two
        // draws; the second draw then begins at instance 1.
        EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_SetShaderPropertiesShared), 1u) << c.what;
    }
}
