// Billboard axes from a view matrix, the vectors and keyword they set, and
// the shadow-pass scope that gives the camera's values back.
#include "Runtime/renderers/BillboardParams.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/mesh/MeshVertexFormat.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/shaders/ShaderKeywords.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// Builds a view matrix from its first and third rows. The middle row is left all zero, so the
// expected axes must come from the other two rows alone.
Matrix4x4f RowsMatrix(const Vector3f& row0, const Vector3f& row2)
{
    Matrix4x4f m;
    m.MakeIdentity();
    m.Get(0, 0) = row0.x;
    m.Get(0, 1) = row0.y;
    m.Get(0, 2) = row0.z;
    m.Get(1, 1) = 0.0f;
    m.Get(2, 0) = row2.x;
    m.Get(2, 1) = row2.y;
    m.Get(2, 2) = row2.z;
    return m;
}

// Reads a built-in vector by name. An unknown name fails the test but does not stop it, so a
// default vector is returned instead of indexing with -1.
BuiltinVector4 Builtin(const BuiltinShaderState& state, const char* name)
{
    int32_t index = -1;
    EXPECT_TRUE(FindBuiltinVector(name, index)) << name;
    return index >= 0 ? state.vectors[index] : BuiltinVector4();
}

// One view and the axes it should give. In the tilted case row2 is (3, 5, 4): dropping y leaves
// (3, 4) with length 5, hence the tangent (0.6, 0, 0.8), the normal (-0.8, 0, 0.6) and a yaw of
// atan2(0.8, 0.6), about 0.93.
struct AxesCase
{
    const char* name;
    Vector3f row0;
    Vector3f row2;
    Vector3f normal;
    Vector3f tangent;
    // Yaw of the tangent, in radians from 0 up to but not including a full turn. A tangent of (0,
    // 0, -1) therefore gives 3 pi / 2 and not -pi / 2.
    float angle;
};

// Looking straight up or down there is no horizontal forward axis: the
// normal is the first row as it stands (here scaled by 2, not normalized).
const AxesCase kAxesCases[] = {
    {"ForwardZ", {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 0, 1}, kPi / 2},
    {"BackwardZGivesAnAngleAbovePi", {1, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, 0, -1}, 3 * kPi / 2},
    {"TiltedIsNormalized", {1, 0, 0}, {3, 5, 4}, {-0.8f, 0, 0.6f}, {0.6f, 0, 0.8f}, std::atan2(0.8f, 0.6f)},
    {"StraightUpTakesTheFirstRow", {2, 0, 0}, {0, 1, 0}, {2, 0, 0}, {0, 0, -1}, 3 * kPi / 2},
    {"StraightDownTakesTheFirstRow", {2, 0, 0}, {0, -1, 0}, {2, 0, 0}, {0, 0, -1}, 3 * kPi / 2},
};

class BillboardAxesTest : public testing::TestWithParam<AxesCase>
{
};

TEST_P(BillboardAxesTest, GivesNormalTangentAndYaw)
{
    const AxesCase& c = GetParam();
    Vector3f normal, tangent;
    // Starts outside the valid range, so an angle that is never written fails the checks below.
    float angle = -1.0f;
    ComputeBillboardAxes(RowsMatrix(c.row0, c.row2), normal, tangent, angle);
    EXPECT_NEAR(normal.x, c.normal.x, 1e-5f);
    EXPECT_NEAR(normal.y, c.normal.y, 1e-5f);
    EXPECT_NEAR(normal.z, c.normal.z, 1e-5f);
    EXPECT_NEAR(tangent.x, c.tangent.x, 1e-5f);
    EXPECT_NEAR(tangent.y, c.tangent.y, 1e-5f);
    EXPECT_NEAR(tangent.z, c.tangent.z, 1e-5f);
    EXPECT_NEAR(angle, c.angle, 1e-5f);
    // The range is checked apart from the value, since the tolerance above would accept an angle
    // slightly below zero.
    EXPECT_GE(angle, 0.0f);
    EXPECT_LT(angle, 2 * kPi);
}

