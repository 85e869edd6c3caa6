// The lights module: stored form, validation and the light bits of new
// particles.
#include "Runtime/particles/LightsModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/lighting/VisibleLights.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/particles/ParticleArrays.h"
#include "Runtime/particles/ParticleLightNode.h"
#include "Runtime/particles/ParticleModuleUtilities.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/ParticleSystemMainSettings.h"
#include "Runtime/serialize/BasicValueTransfers.h"

// Seeds the generator and zeroes the carry here because Reset leaves both alone. Reset tests
// m_Template before writing it, which works because the header initialises that pointer to null.
LightsModule::LightsModule()
{
    m_Random.Seed(0);
    ratioCarry = 0.0f;
    Reset();
}

LightsModule::~LightsModule()
{
    DestroyLights();
}

// Puts the settings back to their defaults but keeps the light reference, the generator state and
// the carry. The nodes are moved to the free list, not destroyed, so the next update can reuse
// their memory.
void LightsModule::Reset()
{
    if (m_Template != nullptr)
        m_Template->Unref(m_Template->GetLabel());
    m_Template = nullptr;
    // With the ID at 0, the next PrepareUpdate sees any light with another ID as a change of
    // template.
    m_TemplateID = 0;
    ReleaseLights();
    enabled = false;
    ratio = 0.0f;
    randomDistribution = true;
    color = true;
    range = true;
    intensity = true;
    rangeCurve.Init(kMinMaxCurveConstant, 1.0f);
    intensityCurve.Init(kMinMaxCurveConstant, 1.0f);
    maxLights = 20;
}

// Must run after settings were edited from outside: it clamps them and then refits the curves.
void LightsModule::Validate()
{
    ratio = ClampParticleSetting(ratio, 0.0f, 1.0f);
    for (MinMaxCurve* curve : {&rangeCurve, &intensityCurve})
    {
        // Written as a negated comparison so that NaN, which fails every comparison, also becomes
        // 0.
        if (!(curve->scalar >= 0.0f))
            curve->scalar = 0.0f;
        // The fitted polynomial has the scalar multiplied in, so it has to be rebuilt after the
        // clamp or Evaluate would go on returning values for the old scalar.
        curve->RefreshPolynomialForm();
    }
    maxLights = std::max(maxLights, 0);
}

// Restarts both sources of the lit-or-not decision, so the same seed and the same emissions give
// the same lit particles in either distribution mode.
void LightsModule::SeedRandom(const ParticleSystemMainSettings& settings)
{
    m_Random.Seed(uint32_t(settings.randomSeed));
    ratioCarry = 0.0f;
}

// The order of the calls is the order of the stored fields; moving one changes the binary layout
// for the direct readers and writers alike.
template <typename TTransfer>
void LightsModule::Transfer(TTransfer& transfer)
{
    TransferModuleEnabled(*this, transfer);
    TransferField(transfer, "ratio", ratio);
    TransferField(transfer, "light", light);
    // Four single bytes, no alignment between or after them.
    TransferField(transfer, "randomDistribution", randomDistribution);
    TransferField(transfer, "color", color);
    TransferField(transfer, "range", range);
    TransferField(transfer, "intensity", intensity);
    TransferField(transfer, "rangeCurve", rangeCurve);
    TransferField(transfer, "intensityCurve", intensityCurve);
    TransferField(transfer, "maxLights", maxLights);
}

// The header declares these instantiations extern, so each transfer type named there needs its
// line here or linking fails.
template void LightsModule::Transfer(TypeTreeBuilder&);
template void LightsModule::Transfer(DirectBinaryRead&);
template void LightsModule::Transfer(SwappedBinaryRead&);
template void LightsModule::Transfer(DirectBinaryWrite&);
template void LightsModule::Transfer(TolerantBinaryRead&);
template void LightsModule::Transfer(IDRemapTransfer&);

