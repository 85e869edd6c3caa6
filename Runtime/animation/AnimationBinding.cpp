// Binding the curves of an Animation's clips to targets in its hierarchy, and
// blending the sampled values of its active states into them.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationBindingRegistry.h"
#include "Runtime/core/Hashing/XxHash32.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/renderers/Renderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Transform.h"

namespace
{
constexpr uint32_t kAnimationBindingHashSeed = 0x8f37154bu;
// This ID is mixed into every binding hash, float curves of other classes included. Keys that
// differ in class, script or curve type therefore share a hash, and only the comparison in
// BindingKey tells them apart.
constexpr int32_t kAnimationTransformClassID = 4;
constexpr float kAnimationDegreesToRadians = 0.017453292f;

// Identifies what a curve writes, so that curves of different clips with the same target share one
// binding. The strings are borrowed from the clip's curve records or from the constants below. A
// key is therefore valid only while those records stay in place, and RebuildBindings drops its
// keys when it returns.
struct BindingKey
{
    const core::string* path;
    const RuntimeClassInfo* classInfo;
    const core::string* attribute;
    const Object* script;
    int32_t curveType;
    int32_t hash;

    bool operator==(const BindingKey& other) const
    {
        // The integer and pointer tests come first so that most mismatches never reach the string
        // comparisons. Paths and attributes are compared by content, because equal names in two
        // clips live at different addresses.
        return hash == other.hash && classInfo == other.classInfo && script == other.script &&
               curveType == other.curveType && *path == *other.path && *attribute == *other.attribute;
    }
};

struct BindingKeyHash
{
    // Reuses the hash already stored in the key. The step through uint32_t keeps a negative value
    // from being sign-extended to 64 bits.
    size_t operator()(const BindingKey& key) const { return size_t(uint32_t(key.hash)); }
};

// Joins the two string hashes by XOR, which is symmetric: swapping path and attribute gives the
// same value, and two equal strings cancel out and leave the class ID. Such collisions cost only
// an extra comparison, since BindingKey compares the strings themselves.
int32_t AnimationBindingHash(const core::string& path, const core::string& attribute)
{
    uint32_t hash = ComputeXxHash32(path.data(), path.size(), kAnimationBindingHashSeed) ^
                    uint32_t(kAnimationTransformClassID) ^
                    ComputeXxHash32(attribute.data(), attribute.size(), kAnimationBindingHashSeed);
    // A curve record uses 0 for "not computed yet", so a real hash must not be 0 or it would be
    // computed again on each visit. 1 is moved to 2 as well; the extra collisions are harmless.
    if (hash == 0 || hash == 1)
        hash = 2;
    return int32_t(hash);
}

// Keys hold the addresses of these four strings, so they must outlive every key. That is why they
// sit at namespace scope and are not built where they are used.
const core::string kAnimationLocalRotation("m_LocalRotation");
const core::string kAnimationLocalEuler("m_LocalEuler");
const core::string kAnimationLocalPosition("m_LocalPosition");
const core::string kAnimationLocalScale("m_LocalScale");

// Any other attribute of a transform or game object names a float or bool
// field of it by its dotted path: kind 5 or 6, or unbound.
int32_t BindAnimationFieldCurve(const BindingKey& key, Object& object, BoundCurve& bound, Object*& target)
{
    const AnimationBindingRegistry* registry = AnimationBindingRegistry::Get();
    if (registry == nullptr || key.curveType != kLegacyCurveFloat)
        return kLegacyUnbound;
    // Filled as a local and copied into the binding only on success, so a refused attribute leaves
    // the bound curve as it was.
    CurveTarget curveTarget;
    if (registry->BindNativeField(object, AnimationPathHash(key.attribute->c_str()), curveTarget) == nullptr)
        return kLegacyUnbound;
    bound.curveTarget = curveTarget;
    target = &object;
    return curveTarget.kind;
}

// A material attribute: an optional "[index]." prefix choosing the material
// (0 without it), a property name, then optionally "." and a component
// ("x", "y", "z", "w" or "r", "g", "b", "a" for vectors and colours; "offset.x"
// style names starting with "o" or "s" for a texture's offset and scale, the
// last letter choosing x or y). Indexes beyond int32 are refused.
bool ParseAnimationMaterialAttribute(const core::string& attribute, BoundCurve& bound, std::string& property)
{
    // Example: "[2]._Color.g" gives index 2, property "_Color", kind kLegacyMaterialVector and
    // component 1. "_Shininess" has no prefix and no dot, so it gives index 0 and
    // kLegacyMaterialFloat.
    const char* text = attribute.c_str();
    int64_t index = 0;
    if (*text == '[')
    {
        const char* digits = ++text;
        for (; *text >= '0' && *text <= '9'; ++text)
        {
            // The index is 64 bits wide and checked after every digit, so it is at most INT32_MAX
            // before the multiplication and cannot overflow, however many digits follow.
            index = index * 10 + (*text - '0');
            if (index > INT32_MAX)
                return false;
        }
        // Refuses "[]" and a prefix without its closing "].". The character after the bracket is
        // read only when the bracket is there, so the test does not run past the terminator.
        if (text == digits || text[0] != ']' || text[1] != '.')
            return false;
        text += 2;
    }
    // The first dot after the prefix ends the property name. In "_MainTex.offset.x" the name is
    // "_MainTex" and the component text is "offset.x".
    const char* dot = std::strchr(text, '.');
    property.assign(text, dot != nullptr ? size_t(dot - text) : std::strlen(text));
    if (property.empty())
        return false;
    bound.materialIndex = int32_t(index);
    if (dot == nullptr)
    {
        bound.kind = kLegacyMaterialFloat;
        bound.materialComponent = 0;
        return true;
    }
    const char* component = dot + 1;
    // Taken from the end of the whole attribute, because for "offset.x" the axis is the last
    // letter while the switch below looks at the first one.
    const char last = attribute.empty() ? '\0' : attribute.c_str()[attribute.size() - 1];
    int32_t kind = kLegacyMaterialVector;
    int32_t number = 0;
    switch (component[0])
    {
    case 'r':
        // Only as the last letter: longer names starting with "r" are no component.
        if (component[1] != '\0')
            return false;
        number = 0;
        break;
    case 'x':
        number = 0;
        break;
    case 'g':
    case 'y':
        number = 1;
        break;
    case 'b':
    case 'z':
        number = 2;
        break;
    case 'a':
    case 'w':
        number = 3;
        break;
    case 'o':
        kind = kLegacyMaterialScaleOffset;
        // Scale takes components 0 and 1, offset takes 2 and 3: "offset.x" gives 2, "offset.y"
        // gives 3 and "scale.y" gives 1. Any last letter other than "x" counts as y.
        number = last == 'x' ? 2 : 3;
        break;
    case 's':
        kind = kLegacyMaterialScaleOffset;
        number = last == 'x' ? 0 : 1;
        break;
    default:
        return false;
    }
    bound.kind = kind;
    bound.materialComponent = number;
    return true;
}

// Binds a material curve to the first renderer of the game object; unbound
// without a renderer, with an unreadable attribute, or before the engine's
// property-name table exists (a name cannot be given its ID then).
int32_t BindAnimationMaterialCurve(const core::string& attribute, int32_t curveType, GameObject* gameObject,
                                   BoundCurve& bound, Object*& target)
{
    if (curveType != kLegacyCurveFloat || gameObject == nullptr || !IsPropertyNameTableCreated())
        return kLegacyUnbound;
    Velto::Component* renderer = gameObject->FindComponentOfType(Renderer::GetClassInfoStatic());
    std::string property;
    if (renderer == nullptr || !ParseAnimationMaterialAttribute(attribute, bound, property))
    {
        bound.kind = kLegacyUnbound;
        return kLegacyUnbound;
    }
    // The name is turned into its ID once, at binding time, so that writing a value each frame
    // needs no string lookup.
    bound.materialProperty = FastPropertyName(property.c_str()).index;
    target = renderer;
    return bound.kind;
}

// Writes a material value into the renderer's own instance of the material;
// nothing for a slot the renderer does not have.
void ApplyAnimationMaterialValue(const BoundCurve& bound, float value)
{
    // The cast holds because BindAnimationMaterialCurve is what gives a binding a material kind,
    // and it stores the renderer it found as the target.
    auto* renderer = static_cast<Renderer*>(bound.targetObject);
    // Checked at every write and not at binding time, since the renderer's material count can
    // change between the two. The index cannot be negative, because the parser accepts digits
    // only.
    if (bound.materialIndex >= renderer->GetMaterialCount())
        return;
    Material* material = renderer->GetInstantiatedMaterial(bound.materialIndex);
    if (material == nullptr)
        return;
    const FastPropertyName name = FastPropertyName::FromIndex(bound.materialProperty);
    if (bound.kind == kLegacyMaterialFloat)
        material->SetFloat(name, value);
    else if (bound.kind == kLegacyMaterialVector)
        material->SetColorComponent(name, bound.materialComponent, value);
    else
        material->SetTextureScaleOffsetComponent(name, bound.materialComponent, value);
}

// Fields written behind an object's back are announced once per run of
// consecutive field bindings on the same object, the way a load announces them.
class AnimationFieldNotifier
{
public:
    ~AnimationFieldNotifier() { Flush(); }
    void Written(const BoundCurve& bound)
    {
        // Other kinds neither announce anything nor end a run: a field of one object, a rotation,
        // then another field of the same object still make one announcement.
        if (bound.kind != kLegacyFloat && bound.kind != kLegacyBool)
            return;
        if (m_Pending != 0 && m_Pending != bound.targetInstanceID)
            Flush();
        m_Pending = bound.targetInstanceID;
    }
    void Flush()
    {
        // The ID is cleared before the call, so a flush reached again from inside OnLoaded, or the
        // one in the destructor, does not announce the object twice. An ID is kept instead of a
        // pointer because the object may be destroyed between the write and the announcement;
        // nothing happens when it no longer resolves.
        const InstanceID pending = m_Pending;
        m_Pending = 0;
        if (Object* object = pending != 0 ? ResolveInstanceID(pending) : nullptr)
            object->OnLoaded(kAnimationFieldLoadMode);
    }

private:
    static constexpr int32_t kAnimationFieldLoadMode = 16;
    InstanceID m_Pending = 0;
};

// Refuses a curve without keys or with a NaN or infinite time range. Such a curve still yields a
// key, so its binding exists, but the state's entry for it stays null and the state adds nothing
// there.
bool AnimationCurveUsable(const auto& curve)
{
    if (curve.GetKeyCount() == 0)
        return false;
    const auto range = curve.GetRange();
    return std::isfinite(range.first) && std::isfinite(range.second);
}

using AnimationBindingMap = std::unordered_map<BindingKey, int32_t, BindingKeyHash>;

// Visits every curve of the clip with its key, in binding order: rotation,
// Euler, position, scale, float curves.
template <typename Visitor>
void ForEachAnimationClipCurve(AnimationClip& clip, Visitor&& visit)
{
    for (QuaternionCurve& record : clip.GetRotationCurves())
    {
        // The hash is computed on the first visit and kept in the clip's record, so later rebuilds
        // and other components using the clip skip the string hashing. This is why the records are
        // taken by non-const reference.
        if (record.hash == 0)
            record.hash = AnimationBindingHash(record.path, kAnimationLocalRotation);
        visit(BindingKey{&record.path, Transform::GetClassInfoStatic(), &kAnimationLocalRotation, nullptr,
                         kLegacyCurveQuaternion, record.hash},
              static_cast<const void*>(&record.curve), AnimationCurveUsable(record.curve));
    }
    // The attribute's address goes into each key, so callers must pass one of the namespace
    // constants and not a temporary.
    const auto vectors = [&](std::vector<Vector3Curve>& records, const core::string& attribute)
    {
        for (Vector3Curve& record : records)
        {
            if (record.hash == 0)
                record.hash = AnimationBindingHash(record.path, attribute);
            visit(BindingKey{&record.path, Transform::GetClassInfoStatic(), &attribute, nullptr, kLegacyCurveVector3,
                             record.hash},
                  static_cast<const void*>(&record.curve), AnimationCurveUsable(record.curve));
        }
    };
    vectors(clip.GetEulerCurves(), kAnimationLocalEuler);
    vectors(clip.GetPositionCurves(), kAnimationLocalPosition);
    vectors(clip.GetScaleCurves(), kAnimationLocalScale);
    for (FloatCurve& record : clip.GetFloatCurves())
    {
        if (record.hash == 0)
            record.hash = AnimationBindingHash(record.path, record.attribute);
        // Float curves bring their own class and script. The class may be null here; BindKeys
        // leaves such a key unbound.
        visit(BindingKey{&record.path, record.classInfo, &record.attribute, record.script.Resolve(), kLegacyCurveFloat,
                         record.hash},
              static_cast<const void*>(&record.curve), AnimationCurveUsable(record.curve));
    }
}

// Kinds of the exact transform attributes; the value type of the curve must
// match the attribute (a float curve named "m_LocalPosition" binds nothing).
int32_t AnimationTransformKind(const core::string& attribute, int32_t curveType)
{
    if (curveType == kLegacyCurveQuaternion)
        return attribute == kAnimationLocalRotation ? kLegacyRotation : kLegacyUnbound;
    if (curveType != kLegacyCurveVector3)
        return kLegacyUnbound;
    if (attribute == kAnimationLocalPosition)
        return kLegacyPosition;
    if (attribute == kAnimationLocalScale)
        return kLegacyScale;
    if (attribute == kAnimationLocalEuler)
        return kLegacyEuler;
    return kLegacyUnbound;
}

// The change flag for one transform attribute. BindKeys combines these into m_ChannelMask, which
// MarkTransformsChanged passes on. Rotation and Euler curves share a bit because both end up
// writing the local rotation; other attributes give 0.
int32_t AnimationChannelBit(const core::string& attribute)
{
    if (attribute == kAnimationLocalRotation || attribute == kAnimationLocalEuler)
        return 2;
    if (attribute == kAnimationLocalPosition)
        return 1;
    if (attribute == kAnimationLocalScale)
        return 8;
    return 0;
}

// Group weights by layer (the states are sorted, highest layer first): a
// higher layer takes as much weight as it has, lower layers share the rest; the
// result is normalised. contributes[i] false gives weight 0 but still counts
// for the layer-boundary test.
void ComputeAnimationLayerWeights(const AnimationState* const* states, const bool* contributes, size_t count,
                                  float* weights)
{
    // Example: a state of weight 0.25 on layer 1 above two states of weight 1 on layer 0. The sums
    // are 0.25 and 2. The top factor is 1 and leaves 0.75, so the lower factor is 0.75 / 2 =
    // 0.375. The weights become 0.25, 0.375 and 0.375.
    std::vector<float> sums;
    std::vector<size_t> groups(count);
    size_t group = 0;
    sums.push_back(0.0f);
    for (size_t i = 0; i < count; ++i)
    {
        // Only neighbours are compared, so the states must already be sorted by layer. Otherwise
        // one layer would split into several groups and take its share more than once.
        if (i > 0 && states[i]->GetLayer() != states[i - 1]->GetLayer())
        {
            ++group;
            sums.push_back(0.0f);
        }
        groups[i] = group;
        if (contributes[i])
            sums[group] += states[i]->GetWeight();
    }
    std::vector<float> factors(sums.size());
    float remaining = 1.0f;
    for (size_t g = 0; g < sums.size(); ++g)
    {
        // A layer whose weights add up to more than 1 is scaled down to its share, while one below
        // 1 is not scaled up, so that the rest can pass to the layers beneath it.
        factors[g] = remaining / std::max(sums[g], 1.0f);
        remaining *= 1.0f - sums[g];
        // A sum above 1 makes the remainder negative: with a sum of 2 it is 1 * (1 - 2) = -1. The
        // negated comparison sets that to 0, and a NaN too, so lower layers get nothing.
        if (!(remaining > 0.0f))
            remaining = 0.0f;
    }
    float total = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        weights[i] = contributes[i] ? states[i]->GetWeight() * factors[groups[i]] : 0.0f;
        total += weights[i];
    }
    // Normalising makes a lone state of weight 0.3 apply in full, since 0.3 / 0.3 = 1: weights set
    // proportions and do not fade towards the target's old value. A total close to 0 gives all
    // zeros instead of a division by almost nothing.
    for (size_t i = 0; i < count; ++i)
        weights[i] = total > 0.0001f ? weights[i] / total : 0.0f;
}

