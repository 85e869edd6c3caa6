/*
 * Fills one mesh per manager by rewriting shared vertex arrays in place. BuildMesh has to run
 * first, from Awake, since it makes the arrays and triangles that later steps index. Each
 * WriteQuad then fills the slot at count, and CommitMesh ends the frame by parking leftover slots,
 * sending the arrays and resetting count. SpriteManager puts a queue of pooled records in front of
 * WriteQuad, while BulletsSpriteManager calls it straight from its draw methods. The slot limit is
 * kept by those callers, through the pool size and IsFull.
 */
#include "Scripts/Game/Effects/SpriteBatch.h"

#include <algorithm>

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace tovanix
{
using VeltoEngine::Color;
using VeltoEngine::Quaternion;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

namespace
{
constexpr uint32_t kSpriteRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

// (dx, dz) added to the unit quad so that a corner or the centre sits on
// the sprite's position; values outside 1 to 4 leave the top-left corner.
Vector2 SpriteAnchorOffset(int32_t anchor)
{
    // The vector's y is later added to the corner's z. Anchor 3 moves the bottom-right corner (1,
    // -1) by (-1, 1) to (0, 0), so that corner lands on the sprite's position.
    switch (anchor)
    {
    case 1:
        return Vector2(-1.0f, 0.0f);
    case 2:
        return Vector2(0.0f, 1.0f);
    case 3:
        return Vector2(-1.0f, 1.0f);
    case 4:
        return Vector2(-0.5f, 0.5f);
    default:
        return Vector2(0.0f, 0.0f);
    }
}
} // namespace

// ---- SpriteFrame ----

void SpriteFrame::ComputeUVs()
{
    // Texture v runs upward while origin.y is measured downward, hence the subtraction from 1.
    // Origin (0.25, 0) with size (0.25, 0.5) gives u from 0.25 to 0.5 and v from 1 at the top to
    // 0.5 at the bottom.
    const float u = origin.x;
    const float v = origin.y;
    const float w = size.x;
    const float h = size.y;
    Ref<Array<Vector2>> corners(Array<Vector2>::New(4));
    // The corner order must match baseCorners in BuildMesh, because the quad writers pair the two
    // arrays by index.
    corners->begin()[0] = Vector2(u, 1.0f - v);
    corners->begin()[1] = Vector2(u + w, 1.0f - v);
    corners->begin()[2] = Vector2(u + w, 1.0f - (v + h));
    corners->begin()[3] = Vector2(u, 1.0f - (v + h));
    uvs = corners;
}

void SpriteFrame::DescribeClass(ambrel::ClassBuilder<SpriteFrame>& c)
{
    c.Flags(ambrel::kTypeAttrPublic | ambrel::kTypeAttrSerializable)
        .VELTO_FIELD(SpriteFrame, origin)
        .VELTO_FIELD(SpriteFrame, size)
        .VELTO_FIELD(SpriteFrame, uvs)
        .VELTO_METHOD(SpriteFrame, ComputeUVs);
}

void SpriteRequest::DescribeClass(ambrel::ClassBuilder<SpriteRequest>& c)
{
    c.VELTO_FIELD(SpriteRequest, position)
        .VELTO_FIELD(SpriteRequest, scale)
        .VELTO_FIELD(SpriteRequest, scaleZ)
        .VELTO_FIELD(SpriteRequest, angle)
        .VELTO_FIELD(SpriteRequest, alpha)
        .VELTO_FIELD(SpriteRequest, frame)
        .VELTO_FIELD(SpriteRequest, kind);
}

// ---- SpriteMeshBuilder ----

void SpriteMeshBuilder::BuildMesh()
{
    // Texture coordinates come first because every quad copies them from its frame. CommitMesh
    // parks idle quads with frame 0, so a batch that parks needs at least one frame.
    const int32_t frameCount = frames->Count();
    for (int32_t i = 0; i < frameCount; ++i)
        (*frames)[i]->ComputeUVs();

    // Capacity 1 gives 11 quads, so 44 vertices and 66 index entries. SpriteManager's pool and
    // IsFull use the same sum and have to change with it.
    const int32_t quads = capacity + kSpareQuads;
    baseCorners = Array<Vector3>::New(4);
    baseCorners->begin()[0] = Vector3(0.0f, 0.0f, 0.0f);
    baseCorners->begin()[1] = Vector3(1.0f, 0.0f, 0.0f);
    baseCorners->begin()[2] = Vector3(1.0f, 0.0f, -1.0f);
    baseCorners->begin()[3] = Vector3(0.0f, 0.0f, -1.0f);
    positions = Array<Vector3>::New(quads * 4);
    normals = Array<Vector3>::New(quads * 4);
    colours = Array<Color>::New(quads * 4);
    uvs = Array<Vector2>::New(quads * 4);
    triangles = Array<int32_t>::New(quads * 6);

    const Vector2 shift = SpriteAnchorOffset(anchor);
    // Shifting the shared corners once puts the anchor at the local origin, so the quad writers
    // can scale and rotate about it without knowing which anchor was chosen.
    for (Vector3& corner : *baseCorners)
    {
        corner.x += shift.x;
        corner.z += shift.y;
    }

    int32_t* indices = triangles->begin();
    for (int32_t q = 0; q < capacity; ++q)
    {
        // Quad 2 starts at vertex 8 and gets (8, 9, 11) and (9, 10, 11), which share the top-right
        // to bottom-left diagonal. Index order follows slot order, so the order of writing sets
        // the order of drawing.
        const int32_t v = 4 * q;
        int32_t* quad = indices + 6 * q;
        quad[0] = v;
        quad[1] = v + 1;
        quad[2] = v + 3;
        quad[3] = v + 1;
        quad[4] = v + 2;
        quad[5] = v + 3;
    }

    if (!VeltoEngine::Object::Exists(mesh))
    {
        mesh = New<VeltoEngine::Mesh>();
        get_gameObject()->GetComponent<VeltoEngine::MeshFilter>()->set_mesh(mesh);
    }
    mesh->ClearDefault();
    mesh->set_vertices(positions);
    mesh->set_normals(normals);
    mesh->set_uv(uvs);
    mesh->set_colors(colours);
    mesh->set_subMeshCount(1);
    mesh->SetTrianglesForSubmesh(triangles, 0);
    // Every vertex is still at the origin: these bounds are the ones the
    // mesh keeps, since later commits never change the vertex count. The
    // renderer therefore skips the cameras' bounds tests, or sprites away
    // from the object's origin would vanish whenever the origin left view.
    mesh->RecalculateBounds();
    Ref<VeltoEngine::Renderer> renderer = GetComponent<VeltoEngine::Renderer>();
    if (VeltoEngine::Object::Exists(renderer))
        renderer->set_skipCulling(true);

    for (Vector3& position : *positions)
        position = hiddenPosition;
}

Ref<Array<Vector2>> SpriteMeshBuilder::FrameUVs(int32_t frame)
{
    return (*frames)[frame]->uvs;
}

// Of the colour only alpha is written; red, green and blue keep what BuildMesh gave them. Each
// kind reads just the scale and angle arguments it needs, so callers may pass stale or filler
// values for the others.
void SpriteMeshBuilder::WriteQuad(int32_t kind, int32_t frame, Vector3 position, float scale, float scaleZ, float angle,
                                  float alpha)
{
    Ref<Array<Vector2>> frameUVs = FrameUVs(frame);
    // One rotation serves all four corners; the other kinds neither update nor read
    // scratchRotation.
    if (kind == kSpriteRotated || kind == kSpriteRotatedScaled)
        scratchRotation = Quaternion::AngleAxis(angle, Vector3(0.0f, 1.0f, 0.0f));
    const int32_t first = 4 * count;
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3 c = (*baseCorners)[i];
        Vector3 vertex;
        // Corners are already relative to the anchor, so each case ends by adding position. With
        // anchor 4, scale 2 and position (10, 0, 5), the top-left corner (-0.5, 0, 0.5) lands on
        // (9, 0, 6) and the bottom-right one on (11, 0, 4).
        switch (kind)
        {
        case kSpriteRotated:
            vertex = scratchRotation * c + position;
            break;
        case kSpriteScaled:
            vertex = c * scale + position;
            break;
        case kSpriteStretched:
            vertex = Vector3(position.x + c.x * scale, position.y + c.y, position.z + c.z * scaleZ);
            break;
        case kSpriteRotatedScaled:
            vertex = (scratchRotation * c) * scale + position;
            break;
        default:
            vertex = c + position;
            break;
        }
        (*positions)[first + i] = vertex;
        (*colours)[first + i].a = alpha;
        (*uvs)[first + i] = (*frameUVs)[i];
    }
    ++count;
}

