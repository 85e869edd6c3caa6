/*
 * Turns a light and its caster nodes into draw records and into the matrices that render and
 * sample its shadow map, all kept in one ShadowMapJobHeader. The job copies the light's values
 * into the header, then gathers casters, then computes matrices, and each step reads what the
 * earlier ones left there. A directional light fits its cascades first and only then works out
 * which cascades each caster belongs to, because that test needs the finished splits and spheres.
 * Point and spot lights build perspective views instead. The receivers' constants are written
 * separately, into the device's builtin state.
 */
#include "Runtime/lighting/shadows/ShadowSetup.h"

#include <algorithm>
#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/camera/RenderLoopLighting.h"
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/shadows/ShadowCasterCulling.h"
#include "Runtime/lighting/shadows/ShadowMapJob.h"
#include "Runtime/math/Frustum.h"
#include "Runtime/math/Plane.h"
#include "Runtime/math/PolygonClipping.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderKeywords.h"

namespace
{
// Rows right, up, back of each cube face; the face looks along -back.
constexpr float kCubeFaceBasis[6][3][3] = {
    {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
};

// Clip space to texture space: x, y and z from -1..1 to 0..1.
Matrix4x4f TextureSpaceMatrix()
{
    Matrix4x4f t;
    t.MakeIdentity();
    // -1 becomes -0.5 + 0.5 = 0 and 1 becomes 0.5 + 0.5 = 1. Reversed depth is applied before this
    // matrix, so in that case the near plane lands on 1 and the far plane on 0.
    t.Get(0, 0) = t.Get(1, 1) = t.Get(2, 2) = 0.5f;
    t.Get(0, 3) = t.Get(1, 3) = t.Get(2, 3) = 0.5f;
    return t;
}

// Points are column vectors, with translations in column 3, so b acts first: Product(projection,
// view) takes a point through the view and then through the projection.
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MatrixProduct4x4(a, b, out);
    return out;
}

// The third row produces a point's z, so this flips z alone. It serves both to turn a frame
// looking along +z into a view looking along -z and to reverse clip depth.
void NegateThirdRow(Matrix4x4f& m)
{
    for (int32_t c = 0; c < 4; ++c)
        m.Get(2, c) = -m.Get(2, c);
}

Matrix4x4f MakeColumns(const Vector3f& x, const Vector3f& y, const Vector3f& z, const Vector3f& origin)
{
    Matrix4x4f m;
    m.MakeIdentity();
    for (int32_t r = 0; r < 3; ++r)
    {
        m.Get(r, 0) = x[r];
        m.Get(r, 1) = y[r];
        m.Get(r, 2) = z[r];
        m.Get(r, 3) = origin[r];
    }
    return m;
}

// Gives a cascade that ends up without a fit a finite projection to hold.
Matrix4x4f DefaultCascadeProjection()
{
    Matrix4x4f m;
    m.MakeOrthographic(-1, 1, -1, 1, 0.1f, 10.0f);
    return m;
}

Vector3f BoxCentre(const MinMaxAABB& box)
{
    return (box.m_Min + box.m_Max) * 0.5f;
}

// The depth fraction of the shadow distance at which the frustum's far
// corners meet the fade sphere (stable fit); 1 without one.
bool StableFitDepth(const ShadowMapJobHeader& header, Vector3f (&corners)[8], float& t)
{
    const ShadowCullingData& data = header.cullingData;
    Matrix4x4f inverse;
    InverseOfMatrix4x4(header.cameraProjection, inverse);
    const float* m = inverse.m_Data;
    // The w of clip point (1, 1, 1, 1) under the inverse projection. MultiplyPoint3 does no
    // perspective divide, so the corner below is divided by it, and a w near zero has to be
    // refused first.
    const float w = m[3] + m[7] + m[11] + m[15];
    if (std::fabs(w) <= 1e-7f || data.projectionFar <= 0.0f)
        return false;
    const Vector3f corner = inverse.MultiplyPoint3(Vector3f(1, 1, 1)) * (1.0f / w);
    // How much farther away the far corner is than the far plane's depth.
    const float k = Magnitude(corner) / data.projectionFar;
    const float side = 1.0f - data.fieldOfView / 180.0f;
    // Depth of the fade sphere's centre as a fraction of the shadow distance. It moves towards the
    // camera as the view widens: 0.4 * (1 - 90/180) = 0.2 at 90 degrees, and 0 from 180 degrees
    // on.
    const float h = data.orthographic ? 0.4f : (side < 0.0f ? 0.0f : 0.4f * std::min(1.0f, side));
    // The sphere has centre depth h and radius 1 - h, so it touches depth 1 on the view axis. A
    // corner at depth t lies k * t from the camera, which gives k*k*t*t - 2*h*t + h*h =
    // (1-h)*(1-h); this is the larger root. With h = 0.2 and k*k = 3 (90 degrees, square view), t
    // = (0.2 + sqrt(1.84)) / 3, about 0.52.
    t = (h + std::sqrt(h * h + k * k * ((1.0f - h) * (1.0f - h) - h * h))) / (k * k);
    GetFrustumCornersFromMatrix(inverse, corners);
    return true;
}

// Fits one orthographic light frustum around one depth slice of the camera frustum. Close fit
// bounds the slice's points after clipping to the receiver bounds; stable fit bounds a sphere
// around the slice. The early returns leave the cascade reset, and valid is set only once every
// matrix has been written, so users must check it before using the planes or matrices.
void SetupCascade(ShadowMapJobHeader& header, int32_t index, ShadowCascade& cascade)
{
    const ShadowCullingData& data = header.cullingData;
    const Vector3f right = header.lightToWorld.GetAxisX();
    const Vector3f up = header.lightToWorld.GetAxisY();
    const Vector3f dir = header.lightDirection;
    cascade = ShadowCascade();
    cascade.lightToWorld.MakeIdentity();
    cascade.projection = DefaultCascadeProjection();
    if (header.casterBounds.IsEmpty())
        return;

    Vector3f corners[8];
    float t = 1.0f;
    // Stable corners are in camera space, close-fit corners in world space. If the stable depth
    // cannot be computed, the cascade falls back to close fit with t still 1.
    const bool stable = header.shadowProjection == 1 && StableFitDepth(header, corners, t);
    if (!stable)
        GetFrustumCornersFromMatrix(data.clipToWorld, corners);
    const float depthRange = data.projectionFar - data.projectionNear;
    // Where shadows end, as a fraction of the near-to-far range. With near 1, far 101, shadow
    // distance 51 and t = 1 it is 50 / 100 = 0.5; split ratios 0 and 0.25 then give a slice from 1
    // to 1 + 100 * 0.5 * 0.25 = 13.5.
    const float frac = depthRange != 0.0f ? (data.shadowDistance * t - data.projectionNear) / depthRange : 0.0f;
    // Written as a negation so that a NaN fraction leaves here too, along with shadow distances
    // that end at or before the near plane.
    if (!(frac > 1e-5f))
        return;
    cascade.splitNear = data.projectionNear + depthRange * frac * header.splitRatio[index];
    cascade.splitFar = data.projectionNear + depthRange * frac * header.splitRatio[index + 1];
    Vector3f split[8];
    SplitFrustumCorners(corners, split, frac * header.splitRatio[index], frac * header.splitRatio[index + 1]);

    dynamic_array<Vector3f> points(kMemTempJobAlloc);
    if (!stable)
    {
        // No points means that this slice has nothing to fit against the receiver bounds, so the
        // cascade stays invalid.
        ClipFrustumToBoxAndExtrude(split, dir, header.receiverBounds, points);
        if (points.empty())
            return;
    }

    const Vector3f c = BoxCentre(header.casterBounds);
    const float r = Magnitude(header.casterBounds.m_Max - header.casterBounds.m_Min) * 0.5f;
    // Only a reference point for light-space coordinates: it is subtracted in lightSpace and added
    // back when the centre returns to world space.
    Vector3f origin = c - dir * (1.2f * r);
    auto lightSpace = [&](const Vector3f& p)
    {
        const Vector3f d = p - origin;
        return Vector3f(Dot(d, right), Dot(d, up), Dot(d, dir));
    };
    MinMaxAABB extents;
    if (stable)
    {
        Vector3f s;
        float rho = 0.0f;
        BoundingSphereOfFrustumSlice(split, s, rho);
        // s is in camera space, so rho + |s.z| is the greatest depth the sphere reaches. The
        // sphere extends past its slice, and the split may follow it, but not beyond the shadow
        // distance.
        cascade.splitFar = std::min(data.shadowDistance, rho + std::fabs(s.z));
        cascade.sphereCentre = header.cameraToWorld.MultiplyPoint3(s);
        cascade.sphereRadius = rho;
        const Vector3f centre = lightSpace(cascade.sphereCentre);
        // A cube around the sphere has the same size whichever way the camera turns, which keeps
        // the texel size constant for the snapping below.
        extents = MinMaxAABB(centre - Vector3f(rho, rho, rho), centre + Vector3f(rho, rho, rho));
    }
    else
    {
        for (const Vector3f& p : points)
            extents.Encapsulate(lightSpace(p));
    }
    float w = extents.m_Max.x - extents.m_Min.x;
    float hgt = extents.m_Max.y - extents.m_Min.y;
    const float d = extents.m_Max.z - extents.m_Min.z;
    if (header.cascadeCount > 1)
    {
        // Ten texels of border.
        w += 10.0f * w / static_cast<float>(header.cascadeWidth);
        hgt += 10.0f * hgt / static_cast<float>(header.cascadeHeight);
    }
    // Taken after the border is added, since the snapping must use the size of the texels actually
    // rendered.
    cascade.texelSize[0] = w / static_cast<float>(header.cascadeWidth);
    cascade.texelSize[1] = hgt / static_cast<float>(header.cascadeHeight);

    // Snap the centre to whole texels so a slowly moving camera does not
    // make the shadow edges crawl.
    const Vector3f middle = BoxCentre(extents);
    Vector3f centre = origin + right * middle.x + up * middle.y + dir * middle.z;
    // With a texel of 0.25, a centre at 10.3 leaves 0.05 and moves to 10.25. fmod keeps the sign
    // of its first argument, so -10.3 moves to -10.25.
    const double sx = std::fmod(static_cast<double>(Dot(centre, right)), static_cast<double>(cascade.texelSize[0]));
    const double sy = std::fmod(static_cast<double>(Dot(centre, up)), static_cast<double>(cascade.texelSize[1]));
    // An extent of zero width gives a zero texel size, and fmod by zero is NaN; the centre is then
    // left unsnapped.
    if (std::isfinite(sx) && std::isfinite(sy))
        centre = centre - right * static_cast<float>(sx) - up * static_cast<float>(sy);

    const float halfDepth = d * 0.5f;
    // The origin is moved back so that the box starts 0.2 and ends 2.2 half depths in front of it,
    // with a margin of 0.1 on both sides. With a half depth of 10 the box spans 2 to 22 and the
    // planes lie at 1 and 23. A near plane offset of 2 pulls the near plane to 1 - 20 = -19, which
    // takes in casters closer to the light; an orthographic projection allows the negative value.
    origin = centre - dir * (1.2f * halfDepth);
    cascade.lightToWorld = MakeColumns(right, up, dir, origin);
    cascade.projectionNear = 0.1f * halfDepth - 10.0f * std::max(header.nearPlaneOffset, 0.0f);
    cascade.projectionFar = 2.3f * halfDepth;
    cascade.projection.MakeOrthographic(-w * 0.5f, w * 0.5f, -hgt * 0.5f, hgt * 0.5f, cascade.projectionNear,
                                        cascade.projectionFar);
    // The view looks along the light: its z axis is the negated direction.
    InverseOfAffine(cascade.lightToWorld, cascade.worldToView);
    NegateThirdRow(cascade.worldToView);
    Matrix4x4f projection;
    // cascade.projection keeps the ordinary depth direction; only the combined matrices carry the
    // reversal.
    ApplyReversedDepth(header.reversedDepth, cascade.projection, projection);
    cascade.worldToClip = Product(projection, cascade.worldToView);
    cascade.worldToShadow = Product(TextureSpaceMatrix(), cascade.worldToClip);
    cascade.valid = true;
}
} // namespace