// The weights of the active states whose bit is set in the binding's mask.
void ComputeMaskedWeights(const AnimationState* const* states, size_t count, uint32_t mask, bool* contributes,
                          float* weights)
{
    // The shift needs k below 32, which UpdateActiveStates ensures by collecting at most
    // kMaxActiveStates states.
    for (size_t k = 0; k < count; ++k)
        contributes[k] = (mask & (1u << k)) != 0;
    ComputeAnimationLayerWeights(states, contributes, count, weights);
}

// The weights of every state for one binding: a state counts when it has a
// clip, is enabled, weighs more than the active threshold, blends normally and
// has a curve for the binding.
void ComputeCurveWeights(const AnimationState* const* states, size_t count, size_t binding, bool* contributes,
                         float* weights)
{
    // The first four conditions are those of UpdateActiveStates and must stay in step with them,
    // or a binding would blend differently depending on whether there are more than 32 active
    // states.
    for (size_t i = 0; i < count; ++i)
    {
        const AnimationState* state = states[i];
        contributes[i] = state->GetClip() != nullptr && state->IsEnabled() &&
                         state->GetWeight() > Animation::kActiveWeight && state->GetBlendMode() == 0 &&
                         state->m_Curves != nullptr && state->m_Curves[binding] != nullptr;
    }
    ComputeAnimationLayerWeights(states, contributes, count, weights);
}

