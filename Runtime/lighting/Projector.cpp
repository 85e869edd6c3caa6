/*
 * Draws a projector by rendering the scene nodes it touches again with the projector's material.
 * During node collection the projector's frustum is tested against the queue's ordinary nodes, and
 * the indices of those it meets are stored in a block in the queue's buffer, behind one added
 * node. That node's render callback replays each receiver's own draw callback under the
 * projector's passes, and its cleanup callback drops the material reference. Registration has to
 * come first, as it hands the camera registry the function that adds these nodes.
 */
#include "Runtime/lighting/Projector.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/culling/RenderNode.h"
#include "Runtime/math/Plane.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/RuntimeShader.h"
#include "Runtime/shaders/Shader.h"

namespace
{
// Lives in the queue's buffer, as does the receivers array. Receivers are indices into the same
// queue, so those nodes must keep their positions until the projector has drawn. The material
// pointer holds a reference that the cleanup callback gives back.
struct ProjectorNodeBlock
{
    SharedMaterialData* material = nullptr;
    Shader* shader = nullptr;
    ProjectorMatrices matrices;
    uint32_t receiverCount = 0;
    uint32_t* receivers = nullptr;
};

Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MatrixProduct4x4(a, b, out);
    return out;
}

Matrix4x4f Scale(float x, float y, float z)
{
    Matrix4x4f m;
    m.MakeIdentity();
    m.Get(0, 0) = x;
    m.Get(1, 1) = y;
    m.Get(2, 2) = z;
    return m;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.MakeIdentity();
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

// Copies z into x.
Matrix4x4f DepthToX()
{
    Matrix4x4f m;
    m.MakeIdentity();
    // Clearing this entry removes the original x, so the resulting x is z alone; y and z pass
    // through.
    m.Get(0, 0) = 0.0f;
    m.Get(0, 2) = 1.0f;
    return m;
}

void SetBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    int32_t index = -1;
    // A name the lookup does not find is skipped, and the remaining matrices are still set.
    if (FindBuiltinMatrix(name, index))
        device.GetBuiltinState().matrices[index] = value;
}

// A subset whose own material's shader asks not to receive projectors.
bool IgnoresProjectors(const RenderNode& receiver, int32_t subset)
{
    // A receiver without materials has no shader that could opt out, so it accepts projectors.
    if (receiver.materials == nullptr || receiver.materialCount <= 0)
        return false;
    // A subset past the materials draws with the last one.
    const SharedMaterialData* own = receiver.materials[std::min(subset, receiver.materialCount - 1)].shared;
    const ShaderLab::RuntimeShader* runtime =
        own != nullptr && own->shader != nullptr ? own->shader->GetRuntime() : nullptr;
    return runtime != nullptr && runtime->m_IgnoreProjector != 0;
}

// Loops over receivers, then passes, then subsets, using the first subshader. Each receiver is
// drawn through its own callback, so its geometry is produced as in its normal draw while the
// shading comes from the projector's material.
void DrawProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex, uint32_t, uint32_t)
{
    GfxDevice* device = CurrentGfxDevice();
    PassApplyContext* context = GetGlobalPassApplyContext();
    const auto* block = static_cast<const ProjectorNodeBlock*>(queue.GetNode(nodeIndex).customData);
    if (device == nullptr || context == nullptr || block == nullptr || block->shader == nullptr)
        return;
    ShaderLab::RuntimeShader* runtime = block->shader->GetRuntime();
    if (runtime == nullptr || runtime->m_SubShaders.empty())
        return;
    // The loop replaces the world matrix for each receiver, so both transforms are saved here and
    // put back at the end for the nodes drawn afterwards.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    std::vector<ShaderLab::RuntimePass*>& passes = runtime->m_SubShaders[0]->m_Passes;
    for (uint32_t r = 0; r < block->receiverCount; ++r)
    {
        const RenderNode& receiver = queue.GetNode(block->receivers[r]);
        // The stored matrices start from world space. Multiplying by the receiver's world matrix
        // lets a shader apply them directly to object-space vertices, which is why they are
        // rebuilt per receiver.
        SetBuiltinMatrix(*device, "_Projector", Product(block->matrices.projector, receiver.worldMatrix));
        SetBuiltinMatrix(*device, "_ProjectorDistance", Product(block->matrices.distance, receiver.worldMatrix));
        SetBuiltinMatrix(*device, "_ProjectorClip", Product(block->matrices.clip, receiver.worldMatrix));
        device->SetWorldMatrixAndType(receiver.worldMatrix, static_cast<uint32_t>(receiver.transformType));
        RenderNodeCallback draw = receiver.customRender != nullptr ? receiver.customRender : receiver.drawCallbacks[0];
        if (draw == nullptr)
            continue;
        for (ShaderLab::RuntimePass* pass : passes)
        {
            const uint32_t channels =
                ShaderLab::RuntimePass::Apply(pass, block->material->stateKey, block->material->properties, *context,
                                              block->shader, nullptr, nullptr);
            // This value means the pass has nothing to draw with, so only this pass is skipped for
            // the receiver.
            if (channels == 0xFFFFFFFFu)
                continue;
            // A receiver without materials still draws one subset. With a first submesh of 3 and
            // two materials, submeshes 3 and 4 are drawn.
            const int32_t subsets = receiver.materialCount > 0 ? receiver.materialCount : 1;
            for (int32_t s = 0; s < subsets; ++s)
                if (!IgnoresProjectors(receiver, s))
                    draw(queue, block->receivers[r], channels,
                         static_cast<uint32_t>(receiver.settings.staticBatchFirstSubMesh + s));
        }
    }
    device->StoreViewTransform(savedView);
    device->StoreWorldTransform(savedWorld);
}

