/*
 * Turns a Mesh into a PhysX collision shape and keeps that shape in step with the transform, the
 * mesh and the collider's settings. Create is the central step: it asks GetPhysicsMesh for a kit
 * mesh, which is either the form the Mesh shares or one cooked privately through
 * CreatePhysicsMesh, CookMesh and ExtractCollisionData, and then attaches it as a shape. Setters,
 * loading and transform changes lead back to Create, while ScaleChanged swaps the geometry of an
 * existing shape in place. A private kit mesh belongs to the collider, so m_UsesSharedMesh has to
 * match what the shape holds whenever PrivateMeshInUse is called. The cooking object's parameters
 * are shared state, and both functions that alter them put them back.
 */
#include "Runtime/physics/MeshCollider.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Runtime/Mono/WeldVertices.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/StripConversion.h"
#include "Runtime/math/Matrix3x3.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/physics/PhysXAdapters.h"
#include "Runtime/physics/Rigidbody.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformTree.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(MeshCollider, "MeshCollider", "", 64, kClassFlagsNone,
                                            &MeshCollider::InitializeClass, nullptr, nullptr)

namespace
{
// Float bits 0x1E3CE509 and 0x7F7FFFFE: the skin width stays a usable distance.
constexpr float kMeshColliderMinSkinWidth = 1e-20f;
constexpr float kMeshColliderMaxSkinWidth = 3.4028233e38f;

float ClampMeshColliderSkinWidth(float value)
{
    // The negated comparison also catches NaN, which fails every ordered comparison: NaN, 0 and -5
    // all become 1e-20, while 0.01 passes through. Positive infinity is cut by the upper bound
    // below.
    if (!(value >= kMeshColliderMinSkinWidth))
        return kMeshColliderMinSkinWidth;
    return std::min(value, kMeshColliderMaxSkinWidth);
}

// The shape has to go before the mesh does, because a shared kit mesh belongs to the Mesh. Cleanup
// also takes the collider off the mesh's user list.
void MeshColliderOnMeshDeleted(Object* receiver, int32_t, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->Cleanup();
}

// Only a flag is set here; the shape keeps its old geometry. The flag makes a later SetSharedMesh
// with the same ID rebuild instead of returning early.
void MeshColliderOnMeshModified(Object* receiver, int32_t, MessageData&)
{
    static_cast<MeshCollider*>(receiver)->MarkMeshDirty();
}

const char* MeshTopologyName(uint32_t topology)
{
    static const char* const kNames[] = {"Triangles", "TriangleStrip", "Quads", "Lines", "LineStrip", "Points"};
    // The names are indexed by topology value, so a value of 6 or more from a stored mesh gets the
    // fallback text rather than reading past the table.
    return topology < 6 ? kNames[topology] : "Unknown type";
}

void LogMeshError(const Mesh& mesh, const std::string& message)
{
    // The hierarchy path is that of the object owning this mesh instance; when it resolves to
    // nothing describable the path is empty and the message names just the mesh.
    const std::string owner = DescribeSceneHierarchy(ResolveInstanceID(mesh.GetInstanceOwner()));
    const std::string text = message + " " + DescribeMeshForMessage(owner, mesh);
    EngineLog(text.c_str(), 0, "", 0, kLogModeError, mesh.GetInstanceID(), 0, nullptr);
}
} // namespace

std::string DescribeMeshForMessage(const std::string& hierarchy, const Mesh& mesh)
{
    // The player has no asset paths: the path text names an empty one.
    std::string text = hierarchy;
    // The separator is added only after a real path, so a mesh without an owner gives text that
    // starts directly with "Mesh asset path".
    if (!text.empty())
        text += ", ";
    text += "Mesh asset path \"\" Mesh name \"";
    text += mesh.GetName();
    text += "\"";
    return text;
}

// ---- Collision data -------------------------------------------------------------