// Adds the clip's keys not seen before, each with the next index.
void CollectBindingKeys(AnimationClip& clip, AnimationBindingMap& map, std::vector<BindingKey>& keys)
{
    // Curves that are not usable are collected too. The next index is the size of the list before
    // the push, so the value in the map and the position in keys stay equal; that number later
    // indexes both m_BoundCurves and each state's m_Curves.
    ForEachAnimationClipCurve(clip,
                              [&](const BindingKey& key, const void*, bool)
                              {
                                  if (map.emplace(key, int32_t(keys.size())).second)
                                      keys.push_back(key);
                              });
}

// A key of class GameObject, Transform or Material, on the transform its path
// found: the kind it binds as, kLegacyUnbound when it does not.
int32_t BindLegacyProperty(const BindingKey& key, Transform& transform, BoundCurve& bound, Object*& target)
{
    if (key.classInfo == GameObject::GetClassInfoStatic())
    {
        if (*key.attribute == "m_IsActive" && key.curveType == kLegacyCurveFloat)
        {
            // No curve target is filled in for this kind, because BlendBinding calls SetActive on
            // the game object itself.
            target = transform.GetGameObject();
            return target != nullptr ? kLegacyActive : kLegacyUnbound;
        }
        if (transform.GetGameObject() != nullptr)
            return BindAnimationFieldCurve(key, *transform.GetGameObject(), bound, target);
        return kLegacyUnbound;
    }
    if (key.classInfo == Transform::GetClassInfoStatic())
    {
        target = &transform;
        const int32_t kind = AnimationTransformKind(*key.attribute, key.curveType);
        // A name such as "m_LocalPosition" on a float curve falls through to the field lookup,
        // which accepts only float curves. A vector or quaternion curve with an unknown name
        // therefore ends unbound.
        return kind != kLegacyUnbound ? kind : BindAnimationFieldCurve(key, transform, bound, target);
    }
    return BindAnimationMaterialCurve(*key.attribute, key.curveType, transform.GetGameObject(), bound, target);
}

