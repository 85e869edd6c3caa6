#pragma once
// MeshFilter names the mesh a game object shows; MeshRenderer draws it. The
// filter pushes its mesh reference to the renderer on the same game object
// (when loaded, when a component is added, when a script sets or instantiates
// the mesh) and clears it when the game object goes. The renderer caches the
// mesh and the optional additional-streams mesh, is a user of both (so a
// mesh's change and destruction messages reach it), keeps its local bounds in
// step and fills render nodes whose draw record holds counted references to
// the mesh's shared data.
// Main thread, except the job fill, which only reads.
#include <cstdint>

#include "Runtime/graphics/mesh/IntrusiveUserList.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/Component.h"
#include "Runtime/renderers/Renderer.h"

class MeshRenderer;

extern ScriptMessageId kOnMeshFilterChanged;

class MeshFilter : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(MeshFilter, Velto::Component)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 33;

    MeshFilter(MemoryLabel label, ObjectCreationMode mode);
    ~MeshFilter() override;

    void OnLoaded(int32_t loadMode) override;
    // The game object is being destroyed: its renderer lets the mesh go.
    void WillDestroy() override;

    void AssignToRenderer();
    void SetSharedMesh(int32_t meshInstanceID);
    int32_t GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    // The filter's own copy of its mesh (made once; a new empty mesh named
    // after the game object when there is none).
    Mesh* GetInstantiatedMesh();

    static void InitializeClass();

    PPtr<Mesh> m_Mesh;
};

class MeshRenderer : public Renderer
{
    VELTO_DECLARE_OBJECT_CLASS(MeshRenderer, Renderer)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 23;

    MeshRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillItem& item) override;
    // The cached mesh's ID when statically batched; else 0.
    int32_t GetMeshInstanceID() const;

    void SetMeshID(int32_t meshInstanceID);
    int32_t GetMeshID() const { return m_MeshReference; }
    void SetAdditionalVertexStreams(int32_t meshInstanceID) { m_AdditionalVertexStreams.SetInstanceID(meshInstanceID); }
    void UpdateCachedMeshes();
    void UpdateLocalAABB();
    // The bounds of the statically batched submesh range, clamped to the
    // mesh's submeshes; the mesh's bounds without a range (or when none of it
    // lies inside the mesh).
    AABB GetSubMeshRangeBounds() const;

    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalMesh() const { return m_CachedAdditionalMesh; }
    // Forgets both meshes (the dying mesh unlinks the user records itself).
    void ForgetCachedMeshes();

    static void InitializeClass();
    // The node fills of renderer type 1 (registered by the class set-up). The
    // main-thread fill uploads changed meshes; the job fill defers a renderer
    // whose mesh changed this frame to the main thread. Both set node batch
    // flags 1 (may join a run), plus 2 (may be instanced) when not statically
    // batched.
    static int32_t PrepareRenderNodes(RenderNodeQueue& queue, const RenderNodeFillItem& item, void* userData);
    static int32_t PrepareRenderNodesJob(RenderNodeQueue& queue, const RenderNodeFillItem& item, void* userData);

private:
    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalMesh = nullptr;
    IntrusiveUserListNode m_MeshUser;
    IntrusiveUserListNode m_AdditionalMeshUser;
    int32_t m_MeshReference = 0;
    PPtr<Mesh> m_AdditionalVertexStreams;
};