bool ExtractCollisionData(Mesh& mesh, dynamic_array<Vector3f>& vertices, dynamic_array<uint16_t>& indices,
                          dynamic_array<int32_t>& remap)
{
    const uint32_t vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    if (!mesh.IsReadable())
    {
        LogMeshError(mesh, "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.");
        return false;
    }
    vertices.Resize(vertexCount);
    // The size is read back after Resize, so a request that was not met ends here instead of
    // having positions written past the array.
    if (vertices.size() != vertexCount)
        return false;
    mesh.ExtractPositions(vertices.data());
    // One NaN or infinite coordinate rejects the whole mesh before any cooking; the first
    // offending vertex is the one reported.
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const Vector3f& v = vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
        {
            char text[256];
            std::snprintf(text, sizeof(text),
                          "Failed extracting collision mesh because vertex at index %i contains a non-finite value "
                          "(%f, %f, %f).",
                          static_cast<int>(i), v.x, v.y, v.z);
            LogMeshError(mesh, text);
            return false;
        }
    }
    indices.Clear();
    // This is the byte size of the whole index buffer, which every submesh range is checked
    // against before its indices are read.
    const size_t indexBytes = mesh.GetSharedData().m_IndexBuffer.size();
    for (uint32_t s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        const uint16_t* source = mesh.GetSubMeshIndices(s);
        char text[512];
        // The negative test comes before the cast, since a negative offset would turn into a huge
        // unsigned value. An index takes 2 bytes: firstByte 12 with 6 indices ends at byte 24, so
        // a 20-byte buffer is rejected. One bad submesh fails the whole mesh.
        if (source == nullptr || subMesh.indexCount <= 0 || subMesh.firstByte < 0 ||
            static_cast<size_t>(subMesh.firstByte) + static_cast<size_t>(subMesh.indexCount) * 2u > indexBytes)
        {
            std::snprintf(text, sizeof(text), "Failed getting triangles. Submesh %u has no indices.", s);
            LogMeshError(mesh, text);
            return false;
        }
        // Submeshes are appended to one list; this offset marks where the current one starts, both
        // for writing and for the range check after it.
        const size_t before = indices.size();
        if (subMesh.topology == kPrimitiveTriangles)
        {
            // Rounds down to whole triangles: 7 indices give 7 / 3 * 3 = 6, and the leftover index
            // is dropped.
            const uint32_t count = static_cast<uint32_t>(subMesh.indexCount) / 3u * 3u;
            indices.Resize(before + count);
            if (indices.size() == before + count && count != 0)
                std::memcpy(indices.data() + before, source, count * sizeof(uint16_t));
        }
        else if (subMesh.topology == kPrimitiveTriangleStrip)
        {
            // The strip is counted first so that the list has room for three indices per triangle
            // before the conversion writes into it.
            const uint32_t triangles = CountStripTriangles(source, subMesh.indexCount);
            indices.Resize(before + triangles * 3u);
            if (indices.size() == before + triangles * 3u)
                StripToTriangleList16(source, subMesh.indexCount, indices.data() + before);
        }
        else
        {
            std::snprintf(text, sizeof(text),
                          "Failed to extract collision data: Submesh %u uses unsupported primitive type \"%s\". "
                          "Please use either \"%s\" or \"%s\".%s",
                          s, MeshTopologyName(subMesh.topology), "TriangleStrip", "Triangles",
                          subMesh.topology == kPrimitiveQuads
                              ? " Please make sure you have unchecked \"Keep Quads\" on your model's Import Settings."
                              : "");
            LogMeshError(mesh, text);
            return false;
        }
        // Stored meshes are outside input: an index past the vertices would
        // make the kit read past them.
        for (size_t i = before; i < indices.size(); ++i)
        {
            // The comparison uses the vertex count before welding, which is what the stored
            // indices refer to; welding runs only once every submesh has passed.
            if (indices[i] >= vertexCount)
            {
                std::snprintf(text, sizeof(text),
                              "Failed getting triangles. Submesh %u has an index %u past the vertex count %u.", s,
                              static_cast<unsigned>(indices[i]), vertexCount);
                LogMeshError(mesh, text);
                return false;
            }
        }
    }
    // Welding works on the arrays in place, so callers must take the vertex count from the array
    // afterwards and not from the mesh.
    WeldVertices(vertices, indices, remap);
    return true;
}

