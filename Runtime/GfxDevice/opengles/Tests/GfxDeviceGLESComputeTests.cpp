// Compute on the GLES device (ES 3.1 on Mesa): programs, uniforms, storage
// buffers written by a dispatch and read back, and the counter table's bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
class GfxDeviceGLESComputeTest : public testing::Test
{
protected:
    void TearDown() override
    {
        if (device != nullptr && program != nullptr)
            device->DestroyComputeProgram(program);
        gles.Destroy();
        device = nullptr;
        ResetGraphicsCaps();
    }
    void Create(int32_t api)
    {
        gles.SetShellApi(api);
        device = gles.CreateDevice();
        ASSERT_NE(device, nullptr);
    }
    void Compile(const std::string& source)
    {
        program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
        ASSERT_NE(program, nullptr);
    }
    GLint Location(const char* name)
    {
        return device->Api().glGetUniformLocation(device->ComputeProgramName(program), name);
    }

    GlesTestContext gles;
    GfxDeviceGLES* device = nullptr;
    void* program = nullptr;
};
} // namespace

TEST_F(GfxDeviceGLESComputeTest, DispatchWritesAStorageBufferThatReadsBack)
{
    Create(5);
    ASSERT_EQ(device->Level(), 4);
    Compile(R"(#version 310 es
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Out { uint values[]; };
uniform uint _Base;
void main() { values[gl_GlobalInvocationID.x] = _Base + gl_GlobalInvocationID.x * 2u; }
)");
    device->CreateComputeBuffer(7, 8, 4, 0);
    ASSERT_NE(device->GetNativeComputeBuffer(7), nullptr);
    const uint32_t base = 100;
    GfxDeviceGLES::ComputeUniformGLES uniform;
    uniform.kind = 2;
    uniform.location = Location("_Base");
    device->SetComputeUniform(program, uniform, &base, 4);
    device->SetRandomWriteTargetBuffer(0, 7);
    device->DispatchComputeProgram(program, 2, 1, 1);
    std::vector<uint32_t> values(8, 0);
    device->GetComputeBufferData(7, values.data(), 32, 0);
    EXPECT_EQ(values, (std::vector<uint32_t>{100, 102, 104, 106, 108, 110, 112, 114}));
    // A read past the end is refused and leaves the destination alone.
    std::vector<uint32_t> untouched(8, 1);
    device->GetComputeBufferData(7, untouched.data(), 32, 4);
    EXPECT_EQ(untouched, std::vector<uint32_t>(8, 1));

    // Data written from the CPU after the dispatch reads back as written.
    const uint32_t patch[2] = {7, 9};
    device->SetComputeBufferData(7, patch, 8, 8);
    device->GetComputeBufferData(7, values.data(), 32, 0);
    EXPECT_EQ(values, (std::vector<uint32_t>{100, 102, 7, 9, 108, 110, 112, 114}));

    ScopedLogCapture capture;
    device->SetRandomWriteTargetBuffer(8, 7);
    EXPECT_TRUE(capture.Contains("Random write target index out of bounds"));
    device->DestroyComputeBuffer(7);
    EXPECT_EQ(device->GetNativeComputeBuffer(7), nullptr);
}

TEST_F(GfxDeviceGLESComputeTest, UniformElementCountIsChecked)
{
    Create(5);
    Compile(R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Out { vec4 value; };
uniform mat4 _Matrix;
void main() { value = _Matrix[3]; }
)");
    GfxDeviceGLES::ComputeUniformGLES uniform;
    uniform.location = Location("_Matrix");
    uniform.rows = 4;
    uniform.columns = 4;
    std::vector<float> values(17);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i);
    const auto getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(GetGLProcAddress("glGetUniformfv"));
    float stored[16] = {};
    {
        ScopedLogCapture capture;
        device->SetComputeUniform(program, uniform, values.data(), 17 * 4);
        ASSERT_EQ(capture.Warnings().size(), 1u);
        EXPECT_EQ(
            capture.Warnings()[0],
            "ComputeShader: Trying to set uniform with 17 elements whereas only 16 were expected. The excess data is "
            "being discarded.");
        getUniformfv(device->ComputeProgramName(program), uniform.location, stored);
        EXPECT_EQ(stored[15], 15.0f);
    }
    ScopedLogCapture capture;
    std::vector<float> fewer(15, 42.0f);
    device->SetComputeUniform(program, uniform, fewer.data(), 15 * 4);
    EXPECT_TRUE(capture.Contains(
        "ComputeShader: Trying to set uniform with 15 elements whereas 16 were expected. Could not set uniform."));
    getUniformfv(device->ComputeProgramName(program), uniform.location, stored);
    EXPECT_EQ(stored[0], 0.0f);
}

TEST_F(GfxDeviceGLESComputeTest, CounterOffsetsOutsideTheTableAreRefused)
{
    Create(5);
    device->CreateComputeBuffer(3, 4, 4, 2);
    GLApi& api = device->Api();
    ScopedLogCapture capture;
    device->BindStorageBuffer(3, 1, 0, 1024, true, false);
    EXPECT_TRUE(capture.Contains("ComputeBuffer: counter offset 1024 is outside the counter table (256 slots)"));
    GLint bound = -1;
    api.glGetIntegeri_v(GL_ATOMIC_COUNTER_BUFFER_BINDING, 0, &bound);
    EXPECT_EQ(bound, 0);
    // The last slot is inside.
    capture.Clear();
    device->BindStorageBuffer(3, 1, 0, 1020, true, false);
    EXPECT_TRUE(capture.Errors().empty());
    api.glGetIntegeri_v(GL_ATOMIC_COUNTER_BUFFER_BINDING, 0, &bound);
    EXPECT_NE(bound, 0);
    EXPECT_EQ(api.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESComputeTest, WithoutComputeNothingIsMade)
{
    Create(3);
    ASSERT_FALSE(GetGraphicsCaps().computeShadersSupported);
    const std::string source = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    EXPECT_EQ(device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size()), nullptr);
    device->CreateComputeBuffer(4, 4, 4, 0);
    EXPECT_EQ(device->GetNativeComputeBuffer(4), nullptr);
}