void ApplyReversedDepth(bool reversedDepth, const Matrix4x4f& projection, Matrix4x4f& out)
{
    out = projection;
    if (reversedDepth)
        NegateThirdRow(out);
}

void SetShadowCascadeConstants(GfxDevice& device, const Matrix4x4f (&worldToShadow)[4], int32_t cascadeCount,
                               const float (&splitNear)[5], const Vector4f (&splitSpheres)[4], KeywordBitSet& keywords)
{
    BuiltinShaderState& builtins = device.GetBuiltinState();
    auto vector = [&](const char* name, float x, float y, float z, float w)
    {
        // A name the builtin table does not know is skipped, so index is never used unset.
        int32_t index = -1;
        if (FindBuiltinVector(name, index))
            builtins.vectors[index] = BuiltinVector4{x, y, z, w};
    };
    const char* const matrices[3] = {"velto_WorldToShadow1", "velto_WorldToShadow2", "velto_WorldToShadow3"};
    for (int32_t i = 0; i < 3; ++i)
    {
        int32_t index = -1;
        if (FindBuiltinMatrix(matrices[i], index))
            builtins.matrices[index] = worldToShadow[i + 1];
    }
    vector("_LightSplitsNear", splitNear[0], splitNear[1], splitNear[2], splitNear[3]);
    vector("_LightSplitsFar", splitNear[1], splitNear[2], splitNear[3], splitNear[4]);
    const char* const spheres[4] = {"velto_ShadowSplitSpheres0", "velto_ShadowSplitSpheres1",
                                    "velto_ShadowSplitSpheres2", "velto_ShadowSplitSpheres3"};
    for (int32_t i = 0; i < 4; ++i)
        vector(spheres[i], splitSpheres[i].x, splitSpheres[i].y, splitSpheres[i].z, splitSpheres[i].w);
    // The w of each sphere already holds the squared radius, as SetupShadowMatrices stores it.
    vector("velto_ShadowSplitSqRadii", splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w);
    float lengths[4];
    // An unused cascade has a zero matrix. The small term keeps its length above zero, so the
    // divisions below stay finite.
    for (int32_t i = 0; i < 4; ++i)
        lengths[i] = Magnitude(worldToShadow[i].GetAxisX()) + 1e-6f;
    vector("velto_ShadowCascadeScales", 1.0f, lengths[0] / lengths[1], lengths[0] / lengths[2],
           lengths[0] / lengths[3]);
    // The keyword set belongs to the caller and may still hold the bit from an earlier light, so
    // both cases write it.
    if (cascadeCount < 2)
        keywords.Set(10);
    else
        keywords.Reset(10);
}