bool CookMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformTypeFlags,
              physx::PxOutputStream& stream)
{
    physx::PxCooking* cooking = PhysicsManager::GetCooking();
    if (cooking == nullptr)
        return false;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc);
    dynamic_array<int32_t> remap(kMemTempAlloc);
    if (!ExtractCollisionData(mesh, vertices, indices, remap))
        return false;
    // The scale is baked into the temporary copy, leaving the mesh's own vertices alone. With
    // flags of 0 the matrix is ignored entirely, whatever it contains.
    if (transformTypeFlags != 0)
        for (Vector3f& v : vertices)
            v = matrix.MultiplyPoint3(v);
    if (!convex)
    {
        physx::PxTriangleMeshDesc desc;
        desc.points = {sizeof(Vector3f), static_cast<physx::PxU32>(vertices.size()), vertices.data()};
        desc.triangles = {3 * sizeof(uint16_t), static_cast<physx::PxU32>(indices.size() / 3), indices.data()};
        desc.flags = physx::PxMeshFlag::e16_BIT_INDICES;
        // An odd number of mirrored axes turns each triangle's winding around. With a scale of
        // (-1, 1, 1) the baked triangles would face inwards unless the kit flips their normals.
        if ((transformTypeFlags & kTransformTypeOddNegativeScale) != 0)
            desc.flags |= physx::PxMeshFlag::eFLIPNORMALS;
        return cooking->cookTriangleMesh(desc, stream);
    }
    physx::PxConvexMeshDesc desc;
    desc.points = {sizeof(Vector3f), static_cast<physx::PxU32>(vertices.size()), vertices.data()};
    // The kit computes the hull from the points alone, so the extracted triangles are not passed
    // on; they still had to pass the extraction checks.
    desc.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
    if (inflate)
        desc.flags |= physx::PxConvexFlag::eINFLATE_CONVEX;
    desc.vertexLimit = 256;
    const bool cooked = cooking->cookConvexMesh(desc, stream);
    // Only a failed hull is reported here. A triangle mesh that fails to cook returns false
    // without a message from this function.
    if (!cooked)
    {
        char text[512];
        std::snprintf(text, sizeof(text),
                      "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many "
                      "smooth surface regions. Please reduce the surface smoothness of the source mesh. "
                      "Alternatively turn on Inflate Mesh and increase the Skin Width sufficiently for this mesh.",
                      mesh.GetName());
        EngineLog(text, 0, "", 0, kLogModeError, mesh.GetInstanceID(), 0, nullptr);
    }
    return cooked;
}

// The caller owns the result and must release it as the kind that the convex argument selected,
// because the pointer itself no longer says which it is.
void* CreatePhysicsMesh(Mesh& mesh, bool convex, bool inflate, const Matrix4x4f& matrix, uint32_t transformTypeFlags,
                        float skinWidth)
{
    physx::PxCooking* cooking = PhysicsManager::GetCooking();
    physx::PxPhysics* physics = PhysicsManager::GetKitPhysics();
    if (cooking == nullptr || physics == nullptr)
        return nullptr;
    MemoryStream stream(nullptr, 0, kMemPhysics);
    // The cooking object is shared, so its parameters are saved and restored around this one cook.
    // Any early return added between the two setParams calls would leave this skin width in force
    // for later cooks.
    const physx::PxCookingParams saved = cooking->getParams();
    physx::PxCookingParams params = saved;
    params.skinWidth = skinWidth;
    cooking->setParams(params);
    void* result = nullptr;
    if (CookMesh(mesh, convex, inflate, matrix, transformTypeFlags, stream))
    {
        if (convex)
            result = physics->createConvexMesh(stream);
        else
            result = physics->createTriangleMesh(stream);
    }
    cooking->setParams(saved);
    return result;
}

