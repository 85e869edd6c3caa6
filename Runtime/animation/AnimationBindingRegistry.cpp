/*
 * Turns animation curves, named by a transform path, a class and an attribute, into addresses or
 * custom bindings that sampled values can be written to and read from. MakeGenericBinding reduces
 * the names to hashes; BindFloatCurve and BindObjectCurve later match those hashes against a live
 * GameObject and fill a CurveTarget. Field lookups go through sorted hash tables, built from an
 * object's type tree on first use and cached in the registry. The free Write and Read functions
 * then work from the CurveTarget alone, switching on its kind. Since a target holds raw pointers,
 * a CurveTargetSet can watch its objects and clear targets when one is destroyed.
 */
#include "Runtime/animation/AnimationBindingRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/animation/HumanCurveTable.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/serialize/TransferOptions.h"
#include "Runtime/serialize/TypeTree.h"
#include "Runtime/transform/Transform.h"

namespace
{
AnimationBindingRegistry* s_AnimationBindingRegistry = nullptr;
constexpr int32_t kAnimationBindingAnimatorClassID = 95;

// Walks up the base chain starting at the class itself, so a class counts as derived from itself.
// A null classInfo gives false.
bool AnimationBindingClassIsOrDerives(const RuntimeClassInfo* classInfo, const RuntimeClassInfo* base)
{
    for (const RuntimeClassInfo* current = classInfo; current != nullptr; current = current->GetBase())
        if (current == base)
            return true;
    return false;
}

// Decides when a sampled float means true: the value must lie more than 0.001 from zero on either
// side. So 0.0005 is false, while 0.5 and -1 are both true.
bool AnimationBindingNonZero(float value)
{
    return value > 0.001f || value < -0.001f;
}

// Fields carrying this meta flag are never animated.
constexpr uint32_t kFieldBindingNotAnimatableFlag = 0x800000u;
// Set in a type tree byte offset when the field lives in the script instance rather than in the
// native object. It must be masked off before the offset is added to an address.
constexpr uint32_t kFieldBindingScriptOffsetBit = 0x80000000u;

constexpr int32_t kFieldBindingClassTypeKind = 18;

// The engine class a top-level script field refers to, found by its name in
// the script class: only references to engine classes other than Object and
// MonoBehaviour are animated as objects.
const RuntimeClassInfo* AnimationBindingReferencedClass(ScriptingClassPtr scriptClass, const char* fieldName)
{
    MonoManager* manager = MonoManagerInstance();
    ScriptingFieldPtr field = scriptClass != nullptr ? FieldByName(scriptClass, fieldName) : nullptr;
    if (manager == nullptr || field == nullptr)
        return nullptr;
    ScriptingTypePtr type = FieldType(field);
    if (type == nullptr || TypeKindOf(type) != kFieldBindingClassTypeKind)
        return nullptr;
    const RuntimeClassInfo* engineClass = manager->EngineClassOfScriptClass(ClassFromType(type));
    if (engineClass == nullptr || engineClass == Object::GetClassInfoStatic() ||
        engineClass == MonoBehaviour::GetClassInfoStatic())
        return nullptr;
    return engineClass;
}

// Walks the object's type tree depth first and keeps the float and bool leaves
// that lie in the wanted object (the native object, or with the top bit the
// script instance) under the hash of their dotted path; for a script, also its
// top-level references to engine objects.
void BuildFieldBindingTable(Object& object, ScriptingClassPtr scriptClass,
                            std::vector<AnimationBindingRegistry::FieldBindingEntry>& out)
{
    // A null scriptClass selects the fields of the native object, a non-null one those of the
    // script instance. One call gathers only one of the two, because their offsets count from
    // different base addresses.
    const bool scriptFields = scriptClass != nullptr;
    TypeTree tree;
    BuildObjectTypeTree(object, tree, kTransferNoOptions);
    const TypeTree::ByteOffsetArray& offsets = tree.ByteOffsets();
    std::vector<std::string> paths;
    // Starts at 1 to pass over the root entry, which stands for the object itself and has no field
    // path.
    for (uint32_t index = 1; index < tree.EntryCount(); ++index)
    {
        const TypeTreeIterator entry(&tree, index);
        const TypeTreeEntry& stored = entry.Entry();
        const size_t level = stored.m_Level;
        if (level == 0)
            continue;
        // Entries come parent first, so cutting the stack to the current level leaves the parent's
        // path at level - 2. A field "r" at level 2 below "m_Color" at level 1 becomes
        // "m_Color.r". The level 0 check above keeps these indices from wrapping.
        paths.resize(level);
        paths[level - 1] = level == 1 ? std::string(entry.FieldName()) : paths[level - 2] + "." + entry.FieldName();
        const int32_t offset = index < offsets.size() ? offsets[index] : -1;
        // The value -1 means no known offset and has the top bit set as well, so it must be ruled
        // out before that bit is tested.
        const bool inScript = offset != -1 && (uint32_t(offset) & kFieldBindingScriptOffsetBit) != 0;
        int32_t kind = kCurveTargetNone;
        if (offset != -1 && inScript == scriptFields)
        {
            const char* type = entry.TypeName();
            if ((stored.m_MetaFlag & kFieldBindingNotAnimatableFlag) != 0)
                kind = kCurveTargetNone;
            else if (std::strcmp(type, "float") == 0)
                kind = kCurveTargetFloat;
            else if (std::strcmp(type, "bool") == 0 ||
                     (std::strcmp(type, "UInt8") == 0 && (stored.m_MetaFlag & kMetaFlagTreatByteAsBool) != 0))
                kind = kCurveTargetBool;
        }
        if (kind != kCurveTargetNone)
        {
            // Stores the offset relative to its own base: 0x80000018 in a script becomes 0x18,
            // that is 24 bytes from the start of the instance.
            out.push_back({AnimationPathHash(paths[level - 1].c_str()),
                           int32_t(uint32_t(offset) & ~kFieldBindingScriptOffsetBit), kind, nullptr});
            continue;
        }
        // A script's reference fields are stored through a converted copy, so
        // the type tree knows no offset for them: they are found by name in
        // the script class, at the managed field's own offset.
        if (!scriptFields || level != 1 || (offset != -1 && !inScript))
            continue;
        if (const RuntimeClassInfo* referenced = AnimationBindingReferencedClass(scriptClass, entry.FieldName()))
        {
            // The lookup cannot fail here: AnimationBindingReferencedClass returns a class only
            // after finding this same field by the same name.
            ScriptingFieldPtr field = FieldByName(scriptClass, entry.FieldName());
            out.push_back(
                {AnimationPathHash(paths[0].c_str()), FieldOffset(field), kCurveTargetObjectReference, referenced});
        }
    }
    // AnimationBindingResolveField does a binary search on the hash, so the entries have to be in
    // ascending order before the table is used.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.hash < b.hash; });
}

// Fills out from the table's entry for the hash; the value type (a float
// curve) or the referenced class (an object curve), or null with out cleared
// when there is none or it is of the other sort.
const RuntimeClassInfo* AnimationBindingResolveField(const AnimationBindingRegistry::FieldBindingTable& table,
                                                     uint32_t hash, Object& target, void* base, bool isObjectCurve,
                                                     CurveTarget& out)
{
    // lower_bound yields the first entry whose hash is not below the wanted one, which may be a
    // different, larger hash. Equality is therefore checked separately.
    const auto found = std::lower_bound(table.entries.begin(), table.entries.end(), hash,
                                        [](const auto& entry, uint32_t value) { return entry.hash < value; });
    if (found == table.entries.end() || found->hash != hash)
        return nullptr;
    // A float curve must not write to a reference field, nor an object curve to a float or bool,
    // as either would store a value of the wrong type at the address.
    if ((found->kind == kCurveTargetObjectReference) != isObjectCurve)
    {
        out = CurveTarget();
        return nullptr;
    }
    // The address points straight into the object or script instance, so it is only good while
    // that memory stays in place. The target records the owner, which is what the destruction
    // watch compares against.
    out.address = static_cast<uint8_t*>(base) + found->offset;
    out.kind = found->kind;
    out.target = &target;
    if (found->kind == kCurveTargetObjectReference)
        return found->referencedClass;
    return GetMessageParameterClass(found->kind == kCurveTargetBool ? kMessageParameterBool : kMessageParameterFloat);
}

// The first script component whose script class is the script's class or
// derives from it; null when the script does not resolve to a script asset.
MonoBehaviour* AnimationBindingFindBehaviour(GameObject& gameObject, int32_t scriptInstanceID)
{
    Object* object = ResolveInstanceID(scriptInstanceID);
    if (object == nullptr || !IsDerivedFrom(object->GetClassInfo()->GetTypeIndex(), MonoScript::GetClassInfoStatic()))
        return nullptr;
    ScriptingClassPtr wanted = static_cast<MonoScript*>(object)->GetScriptClass();
    if (wanted == nullptr)
        return nullptr;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Velto::Component* component = gameObject.GetComponentAtIndex(i);
        // Requires the exact MonoBehaviour class, which makes the cast below valid. Which script a
        // component runs is told by its script class, not by its engine class.
        if (component->GetClassInfo() != MonoBehaviour::GetClassInfoStatic())
            continue;
        auto* behaviour = static_cast<MonoBehaviour*>(component);
        ScriptingClassPtr klass = behaviour->GetScriptClass();
        // Components are tried in their order on the GameObject, so with two copies of the same
        // script the first one receives the curve.
        if (klass != nullptr && (klass == wanted || IsSubclassOf(klass, wanted)))
            return behaviour;
    }
    return nullptr;
}
} // namespace

