/*
 * Allocates and frees one stateless marker object, whose existence is the only thing callers can
 * ask about. Creating twice keeps the first object, and clearing the pointer on destruction lets
 * it be created again.
 */
#include "Runtime/Mono/ScriptAttributeManager.h"

#include "Runtime/memory/MemoryManager.h"

namespace
{
struct ScriptAttributeManager
{
    char unused = 0;
};

ScriptAttributeManager* s_ScriptAttributeManager = nullptr;
} // namespace

void CreateScriptAttributeManager()
{
    if (s_ScriptAttributeManager == nullptr)
        s_ScriptAttributeManager = VELTO_NEW(ScriptAttributeManager, kMemManagedAttributeManager);
}

void DestroyScriptAttributeManager()
{
    VELTO_DELETE(s_ScriptAttributeManager, kMemManagedAttributeManager);
    s_ScriptAttributeManager = nullptr;
}

bool ScriptAttributeManagerExists()
{
    return s_ScriptAttributeManager != nullptr;
}