bool CookMeshToBuffer(Mesh& mesh, bool convex, bool inflate, bool consoleTarget, std::vector<uint8_t>& out)
{
    // Clearing first means that every failure path leaves the caller with an empty buffer rather
    // than old bytes.
    out.clear();
    physx::PxCooking* cooking = PhysicsManager::GetCooking();
    if (cooking == nullptr)
        return false;
    const physx::PxCookingParams saved = cooking->getParams();
    physx::PxCookingParams params = saved;
    params.targetPlatform = consoleTarget ? 2u : 0u;
    cooking->setParams(params);
    MemoryStream stream(nullptr, 0, kMemPhysics);
    // Flags of 0 make CookMesh skip the matrix, so the bytes hold the mesh at its own scale. The
    // skin width is whatever the cooking parameters already contain.
    Matrix4x4f identity;
    identity.MakeIdentity();
    const bool cooked = CookMesh(mesh, convex, inflate, identity, 0, stream);
    if (cooked)
        out.assign(stream.GetBuffer(), stream.GetBuffer() + stream.GetWrittenSize());
    cooking->setParams(saved);
    return cooked;
}

Vector2f GetRaycastTextureCoord(Collider* collider, const Vector2f& barycentric, const Vector3f&, int32_t triangleIndex,
                                int32_t textureCoordSet)
{
    // The cast gives null for any other collider type, which then ends in the same (0, 0) as a
    // missing mesh or an invalid triangle index.
    auto* meshCollider = ObjectCast<MeshCollider>(collider);
    Mesh* mesh = meshCollider != nullptr ? meshCollider->ResolveMesh() : nullptr;
    uint32_t corner[3];
    if (mesh == nullptr || triangleIndex < 0 || !mesh->GetTriangle(static_cast<uint32_t>(triangleIndex), corner))
        return Vector2f(0.0f, 0.0f);
    int32_t channel = kChannelTexCoord0;
    // Only set 1 can select the second channel; a value such as 2 reads the first channel, just as
    // set 0 does.
    if (textureCoordSet == 1 && mesh->GetVertexData().HasChannel(kChannelTexCoord1))
        channel = kChannelTexCoord1;
    // Only float pairs are looked up; another stored format gives (0, 0).
    const StridedPointer uvs = mesh->GetChannelBegin(channel, VertexFormat::kFloat, 2);
    if (uvs.pointer == nullptr)
        return Vector2f(0.0f, 0.0f);
    auto uv = [&](uint32_t vertex)
    {
        Vector2f value;
        // UVs may be interleaved with other vertex data, so each one is found by the stride and
        // copied out as bytes, which needs no particular alignment.
        std::memcpy(&value, uvs.pointer + static_cast<size_t>(vertex) * uvs.stride, sizeof(value));
        return value;
    };
    const float u = barycentric.x;
    const float v = barycentric.y;
    const Vector2f a = uv(corner[0]), b = uv(corner[1]), c = uv(corner[2]);
    // The hit stores weights for the second and third corners only; the first gets the rest. With
    // (0.25, 0.25), w is 0.5, so the result is half of a plus a quarter each of b and c.
    const float w = 1.0f - u - v;
    return Vector2f(u * b.x + v * c.x + w * a.x, u * b.y + v * c.y + w * a.y);
}

// ---- MeshCollider -------------------------------------------------------------------

MeshCollider::MeshCollider(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode)
{
    // The list node and the warning are members that other objects link to, so each carries a
    // pointer back to this collider.
    m_MeshUser.owner = this;
    m_Warning.context = this;
}

MeshCollider::~MeshCollider()
{
    // The node lives inside this object, so it must leave the mesh's user list before its memory
    // goes.
    m_MeshUser.Unlink();
}

void MeshCollider::InitializeClass()
{
    MessageRegistry& registry = GetMessageRegistry();
    registry.RegisterHandler(GetClassInfoStatic(), kOnDidModifyMeshDelete, &MeshColliderOnMeshDeleted, nullptr);
    registry.RegisterHandler(GetClassInfoStatic(), kOnDidModifyMesh, &MeshColliderOnMeshModified, nullptr);
}

