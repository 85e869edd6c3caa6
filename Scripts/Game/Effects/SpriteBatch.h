#pragma once
// Sprite batches: many small textured quads drawn as one mesh with one
// material. Quads lie flat in the XZ plane (y is height); a fixed number is
// allocated once, idle quads are parked far away, and each sprite's value
// travels in the alpha of its vertex colour. SpriteManager queues requests
// during the frame and writes them sorted by height in LateUpdate, so higher
// sprites draw over lower ones; BulletsSpriteManager writes each quad the
// moment it is drawn. Both hand the arrays to the mesh in LateUpdate and
// allocate nothing per frame once warm. Other scripts reach them through the
// class's static Instance (the manager whose Awake ran last). Main thread.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Quaternion.h"
#include "Scripts/VeltoEngine/Vector2.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
enum SpriteDrawKind : int32_t
{
    kSpritePlain = 0,
    kSpriteRotated = 1,
    kSpriteScaled = 2,
    kSpriteStretched = 3,
    kSpriteRotatedScaled = 4,
};

// One atlas frame. origin and size are in normalised texture units with the
// top measured downward from the top edge; uvs is filled by ComputeUVs.
class SpriteFrame : public System::Object
{
public:
    VeltoEngine::Vector2 origin{};
    VeltoEngine::Vector2 size{};
    Ref<Array<VeltoEngine::Vector2>> uvs;

    // A new array of the four corners' texture coordinates, in quad order.
    void ComputeUVs();

    static void DescribeClass(ambrel::ClassBuilder<SpriteFrame>& c);
};

// A pooled request of SpriteManager; only the fields its kind reads are
// written, the others keep the values of an earlier frame.
class SpriteRequest : public System::Object
{
public:
    VeltoEngine::Vector3 position{};
    float scale = 0.0f;
    float scaleZ = 0.0f;
    float angle = 0.0f;
    float alpha = 0.0f;
    int32_t frame = 0;
    int32_t kind = 0;

    static void DescribeClass(ambrel::ClassBuilder<SpriteRequest>& c);
};

// The mesh layout both managers share. Quad q uses vertices 4q to 4q + 3
// (corners top-left, top-right, bottom-right, bottom-left) and index entries
// 6q to 6q + 5; only the first `capacity` quads have triangles, the ten
// spare ones are written but never seen.
class SpriteMeshBuilder : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kSpareQuads = 10;

    int32_t peakCount = 0;
    int32_t capacity = 1;
    int32_t anchor = 0;
    Ref<Array<SpriteFrame>> frames;
    Ref<Array<VeltoEngine::Vector3>> baseCorners;
    Ref<Array<VeltoEngine::Vector3>> positions;
    Ref<Array<VeltoEngine::Vector3>> normals;
    Ref<Array<VeltoEngine::Color>> colours;
    Ref<Array<int32_t>> triangles;
    Ref<Array<VeltoEngine::Vector2>> uvs;
    Ref<VeltoEngine::Mesh> mesh;
    int32_t count = 0;
    int32_t usedCount = 0;
    VeltoEngine::Quaternion scratchRotation{0.0f, 0.0f, 0.0f, 0.0f};
    VeltoEngine::Vector3 hiddenPosition{115.0f, 0.0f, 0.0f};

    // Frame coordinates, arrays, anchor offset, triangles and the mesh; every
    // quad parked for the next commit. A capacity the mesh cannot hold makes
    // the mesh refuse the positions (logged by the mesh).
    void BuildMesh();
    // Parks the quads used last frame but not this one, sends positions,
    // texture coordinates and colours, and starts a new frame.
    void CommitMesh();

    static void DescribeClass(ambrel::ClassBuilder<SpriteMeshBuilder>& c);

protected:
    // Writes quad `count` and advances it. The frame is looked up first, so
    // a bad frame index raises before anything is written.
    void WriteQuad(int32_t kind, int32_t frame, VeltoEngine::Vector3 position, float scale, float scaleZ, float angle,
                   float alpha);
    // The stretched-then-rotated quad of projectiles.
    void WriteStretchedRotatedQuad(VeltoEngine::Vector3 scale, int32_t frame, VeltoEngine::Vector3 position,
                                   float angle, float alpha);
    // The kind Add and Draw pick; -1 when nothing is to be drawn (scale or
    // alpha not above 0).
    static int32_t ChooseKind(float scale, float angle, float alpha);

private:
    Ref<Array<VeltoEngine::Vector2>> FrameUVs(int32_t frame);
};

class SpriteManager : public SpriteMeshBuilder
{
public:
    using RequestList = System::Collections::Generic::List<SpriteRequest>;

    struct StaticFields
    {
        Ref<SpriteManager> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<SpriteManager> get_Instance() { return Statics<SpriteManager>().Instance; }

    Ref<RequestList> requests;
    Ref<Array<SpriteRequest>> requestPool;

    void Ctor();
    void Awake();
    void LateUpdate();

    void AddPlain(int32_t frame, VeltoEngine::Vector3 position, float alpha);
    void AddRotated(int32_t frame, VeltoEngine::Vector3 position, float angle, float alpha);
    void AddScaled(int32_t frame, VeltoEngine::Vector3 position, float scale, float alpha);
    void AddStretched(int32_t frame, VeltoEngine::Vector3 position, float scaleX, float scaleZ, float alpha);
    void AddRotatedScaled(int32_t frame, VeltoEngine::Vector3 position, float angle, float scale, float alpha);
    void Add(int32_t frame, VeltoEngine::Vector3 position, float scale, float angle, float alpha);
    // The frame's own array (the same object every time): a caller that
    // changes it changes the frame for every later sprite.
    Ref<Array<VeltoEngine::Vector2>> GetFrameUVs(int32_t frame);
    static int32_t CompareHeight(Ref<SpriteRequest> a, Ref<SpriteRequest> b);

    // Sorts the queue by height, writes it and clears it.
    void DrawRequests();

    static void DescribeClass(ambrel::ClassBuilder<SpriteManager>& c);

private:
    // The next pool record, or null when the queue is full (dropped silently).
    SpriteRequest* NextRequest(int32_t kind, int32_t frame, VeltoEngine::Vector3 position, float alpha);
};

class BulletsSpriteManager : public SpriteMeshBuilder
{
public:
    struct StaticFields
    {
        Ref<BulletsSpriteManager> Instance;
    };
    static inline StaticFields s_Statics;
    static Ref<BulletsSpriteManager> get_Instance() { return Statics<BulletsSpriteManager>().Instance; }

    void Awake();
    void LateUpdate();

    // Draws past capacity + 10 quads in one frame are dropped, as the
    // queueing manager drops requests.
    void DrawPlain(int32_t frame, VeltoEngine::Vector3 position, float alpha);
    void DrawRotated(int32_t frame, VeltoEngine::Vector3 position, float angle, float alpha);
    void DrawScaled(int32_t frame, VeltoEngine::Vector3 position, float scale, float alpha);
    void DrawRotatedScaled(int32_t frame, VeltoEngine::Vector3 position, float angle, float scale, float alpha);
    void Draw(int32_t frame, VeltoEngine::Vector3 position, float scale, float angle, float alpha);
    // Stretched by scale.x and scale.z, then turned by angle degrees about
    // the vertical; scale.y is not used.
    void DrawStretchedRotated(VeltoEngine::Vector3& scale, int32_t frame, VeltoEngine::Vector3 position, float angle,
                              float alpha);

    static void DescribeClass(ambrel::ClassBuilder<BulletsSpriteManager>& c);

private:
    bool IsFull() const { return count >= capacity + kSpareQuads; }
};
} // namespace tovanix
