// Compute on the GLES device (ES 3.1 on Mesa): programs, uniforms, storage
// buffers written by a dispatch and read back, the counter table's bounds,
// images and buffer textures, the kernel's resources and their reflection,
// indirect dispatches and counter copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/ComputeProgramResources.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Runs compute kernels on a real GLES context and checks the outcome by reading buffers, textures
// and GL bindings back. A test calls Create first, since the other helpers work through the device
// it stores, and then usually Compile, which keeps the one program that TearDown destroys. Kernels
// get their resources in two ways: as random write targets set by index, or as lists handed to
// UpdateComputeResources for the current program. Programs beyond the first, and the surfaces from
// MakeTarget, belong to the test that made them and must be released before it ends.
class GfxDeviceGLESComputeTest : public testing::Test
{
protected:
    // The order matters: the program goes while the device and its context still exist, then the
    // context, and the device pointer is dropped last because it no longer points to anything
    // usable. Both null checks are needed, as some tests compile nothing into program. The
    // graphics caps are global, so they are reset to keep one test's API level from leaking into
    // the next.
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
        // The API must be chosen before CreateDevice, which builds the device for it. In these
        // tests 5 yields a device with compute support and 3 yields one without.
        gles.SetShellApi(api);
        device = gles.CreateDevice();
        ASSERT_NE(device, nullptr);
    }
    void Compile(const std::string& source)
    {
        // The source goes in as bytes with an explicit length, so the device is told where it
        // ends.
        program = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
        ASSERT_NE(program, nullptr);
    }
    // Asks GL itself, so Compile must have run before. GL answers -1 for a name that is not an
    // active uniform, which includes one the kernel declares but never uses.
    GLint Location(const char* name)
    {
        return device->Api().glGetUniformLocation(device->ComputeProgramName(program), name);
    }
    // A render texture the kernels can write as an image.
    RenderSurfaceBase* MakeTarget(int32_t& textureID, int32_t width, int32_t height)
    {
        // textureID is an output: the caller keeps it to bind the texture and passes the returned
        // surface to DestroyTestSurfaces.
        textureID = device->CreateTextureID();
        RenderSurfaceBase* surface = device->CreateRenderColorSurface(textureID, width, height, 1, 1, 2, 0, 0);
        // EXPECT and not ASSERT, because a fatal gtest assertion can only be used in a function
        // returning void.
        EXPECT_NE(surface, nullptr);
        return surface;
    }
    // RGBA bytes of a texture, bottom row first, read through a framebuffer
    // of the test's own (the device's bindings are left behind: call last).
    std::vector<uint8_t> ReadTexture(int32_t textureID, int32_t width, int32_t height)
    {
        GLApi& api = device->Api();
        // The native pointer carries the GL texture name as its value and points to no memory,
        // hence the cast through an integer.
        const auto name = static_cast<GLuint>(reinterpret_cast<uintptr_t>(device->GetNativeTexturePointer(textureID)));
        // Image stores are not ordered with framebuffer reads by themselves. Without this barrier
        // glReadPixels could return the texels from before the dispatch.
        api.glMemoryBarrier(GL_FRAMEBUFFER_BARRIER_BIT);
        GLuint framebuffer = 0;
        api.glGenFramebuffers(1, &framebuffer);
        api.glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        api.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        // Four bytes per texel. Rows are therefore multiples of 4 bytes and satisfy GL's default
        // pack alignment, so they arrive without padding.
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4), 0);
        api.glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        api.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        api.glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }
    // A negative index marks a parameter without a name, such as a filler, and must not reach
    // GetName.
    static std::string NameOf(FastPropertyName name) { return name.index >= 0 ? FastPropertyName::GetName(name) : ""; }

    GlesTestContext gles;
    GfxDeviceGLES* device = nullptr;
    void* program = nullptr;
};
} // namespace

