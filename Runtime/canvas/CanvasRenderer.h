#pragma once
// UI::CanvasRenderer hands a UI element's mesh, materials, textures, colour
// and clipping to the nearest canvas above it. It records what changed in a
// change word and registers with its canvas's pending set; the canvas applies
// the changes to its element entries before it rebuilds geometry. A renderer
// may ask for a second, pop instruction drawn after all of its children.
// Main thread only.
#include <cstdint>
#include <vector>

#include "Runtime/canvas/Canvas.h"
#include "Runtime/objects/Component.h"

class Mesh;
class Texture;
class Material;

// Change bits of a renderer; the canvas applies them in a fixed order.
enum CanvasRendererChange : uint16_t
{
    kCanvasRendererCanvasBounds = 0x001,
    kCanvasRendererMatrix = 0x002,
    kCanvasRendererLocalBounds = 0x004,
    kCanvasRendererMaterials = 0x008,
    kCanvasRendererClip = 0x010,
    kCanvasRendererMesh = 0x020,
    kCanvasRendererColor = 0x040,
    kCanvasRendererGroupAlpha = 0x080,
    kCanvasRendererRenumber = 0x100,
    kCanvasRendererCull = 0x200,
    kCanvasRendererEvenInactive = 0x400,
    kCanvasRendererMovedRebuilds = 0x800,
};

namespace UI
{
class CanvasRenderer : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(CanvasRenderer, Velto::Component)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 222;

    CanvasRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~CanvasRenderer() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void CheckConsistency() override;
    void WillDestroy() override;

    // Stores and schedules geometry even when the colour is unchanged.
    void SetColor(const ColorRGBAf& color);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void EnableRectClipping(const float rect[4]);
    void DisableRectClipping();
    bool GetHasPopInstruction() const { return m_HasPopInstruction; }
    void SetHasPopInstruction(bool value);
    int32_t GetMaterialCount() const { return static_cast<int32_t>(m_Materials.size()); }
    void SetMaterialCount(int32_t count);
    // An index outside the material count logs an error and changes nothing.
    void SetMaterial(Material* material, int32_t index);
    void SetMaterialByID(int32_t materialInstanceID, int32_t index);
    int32_t GetPopMaterialCount() const { return static_cast<int32_t>(m_PopMaterials.size()); }
    void SetPopMaterialCount(int32_t count);
    void SetPopMaterial(Material* material, int32_t index);
    void SetTexture(Texture* texture);
    void SetAlphaTexture(Texture* texture);
    // Holds the mesh's shared data; sub-meshes that reach outside the mesh's
    // own vertex or index data are kept as empty records.
    void SetMesh(Mesh* mesh);
    void Clear();
    bool GetCull() const { return m_Cull; }
    void SetCull(bool value);
    // -1 until the canvas placed the renderer in its element list.
    int32_t GetAbsoluteDepth() const { return m_MainSlot.owner != nullptr ? m_MainSlot.absoluteDepth : -1; }
    bool GetHasMoved() const { return (m_Changes & 0x407) != 0; }

    Canvas* GetCanvas() const { return m_Canvas; }
    // Re-finds the canvas; true when the caller should register the change.
    bool RefindCanvas();
    void OnTransformChanged(int32_t kinds);
    void OnCanvasHierarchyChanged();
    void OnGroupChanged();
    void MarkCanvasMoved() { m_CanvasMoved = true; }

    // State the element list reads.
    uint16_t m_Changes = 0;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    SharedMeshData* m_MeshData = nullptr;
    CanvasBounds m_MeshBounds;
    std::vector<SubMesh> m_SubMeshes;
    std::vector<int32_t> m_Materials;
    std::vector<int32_t> m_PopMaterials;
    uint32_t m_Texture = 0;
    uint32_t m_AlphaTexture = 0;
    float m_TexelSize[4] = {};
    bool m_AlphaOnlyTexture = false;
    bool m_ClipEnabled = false;
    float m_ClipRect[4] = {};
    bool m_HasPopInstruction = false;
    Canvas* m_Canvas = nullptr;
    int32_t m_VertexContribution = 0;
    int32_t m_IndexContribution = 0;
    bool m_CanvasMoved = false;
    bool m_Pending = false;
    // Beside the main slot: the raycaster's per-graphic test reads both.
    bool m_Cull = false;
    CanvasElementSlot m_MainSlot;
    CanvasElementSlot m_PopSlot;
    size_t m_LiveIndex = 0; // position in the list of live renderers

private:
    static void InitializeClass();
    void Register();
};
} // namespace UI
