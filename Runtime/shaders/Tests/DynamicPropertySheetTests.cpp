// The dynamic property sheet: pending values merged into the type groups in
// one pass, values replaced in place, built-in values written to the device.
#include "Runtime/shaders/DynamicPropertySheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/math/SphericalHarmonicsL2.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

namespace
{
// Provides the property name table that FastPropertyName needs, and a readable dump of a sheet for
// comparison.
class DynamicPropertySheetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectModelForTests();
        // The table may remain from an earlier test in the same process, so it is created only
        // when absent.
        if (!IsPropertyNameTableCreated())
            InitPropertyNameTable();
    }
    // "name:type" per entry, in sheet order, with the value's first float.
    static std::vector<std::string> Layout(const ShaderPropertySheet& sheet)
    {
        std::vector<std::string> out;
        for (int32_t type = 0; type < 5; ++type)
        {
            // The start of the following group is the end of this one, so an empty group adds
            // nothing to the dump.
            for (int32_t i = sheet.GroupStart(type); i < sheet.GroupStart(type + 1); ++i)
            {
                std::string entry =
                    std::string(FastPropertyName::GetName(sheet.NameAt(i))) + ":" + std::to_string(type);
                // Only groups 0 to 2 print a value: a matrix starting with 7 gives "_DynM:2=7",
                // while a texture gives just "_OldT:3".
                if (type < 3)
                {
                    float first = 0;
                    // Copies the bytes, since the value lies in a raw data block that is not typed
                    // as float.
                    std::memcpy(&first, sheet.Data() + sheet.OffsetAt(i), 4);
                    // The fraction is cut off, so tests that compare dumps use whole numbers.
                    entry += "=" + std::to_string(static_cast<int>(first));
                }
                out.push_back(entry);
            }
        }
        return out;
    }
};

TEST_F(DynamicPropertySheetTest, MergeIntoEmptySheetKeepsTypeOrderAndPendingOrder)
{
    DynamicPropertySheet sheet;
    const float v1[4] = {1, 0, 0, 0}, v2[4] = {2, 0, 0, 0};
    Matrix4x4f m;
    m.MakeIdentity();
    // Makes the matrix recognisable in the dump, which prints only the first element.
    m.m_Data[0] = 7;
    sheet.SetVectorValue(FastPropertyName("_DynB"), v1);
    sheet.SetMatrixValue(FastPropertyName("_DynM"), m);
    sheet.SetFloatValue(FastPropertyName("_DynF"), 3);
    sheet.SetVectorValue(FastPropertyName("_DynA"), v2);
    EXPECT_TRUE(sheet.IsDynamic());
    // Pending values are not counted as properties until the merge has placed them.
    EXPECT_EQ(sheet.PropertyCount(), 0);
    sheet.MergeDynamicProperties();
    EXPECT_FALSE(sheet.IsDynamic());
    // Set in the order B, M, F, A, the values come out grouped by type as F, then B and A, then M.
    // Within the vectors the order of setting is kept.
    EXPECT_EQ(Layout(sheet), (std::vector<std::string>{"_DynF:0=3", "_DynB:1=1", "_DynA:1=2", "_DynM:2=7"}));
    // A merged value is replaced in place; a merge with nothing pending
    // changes nothing.
    sheet.SetFloatValue(FastPropertyName("_DynF"), 9);
    EXPECT_FALSE(sheet.IsDynamic());
    // Taken after the replacement and before the second merge, so it proves both the new value 9
    // and that an empty merge changes nothing.
    const std::vector<std::string> before = Layout(sheet);
    sheet.MergeDynamicProperties();
    EXPECT_EQ(Layout(sheet), before);
    EXPECT_EQ(before[0], "_DynF:0=9");
}

