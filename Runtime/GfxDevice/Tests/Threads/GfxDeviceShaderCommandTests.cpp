// Shader bindings and property sheets through the client: value streams
// written on the main thread, bound on the render thread, and kept in display
// lists that write the call-dependent values again at every call.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/Threads/GfxDeviceThreadTestSupport.h"

namespace
{
// Values from one sheet and the device's built-in vectors; names in
// `elsewhere` are said to come from a sheet a list is not called with.
class ShaderTestSource : public GpuProgramValueSource
{
public:
    // Only references are kept, so the sheet and the device must outlive the source.
    ShaderTestSource(const ShaderPropertySheet& sheet, const GfxDevice& device)
        : m_Sheet(sheet)
        , m_Device(device)
    {
    }
    // Returns how many elements were copied to out, or -1 when the sheet has no such property.
    int32_t GetValues(FastPropertyName name, int32_t elementBytes, int32_t maxElements, void* out) override
    {
        // Built-in vectors are read from the device at the moment of the call, so a later SetTime
        // shows up the next time a list asks for its values.
        if (name.IsBuiltin() && name.Tag() == 1)
        {
            // The mask drops the top two bits of the name and leaves the index into the vector
            // array. One whole vector of 16 bytes is copied whatever maxElements says, so out
            // needs room for four floats.
            const int32_t index = name.index & 0x3FFFFFFF;
            std::memcpy(out, &m_Device.GetBuiltinState().vectors[index], 16);
            return 1;
        }
        // Four bytes per element mean a float property; every other size is looked up as a vector.
        const int32_t type = elementBytes == 4 ? kShaderPropFloat : kShaderPropVector;
        const int32_t index = m_Sheet.FindProperty(name, type);
        if (index < 0)
            return -1;
        // An array size of 0 still counts as one element, and the caller's limit caps the result:
        // size 0 with a limit of 4 copies 1, size 6 with the same limit copies 4.
        const int32_t count = std::min(std::max(m_Sheet.ArraySizeAt(index), 1), maxElements);
        std::memcpy(out, m_Sheet.Data() + m_Sheet.OffsetAt(index), size_t(count) * size_t(elementBytes));
        return count;
    }
    // Reads the first four bytes of the texture value as its id. When the property is missing,
    // textureID is left as it was and the result is false.
    bool GetTexture(FastPropertyName name, int32_t, int32_t& textureID) override
    {
        const int32_t offset = m_Sheet.FindTextureValueOffset(name);
        if (offset < 0)
            return false;
        std::memcpy(&textureID, m_Sheet.Data() + offset, 4);
        return true;
    }
    GpuProgramValueOrigin GetValueOrigin(FastPropertyName name, int32_t) override
    {
        // Checked before the built-in test, so a name put in the set counts as foreign whatever
        // kind it is.
        if (elsewhere.count(name.index) != 0)
            return kGpuValueElsewhere;
        return name.IsBuiltin() ? kGpuValueBuiltin : kGpuValueFromCallSheet;
    }
    // Holds name indices, not names. It starts empty, and a test can add to it between two
    // recordings with the same source.
    std::set<int32_t> elsewhere;

private:
    const ShaderPropertySheet& m_Sheet;
    const GfxDevice& m_Device;
};

// Builds a sheet with one float and one texture, the two properties that ShaderTestParameters
// looks up besides the built-in time.
ShaderPropertySheet ShaderTestSheet(float tint, int32_t textureID)
{
    ShaderPropertySheet sheet;
    sheet.SetFloat(FastPropertyName("_ShTestTint"), 0, tint);
    const int32_t index = sheet.AddProperty(FastPropertyName("_ShTestTex"), kShaderPropTexture, 1);
    TexturePropertyValue texture;
    texture.textureID = textureID;
    // The whole struct is copied, so the fields other than the id take their defaults instead of
    // staying unset in the sheet's data.
    std::memcpy(sheet.Data() + sheet.OffsetAt(index), &texture, sizeof(texture));
    return sheet;
}

// Stream layout of ShaderTestParameters: float header+value (0-7), vector
// header+value (8-27), block end, texture count (32), binding (36-47), end.
constexpr size_t kTintAt = 4;
// The vector's header takes bytes 8 to 11, so its first component starts at 12.
constexpr size_t kTimeAt = 12;
// The binding is three 4-byte integers: texture id at 36, unit at 40, sampler at 44.
constexpr size_t kTextureAt = 36;

class GfxDeviceShaderCommandTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The name table must exist before the first name is looked up, which the parameter calls
        // below and the tests themselves do.
        InitPropertyNameTable();
        m_Parameters.AddValueParameter("_ShTestTint", 0, 0, 0, 1, -1, nullptr);
        m_Parameters.AddValueParameter("_Time", 0, 0, 0, 4, -1, nullptr);
        m_Parameters.AddTextureParameter("_ShTestTex", 3, 4, 2);
        // Closes the parameter block; the tests use it for streams only after this, so new
        // parameters belong above this line.
        m_Parameters.FinishParameters();
        m_Vertex.m_ProgramKind = 0;
        m_Fragment.m_ProgramKind = 1;
        m_Programs[0] = &m_Vertex;
        m_Programs[1] = &m_Fragment;
        // Both stages share one parameter block, so a binding must carry the same value bytes for
        // stage 0 and stage 1.
        m_StageParameters[0] = &m_Parameters;
        m_StageParameters[1] = &m_Parameters;
    }
    // Sets all four components to the same value, so a test may compare just the first one. Given
    // the client, it changes the state on the calling side, which is what the value source reads.
    static void SetTime(GfxDevice& device, float value)
    {
        const int32_t index = FastPropertyName("_Time").index & 0x3FFFFFFF;
        device.GetBuiltinState().vectors[index] = BuiltinVector4{value, value, value, value};
    }
    // Copies the bytes out because a byte stream promises no alignment for a float. The position
    // is not checked here; the vector must hold at least at + 4 bytes.
    static float FloatAt(const std::vector<uint8_t>& values, size_t at)
    {
        float value = 0;
        std::memcpy(&value, values.data() + at, 4);
        return value;
    }
    static int32_t IntAt(const std::vector<uint8_t>& values, size_t at)
    {
        int32_t value = 0;
        std::memcpy(&value, values.data() + at, 4);
        return value;
    }

    // Declared first and so destroyed last: the creator stays registered while the other members
    // exist.
    ScopedThreadTestCreator m_Creator;
    GpuProgramParameters m_Parameters;
    GpuProgram m_Vertex;
    GpuProgram m_Fragment;
    // Six stage slots, of which SetUp fills the first two. The null ones must reach the device as
    // stages without a program.
    GpuProgram* m_Programs[6] = {};
    const GpuProgramParameters* m_StageParameters[6] = {};
};

