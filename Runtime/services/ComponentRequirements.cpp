/*
 * Builds the engine-wide component rules once and answers questions about them, for a class alone
 * or for a class about to join a given game object. The three tables live behind one static
 * pointer, made at start-up or by the first call that needs it and filled by
 * InitComponentRequirements, which the lookups run first. Rows are spread over derived classes
 * while filling, so a lookup is one exact search and never climbs to base classes. Lists handed
 * out point into the tables and end when DestroyComponentRequirementTables runs.
 */
#include "Runtime/services/ComponentRequirements.h"

#include <map>

#include "Runtime/core/Strings/StringUtilities.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/memory/MemoryLabels.h"
#include "Runtime/objects/ClassDependencyPairs.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/Component.h"
#include "Runtime/objects/GameObject.h"

namespace
{
// Class IDs of the conflict and multiple-allowed lists. Further entries of
// those lists name classes this build does not contain and take no effect.
enum : int32_t
{
    kRequirementsMeshRenderer = 23,
    kRequirementsMeshFilter = 33,
    kRequirementsMeshCollider = 64,
    kRequirementsBoxCollider = 65,
    kRequirementsAudioSource = 82,
    kRequirementsTextMesh = 102,
    kRequirementsMonoBehaviour = 114,
    kRequirementsSphereCollider = 135,
    kRequirementsSpriteRenderer = 212,
};

struct ComponentConflictRow
{
    int32_t classID;
    int32_t conflictingClassID;
};

// Each pair stands here in both directions, because a lookup starts from the class being added.
// The first row refuses a MeshFilter where a TextMesh is present, the second a TextMesh where a
// MeshFilter is.
constexpr ComponentConflictRow kComponentConflictRows[] = {
    {kRequirementsMeshFilter, kRequirementsTextMesh},       {kRequirementsTextMesh, kRequirementsMeshFilter},
    {kRequirementsMeshFilter, kRequirementsSpriteRenderer}, {kRequirementsMeshRenderer, kRequirementsSpriteRenderer},
    {kRequirementsSpriteRenderer, kRequirementsMeshFilter}, {kRequirementsSpriteRenderer, kRequirementsMeshRenderer},
};

// Matched by exact class in IsMultipleComponentClassAllowed, so a class derived from one of these
// needs its own entry to be allowed more than once.
constexpr int32_t kMultipleAllowedClassIDs[] = {kRequirementsAudioSource, kRequirementsMonoBehaviour,
                                                kRequirementsBoxCollider, kRequirementsSphereCollider,
                                                kRequirementsMeshCollider};

struct ComponentRequirements
{
    std::map<const RuntimeClassInfo*, ComponentClassList> required;
    std::map<const RuntimeClassInfo*, ComponentClassList> conflicting;
    ComponentClassList multipleAllowed;
    // Tells tables that were only made from tables that were filled.
    bool filled = false;
};

ComponentRequirements* s_ComponentRequirements = nullptr;

// A class ID may find no class, and a class may have no type index; both fail here, which lets
// callers pass lookup results straight in.
bool IsRegisteredComponentClass(const RuntimeClassInfo* classInfo)
{
    return classInfo != nullptr && classInfo->GetTypeIndex() != kUnassignedTypeIndex;
}

// The list of the class, made when missing.
ComponentClassList& ComponentClassListOf(std::map<const RuntimeClassInfo*, ComponentClassList>& table,
                                         const RuntimeClassInfo* classInfo)
{
    auto found = table.find(classInfo);
    // Lists kept in a table use the lasting memory label; the temporary label serves lists that
    // end with the call.
    if (found == table.end())
        found = table.emplace(classInfo, ComponentClassList(kMemDynamicArray)).first;
    return found->second;
}

// The value joins every class derived from the class (itself included), then
// the class's own list once more.
void AddToDerivedClasses(std::map<const RuntimeClassInfo*, ComponentClassList>& table,
                         const RuntimeClassInfo* classInfo, const RuntimeClassInfo* value)
{
    // With B derived from A and a value given for A, B's list gets it once and A's own list twice.
    // Readers of these lists must therefore put up with repeats.
    ComponentClassList derived(kMemTempAlloc);
    FindAllDerivedClasses(classInfo, derived, 0);
    for (const RuntimeClassInfo* each : derived)
        ComponentClassListOf(table, each).PushBack(value);
    ComponentClassListOf(table, classInfo).PushBack(value);
}

const ComponentClassList* FindComponentClassList(const std::map<const RuntimeClassInfo*, ComponentClassList>& table,
                                                 const RuntimeClassInfo* classInfo)
{
    const auto found = table.find(classInfo);
    // A class with no list and a class with an empty one look alike to callers: both give null.
    return found != table.end() && !found->second.empty() ? &found->second : nullptr;
}

void CreateComponentRequirementsAtStartup(void*)
{
    CreateComponentRequirementTables();
}

void DestroyComponentRequirementsAtShutdown(void*)
{
    DestroyComponentRequirementTables();
}

[[maybe_unused]] const int s_ComponentRequirementsRegistered = RuntimeInitRegistration(
    0, &CreateComponentRequirementsAtStartup, &DestroyComponentRequirementsAtShutdown, 0, nullptr);
} // namespace