// Classes are compared exactly, so a class derived from Transform is not a legacy one here and
// goes through the registry.
bool IsLegacyPropertyClass(const RuntimeClassInfo* classInfo)
{
    return classInfo == GameObject::GetClassInfoStatic() || classInfo == Transform::GetClassInfoStatic() ||
           classInfo == Material::GetClassInfoStatic();
}

// Any other class binds through the registry (custom bindings).
int32_t BindGenericProperty(const BindingKey& key, Transform& transform, BoundCurve& bound, Object*& target)
{
    if (key.curveType != kLegacyCurveFloat || AnimationBindingRegistry::Get() == nullptr)
        return kLegacyUnbound;
    const AnimationBindingRegistry& registry = *AnimationBindingRegistry::Get();
    const GenericBinding generic = registry.MakeGenericBinding(key.path->c_str(), key.classInfo,
                                                               key.script != nullptr ? key.script->GetInstanceID() : 0,
                                                               key.attribute->c_str(), false);
    CurveTarget curveTarget;
    // The target has to be present as well as the kind, because BindKeys reads the target's
    // instance ID for every kind other than kLegacyUnbound.
    if (registry.BindFloatCurve(generic, transform, curveTarget) == nullptr || curveTarget.kind == 0 ||
        curveTarget.target == nullptr)
        return kLegacyUnbound;
    target = curveTarget.target;
    bound.curveTarget = curveTarget;
    return curveTarget.kind;
}

