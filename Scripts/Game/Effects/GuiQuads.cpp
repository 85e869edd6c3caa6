/*
 * Builds small flat meshes for interface quads and progress bars and hands them to the MeshFilter
 * on the same object. The quads compute corners and texture coordinates from size, anchor or
 * orientation when they awake and need an explicit call after a later change. The bars compare
 * value with lastValue in Update and upload again when it differs: one moves the right edge, one
 * changes a second set of texture coordinates, and one rebuilds a background and a fill. Building
 * must come before any partial update, as it creates the arrays and the mesh.
 */
#include "Scripts/Game/Effects/GuiQuads.h"

#include "Scripts/Game/Effects/EffectGizmos.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Mathf.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/Transform.h"

namespace tovanix
{
using VeltoEngine::Color;
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

namespace
{
// Marks fields that are rebuilt at run time and so are kept out of the scene data.
constexpr uint32_t kQuadRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;

// The anchored quad's four corners (top-left, top-right, bottom-right,
// bottom-left in the XY plane) shifted by the offset and the anchor.
void WriteAnchoredCorners(Array<Vector3>& vertices, Vector2 size, Vector2 offset, int32_t anchor)
{
    const float w = size.x;
    const float h = size.y;
    float ax = 0.0f;
    float ay = 0.0f;
    // The anchor names the quad's point that lands on offset: 1 top-right, 2 bottom-left, 3
    // bottom-right, 4 the centre, and other values top-left. For size (4, 2), anchor 4 and no
    // offset, ax is -2 and ay is 1, so the corners run from (-2, 1) to (2, -1).
    switch (anchor)
    {
    case 1:
        ax = -w;
        break;
    case 2:
        ay = h;
        break;
    case 3:
        ax = -w;
        ay = h;
        break;
    case 4:
        ax = -w / 2.0f;
        ay = h / 2.0f;
        break;
    default:
        break;
    }
    const float dx = offset.x + ax;
    const float dy = offset.y + ay;
    vertices[0] = Vector3(0.0f + dx, 0.0f + dy, 0.0f);
    vertices[1] = Vector3(w + dx, 0.0f + dy, 0.0f);
    vertices[2] = Vector3(w + dx, -h + dy, 0.0f);
    vertices[3] = Vector3(0.0f + dx, -h + dy, 0.0f);
}

// Takes v measured downwards from the top of the texture and flips it: uvMin (0, 0) with uvMax (1,
// 0.25) gives v from 1 to 0.75, the top quarter. The corner order matches WriteAnchoredCorners.
// Four elements are written starting at first, so one array can hold several quads.
void WriteCornerUVs(Array<Vector2>& uvs, Vector2 uvMin, Vector2 uvMax, int32_t first = 0)
{
    uvs[first + 0] = Vector2(uvMin.x, 1.0f - uvMin.y);
    uvs[first + 1] = Vector2(uvMax.x, 1.0f - uvMin.y);
    uvs[first + 2] = Vector2(uvMax.x, 1.0f - uvMax.y);
    uvs[first + 3] = Vector2(uvMin.x, 1.0f - uvMax.y);
}

// Both triangles share the edge between corners 1 and 3 and run the same way round, so they face
// the same side. The corner order must be that of WriteAnchoredCorners. Each call returns a new
// array that the caller may keep.
Ref<Array<int32_t>> QuadTriangles()
{
    Ref<Array<int32_t>> triangles(Array<int32_t>::New(6));
    const int32_t order[6] = {0, 1, 3, 1, 2, 3};
    for (int32_t i = 0; i < 6; ++i)
        triangles->begin()[i] = order[i];
    return triangles;
}

// Creates the mesh when there is no live one and hands it to the object's
// MeshFilter. An object without one (a damaged scene) keeps the mesh to
// itself, so the quad's later changes still work but nothing shows; that is
// logged once, when the mesh is made.
void EnsureOwnMesh(VeltoEngine::MonoBehaviour* self, Ref<VeltoEngine::Mesh>& mesh, const char* className)
{
    // A live mesh is reused and the filter is not touched again, so rebuilding does not pile up
    // meshes.
    if (VeltoEngine::Object::Exists(mesh))
        return;
    mesh = New<VeltoEngine::Mesh>();
    Ref<VeltoEngine::MeshFilter> filter = self->get_gameObject()->GetComponent<VeltoEngine::MeshFilter>();
    if (!VeltoEngine::Object::Exists(filter))
    {
        LogUnusableData(Ref<VeltoEngine::Component>(self),
                        std::string(className) + " has no MeshFilter to show its mesh; the mesh is not shown");
        return;
    }
    filter->set_mesh(mesh);
}

// The progress bars' shared unit quad: (0, 0), (0, 1), (1, 1), (1, 0) with
// the same texture coordinates, triangles (0, 1, 3) and (1, 2, 3).
void FillUnitBar(Array<Vector3>& vertices, Array<Vector2>& uvs, Array<int32_t>& indices)
{
    // Corners 2 and 3 form the right-hand edge. Both ApplyValue methods that use this quad write
    // to exactly those two, so the order here must not change.
    vertices[0] = Vector3(0.0f, 0.0f, 0.0f);
    vertices[1] = Vector3(0.0f, 1.0f, 0.0f);
    vertices[2] = Vector3(1.0f, 1.0f, 0.0f);
    vertices[3] = Vector3(1.0f, 0.0f, 0.0f);
    uvs[0] = Vector2(0.0f, 0.0f);
    uvs[1] = Vector2(0.0f, 1.0f);
    uvs[2] = Vector2(1.0f, 1.0f);
    uvs[3] = Vector2(1.0f, 0.0f);
    const int32_t order[6] = {0, 1, 3, 1, 2, 3};
    for (int32_t i = 0; i < 6; ++i)
        indices[i] = order[i];
}

float ClampUnit(float value)
{
    // The qualification matters: an unqualified call would find this function itself and recurse.
    return VeltoEngine::Mathf::ClampUnit(value);
}
} // namespace

// ---- FastGUITextureC ----

void FastGUITextureC::Awake()
{
    Build();
}

void FastGUITextureC::OnValidate()
{
    // While playing, a changed field therefore has no effect until ApplyVertices, ApplyUVs or
    // Build is called.
    if (!VeltoEngine::Application::get_isPlaying())
        Build();
}

// Makes all arrays afresh and uploads everything. ApplyVertices, ApplyUVs and SetColor write into
// these arrays and this mesh, so they may be called only after a first Build.
void FastGUITextureC::Build()
{
    vertices = Array<Vector3>::New(4);
    normals = Array<Vector3>::New(4);
    colours = Array<Color>::New(4);
    // Each Build returns the quad to white; a colour given through SetColor has to be set again
    // afterwards.
    for (Color& colour : *colours)
        colour = Color(1.0f, 1.0f, 1.0f, 1.0f);
    uvs = Array<Vector2>::New(4);
    triangles = QuadTriangles();
    EnsureOwnMesh(this, mesh, "FastGUITextureC");
    // Empties a reused mesh first. Vertices then go in before normals, colours, coordinates and
    // triangles, which all refer to them by index.
    mesh->ClearDefault();
    ApplyVertices();
    mesh->set_normals(normals);
    mesh->set_colors(colours);
    ApplyUVs();
    mesh->set_subMeshCount(1);
    mesh->SetTrianglesForSubmesh(triangles, 0);
    mesh->RecalculateBounds();
    // ApplyVertices moves the corners without refreshing these bounds, so
    // the renderer skips the cameras' bounds tests.
    Ref<VeltoEngine::Renderer> renderer = GetComponent<VeltoEngine::Renderer>();
    // The renderer is optional; without one the mesh is still built.
    if (VeltoEngine::Object::Exists(renderer))
        renderer->set_skipCulling(true);
}

void FastGUITextureC::ApplyVertices()
{
    // Rewrites the four corners in place from the current size, offset and anchor, so changing one
    // of those fields and calling this is enough to move the quad.
    WriteAnchoredCorners(*vertices.operator->(), size, offset, anchor);
    mesh->set_vertices(vertices);
}

void FastGUITextureC::ApplyUVs()
{
    WriteCornerUVs(*uvs.operator->(), uvMin, uvMax);
    mesh->set_uv(uvs);
}

void FastGUITextureC::SetColor(float r, float g, float b, float a)
{
    // Changes the vertex colours alone; geometry and texture coordinates stay as they were last
    // uploaded.
    for (Color& colour : *colours.operator->())
        colour = Color(r, g, b, a);
    mesh->set_colors(colours);
}

void FastGUITextureC::DescribeClass(ambrel::ClassBuilder<FastGUITextureC>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(FastGUITextureC, uvMin)
        .VELTO_FIELD(FastGUITextureC, uvMax)
        .VELTO_FIELD(FastGUITextureC, anchor)
        .VELTO_FIELD(FastGUITextureC, offset)
        .VELTO_FIELD(FastGUITextureC, size)
        .VELTO_FIELD(FastGUITextureC, vertices, kQuadRunTime)
        .VELTO_FIELD(FastGUITextureC, uvs, kQuadRunTime)
        .VELTO_FIELD(FastGUITextureC, triangles, kQuadRunTime)
        .VELTO_FIELD(FastGUITextureC, mesh, kQuadRunTime)
        .VELTO_FIELD(FastGUITextureC, colours, kQuadRunTime)
        .VELTO_FIELD(FastGUITextureC, normals, kQuadRunTime)
        .VELTO_METHOD(FastGUITextureC, Build)
        .VELTO_METHOD(FastGUITextureC, ApplyVertices)
        .VELTO_METHOD(FastGUITextureC, ApplyUVs)
        .VELTO_METHOD(FastGUITextureC, SetColor);
}

// ---- GUIQuad ----

void GUIQuad::Ctor()
{
    vertices = Array<Vector3>::New(4);
}

void GUIQuad::Awake()
{
    Build();
}

// A plainer quad than FastGUITextureC, with no normals, colours or partial updates: a change to
// size, offset, anchor or coordinates needs a whole Build to show.
void GUIQuad::Build()
{
    // The corner array normally comes from the constructor and is reused; this covers an object
    // whose reference is null.
    if (vertices.GetObject() == nullptr)
        vertices = Array<Vector3>::New(4);
    uvs = Array<Vector2>::New(4);
    triangles = QuadTriangles();
    WriteAnchoredCorners(*vertices.operator->(), size, offset, anchor);
    WriteCornerUVs(*uvs.operator->(), uvMin, uvMax);
    EnsureOwnMesh(this, mesh, "GUIQuad");
    mesh->ClearDefault();
    mesh->set_vertices(vertices);
    mesh->set_uv(uvs);
    mesh->set_subMeshCount(1);
    mesh->SetTrianglesForSubmesh(triangles, 0);
    mesh->RecalculateBounds();
}

void GUIQuad::DescribeClass(ambrel::ClassBuilder<GUIQuad>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GUIQuad, uvMin)
        .VELTO_FIELD(GUIQuad, uvMax)
        .VELTO_FIELD(GUIQuad, anchor)
        .VELTO_FIELD(GUIQuad, offset)
        .VELTO_FIELD(GUIQuad, size)
        .VELTO_FIELD(GUIQuad, vertices, kQuadRunTime)
        .VELTO_FIELD(GUIQuad, uvs, kQuadRunTime)
        .VELTO_FIELD(GUIQuad, triangles, kQuadRunTime)
        .VELTO_FIELD(GUIQuad, mesh, kQuadRunTime)
        .Constructor<&GUIQuad::Ctor>()
        .VELTO_METHOD(GUIQuad, Build);
}