TEST_F(GfxDeviceGLESComputeTest, DispatchWritesAStorageBufferThatReadsBack)
{
    Create(5);
    // Shell API 5 must end up as device level 4.
    ASSERT_EQ(device->Level(), 4);
    Compile(R"(#version 310 es
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Out { uint values[]; };
uniform uint _Base;
void main() { values[gl_GlobalInvocationID.x] = _Base + gl_GlobalInvocationID.x * 2u; }
)");
    // Buffer handle 7 with 8 elements of 4 bytes, 32 bytes in all: one uint for each of the 8
    // invocations dispatched below.
    device->CreateComputeBuffer(7, 8, 4, 0);
    ASSERT_NE(device->GetNativeComputeBuffer(7), nullptr);
    const uint32_t base = 100;
    GfxDeviceGLES::ComputeUniformGLES uniform;
    // Kind 2 is what reflection reports for a uint uniform, as the kernel constants test shows.
    // The size passed to SetComputeUniform is in bytes.
    uniform.kind = 2;
    uniform.location = Location("_Base");
    device->SetComputeUniform(program, uniform, &base, 4);
    // Target index 0 is the storage binding the kernel declares for Out.
    device->SetRandomWriteTargetBuffer(0, 7);
    // Two groups of four invocations give the ids 0 to 7, so the last value is 100 + 7 * 2 = 114.
    device->DispatchComputeProgram(program, 2, 1, 1);
    std::vector<uint32_t> values(8, 0);
    device->GetComputeBufferData(7, values.data(), 32, 0);
    EXPECT_EQ(values, (std::vector<uint32_t>{100, 102, 104, 106, 108, 110, 112, 114}));
    // A read past the end is refused and leaves the destination alone.
    std::vector<uint32_t> untouched(8, 1);
    // 32 bytes from offset 4 would end at 36 in a buffer of 32. The whole read is refused, not
    // shortened, so all the ones stay.
    device->GetComputeBufferData(7, untouched.data(), 32, 4);
    EXPECT_EQ(untouched, std::vector<uint32_t>(8, 1));

    // Data written from the CPU after the dispatch reads back as written.
    const uint32_t patch[2] = {7, 9};
    // Eight bytes at offset 8 replace elements 2 and 3 and leave the dispatch's results around
    // them.
    device->SetComputeBufferData(7, patch, 8, 8);
    device->GetComputeBufferData(7, values.data(), 32, 0);
    EXPECT_EQ(values, (std::vector<uint32_t>{100, 102, 7, 9, 108, 110, 112, 114}));

    ScopedLogCapture capture;
    // Index 8 is the first one refused here; the texture variant has the same limit.
    device->SetRandomWriteTargetBuffer(8, 7);
    EXPECT_TRUE(capture.Contains("Random write target index out of bounds"));
    device->DestroyComputeBuffer(7);
    // Once destroyed, the handle is unknown again and has no native buffer.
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
    // The kind stays at its default, which goes with float data here. Rows times columns gives the
    // 16 elements the device compares the byte size against.
    uniform.location = Location("_Matrix");
    uniform.rows = 4;
    uniform.columns = 4;
    // One more than the matrix holds. Each value equals its index, so a stored element tells which
    // input it came from.
    std::vector<float> values(17);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i);
    // Reads the uniform back from GL, so the test checks what the program holds and not just what
    // was logged.
    const auto getUniformfv = reinterpret_cast<PFNGLGETUNIFORMFVPROC>(GetGLProcAddress("glGetUniformfv"));
    float stored[16] = {};
    {
        ScopedLogCapture capture;
        // Too much data is cut, not refused: elements 0 to 15 are stored and the seventeenth is
        // dropped with one warning.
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
    // Too little data must change nothing. Had any of it been uploaded, stored[0] would be 42 and
    // not the 0 left by the first call.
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
    // The last argument is 2 for buffers that carry a counter; those created with 0 have none.
    device->CreateComputeBuffer(3, 4, 4, 2);
    GLApi& api = device->Api();
    ScopedLogCapture capture;
    // The offset is in bytes and a slot takes 4, so 256 slots end at 1024 and this is the first
    // offset past them.
    device->BindStorageBuffer(3, 1, 0, 1024, true, false);
    EXPECT_TRUE(capture.Contains("ComputeBuffer: counter offset 1024 is outside the counter table (256 slots)"));
    // Starting from -1 makes sure that the 0 checked below was written by GL.
    GLint bound = -1;
    api.glGetIntegeri_v(GL_ATOMIC_COUNTER_BUFFER_BINDING, 0, &bound);
    // After a refusal no counter buffer may be bound, since a kernel would otherwise count outside
    // the table.
    EXPECT_EQ(bound, 0);
    // The last slot is inside.
    capture.Clear();
    // Slot 255 starts at byte 1020 and ends exactly at the table's end.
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
    // The kernel is valid ES 3.1 source, so a null program comes from the missing compute support
    // and not from a compile error.
    const std::string source = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
    EXPECT_EQ(device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size()), nullptr);
    // Creating a buffer without support leaves no entry behind, so the handle has no native
    // buffer.
    device->CreateComputeBuffer(4, 4, 4, 0);
    EXPECT_EQ(device->GetNativeComputeBuffer(4), nullptr);
}