// Extends an unfinished path hash by one name, so a hierarchy can be walked without building path
// strings. Starting from Crc32Begin(), adding "Hips" and then "Spine" hashes the text
// "Hips/Spine". The separator is left out while the state is still the initial one, since paths do
// not begin with a slash.
uint32_t ContinuePathHash(uint32_t parentState, const char* name)
{
    uint32_t state = parentState;
    if (state != Crc32Begin())
        state = Crc32Update(state, "/", 1);
    return Crc32Update(state, name, std::strlen(name));
}

// Closes a state built by ContinuePathHash. The untouched initial state stands for the root and
// gives 0, the same value AnimationPathHash gives for an empty path, so both ways of hashing
// agree.
uint32_t FinishPathHash(uint32_t state)
{
    return state == Crc32Begin() ? 0u : Crc32End(state);
}

uint32_t AnimationPathHash(const char* path)
{
    const size_t length = std::strlen(path);
    return length == 0 ? 0u : Crc32End(Crc32Update(Crc32Begin(), path, length));
}

// Null before Create and again after Destroy.
AnimationBindingRegistry* AnimationBindingRegistry::Get()
{
    return s_AnimationBindingRegistry;
}

void AnimationBindingRegistry::Create()
{
    if (s_AnimationBindingRegistry != nullptr)
        return;
    s_AnimationBindingRegistry = new AnimationBindingRegistry();
    // Hashed once here so that BindFloatCurve can recognise the activity attribute by comparing
    // integers.
    s_AnimationBindingRegistry->m_IsActiveHash = AnimationPathHash("m_IsActive");
    GetEngineCallbacks().ScriptsLoaded.Register(&AnimationBindingRegistry::OnScriptsLoaded);
}