TEST_F(DynamicPropertySheetTest, PendingVectorsLandAfterExistingVectorsAndTexturesMoveUp)
{
    DynamicPropertySheet sheet;
    const float v[4] = {5, 0, 0, 0}, w[4] = {6, 0, 0, 0};
    sheet.SetFloat(FastPropertyName("_OldF"), 0, 1);
    // Calls the base class version by name to place the vector in the sheet directly; the dynamic
    // sheet's own SetVector would put a new name in the pending list.
    sheet.ShaderPropertySheet::SetVector(FastPropertyName("_OldV"), v, 0);
    Matrix4x4f m;
    m.MakeIdentity();
    sheet.SetMatrix(FastPropertyName("_OldM"), m, 0);
    sheet.SetTextureByID(FastPropertyName("_OldT"), 12, 2, 0);
    // One float, one vector and one matrix lie before the texture, so this is 3. The merge adds a
    // float and two vectors ahead of it, which moves it to 6.
    const int32_t textureStart = sheet.GroupStart(kShaderPropTexture);
    sheet.SetVectorValue(FastPropertyName("_NewV1"), w);
    sheet.SetFloatValue(FastPropertyName("_NewF"), 4);
    sheet.SetVectorValue(FastPropertyName("_NewV2"), v);
    sheet.MergeDynamicProperties();
    EXPECT_EQ(Layout(sheet), (std::vector<std::string>{"_OldF:0=1", "_NewF:0=4", "_OldV:1=5", "_NewV1:1=6",
                                                       "_NewV2:1=5", "_OldM:2=1", "_OldT:3"}));
    EXPECT_EQ(sheet.GroupStart(kShaderPropTexture), textureStart + 3);
    // The entry's offset must agree with the one found by name, which shows that the offset was
    // updated along with the index.
    EXPECT_EQ(sheet.OffsetAt(sheet.GroupStart(kShaderPropTexture)),
              static_cast<uint32_t>(sheet.FindTextureValueOffset(FastPropertyName("_OldT"))));
}

TEST_F(DynamicPropertySheetTest, BuiltinVectorsReachTheDeviceTableAndApplyClears)
{
    RecordingGfxDevice device;
    DynamicPropertySheet sheet;
    sheet.Init(&device);
    const float fade[4] = {0.5f, 0.5f, 0, 0};
    FastPropertyName lodFade("velto_LODFade");
    ASSERT_TRUE(lodFade.IsBuiltin());
    sheet.SetBuiltinVector(lodFade, fade);
    // The mask removes the two top bits of the name's index, which leaves the position in the
    // device's vector table. The value is already there before Apply is called.
    const BuiltinVector4& stored = device.GetBuiltinState().vectors[static_cast<uint32_t>(lodFade.index) & 0x3FFFFFFFu];
    EXPECT_EQ(stored.x, 0.5f);
    EXPECT_EQ(stored.y, 0.5f);
    device.ClearCalls();
    // The first Apply sends the sheet and empties it, so the second finds nothing to send and the
    // count stays at 1.
    sheet.Apply();
    EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_SetShaderPropertiesCopied), 1u);
    EXPECT_FALSE(sheet.HasValues());
    sheet.Apply();
    EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_SetShaderPropertiesCopied), 1u) << "an empty sheet is not sent";
}

// The writer's built-in vectors reach the device at once and wait in the
// side list: one write makes the sheet dynamic, Apply sends and empties it,
// and a second write of the same vector is a second entry (the device holds
// the later value).
TEST_F(DynamicPropertySheetTest, WriterRecordsBuiltinVectorsAsSideListEntries)
{
    RecordingGfxDevice device;
    int32_t lodFade = -1;
    // Gives the plain table index without a tag, so it can index the device's vectors directly;
    // the pending entries hold the same index combined with kBuiltinVectorTag.
    ASSERT_TRUE(FindBuiltinVector("velto_LODFade", lodFade));
    {
        DevicePropertyWriter writer;
        writer.Init(&device);
        EXPECT_FALSE(writer.sheet.HasDynamicProperties());
        const float first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8};
        writer.SetBuiltinVector(lodFade, first);
        EXPECT_TRUE(writer.sheet.HasDynamicProperties());
        writer.SetBuiltinVector(lodFade, second);
        ASSERT_EQ(writer.sheet.PendingCount(), 2u);
        EXPECT_EQ(device.GetBuiltinState().vectors[lodFade].x, 5.0f);
        for (const DynamicPropertySheet::DynamicPropertyEntry& entry : writer.sheet.PendingEntries())
        {
            EXPECT_EQ(entry.type, 1u);
            EXPECT_EQ(static_cast<uint32_t>(entry.name), kBuiltinVectorTag | static_cast<uint32_t>(lodFade));
            // The array size starts at bit 20 and the colour mark is bit 30. A marked vector would
            // give 1 + 1024 = 1025 here instead of 1.
            EXPECT_EQ(entry.descriptor >> 20, 1u) << "array size 1, no colour bit";
        }
        device.ClearCalls();
        writer.Apply();
        EXPECT_FALSE(writer.sheet.HasDynamicProperties());
        EXPECT_FALSE(writer.sheet.HasValues());
        EXPECT_EQ(device.CountOf(RecordingGfxDevice::kSlot_SetShaderPropertiesCopied), 1u);
        // Refilled and dropped without Apply: the device keeps the value.
        const float third[4] = {9, 9, 9, 9};
        // The writer goes out of scope with this entry still pending. The device's table already
        // holds 9, because it was written when the value was set.
        writer.SetBuiltinVector(lodFade, third);
    }
    EXPECT_EQ(device.GetBuiltinState().vectors[lodFade].x, 9.0f);
}