TEST_F(GfxDeviceGLESComputeTest, ImageStoresReachARandomWriteTextureAndReadBack)
{
    Create(5);
    Compile(R"(#version 310 es
layout(local_size_x = 4, local_size_y = 4) in;
layout(rgba8, binding = 0) writeonly uniform highp image2D _Result;
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    imageStore(_Result, p, vec4(float(p.x) / 3.0, float(p.y) / 3.0, 1.0, 1.0));
}
)");
    int32_t target = 0;
    // The target is as large as the kernel's local size, so a single 4x4 group writes every texel
    // once.
    RenderSurfaceBase* surface = MakeTarget(target, 4, 4);
    {
        ScopedLogCapture capture;
        // A refused index must also leave no target recorded, or later dispatches and draws would
        // try to bind it.
        device->SetRandomWriteTargetTexture(8, target);
        EXPECT_EQ(capture.Warnings(), std::vector<std::string>{"Random write target index out of bounds"});
        EXPECT_FALSE(device->HasRandomWriteTargets());
    }
    device->SetRandomWriteTargetTexture(0, target);
    EXPECT_TRUE(device->HasRandomWriteTargets());
    device->DispatchComputeProgram(program, 1, 1, 1);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A draw after the dispatch waits for the image writes.
    EXPECT_GT(device->FindTexture(target)->written, 0);
    // The targets are cleared before ReadTexture, which goes round the device and changes
    // framebuffer bindings by itself.
    device->ClearRandomWriteTargets();
    EXPECT_FALSE(device->HasRandomWriteTargets());

    const std::vector<uint8_t> pixels = ReadTexture(target, 4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            // Coordinates run from 0 to 3 and are divided by 3, so they land on multiples of 255 /
            // 3 = 85 without rounding trouble. Texel (2,1) starts at byte (1 * 4 + 2) * 4 = 24 and
            // holds 170, 85, 255.
            const uint8_t* texel = &pixels[static_cast<size_t>((y * 4 + x) * 4)];
            EXPECT_EQ(texel[0], x * 85) << x << "," << y;
            EXPECT_EQ(texel[1], y * 85) << x << "," << y;
            EXPECT_EQ(texel[2], 255);
        }
    // Surfaces must go while the device is alive, so this cannot wait for TearDown.
    DestroyTestSurfaces(*device, {surface});
}