class GfxDeviceShaderBindingTest : public GfxDeviceShaderCommandTest, public testing::WithParamInterface<uint32_t>
{
};

TEST_P(GfxDeviceShaderBindingTest, ValuesAreWrittenWhereTheSheetIsAndBoundOnTheDevice)
{
    // The test parameter is the client's flag word, so the same expectations hold on each of the
    // three paths.
    GfxDeviceClient* client = ThreadTestMakeClient(GetParam());
    ThreadTestDevice* device = ThreadTestLastDevice();
    const ShaderPropertySheet sheet = ShaderTestSheet(0.5f, 9);
    SetTime(*client, 2.0f);
    ShaderTestSource source(sheet, *client);
    std::vector<uint8_t> expected;
    // The reference stream is written here from the same source, and the bytes that reach the
    // device are compared with it as a whole.
    WriteParameterValueStream(m_Parameters, source, false, expected);
    Matrix4x4f view;
    view.MakeIdentity();
    // Leaves a changed view pending before the shaders are bound, so that the dirty flag check at
    // the end has something to prove.
    client->StoreViewTransform(view);
    client->SetShadersMainThread(m_Programs, m_StageParameters, &source, &sheet);
    // Asked before FinishCommands: the client must know its active stages by itself, without
    // waiting for the device.
    EXPECT_TRUE(client->IsShaderActive(0));
    EXPECT_TRUE(client->IsShaderActive(1));
    EXPECT_FALSE(client->IsShaderActive(2));
    // The device's records are complete only after this, so the checks on them have to stay below
    // it.
    client->FinishCommands();

    ASSERT_EQ(device->m_BoundShaders.size(), 1u);
    const auto& stages = device->m_BoundShaders[0];
    for (int32_t stage : {0, 1})
    {
        EXPECT_EQ(stages[size_t(stage)].program, m_Programs[stage]);
        EXPECT_EQ(stages[size_t(stage)].parameters, &m_Parameters);
        EXPECT_EQ(stages[size_t(stage)].values, expected) << stage;
    }
    for (int32_t stage = 2; stage < 6; ++stage)
        EXPECT_EQ(stages[size_t(stage)].program, nullptr);
    EXPECT_EQ(FloatAt(expected, kTintAt), 0.5f);
    EXPECT_EQ(IntAt(expected, kTextureAt), 9);
    // The device's view change is consumed with the binding.
    EXPECT_EQ(device->GetDirtyFlags(), 0u);
    // The device is reached through the threadable form with finished value streams; the main
    // thread form must not be passed on, not even by the direct client.
    EXPECT_EQ(device->CountOf(RecordingGfxDevice::kSlot_SetShadersMainThread), 0u);
    ThreadTestDestroy(client);
}