// One bound curve per key, in key order, and the transforms they move: a
// marked transform covers its descendants, so they are not listed.
void BindKeys(Transform& root, const std::vector<BindingKey>& keys, std::vector<BoundCurve>& boundCurves,
              int32_t& channelMask, std::vector<Transform*>& affectedTransforms)
{
    // Every key gets an entry, including those that bind to nothing, so that index i means the
    // same binding in the keys, the bound curves and each state's curve array. The caller passes
    // an empty vector, which makes all entries start at their defaults.
    boundCurves.resize(keys.size());
    std::unordered_set<Transform*> marked;
    for (size_t i = 0; i < keys.size(); ++i)
    {
        const BindingKey& key = keys[i];
        BoundCurve& bound = boundCurves[i];
        bound.curveType = key.curveType;
        // An empty path means the component's own transform; other paths are looked up from there.
        // When nothing is found, the entry keeps kLegacyUnbound and blending skips it.
        Transform* transform = key.path->empty() ? &root : root.FindChildByPath(key.path->c_str(), false);
        if (transform == nullptr || key.classInfo == nullptr)
            continue;
        Object* target = nullptr;
        const int32_t kind = IsLegacyPropertyClass(key.classInfo) ? BindLegacyProperty(key, *transform, bound, target)
                                                                  : BindGenericProperty(key, *transform, bound, target);
        if (kind == kLegacyUnbound)
            continue;
        if (IsDerivedFrom(key.classInfo->GetTypeIndex(), Transform::GetClassInfoStatic()))
        {
            channelMask |= AnimationChannelBit(*key.attribute);
            if (channelMask != 0)
                marked.insert(transform);
        }
        bound.kind = kind;
        bound.targetObject = target;
        // The ID is kept beside the pointer so that ValidateBoundTargets can notice a destroyed
        // target without reading through the pointer.
        bound.targetInstanceID = target->GetInstanceID();
    }
    if (marked.empty())
        return;
    // Walks the hierarchy depth first with an explicit stack. If A, its child B and A's sibling C
    // are marked, the result is A and C: the walk stops at A, which covers B. Children are pushed
    // last to first so that they are visited in their own order.
    std::vector<Transform*> pending{&root};
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (marked.count(transform) != 0)
        {
            affectedTransforms.push_back(transform);
            continue;
        }
        const auto& children = transform->GetChildren();
        for (size_t c = children.size(); c > 0; --c)
            pending.push_back(children[c - 1]);
    }
}

// Stores a usable curve of the state's clip at its key's index.
void AssignStateCurve(AnimationState& state, const AnimationBindingMap& map, const BindingKey& key, const void* curve)
{
    // If one clip has two usable curves with the same key, the later one replaces the earlier. The
    // stored pointer leads into the clip's own record, so it is valid only while the clip's curves
    // stay as they are, and a change to them needs a rebind.
    const auto found = map.find(key);
    if (found != map.end())
        state.m_Curves[found->second] = curve;
}