TEST_F(GfxDeviceGLESComputeTest, BuffersAreReadAsBufferTexturesAndWrittenAsBufferImages)
{
    Create(5);
    Compile(R"(#version 310 es
#extension GL_EXT_texture_buffer : require
layout(local_size_x = 4) in;
uniform highp samplerBuffer _Input;
layout(r32f, binding = 1) writeonly uniform highp imageBuffer _Doubled;
layout(std430, binding = 0) buffer Out { float sums[]; };
void main()
{
    int i = int(gl_GlobalInvocationID.x);
    float v = texelFetch(_Input, i).x;
    sums[i] = v + 1.0;
    imageStore(_Doubled, i, vec4(v * 2.0));
}
)");
    const GpuProgramParameters* parameters = device->ComputeProgramParameters(program);
    // The samplerBuffer and the Out block share this list, while the imageBuffer is listed with
    // the images.
    ASSERT_EQ(parameters->Buffers().size(), 2u);
    // The top bit tells a buffer texture from a storage block. Without it _Input at unit 0 and Out
    // at binding 0 would carry the same index.
    EXPECT_EQ(static_cast<uint32_t>(parameters->Buffers()[0].index), 0x80000000u); // a buffer texture at unit 0
    ASSERT_EQ(parameters->Images().size(), 1u);
    // Bit 30 marks an image backed by a buffer, and the low bits keep the unit.
    EXPECT_EQ(static_cast<uint32_t>(parameters->Images()[0].unit), 0x40000001u); // a buffer image at unit 1

    // All inputs, sums and doubled values are exact in binary floating point, so the results can
    // be compared for equality.
    const float input[4] = {1.5f, -2.0f, 8.0f, 0.25f};
    device->CreateComputeBuffer(1, 4, 4, 0);
    device->CreateComputeBuffer(2, 4, 4, 0);
    device->CreateComputeBuffer(3, 4, 4, 0);
    device->SetComputeBufferData(1, input, sizeof(input), 0);
    // UpdateComputeResources takes no program, so the program whose parameters it follows has to
    // be made current first.
    device->SetComputeProgram(program);
    // The buffers list: the buffer parameters in order, then the buffer images.
    const int32_t buffers[3] = {1, 2, 3};
    device->UpdateComputeResources(0, nullptr, 3, buffers);
    device->DispatchComputeProgram(program, 1, 1, 1);
    std::vector<float> sums(4, 0.0f);
    std::vector<float> doubled(4, 0.0f);
    device->GetComputeBufferData(2, sums.data(), 16, 0);
    device->GetComputeBufferData(3, doubled.data(), 16, 0);
    EXPECT_EQ(sums, (std::vector<float>{2.5f, -1.0f, 9.0f, 1.25f}));
    EXPECT_EQ(doubled, (std::vector<float>{3.0f, -4.0f, 16.0f, 0.5f}));
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // New contents of the read buffer reach the view of it.
    const float next[4] = {10.0f, 20.0f, 30.0f, 40.0f};
    device->SetComputeBufferData(1, next, sizeof(next), 0);
    device->SetComputeProgram(program);
    device->UpdateComputeResources(0, nullptr, 3, buffers);
    device->DispatchComputeProgram(program, 1, 1, 1);
    device->GetComputeBufferData(2, sums.data(), 16, 0);
    // Each sum is the new input plus 1; a stale view would give the first run's sums again.
    EXPECT_EQ(sums, (std::vector<float>{11.0f, 21.0f, 31.0f, 41.0f}));
    // The view goes with its buffer.
    device->DestroyComputeBuffer(1);
    device->DestroyComputeBuffer(3);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GfxDeviceGLESComputeTest, KernelConstantsTexturesAndImagesAllReachTheKernel)
{
    Create(5);
    Compile(R"(#version 310 es
layout(local_size_x = 2, local_size_y = 2) in;
layout(std140) uniform Params { vec4 _Scale; };
uniform uint _Offset;
uniform highp sampler2D _Source;
layout(rgba8, binding = 2) writeonly uniform highp image2D _Target;
layout(std430, binding = 0) buffer Out { vec4 values[]; };
void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec4 texel = texelFetch(_Source, p, 0);
    values[p.y * 2 + p.x] = texel * _Scale + vec4(float(_Offset));
    imageStore(_Target, p, texel.bgra);
}
)");
    ComputeProgramResources resources;
    // With updateOnly not set, the call fills the lists from the program's reflection.
    device->ResolveComputeProgramResources(program, &resources);
    // The kernel leaves out local_size_z, which GLSL then takes as 1.
    EXPECT_EQ(std::vector<int32_t>(resources.threadGroupSize, resources.threadGroupSize + 3),
              (std::vector<int32_t>{2, 2, 1}));
    // Only _Offset counts as a loose uniform: _Scale lives in the Params block and is reported
    // through the constant buffer layouts.
    ASSERT_EQ(resources.uniforms.size(), 1u);
    EXPECT_EQ(FastPropertyName::GetName(FastPropertyName::FromIndex(resources.uniforms[0].name)),
              std::string("_Offset"));
    EXPECT_EQ(resources.uniforms[0].kind, 2);
    ASSERT_EQ(resources.constantBuffers.size(), 1u);
    // One vec4 in a std140 block takes 16 bytes, the size the constant buffer below is created
    // with.
    EXPECT_EQ(resources.constantBuffers[0].size, 16);
    EXPECT_EQ(resources.constantBuffers[0].binding, 0);
    ASSERT_EQ(resources.constantBufferLayouts.size(), 1u);
    ASSERT_EQ(resources.constantBufferLayouts[0].members.size(), 1u);
    EXPECT_EQ(resources.constantBufferLayouts[0].members[0].columns, 4);
    ASSERT_EQ(resources.textures.size(), 1u);
    EXPECT_EQ(resources.textures[0].binding, 0);
    EXPECT_EQ(resources.samplers, std::vector<int32_t>{4});
    ASSERT_EQ(resources.images.size(), 1u);
    EXPECT_EQ(resources.images[0].binding, 2);
    ASSERT_EQ(resources.buffers.size(), 1u);
    EXPECT_EQ(resources.buffers[0].binding, 0);

    // An update keeps the lists and drops a texture the program no longer declares.
    resources.updateOnly = true;
    // A texture and its sampler entry are added together, and the update has to remove both so
    // that the two lists stay in step.
    resources.textures.push_back({FastPropertyName("_NotDeclared").index, 5});
    resources.samplers.push_back(4);
    device->ResolveComputeProgramResources(program, &resources);
    EXPECT_EQ(resources.uniforms.size(), 1u);
    EXPECT_EQ(resources.constantBuffers.size(), 1u);
    EXPECT_EQ(resources.textures.size(), 1u);
    EXPECT_EQ(resources.samplers.size(), 1u);
    EXPECT_EQ(resources.images.size(), 1u);
    EXPECT_EQ(resources.buffers.size(), 1u);

    // Source texels, bottom row first.
    const uint8_t texels[16] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    const int32_t source = device->CreateTextureID();
    device->UploadTexture2D(source, 2, texels, sizeof(texels), 2, 2, 4, 1, 0);
    int32_t target = 0;
    RenderSurfaceBase* surface = MakeTarget(target, 2, 2);
    const uint32_t sizes[1] = {16};
    // The call writes the new handle here. Zero stands for no buffer, and destroying the buffer
    // sets it back to zero.
    int32_t constants[1] = {0};
    device->CreateComputeConstantBuffers(1, sizes, constants);
    ASSERT_NE(constants[0], 0);
    // Four elements of 16 bytes, one vec4 for each invocation of the 2x2 group.
    device->CreateComputeBuffer(5, 4, 16, 0);

    device->SetComputeProgram(program);
    const uint32_t offset = 3;
    // Only the location and a byte count are given; the device has to find the uniform's type
    // itself.
    device->SetComputeProgramUniform(program, -1, resources.uniforms[0].location, &offset, 4);
    // Alpha has its own factor, so scaling every channel alike would fail the check.
    const float scale[4] = {2.0f, 2.0f, 2.0f, 1.0f};
    device->UpdateComputeConstantBuffers(1, constants, 1, reinterpret_cast<const uint8_t*>(scale));
    // The textures list: the sampled textures, then the texture images.
    const int32_t textures[2] = {source, target};
    const int32_t buffers[1] = {5};
    device->UpdateComputeResources(2, textures, 1, buffers);
    device->DispatchComputeProgram(program, 1, 1, 1);

    std::vector<float> values(16, 0.0f);
    device->GetComputeBufferData(5, values.data(), 64, 0);
    for (size_t i = 0; i < 4; ++i)
    {
        for (size_t c = 0; c < 4; ++c)
        {
            const float texel = static_cast<float>(texels[i * 4 + c]) / 255.0f;
            // The kernel stores texel p at p.y * 2 + p.x, the same order as the upload. For i = 1,
            // c = 0 that is 50 / 255 * 2 + 3, about 3.392. The tolerance covers rounding in the
            // conversion from bytes.
            EXPECT_NEAR(values[i * 4 + c], texel * scale[c] + 3.0f, 1e-5f) << i << "," << c;
        }
    }
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    device->DestroyComputeConstantBuffers(1, constants);
    EXPECT_EQ(constants[0], 0);
    // Read last, because ReadTexture leaves the device's bindings behind.
    const std::vector<uint8_t> written = ReadTexture(target, 2, 2);
    // The kernel stores texel.bgra, so red and blue trade places: {10, 20, 30, 40} comes back as
    // {30, 20, 10, 40}.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::vector<uint8_t>(written.begin() + static_cast<std::ptrdiff_t>(i * 4),
                                       written.begin() + static_cast<std::ptrdiff_t>(i * 4 + 4)),
                  (std::vector<uint8_t>{texels[i * 4 + 2], texels[i * 4 + 1], texels[i * 4], texels[i * 4 + 3]}))
            << i;
    DestroyTestSurfaces(*device, {surface});
}