// 0: direct; 1: a render thread; 17: serialized, played by the caller.
INSTANTIATE_TEST_SUITE_P(GfxDevice, GfxDeviceShaderBindingTest, testing::Values(0u, 1u, 17u));

TEST_F(GfxDeviceShaderCommandTest, ListThatSetsShadersWritesEachCallsValuesAgain)
{
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    ThreadTestDevice* device = ThreadTestLastDevice();
    const ShaderPropertySheet first = ShaderTestSheet(1.0f, 11);
    const ShaderPropertySheet second = ShaderTestSheet(3.0f, 22);
    SetTime(*client, 5.0f);
    ShaderTestSource source(first, *client);
    ASSERT_TRUE(client->BeginDisplayListRecording());
    client->SetShadersMainThread(m_Programs, m_StageParameters, &source, &first);
    ThreadedDisplayList* list = nullptr;
    // Ending the recording also plays the list once with the first sheet. That play is the first
    // of the two bindings counted below.
    ASSERT_TRUE(client->EndDisplayListRecording(list, &first));
    ASSERT_NE(list, nullptr);
    // Changed while the first play is still queued: that one must keep time 5, and the call below
    // must pick up 7.
    SetTime(*client, 7.0f);
    list->Call(&second);
    // Both calls wait in the stream: the values travel with each call.
    EXPECT_TRUE(device->m_BoundShaders.empty());
    client->FinishCommands();

    ASSERT_EQ(device->m_BoundShaders.size(), 2u);
    const struct
    {
        float tint;
        float time;
        int32_t texture;
    } expected[2] = {{1.0f, 5.0f, 11}, {3.0f, 7.0f, 22}};
    for (size_t call = 0; call < 2; ++call)
    {
        for (int32_t stage : {0, 1})
        {
            const std::vector<uint8_t>& values = device->m_BoundShaders[call][size_t(stage)].values;
            // Stops the test on a wrong size before the fixed offsets below read past the end.
            ASSERT_EQ(values.size(), m_Parameters.ValueStreamSize());
            EXPECT_EQ(FloatAt(values, kTintAt), expected[call].tint) << call;
            EXPECT_EQ(FloatAt(values, kTimeAt), expected[call].time) << call;
            EXPECT_EQ(IntAt(values, kTextureAt), expected[call].texture) << call;
            EXPECT_EQ(IntAt(values, kTextureAt + 4), 3); // unit and sampler stay
            EXPECT_EQ(IntAt(values, kTextureAt + 8), 4);
        }
    }
    // A call restores the stages the list set.
    EXPECT_TRUE(client->IsShaderActive(1));
    list->Release();

    // A value the source cannot tie to the call: the list is not kept.
    source.elsewhere.insert(FastPropertyName("_ShTestTint").index);
    // The variable still holds the pointer released above, so the null expected below can come
    // only from EndDisplayListRecording.
    ASSERT_TRUE(client->BeginDisplayListRecording());
    client->SetShadersMainThread(m_Programs, m_StageParameters, &source, &first);
    EXPECT_FALSE(client->EndDisplayListRecording(list, &first));
    EXPECT_EQ(list, nullptr);
    client->FinishCommands();
    // Still the two bindings from before: a refused recording is not played either.
    EXPECT_EQ(device->m_BoundShaders.size(), 2u);
    ThreadTestDestroy(client);
}