void ShadowLightNearFar(float lightNearPlane, float range, bool point, float& outNear, float& outFar)
{
    // The light's own near plane counts only above a floor of 1% of the range, capped at 0.1. For
    // range 5 and near plane 0.02 the result is 0.05; for range 50 the floor is 0.1 and a point
    // light's far plane is 50.5.
    outNear = std::max(lightNearPlane, std::min(0.01f * range, 0.1f));
    outFar = point ? 1.01f * range : range;
}

// Builds one record per node that has at least one drawable material, plus one entry per such
// material. The header's caster bounds are grown here but not reset, so they must arrive empty.
void GatherShadowCasters(ShadowMapJobHeader& header)
{
    const ShadowCullingData& data = header.cullingData;
    MinMaxAABB hidden;
    header.casterRecords.clear();
    header.casterEntries.clear();
    const uint32_t count = header.casterNodes.GetNodeCount();
    for (uint32_t i = 0; i < count; ++i)
    {
        const RenderNode& node = header.casterNodes.GetNode(i);
        const bool inView =
            header.lightType == kLightDirectional && IntersectAABBPlanes(node.worldBounds, data.cameraCullingPlanes, 6);
        const size_t first = header.casterEntries.size();
        const int32_t subsetCount = node.settings.staticBatchSubMeshCount;
        for (int32_t j = 0; j < node.materialCount && node.materials != nullptr; ++j)
        {
            const SharedMaterialData* material = node.materials[j].shared;
            if (material == nullptr || material->shader == nullptr)
                continue;
            Shader* shader = data.replacementShader != nullptr ? data.replacementShader : material->shader;
            const int32_t subShader =
                FindReplacementSubShaderForTag(material->shader, data.replacementShader, data.replacementTag, 0);
            if (subShader < 0)
                continue;
            int32_t passIndex = 0;
            // The material is dropped only when neither the chosen subshader nor the shader as a
            // whole offers a caster pass.
            if (shader->GetShadowCasterPass(subShader, passIndex) == nullptr &&
                shader->GetShadowCasterPass() == nullptr)
                continue;
            ShadowCasterEntry entry;
            // Materials beyond the last submesh draw that submesh again. With first submesh 4,
            // count 3 and five materials the submeshes are 4, 5, 6, 6, 6; a count of 0 means no
            // clamping.
            entry.subMesh =
                node.settings.staticBatchFirstSubMesh + (j < subsetCount || subsetCount == 0 ? j : subsetCount - 1);
            entry.subShaderIndex = subShader;
            entry.shader = shader;
            entry.material = material;
            header.casterEntries.push_back(entry);
        }
        if (header.casterEntries.size() == first)
            continue;
        ShadowCasterRecord record;
        // Points into casterNodes, so the nodes must stay in place while the records are in use.
        // Entries are stored as a half-open index range instead, because casterEntries may
        // reallocate as it grows.
        record.bounds = &node.worldBounds;
        record.nodeIndex = static_cast<int32_t>(i);
        // Stands for the first cascade, and remains the final value when ComputeCascadeMasks
        // returns early.
        record.cascadeMask = 1;
        record.firstEntry = static_cast<int64_t>(first);
        record.endEntry = static_cast<int64_t>(header.casterEntries.size());
        header.casterRecords.push_back(record);
        // For point and spot lights inView is false, so their casters all go to hidden and reach
        // casterBounds through the fallback below.
        MinMaxAABB& box = inView ? header.casterBounds : hidden;
        box.Encapsulate(node.worldBounds.GetMin());
        box.Encapsulate(node.worldBounds.GetMax());
    }
    // A directional light fits its cascades to the casters the camera sees,
    // and to all casters only when it sees none.
    if (header.casterBounds.IsEmpty() && !hidden.IsEmpty())
    {
        header.casterBounds.Encapsulate(hidden.m_Min);
        header.casterBounds.Encapsulate(hidden.m_Max);
    }
}