// Decides once, at emission, which new particles carry a light; BuildLights later just reads the
// bits. A bit is written for every index in the range, also when false, so nothing left from an
// earlier particle in that slot survives.
void LightsModule::AssignLights(ParticleArrays& p, size_t first, size_t made)
{
    p.EnableLightBits();
    const size_t count = std::min(p.count(), p.lightBits.size());
    for (size_t i = first; i < count; ++i)
    {
        bool lit = false;
        if (!randomDistribution)
        {
            if (made > 0)
            {
                // Even spread by carrying the fraction over, also across calls. With ratio 0.25
                // the carry runs 0.25, 0.5, 0.75, 1.0, so the fourth particle is lit and the carry
                // returns to 0. As ratio is at most 1, one subtraction is enough. Particles beyond
                // the made count stay dark and leave the carry alone.
                ratioCarry += ratio;
                --made;
                if (ratioCarry >= 1.0f)
                {
                    lit = true;
                    ratioCarry -= 1.0f;
                }
            }
        }
        else if (ratio != 0.0f)
        {
            // The low 23 bits scaled by 1/8388608 give a draw from 0 up to just below 1, so ratio
            // 1 lights every particle. The draw can be exactly 0, which would pass the test at
            // ratio 0; the branch above excludes that case and takes no draw.
            lit = ratio >= float(m_Random.Next() & 0x7FFFFFu) * (1.0f / 8388608.0f);
        }
        p.lightBits.Set(i, lit);
    }
}

namespace
{
// Random values of the range and intensity curves.
constexpr uint32_t kLightRangeRandom = uint32_t(-1432315862);
// Differs from the range constant, so one particle's range and intensity curves are not evaluated
// with the same ModuleRandom arguments.
constexpr uint32_t kLightIntensityRandom = 1532700938u;

// A rotation looking along forward (unit) with its up as near to up as it
// can be, and translation p; false when forward is parallel to up.
bool LookAlong(const Vector3f& forward, const Vector3f& up, const Vector3f& p, Matrix4x4f& out)
{
    // For unit vectors the length of this product is the sine of the angle between them, so a tiny
    // length means that no sideways axis can be derived.
    Vector3f right = Cross(up, forward);
    const float length = Magnitude(right);
    if (!(length > 0.00001f))
        return false;
    right = right * (1.0f / length);
    // Already of unit length, since forward and right are perpendicular unit vectors. Forward
    // (0,0,1) with up (0,1,0) gives right (1,0,0) and newUp (0,1,0), the identity rotation.
    const Vector3f newUp = Cross(forward, right);
    out.MakeIdentity();
    const Vector3f columns[4] = {right, newUp, forward, p};
    for (int c = 0; c < 4; ++c)
    {
        out.Get(0, c) = columns[c].x;
        out.Get(1, c) = columns[c].y;
        out.Get(2, c) = columns[c].z;
    }
    return true;
}

// The settings a node takes from its template every update: all but its
// own colour, intensity, range and matrices.
void RefreshFromTemplate(const SharedLightData& from, SharedLightData& to)
{
    // A reused node may date from older settings or another template, so each shared setting is
    // copied again. The list is kept by hand: a new setting reaches pooled nodes only if it is
    // added here.
    to.type = from.type;
    to.cullingMask = from.cullingMask;
    to.spotAngle = from.spotAngle;
    to.areaSize = from.areaSize;
    to.cookieSize = from.cookieSize;
    to.renderMode = from.renderMode;
    to.bakingOutput = from.bakingOutput;
    to.bakeType = from.bakeType;
    to.hasCookie = from.hasCookie;
    to.drawHalo = from.drawHalo;
    to.cookie = from.cookie;
    to.cookieInfo = from.cookieInfo;
    to.colorTemperature = from.colorTemperature;
    to.useColorTemperature = from.useColorTemperature;
    to.shadows = from.shadows;
    to.bounceIntensity = from.bounceIntensity;
}
} // namespace

// The reference is dropped and taken afresh on each call, so the job works on the record the light
// holds now. When no light resolves, m_Template stays null and the next Update just empties the
// lit list.
void LightsModule::PrepareUpdate(bool meshRenderer)
{
    if (m_Template != nullptr)
        m_Template->Unref(m_Template->GetLabel());
    m_Template = nullptr;
    m_MeshRenderer = meshRenderer;
    const Light* template_ = light.ResolveChecked();
    if (template_ == nullptr)
        return;
    // Counted: the job reads it while the light may change its own record.
    m_Template = const_cast<SharedLightData*>(&template_->GetData());
    m_Template->AddRef();
    // Compares instance IDs rather than record pointers, so a light that merely switched to
    // another data record does not count as a new template.
    if (template_->GetInstanceID() != m_TemplateID)
    {
        ReleaseLights();
        m_TemplateID = template_->GetInstanceID();
    }
}

void LightsModule::Update(const ParticleSystemUpdateContext& context, const ParticleArrays& p,
                          const ParticleSystemModules& modules)
{
    // The lit list is rebuilt from nothing each update. Emptying it before the early return also
    // makes the lights vanish when the template or the light bits are gone.
    m_Free.insert(m_Free.end(), m_InUse.begin(), m_InUse.end());
    m_InUse.clear();
    if (m_Template == nullptr || !p.usesLightBits)
        return;
    BuildLights(context, p, modules);
}