TEST_F(GfxDeviceShaderCommandTest, SheetsTravelAsCopiesAndAListKeepsThem)
{
    GfxDeviceClient* client = ThreadTestMakeClient(17);
    ThreadTestDevice* device = ThreadTestLastDevice();
    std::vector<uint8_t> sharedBlock;
    std::vector<uint8_t> copiedBlock;
    ASSERT_TRUE(client->BeginDisplayListRecording());
    {
        // The caller frees its shared sheet right after the call, as the
        // instancing path does; the list replays after that.
        auto* shared = new ShaderPropertySheet();
        // Each sheet is serialized before it is handed over, as both sheets are gone by the time
        // the list is replayed.
        shared->SetFloat(FastPropertyName("_ShTestShared"), 0, 4.0f);
        shared->AppendSerialized(sharedBlock);
        client->SetShaderPropertiesShared(*shared);
        shared->UnrefAndDelete();
        const ShaderPropertySheet copied = ShaderTestSheet(6.0f, 3);
        copied.AppendSerialized(copiedBlock);
        client->SetShaderPropertiesCopied(copied);
        // Empty sheets are sent in both forms and must leave no entry on the device.
        const ShaderPropertySheet empty;
        client->SetShaderPropertiesCopied(empty);
        client->SetShaderPropertiesShared(empty);
    }
    ThreadedDisplayList* list = nullptr;
    ASSERT_TRUE(client->EndDisplayListRecording(list, nullptr));
    list->Call(nullptr);
    client->FinishCommands();

    // Two plays, one from ending the recording and one from the call, times two sheets with
    // content. Even entries are the shared sheet, odd ones the copied sheet.
    ASSERT_EQ(device->m_Sheets.size(), 4u);
    for (size_t call = 0; call < 2; ++call)
    {
        EXPECT_TRUE(device->m_Sheets[call * 2].shared);
        EXPECT_EQ(device->m_Sheets[call * 2].block, sharedBlock);
        EXPECT_FALSE(device->m_Sheets[call * 2 + 1].shared);
        EXPECT_EQ(device->m_Sheets[call * 2 + 1].block, copiedBlock);
    }
    list->Release();
    ThreadTestDestroy(client);
}

TEST(ShaderPropertySheetBlockTest, CopyRoundTripsAndBrokenBlocksAreRefused)
{
    InitPropertyNameTable();
    const ShaderPropertySheet original = ShaderTestSheet(2.5f, 8);
    std::vector<uint8_t> block;
    original.AppendSerialized(block);
    ShaderPropertySheet copy;
    ASSERT_TRUE(copy.ReadSerialized(block.data(), block.size()));
    EXPECT_EQ(copy.PropertyCount(), original.PropertyCount());
    // Equal hashes show that the content came through, not just the number of properties.
    EXPECT_EQ(copy.ContentHash(), original.ContentHash());
    EXPECT_EQ(copy.GetFloat(copy.FindProperty(FastPropertyName("_ShTestTint"), kShaderPropFloat)), 2.5f);

    // Property count 2: starts (24), names (8), descriptors (8), hashes and size.
    const size_t descriptorsAt = 24 + 8;
    // Each case takes the valid block, cuts it to length and overwrites at most one 32-bit value.
    // The descriptors start at 32 and end at 40, two hashes fill 40 to 47, and the data size sits
    // at 48, which is descriptorsAt + 8 + 8.
    struct BrokenCase
    {
        const char* name;
        size_t length;
        size_t patchAt;
        uint32_t value;
    } cases[] = {
        {"shorter than the group starts", 20, 0, 0},
        {"cut inside the data", block.size() - 1, 0, 0},
        {"group starts run backwards", block.size(), 4, 5},
        {"count beyond the block", block.size(), 20, 1000},
        {"a value past the data", block.size(), descriptorsAt, 0xFFFFu},
        {"data size differs from the block", block.size(), descriptorsAt + 8 + 8, 3},
    };
    for (const BrokenCase& broken : cases)
    {
        std::vector<uint8_t> bad(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(broken.length));
        // Offset 0 together with value 0 means that the block is only shortened, not patched.
        if (broken.patchAt != 0 || broken.value != 0)
            std::memcpy(bad.data() + broken.patchAt, &broken.value, 4);
        // The target starts with two properties, so a count of 0 afterwards shows that a failed
        // read empties the sheet instead of leaving the old content.
        ShaderPropertySheet target = ShaderTestSheet(1.0f, 1);
        EXPECT_FALSE(target.ReadSerialized(bad.data(), bad.size())) << broken.name;
        EXPECT_EQ(target.PropertyCount(), 0) << broken.name;
    }
}
} // namespace
