/*
 * Drives the kit from package to pixels: a package built in memory is pushed into a linker handle,
 * linked down to one output and rendered through a render handle. The kit answers through
 * RecordCollision and RecordOutput, which append to file-level vectors that the tests then check
 * and SetUp empties. A rendering test pushes its package before LinkOne, which names a source
 * output of it, and pushes outputs before each start that should compute something. A separate
 * parameterized test compares the kit's mip chain sizes with the engine's.
 */
#include "Platform/proctex/ProcTexKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/graphics/TextureFormat.h"

namespace
{
struct Collision
{
    uint32_t kind, oldUID, newUID;
};
std::vector<Collision> s_Collisions;
void* RecordCollision(void* user, uint32_t kind, uint32_t oldUID, uint32_t newUID)
{
    s_Collisions.push_back({kind, oldUID, newUID});
    return user;
}

// Inputs have UIDs 1 and 2, outputs 10 and 11. The tests depend on these numbers: the highest, 11,
// decides the renumbering, and the default (3, 2) of input 2 decides the rendered size.
std::vector<uint8_t> SamplePackage()
{
    return ptxWritePackage({{1, kProcTexInputFloat1, {0, 0, 0, 0}}, {2, kProcTexInputInteger2, {3, 2, 0, 0}}},
                           {{10, 0xFF00FF00u}, {11, 0x11223344u}});
}

// Puts the source UID in the first four bytes and leaves the rest 0. The array is taken by
// reference so that sizeof covers all of it; a pointer parameter would clear only a pointer's
// size.
uint8_t MappingFor(uint32_t uid, uint8_t (&mapping)[kProcTexChannelMappingSize])
{
    std::memset(mapping, 0, sizeof(mapping));
    std::memcpy(mapping, &uid, 4);
    return 0;
}

// The pixels are kept in bytes, because RecordOutput frees the block behind result.pixels; that
// pointer must not be read afterwards.
struct Computed
{
    uint32_t uid;
    SubstanceTextureResult result;
    std::vector<uint8_t> bytes;
};
std::vector<Computed> s_Computed;
// When set to a render handle, RecordOutput tries to release that handle from inside its own
// computation and keeps the answer in s_ReleaseAnswer.
ProcTexHandle* s_ReleaseDuringCompute = nullptr;
uint32_t s_ReleaseAnswer = 0;
// The callback owns the pixel block, so it copies the whole mip chain first and then frees it.
void RecordOutput(ProcTexHandle* handle, void*, uint32_t uid, const SubstanceTextureResult& result)
{
    const size_t size = ptxMipChainSize(result.format, result.width, result.height, result.mipCount);
    const uint8_t* pixels = static_cast<const uint8_t*>(result.pixels);
    s_Computed.push_back({uid, result, std::vector<uint8_t>(pixels, pixels + size)});
    std::free(result.pixels);
    if (s_ReleaseDuringCompute == handle)
        s_ReleaseAnswer = ptxHandleRelease(handle);
}

class ProcTexKitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Collisions.clear();
        s_Computed.clear();
        s_ReleaseDuringCompute = nullptr;
        ProcTexCallbacks callbacks;
        callbacks.outputComputed = &RecordOutput;
        ASSERT_EQ(ptxContextCreate(&m_Context, callbacks), 0u);
        ASSERT_EQ(ptxLinkerContextCreate(&m_Linker, kProcTexFormatVersion, kProcTexTarget), 0u);
        ASSERT_EQ(ptxLinkerContextSetCallback(m_Linker, 4, &RecordCollision, this), 0u);
        ASSERT_EQ(ptxLinkerHandleCreate(m_Linker, &m_Handle), 0u);
    }
    void TearDown() override
    {
        // Comes first, so that no injected failure is still active during the releases below.
        ptxClearInjectedFailures();
        // Only LinkOne sets the render handle, so it is still null in tests that never link.
        if (m_Render != nullptr)
        {
            EXPECT_EQ(ptxHandleRelease(m_Render), 0u);
        }
        ptxLinkerHandleRelease(m_Handle);
        ptxLinkerContextRelease(m_Linker);
        ptxContextRelease(m_Context);
    }
    // Links one output of kit format over source and makes a render handle.
    uint32_t LinkOne(uint32_t source, uint32_t format, int32_t mips)
    {
        uint8_t mapping[kProcTexChannelMappingSize];
        MappingFor(source, mapping);
        uint32_t uid = 0;
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns one.
        EXPECT_EQ(ptxLinkerHandleCreateOutputWithOverride(m_Handle, format, mips, 2, mapping, &uid), 0u);
        // Selects the new UID the override call handed back, not the source UID. Callers must push
        // this same UID to get the output rendered.
        EXPECT_EQ(substanceLinkerHandleSelectOutputs(m_Handle, kProcTexSelectOne, uid), 0u);
        const void* data = nullptr;
        size_t size = 0;
        EXPECT_EQ(substanceLinkerHandleLink(m_Handle, &data, &size), 0u);
        // Copied into a member so that the linked bytes stay in place for as long as the render
        // handle made from them.
        m_Linked.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        EXPECT_EQ(substanceHandleInit(m_Context, m_Linked.data(), m_Linked.size(), nullptr, &m_Render), 0u);
        return uid;
    }
    ProcTexContext* m_Context = nullptr;
    ProcTexLinkerContext* m_Linker = nullptr;
    ProcTexLinkerHandle* m_Handle = nullptr;
    ProcTexHandle* m_Render = nullptr;
    std::vector<uint8_t> m_Linked;
};

