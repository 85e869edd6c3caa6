/*
 * Works out upright billboard axes from a camera matrix and writes them, with the viewer position
 * and an angle, into the built-in shader vectors, and switches one shader keyword.
 * InitializeBillboards builds a single shared record of property names and vertex layout, which
 * CleanupBillboards drops; the per-camera path does not read that record. BillboardParamsScope
 * copies the vectors and keyword state when constructed, so that changes made through its Set can
 * be undone by Restore.
 */
#include "Runtime/renderers/BillboardParams.h"

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/core/Assert.h"
#include "Runtime/graphics/mesh/MeshVertexFormat.h"
#include "Runtime/graphics/mesh/VertexData.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/shaders/ShaderKeywords.h"

namespace
{
// Positions in the built-in vector table. An index left at -1 is skipped by both WriteVector and
// ReadVector.
struct BillboardVectorIndices
{
    int32_t normal = -1;
    int32_t tangent = -1;
    int32_t cameraParams = -1;
};

const BillboardVectorIndices& VectorIndices()
{
    // The names are looked up once, on first use, and the result is kept for the life of the
    // process, unlike the keyword, which is looked up on each call.
    static const BillboardVectorIndices s_Indices = []
    {
        BillboardVectorIndices indices;
        FindBuiltinVector("velto_BillboardNormal", indices.normal);
        FindBuiltinVector("velto_BillboardTangent", indices.tangent);
        FindBuiltinVector("velto_BillboardCameraParams", indices.cameraParams);
        return indices;
    }();
    return s_Indices;
}

void WriteVector(BuiltinShaderState& builtins, int32_t index, float x, float y, float z, float w)
{
    if (index < 0 || index >= kBuiltinVectorCount)
        return;
    BuiltinVector4& v = builtins.vectors[index];
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w;
}

void ReadVector(const BuiltinShaderState& builtins, int32_t index, float out[4])
{
    // The output is left untouched for an unusable index. Restore passes the same index to
    // WriteVector, which skips it too, so such a slot is never written back.
    if (index < 0 || index >= kBuiltinVectorCount)
        return;
    const BuiltinVector4& v = builtins.vectors[index];
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}
BillboardResources* s_BillboardResources = nullptr;
} // namespace

void InitializeBillboards()
{
    // A repeated call keeps the existing record as it is; refreshing its keyword or declaration
    // takes a CleanupBillboards first.
    if (s_BillboardResources != nullptr)
        return;
    auto* resources = VELTO_NEW(BillboardResources, kMemTerrain);
    // Before the name table exists an intern is queued with the name's
    // address and written later: never for this record, which may be gone
    // by then. The shader module makes the table at run-time start.
    if (VELTO_ASSERT(IsPropertyNameTableCreated(), "InitializeBillboards(): no property name table yet"))
    {
        FastPropertyName::Intern(resources->normal, "velto_BillboardNormal");
        FastPropertyName::Intern(resources->tangent, "velto_BillboardTangent");
        FastPropertyName::Intern(resources->cameraParams, "velto_BillboardCameraParams");
        FastPropertyName::Intern(resources->info, "velto_BillboardInfo");
        FastPropertyName::Intern(resources->size, "velto_BillboardSize");
        FastPropertyName::Intern(resources->imageTexCoords, "velto_BillboardImageTexCoords");
    }
    resources->faceCameraKeyword = BillboardFaceCameraPositionKeyword();

    VertexChannelsFormats formats;
    const uint8_t kFloat = static_cast<uint8_t>(VertexFormat::kFloat);
    // The three channels hold 3 + 2 + 4 = 9 floats, 36 bytes of data. The stride is taken from the
    // layout builder and not from this sum.
    formats.channels[kChannelPosition] = {kFloat, 3};
    formats.channels[kChannelTexCoord0] = {kFloat, 2};
    formats.channels[kChannelTexCoord1] = {kFloat, 4};
    ChannelInfo channels[kChannelCount];
    resources->vertexStride = BuildDefaultChannelLayout(BillboardResources::kVertexChannels, formats, channels);
    resources->vertexFormat = GetMeshVertexFormatManager().GetVertexFormat(channels);
    // Without a device the declaration is skipped but the rest of the record is still published.
    if (resources->vertexFormat != nullptr && IsGfxDeviceCreated())
        resources->declaration = resources->vertexFormat->GetVertexDeclaration(
            GetGfxDevice(), BillboardResources::kVertexChannels, nullptr, false);
    s_BillboardResources = resources;
}

void CleanupBillboards()
{
    if (s_BillboardResources == nullptr)
        return;
    // The format and its declarations belong to the format manager and the
    // device; only the record is billboard drawing's own.
    VELTO_DELETE(s_BillboardResources, kMemTerrain);
    // Cleared so that GetBillboardResources returns null and a later InitializeBillboards builds a
    // new record.
    s_BillboardResources = nullptr;
}

const BillboardResources* GetBillboardResources()
{
    return s_BillboardResources;
}

int32_t BillboardFaceCameraPositionKeyword()
{
    // Not cached: the registry is rebuilt when graphics restart.
    static constexpr char kName[] = "BILLBOARD_FACE_CAMERA_POS";
    const int32_t keyword = ShaderKeywordRegistry::TryIntern(kName, sizeof(kName) - 1);
    // Numbers from kKeywordIgnored upwards are folded into -1, so callers need only test for a
    // negative value.
    return keyword >= 0 && keyword < kKeywordIgnored ? keyword : -1;
}