void AnimationBindingRegistry::Destroy()
{
    if (s_AnimationBindingRegistry == nullptr)
        return;
    // Unregistered before the registry goes away, matching the single registration made in Create.
    GetEngineCallbacks().ScriptsLoaded.Unregister(&AnimationBindingRegistry::OnScriptsLoaded);
    delete s_AnimationBindingRegistry;
    s_AnimationBindingRegistry = nullptr;
}

void AnimationBindingRegistry::OnScriptsLoaded()
{
    // Script classes may have changed shape: tables built from them are stale.
    if (s_AnimationBindingRegistry != nullptr)
        s_AnimationBindingRegistry->ForgetScriptFieldTables();
}

// Ties a custom type to a class; a number outside 0 to kMaxCustomType is ignored. One type may be
// registered for several classes, but they share a single slot in m_Bindings, so the latest
// binding serves them all. The pointer is used by later calls and must stay valid for as long as
// curves are made or bound.
void AnimationBindingRegistry::Register(const RuntimeClassInfo* classInfo, int32_t customType,
                                        const IAnimationBinding* binding)
{
    if (customType < 0 || customType > kMaxCustomType)
        return;
    m_Registrations.push_back({classInfo, customType});
    m_Bindings[customType] = binding;
}

const IAnimationBinding* AnimationBindingRegistry::GetBinding(int32_t customType) const
{
    return customType >= 0 && customType <= kMaxCustomType ? m_Bindings[customType] : nullptr;
}

