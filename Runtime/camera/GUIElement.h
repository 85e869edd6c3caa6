#pragma once
// The legacy screen-space GUI: GUIElement components placed by their
// transform in normalized screen coordinates (GUITexture draws a texture with
// pixel insets and nine-slice borders), the element manager that holds the
// enabled ones, and the drawing of textures into screen rectangles.
//
// Enabling or disabling an element only queues the change; a GUI layer
// applies the queue when it renders, so hit tests between two renders see
// the set as of the last one. Main thread only; the set takes no lock.
#include <cstdint>
#include <set>
#include <vector>

#include "Runtime/math/Color.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector2.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"

class Camera;
class Material;
class Shader;
class ShaderPropertySheet;
class Texture;
struct PassApplyContext;

class GUIElement : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(GUIElement, Behaviour)

public:
    static constexpr int32_t kClassID = 133;

    GUIElement(MemoryLabel label, ObjectCreationMode mode);
    ~GUIElement() override;

    // Draws into the screen rectangle (its width and height are the pixel
    // space the element is placed in).
    virtual void Render(const Rectf& screenRect, PassApplyContext& context) = 0;
    virtual Rectf GetScreenRect(const Rectf& screenRect) = 0;
    // r.x <= x < r.x + width and r.y <= y < r.y + height.
    bool HitTest(const Vector2f& point, const Rectf& screenRect);
    // The scripts' form: against the camera's pixel rectangle, or the whole
    // screen without a camera.
    bool HitTest(const Vector2f& point, const Camera* camera);

protected:
    void AddToManager() override;
    void RemoveFromManager() override;
};

class GUIElementManager
{
public:
    void QueueAdd(int32_t instanceID) { m_Pending.push_back({true, instanceID}); }
    void QueueRemove(int32_t instanceID) { m_Pending.push_back({false, instanceID}); }
    void ApplyPending();
    const std::set<int32_t>& GetElements() const { return m_Elements; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    void Clear()
    {
        m_Elements.clear();
        m_Pending.clear();
    }

private:
    struct PendingOperation
    {
        bool add = false;
        int32_t instanceID = 0;
    };
    std::set<int32_t> m_Elements;
    std::vector<PendingOperation> m_Pending;
};

// Made by the GUI layer's class set-up, freed by its clean-up; null outside.
GUIElementManager* GetGUIElementManager();
void CreateGUIElementManager();
void DestroyGUIElementManager();

// The hidden material of "Hidden/Internal-GUITexture" (found through the
// script mapper, made on first use); null when the shader is missing.
Material* GetGUITextureMaterial();
void ForgetGUITextureMaterial();

// Sets "_MainTex" and its scale/offset: a non-power-of-two image the device
// holds in a larger texture shows only the image's part.
void SetGUITextureMainTex(ShaderPropertySheet& sheet, Texture* texture);
// The "_MainTex" scale of that rule (1, 1 for other textures).
Vector2f ComputeGUITextureScale(Texture& texture);

// Draws texture into the screen rectangle (GUI pixels, y down: the top of the
// rectangle shows the top of the image), as a nine-slice when any border is
// set, with one packed colour, through material (null: the GUI material)
// pass by pass (-1: all). The caller has set up the pixel projection.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
                    int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color, Material* material,
                    int32_t pass);
void DrawGUITextureSimple(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material,
                          int32_t pass);
void DrawGUITextureWithBorders(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder,
                               int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color, Material* material,
                               int32_t pass);

// Index list of a 4 x 4 vertex grid as nine quads.
extern const uint16_t kNineSliceQuadIndices[54];
