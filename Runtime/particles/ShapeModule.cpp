// The shape module: settings, stored form and validation; placement on the
// primitive shapes; loop positions; the shape's bounds.
#include "Runtime/particles/ShapeModule.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/SkinningSnapshot.h"
#include "Runtime/graphics/mesh/StripConversion.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleSystemMainSettings.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/shaders/Material.h"

namespace
{
// Places new particles in groups of four lanes: a kernel fills a ShapeGroup with points and
// directions, then ApplyPlacement mixes the directions and writes the particles. PlaceParticles
// copies the settings into one ShapeCall and picks the kernel by type and mode. Mesh types sample
// a triangle table instead; ResolveMeshSource builds it, AcquireMeshData must hold the mesh data
// before placement, and ReleaseMeshData gives it back. The draws come from m_Random, so a change
// in their number or order changes the placement of later particles.
constexpr float kShapePi = 3.1415927f;
constexpr float kShapeTwoPi = 6.2831855f;
constexpr float kShapeHalfPi = 1.5707964f;
constexpr float kShapeInverseTwoPi = 0.15915494f;

float ShapeDegreesToRadians(float degrees)
{
    // 90 gives 0.25 · 2π, about 1.5708; 360 gives exactly kShapeTwoPi, so a full arc and a full
    // loop turn agree.
    return degrees / 360.0f * 2.0f * kShapePi;
}

// cos(2πt) for t in turns: the distance of t from its nearest integer folded
// into a quarter turn, then an even polynomial.
float ShapeCosTurns(float t)
{
    // The bias takes the sign of t so that negative values round the same way as positive ones.
    // The compiler must not regroup the sum below: (t + bias) - bias would collapse to t and the
    // folding would be lost.
    const float bias = std::copysign(8388608.0f, t);
    // Adding and removing 2^23 rounds to the nearest integer; beyond 2^23
    // every float is an integer already.
    const float n = std::fabs(t) < 8388608.0f ? (t + bias) - bias : t;
    // The cosine at distance d from a whole turn equals the sine at c = 0.25 - d, so the series
    // below has odd powers of c. For t = 2.3, n is 2, c is -0.05 and the result about -0.309, the
    // cosine of 108 degrees.
    const float c = 0.25f - std::fabs(t - n);
    const float c2 = c * c;
    return c * (6.283185f + c2 * (-41.34166f + c2 * (81.60182f + c2 * (-76.56862f + c2 * 39.657032f))));
}

// Arctangent for a in [0, 1] only; ShapeAtan2 brings larger ratios into this range by taking their
// reciprocal. At a = 1 the coefficients add up to about 0.7854, which is π/4.
float ShapeAtanUnit(float a)
{
    const float a2 = a * a;
    return a * (0.99999946f +
                a2 * (-0.3332646f +
                      a2 * (0.19881524f +
                            a2 * (-0.13487266f + a2 * (0.08387136f + a2 * (-0.037013143f + a2 * 0.007862508f))))));
}

// Points and directions before scale and basis, stored by component so that a kernel can fill one
// lane after another. The kernels fill four lanes even when fewer particles remain; ApplyPlacement
// drops the surplus.
struct ShapeGroup
{
    float px[4], py[4], pz[4];
    float dx[4], dy[4], dz[4];
};

// Takes one number per lane. A last group with a single particle therefore uses up as many numbers
// as a full group.
void ShapeDraw(RandomLanes& random, float (&u)[4])
{
    random.NextFloat4(u);
}

// Gives a unit vector, or +x when the squared length is at most 1e-5 or NaN. A zero direction,
// such as that of a mesh without normals, thus becomes (1, 0, 0) and there is no division by zero.
void ShapeNormalize(float& x, float& y, float& z)
{
    const float lengthSquared = x * x + y * y + z * z;
    if (lengthSquared > 1e-5f)
    {
        const float inverse = 1.0f / std::sqrt(lengthSquared);
        x *= inverse;
        y *= inverse;
        z *= inverse;
    }
    else
    {
        x = 1.0f;
        y = z = 0.0f;
    }
}

// Settings fixed for one placement call.
struct ShapeCall
{
    // Turns scaled positions and velocities from the shape's space into the one the particles are
    // stored in.
    SpaceConversion basis;
    float scale[3];
    float radius;
    // Sine and cosine of the cone's angle, measured from the z axis, and the cone's length along
    // its slope.
    float sinAngle, cosAngle, length;
    float half[3];
    // The range and step of the arc (radians) or of the edge (distance), and
    // the two loop positions in the same units.
    float range, step, loop, previousLoop;
    // Kept above 0 by PlaceParticles, since the burst-spread mode divides by it.
    float spreadDivisor;
    float randomDirection, sphericalDirection;
    bool align, rotation3D, writeAxis;
    // Gives a particle its place within the step, which the loop modes use to move between
    // previousLoop and loop.
    EmissionTiming timing;
    // The batch's first particle; subtracting it from a particle index gives the position in the
    // batch.
    size_t first;
};

float ShapeQuantise(float v, float step)
{
    // Rounds down to a multiple of step: 0.7 with step 0.25 gives 0.5, and -0.1 gives -0.25. A
    // step of 0 leaves v as it is, which is how a spread of 0 turns the stepping off.
    return step > 0.0f ? step * std::floor(v / step) : v;
}

float ShapeAgeFraction(const ShapeCall& call, size_t k)
{
    // Runs from 0, the loop position at the end of the step, to 1, the position before it. With
    // step 0.25 and offset 0.5, particle 1 gets 0.375. The clamp keeps particles from landing
    // outside the stretch covered in this step.
    return std::clamp(call.timing.ageFractionStep * (call.timing.ageFractionOffset + float(k)), 0.0f, 1.0f);
}

// One random position in [0, range] for each of four lanes, on a multiple of
// step when step is above 0.
void RandomMultiModeValue(RandomLanes& random, float range, float step, float (&out)[4])
{
    float u[4];
    ShapeDraw(random, u);
    // The count is rounded up so that a last partial slot can be chosen too: range 1 with step 0.3
    // has 4 slots, at 0, 0.3, 0.6 and 0.9.
    const float slots = step > 0.0f ? std::ceil(range / step) : 0.0f;
    for (int lane = 0; lane < 4; ++lane)
        out[lane] = step > 0.0f ? step * std::floor(slots * (1.0f - u[lane])) : range * (1.0f - u[lane]);
}

// The position along the arc or the edge for the four lanes of the group
// that starts at index.
template <int Mode>
void ShapeParameterValue(const ShapeCall& call, RandomLanes& random, size_t index, float (&out)[4])
{
    const float range = call.range;
    const float step = call.step;
    if constexpr (Mode == kMultiModeRandom)
        RandomMultiModeValue(random, range, step, out);
    else
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            // Counts from the batch's first particle, so the spacing does not depend on how many
            // particles were alive before.
            const size_t k = index + size_t(lane) - call.first;
            float v;
            if constexpr (Mode == kMultiModeBurstSpread)
            {
                // Spaces the batch evenly in order. Four particles over half a circle have divisor
                // 3 and land at 0, 60, 120 and 180 degrees; over a full circle the divisor is 4
                // and they land at 0, 90, 180 and 270.
                v = ShapeQuantise(range * float(k) / call.spreadDivisor, step);
            }
            else
            {
                // Spreads the particles of one step over the stretch the loop position crossed,
                // instead of piling them up at its end.
                v = call.loop + (call.previousLoop - call.loop) * ShapeAgeFraction(call, k);
                v = ShapeQuantise(v, step);
                // Must come before the divisions by range below; the negated test also catches
                // NaN.
                if (!(range > 0.0f))
                {
                    v = 0.0f;
                }
                else if constexpr (Mode == kMultiModeLoop)
                {
                    // Wraps into the range. trunc keeps the sign, so a loop running backwards
                    // leaves a negative rest that needs one more range: with range 2, 5 gives 1
                    // and -0.5 gives 1.5.
                    v = v - range * std::trunc(v / range);
                    if (v < 0.0f)
                        v += range;
                }
                else
                {
                    // Counts in ranges and folds to a period of 2, where the second half runs
                    // back. 3.25 becomes 1.25 and then about 0.75.
                    float b = v / range;
                    b = std::fabs(b - 2.0f * std::trunc(b * 0.5f));
                    // The small subtraction keeps the turning point below 1. At exactly 1 the
                    // floor below would otherwise give 0 and throw the particle from the far end
                    // to the start.
                    if (b >= 1.0f)
                        b = 2.0f - b - 0.000001f;
                    b = b - std::floor(b);
                    v = range * b;
                }
            }
            // Covers the burst-spread mode as well, which has no range test of its own.
            out[lane] = range > 0.0f ? v : 0.0f;
        }
    }
}

