/*
 * Pins the built-in shader parameters at three levels: the fixed name tables, the interned names
 * whose index encodes a table and a position, and the device state that derives matrices and
 * vectors from stored ones. The transform tests store a matrix and read back both the stored and
 * the derived form. Graphics caps and the name table outlive a single test, so the fixture resets
 * the caps around each of its tests, and the table is emptied only in a child process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
// Sixteen different values, so an element that is swapped or misplaced shows. With a base above 0
// none of them is zero, so a changed sign shows as well.
Matrix4x4f BuiltinTestMatrix(float base)
{
    Matrix4x4f m;
    for (int32_t i = 0; i < 16; ++i)
        m.m_Data[i] = base + static_cast<float>(i);
    return m;
}

// Comparing bytes is stricter than ==: 0 and -0 count as different.
bool BuiltinTestSameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

class BuiltinTransformTest : public testing::Test
{
protected:
    void SetUp() override { ResetGraphicsCaps(); }
    void TearDown() override { ResetGraphicsCaps(); }
    RecordingGfxDevice m_Device;
};
} // namespace

TEST(BuiltinShaderParamsTest, NamesByIndexAndIndexByName)
{
    EXPECT_STREQ(BuiltinVectorName(113), "velto LightIndicesOffsetAndCount");
    EXPECT_STREQ(BuiltinVectorName(114), "<noninit>");
    EXPECT_STREQ(BuiltinVectorName(-1), "<noninit>");
    EXPECT_STREQ(BuiltinMatrixName(18), "velto_ProbeVolumeWorldToObject");
    EXPECT_STREQ(BuiltinTextureName(23), "<noninit>");

    int32_t index = -5;
    ASSERT_TRUE(FindBuiltinVector("velto_LightAtten", index));
    EXPECT_EQ(index, 24);
    EXPECT_EQ(BuiltinVectorArraySize(24), 8);
    EXPECT_EQ(BuiltinVectorArraySize(25), 1);
    ASSERT_TRUE(FindBuiltinVector("velto LightIndicesOffsetAndCount", index));
    EXPECT_EQ(index, 113);
    ASSERT_TRUE(FindBuiltinMatrix("_World2Shadow3", index));
    // The array of 4 starts at index 6, so the name ending in 3 is 6 + 3 = 9.
    EXPECT_EQ(index, 9);
    EXPECT_EQ(BuiltinMatrixArraySize(6), 4);
    ASSERT_TRUE(FindBuiltinObjectMatrix("_Object2World", index));
    EXPECT_EQ(index, 0);
    // The 8 elements end at number 7, so this name is not found, and a failed lookup must leave
    // the caller's index alone.
    index = 77;
    EXPECT_FALSE(FindBuiltinVector("velto_LightAtten8", index));
    EXPECT_EQ(index, 77);
}

TEST(FastPropertyNameTest, InternsBuiltinsWithTheirTagsAndUsersInOrder)
{
    InitPropertyNameTable();
    // The top two bits give the table and the low bits the position in it: 0x80000000 for
    // matrices, 0x40000000 for vectors, 0xC0000000 for textures. 0x40000072 is thus vector 114,
    // which has no name.
    EXPECT_EQ(FastPropertyName("velto_MatrixV").index, static_cast<int32_t>(0x80000001u));
    EXPECT_EQ(FastPropertyName("glstate_light2_position").index, 0x4000000A);
    EXPECT_EQ(FastPropertyName("bump").index, static_cast<int32_t>(0xC0000007u));
    EXPECT_EQ(FastPropertyName("<noninit>").index, -1);
    EXPECT_EQ(FastPropertyName("").index, 0);
    EXPECT_STREQ(FastPropertyName::GetName(FastPropertyName("_World2Shadow1")), "velto_WorldToShadow1");
    EXPECT_STREQ(FastPropertyName::GetName(FastPropertyName::FromIndex(0x40000072)), "<noninit>");

    const FastPropertyName user("_BuiltinTestUserName");
    EXPECT_FALSE(user.IsBuiltin());
    EXPECT_EQ(FastPropertyName("_BuiltinTestUserName").index, user.index);
    EXPECT_STREQ(FastPropertyName::GetName(user), "_BuiltinTestUserName");
    EXPECT_EQ(PropertyNameHash("abc"), 0x052441C2u);
    EXPECT_EQ(FastPropertyName::FromNameHash(PropertyNameHash("_BuiltinTestUserName")).index, user.index);
}

// Runs in a child process: it empties the process-wide name table.
static void FastPropertyNameQueueOverflowChild()
{
    CleanupPropertyNameTable();
    // Static, because a queued name gets its index only when the table starts up, so the object
    // must stay in place until then.
    static FastPropertyName queued[kMaxPendingPropertyNames + 1];
    static char names[kMaxPendingPropertyNames + 1][24];
    ScopedLogCapture log;
    // The loop runs one past the limit: names 0 to 499 are queued, and 500 is refused with a
    // single error.
    for (int32_t i = 0; i <= kMaxPendingPropertyNames; ++i)
    {
        std::snprintf(names[i], sizeof(names[i]), "_Queued%d", i);
        FastPropertyName::Intern(queued[i], names[i]);
    }
    bool ok = log.Errors().size() == 1 && log.Errors()[0].find("\"_Queued500\" stays unset") != std::string::npos &&
              queued[0].index == -1;
    InitPropertyNameTable();
    ok = ok && std::strcmp(FastPropertyName::GetName(queued[0]), "_Queued0") == 0 &&
         std::strcmp(FastPropertyName::GetName(queued[499]), "_Queued499") == 0 && queued[500].index == -1;
    // The exit code carries the result, since a failed expectation in the child would not reach
    // the parent process.
    std::exit(ok ? 0 : 1);
}

TEST(FastPropertyNameTest, QueueBeforeStartUpRefusesThe501stName)
{
    EXPECT_EXIT(FastPropertyNameQueueOverflowChild(), testing::ExitedWithCode(0), "");
}

TEST_F(BuiltinTransformTest, FlipProjectionNegatesOnceAndSetsProjectionParams)
{
    GetGraphicsCaps().usesGLClipConventions = true;
    const Matrix4x4f projection = BuiltinTestMatrix(1.0f);
    m_Device.StoreProjection(projection);
    m_Device.SetFlipProjection(true);
    // The repeated call must not negate again, which would undo the flip.
    m_Device.SetFlipProjection(true);
    const Matrix4x4f& flipped = m_Device.GetDeviceProjectionMatrix();
    // Columns 1 and 3 of row 1 change sign while 0 and 2 keep theirs, so the flip is not a
    // negation of the whole row.
    EXPECT_EQ(flipped.Get(1, 1), -projection.Get(1, 1));
    EXPECT_EQ(flipped.Get(1, 3), -projection.Get(1, 3));
    EXPECT_EQ(flipped.Get(1, 0), projection.Get(1, 0));
    EXPECT_EQ(flipped.Get(1, 2), projection.Get(1, 2));
    EXPECT_EQ(m_Device.GetBuiltinState().vectors[kShaderVecProjectionParams].x, -1.0f);
    EXPECT_EQ(m_Device.GetDirtyFlags() & 2u, 2u);
    m_Device.SetFlipProjection(false);
    EXPECT_TRUE(BuiltinTestSameMatrix(m_Device.GetDeviceProjectionMatrix(), projection));
    EXPECT_EQ(m_Device.GetBuiltinState().vectors[kShaderVecProjectionParams].x, 1.0f);
}

TEST_F(BuiltinTransformTest, DeviceClipSpaceRemapsDepthRow)
{
    const Matrix4x4f projection = BuiltinTestMatrix(2.0f);
    struct Case
    {
        bool glClip;
        bool reversed;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{false, true}})
    {
        GetGraphicsCaps().usesGLClipConventions = c.glClip;
        GetGraphicsCaps().reversedDepth = c.reversed;
        m_Device.StoreProjection(projection);
        const Matrix4x4f& device = m_Device.GetDeviceProjectionMatrix();
        EXPECT_TRUE(BuiltinTestSameMatrix(m_Device.GetProjectionMatrix(), projection));
        for (int32_t column = 0; column < 4; ++column)
        {
            const float s = c.reversed ? -0.5f : 0.5f;
            // Without GL conventions the depth row is mixed with the w row, taking -w..w to 0..w.
            // With w = 1, z = -1 gives -0.5 + 0.5 = 0 and z = 1 gives 1; reversed depth swaps the
            // two ends.
            const float expected =
                c.glClip ? projection.Get(2, column) : s * projection.Get(2, column) + 0.5f * projection.Get(3, column);
            EXPECT_FLOAT_EQ(device.Get(2, column), expected) << c.glClip << c.reversed << column;
            EXPECT_EQ(device.Get(1, column), projection.Get(1, column));
        }
    }
}

TEST_F(BuiltinTransformTest, ViewResetsWorldAndSaveRestoreRoundTrips)
{
    Matrix4x4f view;
    view.MakeTranslation(Vector3f(1, 2, 3));
    m_Device.StoreWorldTransform(BuiltinTestMatrix(5.0f));
    // Storing a view resets the world matrix to identity, so a caller must store the view first
    // and the world after it.
    m_Device.StoreViewTransform(view);
    Matrix4x4f identity;
    identity.MakeIdentity();
    EXPECT_TRUE(BuiltinTestSameMatrix(m_Device.GetWorldMatrix(), identity));
    EXPECT_TRUE(CompareApproximately4x4(m_Device.GetWorldViewMatrix(), view, 1e-6f));
    EXPECT_FLOAT_EQ(m_Device.GetBuiltinState().matrices[kShaderMatInvView].Get(0, 3), -1.0f);

    auto before = std::make_unique<BuiltinStateRecord>();
    m_Device.SaveBuiltinState(*before);
    // Copying a device onto itself must leave the state byte for byte as it was.
    m_Device.CopyBuiltinStateFrom(m_Device);
    auto after = std::make_unique<BuiltinStateRecord>();
    m_Device.SaveBuiltinState(*after);
    EXPECT_EQ(std::memcmp(&before->state, &after->state, sizeof(BuiltinShaderState)), 0);

    RecordingGfxDevice other;
    other.SetUserDepthBias(1.5f, 2.5f);
    other.StoreWorldTransform(BuiltinTestMatrix(9.0f));
    m_Device.CopyBuiltinStateFrom(other);
    float bias = 0, slope = 0;
    m_Device.GetUserDepthBias(bias, slope);
    EXPECT_EQ(bias, 1.5f);
    EXPECT_EQ(slope, 2.5f);
    EXPECT_TRUE(BuiltinTestSameMatrix(m_Device.GetWorldMatrix(), BuiltinTestMatrix(9.0f)));
}

TEST(BuiltinShaderStateTest, DefaultsLightPositionsStereoAndTextureSlots)
{
    BuiltinShaderState state;
    // A new state is not all zeros: x is 1 in vectors 8 and 15 but 0 in 16.
    EXPECT_EQ(state.vectors[8].x, 1.0f);
    EXPECT_EQ(state.vectors[15].x, 1.0f);
    EXPECT_EQ(state.vectors[16].x, 0.0f);
    EXPECT_EQ(state.vectors[112].x, 1.0f);
    EXPECT_EQ(state.vectors[112].z, 0.0f);
    EXPECT_EQ(state.textures[22].values[2], 1);
    EXPECT_EQ(state.textures[22].values[4], -1);
}
