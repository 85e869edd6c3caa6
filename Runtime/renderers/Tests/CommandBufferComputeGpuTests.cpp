// A command buffer's compute commands replayed on the OpenGL ES device
// (Mesa's llvmpipe at ES 3.1), checked by read-back: an append kernel's
// counter copied into an argument buffer drives an indirect dispatch, and
// constants reach a kernel through the one buffer of the shader's two it binds.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/renderers/RenderingCommandBuffer.h"
#include "Runtime/renderers/RenderingCommandBufferExecution.h"
#include "Runtime/shaders/ComputeShader.h"
#include "Runtime/shaders/PassApplyContext.h"

namespace
{
// NewShader produces its shader through the ComputeShader class info, so the class is put on the
// test environment's registration list here, at static initialisation, before a test body runs.
const TestClassRegistration s_ComputeReplayClasses([] { ComputeShader::RegisterClass(); });

// Appends the even invocation indices, counting them in the buffer's counter.
const char* const kAppendKernel = R"(#version 310 es
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Items { uint items[]; };
layout(binding = 0, offset = 0) uniform atomic_uint Items_counter;
void main()
{
    if (gl_GlobalInvocationID.x % 2u == 0u)
        items[atomicCounterIncrement(Items_counter)] = gl_GlobalInvocationID.x;
}
)";
// Each group adds one visit and stores the group counts it was dispatched with.
const char* const kCountKernel = R"(#version 310 es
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

// Made-up name IDs. A command finds its slot or constant by number alone, so the number recorded
// in a payload has to equal the one stored in the shader variant; the values only need to differ
// from each other.
constexpr int32_t kItemsSlot = 501;
constexpr int32_t kOutSlot = 502;
constexpr int32_t kFirstBlock = 601;
constexpr int32_t kSecondBlock = 602;
constexpr int32_t kFirstValue = 701;
constexpr int32_t kSecondValue = 702;

// A command's payload laid out field by field as the stream holds it.
class Payload
{
public:
    Payload& Int(int32_t value) { return Raw(&value, 4); }
    Payload& Float(float value) { return Raw(&value, 4); }
    // Stores the address itself, not what it points at, so the pointed-to object has to outlive
    // the replay. The field is as wide as a pointer, 8 bytes on a 64-bit build.
    Payload& Pointer(const void* value) { return Raw(&value, sizeof(value)); }
    // Returns void because ASSERT_TRUE can only be used in such a function, which is why it ends a
    // chain. A failed assertion leaves AppendTo alone; the calling test runs on.
    void AppendTo(RenderingCommandBuffer& buffer, RenderCommandKind kind) const
    {
        ASSERT_TRUE(buffer.AppendCommand(kind, m_Bytes.data(), m_Bytes.size()));
    }

private:
    // Fields are packed with no alignment or padding, so a caller must write any gap in the
    // command's layout itself.
    Payload& Raw(const void* data, size_t size)
    {
        const auto* bytes = static_cast<const uint8_t*>(data);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + size);
        return *this;
    }
    std::vector<uint8_t> m_Bytes;
};

class CommandBufferComputeGpuTest : public GpuSceneFixture
{
protected:
    // The scene fixture's device again at ES 3.1, where compute is.
    void SetUp() override
    {
        // The base fixture goes first; the device is then created anew at the other API level and
        // made current, because ExecuteCommandBuffer is given no device and has to find it that
        // way.
        GpuSceneFixture::SetUp();
        m_Gles.SetShellApi(5);
        ASSERT_NE(m_Gles.CreateDevice(), nullptr);
        SetCurrentGfxDevice(m_Gles.Device());
        m_Gles.Device()->BeginFrame();
        ASSERT_TRUE(m_Gles.CreateTarget(kFrameSize, kFrameSize));
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after an ASSERT in SetUp failed, hence the null check. The
        // programs are destroyed before the base TearDown, while the device that compiled them can
        // still be asked for.
        GfxDeviceGLES* device = m_Gles.Device();
        for (void*& program : m_Programs)
            if (device != nullptr)
                device->DestroyComputeProgram(program);
        GpuSceneFixture::TearDown();
    }
    void* Compile(const std::string& source)
    {
        // The size leaves out the terminating zero. The check is an EXPECT, since the function
        // returns a value, so a failed compile is reported and its null still goes into m_Programs
        // and on to the caller.
        void* program =
            m_Gles.Device()->CreateComputeProgram(reinterpret_cast<const uint8_t*>(source.data()), source.size());
        EXPECT_NE(program, nullptr);
        m_Programs.push_back(program);
        return program;
    }