// The shared last step for one group: direction mixing, scale and basis,
// velocity direction, alignment and axis of rotation.
void ApplyPlacement(const ShapeCall& call, ParticleArrays& p, size_t index, ShapeGroup& g, RandomLanes& random,
                    float randomDirection)
{
    // The kernels leave directions of varying length, such as radius times the unit vector, so
    // they are brought to length 1 before mixing. The mixed result is not normalised again: a
    // partly mixed direction can be shorter than 1 and then lowers the speed set below.
    for (int lane = 0; lane < 4; ++lane)
        ShapeNormalize(g.dx[lane], g.dy[lane], g.dz[lane]);
    if (randomDirection > 0.0f)
    {
        float u1[4], u2[4];
        ShapeDraw(random, u1);
        ShapeDraw(random, u2);
        for (int lane = 0; lane < 4; ++lane)
        {
            // A uniform height and a uniform angle give an even spread over the unit sphere. max
            // guards the root against a tiny negative value from rounding when z is near 1 or -1.
            const float z = 1.0f - 2.0f * u1[lane];
            const float phi = (1.0f - u2[lane]) * kShapeTwoPi;
            const float s = std::sqrt(std::max(1.0f - z * z, 0.0f));
            // Moves the direction towards the random one by the given fraction; 1 replaces it.
            g.dx[lane] += (s * ShapeCos(phi) - g.dx[lane]) * randomDirection;
            g.dy[lane] += (s * ShapeSin(phi) - g.dy[lane]) * randomDirection;
            g.dz[lane] += (z - g.dz[lane]) * randomDirection;
        }
    }
    if (call.sphericalDirection > 0.0f)
    {
        // Blends towards the line from the shape's origin to the point, taken before scaling. It
        // comes after the random mix, so an amount of 1 overrides that mix completely.
        for (int lane = 0; lane < 4; ++lane)
        {
            float nx = g.px[lane], ny = g.py[lane], nz = g.pz[lane];
            ShapeNormalize(nx, ny, nz);
            g.dx[lane] += (nx - g.dx[lane]) * call.sphericalDirection;
            g.dy[lane] += (ny - g.dy[lane]) * call.sphericalDirection;
            g.dz[lane] += (nz - g.dz[lane]) * call.sphericalDirection;
        }
    }
    // The group may reach past the last particle, and its surplus lanes are dropped here.
    const size_t end = std::min(index + 4, p.count());
    for (size_t i = index; i < end; ++i)
    {
        const int lane = int(i - index);
        float px = g.px[lane] * call.scale[0];
        float py = g.py[lane] * call.scale[1];
        float pz = g.pz[lane] * call.scale[2];
        // The offset is added, so the particle's position must already hold the point the shape is
        // placed at.
        call.basis.Apply(px, py, pz);
        p.positionX[i] += px;
        p.positionY[i] += py;
        p.positionZ[i] += pz;
        const float vx = p.velocityX[i], vy = p.velocityY[i], vz = p.velocityZ[i];
        // Placement keeps the stored speed and replaces the direction, so the start velocity has
        // to be written before this runs; its own direction does not matter.
        const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
        float dx = g.dx[lane] * speed, dy = g.dy[lane] * speed, dz = g.dz[lane] * speed;
        call.basis.Apply(dx, dy, dz);
        p.velocityX[i] = dx;
        p.velocityY[i] = dy;
        p.velocityZ[i] = dz;
        const float x = g.dx[lane], y = g.dy[lane], z = g.dz[lane];
        if (call.rotation3D && call.align)
        {
            // Splits the direction into a turn about Y and a tilt about X, using its length in the
            // xz plane. Direction (0, 0, 1) gives a tilt of 0 and a turn of π; the angles are
            // added to the start rotation.
            const float h2 = x * x + z * z;
            float cz, sx;
            if (h2 > 1e-5f)
            {
                const float inverse = 1.0f / std::sqrt(h2);
                cz = z * inverse;
                sx = -x * inverse;
            }
            else
            {
                // A direction along the y axis has no heading in the xz plane, and dividing by its
                // length there would blow up. Fixed values stand in: (0, 1, 0) gives a tilt of
                // -π/2.
                cz = 0.0f;
                sx = y;
            }
            p.rotationX[i] += ShapeAtan2(-y, z * cz - x * sx);
            p.rotationY[i] += ShapeAtan2(-sx, -cz);
        }
        if (call.writeAxis)
        {
            // An axis in the xy plane at right angles to the direction. When the direction runs
            // nearly along z, the particle's offset takes its place: (0, 0, 1) at offset (0, 2)
            // gives the axis (-1, 0, 0). With neither usable the axis is +y.
            float ax = -y, ay = x;
            if (ax * ax + ay * ay <= 0.01f)
            {
                ax = -py;
                ay = px;
            }
            const float lengthSquared = ax * ax + ay * ay;
            if (lengthSquared <= 0.01f)
            {
                ax = 0.0f;
                ay = 1.0f;
            }
            else
            {
                const float inverse = 1.0f / std::sqrt(lengthSquared);
                ax *= inverse;
                ay *= inverse;
            }
            p.axisOfRotationX[i] = ax;
            p.axisOfRotationY[i] = ay;
            p.axisOfRotationZ[i] = 0.0f;
        }
    }
}

// Point and direction of one group on a shape without an arc.
template <int Type>
void ShapeSolidGroup(const ShapeCall& call, RandomLanes& random, ShapeGroup& g)
{
    const float R = call.radius;
    if constexpr (Type == kShapeSphere || Type == kShapeSphereSurface || Type == kShapeHemisphere ||
                  Type == kShapeHemisphereSurface)
    {
        float u1[4], u2[4], u3[4] = {};
        ShapeDraw(random, u1);
        ShapeDraw(random, u2);
        constexpr bool inside = Type == kShapeSphere || Type == kShapeHemisphere;
        // The surface types skip this third draw, so they use up fewer random numbers than the
        // filled ones.
        if constexpr (inside)
            ShapeDraw(random, u3);
        for (int lane = 0; lane < 4; ++lane)
        {
            float z = 1.0f - 2.0f * u1[lane];
            const float phi = (1.0f - u2[lane]) * kShapeTwoPi;
            const float s = std::sqrt(std::max(1.0f - z * z, 0.0f));
            float r = R;
            // Volume grows with the cube of the radius, so the cube root spreads points evenly
            // instead of crowding the centre. The 0.005 keeps the radius at or above about 0.171
            // R, the cube root of 0.005.
            if constexpr (inside)
                r = R * ShapeCubeRoot(0.005f * u3[lane] + (1.0f - u3[lane]));
            // Folds the lower half up, which keeps the spread even and costs no extra draw.
            if constexpr (Type == kShapeHemisphere || Type == kShapeHemisphereSurface)
                z = std::fabs(z);
            // The point doubles as the outward direction; ApplyPlacement brings it to length 1.
            g.px[lane] = g.dx[lane] = r * s * ShapeCos(phi);
            g.py[lane] = g.dy[lane] = r * s * ShapeSin(phi);
            g.pz[lane] = g.dz[lane] = r * z;
        }
    }
    else
    {
        float u[3][4];
        for (auto& draw : u)
            ShapeDraw(random, draw);
        float* coordinates[3] = {g.px, g.py, g.pz};
        // Works out to half · (1 - 2u), a value between -half and +half on each axis.
        for (int axis = 0; axis < 3; ++axis)
            for (int lane = 0; lane < 4; ++lane)
                coordinates[axis][lane] = call.half[axis] * (1.0f - u[axis][lane]) - call.half[axis] * u[axis][lane];
        if constexpr (Type == kShapeBoxSurface || Type == kShapeBoxEdges)
        {
            uint32_t words[4];
            random.Next4(words);
            for (int lane = 0; lane < 4; ++lane)
            {
                // Picks one of the three axes with equal chance, whatever the box's proportions.
                const int chosen = int(words[lane] % 3u);
                for (int axis = 0; axis < 3; ++axis)
                {
                    // A surface point has the chosen axis pushed out to its face; an edge point
                    // keeps the chosen axis free and has the other two pushed out. With half sizes
                    // (1, 2, 3), axis 0 and point (0.2, -0.5, 1), the surface gives (1, -0.5, 1)
                    // and the edges give (0.2, -2, 3).
                    const bool snap = Type == kShapeBoxSurface ? axis == chosen : axis != chosen;
                    if (snap)
                        coordinates[axis][lane] = std::copysign(call.half[axis], coordinates[axis][lane]);
                }
            }
        }
        for (int lane = 0; lane < 4; ++lane)
        {
            // Box particles head along +z wherever they start.
            g.dx[lane] = g.dy[lane] = 0.0f;
            g.dz[lane] = 1.0f;
        }
    }
}

