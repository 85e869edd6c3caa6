/*
 * Gives the manager base classes their names and their exit from the manager table, so that a
 * destroyed manager leaves no pointer behind in it.
 */
#include "Runtime/objects/GameManager.h"

#include "Runtime/objects/ManagerTable.h"

VELTO_IMPLEMENT_OBJECT_CLASS(GameManager, "GameManager", "", 9, kClassAbstract)
VELTO_IMPLEMENT_OBJECT_CLASS(GlobalGameManager, "GlobalGameManager", "", 6, kClassAbstract)
VELTO_IMPLEMENT_OBJECT_CLASS(LevelGameManager, "LevelGameManager", "", 3, kClassAbstract)

namespace
{
// The name of the class behind the object's cached type index.
const char* ClassNameOf(const Object& object)
{
    const TypeIndexTable& table = GetTypeIndexTable();
    const uint32_t typeIndex = object.GetTypeIndex();
    // An index outside the table or an empty entry falls back to the object's own GetClassName.
    if (typeIndex < table.m_Count && table.m_Classes[typeIndex] != nullptr)
        return table.m_Classes[typeIndex]->m_ClassName;
    return object.GetClassName();
}
} // namespace

void GameManager::CleanupBeforeDestroy()
{
    Object::CleanupBeforeDestroy();
    // The loop does not stop at the first match, so a manager registered in several slots is
    // cleared from each.
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
    {
        if (GetManagerFromTable(slot) == this)
            SetManagerInTable(slot, nullptr);
    }
}

const char* GlobalGameManager::GetName() const
{
    return ClassNameOf(*this);
}

const char* LevelGameManager::GetName() const
{
    return ClassNameOf(*this);
}