template <typename TransferFunction>
void MeshCollider::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 2);
    // An ID remap only concerns object references, so the plain settings are skipped for it and
    // just m_Mesh below takes part.
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // Passing through bool locals means the stored bytes come back as exactly 0 or 1.
        bool convex = m_Convex != 0;
        bool inflate = m_InflateMesh != 0;
        TransferField(transfer, "m_Convex", convex);
        TransferField(transfer, "m_InflateMesh", inflate);
        m_Convex = convex ? 1 : 0;
        m_InflateMesh = inflate ? 1 : 0;
        // Two one-byte values were just transferred; the alignment brings the float to its
        // expected position. Changing this order changes the serialized layout.
        TransferAlign(transfer);
        TransferField(transfer, "m_SkinWidth", m_SkinWidth);
    }
    // The reference goes through a temporary pointer object and its ID is copied back, since a
    // load or remap may have replaced it.
    PPtr<Mesh> mesh(m_Mesh);
    TransferField(transfer, "m_Mesh", mesh);
    m_Mesh = mesh.GetInstanceID();
}

VELTO_IMPLEMENT_TRANSFERS(MeshCollider)

Mesh* MeshCollider::ResolveMesh() const
{
    return ObjectCast<Mesh>(ResolveInstanceID(m_Mesh));
}

void MeshCollider::CheckConsistency()
{
    Super::CheckConsistency();
    // The transfer writes the skin width unchecked, so it is brought into range here.
    m_SkinWidth = ClampMeshColliderSkinWidth(m_SkinWidth);
}

void MeshCollider::QueueWarning(const char* message)
{
    // A collider has a single warning node, so it is unlinked before being queued again, and a
    // newer message replaces an earlier one still waiting.
    m_Warning.Unlink();
    m_Warning.message = message;
    m_Warning.pending = 1;
    if (PhysicsManager* manager = GetPhysicsManager())
        manager->QueueWarning(m_Warning);
}

physx::PxKitMeshBase* MeshCollider::PrivateMeshInUse() const
{
    // A shared mesh is reported as null because it belongs to the Mesh; callers release what this
    // returns, so the test decides ownership.
    if (m_Shape == nullptr || m_UsesSharedMesh)
        return nullptr;
    physx::PxTriangleMeshGeometry triangles;
    physx::PxConvexMeshGeometry hull;
    // Each getter succeeds only for a shape of its own kind, so at most one of the two branches
    // applies.
    if (m_Shape->getTriangleMeshGeometry(triangles))
        return triangles.triangleMesh;
    if (m_Shape->getConvexMeshGeometry(hull))
        return hull.convexMesh;
    return nullptr;
}

namespace
{
physx::PxKitMeshBase* KitMeshOfKind(void* kitMesh, bool convex)
{
    if (kitMesh == nullptr)
        return nullptr;
    // The void pointer must first be cast back to the exact type it was made from; only then does
    // the conversion to the base yield a valid pointer. The convex argument therefore has to match
    // the way the mesh was created.
    if (convex)
        return static_cast<physx::PxConvexMesh*>(kitMesh);
    return static_cast<physx::PxTriangleMesh*>(kitMesh);
}

void ReleaseKitMesh(physx::PxKitMeshBase* kitMesh)
{
    if (kitMesh != nullptr)
        kitMesh->release();
}
} // namespace

