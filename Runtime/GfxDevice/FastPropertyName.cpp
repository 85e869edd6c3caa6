/*
 * Turns shader property names into integer ids and back, through one process-wide table. Intern
 * tries the map under a read lock, then the built-in names, and takes the write lock just for a
 * name the map lacks. Until InitPropertyNameTable runs, requests wait in a fixed queue, which
 * start-up replays through the same Intern.
 */
#include "Runtime/GfxDevice/FastPropertyName.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/SpinReadWriteLock.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Hashing/Crc32.h"

namespace
{
struct PropertyNameTableData
{
    // The map's keys are the table's own copies; the array holds the same
    // strings by user index.
    std::map<std::string, int32_t, std::less<>> map;
    // Position i holds the name with user index i. The pointers stay good as the map grows,
    // because std::map never moves its keys.
    std::vector<const std::string*> names;
    int32_t nextIndex = 0;
};

using PropertyNameLock = SpinReadWriteLock<0xFFFFFFF1>;

PropertyNameTableData* g_PropertyNameTable = nullptr;
PropertyNameLock g_PropertyNameLock;

// Both pointers are kept as given, so the name's characters, like the id, must still exist when
// the queue is replayed.
struct PendingPropertyName
{
    FastPropertyName* storage;
    const char* name;
};
PendingPropertyName g_PendingPropertyNames[kMaxPendingPropertyNames];
int32_t g_PendingPropertyNameCount = 0;

// Answers -1 when no built-in has the name; otherwise the tag is ORed over the index, so matrix 5
// becomes 0x80000005.
int32_t FindBuiltinTagged(const char* name)
{
    int32_t index = 0;
    if (FindBuiltinVector(name, index))
        return static_cast<int32_t>(kBuiltinVectorTag | static_cast<uint32_t>(index));
    if (FindBuiltinMatrix(name, index))
        return static_cast<int32_t>(kBuiltinMatrixTag | static_cast<uint32_t>(index));
    if (FindBuiltinTexture(name, index))
        return static_cast<int32_t>(kBuiltinTextureTag | static_cast<uint32_t>(index));
    return -1;
}
} // namespace

void FastPropertyName::Intern(FastPropertyName& id, const char* name)
{
    if (g_PropertyNameTable == nullptr)
    {
        // The queue is a fixed array: a request past its end is refused
        // rather than written over whatever follows it.
        if (g_PendingPropertyNameCount >= kMaxPendingPropertyNames)
        {
            VELTO_LOG_ERROR(
                "FastPropertyName::Intern(): more than %d names requested before start-up; \"%s\" stays unset",
                kMaxPendingPropertyNames, name != nullptr ? name : "");
            return;
        }
        g_PendingPropertyNames[g_PendingPropertyNameCount++] = {&id, name};
        return;
    }
    if (name == nullptr || std::strcmp(name, "<noninit>") == 0)
    {
        id.index = -1;
        return;
    }
    {
        SpinReadScope<PropertyNameLock> read(g_PropertyNameLock);
        auto it = g_PropertyNameTable->map.find(std::string_view(name));
        if (it != g_PropertyNameTable->map.end())
        {
            id.index = it->second;
            return;
        }
    }
    int32_t builtin = FindBuiltinTagged(name);
    if (builtin != -1)
        id.index = builtin;
    std::string copy(name);
    SpinWriteScope<PropertyNameLock> write(g_PropertyNameLock);
    // Another thread may have added the name between the two locks; without this second look one
    // name could take two indices.
    auto it = g_PropertyNameTable->map.find(copy);
    if (it != g_PropertyNameTable->map.end())
    {
        id.index = it->second;
        return;
    }
    if (!id.IsBuiltin())
        id.index = g_PropertyNameTable->nextIndex++;
    // Built-in names enter the map too, so their next Intern ends at the read-lock lookup, but
    // they use up no user index.
    auto inserted = g_PropertyNameTable->map.emplace(std::move(copy), id.index).first;
    if (!id.IsBuiltin())
        g_PropertyNameTable->names.push_back(&inserted->first);
}

const char* FastPropertyName::GetName(FastPropertyName id)
{
    // Tested before the tag, since -1 has all bits set and would read as tag 3.
    if (id.index == -1)
        return "<noninit>";
    int32_t index = static_cast<int32_t>(static_cast<uint32_t>(id.index) & 0x3FFFFFFFu);
    switch (id.Tag())
    {
    case 1:
        return BuiltinVectorName(index);
    case 2:
        return BuiltinMatrixName(index);
    case 3:
        return BuiltinTextureName(index);
    default:
        break;
    }
    if (g_PropertyNameTable == nullptr)
        return "<noninit>";
    SpinReadScope<PropertyNameLock> read(g_PropertyNameLock);
    if (static_cast<size_t>(index) < g_PropertyNameTable->names.size())
        return g_PropertyNameTable->names[index]->c_str();
    return "<noninit>";
}

FastPropertyName FastPropertyName::FromNameHash(uint32_t hash)
{
    FastPropertyName result;
    if (g_PropertyNameTable == nullptr)
        return result;
    SpinReadScope<PropertyNameLock> read(g_PropertyNameLock);
    // A built-in name is found only once it has been interned; if two names share a hash, the last
    // in key order wins.
    for (const auto& [name, index] : g_PropertyNameTable->map)
    {
        if (PropertyNameHash(name.c_str()) == hash)
            result.index = index;
    }
    return result;
}

uint32_t PropertyNameHash(const char* name)
{
    uint32_t crc = Crc32End(Crc32Update(Crc32Begin(), name, std::strlen(name)));
    // Clears the top four bits: a CRC of 0xCBF43926 becomes 0x0BF43926.
    return crc & 0x0FFFFFFFu;
}

void InitPropertyNameTable()
{
    if (g_PropertyNameTable != nullptr)
        return;
    BuiltinParamNameIndex::Build();
    g_PropertyNameTable = new PropertyNameTableData();
    // Goes ahead of the queue to take index 0; the first new user name queued then gets 1.
    FastPropertyName empty;
    FastPropertyName::Intern(empty, "");
    for (int32_t i = 0; i < g_PendingPropertyNameCount; ++i)
        FastPropertyName::Intern(*g_PendingPropertyNames[i].storage, g_PendingPropertyNames[i].name);
    g_PendingPropertyNameCount = 0;
}

void CleanupPropertyNameTable()
{
    // User ids kept past this point read as "<noninit>"; a new table numbers from 0 again, so they
    // may then name something else.
    delete g_PropertyNameTable;
    g_PropertyNameTable = nullptr;
}

bool IsPropertyNameTableCreated()
{
    return g_PropertyNameTable != nullptr;
}