TEST_F(DynamicPropertySheetTest, WriterSetsTheSevenSHConstantsInOrder)
{
    RecordingGfxDevice device;
    DevicePropertyWriter writer;
    writer.Init(&device);
    float coefficients[27];
    // Gives 27 different values from 0.1 to 2.7, so coefficients that changed places would alter
    // the constants.
    for (int i = 0; i < 27; ++i)
        coefficients[i] = 0.1f * static_cast<float>(i + 1);
    writer.SetSHConstants(coefficients);
    SphericalHarmonicsL2 sh;
    // Fills the object from the same raw floats the writer received. The expected constants then
    // come from the object's own method, so the test checks that the writer agrees with it.
    std::memcpy(&sh, coefficients, sizeof(coefficients));
    Vector4f expected[7];
    sh.GetShaderConstants(expected);
    const char* const names[7] = {"velto_SHAr", "velto_SHAg", "velto_SHAb", "velto_SHBr",
                                  "velto_SHBg", "velto_SHBb", "velto_SHC"};
    ASSERT_EQ(writer.sheet.PendingCount(), 7u);
    // Checks the pending order by name and then the device's values, so the seven constants must
    // be written in exactly the order of the list above.
    for (int i = 0; i < 7; ++i)
    {
        int32_t index = -1;
        ASSERT_TRUE(FindBuiltinVector(names[i], index));
        EXPECT_EQ(static_cast<uint32_t>(writer.sheet.PendingEntries()[static_cast<size_t>(i)].name),
                  kBuiltinVectorTag | static_cast<uint32_t>(index))
            << names[i];
        EXPECT_EQ(device.GetBuiltinState().vectors[index].w, expected[i].w) << names[i];
        EXPECT_EQ(device.GetBuiltinState().vectors[index].x, expected[i].x) << names[i];
    }
}

// Without the append flag a vector is replaced where it is (merged or
// waiting); a colour is stored linear in a linear project and marked.
TEST_F(DynamicPropertySheetTest, SetVectorReplacesUnlessAppending)
{
    DynamicPropertySheet sheet;
    const float a[4] = {1, 0, 0, 0}, b[4] = {2, 0, 0, 0};
    sheet.SetVector(FastPropertyName("_DynR"), a, 0);
    sheet.SetVector(FastPropertyName("_DynR"), b, 0);
    // The second call found the waiting entry and overwrote it, so one value is pending and not
    // two.
    EXPECT_EQ(sheet.PendingCount(), 1u);
    sheet.MergeDynamicProperties();
    // The vector is merged by now, so this call changes it in place and adds nothing to the
    // pending list; the colour flag sets bit 30 of its descriptor.
    sheet.SetVector(FastPropertyName("_DynR"), a, DynamicPropertySheet::kVectorColor);
    EXPECT_EQ(sheet.PendingCount(), 0u);
    const int32_t index = sheet.FindProperty(FastPropertyName("_DynR"), kShaderPropVector);
    // A negative index means not found, and DescriptorAt must not be called with it.
    ASSERT_GE(index, 0);
    EXPECT_NE(sheet.DescriptorAt(index) & (1u << 30), 0u);
    // With the append flag the merged vector of the same name is passed over and a new entry waits
    // for the next merge.
    sheet.SetVector(FastPropertyName("_DynR"), b, DynamicPropertySheet::kVectorAppend);
    EXPECT_EQ(sheet.PendingCount(), 1u);
}
} // namespace