// Point and direction of one group on a shape with an arc, or on the edge.
template <int Type, int Mode>
void ShapeArcGroup(const ShapeCall& call, RandomLanes& random, size_t index, ShapeGroup& g)
{
    float theta[4];
    // An angle in radians for the round shapes and a distance for the edge, already stepped and
    // looped by mode.
    ShapeParameterValue<Mode>(call, random, index, theta);
    const float R = call.radius;
    if constexpr (Type == kShapeEdge)
    {
        for (int lane = 0; lane < 4; ++lane)
        {
            // theta runs over one radius, so doubling it covers the edge from -R to R: with R = 2,
            // 0.5 lands at x = -1.
            g.px[lane] = 2.0f * theta[lane] - R;
            g.py[lane] = g.pz[lane] = 0.0f;
            g.dx[lane] = g.dz[lane] = 0.0f;
            g.dy[lane] = 1.0f;
        }
        return;
    }
    float c[4], s[4];
    for (int lane = 0; lane < 4; ++lane)
    {
        c[lane] = ShapeCos(theta[lane]);
        s[lane] = ShapeSin(theta[lane]);
    }
    if constexpr (Type == kShapeCircle || Type == kShapeCircleRim)
    {
        float u[4];
        if constexpr (Type == kShapeCircle)
            ShapeDraw(random, u);
        for (int lane = 0; lane < 4; ++lane)
        {
            float r = R;
            // The radius is linear in u, so points lie denser towards the centre than with the
            // root used for cones. The smallest radius, 0.005, still has a squared length of
            // 2.5e-5, above the limit where ShapeNormalize falls back to +x.
            if constexpr (Type == kShapeCircle)
                r = 0.005f * u[lane] + R * (1.0f - u[lane]);
            g.px[lane] = g.dx[lane] = r * c[lane];
            g.py[lane] = g.dy[lane] = r * s[lane];
            g.pz[lane] = g.dz[lane] = 0.0f;
        }
        return;
    }
    else
    {
        constexpr bool filled = Type == kShapeConeBase || Type == kShapeConeVolume;
        // The distance from the axis as a fraction of the radius; the rim and surface types stay
        // at 1.
        float rho[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        if constexpr (filled)
        {
            float u[4];
            ShapeDraw(random, u);
            // The root makes the spread even by area, and 0.005 keeps the fraction at or above
            // about 0.07.
            for (int lane = 0; lane < 4; ++lane)
                rho[lane] = std::sqrt(0.005f * u[lane] + (1.0f - u[lane]));
        }
        if constexpr (Type == kShapeConeBase || Type == kShapeConeBaseRim)
        {
            // Where the particle sits on the disc decides how far it leans: the middle goes nearly
            // straight up and the rim leans by the full angle.
            float discX[4], discY[4];
            for (int lane = 0; lane < 4; ++lane)
            {
                discX[lane] = rho[lane] * c[lane];
                discY[lane] = rho[lane] * s[lane];
            }
            // Random direction is mixed here rather than in ApplyPlacement, by moving the disc
            // point towards a second random one. Both points lie on the unit disc and so does
            // their mix, hence the direction stays inside the cone.
            const float a = call.randomDirection;
            if (a > 0.0f)
            {
                float u1[4], u2[4];
                ShapeDraw(random, u1);
                ShapeDraw(random, u2);
                for (int lane = 0; lane < 4; ++lane)
                {
                    const float psi = (1.0f - u1[lane]) * kShapeTwoPi;
                    const float rho2 = std::sqrt(0.005f * u2[lane] + (1.0f - u2[lane]));
                    const float ox = rho[lane] * c[lane], oy = rho[lane] * s[lane];
                    discX[lane] = ox + (rho2 * ShapeCos(psi) - ox) * a;
                    discY[lane] = oy + (rho2 * ShapeSin(psi) - oy) * a;
                }
            }
            for (int lane = 0; lane < 4; ++lane)
            {
                // The position uses the unmixed disc point, so random direction does not shift
                // where particles start.
                g.px[lane] = R * rho[lane] * c[lane];
                g.py[lane] = R * rho[lane] * s[lane];
                g.pz[lane] = 0.0f;
                // With angle 30 degrees and half the radius this gives 0.25 sideways and 0.866
                // along z, a lean of about 16 degrees.
                g.dx[lane] = call.sinAngle * discX[lane];
                g.dy[lane] = call.sinAngle * discY[lane];
                g.dz[lane] = call.cosAngle;
            }
        }
        else
        {
            float u[4];
            ShapeDraw(random, u);
            for (int lane = 0; lane < 4; ++lane)
            {
                g.dx[lane] = call.sinAngle * rho[lane] * c[lane];
                g.dy[lane] = call.sinAngle * rho[lane] * s[lane];
                g.dz[lane] = call.cosAngle;
                // Points nearer the axis have a direction shorter than 1. It is normalised here so
                // that distance is a true length along the path from the base.
                float nx = g.dx[lane], ny = g.dy[lane], nz = g.dz[lane];
                ShapeNormalize(nx, ny, nz);
                const float distance = call.length * u[lane];
                // Starts on the base disc and moves along the particle's own direction by up to
                // the cone's length, so the body widens with height.
                g.px[lane] = R * rho[lane] * c[lane] + nx * distance;
                g.py[lane] = R * rho[lane] * s[lane] + ny * distance;
                g.pz[lane] = nz * distance;
            }
        }
    }
}

template <int Type, int Mode>
void ShapeRunKernel(const ShapeCall& call, RandomLanes& random, ParticleArrays& p)
{
    // Base cones have already applied the random direction in ShapeArcGroup. Passing 0 on keeps
    // ApplyPlacement from mixing it in twice and leading particles out of the cone.
    constexpr bool mixesOwnDirection = Type == kShapeConeBase || Type == kShapeConeBaseRim;
    const float randomDirection = mixesOwnDirection ? 0.0f : call.randomDirection;
    const size_t count = p.count();
    for (size_t index = call.first; index < count; index += 4)
    {
        ShapeGroup g;
        // Mode -1 marks the shapes without an arc, which take no loop or spread position.
        if constexpr (Mode < 0)
            ShapeSolidGroup<Type>(call, random, g);
        else
            ShapeArcGroup<Type, Mode>(call, random, index, g);
        ApplyPlacement(call, p, index, g, random, randomDirection);
    }
}

// Turns the stored mode into a template argument so that the choice is made once per call and not
// per particle. A value outside the named modes runs as burst spread.
template <int Type>
void ShapeRunByMode(const ShapeCall& call, RandomLanes& random, ParticleArrays& p, int32_t mode)
{
    switch (mode)
    {
    case kMultiModeRandom:
        ShapeRunKernel<Type, kMultiModeRandom>(call, random, p);
        break;
    case kMultiModeLoop:
        ShapeRunKernel<Type, kMultiModeLoop>(call, random, p);
        break;
    case kMultiModePingPong:
        ShapeRunKernel<Type, kMultiModePingPong>(call, random, p);
        break;
    default:
        ShapeRunKernel<Type, kMultiModeBurstSpread>(call, random, p);
        break;
    }
}

// a × b / 255 for bytes, rounded.
uint32_t ShapeByteProduct(uint32_t a, uint32_t b)
{
    // Divides by 255 with shifts alone. 255 · 255 gives 255, so white leaves a colour unchanged,
    // and 128 · 128 gives 64.
    const uint32_t x = a * b + 128u;
    return (x + (x >> 8)) >> 8;
}

uint32_t ShapeMultiplyColor(uint32_t packed, ColorRGBA32 factor)
{
    uint8_t bytes[4];
    // The packed colour holds r, g, b, a in memory order, so it is taken apart by bytes; shifts
    // would depend on the byte order of the platform.
    std::memcpy(bytes, &packed, 4);
    const uint8_t by[4] = {factor.r, factor.g, factor.b, factor.a};
    for (int c = 0; c < 4; ++c)
        bytes[c] = uint8_t(ShapeByteProduct(bytes[c], by[c]));
    std::memcpy(&packed, bytes, 4);
    return packed;
}

// The vertex channels of the mesh data held for one pass.
struct ShapeMeshChannels
{
    // These point into the mesh data the module holds, so they are valid until ReleaseMeshData
    // gives that up. A null pointer means the channel is not usable.
    StridedPointer positions, normals, colors;
    bool floatColors = false;
    // A skinned-mesh source's pose: the corners are read, then deformed.
    const SkinningSnapshot* skin = nullptr;

    // The three corners' positions and normals as the emission reads them.
    void FetchMeshVertices(const uint32_t (&corners)[3], Vector3f (&position)[3], Vector3f (&normal)[3]) const
    {
        for (int k = 0; k < 3; ++k)
        {
            position[k] = Position(corners[k]);
            normal[k] = Normal(corners[k]);
        }
        if (skin == nullptr)
            return;
        // The deformation takes four vertices at once. The fourth lane repeats the first corner
        // and its result is ignored.
        const uint32_t lanes[4] = {corners[0], corners[1], corners[2], corners[0]};
        float p[3][4], n[3][4];
        for (int lane = 0; lane < 4; ++lane)
            for (int axis = 0; axis < 3; ++axis)
            {
                p[axis][lane] = position[lane % 3][axis];
                n[axis][lane] = normal[lane % 3][axis];
            }
        skin->DeformVertices(lanes, p, n);
        for (int k = 0; k < 3; ++k)
        {
            position[k] = Vector3f(p[0][k], p[1][k], p[2][k]);
            normal[k] = Vector3f(n[0][k], n[1][k], n[2][k]);
        }
    }

    Vector3f Position(uint32_t index) const
    {
        Vector3f v;
        // Copied by bytes because the stride may leave a vertex at an address not aligned for
        // Vector3f. There is no null test: PlaceParticles skips the emission when positions are
        // missing.
        std::memcpy(&v, positions.pointer + size_t(index) * positions.stride, sizeof(v));
        return v;
    }
    Vector3f Normal(uint32_t index) const
    {
        // A mesh without normals yields zero, which leaves the normal offset without effect.
        Vector3f v(0.0f, 0.0f, 0.0f);
        if (normals.pointer != nullptr)
            std::memcpy(&v, normals.pointer + size_t(index) * normals.stride, sizeof(v));
        return v;
    }
    ColorRGBA32 Color(uint32_t index) const
    {
        // Call only with a colour channel present; EmitFromMesh checks the pointer and the stride
        // first.
        const uint8_t* at = colors.pointer + size_t(index) * colors.stride;
        if (floatColors)
        {
            ColorRGBAf c;
            std::memcpy(&c, at, sizeof(c));
            return ColorRGBA32::FromColorRGBA(c);
        }
        return ColorRGBA32(at[0], at[1], at[2], at[3]);
    }
};

StridedPointer ShapeChannel(const VertexData& data, int32_t channel, VertexFormat format, uint32_t dimension)
{
    // The format has to match exactly, as the readers copy raw bytes, while extra components are
    // skipped over by the stride. Anything else gives a null pointer, which the callers test.
    if (!data.HasChannel(channel) || data.GetChannel(channel).format != static_cast<uint8_t>(format) ||
        data.GetChannel(channel).dimension < dimension)
        return {nullptr, 0};
    return data.GetChannelIterator(channel, 0);
}

// The table entry whose running area first reaches target; the last entry
// when float error leaves the walk short.
size_t ShapeAreaWalk(const dynamic_array<TriangleAreaEntry>& table, float target)
{
    // The table is sorted by area, largest first, so the walk tends to end early. With areas 5, 3
    // and 2, a target of 6 stops at entry 1, where the sum is 8. The table must not be empty, or
    // the last index would wrap around.
    float sum = 0.0f;
    for (size_t i = 0; i < table.size(); ++i)
    {
        sum += table[i].area;
        if (sum >= target)
            return i;
    }
    return table.size() - 1;
}

// The samplers of the three placement modes, for four lanes: the table entry
// of each lane and the weights of its three corners. A vertex is one corner
// of any triangle; edges and triangles are chosen by area.
void SampleMeshVertex(RandomLanes& random, const dynamic_array<TriangleAreaEntry>& table, size_t (&entries)[4],
                      float (&weights)[4][3])
{
    // Area plays no part here: an entry and one of its corners are picked with equal chance. A
    // vertex shared by several triangles therefore comes up more often than one used once.
    uint32_t chosen[4], corners[4];
    random.Next4(chosen);
    random.Next4(corners);
    for (int lane = 0; lane < 4; ++lane)
    {
        entries[lane] = chosen[lane] % uint32_t(table.size());
        const uint32_t corner = corners[lane] % 3u;
        for (int k = 0; k < 3; ++k)
            weights[lane][k] = k == int(corner) ? 1.0f : 0.0f;
    }
}

void SampleMeshByArea(RandomLanes& random, const dynamic_array<TriangleAreaEntry>& table, float totalArea,
                      size_t (&entries)[4])
{
    float u[4];
    ShapeDraw(random, u);
    // A triangle with twice the area covers twice as much of the range of targets and is chosen
    // twice as often.
    for (int lane = 0; lane < 4; ++lane)
        entries[lane] = ShapeAreaWalk(table, totalArea * (1.0f - u[lane]));
}

void SampleMeshEdge(RandomLanes& random, const dynamic_array<TriangleAreaEntry>& table, float totalArea,
                    size_t (&entries)[4], float (&weights)[4][3])
{
    SampleMeshByArea(random, table, totalArea, entries);
    float e[4];
    ShapeDraw(random, e);
    for (int lane = 0; lane < 4; ++lane)
    {
        // s walks once around the triangle: 0 to 1 runs from corner 0 to 1, 1 to 2 from corner 1
        // to 2, and 2 to 3 back to corner 0. At 0.25 the weights are 0.75, 0.25, 0; at 2.5 they
        // are 0.5, 0, 0.5. The three edges are equally likely whatever their lengths.
        const float s = 3.0f * (1.0f - e[lane]);
        auto c = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
        weights[lane][0] = c(1.0f - s) + c(s - 2.0f);
        weights[lane][1] = c(s) - c(s - 1.0f);
        weights[lane][2] = c(s - 1.0f) - c(s - 2.0f);
    }
}

void SampleMeshTriangle(RandomLanes& random, const dynamic_array<TriangleAreaEntry>& table, float totalArea,
                        size_t (&entries)[4], float (&weights)[4][3])
{
    SampleMeshByArea(random, table, totalArea, entries);
    float a[4], b[4];
    ShapeDraw(random, a);
    ShapeDraw(random, b);
    for (int lane = 0; lane < 4; ++lane)
    {
        // Two free weights cover a parallelogram, so pairs in its outer half are mirrored back
        // into the triangle; without this the third weight would be negative. 0.8 and 0.6 become
        // 0.2 and 0.4, with 0.4 left for the third corner.
        float wa = a[lane], wb = b[lane];
        if (wa + wb > 1.0f)
        {
            wa = 1.0f - wa;
            wb = 1.0f - wb;
        }
        weights[lane][0] = wa;
        weights[lane][1] = wb;
        weights[lane][2] = 1.0f - wa - wb;
    }
}

void EmitFromMesh(const ShapeCall& call, ShapeModule& shape, ParticleArrays& p, const ShapeMeshChannels& mesh)
{
    const dynamic_array<TriangleAreaEntry>& table = shape.m_TriangleTable;
    // Decides where the tint comes from: the mesh's own colours when they can be read, otherwise
    // the submesh colours.
    const bool vertexColors = mesh.colors.pointer != nullptr && mesh.colors.stride != 0;
    const size_t count = p.count();
    for (size_t index = call.first; index < count; index += 4)
    {
        ShapeGroup g;
        ColorRGBA32 colors[4];
        size_t entries[4];
        float weights[4][3];
        if (shape.placementMode == kMeshPlacementVertex)
            SampleMeshVertex(shape.m_Random, table, entries, weights);
        else if (shape.placementMode == kMeshPlacementEdge)
            SampleMeshEdge(shape.m_Random, table, shape.m_TotalTriangleArea, entries, weights);
        else
            SampleMeshTriangle(shape.m_Random, table, shape.m_TotalTriangleArea, entries, weights);
        for (int lane = 0; lane < 4; ++lane)
        {
            const TriangleAreaEntry& entry = table[entries[lane]];
            const uint32_t corners[3] = {entry.index0, entry.index1, entry.index2};
            Vector3f position(0.0f, 0.0f, 0.0f), normal(0.0f, 0.0f, 0.0f);
            Vector3f cornerPositions[3], cornerNormals[3];
            mesh.FetchMeshVertices(corners, cornerPositions, cornerNormals);
            uint32_t channels[4] = {0, 0, 0, 0};
            for (int k = 0; k < 3; ++k)
            {
                // Vertex placement has a single weight of 1, so the other two corners are skipped.
                const float w = weights[lane][k];
                if (shape.placementMode == kMeshPlacementVertex && w == 0.0f)
                    continue;
                position += cornerPositions[k] * w;
                normal += cornerNormals[k] * w;
                if (vertexColors)
                {
                    const ColorRGBA32 c = mesh.Color(corners[k]);
                    // The weight is turned into a byte, so 0.5 counts as 127, and the sum is
                    // capped at 255 so that a channel cannot wrap around.
                    const uint32_t t = uint32_t(w * 255.0f);
                    const uint8_t bytes[4] = {c.r, c.g, c.b, c.a};
                    for (int ch = 0; ch < 4; ++ch)
                        channels[ch] = std::min(channels[ch] + ShapeByteProduct(bytes[ch], t), 255u);
                }
            }
            // The submesh colours are refreshed only while mesh colours are
            // in use, so a source switched off since (by an animated
            // binding) still holds its last material tints.
            if (!vertexColors)
                colors[lane] = shape.m_UseMeshColors && entry.subMeshOrdinal < shape.m_SubMeshColors.size()
                                   ? shape.m_SubMeshColors[entry.subMeshOrdinal]
                                   : ColorRGBA32(255, 255, 255, 255);
            else if (shape.placementMode == kMeshPlacementVertex)
                colors[lane] = mesh.Color(corners[weights[lane][0] != 0.0f ? 0 : (weights[lane][1] != 0.0f ? 1 : 2)]);
            else
                colors[lane] =
                    ColorRGBA32(uint8_t(channels[0]), uint8_t(channels[1]), uint8_t(channels[2]), uint8_t(channels[3]));
            // The mesh scale applies to the point but not to the normal offset. The normal is the
            // weighted sum of the corner normals and is not normalised before it is used as the
            // offset's direction.
            position = position * shape.m_MeshScale + normal * shape.m_MeshNormalOffset;
            g.px[lane] = position.x;
            g.py[lane] = position.y;
            g.pz[lane] = position.z;
            g.dx[lane] = normal.x;
            g.dy[lane] = normal.y;
            g.dz[lane] = normal.z;
        }
        ApplyPlacement(call, p, index, g, shape.m_Random, call.randomDirection);
        const size_t end = std::min(index + 4, count);
        // The loop that follows multiplies the tint into the particle's colour, so the start
        // colour has to be set before placement.
        for (size_t i = index; i < end; ++i)
            p.color[i] = ShapeMultiplyColor(p.color[i], colors[i - index]);
    }
}
} // namespace