// ---- OrientedQuad ----

void OrientedQuad::Awake()
{
    Build();
}

void OrientedQuad::OnDestroy()
{
    // Build creates this mesh for this component, so it is destroyed along with it.
    VeltoEngine::Object::DestroyNoDelay(mesh);
}

// Lays the quad out in a plane chosen by orientation, places it around the origin by alignment,
// and uploads it. Needs a MeshFilter on the same object.
void OrientedQuad::Build()
{
    // axisU is the direction of the width and axisV that of the height, so orientations 0 and 1
    // stand in the YZ plane, 2 and 3 lie in XZ, and 4 and 5 stand in XY. Within each pair one axis
    // changes sign, which turns the quad to face the other way.
    switch (orientation)
    {
    case 0:
        axisU = Vector3(0.0f, 0.0f, 1.0f);
        axisV = Vector3(0.0f, 1.0f, 0.0f);
        break;
    case 1:
        axisU = Vector3(0.0f, 0.0f, -1.0f);
        axisV = Vector3(0.0f, 1.0f, 0.0f);
        break;
    case 2:
        axisU = Vector3(1.0f, 0.0f, 0.0f);
        axisV = Vector3(0.0f, 0.0f, 1.0f);
        break;
    case 3:
        axisU = Vector3(1.0f, 0.0f, 0.0f);
        axisV = Vector3(0.0f, 0.0f, -1.0f);
        break;
    case 4:
        axisU = Vector3(-1.0f, 0.0f, 0.0f);
        axisV = Vector3(0.0f, 1.0f, 0.0f);
        break;
    case 5:
        axisU = Vector3(1.0f, 0.0f, 0.0f);
        axisV = Vector3(0.0f, 1.0f, 0.0f);
        break;
    default:
        // An unknown orientation leaves mesh, axes and shift as they were.
        return;
    }
    const float w = size.x;
    const float h = size.y;
    // Alignment picks the point of the quad that sits at the origin, row by row: 1 to 3 the top
    // edge from left to right, 4 and 5 the left and right middles, 6 to 8 the bottom edge; other
    // values centre it. For size (4, 2) and alignment 1, su is 2 and sv is -1, so the quad runs
    // from 0 to 4 along axisU and from 0 to -2 along axisV.
    float su = 0.0f;
    if (alignment == 1 || alignment == 4 || alignment == 6)
        su = w / 2.0f;
    else if (alignment == 3 || alignment == 5 || alignment == 8)
        su = -w / 2.0f;
    float sv = 0.0f;
    if (alignment == 1 || alignment == 2 || alignment == 3)
        sv = -h / 2.0f;
    else if (alignment == 6 || alignment == 7 || alignment == 8)
        sv = h / 2.0f;
    shift = Vector2(su, sv);

    Ref<Array<Vector3>> positions(Array<Vector3>::New(4));
    positions->begin()[0] = axisU * (su - w / 2.0f) + axisV * (sv + h / 2.0f);
    positions->begin()[1] = axisU * (su + w / 2.0f) + axisV * (sv + h / 2.0f);
    positions->begin()[2] = axisU * (su - w / 2.0f) + axisV * (sv - h / 2.0f);
    positions->begin()[3] = axisU * (su + w / 2.0f) + axisV * (sv - h / 2.0f);

    // The rectangle's y counts upwards from the bottom of the texture, with no flip as in
    // WriteCornerUVs: the top corners take y + rh.
    const float x = uvRect.m_XMin;
    const float y = uvRect.m_YMin;
    const float rw = uvRect.m_Width;
    const float rh = uvRect.m_Height;
    Ref<Array<Vector2>> coordinates(Array<Vector2>::New(4));
    coordinates->begin()[0] = Vector2(x, y + rh);
    coordinates->begin()[1] = Vector2(x + rw, y + rh);
    coordinates->begin()[2] = Vector2(x, y);
    coordinates->begin()[3] = Vector2(x + rw, y);

    // Corners 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    Ref<Array<int32_t>> indices(Array<int32_t>::New(6));
    // Corners go row by row here, not around the edge, so the index order of QuadTriangles would
    // not fit. Both triangles run the same way round, which gives them a common normal.
    const int32_t order[6] = {0, 1, 2, 2, 1, 3};
    for (int32_t i = 0; i < 6; ++i)
        indices->begin()[i] = order[i];

    // A reused mesh is not cleared: each Build supplies four vertices and six indices, so the new
    // data fits over the old.
    if (!VeltoEngine::Object::Exists(mesh))
        mesh = New<VeltoEngine::Mesh>();
    mesh->set_vertices(positions);
    if (useColor)
    {
        Ref<Array<Color>> colours(Array<Color>::New(4));
        for (Color& colour : *colours)
            colour = color;
        mesh->set_colors(colours);
    }
    mesh->set_uv(coordinates);
    mesh->set_triangles(indices);
    // Normals are worked out from the triangles and so follow the orientation; vertices and
    // indices must already be set.
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    mesh->set_name(Text("OrientedQuad"));
    get_gameObject()->GetComponent<VeltoEngine::MeshFilter>()->set_mesh(mesh);
}

