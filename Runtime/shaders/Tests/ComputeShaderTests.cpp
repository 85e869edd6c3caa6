/*
 * Tests dispatching, variant choice, constant values and error messages of compute shaders against
 * a device that records its calls. The fixture switches compute support on, selects an ES 3.x
 * renderer at level 3 and produces an empty shader. Most tests then fill it through
 * BuildTwoKernels, which must run before values are set or kernels dispatched; the variant choice
 * test adds its own variants. Results are read from the shader's dirty mask and constant memory,
 * from the recorded device calls and from the captured log.
 */
#include "Runtime/shaders/ComputeShader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/shaders/Tests/ShaderFixtures.h"

namespace
{
const TestClassRegistration s_RegisterComputeShaderClass([] { ComputeShader::RegisterClass(); });

// Arbitrary but distinct IDs: from 101 for parameters, from 201 for constant buffers, from 301 for
// kernel resources.
constexpr int32_t kComputeTestFloat = 101;
constexpr int32_t kComputeTestOther = 102;
constexpr int32_t kComputeTestBufferA = 201;
constexpr int32_t kComputeTestBufferB = 202;
constexpr int32_t kComputeTestTexture = 301;
constexpr int32_t kComputeTestOutput = 302;

class ComputeShaderTest : public RuntimeShaderTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so that the capabilities and the renderer chosen here are
        // the ones in force when the test body starts.
        RuntimeShaderTest::SetUp();
        GetGraphicsCaps().computeShadersSupported = true;
        GetGraphicsCaps().gles.level = 3;
        m_Device.SetRenderer(kGfxRendererOpenGLES3x);
        m_Shader = static_cast<ComputeShader*>(
            Object::Produce(ComputeShader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(m_Shader);
    }
    // One ES 3.1 variant: buffer A (a float at 4, a float4 at 8) and buffer
    // B (16 bytes); kernel 0 binds A only and reads a texture and writes
    // an output, kernel 1 binds both and has no program.
    void BuildTwoKernels()
    {
        ComputeShaderVariant variant;
        variant.rendererKind = kGfxRendererOpenGLES3x;
        variant.apiLevel = 3;
        ComputeShaderConstantBuffer a;
        a.nameID = kComputeTestBufferA;
        a.byteSize = 32;
        // The float fills bytes 4 to 7 and the next parameter starts at byte 8, so a write that
        // runs past the float would show there.
        a.params.push_back(ComputeShaderParam{kComputeTestFloat, 4, 0, 1, 1});
        a.params.push_back(ComputeShaderParam{kComputeTestOther, 8, 0, 1, 4});
        ComputeShaderConstantBuffer b;
        b.nameID = kComputeTestBufferB;
        b.byteSize = 16;
        // The order here sets the bits of the dirty mask: A is bit 0 and B is bit 1. A also comes
        // first in constant memory, so offsets within A are offsets within the whole block.
        variant.constantBuffers = {a, b};
        ComputeShaderKernel first;
        first.constantBuffers = {kComputeTestBufferA};
        first.textures.push_back(ComputeShaderResource{kComputeTestTexture, 0});
        first.randomWrites.push_back(ComputeShaderResource{kComputeTestOutput, 0});
        ComputeShaderKernel second;
        second.constantBuffers = {kComputeTestBufferB, kComputeTestBufferA};
        variant.kernels = {first, second};
        m_Shader->GetVariants().push_back(variant);
        // One program per kernel, in kernel order, after the variant has been added. Kernel 0 only
        // needs a pointer that is not null, so the address of an int will do; the null for kernel
        // 1 makes a dispatch of it fail as invalid.
        m_Shader->BuildRuntimeState({&m_Program, nullptr});
    }
    size_t Dispatches() const { return m_Device.CallsOf(RecordingGfxDevice::kSlot_DispatchComputeProgram).size(); }

    ComputeShader* m_Shader = nullptr;
    int m_Program = 0;
};

TEST_F(ComputeShaderTest, WithoutComputeEveryDispatchIsRefusedBeforeTheKernelIndex)
{
    BuildTwoKernels();
    GetGraphicsCaps().computeShadersSupported = false;
    ScopedLogCapture log;
    // Index 99 is far beyond the two kernels, yet the expected message is the one about the
    // platform, which shows that the support check comes before the index check.
    EXPECT_FALSE(m_Shader->Dispatch(99, 1, 1, 1));
    EXPECT_FALSE(m_Shader->DispatchIndirect(0, 5, 0));
    ASSERT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(log.Errors()[0], "Platform does not support compute shaders");
    EXPECT_EQ(log.Errors()[1], "Platform does not support compute shaders");
    EXPECT_EQ(Dispatches(), 0u);
}

// An ES 3.1 device (level 3) takes its own level, else the highest ES level
// below it; with only a higher one an empty variant is appended and used.
struct ComputeVariantCase
{
    const char* name;
    // API levels of the variants put into the shader, in this order.
    std::vector<int32_t> levels;
    int32_t chosen; // -1: an appended empty variant
};
class ComputeVariantChoiceTest : public ComputeShaderTest, public testing::WithParamInterface<ComputeVariantCase>
{
};
TEST_P(ComputeVariantChoiceTest, TheCurrentDeviceFallsBackOnlyToALowerLevel)
{
    const ComputeVariantCase& c = GetParam();
    for (int32_t level : c.levels)
    {
        ComputeShaderVariant variant;
        variant.rendererKind = kGfxRendererOpenGLES3x;
        variant.apiLevel = level;
        // Each variant gets as many kernels as its level number, so the kernel count confirms
        // which variant came back: two kernels mean level 2.
        variant.kernels.resize(static_cast<size_t>(level));
        m_Shader->GetVariants().push_back(variant);
    }
    ComputeShaderVariant* chosen = m_Shader->GetVariant(kComputeCurrentDeviceRenderer, 0);
    ASSERT_NE(chosen, nullptr);
    if (c.chosen < 0)
    {
        // With only level 4 present the list grows from one to two variants, and the new one
        // carries the device's level 3 and no kernels.
        EXPECT_EQ(m_Shader->GetVariants().size(), c.levels.size() + 1);
        EXPECT_EQ(chosen->apiLevel, 3);
        EXPECT_TRUE(chosen->kernels.empty());
    }
    else
    {
        EXPECT_EQ(chosen->apiLevel, c.chosen);
        EXPECT_EQ(chosen->kernels.size(), static_cast<size_t>(c.chosen));
        EXPECT_EQ(m_Shader->GetVariants().size(), c.levels.size());
    }
}
// In LowerLevel both 2 and 4 are one step away from 3, so the case shows that direction decides
// and not distance. DesktopOnly gives the same result as OnlyHigher, as 6 also lies above 3.
INSTANTIATE_TEST_SUITE_P(Shaders, ComputeVariantChoiceTest,
                         testing::Values(ComputeVariantCase{"OwnLevel", {2, 3}, 3},
                                         ComputeVariantCase{"LowerLevel", {2, 4}, 2},
                                         ComputeVariantCase{"OnlyHigher", {4}, -1},
                                         ComputeVariantCase{"DesktopOnly", {6}, -1}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

// A float takes 4 bytes however many are given; the kernel's dispatch
// uploads and cleans only the buffers it binds.
TEST_F(ComputeShaderTest, ValuesFillTheirParameterAndStayDirtyUntilAKernelBindingThemRuns)
{
    BuildTwoKernels();
    const uint32_t clean = m_Shader->GetDirtyMask();
    // Despite the variable's name both buffers start out dirty: bits 0 and 1 together are 3.
    EXPECT_EQ(clean, 3u);
    std::vector<uint8_t> value(64);
    for (size_t i = 0; i < value.size(); ++i)
        value[i] = static_cast<uint8_t>(i + 1);
    // 64 bytes holding 1 to 64 are offered to a 4-byte float at offset 4. Bytes 4 to 7 become 1 to
    // 4, and byte 8, where the next parameter starts, stays 0.
    EXPECT_TRUE(m_Shader->SetValue(kComputeTestFloat, 64, value.data()));
    const std::vector<uint8_t>& memory = m_Shader->GetConstantMemory();
    EXPECT_EQ(memory[4], 1);
    EXPECT_EQ(memory[7], 4);
    EXPECT_EQ(memory[8], 0);

    EXPECT_TRUE(m_Shader->SetTexture(0, kComputeTestTexture, 55, 0));
    EXPECT_TRUE(m_Shader->SetTexture(0, kComputeTestOutput, 66, 0));
    EXPECT_EQ(m_Shader->GetKernelTexture(0, 0), 55);
    // Giving the output slot a texture sets the top bit of its kind.
    EXPECT_NE(m_Shader->GetKernelRandomWriteKind(0, 0) & (1u << 31), 0u);
    EXPECT_TRUE(m_Shader->Dispatch(0, 4, 2, 1));
    EXPECT_EQ(Dispatches(), 1u);
    const std::vector<std::string> upload =
        m_Device.CallsOf(RecordingGfxDevice::kSlot_UpdateComputeConstantBuffers).back().arguments;
    EXPECT_EQ(upload[2], "1");
    // Buffer B is not bound by kernel 0: still dirty.
    EXPECT_EQ(m_Shader->GetDirtyMask(), 2u);
    const std::vector<std::string> resources =
        m_Device.CallsOf(RecordingGfxDevice::kSlot_UpdateComputeResources).back().arguments;
    EXPECT_EQ(resources[0], "2");
}

TEST_F(ComputeShaderTest, KernelIndicesAndProgramsAreCheckedWithTheirMessages)
{
    BuildTwoKernels();
    ScopedLogCapture log;
    // A bad kernel index is refused silently here, while SetBuffer and Dispatch log it. That is
    // why four refusals leave only three errors.
    EXPECT_FALSE(m_Shader->SetTexture(2, kComputeTestTexture, 1, 0));
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_FALSE(m_Shader->SetBuffer(2, kComputeTestOutput, 9));
    EXPECT_FALSE(m_Shader->Dispatch(-1, 1, 1, 1));
    // Index 1 is in range but has no program, so the message differs from the range error.
    EXPECT_FALSE(m_Shader->Dispatch(1, 1, 1, 1));
    ASSERT_EQ(log.Errors().size(), 3u);
    EXPECT_EQ(log.Errors()[0], "Kernel index (2) out of range");
    EXPECT_EQ(log.Errors()[1], "Kernel index (-1) out of range");
    EXPECT_EQ(log.Errors()[2], "Kernel at index (1) is invalid");
    EXPECT_EQ(Dispatches(), 0u);

    // The counter copy needs two device buffers and a source with a counter.
    ComputeBufferHandle counted{7, 2};
    ComputeBufferHandle plain{8, 0};
    ComputeBufferHandle none{0, 2};
    // Each of the three calls breaks one condition: a source whose second value is 0, a
    // destination whose first value is 0, and a null destination. None may reach the device.
    CopyComputeBufferCount(&plain, &counted, 0);
    CopyComputeBufferCount(&counted, &none, 0);
    CopyComputeBufferCount(&counted, nullptr, 0);
    EXPECT_TRUE(m_Device.CallsOf(RecordingGfxDevice::kSlot_CopyComputeBufferCount).empty());
    // The destination needs no counter of its own. The recorded arguments are source 7,
    // destination 8 and offset 12.
    CopyComputeBufferCount(&counted, &plain, 12);
    const std::vector<std::string> copy =
        m_Device.CallsOf(RecordingGfxDevice::kSlot_CopyComputeBufferCount).back().arguments;
    EXPECT_EQ(copy, (std::vector<std::string>{"7", "8", "12"}));
}
} // namespace