TEST_F(GfxDeviceGLESComputeTest, ReflectionMakesStorageBlocksAtomicCountersAndImages)
{
    Create(5);
    Compile(R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 2) buffer Data { uint data[]; };
layout(binding = 1, offset = 4) uniform atomic_uint Data_counter;
layout(binding = 0, offset = 0) uniform atomic_uint Lonely_counter;
layout(r32ui, binding = 3) readonly uniform highp uimage2D _Image;
void main()
{
    uint n = atomicCounterIncrement(Data_counter);
    data[n] = imageLoad(_Image, ivec2(0)).x + atomicCounterIncrement(Lonely_counter);
}
)");
    const GpuProgramParameters* parameters = device->ComputeProgramParameters(program);
    // A copy is sorted, so the test does not depend on the order in which reflection lists the
    // bindings.
    std::vector<int32_t> counterBindings = parameters->AtomicCounterBindings();
    std::sort(counterBindings.begin(), counterBindings.end());
    EXPECT_EQ(counterBindings, (std::vector<int32_t>{0, 1}));
    // Two unnamed fillers keep the storage block at its binding; the counter
    // named after the block joins it; the other counter stands alone.
    struct Expected
    {
        std::string name;
        int32_t binding;
        int32_t counterBinding;
        int32_t counterOffset;
    };
    // A block sits in the list at the position of its binding, so Data at 2 needs entries 0 and 1
    // before it. Data_counter matches the block's name plus _counter and lends it binding 1,
    // offset 4. Lonely_counter has no such block and gets its own entry with storage binding -1.
    const Expected expected[] = {{"", 0, -1, -1}, {"", 0, -1, -1}, {"Data", 2, 1, 4}, {"Lonely", -1, 0, 0}};
    // Fatal on a mismatch, because the loop below indexes the list up to this size.
    ASSERT_EQ(parameters->Buffers().size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        const BufferParameter& buffer = parameters->Buffers()[i];
        EXPECT_EQ(NameOf(buffer.name), expected[i].name) << i;
        EXPECT_EQ(buffer.index, expected[i].binding) << i;
        EXPECT_EQ(buffer.counterBinding, expected[i].counterBinding) << i;
        EXPECT_EQ(buffer.counterOffset, expected[i].counterOffset) << i;
    }
    ASSERT_EQ(parameters->Images().size(), 1u);
    EXPECT_EQ(NameOf(parameters->Images()[0].name), "_Image");
    EXPECT_EQ(parameters->Images()[0].unit, 3);
    // An image must not be listed as a sampled texture as well.
    EXPECT_TRUE(parameters->Textures().empty());

    // A block past the bindings the device uses would grow the list to its
    // binding: it is refused by name.
    GLint driverBindings = 0;
    device->Api().glGetIntegerv(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, &driverBindings);
    // The driver itself must accept binding 30, or the kernel would not compile and the device's
    // own limit would go untested.
    ASSERT_GT(driverBindings, 30);
    const std::string far = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 30) buffer Far { uint far[]; };
void main() { far[0] = 1u; }
)";
    ScopedLogCapture capture;
    void* farProgram = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(far.data()), far.size());
    // The program is still created; only the block is left out of its parameters.
    ASSERT_NE(farProgram, nullptr);
    EXPECT_TRUE(device->ComputeProgramParameters(farProgram)->Buffers().empty());
    EXPECT_EQ(
        capture.Errors(),
        std::vector<std::string>{"GLSL: storage block 'Far' at binding 30 is outside the 24 bindings the device uses"});
    // TearDown knows only the fixture's program, so this one is destroyed here.
    device->DestroyComputeProgram(farProgram);
}