void OrientedQuad::DescribeClass(ambrel::ClassBuilder<OrientedQuad>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(OrientedQuad, orientation)
        .VELTO_FIELD(OrientedQuad, alignment)
        .VELTO_FIELD(OrientedQuad, size)
        .VELTO_FIELD(OrientedQuad, uvRect)
        .VELTO_FIELD(OrientedQuad, useColor)
        .VELTO_FIELD(OrientedQuad, color)
        .VELTO_FIELD(OrientedQuad, axisU, kQuadRunTime)
        .VELTO_FIELD(OrientedQuad, axisV, kQuadRunTime)
        .VELTO_FIELD(OrientedQuad, shift, kQuadRunTime)
        .VELTO_FIELD(OrientedQuad, mesh, kQuadRunTime)
        .VELTO_METHOD(OrientedQuad, Build);
}

// ---- GUICtrlProgressBar ----

namespace
{
// The unit bar and its fill to `value`, in the object's world placement
// (scaled by its world scale in x and y only): the bar in the current gizmo
// colour, the fill over it in red.
void DrawBarGizmo(VeltoEngine::Transform* transform, float value)
{
    using VeltoEngine::Vector3;
    const Vector3 position = transform->get_position();
    const VeltoEngine::Quaternion rotation = transform->get_rotation();
    const Vector3 scale = transform->get_lossyScale();
    // Scales first, then rotates, then moves. With scale (10, 2) and value 0.3, p4 lies at (3, 2)
    // and p5 at (3, 0) before rotation and position are applied.
    const auto place = [&](float x, float y) { return rotation * Vector3(x * scale.x, y * scale.y, 0.0f) + position; };
    const Vector3 p0 = place(0.0f, 0.0f);
    const Vector3 p1 = place(0.0f, 1.0f);
    const Vector3 p2 = place(1.0f, 1.0f);
    const Vector3 p3 = place(1.0f, 0.0f);
    const Vector3 p4 = place(value, 1.0f);
    const Vector3 p5 = place(value, 0.0f);
    EffectGizmos::DrawLine(p0, p1);
    EffectGizmos::DrawLine(p1, p2);
    EffectGizmos::DrawLine(p2, p3);
    EffectGizmos::DrawLine(p3, p0);
    // Set after the outline, so the red lines cover the part of it they share. The gizmo colour is
    // still red on return.
    EffectGizmos::SetColor(VeltoEngine::Color(1.0f, 0.0f, 0.0f, 1.0f));
    EffectGizmos::DrawLine(p0, p1);
    EffectGizmos::DrawLine(p1, p4);
    EffectGizmos::DrawLine(p4, p5);
    EffectGizmos::DrawLine(p5, p0);
}
} // namespace

