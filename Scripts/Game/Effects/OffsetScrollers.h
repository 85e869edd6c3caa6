#pragma once
// Scrolling and flickering surfaces: each component holds an offset,
// advances it by a speed or a step, brings it back into range and writes it
// as a material's texture offset or into a mesh's UV channel. Delta time is
// the engine's scaled frame time. Components that take the renderer's own
// material instance destroy it with themselves, except RandomOffsetFlicker,
// TripleOffsetScroller, InvokedOffsetScroller and RandomTexturePicker, which
// leave it to the engine. The HUD drives RandomOffsetFlicker through Begin
// and Stop. Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace tovanix
{
// The texture property the offset effects address by name.
inline constexpr const char* kMainTextureProperty = "_MainTex";
// The second texture of the two- and three-layer scrollers.
inline constexpr const char* kSecondTextureProperty = "_DetailTex";

class RandomOffsetFlicker : public VeltoEngine::MonoBehaviour
{
public:
    float minInterval = 0.0f;
    float maxInterval = 1.0f;
    // A draw at or above it shows (0, 0), below it (0.5, 0).
    float threshold = 0.5f;
    bool startDisabled = true;
    Ref<VeltoEngine::Renderer> targetRenderer;
    float elapsed = 0.0f;
    float interval = 1.0f;

    void Start();
    void Update();
    void Begin() { set_enabled(true); }
    void Stop();

    static void DescribeClass(ambrel::ClassBuilder<RandomOffsetFlicker>& c);

private:
    void WriteOffset(VeltoEngine::Vector2 offset);
};

class TripleOffsetScroller : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::Renderer> first;
    Ref<VeltoEngine::Renderer> second;
    Ref<VeltoEngine::Renderer> third;
    VeltoEngine::Vector2 speed{};
    VeltoEngine::Vector2 offset{};

    void Update();

    static void DescribeClass(ambrel::ClassBuilder<TripleOffsetScroller>& c);
};

class UvScrollEntry : public System::Object
{
public:
    bool scrollMesh = false;
    Ref<System::String> propertyName;
    VeltoEngine::Vector2 speed{};
    int32_t materialIndex = 0;
    // 1: the shared material; other values: the renderer's own instance.
    int32_t useShared = 0;
    bool secondChannel = false;
    Ref<VeltoEngine::Material> material;

    static void DescribeClass(ambrel::ClassBuilder<UvScrollEntry>& c);
};

class MaterialUvScroller : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Array<UvScrollEntry>> entries;
    Ref<VeltoEngine::Renderer> targetRenderer;
    Ref<VeltoEngine::MeshFilter> meshFilter;
    Ref<VeltoEngine::Mesh> mesh;

    void Start();
    void Update();
    void OnDestroy();

    static void DescribeClass(ambrel::ClassBuilder<MaterialUvScroller>& c);
};

class SteppedOffsetScroller : public VeltoEngine::MonoBehaviour
{
public:
    float interval = 1.0f;
    VeltoEngine::Vector2 step{};
    VeltoEngine::Vector2 offset{};
    float elapsed = 0.0f;
    Ref<VeltoEngine::Material> material;

    void Awake();
    void Start();
    void Update();
    void OnDestroy();

    static void DescribeClass(ambrel::ClassBuilder<SteppedOffsetScroller>& c);
};

class InvokedOffsetScroller : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kStepMethod = "StepOffset";

    float firstDelay = 1.0f;
    float repeatRate = 1.0f;
    VeltoEngine::Vector2 step{};
    VeltoEngine::Vector2 offset{};

    void Start();
    void StepOffset();

    static void DescribeClass(ambrel::ClassBuilder<InvokedOffsetScroller>& c);
};

// The grid walk shared by the two steppers: one cell per 1 / framesPerSecond
// seconds, row by row, wrapping to the first cell.
class GridOffsetStepper : public VeltoEngine::MonoBehaviour
{
public:
    float framesPerSecond = 4.0f;
    int32_t columns = 1;
    int32_t rows = 1;
    VeltoEngine::Vector2 offset{};
    VeltoEngine::Vector2 cellSize{};
    float progress = 0.0f;
    int32_t column = 0;
    int32_t row = 0;
    Ref<VeltoEngine::Material> material;

    void Awake();
    void Update();
    void OnDestroy();

    static void DescribeClass(ambrel::ClassBuilder<GridOffsetStepper>& c);
};

class SharedGridOffsetStepper : public VeltoEngine::MonoBehaviour
{
public:
    float framesPerSecond = 4.0f;
    int32_t columns = 1;
    int32_t rows = 1;
    VeltoEngine::Vector2 offset{};
    VeltoEngine::Vector2 cellSize{};
    float progress = 0.0f;
    int32_t column = 0;
    int32_t row = 0;
    Ref<VeltoEngine::Material> targetMaterial;

    void Awake();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<SharedGridOffsetStepper>& c);
};

class DualOffsetScroller : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector2 mainSpeed{};
    VeltoEngine::Vector2 secondSpeed{};
    VeltoEngine::Vector2 mainOffset{};
    VeltoEngine::Vector2 secondOffset{};
    Ref<VeltoEngine::Material> material;
    bool hasMain = false;
    bool hasSecond = false;

    void Awake();
    void Update();
    void OnDestroy();

    static void DescribeClass(ambrel::ClassBuilder<DualOffsetScroller>& c);
};

class MeshUvScroller : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector2 speed{};
    Ref<VeltoEngine::Mesh> mesh;
    Ref<Array<VeltoEngine::Vector3>> vertices;
    Ref<Array<VeltoEngine::Vector2>> uvs;

    void Start();
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<MeshUvScroller>& c);
};

class RandomTexturePicker : public VeltoEngine::MonoBehaviour
{
public:
    Ref<Array<VeltoEngine::Texture>> textures;
    // A draw at or below it applies a texture (so 0 still may, on a draw of 0).
    float probability = 0.0f;
    Ref<VeltoEngine::Renderer> targetRenderer;

    void Start();

    static void DescribeClass(ambrel::ClassBuilder<RandomTexturePicker>& c);
};
} // namespace tovanix