// Describes a curve by hashes and numbers, with no scene object needed. Animator attributes are
// tried first, then the registered custom bindings; if neither claims the attribute, customType
// stays 0 and the attribute hash is looked up later as a plain field path.
GenericBinding AnimationBindingRegistry::MakeGenericBinding(const char* path, const RuntimeClassInfo* classInfo,
                                                            int32_t scriptInstanceID, const char* attribute,
                                                            bool isObjectCurve) const
{
    GenericBinding binding;
    binding.path = AnimationPathHash(path);
    binding.attribute = AnimationPathHash(attribute);
    binding.script = scriptInstanceID;
    binding.typeID = classInfo != nullptr ? classInfo->GetClassID() : 0;
    binding.customType = 0;
    binding.isPPtrCurve = isObjectCurve ? 1 : 0;
    if (classInfo == nullptr)
        return binding;
    if (!isObjectCurve && classInfo->GetClassID() == kAnimationBindingAnimatorClassID)
    {
        // For a human curve the attribute field holds the slot index instead of a hash, and
        // customType is what tells the two apart. An attribute without a slot goes on to the
        // custom bindings below.
        const uint32_t slot =
            HumanCurveIndexFromHash(Crc32End(Crc32Update(Crc32Begin(), attribute, std::strlen(attribute))));
        if (slot != 0xffffffffu)
        {
            binding.attribute = slot;
            binding.customType = kAnimatorCustomType;
            return binding;
        }
    }
    const core::string attributeText(attribute);
    // Registrations are asked in the order they were made and the first that accepts wins, so
    // registration order matters where two of them cover the same class and attribute.
    for (const Registration& registration : m_Registrations)
    {
        const IAnimationBinding* custom = m_Bindings[registration.customType];
        if (custom == nullptr || !AnimationBindingClassIsOrDerives(classInfo, registration.classInfo))
            continue;
        if (custom->GenerateBinding(attributeText, isObjectCurve, binding))
        {
            binding.customType = uint8_t(registration.customType);
            break;
        }
    }
    return binding;
}