void GUICtrlProgressBar::Ctor()
{
    // Allocates plain arrays and nothing else; InitBar fills them and makes the mesh.
    vertices = Array<Vector3>::New(4);
    uvs = Array<Vector2>::New(4);
    indices = Array<int32_t>::New(6);
}

void GUICtrlProgressBar::Start()
{
    InitBar();
}

void GUICtrlProgressBar::Update()
{
    // Clamped before the comparison, so 1.5 written to a full bar goes back to 1, equals lastValue
    // and causes no upload.
    value = ClampUnit(value);
    if (value != lastValue)
        ApplyValue();
}

void GUICtrlProgressBar::InitBar()
{
    if (vertices.GetObject() == nullptr)
        Ctor();
    // Made here, not by the constructor: script constructors may run while
    // scene data loads, where no engine object may be created.
    if (!VeltoEngine::Object::Exists(mesh))
        mesh = New<VeltoEngine::Mesh>();
    // Puts the arrays back to the full unit quad, so ApplyValue starts from known coordinates even
    // when InitBar is called a second time.
    FillUnitBar(*vertices.operator->(), *uvs.operator->(), *indices.operator->());
    ApplyValue();
}

// Moves the right-hand edge to value and uploads the whole mesh: at 0.25 the bar covers x from 0
// to 0.25 of its unit width. Relies on InitBar having made the mesh, and on a MeshFilter and a
// Renderer on the object.
void GUICtrlProgressBar::ApplyValue()
{
    (*vertices)[2].x = value;
    (*vertices)[3].x = value;
    // With clipUV the texture is cut off at the same fraction, so at 0.25 its left quarter shows
    // undistorted. Without it the coordinates stay 0 to 1 and the whole texture is squeezed into
    // the shorter bar.
    if (clipUV)
    {
        (*uvs)[2].x = value;
        (*uvs)[3].x = value;
    }
    // Recorded here, so that direct calls as well as those from Update keep the next comparison
    // right.
    lastValue = value;
    mesh->ClearDefault();
    mesh->set_vertices(vertices);
    mesh->set_uv(uvs);
    mesh->set_subMeshCount(1);
    mesh->SetTrianglesForSubmesh(indices, 0);
    mesh->RecalculateNormals();
    mesh->RecalculateBounds();
    get_gameObject()->GetComponent<VeltoEngine::MeshFilter>()->set_mesh(mesh);
    Ref<VeltoEngine::Renderer> renderer = GetComponent<VeltoEngine::Renderer>();
    // Ends with the renderer enabled, so each change of value also shows a bar whose renderer had
    // been switched off.
    renderer->set_enabled(false);
    renderer->set_enabled(true);
}