// Returns the reference taken when the node was added. Clearing the pointer makes a repeated call
// harmless; the block itself is not deleted because the queue's buffer owns its memory.
void ReleaseProjectorNode(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    auto* block = static_cast<ProjectorNodeBlock*>(queue.GetNode(nodeIndex).customData);
    if (block != nullptr && block->material != nullptr)
    {
        block->material->UnrefAndDelete();
        block->material = nullptr;
    }
}

bool AddProjectorNodeForRegistry(void* projector, RenderNodeQueue& queue)
{
    return AddProjectorRenderNode(*static_cast<ProjectorRecord*>(projector), queue);
}
} // namespace

void ComputeProjectorProjection(const ProjectorRecord& projector, Matrix4x4f& out)
{
    // The orthographic size is half the height: size 5 with aspect 2 spans -10 to 10 in x and -5
    // to 5 in y.
    if (projector.orthographic)
    {
        const float size = projector.orthographicSize;
        out.MakeOrthographic(-size * projector.aspect, size * projector.aspect, -size, size, projector.nearClip,
                             projector.farClip);
    }
    else
        out.MakePerspective(projector.fieldOfView, projector.aspect, projector.nearClip, projector.farClip);
}

void ComputeProjectorMatrices(const ProjectorRecord& projector, ProjectorMatrices& out)
{
    Matrix4x4f projection;
    ComputeProjectorProjection(projector, projection);
    const Matrix4x4f& w = projector.worldToLocal;
    const Matrix4x4f flip = Scale(1, 1, -1);
    // Reads right to left: world to local, halve x and y, flip z for the projection, project, then
    // shift by half. Projected x from -1 to 1 becomes -0.5 to 0.5 and finally 0 to 1, a texture
    // coordinate. In perspective the shift is scaled by w, so it comes out as one half after the
    // divide.
    out.projector =
        Product(Translation(0.5f, 0.5f, 0), Product(projection, Product(flip, Product(Scale(0.5f, 0.5f, 1), w))));
    const float inverseFar = 1.0f / projector.farClip;
    out.distance = Product(DepthToX(), Product(Scale(inverseFar, inverseFar, inverseFar), w));
    // Needs a far distance different from the near one. With near 1 and far 11, a point at local
    // depth 6 gets clip x (6 - 1) / 10 = 0.5, while its distance x is 6 / 11.
    const float inverseRange = 1.0f / (projector.farClip - projector.nearClip);
    out.clip = Product(DepthToX(),
                       Product(Scale(inverseRange, inverseRange, inverseRange),
                               Product(Translation(-projector.nearClip, -projector.nearClip, -projector.nearClip), w)));
    // Leaves out the halving and shifting, because the plane extraction works on the plain
    // projection volume, not on texture coordinates.
    out.frustum = Product(projection, Product(flip, w));
}

// Returns true only when a node was added. The tests run before the material reference is taken,
// so an early return has nothing to release.
bool AddProjectorRenderNode(ProjectorRecord& projector, RenderNodeQueue& queue)
{
    Shader* shader = projector.material != nullptr ? projector.material->GetShader() : nullptr;
    CameraRegistry* registry = GetCameraRegistry();
    Camera* camera = registry != nullptr ? registry->GetCurrentCamera() : nullptr;
    if (shader == nullptr || camera == nullptr)
        return false;
    // The projector is dropped if the camera's culling mask excludes its layer, or if the camera
    // renders with a replacement shader.
    if ((camera->GetCullingMask() & (1u << (projector.layer & 31))) == 0 || camera->GetReplacementShader() != nullptr)
        return false;
    ProjectorMatrices matrices;
    ComputeProjectorMatrices(projector, matrices);
    Plane planes[6];
    ExtractProjectionPlanes(matrices.frustum, planes);

    std::vector<uint32_t> receivers;
    const uint32_t count = queue.GetOrdinaryNodeCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // A set bit excludes that layer: an ignore mask of 0x10 skips nodes on layer 4.
        if ((projector.ignoreLayers & (1u << (static_cast<uint32_t>(node.layer) & 31))) != 0)
            continue;
        if (IntersectAABBPlanes(node.worldBounds, planes, 6))
            receivers.push_back(i);
    }
    if (receivers.empty())
        return false;

    RenderNodeBuffer& buffer = queue.MainThreadBuffer();
    auto* block = new (buffer.Allocate(sizeof(ProjectorNodeBlock))) ProjectorNodeBlock();
    block->material = projector.material->AcquireSharedData();
    block->shader = shader;
    block->matrices = matrices;
    block->receiverCount = static_cast<uint32_t>(receivers.size());
    // The local vector dies with this function, so its indices are copied into queue memory that
    // the draw callback can still read. The list is known to be non-empty here.
    block->receivers = static_cast<uint32_t*>(buffer.Allocate(sizeof(uint32_t) * receivers.size()));
    std::memcpy(block->receivers, receivers.data(), sizeof(uint32_t) * receivers.size());

    const uint32_t index = queue.AddNode();
    // The new node is fetched by index after it is added, then reset to defaults before its
    // callbacks are filled in, so no field keeps an old value.
    RenderNode& node = queue.GetNode(index);
    node = RenderNode();
    node.nodeKind = 1;
    node.customData = block;
    node.customRender = &DrawProjectorNode;
    node.cleanup = &ReleaseProjectorNode;
    return true;
}

void RegisterProjectorRendering()
{
    CameraRegistry::SetProjectorNodeFunction(&AddProjectorNodeForRegistry);
}
