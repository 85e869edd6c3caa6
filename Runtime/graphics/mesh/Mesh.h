#pragma once
// Mesh: the renderable geometry asset. The geometry lives in a SharedMeshData
// and the device buffers in a SharedMeshRenderingData, both reference counted:
// render nodes, jobs and the render thread keep the records they read alive,
// and every change first makes the mesh's record unique (copy-on-write), so a
// holder of an older record keeps seeing the older geometry.
//
// Main thread only: geometry changes, the user and listener lists, the mesh ID
// pool. Changes set change bits (0 vertices, 1 indices) that the next upload
// clears, and are announced to users with "OnDidModifyMesh" (and, when bounds
// were recomputed, "OnDidModifyMeshBounds" and the listeners' bounds-changed).
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/core/Containers/SharedConstString.h"
#include "Runtime/files/persistent/MeshCollisionCache.h"
#include "Runtime/graphics/mesh/IntrusiveUserList.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/graphics/mesh/SharedMeshRenderingData.h"
#include "Runtime/math/AABB.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/math/Vector4.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/NamedObject.h"

class GfxBuffer;
class GfxDevice;
class MeshVertexFormat;
struct VertexDeclaration;

extern ScriptMessageId kOnDidModifyMesh;
extern ScriptMessageId kOnDidModifyMeshBounds;
extern ScriptMessageId kOnDidModifyMeshDelete;

enum MeshChangeFlags : uint8_t
{
    kMeshVerticesChanged = 1u << 0,
    kMeshIndicesChanged = 1u << 1,
    kMeshSecondaryBufferUsage = 1u << 3,
    kMeshColorsInDeviceOrder = 1u << 4,
};

inline constexpr uint32_t kMeshMaxVertexCount = 65535;

struct BlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    uint32_t index = 0;
};

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;
};

struct MeshBlendShapeChannel
{
    SharedConstString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;
};

struct BlendShapeData
{
    dynamic_array<BlendShapeVertex> vertices{kMemVertexData};
    dynamic_array<MeshBlendShape> shapes{kMemVertexData};
    std::vector<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights{kMemVertexData};

    void Clear()
    {
        vertices.Clear();
        shapes.Clear();
        channels.clear();
        fullWeights.Clear();
    }
};

// A record told about a mesh's destruction and bounds changes.
class IMeshListener
{
public:
    virtual void OnMeshDestroyed(class Mesh& mesh) = 0;
    virtual void OnMeshBoundsChanged(class Mesh& mesh) = 0;

protected:
    ~IMeshListener() = default;
};

// The streams, index buffer and declaration of one draw.
struct MeshBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    int32_t streamCount = 0;
    VertexStream streams[kMaxVertexStreams];
    VertexDeclaration* declaration = nullptr;
};

// Options of Mesh::SetIndices.
enum MeshSetIndicesOptions : uint32_t
{
    kMeshIndices16Bit = 1u << 0,
    kMeshDontComputeSubMeshBounds = 1u << 1,
};