void SetupShadowMatrices(ShadowMapJobHeader& header)
{
    // Matrices not filled later send every point to x = y = 0 at the near plane's depth, which is
    // 0, or 1 with reversed depth.
    for (Matrix4x4f& m : header.worldToShadow)
    {
        std::fill(m.m_Data, m.m_Data + 16, 0.0f);
        if (header.reversedDepth)
            m.Get(2, 3) = 1.0f;
    }
    if (header.casterRecords.empty())
        return;
    const Matrix4x4f texture = TextureSpaceMatrix();
    if (header.lightType == kLightPoint)
    {
        float zNear = 0.0f;
        float zFar = 0.0f;
        ShadowLightNearFar(header.lightNearPlane, header.range, true, zNear, zFar);
        const Vector3f p = header.lightPosition;
        for (int32_t f = 0; f < 6; ++f)
        {
            Matrix4x4f view;
            view.MakeIdentity();
            for (int32_t r = 0; r < 3; ++r)
            {
                const float* row = kCubeFaceBasis[f][r];
                for (int32_t c = 0; c < 3; ++c)
                    view.Get(r, c) = row[c];
                // Moves the light to the origin after the rotation. For the first face, which
                // looks along +x, and a light at x = 2, this row of the back axis gives 2; a point
                // at x = 5 gets z = -5 + 2 = -3, three units in front.
                view.Get(r, 3) = -(row[0] * p.x + row[1] * p.y + row[2] * p.z);
            }
            header.faceViews[f] = view;
            const float* back = kCubeFaceBasis[f][2];
            header.faceDirections[f] = Vector3f(-back[0], -back[1], -back[2]);
            // Ninety degrees at aspect 1 makes the six faces meet edge to edge. The projections
            // are stored without the depth reversal.
            header.faceProjections[f].MakePerspective(90.0f, 1.0f, zNear, zFar);
        }
        return;
    }
    if (header.lightType == kLightSpot)
    {
        float zNear = 0.0f;
        float zFar = 0.0f;
        ShadowLightNearFar(header.lightNearPlane, header.range, false, zNear, zFar);
        header.spotView = header.light->worldToLight;
        NegateThirdRow(header.spotView);
        header.spotProjection.MakePerspectiveFromCotangent(header.light->spotCotangent, zNear, zFar);
        Matrix4x4f projection;
        ApplyReversedDepth(header.reversedDepth, header.spotProjection, projection);
        header.worldToShadow[0] = Product(texture, Product(projection, header.spotView));
        return;
    }
    if (header.lightType != kLightDirectional)
        return;

    // Four cascades share the map as 2 by 2 tiles and two cascades sit side by side, so a 2048 by
    // 2048 map gives tiles of 1024 by 1024 or 1024 by 2048.
    const int32_t columns = header.cascadeCount == 4 || header.cascadeCount == 2 ? 2 : 1;
    const int32_t rows = header.cascadeCount == 4 ? 2 : 1;
    header.cascadeColumns = columns;
    header.cascadeRows = rows;
    header.cascadeWidth = header.width / columns;
    header.cascadeHeight = header.height / rows;
    header.cascadesDone = 0;
    for (int32_t row = 0; row < rows; ++row)
    {
        for (int32_t column = 0; column < columns; ++column)
        {
            const int32_t index = header.cascadesDone;
            ShadowCascade& cascade = header.cascades[index];
            SetupCascade(header, index, cascade);
            const float radius = cascade.sphereRadius;
            header.splitSpheres[index] =
                Vector4f(cascade.sphereCentre.x, cascade.sphereCentre.y, cascade.sphereCentre.z, radius * radius);
            ++header.cascadesDone;
        }
    }
    // Has to follow the loop above, because it reads the splits and spheres of every cascade.
    ComputeCascadeMasks(header.casterRecords.data(), static_cast<int32_t>(header.casterRecords.size()), header.cascades,
                        header.cascadeCount, header.lightToWorld.GetAxisX(), header.lightToWorld.GetAxisY(),
                        header.lightDirection, header.cullingData, header.shadowProjection == 1);
    for (int32_t index = 0; index < header.cascadesDone; ++index)
    {
        if (!header.cascades[index].valid)
            continue;
        // Shrinks the cascade's 0..1 square into its tile of the map. Cascade 3 of 4 gets scale
        // 0.5 and offset (0.5, 0.5), the last quarter. The cascade's own worldToShadow stays
        // untiled.
        Matrix4x4f tile;
        tile.MakeIdentity();
        tile.Get(0, 0) = 1.0f / static_cast<float>(columns);
        tile.Get(1, 1) = 1.0f / static_cast<float>(rows);
        tile.Get(0, 3) = static_cast<float>(index % columns) / static_cast<float>(columns);
        tile.Get(1, 3) = static_cast<float>(index / columns) / static_cast<float>(rows);
        header.worldToShadow[index] = Product(tile, header.cascades[index].worldToShadow);
    }
}