void GUICtrlProgressBar::OnDrawGizmos()
{
    DrawBarGizmo(get_transform().Get(), value);
}

void GUICtrlProgressBar::DescribeClass(ambrel::ClassBuilder<GUICtrlProgressBar>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(GUICtrlProgressBar, value)
        .VELTO_FIELD(GUICtrlProgressBar, lastValue, kQuadRunTime)
        .VELTO_FIELD(GUICtrlProgressBar, mesh, kQuadRunTime)
        .VELTO_FIELD(GUICtrlProgressBar, vertices, kQuadRunTime)
        .VELTO_FIELD(GUICtrlProgressBar, uvs, kQuadRunTime)
        .VELTO_FIELD(GUICtrlProgressBar, indices, kQuadRunTime)
        .VELTO_FIELD(GUICtrlProgressBar, clipUV)
        .Constructor<&GUICtrlProgressBar::Ctor>()
        .VELTO_METHOD(GUICtrlProgressBar, InitBar)
        .VELTO_METHOD(GUICtrlProgressBar, ApplyValue)
        .VELTO_METHOD(GUICtrlProgressBar, OnDrawGizmos);
}

// ---- ProgressBarScript ----

void ProgressBarScript::Ctor()
{
    vertices = Array<Vector3>::New(4);
    uvs = Array<Vector2>::New(4);
    indices = Array<int32_t>::New(6);
}