float ShapeCos(float radians)
{
    // The polynomial works in turns, not radians.
    return ShapeCosTurns(radians * kShapeInverseTwoPi);
}

float ShapeSin(float radians)
{
    // A sine is the cosine a quarter turn earlier.
    return ShapeCosTurns(radians * kShapeInverseTwoPi - 0.25f);
}

float ShapeCubeRoot(float v)
{
    // Zero, negative numbers and NaN give 0; the bit tricks below need a positive number.
    if (!(v > 0.0f))
        return 0.0f;
    // Reads the logarithm from the float's own layout: the exponent is the whole part, and a
    // polynomial in the mantissa gives the fraction. A third of that is the logarithm of the root.
    // For 8 the exponent field is 130 and the mantissa 0, so log2 is 3, y is 1 and the result is
    // 2.
    const uint32_t bits = std::bit_cast<uint32_t>(v);
    const float e = float(int32_t(bits >> 23) & 0xFF);
    const float m = float(bits & 0x7FFFFFu) * (1.0f / 8388608.0f);
    const float log2v = (e - 127.0f) + m * (1.4379071f + m * (-0.6322882f + m * 0.19438113f));
    const float y = std::max(log2v / 3.0f, -127.0f);
    // Rounds down, where trunc alone rounds towards zero. For v = 0.5, y is about -0.333, so whole
    // becomes -1 and f about 0.667; the result is about 0.798, against a true root of 0.794.
    float whole = std::trunc(y);
    if (whole > y)
        whole -= 1.0f;
    const float f = y - whole;
    return (1.0f + f * (0.6822701f + f * 0.31772992f)) * std::ldexp(1.0f, int(whole));
}