void ShadowSetupJob(void* data)
{
    ShadowMapJobHeader& header = *static_cast<ShadowMapJobHeader*>(data);
    const SharedLightData& light = *header.light;
    // These copies come first because both steps below read the light type, and the matrices also
    // need the position, direction, range and near plane.
    header.lightPosition = light.GetPosition();
    header.lightDirection = light.GetForward();
    header.lightToWorld = light.lightToWorld;
    header.range = light.GetEffectiveRange();
    header.shadowType = light.shadows.m_Type;
    header.bias = light.shadows.m_Bias;
    header.normalBias = light.shadows.m_NormalBias;
    header.lightType = light.type;
    header.lightNearPlane = light.shadows.m_NearPlane;
    GatherShadowCasters(header);
    SetupShadowMatrices(header);
}

void ComputeCascadeMasks(ShadowCasterRecord* records, int32_t recordCount, const ShadowCascade* cascades,
                         int32_t cascadeCount, const Vector3f& lightRight, const Vector3f& lightUp,
                         const Vector3f& lightDirection, const ShadowCullingData& data, bool stableFit)
{
    if (cascadeCount <= 1 && !stableFit)
        return;
    ShadowCasterPlanes planes[4];
    float sphereX[4] = {};
    float sphereY[4] = {};
    for (int32_t i = 0; i < cascadeCount; ++i)
    {
        const ShadowCascade& cascade = cascades[i];
        if (!cascade.valid)
            continue;
        sphereX[i] = Dot(cascade.sphereCentre, lightRight);
        sphereY[i] = Dot(cascade.sphereCentre, lightUp);
        if (cascadeCount == 1)
            continue;
        Plane frustum[6];
        // Copied afresh for each cascade so that the plane shifts do not add up.
        std::copy(data.shadowCullingPlanes, data.shadowCullingPlanes + 6, frustum);
        // Both shifts move a plane inward, from the camera's near clip and shadow distance to this
        // split. For clip 0.3, distance 100 and a split of 20 to 50, d drops by 19.7 on the near
        // plane and by 50 on the far one.
        frustum[4].d -= cascade.splitNear - data.nearClip;
        frustum[5].d += cascade.splitFar - data.shadowDistance;
        // Only planes between neighbouring cascades stay unflagged: the near plane from the second
        // cascade on, and the far plane before the last.
        const uint8_t skip[6] = {
            1, 1, 1, 1, static_cast<uint8_t>(i == 0 ? 1 : 0), static_cast<uint8_t>(i == cascadeCount - 1 ? 1 : 0)};
        const float nearRatio = data.projectionNear != 0.0f ? cascade.splitNear / data.projectionNear : 1.0f;
        const float farRatio = data.projectionFar != 0.0f ? cascade.splitFar / data.projectionFar : 1.0f;
        ShadowCasterCullingPlanes(data.orthographic, frustum, data.clipToWorld, data.position, kLightDirectional,
                                  lightDirection, planes[i], skip, nearRatio, farRatio);
    }
    for (int32_t r = 0; r < recordCount; ++r)
    {
        ShadowCasterRecord& record = records[r];
        // Starts with every cascade set, 15 for four, and the tests below only clear bits.
        int32_t mask = (1 << cascadeCount) - 1;
        const AABB& box = *record.bounds;
        if (stableFit)
        {
            // Compares positions across the light only. Distance along the light is ignored, since
            // a caster far up the light can still shadow the sphere.
            const float x = Dot(box.m_Center, lightRight);
            const float y = Dot(box.m_Center, lightUp);
            const float reach = Magnitude(box.m_Extent);
            for (int32_t i = 0; i < cascadeCount; ++i)
            {
                const float dx = x - sphereX[i];
                const float dy = y - sphereY[i];
                const float limit = reach + cascades[i].sphereRadius;
                // Offsets 3 and 4 give 25; with reach 1 and radius 3 the limit squared is 16, so
                // the bit is cleared. A negative limit is tested separately because squaring would
                // hide its sign.
                if (dx * dx + dy * dy > limit * limit || limit < 0.0f)
                    mask &= ~(1 << i);
            }
        }
        if (cascadeCount > 1)
        {
            for (int32_t i = 0; i < cascadeCount; ++i)
            {
                // An invalid cascade never had its planes filled, so it must not reach the plane
                // test.
                if ((mask & (1 << i)) == 0 || !cascades[i].valid)
                    continue;
                if (!IntersectAABBPlanes(box, planes[i].planes, planes[i].count))
                    mask &= ~(1 << i);
            }
        }
        record.cascadeMask = mask;
    }
}