TEST_F(ProcTexKitTest, ASecondPushOfOnePackageRenumbersItsUIDsThroughTheCallback)
{
    const std::vector<uint8_t> package = SamplePackage();
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Handle, package.data(), package.size()), 0u);
    EXPECT_TRUE(s_Collisions.empty());
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Handle, package.data(), package.size()), 0u);
    ASSERT_EQ(s_Collisions.size(), 4u);
    // Outputs first (kind 0), each past the highest UID so far, then inputs.
    EXPECT_EQ(s_Collisions[0].kind, 0u);
    // The first copy's highest UID is 11, so outputs 10 and 11 of the second copy become 12 and
    // 13, and input 1 becomes 14.
    EXPECT_EQ(s_Collisions[0].oldUID, 10u);
    EXPECT_EQ(s_Collisions[0].newUID, 12u);
    EXPECT_EQ(s_Collisions[1].newUID, 13u);
    EXPECT_EQ(s_Collisions[2].kind, 1u);
    EXPECT_EQ(s_Collisions[2].oldUID, 1u);
    EXPECT_EQ(s_Collisions[2].newUID, 14u);
    EXPECT_EQ(ptxLinkerHandlePushedPackageCount(m_Handle), 2u);
}

TEST_F(ProcTexKitTest, DamagedPackagesAreRefusedAndChangeNothing)
{
    std::vector<uint8_t> package = SamplePackage();
    // Four kinds of damage: no bytes at all, the last byte cut off, a changed first byte, and an
    // input count far beyond what the data could hold.
    const std::vector<std::vector<uint8_t>> damaged = {
        {},
        std::vector<uint8_t>(package.begin(), package.end() - 1),
        [&]
        {
            auto p = package;
            p[0] ^= 1;
            return p;
        }(),
        [&]
        {
            auto p = package;
            p[4] = 0xFF;
            p[7] = 0x7F;
            return p;
        }(), // huge input count
    };
    for (const std::vector<uint8_t>& bytes : damaged)
        EXPECT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Handle, bytes.data(), bytes.size()),
                  uint32_t(kProcTexErrBadData));
    // Checked after all four attempts, so a refused package must not be counted even in part.
    EXPECT_EQ(ptxLinkerHandlePushedPackageCount(m_Handle), 0u);
}