// When usesShared comes back false, a non-null result belongs to the caller, who must give it to a
// shape or release it. The early null returns leave both outputs untouched.
void* MeshCollider::GetPhysicsMesh(physx::PxVec3& scale, bool& usesShared)
{
    Mesh* mesh = ResolveMesh();
    if (mesh == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return nullptr;
    Transform* transform = GetTransform();
    const uint32_t typeFlags = transform != nullptr ? transform->GetTransformType() : 0;
    Matrix3x3f scaleMatrix;
    scaleMatrix.MakeIdentity();
    if (transform != nullptr)
        scaleMatrix = transform->GetWorldScaleMatrix();
    // Recorded so that SetSkinWidth can tell whether a new value differs from the one last used
    // for an inflated mesh.
    if (m_InflateMesh)
        m_SkinWidthInUse = m_SkinWidth;
    // This must be read before the caller updates m_UsesSharedMesh, which still describes the mesh
    // the shape holds now.
    physx::PxKitMeshBase* previousPrivate = PrivateMeshInUse();

    bool bake = m_InflateMesh != 0 || mesh->GetCollision().IsDirty();
    if ((typeFlags & kTransformTypeNonUniformScale) != 0)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (r == c ? scaleMatrix.Get(r, c) < 0.0f : std::fabs(scaleMatrix.Get(r, c)) > 0.01f)
                    bake = true;
    }
    void* result = nullptr;
    if (bake)
    {
        // Baking reads the vertices again, which a non-readable mesh does not allow; the shared
        // forms below do not need this check.
        if (!mesh->IsReadable())
        {
            LogPhysicsMessage(kLogModeError, GetInstanceID(), "%s",
                              "This MeshCollider requires the mesh to be marked as readable in order to be usable "
                              "with the given transform.");
            return nullptr;
        }
        Matrix4x4f matrix;
        matrix.FromMatrix3x3(scaleMatrix);
        result = CreatePhysicsMesh(*mesh, m_Convex != 0, m_InflateMesh != 0, matrix, typeFlags, m_SkinWidth);
        // The vertices already contain the scale, so the kit must apply none; passing the diagonal
        // as well would scale the shape twice.
        scale = physx::PxVec3(1.0f, 1.0f, 1.0f);
        usesShared = false;
    }
    else
    {
        result = m_Convex ? mesh->GetSharedConvexCollisionMesh() : mesh->GetSharedTriangleCollisionMesh();
        scale = physx::PxVec3(scaleMatrix.Get(0, 0), scaleMatrix.Get(1, 1), scaleMatrix.Get(2, 2));
        usesShared = true;
    }
    // The old private mesh is given up only when a replacement exists, so a failed attempt leaves
    // it alone.
    if (result != nullptr && previousPrivate != nullptr && previousPrivate != KitMeshOfKind(result, m_Convex != 0))
        ReleaseKitMesh(previousPrivate);
    return result;
}

void MeshCollider::Create(Rigidbody* ignoreRigidbody)
{
    // The old shape and its private mesh go first, while m_UsesSharedMesh still describes them.
    if (m_Shape != nullptr)
        Cleanup();
    // A warning about an earlier attempt no longer holds.
    m_Warning.Unlink();
    m_RigidbodyEntry.RemoveFromList();
    m_MeshInUse = m_Mesh;
    m_InflateInUse = m_InflateMesh != 0;
    physx::PxVec3 scale;
    bool usesShared = false;
    void* kitMesh = GetPhysicsMesh(scale, usesShared);
    if (kitMesh == nullptr)
        return;
    m_UsesSharedMesh = usesShared;
    // Joining the mesh's user list ties this collider to that mesh; Cleanup leaves the list again.
    if (Mesh* mesh = ResolveMesh())
        mesh->AddUser(m_MeshUser);
    if (m_Convex)
    {
        CreateWithGeometry(
            physx::PxConvexMeshGeometry(static_cast<physx::PxConvexMesh*>(kitMesh), physx::PxMeshScale(scale)),
            ignoreRigidbody);
    }
    else
    {
        Rigidbody* body = FindAttachedRigidbody(ignoreRigidbody);
        // The collider registers with the body before the kinematic test, so the body knows about
        // it even when no shape is built below.
        if (body != nullptr)
            body->RegisterConcaveCollider(m_RigidbodyEntry);
        // Triangles are allowed on a static actor or a kinematic body. With a non-kinematic body
        // no shape is made and a warning is queued instead; the same happens for a trigger.
        if (body == nullptr || body->m_IsKinematic)
        {
            if (m_IsTrigger)
                QueueWarning(kConcaveTriggerWarning);
            else
                CreateWithGeometry(physx::PxTriangleMeshGeometry(static_cast<physx::PxTriangleMesh*>(kitMesh),
                                                                 physx::PxMeshScale(scale)),
                                   ignoreRigidbody);
        }
        else
        {
            QueueWarning(kNonKinematicWarning);
        }
    }
    // A private mesh the shape did not take is not kept.
    if (m_Shape == nullptr && !usesShared)
        ReleaseKitMesh(KitMeshOfKind(kitMesh, m_Convex != 0));
    m_MeshDirty = false;
}