bool IsLegacyMaterialKind(int32_t kind)
{
    return kind == kLegacyMaterialFloat || kind == kLegacyMaterialVector || kind == kLegacyMaterialScaleOffset;
}

// Material kinds go into the renderer's own material; fields, activity and
// custom bindings through their curve target.
void ApplyFloatValue(const BoundCurve& bound, float value)
{
    // Material bindings have no curve target filled in, so they must not reach WriteFloatTarget.
    if (IsLegacyMaterialKind(bound.kind))
        ApplyAnimationMaterialValue(bound, value);
    else
        WriteFloatTarget(bound.curveTarget, value);
}
} // namespace

// Looks each target up again by its ID and compares pointers, so a destroyed target is found
// without being touched. Unbound entries pass, since ID 0 and a null target match.
bool Animation::ValidateBoundTargets()
{
    for (const BoundCurve& bound : m_BoundCurves)
    {
        Object* found = bound.targetInstanceID != 0 ? FindInstanceIDInMemory(bound.targetInstanceID) : nullptr;
        if (found != bound.targetObject)
        {
            // One lost target drops all bindings, and the dirty bit makes SampleAnimation build
            // them anew. The loop has to end here because the bindings it walks are being
            // released.
            ReleaseBindings();
            m_DirtyBits |= AnimationState::kDirtyRebind;
            return false;
        }
    }
    return true;
}

// Works in two passes: the first gathers the distinct keys of all clips and binds them, the second
// gives each state an array with one curve pointer per key. Without a game object there are no
// keys, so all arrays become null and SampleAnimation has nothing to blend.
void Animation::RebuildBindings()
{
    AnimationBindingMap map;
    std::vector<BindingKey> keys;
    GameObject* gameObject = GetGameObject();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    m_BoundCurves.clear();
    m_AffectedTransforms.clear();
    m_ChannelMask = 0;
    if (root != nullptr)
    {
        // Disabled and weightless states are included, so enabling a state or fading it in later
        // needs no rebind.
        for (AnimationState* state : m_States)
            if (AnimationClip* clip = state->GetClip())
                CollectBindingKeys(*clip, map, keys);
        BindKeys(*root, keys, m_BoundCurves, m_ChannelMask, m_AffectedTransforms);
    }

    // Every state, clones included, gets an array of its own.
    for (AnimationState* state : m_States)
    {
        // The flag tells whether the array belongs to the state. It is freed before the pointer is
        // replaced, and the flag is then set again to match the new pointer.
        if (state->HasFlag(AnimationState::kOwnsCurves))
            delete[] state->m_Curves;
        // The trailing parentheses set all entries to null, which the blending code reads as "this
        // state has no curve for that binding".
        state->m_Curves = keys.empty() ? nullptr : new const void*[keys.size()]();
        state->SetFlag(AnimationState::kOwnsCurves, state->m_Curves != nullptr);
        AnimationClip* clip = state->GetClip();
        if (clip == nullptr || keys.empty())
            continue;
        ForEachAnimationClipCurve(*clip,
                                  [&](const BindingKey& key, const void* curve, bool usable)
                                  {
                                      if (usable)
                                          AssignStateCurve(*state, map, key, curve);
                                  });
    }
    // The new bindings start with empty state masks. Forgetting the active set makes
    // UpdateActiveStates see a difference and fill them in, provided some state is active.
    m_ActiveStateCount = 0;
    m_DirtyBits &= ~AnimationState::kDirtyRebind;
}

// Collects the states that take part in blending and refreshes the masks when the set or its order
// has changed. Returns false when there are more than 32, one for each bit of stateMask; the
// stored set and its masks are then left untouched and still match each other.
bool Animation::UpdateActiveStates()
{
    AnimationState* collected[kMaxActiveStates];
    int32_t count = 0;
    for (size_t i = 0; i < m_States.size(); ++i)
    {
        AnimationState* state = m_States[i];
        if (state->GetClip() == nullptr || !state->IsEnabled() || state->GetWeight() <= kActiveWeight ||
            state->GetBlendMode() != 0)
            continue;
        if (count == kMaxActiveStates)
            return false;
        collected[count++] = state;
    }
    // The comparison depends on order, because bit k of a mask stands for position k: the same
    // states in another order need new masks.
    const bool same = count == m_ActiveStateCount && std::equal(collected, collected + count, m_ActiveStates);
    if (same)
        return true;
    std::copy(collected, collected + count, m_ActiveStates);
    m_ActiveStateCount = count;
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        // Example: with three active states of which the first and third have a curve for this
        // binding, the mask is 1 + 4 = 5.
        uint32_t mask = 0;
        for (int32_t k = 0; k < count; ++k)
            if (m_ActiveStates[k]->m_Curves != nullptr && m_ActiveStates[k]->m_Curves[b] != nullptr)
                mask |= 1u << k;
        m_BoundCurves[b].stateMask = mask;
    }
    return true;
}