float ShapeAtan2(float y, float x)
{
    // Both zero has no direction; the library's answer for it is 0.
    if (y == 0.0f && x == 0.0f)
        return std::signbit(x) ? std::copysign(kShapePi, y) : std::copysign(0.0f, y);
    // A ratio above 1 goes through its reciprocal to stay in the polynomial's range. With x = 0
    // the ratio is infinite, its reciprocal 0, and the angle π/2.
    const float a = std::fabs(y / x);
    float r = a <= 1.0f ? ShapeAtanUnit(a) : kShapeHalfPi - ShapeAtanUnit(1.0f / a);
    // The angle so far is for the first quadrant: a negative x mirrors it to the left half, and
    // the sign of y is put on last. For y = 1 and x = -1 it goes from π/4 to 3π/4.
    if (std::signbit(x))
        r = kShapePi - r;
    return std::copysign(r, y);
}

void MultiModeParameter::Reset(float initialValue)
{
    value = initialValue;
    mode = 0;
    // A spread of 0 means no stepping, and the speed below moves the loop position by 1 per
    // second.
    spread = 0.0f;
    speed.Init(kMinMaxCurveConstant, 1.0f);
}

ShapeModule::ShapeModule()
{
    // Seeds the generator so that draws are defined before Awake, which seeds it again from the
    // system's settings.
    RandomState::SeedLanes(m_Random, 0);
    Reset();
}

void ShapeModule::Reset()
{
    enabled = true;
    type = kShapeConeBase;
    radius.Reset(1.0f);
    angle = 25.0f;
    length = 5.0f;
    boxX = boxY = boxZ = 1.0f;
    arc.Reset(360.0f);
    placementMode = kMeshPlacementVertex;
    m_MeshMaterialIndex = 0;
    m_MeshNormalOffset = 0.0f;
    m_MeshScale = 1.0f;
    randomDirectionAmount = 0.0f;
    sphericalDirectionAmount = 0.0f;
    alignToDirection = false;
    m_UseMeshMaterialIndex = false;
    m_UseMeshColors = true;
    // Current and previous positions are set together; a difference left between them would spread
    // the next step's particles over a stretch the loop did not cover.
    m_RadiusLoopPosition = m_PrevRadiusLoopPosition = 0.0f;
    m_ArcLoopPosition = m_PrevArcLoopPosition = 0.0f;
    // The source is resolved again at the next pass.
    ReleaseMeshData();
    m_CachedMesh = nullptr;
    m_CachedMeshBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    m_TotalTriangleArea = 0.0f;
}

void ShapeModule::Validate()
{
    // Stored data can hold a number outside the enumeration. Placement and bounds test the type as
    // well, so an unvalidated value is skipped there.
    type = std::clamp(type, int32_t(kShapeSphere), int32_t(kShapeBoxEdges));
    placementMode = std::clamp<int32_t>(placementMode, kMeshPlacementVertex, kMeshPlacementTriangle);
    angle = ClampParticleSetting(angle, 0.0f, 90.0f);
    // Zero, negative and NaN radii all take the smallest radius.
    if (!(radius.value > 0.01f))
        radius.value = 0.01f;
    radius.spread = ClampParticleSetting(radius.spread, 0.0f, 1.0f);
    // The negated comparison sends NaN to 0 along with negative sizes.
    for (float* size : {&length, &boxX, &boxY, &boxZ})
        if (!(*size > 0.0f))
            *size = 0.0f;
    arc.value = ClampParticleSetting(arc.value, 0.0f, 360.0f);
    arc.spread = ClampParticleSetting(arc.spread, 0.0f, 1.0f);
    randomDirectionAmount = ClampParticleSetting(randomDirectionAmount, 0.0f, 1.0f);
    sphericalDirectionAmount = ClampParticleSetting(sphericalDirectionAmount, 0.0f, 1.0f);
    if (m_CachedMesh != nullptr)
    {
        // Needs the resolved mesh to know the submesh count. Index 5 on a mesh with 3 submeshes
        // becomes 2. The 64-bit arithmetic lets a count of 0 give -1, which matches no submesh,
        // instead of a huge unsigned number.
        if (m_MeshMaterialIndex < 0)
            m_MeshMaterialIndex = 0;
        else
            m_MeshMaterialIndex = std::min<int64_t>(m_MeshMaterialIndex, int64_t(m_CachedMesh->GetSubMeshCount()) - 1);
    }
}

void ShapeModule::ResetSeed(const ParticleSystemMainSettings& settings)
{
    // The same seed restarts the same sequence of placements, so the loop positions have to go
    // back to 0 with it.
    RandomState::SeedLanes(m_Random, uint32_t(settings.randomSeed));
    m_RadiusLoopPosition = m_PrevRadiusLoopPosition = 0.0f;
    m_ArcLoopPosition = m_PrevArcLoopPosition = 0.0f;
}

template <typename TTransfer>
void ShapeModule::Transfer(TTransfer& transfer)
{
    if constexpr (std::is_same_v<TTransfer, IDRemapTransfer>)
    {
        // ID remapping visits the object references and the two speed curves and skips the plain
        // numbers and flags.
        TransferField(transfer, "speed", radius.speed);
        TransferField(transfer, "speed", arc.speed);
        TransferField(transfer, "m_Mesh", m_Mesh);
        TransferField(transfer, "m_MeshRenderer", m_MeshRenderer);
        TransferField(transfer, "m_SkinnedMeshRenderer", m_SkinnedMeshRenderer);
        return;
    }
    else
    {
        TransferModuleEnabled(*this, transfer);
        TransferSetVersion(transfer, 4);
        TransferField(transfer, "type", type);
        TransferField(transfer, "angle", angle);
        TransferField(transfer, "length", length);
        TransferField(transfer, "boxX", boxX);
        TransferField(transfer, "boxY", boxY);
        TransferField(transfer, "boxZ", boxZ);
        bool floatParameters = false;
        // Only the tolerant reader is asked for an older version; the other transfers use the
        // current layout.
        if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
            floatParameters = transfer.IsVersionAtMost(3);
        if (floatParameters)
        {
            // Older streams kept only the value; the distribution starts fresh.
            for (auto [name, parameter] : {std::pair{"radius", &radius}, std::pair{"arc", &arc}})
            {
                // Starts from the present value so that it survives when the stream has no such
                // field.
                float value = parameter->value;
                TransferField(transfer, name, value);
                parameter->Reset(value);
            }
        }
        else
        {
            TransferField(transfer, "radius", radius);
            TransferField(transfer, "arc", arc);
        }
        TransferField(transfer, "placementMode", placementMode);
        TransferField(transfer, "m_Mesh", m_Mesh);
        TransferField(transfer, "m_MeshRenderer", m_MeshRenderer);
        TransferField(transfer, "m_SkinnedMeshRenderer", m_SkinnedMeshRenderer);
        TransferField(transfer, "m_MeshMaterialIndex", m_MeshMaterialIndex);
        TransferField(transfer, "m_MeshNormalOffset", m_MeshNormalOffset);
        TransferField(transfer, "m_MeshScale", m_MeshScale);
        TransferField(transfer, "m_UseMeshMaterialIndex", m_UseMeshMaterialIndex);
        TransferField(transfer, "m_UseMeshColors", m_UseMeshColors);
        TransferField(transfer, "alignToDirection", alignToDirection);
        // Pads the stream after the three flags so that the next float is aligned. The order of
        // these calls is the stored layout, so moving one changes the format.
        TransferAlign(transfer);
        TransferField(transfer, "randomDirectionAmount", randomDirectionAmount);
        TransferField(transfer, "sphericalDirectionAmount", sphericalDirectionAmount);
        if constexpr (std::is_same_v<TTransfer, TolerantBinaryRead>)
        {
            // Runs after randomDirectionAmount has been transferred, so for old streams the switch
            // has the last word.
            if (transfer.IsVersionAtMost(2))
            {
                // The old on/off switch; a stream without it had it on.
                bool randomDirection = true;
                TransferField(transfer, "randomDirection", randomDirection);
                randomDirectionAmount = randomDirection ? 1.0f : 0.0f;
            }
        }
    }
}

template void ShapeModule::Transfer(TypeTreeBuilder&);
template void ShapeModule::Transfer(DirectBinaryRead&);
template void ShapeModule::Transfer(SwappedBinaryRead&);
template void ShapeModule::Transfer(DirectBinaryWrite&);
template void ShapeModule::Transfer(TolerantBinaryRead&);
template void ShapeModule::Transfer(IDRemapTransfer&);