TEST_F(GfxDeviceGLESComputeTest, DrawProgramParametersBindTheirComputeBuffersWithCounters)
{
    Create(5);
    // Both stages share one text, and the VERTEX and FRAGMENT sections separate them.
    const std::string text = R"(
#ifdef VERTEX
#version 310 es
void main() { gl_Position = vec4(0.0, 0.0, 0.0, 1.0); }
#endif
#ifdef FRAGMENT
#version 310 es
precision highp float;
layout(std430, binding = 3) buffer Lights { vec4 lights[]; };
layout(binding = 2, offset = 8) uniform atomic_uint Lights_counter;
out vec4 color;
void main() { atomicCounterIncrement(Lights_counter); color = lights[0]; }
#endif
)";
    // Filled by the program's constructor through output. It is declared before draw and so
    // outlives it.
    GpuProgramParameters parameters;
    GpuProgramCreateOutput output;
    output.parameters = &parameters;
    GlslGpuProgramGLES draw(device->Api(), text.data(), text.size(), output);
    ASSERT_TRUE(draw.IsSupported());
    ASSERT_EQ(parameters.Buffers().size(), 4u); // fillers at 0, 1 and 2, then the block
    const BufferParameter& lights = parameters.Buffers()[3];
    EXPECT_EQ(lights.index, 3);
    EXPECT_EQ(lights.counterBinding, 2);
    EXPECT_EQ(lights.counterOffset, 8);

    // Created with a counter, since the fragment program increments Lights_counter.
    device->CreateComputeBuffer(9, 4, 16, 2);
    // The value stream: no values, no textures, then {binding, buffer} per
    // buffer parameter and the end mark.
    const int32_t stream[] = {0xFFFF, 0, 0, 0, 0, 0, 0, 0, 3, 9, -1};
    draw.ApplyParameters(parameters, reinterpret_cast<const uint8_t*>(stream), sizeof(stream), device);
    GLApi& api = device->Api();
    GLint storage = 0;
    api.glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 3, &storage);
    // The native pointer holds the GL buffer name, so it can be compared with the binding GL
    // reports.
    EXPECT_EQ(static_cast<uintptr_t>(storage), reinterpret_cast<uintptr_t>(device->GetNativeComputeBuffer(9)));
    GLint counters = 0;
    api.glGetIntegeri_v(GL_ATOMIC_COUNTER_BUFFER_BINDING, 2, &counters);
    EXPECT_NE(counters, 0);
    EXPECT_EQ(api.glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace
{
// Each group adds one visit and stores the group counts it was dispatched with.
const char* const kCountGroupsKernel = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Out { uint groups[3]; uint visits; };
void main()
{
    groups[0] = gl_NumWorkGroups.x;
    groups[1] = gl_NumWorkGroups.y;
    groups[2] = gl_NumWorkGroups.z;
    atomicAdd(visits, 1u);
}
)";
// Appends the even invocation indices, counting them in the buffer's counter.
const char* const kAppendEvenKernel = R"(#version 310 es
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Items { uint items[]; };
layout(binding = 0, offset = 0) uniform atomic_uint Items_counter;
void main()
{
    if (gl_GlobalInvocationID.x % 2u == 0u)
        items[atomicCounterIncrement(Items_counter)] = gl_GlobalInvocationID.x;
}
)";
} // namespace

TEST_F(GfxDeviceGLESComputeTest, IndirectDispatchTakesItsGroupCountsFromAComputeBuffer)
{
    Create(5);
    // A first kernel writes the arguments on the GPU: the indirect dispatch
    // must wait for it (the command barrier).
    const std::string writer = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Arguments { uint arguments[]; };
void main() { arguments[1] = 3u; arguments[2] = 2u; arguments[3] = 1u; }
)";
    // A second program next to the fixture's, so the test destroys it itself.
    void* writeArguments = device->CreateComputeProgram(reinterpret_cast<const uint8_t*>(writer.data()), writer.size());
    ASSERT_NE(writeArguments, nullptr);
    Compile(kCountGroupsKernel);
    // Five uints, 20 bytes. The writer leaves element 0 alone and puts the counts in elements 1 to
    // 3, so reading from offset 0 would give other counts.
    device->CreateComputeBuffer(20, 5, 4, 1); // arguments at byte offset 4
    device->CreateComputeBuffer(21, 4, 4, 0);
    device->SetRandomWriteTargetBuffer(0, 20);
    device->DispatchComputeProgram(writeArguments, 1, 1, 1);
    // Both kernels use binding 0, so the arguments buffer is taken off before the output buffer
    // goes there.
    device->ClearRandomWriteTargets();

    device->SetRandomWriteTargetBuffer(0, 21);
    device->DispatchComputeProgramIndirect(program, 20, 4);
    std::vector<uint32_t> out(4, 0);
    device->GetComputeBufferData(21, out.data(), 16, 0);
    // Counts of 3, 2 and 1 make 3 * 2 * 1 = 6 groups of one invocation, each adding one visit.
    EXPECT_EQ(out, (std::vector<uint32_t>{3, 2, 1, 6}));

    // Refused with one error each, and nothing dispatched.
    struct Refusal
    {
        const char* what;
        int32_t buffer;
        uint32_t offset;
        const char* message;
    };
    // The arguments are three uints, 12 bytes, at an offset that must be a multiple of 4. Offset
    // 12 is aligned but would end at 24 in a buffer of 20. An unknown buffer is reported with 0
    // bytes.
    const Refusal refusals[] = {
        {"unknown buffer", 99, 0, "compute buffer 99 (0 bytes) holds no dispatch arguments at offset 0"},
        {"misaligned offset", 20, 2, "compute buffer 20 (20 bytes) holds no dispatch arguments at offset 2"},
        {"arguments past the end", 20, 12, "compute buffer 20 (20 bytes) holds no dispatch arguments at offset 12"},
    };
    for (const Refusal& refusal : refusals)
    {
        ScopedLogCapture capture;
        device->DispatchComputeProgramIndirect(program, refusal.buffer, refusal.offset);
        ASSERT_EQ(capture.Errors().size(), 1u) << refusal.what;
        EXPECT_NE(capture.Errors()[0].find(refusal.message), std::string::npos) << capture.Errors()[0];
        device->GetComputeBufferData(21, out.data(), 16, 0);
        // Any group that ran would have raised the visit count above 6.
        EXPECT_EQ(out[3], 6u) << refusal.what;
    }
    device->ClearRandomWriteTargets();
    device->DestroyComputeProgram(writeArguments);
}