// Samples each given state at its wrapped time and writes the weighted result to the target. Both
// callers pass only states that have a curve for the binding, so the entries are not tested for
// null here.
void Animation::BlendBinding(size_t binding, const AnimationState* const* states, const float* weights, size_t count)
{
    BoundCurve& bound = m_BoundCurves[binding];
    switch (bound.kind)
    {
    case kLegacyPosition:
    case kLegacyScale:
    {
        Vector3f sum;
        for (size_t i = 0; i < count; ++i)
        {
            const auto* curve = static_cast<const AnimationCurveVec3*>(states[i]->m_Curves[binding]);
            const Vector3f value = curve->SampleClamped(states[i]->GetWrappedTime());
            sum = sum + value * weights[i];
        }
        auto* transform = static_cast<Transform*>(bound.targetObject);
        // The setters here and for rotation do not notify; SampleAnimation announces all moved
        // transforms together through MarkTransformsChanged once the blend is done.
        if (bound.kind == kLegacyPosition)
            transform->SetLocalPositionNoNotify(sum);
        else
            transform->SetLocalScaleNoNotify(sum);
        break;
    }
    case kLegacyRotation:
    case kLegacyEuler:
    {
        // Starts from zero and not from identity, so the sum holds only the states' values. The
        // first dot product is then 0 and the first value keeps its sign.
        Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (size_t i = 0; i < count; ++i)
        {
            Quaternionf value;
            if (bound.kind == kLegacyRotation)
            {
                value = static_cast<const AnimationCurveQuat*>(states[i]->m_Curves[binding])
                            ->SampleClamped(states[i]->GetWrappedTime());
            }
            else
            {
                const Vector3f degrees = static_cast<const AnimationCurveVec3*>(states[i]->m_Curves[binding])
                                             ->SampleClamped(states[i]->GetWrappedTime());
                // Each state's angles become a quaternion before weighting, so Euler curves blend
                // as rotations and not angle by angle.
                value = QuaternionFromEulerOrder(degrees * kAnimationDegreesToRadians, 4);
            }
            // Align the hemisphere so the blend takes the short way.
            const float sign = Dot(value, sum) < 0.0f ? -1.0f : 1.0f;
            sum.x += value.x * weights[i] * sign;
            sum.y += value.y * weights[i] * sign;
            sum.z += value.z * weights[i] * sign;
            sum.w += value.w * weights[i] * sign;
        }
        // The weighted sum is shorter than 1 when the rotations differ: two rotations 90 degrees
        // apart at weight 0.5 each give about 0.92. It is scaled back to unit length, or replaced
        // by identity when too short to divide by.
        const float length = std::sqrt(Dot(sum, sum));
        const Quaternionf rotation = length < 0.00001f
                                         ? Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)
                                         : Quaternionf(sum.x / length, sum.y / length, sum.z / length, sum.w / length);
        static_cast<Transform*>(bound.targetObject)->SetLocalRotationNoNotify(rotation);
        break;
    }
    case kLegacyActive:
    {
        float sum = 0.0f;
        for (size_t i = 0; i < count; ++i)
            sum += static_cast<const AnimationCurve*>(states[i]->m_Curves[binding])
                       ->SampleClamped(states[i]->GetWrappedTime()) *
                   weights[i];
        auto* gameObject = static_cast<GameObject*>(bound.targetObject);
        // Any noticeable share of an "on" curve keeps the object active: a value of 1 at weight
        // 0.3 blended with 0 at weight 0.7 gives 0.3, which is above the threshold.
        const bool active = std::fabs(sum) > 0.001f;
        // SetActive runs only on a real change, as it reaches scripts. They may drop the bindings
        // or destroy the component, so nothing after the call may use bound or a member.
        if (gameObject->IsSelfActive() != active)
            gameObject->SetActive(active);
        break;
    }
    default:
    {
        // Kinds from 20 up are custom bindings and are written like fields. Unbound entries and
        // unassigned numbers below 20 are ignored.
        if (!IsLegacyMaterialKind(bound.kind) && bound.kind != kLegacyFloat && bound.kind != kLegacyBool &&
            bound.kind < 20)
            break;
        float sum = 0.0f;
        for (size_t i = 0; i < count; ++i)
            sum += static_cast<const AnimationCurve*>(states[i]->m_Curves[binding])
                       ->SampleClamped(states[i]->GetWrappedTime()) *
                   weights[i];
        ApplyFloatValue(bound, sum);
        break;
    }
    }
}