void SpriteMeshBuilder::WriteStretchedRotatedQuad(Vector3 scale, int32_t frame, Vector3 position, float angle,
                                                  float alpha)
{
    Ref<Array<Vector2>> frameUVs = FrameUVs(frame);
    scratchRotation = Quaternion::AngleAxis(angle, Vector3(0.0f, 1.0f, 0.0f));
    const int32_t first = 4 * count;
    for (int32_t i = 0; i < 4; ++i)
    {
        // The stretch follows the sprite's own axes and so comes before the turn. With scale.x 1,
        // scale.z 4 and angle 90, the four-unit side starts along z and ends along x; turning
        // first would skew sprites at slanted angles.
        const Vector3 c = (*baseCorners)[i];
        (*positions)[first + i] = scratchRotation * Vector3(c.x * scale.x, c.y, c.z * scale.z) + position;
        (*colours)[first + i].a = alpha;
        (*uvs)[first + i] = (*frameUVs)[i];
    }
    ++count;
}

int32_t SpriteMeshBuilder::ChooseKind(float scale, float angle, float alpha)
{
    // The negated tests make a NaN scale or alpha count as nothing to draw, too.
    if (!(scale > 0.0f) || !(alpha > 0.0f))
        return -1;
    // The comparisons are exact: scale 1 with angle 90 is rotated, scale 2 with angle 0 is scaled,
    // and angle 360 still takes the rotated path.
    if (scale != 1.0f && angle != 0.0f)
        return kSpriteRotatedScaled;
    if (scale != 1.0f)
        return kSpriteScaled;
    if (angle != 0.0f)
        return kSpriteRotated;
    return kSpritePlain;
}