TEST_F(GfxDeviceGLESComputeTest, CopyComputeBufferCountCopiesAnAppendBuffersCounter)
{
    Create(5);
    Compile(kAppendEvenKernel);
    device->CreateComputeBuffer(30, 8, 4, 2); // an append buffer
    device->CreateComputeBuffer(31, 4, 4, 0);
    device->CreateComputeBuffer(32, 4, 4, 2);
    const uint32_t zeros[4] = {};
    // Zeros make it visible which element each copy wrote.
    device->SetComputeBufferData(31, zeros, sizeof(zeros), 0);
    // The kernel appends from the counter's current value, so it has to start at 0 for the items
    // and the final count to be right.
    device->SetComputeBufferCounter(30, 0);
    device->SetComputeProgram(program);
    const int32_t buffers[1] = {30};
    device->UpdateComputeResources(0, nullptr, 1, buffers);
    // The 8 invocations have the ids 0 to 7, of which 0, 2, 4 and 6 are appended, leaving the
    // counter at 4.
    device->DispatchComputeProgram(program, 2, 1, 1);
    // While the counter lives in the shared table...
    device->CopyComputeBufferCount(30, 31, 4);
    std::vector<uint32_t> destination(4, 0);
    device->GetComputeBufferData(31, destination.data(), 16, 0);
    EXPECT_EQ(destination, (std::vector<uint32_t>{0, 4, 0, 0}));
    // ...and once another buffer took its slot and it went back to its own.
    const int32_t other[1] = {32};
    // Buffer 32 has a counter too and takes over the slot at the kernel's counter binding. The
    // count of buffer 30 must survive the move, so the copy to byte 12 again writes 4.
    device->UpdateComputeResources(0, nullptr, 1, other);
    device->CopyComputeBufferCount(30, 31, 12);
    device->GetComputeBufferData(31, destination.data(), 16, 0);
    EXPECT_EQ(destination, (std::vector<uint32_t>{0, 4, 0, 4}));

    struct Refusal
    {
        const char* what;
        int32_t source;
        int32_t destination;
        uint32_t offset;
    };
    // Buffer 31 was created without a counter and so cannot be a source. Offset 16 is aligned, but
    // it is the end of the 16-byte destination and leaves no room for the 4-byte count.
    const Refusal refusals[] = {
        {"unknown source", 99, 31, 0},      {"source without a counter", 31, 31, 0},
        {"unknown destination", 30, 99, 0}, {"misaligned offset", 30, 31, 2},
        {"past the end", 30, 31, 16},
    };
    for (const Refusal& refusal : refusals)
    {
        // A new capture for each case, so one refusal's error is not counted for the next.
        ScopedLogCapture capture;
        device->CopyComputeBufferCount(refusal.source, refusal.destination, refusal.offset);
        ASSERT_EQ(capture.Errors().size(), 1u) << refusal.what;
        EXPECT_NE(capture.Errors()[0].find("CopyComputeBufferCount: cannot copy the counter of compute buffer"),
                  std::string::npos);
    }
    device->GetComputeBufferData(31, destination.data(), 16, 0);
    EXPECT_EQ(destination, (std::vector<uint32_t>{0, 4, 0, 4}));
}

namespace
{
// The GL table holds a plain function pointer, which cannot carry state, so the recorder keeps its
// list and the real entry point in globals.
std::vector<GLbitfield> g_IssuedBarriers;
void (*g_RealMemoryBarrier)(GLbitfield) = nullptr;
// Passes each barrier on after noting it, so the GL still synchronises as usual.
// g_RealMemoryBarrier must be set before this is installed.
void GL_APIENTRY RecordMemoryBarrier(GLbitfield barriers)
{
    g_IssuedBarriers.push_back(barriers);
    g_RealMemoryBarrier(barriers);
}
} // namespace