TEST_F(ProcTexKitTest, RenderingIsDeterministicAndFollowsTheOutputSizeInput)
{
    const std::vector<uint8_t> package = SamplePackage();
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Handle, package.data(), package.size()), 0u);
    const uint32_t uid = LinkOne(10, kProcTexFormatRGBA8, 1);
    ASSERT_EQ(ptxHandlePushOutputs(m_Render, kProcTexOutputsList, &uid, 1), 0u);
    ASSERT_EQ(ptxHandleStart(m_Render, 0), 0u);
    ASSERT_EQ(s_Computed.size(), 1u);
    // The integer-2 input's default (3, 2) gives 8 x 4.
    EXPECT_EQ(s_Computed[0].result.width, 8);
    EXPECT_EQ(s_Computed[0].result.height, 4);
    EXPECT_EQ(s_Computed[0].bytes.size(), 8u * 4u * 4u);
    // Nothing pushed since: a second start computes nothing.
    ASSERT_EQ(ptxHandleStart(m_Render, 0), 0u);
    EXPECT_EQ(s_Computed.size(), 1u);
    // The same inputs give the same pixels; another input value other pixels.
    ASSERT_EQ(ptxHandlePushOutputs(m_Render, kProcTexOutputsList, &uid, 1), 0u);
    ASSERT_EQ(ptxHandleStart(m_Render, 0), 0u);
    ASSERT_EQ(s_Computed.size(), 2u);
    EXPECT_EQ(s_Computed[0].bytes, s_Computed[1].bytes);
    const float value[4] = {0.5f, 0, 0, 0};
    ASSERT_EQ(ptxHandlePushInput(m_Render, 0, 0, kProcTexInputFloat1, value), 0u);
    ASSERT_EQ(ptxHandlePushOutputs(m_Render, kProcTexOutputsList, &uid, 1), 0u);
    ASSERT_EQ(ptxHandleStart(m_Render, 0), 0u);
    ASSERT_EQ(s_Computed.size(), 3u);
    EXPECT_NE(s_Computed[0].bytes, s_Computed[2].bytes);
    // Three pushes of outputs and one of an input make 4; starts add nothing to the history.
    EXPECT_EQ(ptxHandlePushHistory(m_Render).size(), 4u);
}

// The kit's block sizes must be the engine's, or results would be uploaded
// with the wrong byte count.
struct KitFormatCase
{
    uint32_t kit;
    TextureFormat engine;
};
class ProcTexFormatSizeTest : public testing::TestWithParam<KitFormatCase>
{
};
TEST_P(ProcTexFormatSizeTest, MipChainSizesMatchTheEngines)
{
    for (int32_t size : {1, 4, 16, 64})
        for (int32_t mips : {1, 3, 0})
        {
            // Stands 0 for the full chain and limits other counts to the levels that exist: with
            // mips 3, a 1 x 1 texture is compared with 1 level and a 64 x 64 one with 3.
            const int32_t count =
                mips == 0 ? ComputeMipCount(size, size, 1) : std::min(mips, ComputeMipCount(size, size, 1));
            EXPECT_EQ(int64_t(ptxMipChainSize(GetParam().kit, size, size, count)),
                      ComputeMipChainSize(size, size, GetParam().engine, count))
                << "size " << size << " mips " << mips;
        }
}
// Each row pairs a kit format code with the engine format it must match in size; a kit format
// without a row is not compared.
INSTANTIATE_TEST_SUITE_P(Kit, ProcTexFormatSizeTest,
                         testing::Values(KitFormatCase{0, TextureFormat::RGBA32}, KitFormatCase{1, TextureFormat::DXT1},
                                         KitFormatCase{17, TextureFormat::DXT5},
                                         KitFormatCase{7, TextureFormat::PVRTC_RGBA_4bpp},
                                         KitFormatCase{11, TextureFormat::ETC1_RGB}));

TEST_F(ProcTexKitTest, ReleaseDuringAComputationIsRefusedWithCode10)
{
    const std::vector<uint8_t> package = SamplePackage();
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(m_Handle, package.data(), package.size()), 0u);
    const uint32_t uid = LinkOne(11, kProcTexFormatBC1, 0);
    // Must follow LinkOne, which creates m_Render; before that the pointer is null and would match
    // no handle.
    s_ReleaseDuringCompute = m_Render;
    ASSERT_EQ(ptxHandlePushOutputs(m_Render, kProcTexOutputsList, &uid, 1), 0u);
    ASSERT_EQ(ptxHandleStart(m_Render, 0), 0u);
    // The refusal does not disturb the running start, which still succeeds, and the handle stays
    // valid, so TearDown can release it with answer 0.
    EXPECT_EQ(s_ReleaseAnswer, 10u);
    ASSERT_EQ(s_Computed.size(), 1u);
    EXPECT_EQ(s_Computed[0].result.format, 1u);
    // The result repeats the requested 0 instead of a number of levels, so code that sizes the
    // pixels has to accept 0 as a mip count.
    EXPECT_EQ(s_Computed[0].result.mipCount, 0u);
}
} // namespace