INSTANTIATE_TEST_SUITE_P(Renderers, BillboardAxesTest, testing::ValuesIn(kAxesCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(BillboardParamsTest, CameraParamsWriteTheVectorsAndTheKeyword)
{
    ShaderKeywordRegistry::InitBuiltins();
    BuiltinShaderState state;
    KeywordBitSet keywords;
    // The returned yaw is the same value that goes into w of the camera vector, after the position
    // in x, y and z.
    const float angle =
        SetBillboardCameraParams(keywords, state, true, RowsMatrix({1, 0, 0}, {0, 0, 1}), Vector3f(1, 2, 3));
    EXPECT_NEAR(angle, kPi / 2, 1e-5f);
    const int32_t keyword = BillboardFaceCameraPositionKeyword();
    EXPECT_TRUE(keywords.Test(keyword));
    EXPECT_FLOAT_EQ(Builtin(state, "velto_BillboardNormal").x, -1.0f);
    EXPECT_FLOAT_EQ(Builtin(state, "velto_BillboardTangent").z, 1.0f);
    const BuiltinVector4 params = Builtin(state, "velto_BillboardCameraParams");
    EXPECT_FLOAT_EQ(params.x, 1.0f);
    EXPECT_FLOAT_EQ(params.y, 2.0f);
    EXPECT_FLOAT_EQ(params.z, 3.0f);
    EXPECT_NEAR(params.w, kPi / 2, 1e-5f);
    // The same view with the flag off must clear the keyword set by the first call, not just leave
    // it alone.
    SetBillboardCameraParams(keywords, state, false, RowsMatrix({1, 0, 0}, {0, 0, 1}), Vector3f(1, 2, 3));
    EXPECT_FALSE(keywords.Test(keyword));
}

// A shadow pass sets its own viewer (a point light's faces face its
// position); the camera's values come back when the pass ends, and a pass
// that never sets leaves them as they were.
TEST(BillboardParamsTest, ShadowPassScopeRestoresOnlyWhenItSet)
{
    ShaderKeywordRegistry::InitBuiltins();
    BuiltinShaderState state;
    KeywordBitSet keywords;
    // The camera looks backward here, giving a normal x of 1 and a yaw of 3 pi / 2. The identity
    // view used inside the scope gives -1 and pi / 2, so the checks after it can tell restored
    // values from left-over ones.
    SetBillboardCameraParams(keywords, state, false, RowsMatrix({1, 0, 0}, {0, 0, -1}), Vector3f(4, 5, 6));
    const int32_t keyword = BillboardFaceCameraPositionKeyword();
    {
        // The inner block matters: the values are given back by the scope's destructor, so the
        // checks on the camera's values have to come after the brace.
        BillboardParamsScope scope(keywords, state);
        Matrix4x4f identity;
        identity.MakeIdentity();
        scope.Set(true, identity, Vector3f(7, 8, 9));
        EXPECT_TRUE(keywords.Test(keyword));
        EXPECT_FLOAT_EQ(Builtin(state, "velto_BillboardCameraParams").x, 7.0f);
    }
    EXPECT_FALSE(keywords.Test(keyword));
    EXPECT_FLOAT_EQ(Builtin(state, "velto_BillboardNormal").x, 1.0f);
    EXPECT_FLOAT_EQ(Builtin(state, "velto_BillboardCameraParams").x, 4.0f);
    EXPECT_NEAR(Builtin(state, "velto_BillboardCameraParams").w, 3 * kPi / 2, 1e-5f);

    // Values written by someone else while an unset scope is open stay.
    {
        // Set is never called on this scope; the writes go straight to the state and the keywords.
        BillboardParamsScope scope(keywords, state);
        keywords.Set(keyword);
        SetBillboardCameraParams(keywords, state, true, RowsMatrix({1, 0, 0}, {0, 0, 1}), Vector3f(1, 1, 1));
    }
    EXPECT_TRUE(keywords.Test(keyword));
    // A scope that restored regardless would bring back 4 here.
    EXPECT_FLOAT_EQ(Builtin(state, "velto_BillboardCameraParams").x, 1.0f);
}
} // namespace

namespace
{
// Counts the requests of one memory label.
struct LabelRequestCounter final : IAllocationObserver
{
    bool OnAllocationRequest(MemoryLabel requested, size_t) override
    {
        // Requests under other labels are let through uncounted, so unrelated allocations cannot
        // disturb the expected number.
        if (requested == label)
            ++requests;
        return true;
    }
    MemoryLabel label = kMemTerrain;
    int32_t requests = 0;
};

// Start-up makes the billboard record once, under the terrain label: the
// six property names, the keyword, and the 36-byte format (position, a
// two-float and a four-float texture coordinate) with the device's
// declaration; the clean-up frees it and a later start-up makes it again.
TEST(BillboardResourcesTest, StartUpBuildsTheThirtySixByteFormatWithItsDeclarationOnce)
{
    // The property-name table is global. It is created only if absent, and the matching clean-up
    // at the end runs only in that case, which leaves a table made by others in place.
    const bool ownNames = !IsPropertyNameTableCreated();
    if (ownNames)
        InitPropertyNameTable();
    RecordingGfxDevice device;
    SetCurrentGfxDevice(&device);
    LabelRequestCounter counter;
    IAllocationObserver* previous = SetAllocationObserver(&counter);
    // The counts below make sense only if no earlier test left a record behind.
    EXPECT_EQ(GetBillboardResources(), nullptr);
    InitializeBillboards();
    const BillboardResources* resources = GetBillboardResources();
    // Runs while the counter is still installed, so a single request in total proves that the
    // second start-up allocated nothing under this label.
    InitializeBillboards();
    // The counter is a local object, so it is taken out before the first ASSERT, which could
    // return from the test early.
    SetAllocationObserver(previous);
    ASSERT_NE(resources, nullptr);
    EXPECT_EQ(GetBillboardResources(), resources) << "a second start-up keeps the record";
    EXPECT_EQ(counter.requests, 1);

    EXPECT_EQ(resources->vertexStride, 36u);
    ASSERT_NE(resources->vertexFormat, nullptr);
    EXPECT_EQ(resources->vertexFormat->GetChannelMask(), BillboardResources::kVertexChannels);
    const ChannelInfo* channels = resources->vertexFormat->GetChannels();
    struct ChannelCase
    {
        int32_t channel;
        uint8_t offset;
        uint8_t dimension;
    };
    // Offsets follow from four-byte floats packed in one stream: the position takes 12 bytes, the
    // first coordinate 8 and so ends at 20, and the second 16, which makes 36.
    for (const ChannelCase& c : {ChannelCase{kChannelPosition, 0, 3}, ChannelCase{kChannelTexCoord0, 12, 2},
                                 ChannelCase{kChannelTexCoord1, 20, 4}})
    {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(channels[c.channel].stream, 0);
        EXPECT_EQ(channels[c.channel].offset, c.offset);
        EXPECT_EQ(channels[c.channel].dimension, c.dimension);
        EXPECT_EQ(channels[c.channel].format, static_cast<uint8_t>(VertexFormat::kFloat));
    }
    EXPECT_NE(resources->declaration, nullptr);
    // Asking the format again with the same device and channels has to give the very same
    // declaration, not an equal one.
    EXPECT_EQ(resources->declaration, resources->vertexFormat->GetVertexDeclaration(
                                          device, BillboardResources::kVertexChannels, nullptr, false));

    const std::pair<FastPropertyName, const char*> names[] = {
        {resources->normal, "velto_BillboardNormal"},
        {resources->tangent, "velto_BillboardTangent"},
        {resources->cameraParams, "velto_BillboardCameraParams"},
        {resources->info, "velto_BillboardInfo"},
        {resources->size, "velto_BillboardSize"},
        {resources->imageTexCoords, "velto_BillboardImageTexCoords"},
    };
    // Names are compared by index: the same text must lead to the same table entry.
    for (const auto& [name, text] : names)
        EXPECT_EQ(name.index, FastPropertyName(text).index) << text;
    EXPECT_EQ(resources->faceCameraKeyword, BillboardFaceCameraPositionKeyword());

    CleanupBillboards();
    EXPECT_EQ(GetBillboardResources(), nullptr);
    // A second clean-up with no record left must do nothing.
    CleanupBillboards();
    // Unset before the local device goes out of scope, and it also sets up the case without a
    // device.
    SetCurrentGfxDevice(nullptr);
    // Without a device there is no declaration to make yet.
    InitializeBillboards();
    ASSERT_NE(GetBillboardResources(), nullptr);
    // The format and its stride do not depend on a device; only the declaration stays null.
    EXPECT_EQ(GetBillboardResources()->declaration, nullptr);
    EXPECT_EQ(GetBillboardResources()->vertexStride, 36u);
    CleanupBillboards();
    if (ownNames)
        CleanupPropertyNameTable();
}
} // namespace
