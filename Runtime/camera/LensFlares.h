#pragma once
// Lens flares: screen-space sprites drawn after a camera's scene when the
// camera's game object has an enabled FlareLayer. A LensFlare component (or a
// light with a flare) registers one entry with the process-wide FlareManager;
// a Flare asset describes the look: a texture cut into images by its layout
// and the elements placed along the line from the flare to the screen centre.
// Each frame the manager raycasts from the camera towards every flare on
// jobs, fades a per-camera value towards visible or hidden, builds the
// element quads on geometry jobs and draws them with the lens-flare material.
// Main thread, except the visibility and geometry jobs, which each write only
// their own entries' values and output ranges.
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/math/Color.h"
#include "Runtime/math/Matrix4x4.h"
#include "Runtime/math/Rect.h"
#include "Runtime/math/Vector3.h"
#include "Runtime/objects/Behaviour.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/BitField.h"
#include "Runtime/serialize/TransferField.h"

class Camera;
class Material;
class Texture;

struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.5f;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    bool m_UseLightColor = true;
    bool m_Rotate = false;
    bool m_Zoom = true;
    bool m_Fade = true;
};

class Flare : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(Flare, NamedObject)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 121;

    Flare(MemoryLabel label, ObjectCreationMode mode);
    ~Flare() override;
    // No texture, layout 0, one default element, fog on.
    void Reset() override;

    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    std::vector<FlareElement> m_Elements;
    bool m_UseFog = true;
};

class LensFlare : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(LensFlare, Behaviour)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 123;

    LensFlare(MemoryLabel label, ObjectCreationMode mode);
    ~LensFlare() override;
    void Reset() override;
    // Re-registers the entry with what was loaded while registered.
    void OnLoaded(int32_t loadMode) override;
    // A destroyed flare is not deactivated first: its entry goes here.
    void CleanupBeforeDestroy() override;

    // Writes the manager entry from the settings and the transform.
    void UpdateFlareEntry();
    int32_t GetHandle() const { return m_Handle; }

    static void InitializeClass();

    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    float m_Brightness = 1.0f;
    float m_FadeSpeed = 3.0f;
    BitField m_IgnoreLayers = BitField(6u);
    bool m_Directional = false;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    int32_t m_Handle = -1;
};

// Marks a camera's game object as drawing flares.
class FlareLayer : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(FlareLayer, Behaviour)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 124;

    FlareLayer(MemoryLabel label, ObjectCreationMode mode);
    ~FlareLayer() override;
    void CleanupBeforeDestroy() override;

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    // The camera the layer registered, kept so the remove finds it even when
    // the camera left the game object first.
    int32_t m_RegisteredCamera = 0;
};

struct FlareEntry
{
    ColorRGBAf color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    // The position, or the direction of a directional flare.
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    int32_t flare = 0; // the asset's instance ID
    uint32_t layer = 1;
    uint32_t ignoredLayers = 0;
    float brightness = 1.0f;
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool used = true;
};

// The input of one flare's geometry.
struct FlareGeometryInput
{
    Matrix4x4f worldToCamera;
    float brightness = 1.0f;
    ColorRGBAf color;
    int32_t layout = 0;
    float fogDensity = 0.0f;
    float twiceNear = 0.6f;
    bool directional = false;
    bool useFog = true;
    bool linearColorSpace = false;
    Vector3f position;
    float halfTexelX = 0.0f;
    float halfTexelY = 0.0f;
    const FlareElement* elements = nullptr;
    int32_t elementCount = 0;
};

struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u = 0.0f;
    float v = 0.0f;
};
static_assert(sizeof(FlareVertex) == 24, "the flare vertex is 24 bytes");

class FlareManager
{
public:
    // Reuses the first entry not in use (its fade values go to 0), else
    // appends one; answers its index.
    int32_t AddFlare();
    void UpdateFlare(int32_t index, int32_t flare, const Vector3f& position, bool directional, const ColorRGBAf& color,
                     uint32_t layer, uint32_t ignoredLayers, float brightness, float fadeSpeed);
    // The entry stays for reuse; it is no longer drawn.
    void DeleteFlare(int32_t index);
    // Creates the camera's fade values (or empties them) with one 0 per entry.
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);
    void RemoveCamera(int32_t camera);

    // Draws the flares of the registry's current camera when that camera
    // registered with a flare layer. fogDensity is the scene's fog density
    // when fog is on, else 0.
    void RenderFlares(const Matrix4x4f& worldToCamera, float fogDensity);
    // The fade step of every entry in use for the camera.
    void UpdateVisibility(Camera& camera, float deltaTime);

    const dynamic_array<FlareEntry>& GetEntries() const { return m_Entries; }
    // The camera's fade values, null when it has none.
    const dynamic_array<float>* GetFadeValues(int32_t camera) const;

private:
    std::map<int32_t, dynamic_array<float>> m_Fades;
    dynamic_array<FlareEntry> m_Entries;
};

// The process-wide manager, made on first use.
FlareManager& GetFlareManager();
// The lens-flare material, made once from the graphics settings' shader.
Material* GetLensFlareMaterial();

// The image's rectangle (x0, y0, x1, y1) in the texture layout before the v
// flip, with the half-texel inset the layout asks for.
Rectf FlareImageRect(int32_t layout, uint32_t imageIndex, float halfTexelX, float halfTexelY);
// The new fade value: towards 1 at the fade speed, towards 0 at half of it.
float StepFlareFade(float value, float visible, float speed, float deltaTime);
// Four vertices per element.
void FlareGeometryJob(const FlareGeometryInput& input, FlareVertex* out);

void RegisterFlareClasses();

// ---- Stored forms --------------------------------------------------------

VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(FlareElement, "FlareElement", 32)