void MeshCollider::ScaleChanged()
{
    // Without a shape there is nothing to rescale; Create reads the current scale when it builds
    // one.
    if (m_Shape == nullptr)
        return;
    physx::PxVec3 scale;
    bool usesShared = false;
    void* kitMesh = GetPhysicsMesh(scale, usesShared);
    if (kitMesh == nullptr)
    {
        LogPhysicsMessage(kLogModeWarning, GetInstanceID(), "%s",
                          "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.");
        return;
    }
    // Set before the ownership check at the end, because PrivateMeshInUse relies on it to judge
    // the mesh now in the shape.
    m_UsesSharedMesh = usesShared;
    physx::PxTriangleMeshGeometry triangles;
    physx::PxConvexMeshGeometry hull;
    bool taken = false;
    if (m_Shape->getConvexMeshGeometry(hull))
    {
        m_Shape->setGeometry(
            physx::PxConvexMeshGeometry(static_cast<physx::PxConvexMesh*>(kitMesh), physx::PxMeshScale(scale)));
        // Acceptance is judged by reading the geometry back: both the mesh pointer and all three
        // scale values must be the ones just passed in.
        taken = m_Shape->getConvexMeshGeometry(hull) && hull.convexMesh == kitMesh && hull.scale.scale.x == scale.x &&
                hull.scale.scale.y == scale.y && hull.scale.scale.z == scale.z;
    }
    else if (m_Shape->getTriangleMeshGeometry(triangles))
    {
        m_Shape->setGeometry(
            physx::PxTriangleMeshGeometry(static_cast<physx::PxTriangleMesh*>(kitMesh), physx::PxMeshScale(scale)));
        taken = m_Shape->getTriangleMeshGeometry(triangles) && triangles.triangleMesh == kitMesh &&
                triangles.scale.scale.x == scale.x && triangles.scale.scale.y == scale.y &&
                triangles.scale.scale.z == scale.z;
    }
    // The kit refuses a scale it cannot apply (a zero axis): the shape keeps
    // its previous geometry.
    if (!taken)
        LogPhysicsMessage(kLogModeWarning, GetInstanceID(), "%s",
                          "Setting scale failed, ignoring request. Please check all scaling axes are non-zero.");
    // The kit keeps a mesh alive while a shape holds it: a private mesh the
    // shape did not take (the geometry was refused) goes here.
    physx::PxKitMeshBase* obtained = KitMeshOfKind(kitMesh, m_Convex != 0);
    // A shared mesh is never released here; a private one is released only if the shape does not
    // hold it.
    if (!usesShared && PrivateMeshInUse() != obtained)
        ReleaseKitMesh(obtained);
}

void MeshCollider::Cleanup()
{
    m_MeshUser.Unlink();
    m_RigidbodyEntry.RemoveFromList();
    m_Warning.Unlink();
    // The pointer is fetched while the shape still exists, because the base cleanup drops it. The
    // release follows afterwards, and the flag is reset last since this lookup depends on it.
    physx::PxKitMeshBase* privateMesh = PrivateMeshInUse();
    Super::Cleanup();
    ReleaseKitMesh(privateMesh);
    m_UsesSharedMesh = false;
    m_MeshDirty = false;
}