void ProgressBarScript::Start()
{
    InitBar();
}

void ProgressBarScript::Update()
{
    // The same check as in GUICtrlProgressBar: clamp first, then upload only on a difference.
    value = ClampUnit(value);
    if (value != lastValue)
        ApplyValue();
}

void ProgressBarScript::InitBar()
{
    if (vertices.GetObject() == nullptr)
        Ctor();
    // Made here, not by the constructor: script constructors may run while
    // scene data loads, where no engine object may be created.
    if (!VeltoEngine::Object::Exists(mesh))
        mesh = New<VeltoEngine::Mesh>();
    FillUnitBar(*vertices.operator->(), *uvs.operator->(), *indices.operator->());
    // Copied element by element before ApplyValue narrows uvs. Sharing the array, or copying
    // later, would lose the full 0 to 1 coordinates.
    baseUVs = Array<Vector2>::New(4);
    for (int32_t i = 0; i < 4; ++i)
        baseUVs->begin()[i] = uvs->begin()[i];
    ApplyValue();
}

// Leaves the vertices alone, so the bar keeps its full width. The value travels in the second
// coordinate set: at 0.25 its right-hand corners have x 0.25 while the first set still has 1. How
// the fill looks is up to whatever reads that second set.
void ProgressBarScript::ApplyValue()
{
    (*uvs)[2].x = value;
    (*uvs)[3].x = value;
    lastValue = value;
    mesh->ClearDefault();
    mesh->set_vertices(vertices);
    mesh->set_uv(baseUVs);
    mesh->set_uv2(uvs);
    mesh->set_subMeshCount(1);
    mesh->SetTrianglesForSubmesh(indices, 0);
    // A component of another type found there reads as no filter.
    Ref<VeltoEngine::Component> found = GetComponentOfType(TypeOf<VeltoEngine::MeshFilter>());
    As<VeltoEngine::MeshFilter>(found)->set_mesh(mesh);
}