void Animation::BlendActiveStates(const DestructionWatch& watch)
{
    const AnimationState* states[kMaxActiveStates];
    bool contributes[kMaxActiveStates];
    float weights[kMaxActiveStates];
    const AnimationState* picked[kMaxActiveStates];
    float pickedWeights[kMaxActiveStates];
    uint32_t previousMask = 0;
    bool haveWeights = false;
    // The notifier uses nothing of the component, so its last flush, run as this function returns,
    // works even after the component has been destroyed.
    AnimationFieldNotifier notifier;
    const size_t count = size_t(m_ActiveStateCount);
    std::copy(m_ActiveStates, m_ActiveStates + count, states);
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        const uint32_t mask = m_BoundCurves[b].stateMask;
        if (mask == 0 || m_BoundCurves[b].kind == kLegacyUnbound)
            continue;
        // For a given set of states the weights depend on the mask alone, so consecutive bindings
        // with the same mask reuse them.
        if (!haveWeights || mask != previousMask)
        {
            ComputeMaskedWeights(states, count, mask, contributes, weights);
            previousMask = mask;
            haveWeights = true;
        }
        // Packs the contributing states and their weights together, so BlendBinding sees no state
        // without a curve.
        size_t n = 0;
        for (size_t k = 0; k < count; ++k)
            if (contributes[k])
            {
                picked[n] = states[k];
                pickedWeights[n++] = weights[k];
            }
        // Remembered so that the check after the blend reacts only to a rebind requested while
        // this binding was being written.
        const uint32_t dirtyBefore = m_DirtyBits;
        BlendBinding(b, picked, pickedWeights, n);
        // Activity changes reach scripts, which may destroy this component or
        // disable it (dropping the bindings): stop writing through them.
        if (watch.destroyed)
            return;
        if (b < m_BoundCurves.size())
            notifier.Written(m_BoundCurves[b]);
        // Tested again because Written may flush the previous object's announcement, which can run
        // scripts too.
        if (watch.destroyed || b >= m_BoundCurves.size() ||
            ((m_DirtyBits & ~dirtyBefore) & AnimationState::kDirtyRebind) != 0)
            return;
    }
}

// The path for more than 32 active states, where the masks cannot be used. It works from the full
// state list and computes the weights anew for each binding, with buffers sized to the number of
// states.
void Animation::BlendAllStates(const DestructionWatch& watch)
{
    const size_t count = m_States.size();
    std::vector<const AnimationState*> states(m_States.begin(), m_States.end());
    // A plain bool array, because std::vector<bool> packs its elements and cannot supply the bool
    // pointer that the weight functions take.
    std::unique_ptr<bool[]> contributes(new bool[count]);
    std::vector<float> weights(count);
    std::vector<const AnimationState*> picked;
    std::vector<float> pickedWeights;
    AnimationFieldNotifier notifier;
    for (size_t b = 0; b < m_BoundCurves.size(); ++b)
    {
        if (m_BoundCurves[b].kind == kLegacyUnbound)
            continue;
        ComputeCurveWeights(states.data(), count, b, contributes.get(), weights.data());
        picked.clear();
        pickedWeights.clear();
        // Also drops states whose final weight is negligible, such as those on a layer beneath one
        // that already takes the full weight.
        for (size_t i = 0; i < count; ++i)
            if (contributes[i] && weights[i] > kActiveWeight)
            {
                picked.push_back(states[i]);
                pickedWeights.push_back(weights[i]);
            }
        if (picked.empty())
            continue;
        const uint32_t dirtyBefore = m_DirtyBits;
        BlendBinding(b, picked.data(), pickedWeights.data(), picked.size());
        if (watch.destroyed)
            return;
        if (b < m_BoundCurves.size())
            notifier.Written(m_BoundCurves[b]);
        // A changed state count ends the blend as well: the copied pointers may then lead to
        // deleted states.
        if (watch.destroyed || b >= m_BoundCurves.size() ||
            ((m_DirtyBits & ~dirtyBefore) & AnimationState::kDirtyRebind) != 0 || m_States.size() != count)
            return;
    }
}

void Animation::MarkTransformsChanged()
{
    // Example: position and Euler curves give 1 + 2 = 3, and with m_AnimatePhysics the flags are 3
    // + 64 = 67.
    const int32_t flags = m_ChannelMask | (m_AnimatePhysics ? 64 : 0);
    for (Transform* transform : m_AffectedTransforms)
        transform->MarkChanged(flags);
}

void Animation::SampleAnimation()
{
    // Must exist before anything that can reach scripts, since it is the only way to learn
    // afterwards that the component is gone.
    DestructionWatch watch(*this);
    // Runs first because a lost target sets the rebind bit tested next; the return value is
    // therefore not needed.
    ValidateBoundTargets();
    if (m_DirtyBits & AnimationState::kDirtyRebind)
        RebuildBindings();
    // Sorting has to come before UpdateActiveStates, as the layer weights rely on the order. It
    // may follow the rebuild, because curve arrays belong to the states and are indexed by
    // binding, not by a state's position.
    if (m_DirtyBits & AnimationState::kDirtyResort)
        SortStates();
    if (m_BoundCurves.empty())
        return;
    if (!UpdateActiveStates())
        BlendAllStates(watch);
    else if (m_ActiveStateCount != 0)
        BlendActiveStates(watch);
    // The blend's last field announcement runs as it returns and may also
    // reach scripts.
    if (watch.destroyed)
        return;
    MarkTransformsChanged();
}