class Mesh : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(Mesh, NamedObject)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 43;

    Mesh(MemoryLabel label, ObjectCreationMode mode);
    ~Mesh() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    // Cooks the collision meshes that "m_MeshUsageFlags" asks for; the first
    // step of OnLoaded, on the main thread (the cooker is shared).
    void OnDataLoaded();
    void FinishLoading();

    // ---- Shared data -------------------------------------------------------
    // Adds a reference; the caller releases it with UnrefAndDelete.
    SharedMeshData* AcquireSharedData();
    SharedMeshData& GetSharedData() { return *m_SharedData; }
    const SharedMeshData& GetSharedData() const { return *m_SharedData; }
    SharedMeshRenderingData& GetRenderingData() { return *m_RenderingData; }
    const VertexData& GetVertexData() const { return m_SharedData->m_VertexData; }
    void UnshareMeshData();
    void UnshareRenderingData();

    // ---- Users, listeners, messages ---------------------------------------
    // The node's owner must be the user Object.
    void AddUser(IntrusiveUserListNode& node) { m_Users.PushBack(node); }
    // The node's owner must be an IMeshListener.
    void AddListener(IntrusiveUserListNode& node) { m_Listeners.PushBack(node); }
    void NotifyUsers(const ScriptMessageId& message);
    void MarkChanged(uint32_t channelMask, bool indicesChanged);
    void ClearDerivedData();
    void ReleaseSkinBuffers();

    // ---- Bounds ------------------------------------------------------------
    void ComputeBounds();
    void RecalculateBounds();
    void RecalculateSubMeshBounds(uint32_t subMesh);
    const AABB& GetLocalAABB() const { return m_LocalAABB; }
    // Bounds known to the caller (generated geometry), kept until the next
    // recomputation.
    void SetLocalAABB(const AABB& bounds) { m_LocalAABB = bounds; }

    // ---- Queries -------------------------------------------------------------
    uint32_t GetSubMeshCount() const { return static_cast<uint32_t>(m_SharedData->m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(uint32_t index) const { return m_SharedData->m_SubMeshes[index]; }
    uint32_t GetVertexCount() const { return m_SharedData->GetVertexCount(); }
    int32_t GetPrimitiveCount() const;
    bool GetTriangle(uint32_t index, uint32_t* outIndices) const;
    void ExtractPositions(Vector3f* output) const;
    const uint16_t* GetSubMeshIndices(uint32_t subMesh) const;
    StridedPointer GetChannelBegin(int32_t channel, VertexFormat format, uint32_t minimumDimension) const;
    StridedPointer GetChannelEnd(int32_t channel, VertexFormat format, uint32_t minimumDimension) const;
    VertexStreamsLayout GetStreamsLayout() const;
    void* GetSharedConvexCollisionMesh() { return m_Collision.GetConvexMesh(this); }
    void* GetSharedTriangleCollisionMesh() { return m_Collision.GetTriangleMesh(this); }
    MeshCollisionCache& GetCollision() { return m_Collision; }

    // ---- Vertex layout -----------------------------------------------------
    // Nothing when the count and channels already match and nothing is forced.
    void ResizeVertices(uint32_t vertexCount, uint32_t wantedChannels, uint32_t forcedChannels,
                        const VertexChannelsFormats& formats, const VertexStreamsLayout& streams);
    void SetVertexCountAndChannels(uint32_t vertexCount, uint32_t channelMask);
    void RestoreCanonicalColorOrder(bool convert);
    void ApplyDeviceColorOrder(bool convert);
    void SwapIndexBytes();

    // ---- Editing ---------------------------------------------------------------
    void SetVertices(const Vector3f* positions, uint32_t count);
    void SetNormals(const Vector3f* normals, uint32_t count);
    void SetTangents(const Vector4f* tangents, uint32_t count);
    void SetUV(uint32_t index, const float* values, uint32_t dimension, uint32_t count);
    void SetColors32(const ColorRGBA32* colors, uint32_t count);
    void SetColors(const ColorRGBAf* colors, uint32_t count);
    void GetColors32(ColorRGBA32* output) const;
    // indices are uint16_t with kMeshIndices16Bit, else uint32_t.
    bool SetIndices(const void* indices, uint32_t count, uint32_t subMesh, int32_t topology, uint32_t options);
    void GetIndices(uint32_t subMesh, std::vector<uint32_t>& output) const;
    // False (with the error logged) for a lines or points submesh or a bad index.
    bool GetTrianglesForSubMesh(uint32_t subMesh, std::vector<uint32_t>& output) const;
    void GetTriangles(std::vector<uint32_t>& output) const;
    void SetSubMeshCount(uint32_t count, bool recalculateBounds);
    void Clear(bool keepVertexLayout);
    void RecalculateNormals();

    // ---- Copies ------------------------------------------------------------
    // The mesh an owner (a mesh filter) edits on its own: the mesh itself when
    // it already belongs to the owner, else a copy named "<name> Instance"
    // (or, for a mesh without vertex data in memory or no mesh, that mesh or a
    // new one taken over in place and named after the owner).
    static Mesh* InstantiateForOwner(Mesh* mesh, Object& owner);
    // Makes this mesh a copy of the source with the matrix applied to its
    // positions (as points), normals (inverse transpose) and tangents; the
    // bounds are copied untransformed.
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);

    // ---- Device buffers ----------------------------------------------------
    void UpdateDeviceBuffers();
    void FixUnsupportedVertexFormats();
    void ReleaseDeviceBuffers();
    bool PrepareVertexBuffers(MeshBuffers& buffers, uint32_t requestedChannels, Mesh* additional, bool append);
    DrawRange GetSubMeshDrawRange(uint32_t subMesh, bool stripsReplaced) const;

    // ---- Fields ----------------------------------------------------------------
    uint8_t GetChangeFlags() const { return m_ChangeFlags; }
    void SetChangeFlag(uint8_t flag, bool on) { m_ChangeFlags = on ? (m_ChangeFlags | flag) : (m_ChangeFlags & ~flag); }
    bool IsReadable() const { return m_IsReadable; }
    void SetReadable(bool readable) { m_IsReadable = readable; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    uint8_t GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(uint8_t level) { m_MeshCompression = level; }
    uint32_t GetMeshID() const { return m_MeshID; }
    uint32_t GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(uint32_t flags) { m_MeshUsageFlags = flags; }
    BlendShapeData& GetBlendShapes() { return m_Shapes; }
    const BlendShapeData& GetBlendShapes() const { return m_Shapes; }
    uint32_t GetBlendShapeChannelCount() const { return static_cast<uint32_t>(m_Shapes.channels.size()); }

    // ---- Skin --------------------------------------------------------------
    uint32_t GetBindPoseCount() const { return static_cast<uint32_t>(m_SharedData->m_BindPoses.size()); }
    const Matrix4x4f* GetBindPoses() const { return m_SharedData->m_BindPoses.data(); }
    bool HasBoneInfluences() const { return !m_SharedData->m_BoneInfluences.empty(); }
    const dynamic_array<uint32_t>& GetBoneNameHashes() const { return m_BoneNameHashes; }
    uint32_t GetRootBoneNameHash() const { return m_RootBoneNameHash; }
    // Script and tool set-up of the skin; each clears the derived skin data.
    void SetBindPoses(const Matrix4x4f* poses, uint32_t count);
    void SetBoneWeights(const BoneInfluence* influences, uint32_t count);
    void SetBoneNameHashes(const uint32_t* hashes, uint32_t count, uint32_t rootHash);
    // The bone weights for 4, 2 or 1 bones per vertex (BoneInfluence,
    // BoneInfluence2 or int32 bone index per vertex); null without weights or
    // for any other count. The two- and one-bone forms are built on first use
    // and kept until the derived data is cleared.
    const void* GetSkin(int32_t bonesPerVertex);
    // A vertex buffer holding GetSkin(bonesPerVertex), made once; null without
    // weights, device or index buffer.
    GfxBuffer* GetSkinBuffer(int32_t bonesPerVertex);
    // Whether every bone index of every influence lies in [0, boneCount). A
    // negative index is remembered as a failure until the derived data is
    // cleared.
    bool VerifyBoneIndices(int32_t boneCount);
    // One box per bind pose, in the bone's bind space (empty boxes for bones
    // without vertices); empty (with the error logged) when an influence names
    // a bone outside the bind poses.
    const dynamic_array<MinMaxAABB>& GetBoneBounds();
    int32_t GetInstanceOwner() const { return m_InstanceOwner; }

private:
    template <typename TransferFunction>
    void TransferOldVertexArrays(TransferFunction& transfer);
    // After a read: submesh ranges inside the index buffer, indices below the
    // vertex count, one influence per vertex, blend-shape indices in range.
    bool ValidateStoredGeometry();
    void ResetToEmptyGeometry();
    // False when refused (logged); the caller then announces nothing.
    bool SetChannelFromValues(int32_t channel, const void* values, uint32_t count, uint8_t format, uint8_t dimension,
                              const char* channelName);
    void RemoveChannel(int32_t channel);
    void ConvertStripsAndQuadsForUpload(dynamic_array<uint16_t>& indices);

    SharedMeshData* m_SharedData = nullptr;
    SharedMeshRenderingData* m_RenderingData = nullptr;
    uint8_t m_MeshCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    uint8_t m_ChangeFlags = kMeshVerticesChanged | kMeshIndicesChanged;
    AABB m_LocalAABB;
    BlendShapeData m_Shapes;
    dynamic_array<uint32_t> m_BoneNameHashes{kMemVertexData};
    dynamic_array<MinMaxAABB> m_BonesBounds{kMemVertexData};
    uint32_t m_RootBoneNameHash = 0;
    int32_t m_HighestBoneIndex = -1;
    GfxBuffer* m_SkinBuffers[3] = {};
    MeshCollisionCache m_Collision;
    uint32_t m_MeshUsageFlags = 0;
    uint32_t m_MeshID = 0;
    IntrusiveUserList m_Users;
    IntrusiveUserList m_Listeners;
    int32_t m_InstanceOwner = 0;
};

// Appends triangle-list copies of the strip and quad submeshes to the index
// array and records each copy's first byte and index count in its submesh.
void ConvertStripsAndQuadsToTriangles(dynamic_array<uint16_t>& indices, SubMesh* subMeshes, uint32_t subMeshCount);

// The process-wide mesh ID pool: IDs from 1, the most recently released first.
uint32_t AllocateMeshID();
void ReleaseMeshID(uint32_t id);

void RegisterMeshClasses();