void ProgressBarScript::OnDrawGizmos()
{
    DrawBarGizmo(get_transform().Get(), value);
}

void ProgressBarScript::DescribeClass(ambrel::ClassBuilder<ProgressBarScript>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(ProgressBarScript, value)
        .VELTO_FIELD(ProgressBarScript, lastValue, kQuadRunTime)
        .VELTO_FIELD(ProgressBarScript, mesh, kQuadRunTime)
        .VELTO_FIELD(ProgressBarScript, vertices, kQuadRunTime)
        .VELTO_FIELD(ProgressBarScript, uvs, kQuadRunTime)
        .VELTO_FIELD(ProgressBarScript, indices, kQuadRunTime)
        .VELTO_FIELD(ProgressBarScript, baseUVs, kQuadRunTime)
        .Constructor<&ProgressBarScript::Ctor>()
        .VELTO_METHOD(ProgressBarScript, InitBar)
        .VELTO_METHOD(ProgressBarScript, ApplyValue)
        .VELTO_METHOD(ProgressBarScript, OnDrawGizmos);
}

// ---- MyProgressBar ----

void MyProgressBar::Start()
{
    // Taken before Rebuild clamps value: a start value of 1.5 leaves lastValue at 1.5 and value at
    // 1, so the first Update rebuilds once more and the two then agree.
    lastValue = value;
    // Replaces whatever the scene data held for these two fields. After the flip in WriteCornerUVs
    // they give v from 0.5 down to 0, the lower half of the texture; the background takes the
    // upper half.
    fillUVMin = Vector2(0.0f, 0.5f);
    fillUVMax = Vector2(1.0f, 1.0f);
    Rebuild();
}

