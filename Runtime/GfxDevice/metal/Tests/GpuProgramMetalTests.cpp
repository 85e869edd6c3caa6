/*
 * Follows Metal shader programs from their packed data to the values and buffers they receive.
 * ShaderData builds what a program is created from, and StreamWriter builds the parameter stream
 * that ApplyMetalParameters walks in step with a GpuProgramParameters layout. Constant values from
 * the stream land in the device's ring, where the test reads them back, while compute buffers
 * become recorded bind commands. Failure cases are checked through the captured log and the
 * program's supported flag.
 */
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/metal/MetalConstantRing.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestShell.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
const char kSource[] = "vertex float4 vert(uint id [[vertex_id]]) { return float4(0); }\n"
                       "fragment half4 frag() { return half4(1); }\n";

// Packs a four-byte source offset, the entry name and the source, both with their terminators. The
// offset is known only once the name is in, so its bytes are reserved first and filled afterwards.
// For "vert" it is 4 + 5 = 9.
std::vector<char> ShaderData(const char* entry, const char* source)
{
    std::vector<char> data(4);
    data.insert(data.end(), entry, entry + std::strlen(entry) + 1);
    const uint32_t offset = static_cast<uint32_t>(data.size());
    std::memcpy(data.data(), &offset, 4);
    data.insert(data.end(), source, source + std::strlen(source) + 1);
    return data;
}

class GpuProgramMetalTest : public testing::Test
{
protected:
    // Declared before the device so that it is built first and destroyed last.
    MetalTestShell m_Shell;
    std::unique_ptr<GfxDevice> m_Device{CreateGfxDeviceMetal(kGfxRendererMetal, 0)};
};

TEST_F(GpuProgramMetalTest, ProgramTypesGiveStagesAndFindTheirEntry)
{
    const std::vector<char> vertex = ShaderData("vert", kSource);
    const std::vector<char> fragment = ShaderData("frag", kSource);
    std::unique_ptr<GpuProgram> v(CreateGpuProgramMetal(kGpuProgramMetalVertex, vertex.data(), nullptr));
    std::unique_ptr<GpuProgram> f(CreateGpuProgramMetal(kGpuProgramMetalFragment, fragment.data(), nullptr));
    EXPECT_EQ(static_cast<GpuProgramMetal&>(*v).Stage(), 1);
    EXPECT_EQ(static_cast<GpuProgramMetal&>(*f).Stage(), 2);
    EXPECT_EQ(static_cast<GpuProgramMetal&>(*f).Function()->Name(), "frag");
    EXPECT_TRUE(v->IsSupported());
    EXPECT_EQ(v->m_ProgramCount, 2);
}

TEST_F(GpuProgramMetalTest, FailuresArePrintedAndMarkTheProgramUnsupported)
{
    ScopedLogCapture log;
    const std::vector<char> missing = ShaderData("absent", kSource);
    // The source compiles but holds no function of this name. A program object still comes back,
    // so a caller learns of the failure from IsSupported, not from a null pointer.
    std::unique_ptr<GpuProgram> noEntry(CreateGpuProgramMetal(kGpuProgramMetalVertex, missing.data(), nullptr));
    EXPECT_FALSE(noEntry->IsSupported());
    EXPECT_NE(log.ConsoleText().find("Metal: Failed to get shader entry point 'absent'\n"), std::string::npos);

    log.Clear();
    // Applies to the next library made, so it has to be set just before the program is created.
    // The source itself is the valid one used elsewhere.
    m_Shell.Device()->FailNextLibrary("expected ';'", "Compilation failed");
    const std::vector<char> valid = ShaderData("vert", kSource);
    std::unique_ptr<GpuProgram> broken(CreateGpuProgramMetal(kGpuProgramMetalVertex, valid.data(), nullptr));
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_NE(log.ConsoleText().find("expected ';'\nCompilation failed\n\n"), std::string::npos);
    EXPECT_NE(log.ConsoleText().find("vertex float4 vert"), std::string::npos) << "the source is printed";

    // A warning is printed with the source too, and its library is used.
    log.Clear();
    m_Shell.Device()->WarnNextLibrary("unused variable 'x'");
    std::unique_ptr<GpuProgram> warned(CreateGpuProgramMetal(kGpuProgramMetalVertex, valid.data(), nullptr));
    EXPECT_TRUE(warned->IsSupported());
    EXPECT_NE(log.ConsoleText().find("unused variable 'x'\n\n\n"), std::string::npos) << log.ConsoleText();
    EXPECT_NE(log.ConsoleText().find("vertex float4 vert"), std::string::npos) << "the source is printed";

    // Data whose source offset does not lie past the name makes an empty program, still supported.
    std::vector<char> empty = ShaderData("vert", kSource);
    // An offset of 2 points into the offset field itself, ahead of the name at byte 4. The result
    // has no function yet counts as supported, so IsSupported alone does not promise a function.
    const uint32_t offset = 2;
    std::memcpy(empty.data(), &offset, 4);
    std::unique_ptr<GpuProgram> none(CreateGpuProgramMetal(kGpuProgramMetalVertex, empty.data(), nullptr));
    EXPECT_EQ(static_cast<GpuProgramMetal&>(*none).Function(), nullptr);
    EXPECT_TRUE(none->IsSupported());
}

// Builds a parameter stream as consecutive four-byte items in the host's byte order, with no
// padding between them.
struct StreamWriter
{
    std::vector<uint8_t> bytes;
    void Int(uint32_t v)
    {
        bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    }
    void Floats(std::initializer_list<float> values)
    {
        for (float v : values)
            bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    }
    // Puts the count in the upper 16 bits and the value's index in the lower: Record(3, 1) gives
    // 0x00010003. An index outside 0 to 0xFFFF would spill into the count.
    void Record(int32_t index, int32_t count)
    {
        Int(static_cast<uint32_t>(count) << 16 | static_cast<uint32_t>(index));
    }
};