// Places the particles from first to the end of the arrays. Their start velocity, colour and
// position must be set already, because placement reads the speed, multiplies the colour and adds
// to the position. Mesh types also need AcquireMeshData to have run.
void ShapeModule::PlaceParticles(const ParticleSystemMainSettings& settings, const ParticleSystemRuntimeState& state,
                                 ParticleArrays& particles, const EmissionTiming& timing, const SpaceConversion& basis,
                                 size_t first, uint32_t axisFlag, size_t emittedCount)
{
    (void)settings;
    if (type < kShapeSphere || type > kShapeBoxEdges || first >= particles.count())
        return;
    // Besides the mesh itself, the test below compares the vertex count of the held data with that
    // of the mesh the table was built from, since a smaller mesh would make the table's indices
    // run past the vertices.
    const bool meshType = type == kShapeMesh || type == kShapeMeshRenderer || type == kShapeSkinnedMeshRenderer;
    // A mesh type places nothing without a usable mesh held for the pass.
    if (meshType && (m_CachedMesh == nullptr || m_MeshData == nullptr || m_TriangleTable.empty() ||
                     m_MeshData->GetVertexCount() < m_TableVertexCount))
        return;
    ShapeCall call;
    call.basis = basis;
    call.scale[0] = state.shapeScale.x;
    call.scale[1] = state.shapeScale.y;
    call.scale[2] = state.shapeScale.z;
    call.radius = radius.value;
    // The angle's sine and cosine are worked out once here and shared by the whole batch.
    const float coneAngle = ShapeDegreesToRadians(angle);
    call.sinAngle = ShapeSin(coneAngle);
    call.cosAngle = ShapeCos(coneAngle);
    call.length = length;
    call.half[0] = boxX * 0.5f;
    call.half[1] = boxY * 0.5f;
    call.half[2] = boxZ * 0.5f;
    const bool edge = type == kShapeEdge;
    if (edge)
    {
        // The edge is driven by the radius parameter and not by the arc. Its range is a single
        // radius because the kernel doubles the value: radius 2 with spread 0.25 has a step of
        // 0.5, which is 1 along the edge.
        call.range = radius.value;
        call.step = radius.value * radius.spread;
        call.loop = m_RadiusLoopPosition;
        call.previousLoop = m_PrevRadiusLoopPosition;
    }
    else
    {
        call.range = ShapeDegreesToRadians(arc.value);
        call.step = call.range * arc.spread;
        // The stored arc position counts whole turns, so 0.25 becomes π/2.
        call.loop = m_ArcLoopPosition * kShapeTwoPi;
        call.previousLoop = m_PrevArcLoopPosition * kShapeTwoPi;
    }
    // A full circle spreads over the count itself so the last particle does
    // not land on the first.
    float divisor = float(emittedCount > 0 ? emittedCount - 1 : 0);
    if (!edge && arc.value == 360.0f)
        divisor = float(emittedCount);
    // A single particle on an open arc has a divisor of 0; 1 takes its place and the particle
    // lands at the start.
    call.spreadDivisor = divisor > 0.0f ? divisor : 1.0f;
    call.randomDirection = randomDirectionAmount;
    call.sphericalDirection = sphericalDirectionAmount;
    call.align = alignToDirection;
    call.rotation3D = particles.rotation3D;
    // Writes the axis only when the array is in use and bit 0 of axisFlag asks for it.
    call.writeAxis = particles.usesAxisOfRotation && (axisFlag & 1u) != 0;
    call.timing = timing;
    call.first = first;
    if (meshType)
    {
        const VertexData& data = m_MeshData->m_VertexData;
        ShapeMeshChannels channels;
        channels.positions = ShapeChannel(data, kChannelPosition, VertexFormat::kFloat, 3);
        channels.normals = ShapeChannel(data, kChannelNormal, VertexFormat::kFloat, 3);
        if (m_UseMeshColors)
        {
            // Tries byte colours first and float colours next. When neither can be read the
            // pointer stays null and the emission falls back to the submesh colours.
            channels.colors = ShapeChannel(data, kChannelColor, VertexFormat::kUNorm8, 4);
            if (channels.colors.pointer == nullptr)
            {
                channels.colors = ShapeChannel(data, kChannelColor, VertexFormat::kFloat, 4);
                channels.floatColors = channels.colors.pointer != nullptr;
            }
        }
        // Null unless AcquireMeshData took a pose from a skinned renderer; the corners are then
        // used as stored.
        channels.skin = m_SkinningSnapshot;
        if (channels.positions.pointer != nullptr)
            EmitFromMesh(call, *this, particles, channels);
        return;
    }
    const int32_t mode = edge ? radius.mode : arc.mode;
    // The type becomes a template argument here, with -1 as the mode for shapes without an arc. A
    // type with no case leaves the particles as they are.
    switch (type)
    {
    case kShapeSphere:
        ShapeRunKernel<kShapeSphere, -1>(call, m_Random, particles);
        break;
    case kShapeSphereSurface:
        ShapeRunKernel<kShapeSphereSurface, -1>(call, m_Random, particles);
        break;
    case kShapeHemisphere:
        ShapeRunKernel<kShapeHemisphere, -1>(call, m_Random, particles);
        break;
    case kShapeHemisphereSurface:
        ShapeRunKernel<kShapeHemisphereSurface, -1>(call, m_Random, particles);
        break;
    case kShapeBox:
        ShapeRunKernel<kShapeBox, -1>(call, m_Random, particles);
        break;
    case kShapeBoxSurface:
        ShapeRunKernel<kShapeBoxSurface, -1>(call, m_Random, particles);
        break;
    case kShapeBoxEdges:
        ShapeRunKernel<kShapeBoxEdges, -1>(call, m_Random, particles);
        break;
    case kShapeConeBase:
        ShapeRunByMode<kShapeConeBase>(call, m_Random, particles, mode);
        break;
    case kShapeConeBaseRim:
        ShapeRunByMode<kShapeConeBaseRim>(call, m_Random, particles, mode);
        break;
    case kShapeConeVolume:
        ShapeRunByMode<kShapeConeVolume>(call, m_Random, particles, mode);
        break;
    case kShapeConeSurface:
        ShapeRunByMode<kShapeConeSurface>(call, m_Random, particles, mode);
        break;
    case kShapeCircle:
        ShapeRunByMode<kShapeCircle>(call, m_Random, particles, mode);
        break;
    case kShapeCircleRim:
        ShapeRunByMode<kShapeCircleRim>(call, m_Random, particles, mode);
        break;
    case kShapeEdge:
        ShapeRunByMode<kShapeEdge>(call, m_Random, particles, mode);
        break;
    default:
        break;
    }
}

void ShapeModule::AdvanceLoopPositions(const ParticleSystemMainSettings& settings,
                                       const ParticleSystemRuntimeState& state, float dt)
{
    // A length of 0 would divide by zero, so the speed curve is then read at its start.
    const float t = settings.lengthInSec > 0.0f ? state.time / settings.lengthInSec : 0.0f;
    // The old position is saved before the advance, because placement spreads the step's particles
    // between the two. A second call before placement would lose the first stretch.
    m_PrevRadiusLoopPosition = m_RadiusLoopPosition;
    // The random value 1 picks the upper limit when the speed is given as two values. With dt 0.02
    // and speed 2 the position moves by 0.04; for the arc that is 14.4 degrees.
    m_RadiusLoopPosition += dt * radius.speed.Evaluate(t, 1.0f);
    m_PrevArcLoopPosition = m_ArcLoopPosition;
    m_ArcLoopPosition += dt * arc.speed.Evaluate(t, 1.0f);
}