void MyProgressBar::Update()
{
    if (value != lastValue)
    {
        // Must be set, or each frame would rebuild the mesh.
        lastValue = value;
        Rebuild();
    }
}

void MyProgressBar::OnValidate()
{
    // Runs whether or not the game is playing, and uses the fill coordinates as they are stored at
    // that moment.
    Rebuild();
}

// Puts two quads into one mesh: vertices 0 to 3 are the background at full size, 4 to 7 the fill.
// For size (200, 20) and value 0.25 the fill ends at x 50; at value 0 it has no width. Arrays are
// allocated anew on each call, so this is meant for changes of value, not for each frame.
void MyProgressBar::Rebuild()
{
    value = ClampUnit(value);
    const float w = size.x;
    const float h = size.y;
    const float v = value;
    vertices = Array<Vector3>::New(8);
    normals = Array<Vector3>::New(8);
    uvs = Array<Vector2>::New(8);
    triangles = Array<int32_t>::New(12);
    Array<Vector3>& p = *vertices.operator->();
    p[0] = Vector3(0.0f, 0.0f, 0.0f);
    p[1] = Vector3(w, 0.0f, 0.0f);
    p[2] = Vector3(w, -h, 0.0f);
    p[3] = Vector3(0.0f, -h, 0.0f);
    p[4] = Vector3(0.0f, 0.0f, 0.0f);
    p[5] = Vector3(w * v, 0.0f, 0.0f);
    p[6] = Vector3(w * v, -h, 0.0f);
    p[7] = Vector3(0.0f, -h, 0.0f);
    Array<Vector2>& t = *uvs.operator->();
    // The background's coordinates are fixed to the upper half of the texture, v from 1 to 0.5.
    t[0] = Vector2(0.0f, 1.0f);
    t[1] = Vector2(1.0f, 1.0f);
    t[2] = Vector2(1.0f, 0.5f);
    t[3] = Vector2(0.0f, 0.5f);
    // Starts at element 4, the fill's first corner. The coordinates do not depend on value, so the
    // fill's picture is squeezed as the bar shrinks, not cut off.
    WriteCornerUVs(t, fillUVMin, fillUVMax, 4);
    // The last six indices repeat the first six plus 4. Both quads lie at z 0, and the fill comes
    // later in the list, after the background it covers.
    const int32_t order[12] = {0, 1, 3, 1, 2, 3, 4, 5, 7, 5, 6, 7};
    for (int32_t i = 0; i < 12; ++i)
        triangles->begin()[i] = order[i];
    // Comes after the clamp and the arrays but before the first use of the mesh; on the first call
    // it also connects the mesh to the filter.
    EnsureOwnMesh(this, mesh, "MyProgressBar");
    mesh->ClearDefault();
    mesh->set_vertices(vertices);
    mesh->set_normals(normals);
    mesh->set_uv(uvs);
    mesh->set_subMeshCount(1);
    mesh->SetTrianglesForSubmesh(triangles, 0);
    mesh->RecalculateBounds();
}

void MyProgressBar::DescribeClass(ambrel::ClassBuilder<MyProgressBar>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(MyProgressBar, fillUVMin)
        .VELTO_FIELD(MyProgressBar, fillUVMax)
        .VELTO_FIELD(MyProgressBar, size)
        .VELTO_FIELD(MyProgressBar, value)
        .VELTO_FIELD(MyProgressBar, lastValue, kQuadRunTime)
        .VELTO_FIELD(MyProgressBar, vertices, kQuadRunTime)
        .VELTO_FIELD(MyProgressBar, normals, kQuadRunTime)
        .VELTO_FIELD(MyProgressBar, uvs, kQuadRunTime)
        .VELTO_FIELD(MyProgressBar, triangles, kQuadRunTime)
        .VELTO_FIELD(MyProgressBar, mesh, kQuadRunTime)
        .VELTO_METHOD(MyProgressBar, Rebuild);
}
} // namespace tovanix