void SpriteMeshBuilder::CommitMesh()
{
    if (count > peakCount)
        peakCount = count;
    // After a frame of 8 quads, one with 5 parks slots 5, 6 and 7 so that their old sprites
    // disappear. WriteQuad advances count, which ends the loop.
    while (count < usedCount)
        WriteQuad(kSpritePlain, 0, hiddenPosition, 1.0f, 1.0f, 0.0f, 1.0f);
    mesh->set_vertices(positions);
    mesh->set_uv(uvs);
    mesh->set_colors(colours);
    // count includes the parked slots by now, so usedCount stays at 8 in that example and does not
    // shrink in quieter frames; those slots are parked again at each commit that draws fewer.
    usedCount = count;
    count = 0;
}

void SpriteMeshBuilder::DescribeClass(ambrel::ClassBuilder<SpriteMeshBuilder>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(SpriteMeshBuilder, peakCount)
        .VELTO_FIELD(SpriteMeshBuilder, capacity)
        .VELTO_FIELD(SpriteMeshBuilder, anchor)
        .VELTO_FIELD(SpriteMeshBuilder, frames)
        .VELTO_FIELD(SpriteMeshBuilder, baseCorners, kSpriteRunTime)
        .VELTO_FIELD(SpriteMeshBuilder, positions, kSpriteRunTime)
        .VELTO_FIELD(SpriteMeshBuilder, normals, kSpriteRunTime)
        .VELTO_FIELD(SpriteMeshBuilder, colours, kSpriteRunTime)
        .VELTO_FIELD(SpriteMeshBuilder, triangles, kSpriteRunTime)
        .VELTO_FIELD(SpriteMeshBuilder, uvs, kSpriteRunTime)
        .VELTO_FIELD(SpriteMeshBuilder, mesh, kSpriteRunTime)
        .VELTO_FIELD(SpriteMeshBuilder, count, kSpriteRunTime)
        .VELTO_FIELD(SpriteMeshBuilder, usedCount, kSpriteRunTime)
        .VELTO_FIELD(SpriteMeshBuilder, scratchRotation, kSpriteRunTime)
        .VELTO_FIELD(SpriteMeshBuilder, hiddenPosition, kSpriteRunTime)
        .VELTO_METHOD(SpriteMeshBuilder, BuildMesh)
        .VELTO_METHOD(SpriteMeshBuilder, CommitMesh);
}

// ---- SpriteManager ----

void SpriteManager::Ctor()
{
    requests = New<RequestList>();
}