void MeshCollider::CleanupBeforeDestroy()
{
    // The base step runs first, then the three links to other objects are cut, so no list keeps an
    // entry inside a destroyed collider.
    Super::CleanupBeforeDestroy();
    m_MeshUser.Unlink();
    m_RigidbodyEntry.RemoveFromList();
    m_Warning.Unlink();
}

void MeshCollider::SetIsTrigger(bool trigger)
{
    // Together with the check in SetConvex this keeps a trigger convex. A refused call changes
    // nothing. Loaded fields bypass both setters, which is why Create tests the combination too.
    if (trigger && !m_Convex)
    {
        LogPhysicsMessage(kLogModeError, GetInstanceID(), "%s", kConcaveTriggerError);
        return;
    }
    Super::SetIsTrigger(trigger);
}

void MeshCollider::SetConvex(bool convex)
{
    if (!convex && m_IsTrigger)
    {
        LogPhysicsMessage(kLogModeError, GetInstanceID(), "%s", kConcaveTriggerError);
        return;
    }
    m_Convex = convex ? 1 : 0;
    // The new setting is stored even on an inactive object; only the rebuild depends on the object
    // being active.
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActiveInHierarchy())
        Create(nullptr);
}

void MeshCollider::SetSharedMesh(InstanceID mesh)
{
    // An unchanged ID is ignored unless the mesh was modified since the shape was built, so
    // repeated assignments do not cook again.
    if (mesh == m_MeshInUse && !m_MeshDirty)
        return;
    m_Mesh = mesh;
    if (IsActiveAndEnabled())
        Create(nullptr);
}

void MeshCollider::SetSkinWidth(float skinWidth)
{
    const float value = ClampMeshColliderSkinWidth(skinWidth);
    m_SkinWidth = value;
    GameObject* gameObject = GetGameObject();
    // Skin width matters only for an inflated hull. With 0.01 in use, setting 0.01 again does
    // nothing, while 0.02 rebuilds; in other cases the value is just stored.
    if (m_Convex && m_InflateMesh && value != m_SkinWidthInUse && gameObject != nullptr &&
        gameObject->IsActiveInHierarchy())
        Create(nullptr);
}

void MeshCollider::OnLoaded(int32_t loadMode)
{
    if (m_Shape != nullptr)
    {
        // Loading writes the fields directly, so an existing shape may no longer match them. The
        // setters are called with the loaded values to rebuild where needed.
        const bool shapeIsConvex = m_Shape->getGeometryType() == physx::PxGeometryType::eCONVEXMESH;
        if (shapeIsConvex != (m_Convex != 0))
            SetConvex(m_Convex != 0);
        // The shape is tested again before each step because the rebuild before it may have ended
        // without one.
        if (m_Shape != nullptr)
            SetSharedMesh(m_Mesh);
        if (m_Shape != nullptr)
            SetSkinWidth(m_SkinWidth);
    }
    Super::OnLoaded(loadMode);
}

void MeshCollider::TransformChanged(int32_t flags)
{
    Super::TransformChanged(flags);
    // A collider whose shape could not be built gets another attempt on each transform change,
    // since a new scale or parent can make it possible.
    if (m_Shape == nullptr && IsActiveAndEnabled())
        Create(nullptr);
}

void MeshCollider::Reset()
{
    Super::Reset();
    // The settings are reset before a shape is built from the filter's mesh,
    // so the shape matches them.
    m_Convex = 0;
    m_InflateMesh = 0;
    m_SkinWidth = 0.01f;
    m_MeshDirty = true;
    GameObject* gameObject = GetGameObject();
    // A mesh that is already assigned is kept; only an empty reference is filled from the game
    // object's MeshFilter.
    if (gameObject == nullptr || m_Mesh != 0)
        return;
    const auto* filter =
        static_cast<const MeshFilter*>(gameObject->FindComponentOfType(MeshFilter::GetClassInfoStatic()));
    if (filter == nullptr || filter->GetSharedMeshID() == 0)
        return;
    m_Mesh = filter->GetSharedMeshID();
    if (gameObject->IsActiveInHierarchy())
        Create(nullptr);
}