void LightsModule::BuildLights(const ParticleSystemUpdateContext& context, const ParticleArrays& p,
                               const ParticleSystemModules& modules)
{
    const SharedLightData& source = *m_Template;
    const bool world = context.mainSettings->moveWithTransform == kParticleSimulationWorld;
    Matrix4x4f m;
    // World-space particles already hold world positions; the others are brought there by the
    // system's matrix.
    if (world)
        m.MakeIdentity();
    else
        m = context.state->simulationToWorld;
    const Vector3f& scale = context.state->particleScale;
    // One factor for a possibly uneven scale, by volume: (1, 2, 4) gives the cube root of 8, which
    // is 2. The lower bound keeps the factor above zero when an axis is scaled to 0.
    const float k = std::max(std::cbrt(std::fabs(scale.x * scale.y * scale.z)), 0.00001f);
    const float templateRange = source.GetEffectiveRange();
    size_t search = 0;
    const size_t count = std::min(p.count(), p.lightBits.size());
    for (size_t i = 0; i < count; ++i)
    {
        if (!p.lightBits.Test(i))
            continue;
        // A free node no camera holds any more, else a new copy.
        ParticleLightNode* node = nullptr;
        // A count of 1 is the module's own reference, so nobody else reads the node and it may be
        // rewritten. Held nodes are stepped over and stay in the free list for a later update.
        // After an erase the next node slides into the same index, so search must not advance; as
        // it also never goes back, each free node is tested at most once per update.
        while (search < m_Free.size() && node == nullptr)
        {
            if (m_Free[search]->GetRefCount() == 1)
            {
                node = m_Free[search];
                m_Free.erase(m_Free.begin() + std::ptrdiff_t(search));
            }
            else
            {
                ++search;
            }
        }
        if (node == nullptr)
            // Made under the template's label: a camera that outlives the module
            // releases it by the record's own label.
            node = VELTO_NEW(ParticleLightNode, source.GetLabel(), source);
        m_InUse.push_back(node);
        RefreshFromTemplate(source, *node);

        ParticleRecord record;
        ExportParticles(p, &record, 1, i);
        const Vector3f position = m.MultiplyPoint3(record.position);
        Matrix4x4f lightToWorld;
        lightToWorld.MakeIdentity();
        // A point light shines equally in all directions, so its matrix needs just the position.
        if (source.type == kLightPoint)
        {
            lightToWorld.Get(0, 3) = position.x;
            lightToWorld.Get(1, 3) = position.y;
            lightToWorld.Get(2, 3) = position.z;
        }
        else
        {
            // Other types shine along the particle's motion, animated part included. A resting
            // particle falls back to +x. The direction is normalised again after the transform
            // because the matrix may contain scale.
            Vector3f d = record.velocity + record.animatedVelocity;
            const float length = Magnitude(d);
            d = length > 0.00001f ? d * (1.0f / length) : Vector3f(1.0f, 0.0f, 0.0f);
            d = m.MultiplyVector3(d);
            const float turned = Magnitude(d);
            d = turned > 0.0f ? d * (1.0f / turned) : Vector3f(1.0f, 0.0f, 0.0f);
            // A direction along the y axis gives no sideways vector against that up, so the second
            // try uses x, which cannot be parallel to the same direction.
            if (!LookAlong(d, Vector3f(0.0f, 1.0f, 0.0f), position, lightToWorld))
                LookAlong(d, Vector3f(1.0f, 0.0f, 0.0f), position, lightToWorld);
        }
        node->lightToWorld = lightToWorld;
        InverseOfAffine(lightToWorld, node->worldToLight);

        // Share of life used: a start of 5 with 2 remaining gives 0.6. A zero lifetime counts as
        // age 0 instead of dividing by it.
        const float a = record.startLifetime > 0.0f
                            ? (record.startLifetime - record.remainingLifetime) / record.startLifetime
                            : 0.0f;
        const float r = rangeCurve.Evaluate(a, ModuleRandom(record.randomSeed, kLightRangeRandom));
        const float intensityScale = intensityCurve.Evaluate(a, ModuleRandom(record.randomSeed, kLightIntensityRandom));
        if (color || intensity)
        {
            // Red is the lowest byte and alpha the highest. The two colour modules work on the
            // same value in turn, so colour by speed starts from the result of colour over
            // lifetime.
            uint32_t c = record.color;
            if (modules.color.enabled)
                modules.color.UpdateSingle(record, c);
            if (modules.colorBySpeed.enabled)
                modules.colorBySpeed.UpdateSingle(record, c);
            const float channels[4] = {float(c & 0xFFu), float((c >> 8) & 0xFFu), float((c >> 16) & 0xFFu),
                                       float(c >> 24)};
            node->color = color ? ColorRGBAf(channels[0] / 255.0f, channels[1] / 255.0f, channels[2] / 255.0f,
                                             channels[3] / 255.0f)
                                : source.color;
            // Particle alpha dims the light: template intensity 2, curve 1 and alpha 128 give
            // about 1.004. This also holds when color is off and the node keeps the template's
            // colour.
            node->intensity = intensityScale * source.intensity * (intensity ? channels[3] / 255.0f : 1.0f);
        }
        else
        {
            node->color = source.color;
            node->intensity = intensityScale * source.intensity;
        }
        float reach = templateRange;
        if (range)
        {
            Vector3f sizes = record.size;
            if (modules.size.enabled)
                modules.size.UpdateSingle(record, p.size3D, sizes);
            if (modules.sizeBySpeed.enabled)
                modules.sizeBySpeed.UpdateSingle(record, p.size3D, sizes);
            float s = sizes.x;
            // Reduces uneven sizes to one length: by volume for meshes, (1, 2, 4) giving 2, and by
            // area for flat particles, 4 by 9 giving 6.
            if (p.size3D)
                s = m_MeshRenderer ? std::cbrt(sizes.x * sizes.y * sizes.z) : std::sqrt(sizes.x * sizes.y);
            reach = s * templateRange;
        }
        // Scale 2, curve 0.5, particle size 3 and template range 10 give 2 × 0.5 × 30 = 30.
        node->range = k * r * reach;
        node->ComputeDerived();
        if (node->type == kLightArea)
            node->areaRange = node->range;
    }
}