// Returns the type of value the curve delivers, or null when nothing matches. The order of checks
// matters: custom types are handled first, since their attribute need not be a field path, and
// GameObject, Animator and MonoBehaviour are taken out before the general component lookup.
const RuntimeClassInfo* AnimationBindingRegistry::BindFloatCurve(const GenericBinding& binding, Transform& transform,
                                                                 CurveTarget& out) const
{
    out = CurveTarget();
    GameObject* gameObject = transform.GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    const RuntimeClassInfo* classInfo = FindClassByID(binding.typeID);
    if (binding.customType != 0 && binding.customType != kAnimatorCustomType)
        return BindCustomCurve(binding, *gameObject, classInfo, out);
    if (classInfo == GameObject::GetClassInfoStatic())
    {
        // The root's own activity is never animated.
        if (binding.attribute != m_IsActiveHash || binding.path == 0)
            return nullptr;
        out.kind = kCurveTargetActive;
        out.target = gameObject;
        return GetMessageParameterClass(kMessageParameterBool);
    }
    // Reports a float type but leaves out cleared, so a non-null result does not by itself mean
    // that there is an address to write to.
    if (binding.typeID == kAnimationBindingAnimatorClassID)
        return GetMessageParameterClass(kMessageParameterFloat);
    if (classInfo == nullptr)
        return nullptr;
    if (classInfo == MonoBehaviour::GetClassInfoStatic())
        return BindScriptField(binding, *gameObject, false, out);
    Velto::Component* component = gameObject->FindComponentOfType(classInfo);
    if (component == nullptr)
        return nullptr;
    return BindNativeField(*component, binding.attribute, out);
}

// Object curves reach only custom bindings and script reference fields. Native field tables hold
// just float and bool leaves, so other classes give null here.
const RuntimeClassInfo* AnimationBindingRegistry::BindObjectCurve(const GenericBinding& binding, Transform& transform,
                                                                  CurveTarget& out) const
{
    out = CurveTarget();
    GameObject* gameObject = transform.GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    const RuntimeClassInfo* classInfo = FindClassByID(binding.typeID);
    if (binding.customType != 0 && binding.customType != kAnimatorCustomType)
        return BindCustomCurve(binding, *gameObject, classInfo, out);
    if (classInfo != nullptr && classInfo == MonoBehaviour::GetClassInfoStatic())
        return BindScriptField(binding, *gameObject, true, out);
    return nullptr;
}

const RuntimeClassInfo* AnimationBindingRegistry::BindCustomCurve(const GenericBinding& binding, GameObject& gameObject,
                                                                  const RuntimeClassInfo* classInfo,
                                                                  CurveTarget& out) const
{
    // The component is found by script for a MonoBehaviour, because several may sit on one
    // GameObject, and by engine class otherwise.
    const IAnimationBinding* custom = GetBinding(binding.customType);
    Velto::Component* component = nullptr;
    if (classInfo == MonoBehaviour::GetClassInfoStatic())
        component = AnimationBindingFindBehaviour(gameObject, binding.script);
    else if (classInfo != nullptr)
        component = gameObject.FindComponentOfType(classInfo);
    if (custom == nullptr || component == nullptr)
        return nullptr;
    // Filled in a local copy so that out stays cleared when BindValue declines. The custom type
    // doubles as the kind, which sends the read and write functions to their fallback branch; its
    // number must therefore differ from the built-in kinds they test for.
    CurveTarget prepared;
    prepared.kind = binding.customType;
    prepared.binding = custom;
    prepared.target = component;
    const RuntimeClassInfo* valueType = custom->BindValue(*component, binding, prepared);
    if (valueType != nullptr)
        out = prepared;
    return valueType;
}

const RuntimeClassInfo* AnimationBindingRegistry::BindScriptField(const GenericBinding& binding, GameObject& gameObject,
                                                                  bool isObjectCurve, CurveTarget& out) const
{
    MonoBehaviour* behaviour = AnimationBindingFindBehaviour(gameObject, binding.script);
    if (behaviour == nullptr)
        return nullptr;
    // Script fields live in the managed instance, not in the component, so its address is the base
    // for the offsets. Without an instance the curve stays unbound and no table is built.
    void* instance = behaviour->GetInstance() != nullptr ? behaviour->GetScriptWrapperHandle().GetTarget() : nullptr;
    const FieldBindingTable* table = instance != nullptr ? ScriptFieldTable(*behaviour) : nullptr;
    if (table == nullptr)
        return nullptr;
    return AnimationBindingResolveField(*table, binding.attribute, *behaviour, instance, isObjectCurve, out);
}

