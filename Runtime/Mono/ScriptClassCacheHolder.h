#pragma once
// The life of one class cache record (internal to the cache sources): built on
// first access, which also puts the build and release functions on the
// runtime manager's class-cache lists; released by the clear list, rebuilt by
// the fill list or the next access.
#include <cstring>
#include <iterator>
#include <new>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/memory/MemoryManager.h"

template <typename Record, const auto& Entries>
class ScriptClassCacheHolder
{
public:
    static Record* Instance()
    {
        if (s_Record != nullptr)
            return s_Record;
        Register();
        Build();
        return s_Record;
    }

    static Record* IfBuilt() { return s_Record; }

    static void Register()
    {
        if (s_Registered)
            return;
        s_Registered = true;
        RegisterScriptClassCache(&Build, &Release);
    }

private:
    static void Release()
    {
        if (s_Record == nullptr)
            return;
        s_Record->~Record();
        FreeLabeled(s_Record, kMemScriptManager);
        s_Record = nullptr;
    }

    static void Build()
    {
        Release();
        void* memory = AllocateLabeled(sizeof(Record), 16, kMemScriptManager, kAllocateOptionNone, __FILE__, __LINE__);
        if (memory == nullptr)
            return;
        std::memset(memory, 0, sizeof(Record));
        // Published before it is filled: a lookup made while filling finds it.
        s_Record = new (memory) Record();
        FillScriptClassCacheRecord(s_Record, reinterpret_cast<void* const*>(&s_Record), Entries, std::size(Entries));
    }

    static inline Record* s_Record = nullptr;
    static inline bool s_Registered = false;
};