    ComputeShader* NewShader(const ComputeShaderVariant& variant, const std::vector<void*>& programs)
    {
        // The programs are matched to the variant's kernels by position: programs[0] runs kernel
        // 0. The variant has to be in the list before BuildRuntimeState is called.
        auto* shader = static_cast<ComputeShader*>(
            Object::Produce(ComputeShader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Assets.push_back(shader);
        shader->GetVariants().push_back(variant);
        shader->BuildRuntimeState(programs);
        return shader;
    }
    // Uses up the caller's reference: the buffer is cleaned up and released here, so the caller
    // must not touch it afterwards. The global sheet lives just for this one replay.
    void Replay(RenderingCommandBuffer* buffer)
    {
        ShaderPropertySheet globals;
        PassApplyContext context;
        context.globalSheet = &globals;
        context.stencilFlag = 0;
        {
            // The capture spans just the execution, so errors logged while recording or cleaning
            // up don't count against the replay.
            ScopedLogCapture capture;
            ExecuteCommandBuffer(*buffer, context, nullptr, 0);
            EXPECT_TRUE(capture.Errors().empty());
        }
        buffer->CleanupAfterRendering();
        buffer->UnrefAndDelete();
    }

    std::vector<void*> m_Programs;
};
} // namespace

TEST_F(CommandBufferComputeGpuTest, ACounterCopiedIntoArgumentsDrivesAnIndirectDispatch)
{
    GfxDeviceGLES* device = m_Gles.Device();
    ASSERT_TRUE(GetGraphicsCaps().computeShadersSupported);
    // Kernel 0 appends into the items buffer; kernel 1 counts its groups.
    ComputeShaderVariant variant;
    variant.rendererKind = device->GetRenderer();
    variant.apiLevel = device->Level();
    ComputeShaderKernel append;
    // The pair is the name ID a command uses and the binding index in the program; 0 matches
    // "binding = 0" in the kernel source.
    append.buffers.push_back(ComputeShaderResource{kItemsSlot, 0});
    ComputeShaderKernel count;
    count.buffers.push_back(ComputeShaderResource{kOutSlot, 0});
    variant.kernels = {append, count};
    ComputeShader* shader = NewShader(variant, {Compile(kAppendKernel), Compile(kCountKernel)});

    // The items (an append buffer), the dispatch arguments {x, 1, 1} and the output.
    device->CreateComputeBuffer(40, 8, 4, 2);
    device->CreateComputeBuffer(41, 3, 4, 1);
    device->CreateComputeBuffer(42, 4, 4, 0);
    // The kernel writes at the index the counter returns, so starting from 0 puts the first item
    // at items[0].
    device->SetComputeBufferCounter(40, 0);
    // With x left at 0 the indirect dispatch would run no group at all. The counter copy has to
    // replace it, while y and z keep their 1.
    const uint32_t arguments[3] = {0, 1, 1};
    device->SetComputeBufferData(41, arguments, sizeof(arguments), 0);
    // The count kernel adds to visits rather than setting it, so the output has to start at zero.
    const uint32_t zeros[4] = {};
    device->SetComputeBufferData(42, zeros, sizeof(zeros), 0);
    // The copy command records the addresses of these two handles, so they stay in scope until
    // Replay has returned.
    const ComputeBufferHandle items{40, 2};
    const ComputeBufferHandle argumentBuffer{41, 1};

    RenderingCommandBuffer* buffer = new RenderingCommandBuffer("compute");
    // The recording order is the data flow. Two groups of 4 invocations append 0, 2, 4 and 6, so
    // the counter is 4; copied to byte 0 of the arguments it makes them {4, 1, 1}; the last
    // dispatch names buffer 41, so its own group counts of 0 are not used.
    Payload().Int(shader->GetInstanceID()).Int(0).Int(kItemsSlot).Int(40).AppendTo(*buffer, kSetComputeBuffer);
    Payload().Int(shader->GetInstanceID()).Int(0).Int(2).Int(1).Int(1).Int(0).Int(0).AppendTo(*buffer, kDispatch);
    Payload().Pointer(&items).Pointer(&argumentBuffer).Int(0).Int(0).AppendTo(*buffer, kCopyBufferCounter);
    Payload().Int(shader->GetInstanceID()).Int(1).Int(kOutSlot).Int(42).AppendTo(*buffer, kSetComputeBuffer);
    Payload().Int(shader->GetInstanceID()).Int(1).Int(0).Int(0).Int(0).Int(41).Int(0).AppendTo(*buffer, kDispatch);

    Replay(buffer);

    // Two groups of four appended the four even indices: four groups counted.
    std::vector<uint32_t> out(4, 0);
    device->GetComputeBufferData(42, out.data(), 16, 0);
    EXPECT_EQ(out, (std::vector<uint32_t>{4, 1, 1, 4}));
    std::vector<uint32_t> appended(4, 0);
    device->GetComputeBufferData(40, appended.data(), 16, 0);
    // Invocations run in no fixed order, so the appended values are sorted before they are
    // compared.
    std::sort(appended.begin(), appended.end());
    EXPECT_EQ(appended, (std::vector<uint32_t>{0, 2, 4, 6}));
    device->DestroyComputeBuffer(40);
    device->DestroyComputeBuffer(41);
    device->DestroyComputeBuffer(42);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(CommandBufferComputeGpuTest, ConstantsReachAKernelThroughTheOneBufferItBinds)
{
    GfxDeviceGLES* device = m_Gles.Device();
    // The shader has two constant buffers; the kernel binds only the second,
    // which its program declares as its first (and only) block.
    ComputeShaderVariant variant;
    variant.rendererKind = device->GetRenderer();
    variant.apiLevel = device->Level();
    ComputeShaderConstantBuffer first;
    first.nameID = kFirstBlock;
    first.byteSize = 16;
    // The last number is the component count: 4 for this vec4.
    first.params.push_back(ComputeShaderParam{kFirstValue, 0, 0, 1, 4});
    ComputeShaderConstantBuffer second = first;
    second.nameID = kSecondBlock;
    second.params[0].nameID = kSecondValue;
    variant.constantBuffers = {first, second};
    ComputeShaderKernel kernel;
    // The kernel lists blocks by name ID, so the shader's block 1 is this kernel's block 0.
    // Binding by the shader-wide position would miss the program's block.
    kernel.constantBuffers = {kSecondBlock};
    kernel.buffers.push_back(ComputeShaderResource{kOutSlot, 0});
    variant.kernels = {kernel};
    // A uniform block without a binding qualifier starts at binding 0, the place the kernel's
    // first listed block must reach.
    ComputeShader* shader = NewShader(variant, {Compile(R"(#version 310 es
layout(local_size_x = 1) in;
layout(std140) uniform Second { vec4 _Second; };
layout(std430, binding = 0) buffer Out { vec4 result; };
void main() { result = _Second; }
)")});
    device->CreateComputeBuffer(43, 1, 16, 0);

    RenderingCommandBuffer* buffer = new RenderingCommandBuffer("constants");
    const int32_t id = shader->GetInstanceID();
    // The payload is shader, constant, byte count and data. The unbound block gets nines, so a
    // mix-up of the two blocks would show up as 9s in the result.
    Payload()
        .Int(id)
        .Int(kFirstValue)
        .Int(16)
        .Float(9)
        .Float(9)
        .Float(9)
        .Float(9)
        .AppendTo(*buffer, kSetComputeConstant);
    Payload()
        .Int(id)
        .Int(kSecondValue)
        .Int(16)
        .Float(1)
        .Float(2)
        .Float(3)
        .Float(4)
        .AppendTo(*buffer, kSetComputeConstant);
    Payload().Int(id).Int(0).Int(kOutSlot).Int(43).AppendTo(*buffer, kSetComputeBuffer);
    Payload().Int(id).Int(0).Int(1).Int(1).Int(1).Int(0).Int(0).AppendTo(*buffer, kDispatch);
    Replay(buffer);

    std::vector<float> result(4, 0.0f);
    device->GetComputeBufferData(43, result.data(), 16, 0);
    EXPECT_EQ(result, (std::vector<float>{1, 2, 3, 4}));
    device->DestroyComputeBuffer(43);
    EXPECT_EQ(device->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