const RuntimeClassInfo* AnimationBindingRegistry::BindNativeField(Object& object, uint32_t attributeHash,
                                                                  CurveTarget& out) const
{
    out = CurveTarget();
    return AnimationBindingResolveField(NativeFieldTable(object), attributeHash, object, &object, false, out);
}

// Builds the table from the first object of a class that asks and reuses it for later objects of
// that class, indexed by the class's type index. It is a const method that still grows the cache.
// Tables are allocated separately, so a returned reference survives a later resize of
// m_ClassTables.
const AnimationBindingRegistry::FieldBindingTable& AnimationBindingRegistry::NativeFieldTable(Object& object) const
{
    const RuntimeClassInfo* classInfo = object.GetClassInfo();
    const size_t index = classInfo->GetTypeIndex();
    if (index >= m_ClassTables.size())
        m_ClassTables.resize(index + 1);
    if (m_ClassTables[index] == nullptr)
    {
        auto table = std::make_unique<FieldBindingTable>();
        table->scriptClass = nullptr;
        table->classInfo = classInfo;
        BuildFieldBindingTable(object, nullptr, table->entries);
        m_ClassTables[index] = std::move(table);
    }
    return *m_ClassTables[index];
}

// Keyed by script class, since script components share one engine class and type index and could
// not be told apart in m_ClassTables. The search is linear, and a class not yet seen gets its
// table built from this behaviour.
const AnimationBindingRegistry::FieldBindingTable* AnimationBindingRegistry::ScriptFieldTable(Object& behaviour) const
{
    if (behaviour.GetClassInfo() != MonoBehaviour::GetClassInfoStatic())
        return nullptr;
    ScriptingClassPtr klass = static_cast<MonoBehaviour&>(behaviour).GetScriptClass();
    if (klass == nullptr)
        return nullptr;
    for (const auto& table : m_ScriptTables)
        if (table->scriptClass == klass)
            return table.get();
    auto table = std::make_unique<FieldBindingTable>();
    table->scriptClass = klass;
    table->classInfo = behaviour.GetClassInfo();
    BuildFieldBindingTable(behaviour, klass, table->entries);
    m_ScriptTables.push_back(std::move(table));
    return m_ScriptTables.back().get();
}

// Returns true only when a float or bool field in memory was changed directly, in which case the
// owner has not been told of the new value. Activity and custom bindings go through a call of
// their own and return false even if something changed.
bool WriteFloatTarget(const CurveTarget& target, float value)
{
    switch (target.kind)
    {
    case kCurveTargetNone:
        return false;
    case kCurveTargetFloat:
    {
        auto* field = static_cast<float*>(target.address);
        // A NaN compares unequal to everything, itself included, so writing one reports a change
        // each time.
        const bool changed = *field != value;
        *field = value;
        return changed;
    }
    case kCurveTargetBool:
    {
        auto* field = static_cast<uint8_t*>(target.address);
        // The float becomes exactly 0 or 1 before the comparison, so moving from 0.3 to 0.8 on a
        // field that already holds 1 is no change.
        const uint8_t stored = AnimationBindingNonZero(value) ? 1 : 0;
        const bool changed = *field != stored;
        *field = stored;
        return changed;
    }
    case kCurveTargetActive:
    {
        auto* gameObject = static_cast<GameObject*>(target.target);
        const bool active = AnimationBindingNonZero(value);
        // SetActive is called only when the state differs, so sampling the same value again does
        // not repeat the activation work.
        if (gameObject->IsSelfActive() != active)
            gameObject->SetActive(active);
        return false;
    }
    default:
        if (target.binding != nullptr)
            target.binding->SetFloatValue(target, value);
        return false;
    }
}