void LightsModule::CollectVisibleLights(const CameraVisibleLights& culling, int32_t lightType,
                                        std::vector<CameraLight>& out) const
{
    // One test rejects all nodes at once, since each takes its type and culling mask from the
    // template.
    if (m_Template == nullptr || m_Template->type != lightType ||
        !IsLightContributing(*m_Template, culling.input.cullingMask))
        return;
    int32_t appended = 0;
    for (ParticleLightNode* node : m_InUse)
    {
        // Counts only the lights that passed the tests below, so hidden ones do not use up the
        // limit. Nodes are visited in particle order: with a limit of 20 and 50 visible, the first
        // 20 are taken.
        if (maxLights != 0 && appended >= maxLights)
            break;
        if (node->range < 0.000001f || node->intensity < 0.000001f)
            continue;
        const Vector3f centre = node->GetPosition();
        const float reach = node->GetEffectiveRange();
        bool outside = false;
        // A sphere lies outside once its centre is more than its reach behind any one plane: at
        // distance −6 with reach 5 it is dropped, at −4 it stays.
        for (const Plane& plane : culling.shadowCulling.cameraCullingPlanes)
            outside = outside || Dot(plane.normal, centre) + plane.d < -reach;
        if (outside)
            continue;
        const float sphere[4] = {centre.x, centre.y, centre.z, reach};
        float rects[2][4] = {};
        ComputeLightScreenRect(culling.shadowCulling, *node, rects);
        CameraLight record;
        MakeLocalCameraLight(culling.input, culling.shadowCulling, *node, sphere, rects, culling.shadowCulling.stereo,
                             true, 1.0f, record);
        out.push_back(record);
        ++appended;
    }
}

// Moves pointers only; the reference counts stay as they are, and BuildLights decides later which
// nodes may be rewritten.
void LightsModule::ReleaseLights()
{
    m_Free.insert(m_Free.end(), m_InUse.begin(), m_InUse.end());
    m_InUse.clear();
}

void LightsModule::DestroyLights()
{
    if (m_Template != nullptr)
        m_Template->Unref(m_Template->GetLabel());
    m_Template = nullptr;
    // Gathers all nodes in the free list first, so the single loop below drops the module's
    // reference to each exactly once.
    ReleaseLights();
    // A camera that still holds a node frees it with its last reference.
    for (ParticleLightNode* node : m_Free)
        node->Unref(node->GetLabel());
    // Without this a second call would drop the same references again.
    m_Free.clear();
}
