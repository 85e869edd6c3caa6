// The trail ribbons of one particle system: each particle's head and stored
// points widened in view space by the shared line routines, with the width
// and colour of the trail module, written as one strip for the system.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/particles/ParticleAppearance.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleGeometry.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/ParticleSystemModules.h"
#include "Runtime/renderers/LineGeometry.h"

namespace
{
// Each constant is passed to ModuleRandom with the particle's seed, one for each trail property,
// so a property draws the same number for a given particle whenever it is asked.
constexpr uint32_t kTrailColorOverLifetimeRandom = 0x591BC05Cu;
constexpr uint32_t kTrailWidthRandom = 0xFEDC345Bu;
constexpr uint32_t kTrailColorOverTrailRandom = 0x6CF2AC20u;

// The particle's width factor: its drawn size when the trail follows it.
float TrailWidthFactor(const ParticleTrailJob& job, const ParticleArrays& p, const ParticleRecord& record)
{
    // A trail that ignores particle size gets the neutral factor 1, which leaves the width to the
    // scale and the trail curve.
    if (job.sizeAffectsWidth == 0)
        return 1.0f;
    Vector3f sizes = record.size;
    const ParticleSystemModules& m = *job.modules;
    // Both modules work on the same local sizes in turn, size first and then speed; the stored
    // record stays unchanged.
    if (m.size.enabled)
        m.size.UpdateSingle(record, p.size3D, sizes);
    if (m.sizeBySpeed.enabled)
        m.sizeBySpeed.UpdateSingle(record, p.size3D, sizes);
    if (!p.size3D)
        return sizes.x;
    // Several axes are folded into one width by a geometric mean. Outside mesh mode, sizes 2 and 8
    // give sqrt(16) = 4; in mesh mode, 1, 2 and 4 give cbrt(8) = 2.
    return job.meshMode != 0 ? std::cbrt(sizes.x * sizes.y * sizes.z) : std::sqrt(std::fabs(sizes.x * sizes.y));
}

// Starts from white, so a trail that does not inherit the particle's colour shows the lifetime
// gradient alone. The result holds for the whole ribbon; the colour along the trail is multiplied
// in later, point by point.
uint32_t TrailParticleColor(const ParticleTrailJob& job, const ParticleRecord& record)
{
    uint32_t color = 0xFFFFFFFFu;
    const ParticleSystemModules& m = *job.modules;
    if (job.inheritParticleColor != 0)
    {
        color = record.color;
        if (m.color.enabled)
            (void)m.color.UpdateSingle(record, color);
        if (m.colorBySpeed.enabled)
            (void)m.colorBySpeed.UpdateSingle(record, color);
    }
    const float age = AppearanceAgeFraction(record.startLifetime, record.remainingLifetime);
    const ColorRGBA32 overLifetime =
        m.trail.colorOverLifetime.EvaluateOne(age, ModuleRandom(record.randomSeed, kTrailColorOverLifetimeRandom));
    return AppearanceMultiplyColorSingle(color, overLifetime);
}
} // namespace