void ComputeBillboardAxes(const Matrix4x4f& worldToCamera, Vector3f& normal, Vector3f& tangent, float& angle)
{
    // Rows 2 and 0 of the matrix are the camera's z and x axes in world space. For an identity
    // matrix the normal becomes (-1, 0, 0), the tangent (0, 0, 1) and the angle a quarter turn.
    const Vector3f z(worldToCamera.Get(2, 0), worldToCamera.Get(2, 1), worldToCamera.Get(2, 2));
    const Vector3f x(worldToCamera.Get(0, 0), worldToCamera.Get(0, 1), worldToCamera.Get(0, 2));
    // n = z x up with up = (0, 1, 0).
    normal = Vector3f(-z.z, 0.0f, z.x);
    const float lengthSquared = normal.x * normal.x + normal.z * normal.z;
    // The cross product vanishes when the camera looks straight up or down. The limit applies to
    // the squared length, so it means a length of 0.001; below that the camera's x axis stands in
    // for the normal.
    if (lengthSquared > 1e-6f)
    {
        const float inverse = 1.0f / std::sqrt(lengthSquared);
        normal = Vector3f(normal.x * inverse, 0.0f, normal.z * inverse);
    }
    else
    {
        normal = x;
    }
    // t = up x n.
    tangent = Vector3f(normal.z, 0.0f, -normal.x);
    const float tangentLength = std::sqrt(tangent.x * tangent.x + tangent.z * tangent.z);
    // The tangent has zero length if the x axis used as a fallback has no horizontal part; it then
    // stays zero instead of being divided by zero.
    if (tangentLength > 0.0f)
        tangent = Vector3f(tangent.x / tangentLength, 0.0f, tangent.z / tangentLength);
    // The angle is 0 for a normal of (0, 0, 1). For (1, 0, 0) atan2 gives minus a quarter turn,
    // and adding a full turn makes it three quarters, so the result is not negative.
    angle = std::atan2(-normal.x, normal.z);
    if (angle < 0.0f)
        angle += 2.0f * 3.14159265358979f;
}

float SetBillboardCameraParams(KeywordBitSet& keywords, BuiltinShaderState& builtins, bool faceCameraPosition,
                               const Matrix4x4f& worldToCamera, const Vector3f& viewerPosition)
{
    const int32_t keyword = BillboardFaceCameraPositionKeyword();
    if (keyword >= 0)
    {
        // Both branches are needed: without the reset, a keyword set for an earlier camera would
        // stay on. If the keyword is unavailable, the vectors are still written.
        if (faceCameraPosition)
            keywords.Set(keyword);
        else
            keywords.Reset(keyword);
    }
    Vector3f normal, tangent;
    float angle = 0.0f;
    ComputeBillboardAxes(worldToCamera, normal, tangent, angle);
    const BillboardVectorIndices& indices = VectorIndices();
    WriteVector(builtins, indices.normal, normal.x, normal.y, normal.z, 0.0f);
    WriteVector(builtins, indices.tangent, tangent.x, tangent.y, tangent.z, 0.0f);
    // The angle travels in w beside the viewer position.
    WriteVector(builtins, indices.cameraParams, viewerPosition.x, viewerPosition.y, viewerPosition.z, angle);
    return angle;
}

// Only pointers are kept, so the keyword set and the shader state must outlive the scope. The
// state saved is the one at construction, not the one just before Set.
BillboardParamsScope::BillboardParamsScope(KeywordBitSet& keywords, BuiltinShaderState& builtins)
    : m_Keywords(&keywords)
    , m_Builtins(&builtins)
{
    const int32_t keyword = BillboardFaceCameraPositionKeyword();
    m_SavedKeyword = keyword >= 0 && keywords.Test(keyword);
    const BillboardVectorIndices& indices = VectorIndices();
    ReadVector(builtins, indices.normal, m_Saved[0]);
    ReadVector(builtins, indices.tangent, m_Saved[1]);
    ReadVector(builtins, indices.cameraParams, m_Saved[2]);
}

void BillboardParamsScope::Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& viewerPosition)
{
    SetBillboardCameraParams(*m_Keywords, *m_Builtins, faceCameraPosition, worldToCamera, viewerPosition);
    // Several Set calls are undone by one Restore, since the saved values are not taken again.
    m_Changed = true;
}

void BillboardParamsScope::Restore()
{
    // Does nothing without a Set since the last Restore, so values written by others are then left
    // alone.
    if (!m_Changed)
        return;
    m_Changed = false;
    // Looked up again because the number may differ from the one seen at construction if the
    // registry was rebuilt; the saved flag holds only on or off.
    const int32_t keyword = BillboardFaceCameraPositionKeyword();
    if (keyword >= 0)
    {
        if (m_SavedKeyword)
            m_Keywords->Set(keyword);
        else
            m_Keywords->Reset(keyword);
    }
    const BillboardVectorIndices& indices = VectorIndices();
    const float(*saved)[4] = m_Saved;
    WriteVector(*m_Builtins, indices.normal, saved[0][0], saved[0][1], saved[0][2], saved[0][3]);
    WriteVector(*m_Builtins, indices.tangent, saved[1][0], saved[1][1], saved[1][2], saved[1][3]);
    WriteVector(*m_Builtins, indices.cameraParams, saved[2][0], saved[2][1], saved[2][2], saved[2][3]);
}