TEST_F(GpuProgramMetalTest, ValuesAreWrittenInTheShadersDataTypes)
{
    const std::vector<char> vertex = ShaderData("vert", kSource);
    std::unique_ptr<GpuProgram> program(CreateGpuProgramMetal(kGpuProgramMetalVertex, vertex.data(), nullptr));
    GpuProgramParameters parameters;
    const int32_t cb = parameters.AddConstantBuffer("Values", 0, 64, 0);
    parameters.AddValueParameter("flags", 0, 3, 2, 1, cb, nullptr);    // bool[3] at 0
    parameters.AddValueParameter("halfOne", 4, 0, 3, 1, cb, nullptr);  // half at 4
    parameters.AddValueParameter("count", 8, 0, 1, 1, cb, nullptr);    // int at 8
    parameters.AddValueParameter("offset2", 16, 0, 0, 2, cb, nullptr); // float2 at 16
    parameters.AddValueParameter("color3", 32, 0, 0, 3, cb, nullptr);  // float3 at 32
    // Comes before the stream is applied, because the record indexes below refer to the values in
    // their finished order.
    parameters.FinishParameters();
    // Sorted by columns, each kind in the order added.
    ASSERT_EQ(parameters.ConstantBuffers()[0].block.values[4].location, 32);

    StreamWriter stream;
    stream.Int(0xFFFF); // empty global block
    stream.Record(0, 3);
    // Any non-zero float becomes a one-byte true, so 2.5 and -1.0 both store 1.
    stream.Floats({0.0f, 2.5f, -1.0f});
    stream.Record(1, 1);
    stream.Floats({1.0f});
    stream.Record(2, 1);
    // Conversion to int drops the fraction: 2.9 is stored as 2, not rounded to 3.
    stream.Floats({2.9f});
    stream.Record(3, 1);
    // Four floats are streamed even for a float2. All four are consumed but only 5 and 6 are
    // stored, in bytes 16 to 23.
    stream.Floats({5.0f, 6.0f, 7.0f, 8.0f});
    stream.Record(4, 1);
    stream.Floats({1.0f, 2.0f, 3.0f, 4.0f});
    // Ends the records of the constant buffer, as the first 0xFFFF ended the global block.
    stream.Int(0xFFFF);
    stream.Int(0);  // no textures
    stream.Int(-1); // no buffers

    ConstantRing& ring = static_cast<GfxDeviceMetal&>(*m_Device).Ring();
    ring.BeginLayout();
    ring.AddBuffer(1, 64, 0);
    ring.EndLayout();
    uint8_t* data = ring.BufferData(1, 0);
    // A fill that no expected value contains, so a byte the apply leaves alone can be told from
    // one it wrote.
    std::memset(data, 0xCC, 64);
    const uint8_t* end =
        ApplyMetalParameters(static_cast<GpuProgramMetal&>(*program), parameters, stream.bytes.data(), ring, *m_Device);
    // The returned pointer is just past the last item read. A record read with the wrong length
    // would shift it, even if the values before it were right.
    EXPECT_EQ(end, stream.bytes.data() + stream.bytes.size());
    EXPECT_EQ(data[0], 0);
    EXPECT_EQ(data[1], 1);
    EXPECT_EQ(data[2], 1);
    uint16_t half = 0;
    // Copied out because the ring memory is plain bytes; this avoids reading it through a pointer
    // of another type.
    std::memcpy(&half, data + 4, 2);
    EXPECT_EQ(half, 0x3C00);
    int32_t count = 0;
    std::memcpy(&count, data + 8, 4);
    EXPECT_EQ(count, 2);
    float values[4];
    std::memcpy(values, data + 16, 8);
    EXPECT_EQ(values[0], 5.0f);
    EXPECT_EQ(values[1], 6.0f);
    EXPECT_EQ(data[24], 0xCC) << "a float2 writes two values";
    std::memcpy(values, data + 32, 16);
    EXPECT_EQ(values[3], 4.0f) << "a float3 writes four values";
}
TEST_F(GpuProgramMetalTest, TheStreamsBufferPartBindsComputeBuffersToTheStage)
{
    auto& device = static_cast<GfxDeviceMetal&>(*m_Device);
    device.BeginFrame();
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = &device.BackBufferColor();
    device.ApplyRenderTargets(setup);
    // The bind is recorded on the open pass, so frame, targets and pass are set up before the
    // parameters are applied.
    device.EnsureRenderPass();
    device.CreateComputeBuffer(7, 4, 4, 0);
    const std::vector<char> vertex = ShaderData("vert", kSource);
    std::unique_ptr<GpuProgram> program(CreateGpuProgramMetal(kGpuProgramMetalVertex, vertex.data(), nullptr));
    GpuProgramParameters parameters;
    // With no constant buffer added, the stream has a single 0xFFFF for the global block and goes
    // straight on to the texture count.
    parameters.FinishParameters();
    StreamWriter stream;
    stream.Int(0xFFFF); // global block
    stream.Int(0);      // no textures
    stream.Int(3);      // bind index 3 ...
    stream.Int(7);      // ... compute buffer 7
    // Stands where the next bind index would be and ends the list of index and buffer pairs.
    stream.Int(-1);
    ApplyMetalParameters(static_cast<GpuProgramMetal&>(*program), parameters, stream.bytes.data(), device.Ring(),
                         device);
    // The stream names no stage: the vertex bind follows from the program passed in.
    EXPECT_EQ(RecordedLines(*m_Shell.Device(), "setVertexBuffer Compute_7 offset=0 index=3").size(), 1u);
}
} // namespace