// Writes one ribbon after another and then fills the rest of the buffer, so all vertexCount
// vertices are defined on return, even with no particles or modules. The caller must supply room
// for vertexCount vertices.
void WriteParticleTrails(const ParticleTrailJob& job, LineVertex* vertices, uint32_t vertexCount)
{
    if (vertices == nullptr || vertexCount == 0)
        return;
    uint32_t written = 0;
    const ParticleArrays* particlesPointer = job.particles;
    if (particlesPointer != nullptr && job.modules != nullptr && particlesPointer->usesTrailHistory)
    {
        const ParticleArrays& p = *particlesPointer;
        const ParticleTrails& trails = p.trailHistory;
        const TrailModule& trail = job.modules->trail;
        const uint64_t ring = trails.pointsPerParticle;
        // The shorter of the two arrays bounds the loop, so a particle without a trail entry is
        // not read.
        const size_t count = std::min<size_t>(p.count(), trails.pointCount.size());
        // One width factor stands for a non-uniform scale: 1, 2 and 4 give 2. The absolute value
        // keeps a mirrored scale from turning it negative.
        const float scaleWidth = std::cbrt(std::fabs(job.particleScale.x * job.particleScale.y * job.particleScale.z));

        // One point list and one set of working arrays for the longest ring.
        const size_t m = size_t(ring) + 1;
        dynamic_array<Vector3f> points(kMemTempAlloc);
        points.Resize(m);
        dynamic_array<LineWorkPoint> positions(kMemTempAlloc);
        positions.Resize(m);
        dynamic_array<float> lengths(kMemTempAlloc);
        lengths.Resize(m);
        dynamic_array<Vector2f> sides(kMemTempAlloc);
        // One allocation holds two arrays of m entries: sides in the first half, miters in the
        // second.
        sides.Resize(2 * m);
        LineBuildScratch s;
        s.positions = positions.data();
        s.segmentLength = lengths.data();
        s.side = sides.data();
        s.miter = sides.data() + m;
        s.numCornerVertices = 0;
        s.numCapVertices = 0;
        s.alignment = 0;
        s.loop = false;

        for (size_t i = 0; i < count; ++i)
        {
            // Capping at ring keeps the reads inside this particle's slots. A ring of 0 also gives
            // c = 0 and is skipped, so the modulo below never divides by zero.
            const uint64_t c = std::min(trails.pointCount[i], ring);
            if (c == 0)
                continue;
            const uint64_t needed = ParticleTrailVertexCount(c);
            // A ribbon is written whole or not at all, and the first one that does not fit ends
            // the loop for the later particles too. The sum is taken in 64 bits, so it cannot wrap
            // before the comparison.
            if (written + needed > vertexCount)
                break;
            // Point 0 is the head, then the stored points newest first.
            const Vector4f* stored = trails.points.data() + i * ring;
            for (uint64_t k = 0; k < c; ++k)
            {
                // writeIndex names the newest slot, and adding ring before subtracting k keeps the
                // unsigned value from going below zero. With ring 4, writeIndex 1 and c = 3 the
                // slots read are 1, 0 and 3.
                const Vector4f& point = stored[(trails.writeIndex[i] + ring - k) % ring];
                points[size_t(k) + 1] = Vector3f(point.x, point.y, point.z);
            }
            const Vector3f position(p.positionX[i], p.positionY[i], p.positionZ[i]);
            // World-space trails need the head moved out of simulation space to match their stored
            // points. Past 100 percent of its age the particle's head falls on the newest stored
            // point, so the ribbon stops growing from the particle's position.
            if (job.worldSpaceTrails != 0)
                points[0] = p.agePercent[i] > 100.0f ? points[1] : job.simulationToWorld.MultiplyPoint3(position);
            else
                points[0] = position;

            ParticleRecord record;
            ExportParticles(p, &record, 1, i);
            const float width = scaleWidth * TrailWidthFactor(job, p, record);
            const uint32_t particleColor = TrailParticleColor(job, record);

            // The scratch is shared by all ribbons, so its count and length are set again for each
            // particle. totalLength starts just above zero because it later divides the travelled
            // distance.
            s.count = size_t(c) + 1;
            s.totalLength = 1e-6f;
            PrepareLinePoints(s, job.pointMatrix, points.data(), int32_t(c + 1));

            LineVertex* ribbon = vertices + written;
            // Emission starts one vertex in, which leaves ribbon[0] free for the repeated end.
            LineEmitter emitter{ribbon + 1, &job.cameraToWorld, ColorRGBA32(), 0.0f};
            // Both numbers are drawn once per particle, outside the point loop, so width and
            // colour do not jump between random choices along one ribbon.
            const float widthRandom = ModuleRandom(record.randomSeed, kTrailWidthRandom);
            const float colorRandom = ModuleRandom(record.randomSeed, kTrailColorOverTrailRandom);
            float travelled = 0.0f;
            for (uint64_t k = 0; k <= c; ++k)
            {
                travelled += s.segmentLength[k];
                const float byLength = travelled / s.totalLength;
                const float byIndex = float(k) / float(c);
                float u = byLength;
                // With c = 4, k = 2, 5 units travelled and a total of 10, the default gives u =
                // 0.5, mode 1 gives 5, mode 2 gives 0.5 and mode 3 gives 2.
                switch (trail.textureMode)
                {
                case 1:
                    u = travelled;
                    break;
                case 2:
                    u = byIndex;
                    break;
                case 3:
                    u = float(k);
                    break;
                default:
                    break;
                }
                // Width and colour follow the point index in modes 2 and up, otherwise the
                // distance. The clamp holds the curve input within 0 to 1 while u itself stays
                // unclamped.
                const float along = std::clamp(trail.textureMode >= 2 ? byIndex : byLength, 0.0f, 1.0f);
                const ColorRGBA32 g = trail.colorOverTrail.EvaluateOne(along, colorRandom);
                emitter.color = UnpackParticleColor(
                    AppearanceMultiplyColorSingle(PackParticleColor32(g), UnpackParticleColor(particleColor)));
                emitter.u = u;
                // The pair lies at ± half this width about the point.
                EmitLinePointPair(s, emitter, size_t(k),
                                  width * std::max(0.0f, trail.widthOverTrail.Evaluate(along, widthRandom)));
            }
            // Repeated ends part this ribbon from its neighbours.
            ribbon[0] = ribbon[1];
            // This relies on ParticleTrailVertexCount leaving room for a pair at each of the c + 1
            // points plus the two repeats: for c = 3 that is 8 + 2 = 10.
            ribbon[needed - 1] = ribbon[needed - 2];
            written += uint32_t(needed);
        }
    }
    // There is no last vertex to repeat here, so the buffer is zeroed, which collapses the strip
    // to one point.
    if (written == 0)
    {
        std::memset(static_cast<void*>(vertices), 0, sizeof(LineVertex) * vertexCount);
        return;
    }
    // Copies of the last vertex only add triangles without area, so the full vertexCount can be
    // drawn whatever number of ribbons was written.
    for (uint32_t v = written; v < vertexCount; ++v)
        vertices[v] = vertices[written - 1];
}
