#pragma once
// Flat procedural meshes for GUI and world elements, one mesh with one
// submesh per component, handed to the object's own MeshFilter (the material
// comes from scene data). Anchored textured quads (FastGUITextureC, which
// other scripts reshape and fade, and GUIQuad), a quad in one of six axis
// planes (OrientedQuad) and three progress bars driven by writing `value`.
// Values are in the object's local space; texture corners given as uvMin and
// uvMax count v downward from the top of the texture. Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
// The quad that faders colour and menus reshape: change anchor, size, offset,
// uvMin or uvMax, then call Build, ApplyVertices or ApplyUVs. Built in Awake;
// ApplyVertices, ApplyUVs and SetColor before it raise NullReferenceException.
// Re-sent positions keep the bounds of the last Build.
class FastGUITextureC : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector2 uvMin{};
    VeltoEngine::Vector2 uvMax{};
    int32_t anchor = 0;
    VeltoEngine::Vector2 offset{};
    VeltoEngine::Vector2 size{};
    Ref<Array<VeltoEngine::Vector3>> vertices;
    Ref<Array<VeltoEngine::Vector2>> uvs;
    Ref<Array<int32_t>> triangles;
    Ref<VeltoEngine::Mesh> mesh;
    Ref<Array<VeltoEngine::Color>> colours;
    Ref<Array<VeltoEngine::Vector3>> normals;

    void Awake();
    // Edit-time refresh: rebuilds only outside play.
    void OnValidate();
    // New arrays (vertex colour back to opaque white) and the whole mesh.
    void Build();
    void ApplyVertices();
    void ApplyUVs();
    void SetColor(float r, float g, float b, float a);

    static void DescribeClass(ambrel::ClassBuilder<FastGUITextureC>& c);
};

// A textured anchored quad built once, without colours or normals.
class GUIQuad : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector2 uvMin{};
    VeltoEngine::Vector2 uvMax{};
    int32_t anchor = 0;
    VeltoEngine::Vector2 offset{};
    VeltoEngine::Vector2 size{};
    Ref<Array<VeltoEngine::Vector3>> vertices;
    Ref<Array<VeltoEngine::Vector2>> uvs;
    Ref<Array<int32_t>> triangles;
    Ref<VeltoEngine::Mesh> mesh;

    void Ctor();
    void Awake();
    void Build();

    static void DescribeClass(ambrel::ClassBuilder<GUIQuad>& c);
};

// A quad in one of six axis planes (orientation 0 to 5) with one of nine
// points on the origin (alignment 0 centre, 1 to 3 top row, 4 and 5 the
// sides, 6 to 8 bottom row). Another orientation builds nothing. The mesh is
// destroyed with the component.
class OrientedQuad : public VeltoEngine::MonoBehaviour
{
public:
    int32_t orientation = 0;
    int32_t alignment = 0;
    VeltoEngine::Vector2 size{1.0f, 1.0f};
    VeltoEngine::Rect uvRect{0.0f, 0.0f, 1.0f, 1.0f};
    bool useColor = false;
    VeltoEngine::Color color{1.0f, 1.0f, 1.0f, 1.0f};
    VeltoEngine::Vector3 axisU{};
    VeltoEngine::Vector3 axisV{};
    VeltoEngine::Vector2 shift{};
    Ref<VeltoEngine::Mesh> mesh;

    void Awake();
    void OnDestroy();
    void Build();

    static void DescribeClass(ambrel::ClassBuilder<OrientedQuad>& c);
};

// A unit bar from x 0 to x `value` (0 to 1), bottom edge at y 0, top at 1.
// Without clipUV the texture is squeezed into the fill, with it cropped.
class GUICtrlProgressBar : public VeltoEngine::MonoBehaviour
{
public:
    float value = 0.5f;
    float lastValue = -3.4028235e38f;
    Ref<VeltoEngine::Mesh> mesh;
    Ref<Array<VeltoEngine::Vector3>> vertices;
    Ref<Array<VeltoEngine::Vector2>> uvs;
    Ref<Array<int32_t>> indices;
    bool clipUV = false;

    void Ctor();
    void Start();
    void Update();
    void InitBar();
    void ApplyValue();
    // Scene editor only: the bar's outline, then the fill's in red.
    void OnDrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<GUICtrlProgressBar>& c);
};

// A whole unit quad whose fill travels in the second texture channel (u of
// corners 2 and 3) for the material to use.
class ProgressBarScript : public VeltoEngine::MonoBehaviour
{
public:
    float value = 0.5f;
    float lastValue = -3.4028235e38f;
    Ref<VeltoEngine::Mesh> mesh;
    Ref<Array<VeltoEngine::Vector3>> vertices;
    Ref<Array<VeltoEngine::Vector2>> uvs;
    Ref<Array<int32_t>> indices;
    Ref<Array<VeltoEngine::Vector2>> baseUVs;

    void Ctor();
    void Start();
    void Update();
    void InitBar();
    void ApplyValue();
    // Scene editor only: the bar's outline, then the fill's in red.
    void OnDrawGizmos();

    static void DescribeClass(ambrel::ClassBuilder<ProgressBarScript>& c);
};

// A background quad (upper half of the texture) with a fill quad over it,
// rebuilt whole in frames in which `value` changed.
class MyProgressBar : public VeltoEngine::MonoBehaviour
{
public:
    VeltoEngine::Vector2 fillUVMin{};
    VeltoEngine::Vector2 fillUVMax{};
    VeltoEngine::Vector2 size{};
    float value = 1.0f;
    float lastValue = 0.0f;
    Ref<Array<VeltoEngine::Vector3>> vertices;
    Ref<Array<VeltoEngine::Vector3>> normals;
    Ref<Array<VeltoEngine::Vector2>> uvs;
    Ref<Array<int32_t>> triangles;
    Ref<VeltoEngine::Mesh> mesh;

    void Start();
    void Update();
    // Edit-time entry: rebuilds unconditionally.
    void OnValidate();
    void Rebuild();

    static void DescribeClass(ambrel::ClassBuilder<MyProgressBar>& c);
};
} // namespace tovanix