void CreateComponentRequirementTables()
{
    // Repeated calls keep the existing tables, so start-up and a first reader may come in either
    // order.
    if (s_ComponentRequirements == nullptr)
        s_ComponentRequirements = new ComponentRequirements();
}

void DestroyComponentRequirementTables()
{
    delete s_ComponentRequirements;
    s_ComponentRequirements = nullptr;
}

void InitComponentRequirements()
{
    CreateComponentRequirementTables();
    ComponentRequirements& tables = *s_ComponentRequirements;
    if (tables.filled)
        return;
    tables.filled = true;
    tables.required.clear();
    tables.conflicting.clear();
    tables.multipleAllowed.Clear();

    const ClassDependencyTable& pairs = ClassDependencyPairs();
    for (int32_t i = 0; i < pairs.m_Count; ++i)
    {
        const ClassDependencyPair& pair = pairs.m_Pairs[i];
        if (IsRegisteredComponentClass(pair.m_Class) && IsRegisteredComponentClass(pair.m_RequiredClass))
            AddToDerivedClasses(tables.required, pair.m_Class, pair.m_RequiredClass);
    }
    // Rows whose ID finds no class are dropped inside AddComponentConflict, so the results need no
    // test here.
    for (const ComponentConflictRow& row : kComponentConflictRows)
        AddComponentConflict(FindClassByID(row.classID), FindClassByID(row.conflictingClassID));
    for (int32_t classID : kMultipleAllowedClassIDs)
    {
        if (const RuntimeClassInfo* classInfo = FindClassByID(classID))
            tables.multipleAllowed.PushBack(classInfo);
    }
}

void AddComponentConflict(const RuntimeClassInfo* classInfo, const RuntimeClassInfo* conflictingClass)
{
    // Makes the tables but must not fill them: InitComponentRequirements calls this function while
    // it is filling.
    CreateComponentRequirementTables();
    if (IsRegisteredComponentClass(classInfo) && IsRegisteredComponentClass(conflictingClass))
        AddToDerivedClasses(s_ComponentRequirements->conflicting, classInfo, conflictingClass);
}

const ComponentClassList* FindRequiredComponentClasses(const RuntimeClassInfo* classInfo)
{
    InitComponentRequirements();
    return FindComponentClassList(s_ComponentRequirements->required, classInfo);
}

const ComponentClassList* FindConflictingComponentClasses(const RuntimeClassInfo* classInfo)
{
    InitComponentRequirements();
    return FindComponentClassList(s_ComponentRequirements->conflicting, classInfo);
}

bool IsMultipleComponentClassAllowed(const RuntimeClassInfo* classInfo)
{
    InitComponentRequirements();
    for (const RuntimeClassInfo* allowed : s_ComponentRequirements->multipleAllowed)
    {
        if (allowed == classInfo)
            return true;
    }
    return false;
}

// The conflict list may name a base class, so the components present are tested by derivation. The
// outer loop follows the object's component order, which decides the one reported when several
// conflict.
Velto::Component* FindConflictingComponent(const GameObject& gameObject, const RuntimeClassInfo* classInfo)
{
    const ComponentClassList* conflicts = FindConflictingComponentClasses(classInfo);
    if (conflicts == nullptr)
        return nullptr;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const uint32_t typeIndex = static_cast<uint32_t>(gameObject.GetComponentPairAtIndex(i).typeIndex);
        for (const RuntimeClassInfo* conflict : *conflicts)
        {
            if (IsDerivedFrom(typeIndex, conflict))
                return gameObject.GetComponentAtIndex(i);
        }
    }
    return nullptr;
}

bool AllowsAnotherComponent(const GameObject& gameObject, const RuntimeClassInfo* classInfo)
{
    int32_t count = 0;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        // Counts present components of the class or of classes derived from it. With B derived
        // from A, a present B blocks adding A unless A allows several, while a present A is not
        // counted when B is added.
        if (IsDerivedFrom(static_cast<uint32_t>(gameObject.GetComponentPairAtIndex(i).typeIndex), classInfo))
            ++count;
    }
    if (count != 0 && !IsMultipleComponentClassAllowed(classInfo))
        return false;
    // A class that allows several must still meet no conflicting component.
    return FindConflictingComponent(gameObject, classInfo) == nullptr;
}

bool CheckRequiredClassIsConcrete(const GameObject& gameObject, const RuntimeClassInfo* classInfo, core::string* error)
{
    if (!classInfo->IsAbstract())
        return true;
    if (error != nullptr)
    {
        ComponentClassList concrete(kMemTempAlloc);
        FindAllDerivedClasses(classInfo, concrete, 1);
        core::string names(kMemTempAlloc);
        // Classes A and B give "'A' or 'B'" in the message.
        for (size_t i = 0; i < concrete.size(); ++i)
        {
            if (i != 0)
                names += " or ";
            names += "'";
            names += concrete[i]->GetName();
            names += "'";
        }
        *error = PrintfToString("Adding component failed. Add required component of type %s to the game object '%s' "
                                "first.",
                                names.c_str(), gameObject.GetName());
    }
    return false;
}
