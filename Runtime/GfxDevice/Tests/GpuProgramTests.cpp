/*
 * Exercises GPU program creation, the byte stream that carries parameter values to a program, and
 * the splitting of shader source into ifdef blocks. A trivial creator and an in-memory value
 * source replace a real graphics API. The stream tests declare parameters, call FinishParameters,
 * let WriteParameterValueStream query a source, then decode the bytes at known offsets. The
 * creation test works through global state (caps, current device, GLSL creator) and has to put it
 * back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheetSource.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
const char* const kGpuProgramUnrecognised =
    "GpuProgram creation error: shader program type is unrecognised. You might have a precompiled shader asset from an "
    "old Velto version.";

// Ignores its arguments, so the empty source and null output used by the test don't matter. The
// program goes back through DestroyGpuProgram.
GpuProgram* GpuProgramTestGLSLCreator(int32_t, const char*, GpuProgramCreateOutput*)
{
    return new GpuProgram();
}

// Values by name: each element is filled with its index + 1 (as float).
class GpuProgramTestSource : public GpuProgramValueSource
{
public:
    std::map<int32_t, int32_t> counts; // name -> elements available
    // Returns -1 for an unknown name, otherwise the count on offer, which may differ from
    // maxElements; the smaller of the two is written. With 2 floats on offer and room for 4, 2 * 4
    // / 4 = 2 floats are written, 1 and 2, and the rest of the buffer is left alone.
    int32_t GetValues(FastPropertyName name, int32_t elementBytes, int32_t maxElements, void* out) override
    {
        auto it = counts.find(name.index);
        if (it == counts.end())
            return -1;
        const int32_t n = std::min(it->second, maxElements);
        auto* floats = static_cast<float*>(out);
        for (int32_t i = 0; i < n * elementBytes / 4; ++i)
            floats[i] = static_cast<float>(i + 1);
        return it->second;
    }
    // textureID is set even when the name is unknown, so the return value alone tells whether
    // there is a texture.
    bool GetTexture(FastPropertyName name, int32_t, int32_t& textureID) override
    {
        textureID = 42;
        return counts.count(name.index) != 0;
    }
};

int32_t GpuProgramTestInt(const std::vector<uint8_t>& bytes, size_t offset)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + offset, 4);
    return value;
}
} // namespace

TEST(GpuProgramTest, CreationByTypeOnARecordedDevice)
{
    ResetGraphicsCaps();
    RecordingGfxDevice device;
    device.SetRenderer(kGfxRendererOpenGLES3x);
    SetCurrentGfxDevice(&device);
    SetGLSLProgramCreator(&GpuProgramTestGLSLCreator);
    GetGraphicsCaps().gles.programKinds[0] = 4;
    GetGraphicsCaps().gles.programKindCount = 1;
    {
        ScopedLogCapture log;
        // These types give no program here, but silently: null comes back with no log entry,
        // unlike 0 and 26 below, which warn.
        for (int32_t type : {1, 9, 15, 22, 25, 3, 23})
            EXPECT_EQ(device.CreateGpuProgram(type, "", nullptr), nullptr) << type;
        EXPECT_TRUE(log.Entries().empty());
        GpuProgram* program = device.CreateGpuProgram(4, "", nullptr);
        EXPECT_NE(program, nullptr);
        device.DestroyGpuProgram(program);
        device.DestroyGpuProgram(nullptr);
    }
    {
        ScopedLogCapture log;
        EXPECT_EQ(device.CreateGpuProgram(0, "", nullptr), nullptr);
        EXPECT_EQ(device.CreateGpuProgram(26, "", nullptr), nullptr);
        ASSERT_EQ(log.Warnings().size(), 2u);
        EXPECT_EQ(log.Warnings()[0], kGpuProgramUnrecognised);
    }
    EXPECT_TRUE(IsGpuProgramTypeSkipped(3));
    EXPECT_FALSE(IsGpuProgramTypeSkipped(4));
    EXPECT_TRUE(IsGpuProgramTypeSkipped(23));
    EXPECT_FALSE(IsGpuProgramTypeSkipped(0));
    // The device is a local, so the global pointer to it must be cleared before the test returns.
    // The creator and caps are reset so later tests don't inherit them.
    SetGLSLProgramCreator(nullptr);
    SetCurrentGfxDevice(nullptr);
    ResetGraphicsCaps();
}

TEST(GpuProgramTest, ValueStreamLayoutAndSize)
{
    InitPropertyNameTable();
    GpuProgramParameters parameters;
    // Declared as matrix, vector, floats, yet the stream below holds floats, vector, matrix: the
    // kind of value sets the order, not the order of these calls.
    parameters.AddMatrixParameter("_GpuTestMatrix", 0, 0, 0, 4, 4, -1, 0, nullptr);
    parameters.AddValueParameter("_GpuTestVector", 0, 0, 0, 4, -1, nullptr);
    parameters.AddValueParameter("_GpuTestFloats", 0, 4, 0, 1, -1, nullptr);
    // A built-in object matrix goes to its own slot instead of the value array, which is why the
    // block holds 3 values and not 4.
    parameters.AddMatrixParameter("velto_ObjectToWorld", 5, 0, 0, 4, 4, -1, 0, nullptr);
    parameters.AddTextureParameter("_GpuTestTexture", 2, 3, 2);
    parameters.FinishParameters();
    const ValueParameterBlock& block = parameters.ValueParameterArray();
    ASSERT_EQ(block.values.size(), 3u);
    EXPECT_EQ(block.floatCount, 1);
    EXPECT_EQ(block.vectorCount, 1);
    EXPECT_EQ(block.matrixCount, 1);
    EXPECT_EQ(parameters.ObjectMatrix(kObjectMatrixObjectToWorld).location, 5);
    // floats 4x4+4, vector 20, matrix 68, block end 4; texture 12; count and end 8.
    EXPECT_EQ(parameters.ValueStreamSize(), 20u + 20u + 68u + 4u + 12u + 8u);

    GpuProgramTestSource source;
    source.counts[FastPropertyName("_GpuTestFloats").index] = 2;
    source.counts[FastPropertyName("_GpuTestMatrix").index] = 1;
    source.counts[FastPropertyName("_GpuTestTexture").index] = 1;
    std::vector<uint8_t> stream;
    WriteParameterValueStream(parameters, source, false, stream);
    EXPECT_EQ(stream.size(), parameters.ValueStreamSize());
    // Each value starts with a header word, element count in the upper 16 bits and kind in the
    // lower: 4 floats of kind 0 give 0x40000. Kinds 1 and 2 are vector and matrix.
    EXPECT_EQ(GpuProgramTestInt(stream, 0), (4 << 16) | 0);
    float floats[4];
    std::memcpy(floats, stream.data() + 4, 16);
    EXPECT_EQ(floats[1], 2.0f);
    EXPECT_EQ(floats[2], 0.0f); // the source had two of four
    EXPECT_EQ(GpuProgramTestInt(stream, 20), (1 << 16) | 1);
    EXPECT_EQ(GpuProgramTestInt(stream, 40), (1 << 16) | 2);
    // The matrix header at 40 plus 4 + 64 bytes puts the block end at 108. The texture count
    // follows at 112, then one 12-byte record of texture, unit and sampler from 116.
    EXPECT_EQ(GpuProgramTestInt(stream, 108), 0xFFFF);
    EXPECT_EQ(GpuProgramTestInt(stream, 112), 1);
    EXPECT_EQ(GpuProgramTestInt(stream, 116), 42);
    EXPECT_EQ(GpuProgramTestInt(stream, 120), 2);
    EXPECT_EQ(GpuProgramTestInt(stream, static_cast<size_t>(stream.size()) - 4), -1);

    // The render-thread form leaves out the unknown vector and shrinks the floats.
    std::vector<uint8_t> threaded;
    WriteParameterValueStream(parameters, source, true, threaded);
    // Two floats take 4 + 8 bytes, so the next header sits at 12, and it is the matrix, not the
    // vector.
    EXPECT_EQ(GpuProgramTestInt(threaded, 0), (2 << 16) | 0);
    EXPECT_EQ(GpuProgramTestInt(threaded, 12), (1 << 16) | 2);
}

// Per-draw sheet values: a texture reaches the device only when it is set
// and its dimension is the one the program declares, or the program takes any.
TEST(GpuProgramTest, SheetTexturesAreBoundOnlyWhenSetAndOfTheDeclaredDimension)
{
    InitPropertyNameTable();
    struct Case
    {
        const char* name;
        int32_t declared;
        int32_t textureID;
        int32_t dimension;
        bool bound;
    };
    const Case cases[] = {
        {"_GpuTestTexMatch", 2, 31, 2, true},      {"_GpuTestTexAny", 1, 32, 3, true},
        {"_GpuTestTexCubeGot2D", 4, 33, 2, false}, {"_GpuTestTexUnset", 2, 0, 0, false},
        {"_GpuTestTexUnsetAny", 1, 0, 0, false},
    };
    GpuProgramParameters parameters;
    ShaderPropertySheet sheet;
    int32_t unit = 0;
    for (const Case& c : cases)
    {
        // Units are handed out in case order, so the unit read back from a binding is also the
        // index of its case.
        parameters.AddTextureParameter(c.name, unit++, 0, c.declared);
        const int32_t index = sheet.AddProperty(FastPropertyName(c.name), kShaderPropTexture, 1);
        ASSERT_GE(index, 0);
        TexturePropertyValue value;
        value.textureID = c.textureID;
        value.dimension = c.dimension;
        std::memcpy(sheet.Data() + sheet.OffsetAt(index), &value, sizeof(value));
    }
    parameters.FinishParameters();
    ShaderPropertySheetSource source(sheet);
    std::vector<uint8_t> stream;
    WriteParameterValueStream(parameters, source, true, stream);
    // An empty global block (its end word), then the texture count and the
    // bindings {texture, unit, sampler}.
    std::vector<int32_t> boundUnits;
    const int32_t count = GpuProgramTestInt(stream, 4);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t id = GpuProgramTestInt(stream, 8 + 12 * static_cast<size_t>(i));
        const int32_t at = GpuProgramTestInt(stream, 12 + 12 * static_cast<size_t>(i));
        EXPECT_EQ(id, cases[at].textureID) << cases[at].name;
        boundUnits.push_back(at);
    }
    // Only the first two cases qualify, giving units 0 and 1. An unset texture stays out even
    // where any dimension is accepted.
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(cases)); ++i)
        if (cases[i].bound)
            expected.push_back(i);
    EXPECT_EQ(boundUnits, expected);
}

struct IfdefCase
{
    const char* name;
    const char* symbol;
    const char* source;
    const char* blocks;
    const char* rest;
};

// A body starts right after the symbol and ends right before its #endif, and the one character
// after #endif is swallowed. In TwoBlocks the bodies are " a" and " b", while 1, 2 and 3 join up
// in the rest because both newlines are dropped. A longer symbol or a missing #endif leaves the
// source untouched.
const IfdefCase kIfdefCases[] = {
    {"OneBlock", "VERTEX", "a\n#ifdef VERTEX\nv\n#endif\nb", "\nv\n", "a\nb"},
    {"LongerSymbolIsNotTaken", "VERTEX", "#ifdef VERTEXX\nv\n#endif\n", "", "#ifdef VERTEXX\nv\n#endif\n"},
    {"NestedIfStaysWhole", "VERTEX", "#ifdef VERTEX\n#if A\nx\n#endif\ny\n#endif\nz", "\n#if A\nx\n#endif\ny\n", "z"},
    {"UnterminatedIsNotTaken", "VERTEX", "a\n#ifdef VERTEX\nv\n", "", "a\n#ifdef VERTEX\nv\n"},
    {"CharacterAfterEndifDropped", "FRAGMENT", "#ifdef FRAGMENT f#endifXrest", " f", "rest"},
    {"TwoBlocks", "V", "1#ifdef V a#endif\n2#ifdef V b#endif\n3", " a b", "123"},
};

class ExtractIfdefBlocksTest : public testing::TestWithParam<IfdefCase>
{
};

TEST_P(ExtractIfdefBlocksTest, SplitsBlocksFromRest)
{
    std::string rest;
    EXPECT_EQ(ExtractIfdefBlocks(GetParam().symbol, GetParam().source, &rest), GetParam().blocks);
    EXPECT_EQ(rest, GetParam().rest);
}

INSTANTIATE_TEST_SUITE_P(GfxDevice, ExtractIfdefBlocksTest, testing::ValuesIn(kIfdefCases),
                         [](const testing::TestParamInfo<IfdefCase>& param) { return std::string(param.param.name); });