// Counterpart of WriteFloatTarget. Bools and activity come back as 0 or 1, so a bool written with
// 0.5 reads as 1. An unbound target reads as 0, which cannot be told from a real zero without
// looking at its kind.
float ReadFloatTarget(const CurveTarget& target)
{
    switch (target.kind)
    {
    case kCurveTargetNone:
        return 0.0f;
    case kCurveTargetFloat:
        return *static_cast<const float*>(target.address);
    case kCurveTargetBool:
        return *static_cast<const uint8_t*>(target.address) != 0 ? 1.0f : 0.0f;
    case kCurveTargetActive:
        return static_cast<const GameObject*>(target.target)->IsSelfActive() ? 1.0f : 0.0f;
    default:
        return target.binding != nullptr ? target.binding->GetFloatValue(target) : 0.0f;
    }
}

// Follows the same return rule as WriteFloatTarget: true only for a reference field whose stored
// pointer changed. Instance ID 0 clears the reference.
bool WriteObjectTarget(const CurveTarget& target, int32_t instanceID)
{
    if (target.kind == kCurveTargetNone)
        return false;
    if (target.kind == kCurveTargetObjectReference)
    {
        ScriptingObjectPtr wrapper = instanceID != 0 ? ScriptWrapperOfInstanceID(instanceID) : nullptr;
        auto* field = static_cast<ScriptingObjectPtr*>(target.address);
        const bool changed = *field != wrapper;
        *field = wrapper;
        return changed;
    }
    if (target.binding != nullptr)
        target.binding->SetPPtrValue(target, instanceID);
    return false;
}

// A null reference reads as instance ID 0, the value that WriteObjectTarget turns back into null.
int32_t ReadObjectTarget(const CurveTarget& target)
{
    if (target.kind == kCurveTargetNone)
        return 0;
    if (target.kind == kCurveTargetObjectReference)
    {
        ScriptingObjectPtr wrapper = *static_cast<ScriptingObjectPtr const*>(target.address);
        return wrapper != nullptr ? InstanceIDOfScriptObject(wrapper) : 0;
    }
    return target.binding != nullptr ? target.binding->GetPPtrValue(target) : 0;
}

namespace
{
// Clears the targets of a destroyed object so that later reads and writes do not follow its
// pointers. The entries stay in place and count is unchanged, so indices into the set keep their
// meaning. The clears counter rises by one per destroy event, however many targets were cleared.
void CurveTargetSetObjectEvent(void* userData, Object* object, int32_t eventCode)
{
    if (eventCode != kObjectEventDestroy)
        return;
    auto& set = *static_cast<CurveTargetSet*>(userData);
    for (size_t i = 0; i < set.count; ++i)
        if (set.targets[i].target == object)
            set.targets[i] = CurveTarget();
    ++set.clears;
}
} // namespace

// Registers one callback per object and set, even when several targets share the object, and may
// be called again after targets are added. The set's address is the callback's user data, so the
// set must not move or be freed while it is watched.
void WatchCurveTargetDestruction(CurveTargetSet& set)
{
    for (size_t i = 0; i < set.count; ++i)
    {
        Object* target = set.targets[i].target;
        if (target != nullptr && !target->HasEventCallback(&CurveTargetSetObjectEvent, &set))
            target->AddEventCallback(&CurveTargetSetObjectEvent, &set);
    }
}

// Finds the watched objects through the targets themselves, so it has to run before the targets
// are overwritten or count is reduced; otherwise a callback would stay behind on an object no
// longer listed. Entries cleared by a destroy event have no target and are skipped.
void ReleaseCurveTargetWatch(CurveTargetSet& set)
{
    // One callback per object: the targets that share it find it gone.
    for (size_t i = 0; i < set.count; ++i)
        if (Object* target = set.targets[i].target)
            target->RemoveEventCallback(&CurveTargetSetObjectEvent, &set);
}