// Overwrites bounds with the lowest x, y, z followed by the highest, covering where particles
// start and where the two travel distances can take them. An unknown type leaves bounds untouched,
// and travel may come back with its signs removed.
void ShapeModule::ExtendBounds(float (&bounds)[6], const float (&scale)[3], float (&travel)[2]) const
{
    if (type < kShapeSphere || type > kShapeBoxEdges)
        return;
    const float R = radius.value;
    float lo[3], hi[3];
    // The start region is symmetric in x and y for the primitive shapes, so one extent per axis is
    // enough.
    auto region = [&](float x, float y, float z0, float z1)
    {
        lo[0] = -x;
        hi[0] = x;
        lo[1] = -y;
        hi[1] = y;
        lo[2] = z0;
        hi[2] = z1;
    };
    const float alpha = ShapeDegreesToRadians(angle);
    const float sa = std::sin(alpha);
    const float ca = std::cos(alpha);
    switch (type)
    {
    case kShapeSphere:
    case kShapeSphereSurface:
        region(R, R, -R, R);
        break;
    case kShapeHemisphere:
    case kShapeHemisphereSurface:
        region(R, R, 0.0f, R);
        break;
    case kShapeConeBase:
    case kShapeConeBaseRim:
        region(R, R, 0.0f, 0.0f);
        break;
    case kShapeBox:
    case kShapeBoxSurface:
    case kShapeBoxEdges:
        region(boxX * 0.5f, boxY * 0.5f, -boxZ * 0.5f, boxZ * 0.5f);
        break;
    case kShapeConeVolume:
    case kShapeConeSurface:
    {
        // The slope adds length · sin to the radius and reaches length · cos in height: radius 1,
        // length 5 and angle 30 degrees give an extent of 3.5 and a height of about 4.33.
        const float e = R + length * sa;
        region(e, e, 0.0f, length * ca);
        break;
    }
    case kShapeCircle:
    case kShapeCircleRim:
        // Flat shapes get a thickness of 0.1 to either side so that the box has some depth.
        region(R, R, -0.1f, 0.1f);
        break;
    case kShapeEdge:
        region(R, 0.1f, -0.1f, 0.1f);
        break;
    default:
    {
        // The mesh sources start on their cached mesh (the zero box while
        // the source does not resolve).
        const Vector3f low = m_CachedMeshBounds.GetMin(), high = m_CachedMeshBounds.GetMax();
        for (int axis = 0; axis < 3; ++axis)
        {
            lo[axis] = low[axis];
            hi[axis] = high[axis];
        }
        break;
    }
    }
    for (int axis = 0; axis < 3; ++axis)
    {
        // Scale applies to the start region only; the direction ranges below stay unscaled, just
        // as placement leaves directions unscaled.
        lo[axis] *= scale[axis];
        hi[axis] *= scale[axis];
    }
    // The lowest and highest value each component of a particle's direction can take.
    float dirLo[3], dirHi[3];
    auto directions = [&](float x, float y, float z0, float z1)
    {
        dirLo[0] = -x;
        dirHi[0] = x;
        dirLo[1] = -y;
        dirHi[1] = y;
        dirLo[2] = z0;
        dirHi[2] = z1;
    };
    const bool cone = type == kShapeConeBase || type == kShapeConeBaseRim;
    if (randomDirectionAmount > 0.0f)
    {
        if (cone)
        {
            // Base cones mix random directions inside the cone, so their range is no wider than
            // without mixing.
            directions(sa, sa, 0.0f, 1.0f);
        }
        else
        {
            // Other shapes may send particles anywhere once directions are mixed. Moving backwards
            // then reaches the same places as moving forwards, so the distances lose their signs.
            directions(1.0f, 1.0f, -1.0f, 1.0f);
            travel[0] = std::fabs(travel[0]);
            travel[1] = std::fabs(travel[1]);
        }
    }
    else
    {
        switch (type)
        {
        case kShapeHemisphere:
        case kShapeHemisphereSurface:
            directions(1.0f, 1.0f, 0.0f, 1.0f);
            break;
        case kShapeConeBase:
        case kShapeConeBaseRim:
        case kShapeConeVolume:
        case kShapeConeSurface:
            directions(sa, sa, 0.0f, 1.0f);
            break;
        case kShapeBox:
        case kShapeBoxSurface:
        case kShapeBoxEdges:
            directions(0.0f, 0.0f, 0.0f, 1.0f);
            break;
        case kShapeEdge:
            // Edge particles head along +y alone. The helper would add the mirrored -y range, so
            // the values are set by hand.
            dirLo[0] = dirLo[1] = dirLo[2] = 0.0f;
            dirHi[0] = dirHi[2] = 0.0f;
            dirHi[1] = 1.0f;
            break;
        default:
            // Spheres, circles and mesh sources can point any way, so the full range is used.
            directions(1.0f, 1.0f, -1.0f, 1.0f);
            break;
        }
    }
    const float longest = std::max(travel[0], travel[1]);
    const float shortest = std::min(travel[0], travel[1]);
    for (int axis = 0; axis < 3; ++axis)
    {
        // Pushes the region out by the longest travel, and comparing with the region itself keeps
        // the box from shrinking. For z from -0.5 to 0.5, directions 0 to 1 and travel 3, low
        // stays -0.5 and high becomes 3.5.
        float low = std::min(lo[axis] + dirLo[axis] * longest, lo[axis]);
        float high = std::max(hi[axis] + dirHi[axis] * longest, hi[axis]);
        // A negative distance carries particles against their direction, so it is tried with both
        // ends of the range: -2 along 0 to 1 pulls low down to -2.
        low = std::min({dirLo[axis] * shortest, dirHi[axis] * shortest, low});
        high = std::max({dirLo[axis] * shortest, dirHi[axis] * shortest, high});
        bounds[axis] = low;
        bounds[axis + 3] = high;
    }
}

// ---- Mesh sources ------------------------------------------------------------

namespace
{
// The start bounds of a mesh source that does not resolve.
const AABB kShapeZeroBox(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));

// The mesh a mesh-renderer source draws, or null.
Mesh* ShapeRendererMesh(const MeshRenderer& renderer)
{
    return PPtr<Mesh>(InstanceID(renderer.GetMeshID())).ResolveChecked();
}

bool ShapeSubMeshSelected(const ShapeModule& shape, uint32_t subMesh)
{
    // The table's two passes and BuildSubMeshColors share this test and walk the submeshes in the
    // same order. That is what makes an entry's ordinal point at the right colour.
    return !shape.m_UseMeshMaterialIndex || int64_t(subMesh) == int64_t(shape.m_MeshMaterialIndex);
}

// The submesh's 16-bit indices when they lie inside the index buffer and
// every one names a vertex; null otherwise.
const uint16_t* ShapeCheckedIndices(const Mesh& mesh, uint32_t subMesh)
{
    const SharedMeshData& data = mesh.GetSharedData();
    const SubMesh& range = mesh.GetSubMesh(subMesh);
    const uint16_t* indices = mesh.GetSubMeshIndices(subMesh);
    // Checks the byte range before reading an index. An odd offset cannot start a 16-bit index,
    // and the end is computed in 64 bits so that a large count cannot overflow and pass.
    if (indices == nullptr || range.firstByte < 0 || range.indexCount < 0 || (range.firstByte & 1) != 0 ||
        uint64_t(range.firstByte) + uint64_t(range.indexCount) * 2u > data.m_IndexBuffer.size())
        return nullptr;
    const uint32_t vertexCount = data.GetVertexCount();
    // Later code uses these indices to address vertices directly, so a single one out of range
    // rejects the submesh.
    for (int32_t i = 0; i < range.indexCount; ++i)
        if (indices[i] >= vertexCount)
            return nullptr;
    return indices;
}

// Writes one entry per triangle of a triangle list at out and returns the
// triangles' summed area.
float AddSubMeshTriangles(TriangleAreaEntry* out, const uint16_t* indices, uint32_t triangles, uint16_t ordinal,
                          const StridedPointer& positions)
{
    auto position = [&](uint32_t index)
    {
        Vector3f v;
        std::memcpy(&v, positions.pointer + size_t(index) * positions.stride, sizeof(v));
        return v;
    };
    float area = 0.0f;
    for (uint32_t t = 0; t < triangles; ++t)
    {
        TriangleAreaEntry& entry = out[t];
        entry.index0 = indices[t * 3];
        entry.index1 = indices[t * 3 + 1];
        entry.index2 = indices[t * 3 + 2];
        entry.subMeshOrdinal = ordinal;
        const Vector3f p0 = position(entry.index0);
        // Half the length of the cross product of two sides: sides (1, 0, 0) and (0, 1, 0) give
        // 0.5. A triangle with a repeated corner gets area 0 but keeps its entry.
        entry.area = 0.5f * Magnitude(Cross(position(entry.index1) - p0, position(entry.index2) - p0));
        area += entry.area;
    }
    return area;
}

// Largest area first; equal areas keep no particular order.
void SortTriangleTable(dynamic_array<TriangleAreaEntry>& table)
{
    // Lets ShapeAreaWalk reach the likely triangles first. Entries carry their submesh ordinal, so
    // reordering does not break the link to the colours.
    std::sort(table.begin(), table.end(),
              [](const TriangleAreaEntry& a, const TriangleAreaEntry& b) { return a.area > b.area; });
}

void ShapeClearTables(ShapeModule& shape)
{
    // An empty table is what makes PlaceParticles skip a mesh type.
    shape.m_TriangleTable.Resize(0);
    shape.m_SubMeshColors.Resize(0);
    shape.m_TotalTriangleArea = 0.0f;
    shape.m_TableVertexCount = 0;
}

// Material colours of the selected submeshes: "_Color", else "_TintColor",
// else white; a plain mesh source has no materials and stays white.
void BuildSubMeshColors(ShapeModule& shape)
{
    if (!shape.m_UseMeshColors || shape.m_CachedMesh == nullptr)
        return;
    static const FastPropertyName kColor("_Color");
    static const FastPropertyName kTintColor("_TintColor");
    Renderer* renderer = nullptr;
    if (shape.type == kShapeMeshRenderer)
        renderer = shape.m_MeshRenderer.ResolveChecked();
    else if (shape.type == kShapeSkinnedMeshRenderer)
        renderer = shape.m_SkinnedMeshRenderer.ResolveChecked();
    const uint32_t subMeshCount = shape.m_CachedMesh->GetSubMeshCount();
    // Counts the selected submeshes only, matching subMeshOrdinal in the table. With index 2
    // selected, that submesh's colour sits in slot 0.
    size_t ordinal = 0;
    for (uint32_t j = 0; j < subMeshCount && ordinal < shape.m_SubMeshColors.size(); ++j)
    {
        if (!ShapeSubMeshSelected(shape, j))
            continue;
        ColorRGBA32 color(255, 255, 255, 255);
        Material* material = nullptr;
        // A renderer may have fewer materials than the mesh has submeshes; the remaining ones stay
        // white.
        if (renderer != nullptr && int32_t(j) < renderer->GetMaterialCount())
            material = PPtr<Material>(InstanceID(renderer->GetMaterial(int32_t(j)))).ResolveChecked();
        if (material != nullptr)
        {
            if (material->HasProperty(kColor))
                color = ColorRGBA32::FromColorRGBA(material->GetColor(kColor));
            else if (material->HasProperty(kTintColor))
                color = ColorRGBA32::FromColorRGBA(material->GetColor(kTintColor));
        }
        shape.m_SubMeshColors[ordinal++] = color;
    }
}
} // namespace