TEST_F(GfxDeviceGLESComputeTest, DrawsBindRandomWriteTargetsAndWaitForShaderWrites)
{
    Create(5);
    ASSERT_TRUE(gles.CreateTarget(4, 4));
    Compile(R"(#version 310 es
layout(local_size_x = 1) in;
layout(rgba8, binding = 0) writeonly uniform highp image2D _Result;
void main() { imageStore(_Result, ivec2(0), vec4(1.0)); }
)");
    int32_t written = 0;
    RenderSurfaceBase* surface = MakeTarget(written, 1, 1);
    device->SetRandomWriteTargetTexture(0, written);
    device->DispatchComputeProgram(program, 1, 1, 1);
    // Clearing the image target leaves only the texture's pending write behind, which is what the
    // draw has to notice.
    device->ClearRandomWriteTargets();

    GLApi& api = device->Api();
    g_IssuedBarriers.clear();
    g_RealMemoryBarrier = api.glMemoryBarrier;
    // Installed after the dispatch, so only barriers issued from here on are recorded.
    api.glMemoryBarrier = &RecordMemoryBarrier;
    // A draw sampling what the dispatch wrote, with a storage buffer for its
    // fragment program to write at index 2.
    device->CreateComputeBuffer(50, 4, 4, 0);
    device->SetRandomWriteTargetBuffer(2, 50);
    const TextureBinding binding{written, 0, 0};
    device->SetTextures(2, 1, &binding);
    device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // Restored before the assertions, since a failing ASSERT leaves the test at once and would
    // keep the recorder in the table.
    api.glMemoryBarrier = g_RealMemoryBarrier;

    // Exactly one barrier is expected for the draw. It must include the texture fetch bit because
    // the written texture is sampled, not used as an image.
    ASSERT_EQ(g_IssuedBarriers.size(), 1u);
    EXPECT_NE(g_IssuedBarriers[0] & GL_TEXTURE_FETCH_BARRIER_BIT, 0u);
    GLint storage = 0;
    api.glGetIntegeri_v(GL_SHADER_STORAGE_BUFFER_BINDING, 2, &storage);
    EXPECT_EQ(static_cast<uintptr_t>(storage), reinterpret_cast<uintptr_t>(device->GetNativeComputeBuffer(50)));
    device->ClearRandomWriteTargets();
    DestroyTestSurfaces(*device, {surface});
}

TEST_F(GfxDeviceGLESComputeTest, ProgramUniformsFindTheirShapeByLocation)
{
    Create(5);
    Compile(R"(#version 310 es
layout(local_size_x = 1) in;
uniform mat2x3 _Basis;
uniform ivec2 _Steps;
layout(std430, binding = 0) buffer Out { vec4 first; vec4 second; ivec4 steps; };
void main() { first = vec4(_Basis[0], 0.0); second = vec4(_Basis[1], 0.0); steps = ivec4(_Steps, 0, 0); }
)");
    ComputeProgramResources resources;
    device->ResolveComputeProgramResources(program, &resources);
    ASSERT_EQ(resources.uniforms.size(), 2u);
    // Looks uniforms up by name, so the test does not rely on their order in the list. An absent
    // name gives -1, which GL ignores when setting a uniform.
    auto location = [&](const char* name)
    {
        for (const ComputeProgramValue& value : resources.uniforms)
            if (FastPropertyName::GetName(FastPropertyName::FromIndex(value.name)) == std::string(name))
                return value.location;
        return -1;
    };
    // Two columns of three rows, as GL stores them.
    const float basis[6] = {1, 2, 3, 4, 5, 6};
    const int32_t steps[2] = {7, -8};
    // No shape is passed for either uniform: 24 bytes have to be taken as a mat2x3 and the 8 bytes
    // below as an ivec2, going by location alone.
    device->SetComputeProgramUniform(program, -1, location("_Basis"), basis, sizeof(basis));
    device->SetComputeProgramUniform(program, -1, location("_Steps"), steps, sizeof(steps));
    // Three elements of 16 bytes hold first, second and steps.
    device->CreateComputeBuffer(60, 3, 16, 0);
    device->SetRandomWriteTargetBuffer(0, 60);
    device->DispatchComputeProgram(program, 1, 1, 1);
    std::vector<float> columns(8, 0.0f);
    device->GetComputeBufferData(60, columns.data(), 32, 0);
    // Each column takes three consecutive inputs, and the kernel fills w with 0. A matrix read row
    // by row would give 1, 3, 5 in the first column.
    EXPECT_EQ(columns, (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0}));
    int32_t written[4] = {};
    // steps starts after the two vec4s, at byte 32. It is read as integers, and the -8 shows that
    // the sign survives.
    device->GetComputeBufferData(60, written, 16, 32);
    EXPECT_EQ(std::vector<int32_t>(written, written + 2), (std::vector<int32_t>{7, -8}));
    device->ClearRandomWriteTargets();
}