void SpriteManager::Awake()
{
    if (requests.GetObject() == nullptr)
        requests = New<RequestList>();
    const int32_t poolSize = capacity + kSpareQuads;
    requestPool = Array<SpriteRequest>::New(poolSize);
    for (int32_t i = 0; i < poolSize; ++i)
        requestPool->begin()[i] = New<SpriteRequest>();
    count = 0;
    BuildMesh();
    // Instance is set last, when the pool and mesh are ready. A second manager is logged but still
    // takes over, so scripts using Instance then reach the newer one.
    Ref<SpriteManager>& instance = Statics<SpriteManager>().Instance;
    if (VeltoEngine::Object::Exists(instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    instance = Ref<SpriteManager>(this);
}

void SpriteManager::LateUpdate()
{
    // Writing has to precede the commit, which sends the arrays and resets count; the other way
    // round, sprites would appear one frame late.
    DrawRequests();
    CommitMesh();
}

SpriteRequest* SpriteManager::NextRequest(int32_t kind, int32_t frame, Vector3 position, float alpha)
{
    // The queue length is also the index of the next free record, because the queue holds exactly
    // records 0 to queued - 1 until DrawRequests clears it. Sorting reorders the queue and leaves
    // the pool alone.
    const int32_t queued = requests->Count();
    // Before Awake there is no pool; the size is then 0 and the request is refused.
    const int32_t poolSize = requestPool.GetObject() != nullptr ? requestPool->Count() : 0;
    if (queued >= poolSize)
        return nullptr;
    SpriteRequest* request = requestPool->begin()[queued].Get();
    request->kind = kind;
    request->position = position;
    request->alpha = alpha;
    request->frame = frame;
    requests->Add(Ref<SpriteRequest>(request));
    return request;
}

void SpriteManager::AddPlain(int32_t frame, Vector3 position, float alpha)
{
    // The returned record is not needed, as the plain kind ignores the scale and angle left in it.
    NextRequest(kSpritePlain, frame, position, alpha);
}

void SpriteManager::AddRotated(int32_t frame, Vector3 position, float angle, float alpha)
{
    if (SpriteRequest* request = NextRequest(kSpriteRotated, frame, position, alpha))
        request->angle = angle;
}

void SpriteManager::AddScaled(int32_t frame, Vector3 position, float scale, float alpha)
{
    if (SpriteRequest* request = NextRequest(kSpriteScaled, frame, position, alpha))
        request->scale = scale;
}

void SpriteManager::AddStretched(int32_t frame, Vector3 position, float scaleX, float scaleZ, float alpha)
{
    if (SpriteRequest* request = NextRequest(kSpriteStretched, frame, position, alpha))
    {
        request->scale = scaleX;
        request->scaleZ = scaleZ;
    }
}

void SpriteManager::AddRotatedScaled(int32_t frame, Vector3 position, float angle, float scale, float alpha)
{
    if (SpriteRequest* request = NextRequest(kSpriteRotatedScaled, frame, position, alpha))
    {
        request->angle = angle;
        request->scale = scale;
    }
}

void SpriteManager::Add(int32_t frame, Vector3 position, float scale, float angle, float alpha)
{
    // A result of -1 falls to default and uses no record. Add takes scale before angle while
    // AddRotatedScaled takes angle before scale; both are floats, so a mix-up still compiles.
    switch (ChooseKind(scale, angle, alpha))
    {
    case kSpriteRotatedScaled:
        AddRotatedScaled(frame, position, angle, scale, alpha);
        break;
    case kSpriteScaled:
        AddScaled(frame, position, scale, alpha);
        break;
    case kSpriteRotated:
        AddRotated(frame, position, angle, alpha);
        break;
    case kSpritePlain:
        AddPlain(frame, position, alpha);
        break;
    default:
        break;
    }
}

Ref<Array<Vector2>> SpriteManager::GetFrameUVs(int32_t frame)
{
    return (*frames)[frame]->uvs;
}

int32_t SpriteManager::CompareHeight(Ref<SpriteRequest> a, Ref<SpriteRequest> b)
{
    if (a->position.y < b->position.y)
        return -1;
    if (a->position.y > b->position.y)
        return 1;
    return 0;
}

void SpriteManager::DrawRequests()
{
    // Sorting in place allocates nothing; requests of equal height keep no
    // defined order.
    std::sort(requests->begin(), requests->end(),
              [](const Ref<SpriteRequest>& a, const Ref<SpriteRequest>& b) { return CompareHeight(a, b) < 0; });
    const int32_t queued = requests->Count();
    for (int32_t i = 0; i < queued; ++i)
    {
        SpriteRequest* request = requests->begin()[i].Get();
        switch (request->kind)
        {
        case kSpritePlain:
        case kSpriteRotated:
        case kSpriteScaled:
        case kSpriteStretched:
        case kSpriteRotatedScaled:
            WriteQuad(request->kind, request->frame, request->position, request->scale, request->scaleZ, request->angle,
                      request->alpha);
            break;
        default:
            break;
        }
    }
    // Only the list is emptied; the pool keeps the records alive, and the next frame starts again
    // at record 0.
    requests->Clear();
}

void SpriteManager::DescribeClass(ambrel::ClassBuilder<SpriteManager>& c)
{
    c.Parent<SpriteMeshBuilder>()
        .VELTO_FIELD(SpriteManager, requests, kSpriteRunTime)
        .VELTO_FIELD(SpriteManager, requestPool, kSpriteRunTime)
        .Constructor<&SpriteManager::Ctor>()
        .StaticField("Instance", &s_Statics.Instance, ambrel::kFieldPublic | ambrel::kFieldStatic)
        .VELTO_METHOD(SpriteManager, AddPlain)
        .VELTO_METHOD(SpriteManager, AddRotated)
        .VELTO_METHOD(SpriteManager, AddScaled)
        .VELTO_METHOD(SpriteManager, AddStretched)
        .VELTO_METHOD(SpriteManager, AddRotatedScaled)
        .VELTO_METHOD(SpriteManager, Add)
        .VELTO_METHOD(SpriteManager, GetFrameUVs)
        .VELTO_METHOD(SpriteManager, DrawRequests);
}

// ---- BulletsSpriteManager ----

void BulletsSpriteManager::Awake()
{
    // There is no queue to set up, since draws go straight into the arrays. They must exist before
    // Instance offers this manager to other scripts.
    count = 0;
    BuildMesh();
    Ref<BulletsSpriteManager>& instance = Statics<BulletsSpriteManager>().Instance;
    if (VeltoEngine::Object::Exists(instance))
        LogDuplicateInstance(Ref<VeltoEngine::Object>(this));
    instance = Ref<BulletsSpriteManager>(this);
}

void BulletsSpriteManager::LateUpdate()
{
    CommitMesh();
}

void BulletsSpriteManager::DrawPlain(int32_t frame, Vector3 position, float alpha)
{
    // The quad takes its slot at once, so call order is drawing order, and a bad frame index
    // raises in the caller and not in LateUpdate.
    if (!IsFull())
        WriteQuad(kSpritePlain, frame, position, 1.0f, 1.0f, 0.0f, alpha);
}

void BulletsSpriteManager::DrawRotated(int32_t frame, Vector3 position, float angle, float alpha)
{
    if (!IsFull())
        WriteQuad(kSpriteRotated, frame, position, 1.0f, 1.0f, angle, alpha);
}

void BulletsSpriteManager::DrawScaled(int32_t frame, Vector3 position, float scale, float alpha)
{
    if (!IsFull())
        WriteQuad(kSpriteScaled, frame, position, scale, 1.0f, 0.0f, alpha);
}

void BulletsSpriteManager::DrawRotatedScaled(int32_t frame, Vector3 position, float angle, float scale, float alpha)
{
    if (!IsFull())
        WriteQuad(kSpriteRotatedScaled, frame, position, scale, 1.0f, angle, alpha);
}

void BulletsSpriteManager::Draw(int32_t frame, Vector3 position, float scale, float angle, float alpha)
{
    const int32_t kind = ChooseKind(scale, angle, alpha);
    if (kind >= 0 && !IsFull())
        WriteQuad(kind, frame, position, scale, 1.0f, angle, alpha);
}

void BulletsSpriteManager::DrawStretchedRotated(Vector3& scale, int32_t frame, Vector3 position, float angle,
                                                float alpha)
{
    // scale is passed on by value, so the caller's vector stays unchanged despite the reference
    // parameter.
    if (!IsFull())
        WriteStretchedRotatedQuad(scale, frame, position, angle, alpha);
}

void BulletsSpriteManager::DescribeClass(ambrel::ClassBuilder<BulletsSpriteManager>& c)
{
    c.Parent<SpriteMeshBuilder>()
        .StaticField("Instance", &s_Statics.Instance, ambrel::kFieldPublic | ambrel::kFieldStatic)
        .VELTO_METHOD(BulletsSpriteManager, DrawPlain)
        .VELTO_METHOD(BulletsSpriteManager, DrawRotated)
        .VELTO_METHOD(BulletsSpriteManager, DrawScaled)
        .VELTO_METHOD(BulletsSpriteManager, DrawRotatedScaled)
        .VELTO_METHOD(BulletsSpriteManager, Draw)
        .VELTO_METHOD(BulletsSpriteManager, DrawStretchedRotated);
}
} // namespace tovanix
