#pragma once
// Billboard camera parameters: the keyword BILLBOARD_FACE_CAMERA_POS and the
// built-in vectors "velto_BillboardNormal", "velto_BillboardTangent" and
// "velto_BillboardCameraParams" that billboard shaders read to turn their
// quads towards the viewer. The camera sets them once per render (after its
// view and projection reach the device); a shadow-caster pass sets its own
// viewer through a BillboardParamsScope, which gives the camera's values back
// when the pass ends. Main thread (or the thread that owns the device).
#include <cstdint>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Vector3.h"

struct BuiltinShaderState;
struct KeywordBitSet;
class MeshVertexFormat;
struct VertexDeclaration;

// The horizontal axes of a billboard facing the view: normal and tangent are
// perpendicular to the world's up axis; angle is the viewer's yaw in
// [0, 2 pi). A view straight up or down has no horizontal forward axis, so
// the normal is the matrix's first row, not normalized.
void ComputeBillboardAxes(const Matrix4x4f& worldToCamera, Vector3f& normal, Vector3f& tangent, float& angle);

// Sets or clears the face-camera-position keyword, writes the three built-in
// vectors and answers the yaw angle.
float SetBillboardCameraParams(KeywordBitSet& keywords, BuiltinShaderState& builtins, bool faceCameraPosition,
                               const Matrix4x4f& worldToCamera, const Vector3f& viewerPosition);

// Saves the keyword bit and the three vectors; Set replaces them, Restore (or
// the destructor) writes the saved ones back, only when Set was called.
class BillboardParamsScope
{
public:
    BillboardParamsScope(KeywordBitSet& keywords, BuiltinShaderState& builtins);
    ~BillboardParamsScope() { Restore(); }
    BillboardParamsScope(const BillboardParamsScope&) = delete;
    BillboardParamsScope& operator=(const BillboardParamsScope&) = delete;

    void Set(bool faceCameraPosition, const Matrix4x4f& worldToCamera, const Vector3f& viewerPosition);
    void Restore();

private:
    KeywordBitSet* m_Keywords;
    BuiltinShaderState* m_Builtins;
    float m_Saved[3][4] = {};
    bool m_SavedKeyword = false;
    bool m_Changed = false;
};

// The keyword's index; -1 while the keyword registry does not exist.
int32_t BillboardFaceCameraPositionKeyword();

// What billboard drawing prepares once at start-up: the property names of
// its built-in vectors and per-draw properties, the face-camera-position
// keyword's index, and the billboard vertex format (position as 3 floats,
// first texture coordinate as 2, second as 4: 36 bytes a vertex) with the
// device's declaration for it (null when no device existed then).
struct BillboardResources
{
    static constexpr uint32_t kVertexStride = 36;
    static constexpr uint32_t kVertexChannels =
        (1u << kChannelPosition) | (1u << kChannelTexCoord0) | (1u << kChannelTexCoord1);

    FastPropertyName normal;
    FastPropertyName tangent;
    FastPropertyName cameraParams;
    FastPropertyName info;
    FastPropertyName size;
    FastPropertyName imageTexCoords;
    int32_t faceCameraKeyword = -1;
    MeshVertexFormat* vertexFormat = nullptr;
    VertexDeclaration* declaration = nullptr;
    uint32_t vertexStride = 0;
};

// Start-up (engine graphics initialisation, main thread): builds the record,
// allocated under the terrain memory label; a second call keeps the first
// record. CleanupBillboards frees it at shutdown.
void InitializeBillboards();
void CleanupBillboards();
// The start-up record; null before InitializeBillboards and after the clean-up.
const BillboardResources* GetBillboardResources();