ShapeModule::~ShapeModule()
{
    // Gives back what a pass may still hold, then leaves the mesh's user list, which must not keep
    // a node that dies with the module.
    ReleaseMeshData();
    DetachFromMesh();
}

void ShapeModule::Awake(Object& owner, const ParticleSystemMainSettings& settings)
{
    // The node leaves its former mesh before it gets a new owner and ResolveMeshSource adds it to
    // a mesh again.
    DetachFromMesh();
    m_MeshUserNode.owner = &owner;
    ResolveMeshSource();
    ResetSeed(settings);
}

void ShapeModule::ResolveMeshSource()
{
    // Cleared first, so a source that fails to resolve leaves no mesh and the zero box.
    m_CachedMesh = nullptr;
    m_CachedMeshBounds = kShapeZeroBox;
    if (type == kShapeMeshRenderer)
    {
        if (MeshRenderer* renderer = m_MeshRenderer.ResolveChecked())
        {
            m_CachedMesh = ShapeRendererMesh(*renderer);
            renderer->GetLocalAABB(m_CachedMeshBounds);
        }
    }
    else if (type == kShapeSkinnedMeshRenderer)
    {
        // The bind-pose mesh builds the table; each pass poses the sampled
        // vertices with the renderer's snapshot.
        if (SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer.ResolveChecked())
        {
            m_CachedMesh = renderer->GetMesh();
            renderer->GetLocalAABB(m_CachedMeshBounds);
        }
    }
    else
    {
        // Also runs for the primitive types, which then hold a table they do not sample.
        m_CachedMesh = m_Mesh.ResolveChecked();
        if (m_CachedMesh != nullptr && m_CachedMesh->GetSubMeshCount() != 0)
        {
            const float* b = m_CachedMesh->GetSubMesh(0).bounds;
            m_CachedMeshBounds = AABB(Vector3f(b[0], b[1], b[2]), Vector3f(b[3], b[4], b[5]));
        }
    }
    if (m_CachedMesh != nullptr)
    {
        // The node joins the mesh only once Awake has given it an owner.
        if (m_MeshUserNode.owner != nullptr)
            m_CachedMesh->AddUser(m_MeshUserNode);
        // The submesh count is known only now, so the index is clamped here as in Validate; the
        // table built next depends on it.
        if (m_MeshMaterialIndex < 0)
            m_MeshMaterialIndex = 0;
        else
            m_MeshMaterialIndex = std::min<int64_t>(m_MeshMaterialIndex, int64_t(m_CachedMesh->GetSubMeshCount()) - 1);
    }
    // May set m_CachedMesh back to null when the mesh cannot be used, so callers have to test it
    // afterwards.
    BuildTriangleTable();
}

void ShapeModule::BuildTriangleTable()
{
    if (m_CachedMesh == nullptr)
    {
        ShapeClearTables(*this);
        return;
    }
    Mesh& mesh = *m_CachedMesh;
    const uint32_t subMeshCount = mesh.GetSubMeshCount();
    const StridedPointer positions = mesh.GetChannelBegin(kChannelPosition, VertexFormat::kFloat, 3);
    // Works in two passes: the first checks the selected submeshes and counts their triangles, the
    // second fills a table of the exact size. A bad submesh is thus found before any entry is
    // written.
    dynamic_array<uint32_t> counts(kMemTempAlloc);
    size_t total = 0;
    size_t selected = 0;
    for (uint32_t j = 0; j < subMeshCount; ++j)
    {
        if (!ShapeSubMeshSelected(*this, j))
            continue;
        const SubMesh& range = mesh.GetSubMesh(j);
        const uint16_t* indices = ShapeCheckedIndices(mesh, j);
        uint32_t triangles = 0;
        // Topology 0 is a triangle list, where up to two leftover indices are dropped; 1 is a
        // strip, counted by its own rules. Other topologies count as unusable.
        if (indices != nullptr && range.topology == 0)
            triangles = uint32_t(range.indexCount / 3);
        else if (indices != nullptr && range.topology == 1)
            triangles = CountStripTriangles(indices, range.indexCount);
        else
            indices = nullptr;
        // Positions the table cannot read, or a submesh it cannot use, make
        // the whole mesh unusable until the source resolves again.
        if (indices == nullptr || positions.pointer == nullptr)
        {
            m_CachedMesh = nullptr;
            ShapeClearTables(*this);
            return;
        }
        counts.PushBack(triangles);
        total += triangles;
        ++selected;
    }
    m_TriangleTable.Resize(total);
    m_TotalTriangleArea = 0.0f;
    size_t offset = 0;
    uint16_t ordinal = 0;
    dynamic_array<uint16_t> expanded(kMemTempAlloc);
    // j runs over the submeshes and k over the selected ones, for which counts has one entry each.
    for (uint32_t j = 0, k = 0; j < subMeshCount; ++j)
    {
        if (!ShapeSubMeshSelected(*this, j))
            continue;
        const SubMesh& range = mesh.GetSubMesh(j);
        const uint16_t* indices = ShapeCheckedIndices(mesh, j);
        const uint32_t triangles = counts[k++];
        if (range.topology == 1)
        {
            // Strips are written out as lists in temporary storage, so AddSubMeshTriangles has one
            // layout to read. The buffer is reused from strip to strip.
            expanded.Resize(size_t(triangles) * 3);
            StripToTriangleList16(indices, range.indexCount, expanded.data());
            indices = expanded.data();
        }
        m_TotalTriangleArea +=
            AddSubMeshTriangles(m_TriangleTable.data() + offset, indices, triangles, ordinal, positions);
        offset += triangles;
        ++ordinal;
    }
    // PlaceParticles compares this with the mesh data it holds before using the table's indices.
    m_TableVertexCount = mesh.GetVertexCount();
    m_SubMeshColors.Resize(selected);
    // With mesh colours in use the entries are filled by BuildSubMeshColors when the data is
    // acquired; otherwise they start white here.
    if (!m_UseMeshColors)
        for (ColorRGBA32& color : m_SubMeshColors)
            color = ColorRGBA32(255, 255, 255, 255);
    SortTriangleTable(m_TriangleTable);
}

void ShapeModule::AcquireMeshData(const Matrix4x4f& worldToLocal)
{
    // Data already held is kept, so one ReleaseMeshData matches the reference taken here.
    if ((type != kShapeMesh && type != kShapeMeshRenderer && type != kShapeSkinnedMeshRenderer) ||
        m_MeshData != nullptr)
        return;
    // Tells whether the source still draws the mesh the table was built from. If a renderer has
    // been given another mesh, or the last attempt failed, the source is resolved and the table
    // built anew.
    bool current = false;
    SkinnedMeshRenderer* skinned = nullptr;
    if (type == kShapeMeshRenderer)
    {
        const MeshRenderer* renderer = m_MeshRenderer.ResolveChecked();
        current = renderer != nullptr && ShapeRendererMesh(*renderer) == m_CachedMesh;
    }
    else if (type == kShapeSkinnedMeshRenderer)
    {
        skinned = m_SkinnedMeshRenderer.ResolveChecked();
        current = skinned != nullptr && skinned->GetMesh() == m_CachedMesh;
    }
    else
    {
        Mesh* mesh = m_Mesh.ResolveChecked();
        current = mesh != nullptr && mesh == m_CachedMesh;
    }
    if (!current || m_CachedMesh == nullptr)
        ResolveMeshSource();
    if (m_CachedMesh != nullptr)
    {
        // Takes a reference that ReleaseMeshData returns. The colours below are read again at each
        // acquisition, so a changed material shows up without rebuilding the table.
        m_MeshData = m_CachedMesh->AcquireSharedData();
        BuildSubMeshColors(*this);
    }
    // Captures the renderer's pose relative to worldToLocal; placement deforms just the corners it
    // samples.
    if (skinned != nullptr && m_SkinningSnapshot == nullptr)
        m_SkinningSnapshot = skinned->TakeSkinningSnapshot(worldToLocal);
}

void ShapeModule::ReleaseMeshData()
{
    // The two holdings are tested separately because a pass may have one without the other.
    // Clearing the pointers makes a repeated call do nothing and lets the next AcquireMeshData
    // take new data.
    if (m_MeshData != nullptr)
    {
        m_MeshData->UnrefAndDelete();
        m_MeshData = nullptr;
    }
    if (m_SkinningSnapshot != nullptr)
    {
        m_SkinningSnapshot->Release();
        m_SkinningSnapshot = nullptr;
    }
}

// The transform of the renderer that serves as source: its game object's for a mesh renderer, the
// root transform for a skinned one. Null when the module is off, the renderer is missing, or the
// type has no renderer, so callers must test it.
Transform* ShapeModule::GetEmitterSourceTransform() const
{
    if (!enabled)
        return nullptr;
    if (type == kShapeMeshRenderer)
    {
        const MeshRenderer* renderer = m_MeshRenderer.ResolveChecked();
        GameObject* gameObject = renderer != nullptr ? renderer->GetGameObject() : nullptr;
        return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    }
    if (type == kShapeSkinnedMeshRenderer)
    {
        const SkinnedMeshRenderer* renderer = m_SkinnedMeshRenderer.ResolveChecked();
        return renderer != nullptr ? renderer->GetRootTransform() : nullptr;
    }
    return nullptr;
}
