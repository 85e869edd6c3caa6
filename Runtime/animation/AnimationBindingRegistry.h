#pragma once
// Turns the hashed description of an animated property (GenericBinding) into
// a direct target (CurveTarget) once, at bind time, and reads and writes one
// target afterwards. Subsystems make their own properties animatable by
// registering an IAnimationBinding under a custom type (20-30).
//
// Plain float and bool fields of native components and of script instances,
// and the engine-object reference fields of scripts, are found through field
// tables built from the first instance's type tree and kept per class (native)
// or per script class. Script tables are dropped whenever scripts are loaded
// again (their classes and layouts may change). Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/CurveBinding.h"
#include "Runtime/objects/IAnimationBinding.h"

class GameObject;
class Object;
class Transform;
struct RuntimeClassInfo;

// CRC-32 of a transform's relative path, built one name at a time: the root
// has the initial state and hash 0.
uint32_t ContinuePathHash(uint32_t parentState, const char* name);
uint32_t FinishPathHash(uint32_t state);
// The hash of a whole "/"-separated path ("" → 0) or of a dotted attribute.
uint32_t AnimationPathHash(const char* path);

class AnimationBindingRegistry
{
public:
    static constexpr int kMaxCustomType = 30;
    static constexpr uint8_t kAnimatorCustomType = 8;

    // Created at animation module start-up, destroyed at shutdown; null between.
    static AnimationBindingRegistry* Get();
    static void Create();
    static void Destroy();

    // A later registration of a custom type replaces the binding used for it.
    void Register(const RuntimeClassInfo* classInfo, int32_t customType, const IAnimationBinding* binding);
    const IAnimationBinding* GetBinding(int32_t customType) const;

    GenericBinding MakeGenericBinding(const char* path, const RuntimeClassInfo* classInfo, int32_t scriptInstanceID,
                                      const char* attribute, bool isObjectCurve) const;
    // The value type of the bound value, or null with out left unbound.
    const RuntimeClassInfo* BindFloatCurve(const GenericBinding& binding, Transform& transform, CurveTarget& out) const;
    // An object-reference curve: a custom binding, or a reference field of a
    // script (kind 9). The referenced class, or null with out left unbound.
    const RuntimeClassInfo* BindObjectCurve(const GenericBinding& binding, Transform& transform,
                                            CurveTarget& out) const;
    // A float or bool field (kind 5 or 6) of a native object found by the hash
    // of its dotted field path; null with out left unbound when there is none.
    const RuntimeClassInfo* BindNativeField(Object& object, uint32_t attributeHash, CurveTarget& out) const;

    struct FieldBindingEntry
    {
        uint32_t hash;
        int32_t offset;
        int32_t kind;
        // The engine class a kind-9 field refers to.
        const RuntimeClassInfo* referencedClass;
    };
    struct FieldBindingTable
    {
        const void* scriptClass;
        const RuntimeClassInfo* classInfo;
        std::vector<FieldBindingEntry> entries;
    };
    // Field tables: one per native class and one per script class met, built
    // from the type tree of the first object met; script tables are dropped when
    // script classes go away (their layouts may change).
    const FieldBindingTable& NativeFieldTable(Object& object) const;
    const FieldBindingTable* ScriptFieldTable(Object& behaviour) const;
    void ForgetScriptFieldTables() { m_ScriptTables.clear(); }
    size_t GetScriptFieldTableCount() const { return m_ScriptTables.size(); }

private:
    struct Registration
    {
        const RuntimeClassInfo* classInfo;
        int32_t customType;
    };
    std::vector<Registration> m_Registrations;
    static void OnScriptsLoaded();
    const RuntimeClassInfo* BindCustomCurve(const GenericBinding& binding, GameObject& gameObject,
                                            const RuntimeClassInfo* classInfo, CurveTarget& out) const;
    const RuntimeClassInfo* BindScriptField(const GenericBinding& binding, GameObject& gameObject, bool isObjectCurve,
                                            CurveTarget& out) const;

    const IAnimationBinding* m_Bindings[kMaxCustomType + 1] = {};
    uint32_t m_IsActiveHash = 0;
    mutable std::vector<std::unique_ptr<FieldBindingTable>> m_ClassTables;
    mutable std::vector<std::unique_ptr<FieldBindingTable>> m_ScriptTables;
};

// Writes one value; true when a stored field changed.
bool WriteFloatTarget(const CurveTarget& target, float value);
float ReadFloatTarget(const CurveTarget& target);
// Kind 9 stores the script wrapper of the object the ID resolves to (null when
// it does not) and reports whether the stored reference changed; custom kinds
// go to their binding.
bool WriteObjectTarget(const CurveTarget& target, int32_t instanceID);
int32_t ReadObjectTarget(const CurveTarget& target);

// The curve targets one owner has bound (an Animator's bindings). While
// watched, every object a target points at carries one destruction callback
// for the set; when such an object is destroyed every target of the set that
// points at it is zeroed (kind 0) and stays unbound until the owner binds
// again. The set must stay at its address while watched; release the watch
// before the targets are freed or moved.
struct CurveTargetSet
{
    CurveTarget* targets = nullptr;
    size_t count = 0;
    // Counts the destructions that zeroed targets (wrapping), so that a
    // cache built from the targets can tell it is stale.
    uint32_t clears = 0;
};
void WatchCurveTargetDestruction(CurveTargetSet& set);
void ReleaseCurveTargetWatch(CurveTargetSet& set);
