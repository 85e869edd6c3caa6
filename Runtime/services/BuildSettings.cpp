/*
 * Loads and stores the player's build settings and answers lookups on them: scene names and
 * indices, layout hashes, shadow and batching switches, graphics APIs. TransferFields serves
 * reading, writing and type-tree building alike, with stored pair types standing in for the class
 * and script hash lists. Reading sorts both lists, and the hash lookups depend on that order.
 * OnLoaded then derives the level names from the scenes. Other systems reach the loaded object
 * through BuildSettingsInstance or the two services registered at class initialisation, and must
 * allow for it being absent.
 */
#include "Runtime/services/BuildSettings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/camera/CameraServices.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Utilities/EngineVersion.h"
#include "Runtime/files/persistent/SerializedFileReader.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/serialize/ObjectPointerTransfers.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/platform/ShellOwnerServices.h"

// ---- Stored forms ---------------------------------------------------------------

// A class reference stored as its class ID under the basic type "Type*".
struct BuildSettingsStoredClassID
{
    // -1 stands for no class and is written for a null class record.
    int32_t classID = -1;
};

// Four bytes in the data; the tolerant reader's "Type*" converters hand over
// a class record, which is turned back into its ID.
inline void TransferField(TypeTreeBuilder& transfer, const char* name, BuildSettingsStoredClassID& value,
                          FieldMetaFlags metaFlags = 0)
{
    // The type tree gets the name "Type*" with an explicit size of 4, the same four bytes that the
    // binary transfers read and write as a plain int32.
    transfer.BeginField(name, kTypeNameTypePointer, &value, metaFlags);
    transfer.SetCurrentByteSize(4);
    transfer.EndField();
}

// These three transfers follow the layout exactly, so the field name and flags are not needed and
// the ID moves as a bare int32.
template <typename TTransfer>
requires(std::is_same_v<TTransfer, DirectBinaryRead> || std::is_same_v<TTransfer, SwappedBinaryRead> ||
         std::is_same_v<TTransfer, DirectBinaryWrite>) inline void TransferField(TTransfer& transfer, const char*,
                                                                                 BuildSettingsStoredClassID& value,
                                                                                 FieldMetaFlags = 0)
{
    TransferBasicValue(transfer, value.classID);
}

inline void TransferField(TolerantBinaryRead& transfer, const char* name, BuildSettingsStoredClassID& value,
                          FieldMetaFlags = 0)
{
    // The result picks the path. 0 means the data has no such field, so the value keeps what it
    // held and EndField is not called. A positive result reads the ID directly. Otherwise a
    // converter, if there is one, yields a class record whose ID is taken, or -1 when the record
    // is null.
    BasicTypeConverter converter = nullptr;
    const int32_t result = transfer.BeginField(name, kTypeNameTypePointer, &converter, kTolerantLeafField);
    if (result == 0)
        return;
    if (result > 0)
    {
        TransferBasicValue(transfer, value.classID);
    }
    else if (converter != nullptr)
    {
        const RuntimeClassInfo* classInfo = nullptr;
        converter(&classInfo, transfer);
        value.classID = classInfo != nullptr ? classInfo->GetClassID() : -1;
    }
    transfer.EndField();
}

// A class ID is not an object reference, so remapping has nothing to change here.
inline void TransferField(IDRemapTransfer&, const char*, BuildSettingsStoredClassID&, FieldMetaFlags = 0) {}

struct BuildSettingsClassHashPair
{
    BuildSettingsStoredClassID first;
    Hash128 second;
};
struct BuildSettingsClassHashMap
{
    std::vector<BuildSettingsClassHashPair> entries;
};
struct BuildSettingsScriptHashPair
{
    Hash128 first;
    Hash128 second;
};
struct BuildSettingsScriptHashMap
{
    std::vector<BuildSettingsScriptHashPair> entries;
};

// The sizes are those of the stored pairs: 4 bytes of class ID plus a 16-byte hash make 20, and
// two hashes make 32. A change to a pair's fields must change its size here too.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(BuildSettingsClassHashPair, "pair", 20)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(BuildSettingsScriptHashPair, "pair", 32)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(BuildSettingsClassHashMap, "map", 4)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(BuildSettingsScriptHashMap, "map", 4)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, BuildSettingsClassHashPair& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, BuildSettingsScriptHashPair& pair)
{
    TransferField(transfer, "first", pair.first);
    TransferField(transfer, "second", pair.second);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, BuildSettingsClassHashMap& map)
{
    // A map is stored as an array of pairs, so duplicate keys and the stored order both survive
    // the transfer.
    TransferArrayValue(transfer, map.entries);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, BuildSettingsScriptHashMap& map)
{
    TransferArrayValue(transfer, map.entries);
}

namespace
{
bool BuildSettingsLoadedForShell()
{
    return BuildSettingsInstance() != nullptr;
}

// The cameras' dynamic batching and shadow switches; on (the stored
// defaults) until the settings are loaded.
class BuildSettingsDynamicBatching final : public ICameraBuildSettingsService
{
public:
    bool DynamicBatchingEnabled() override
    {
        const BuildSettings* settings = BuildSettingsInstance();
        return settings == nullptr || settings->m_EnableDynamicBatching;
    }
    bool HasShadows() override
    {
        const BuildSettings* settings = BuildSettingsInstance();
        return settings == nullptr || settings->m_HasShadows;
    }
    bool HasLocalLightShadows() override
    {
        const BuildSettings* settings = BuildSettingsInstance();
        return settings == nullptr || settings->m_HasLocalLightShadows;
    }
    bool HasSoftShadows() override
    {
        const BuildSettings* settings = BuildSettingsInstance();
        return settings == nullptr || settings->m_HasSoftShadows;
    }
};
BuildSettingsDynamicBatching s_BuildSettingsDynamicBatching;

// Copies at most max entries and returns how many were copied, not how many are stored: with three
// APIs and a max of 2 the result is 2. It returns 0 while no settings are loaded or when out is
// null.
int32_t BuildSettingsGraphicsApis(int32_t* out, int32_t max)
{
    const BuildSettings* settings = BuildSettingsInstance();
    if (settings == nullptr || out == nullptr)
        return 0;
    int32_t count = 0;
    for (int32_t api : settings->m_GraphicsAPIs)
    {
        if (count >= max)
            break;
        out[count++] = api;
    }
    return count;
}
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(BuildSettings, "BuildSettings", "", 141, kClassFlagsNone,
                                            &BuildSettings::InitializeClass, nullptr, &BuildSettings::CleanupClass)

BuildSettings::BuildSettings(MemoryLabel label, ObjectCreationMode /*mode*/)
    : GlobalGameManager(label)
    , m_AuthToken(kMemString)
    , m_Version("1.6.0", kMemString)
{
}

BuildSettings::~BuildSettings() = default;

namespace
{
// The shell's view of the build settings ("BuildSettings" owner service).
class BuildSettingsShellService final : public IBuildSettingsService
{
public:
    bool IsLoaded() override { return BuildSettingsLoadedForShell(); }
    int32_t GraphicsApiList(int32_t* out, int32_t max) override { return BuildSettingsGraphicsApis(out, max); }
};
BuildSettingsShellService s_BuildSettingsShellService;
} // namespace

// Both services are static objects, so they can be registered before any settings exist. Each
// query fetches the current instance afresh and falls back to a default when there is none.
// CleanupClass must unregister the same two objects.
void BuildSettings::InitializeClass()
{
    BuildSettingsServiceSlot().Register(&s_BuildSettingsShellService);
    CameraBuildSettingsServiceSlot().Register(&s_BuildSettingsDynamicBatching);
}

void BuildSettings::CleanupClass()
{
    BuildSettingsServiceSlot().Unregister(&s_BuildSettingsShellService);
    CameraBuildSettingsServiceSlot().Unregister(&s_BuildSettingsDynamicBatching);
}

namespace
{
constexpr const char* kBuildSettingsOldestVersion = "5.0.0a1";

// Data from an engine older than the oldest this one reads cannot be trusted
// to have the layouts the rest of the player expects: the player stops.
void CheckBuildSettingsVersion(const core::string& version)
{
    // The oldest version itself passes, since only a strictly lower one is refused. In that case
    // the process exits with code 1 after logging.
    if (!(EngineVersion(version.c_str()) < EngineVersion(kBuildSettingsOldestVersion)))
        return;
    EngineLog("Incompatible build settings.", 0, __FILE__, __LINE__, kLogModeErrorNoObject);
    ShellExitProcess(1);
}

bool BuildSettingsClassHashLess(const BuildSettings::ClassHash& a, const BuildSettings::ClassHash& b)
{
    // The class record's address is the first key because GetRuntimeClassHash searches by it.
    // std::less is used since a plain < between unrelated pointers has no guaranteed order. The
    // hash breaks ties, so entries for one class always end up in the same order.
    if (a.classInfo != b.classInfo)
        return std::less<const RuntimeClassInfo*>()(a.classInfo, b.classInfo);
    return Hash128Less(a.hash, b.hash);
}
} // namespace

template <typename TransferFunction>
void BuildSettings::TransferFields(TransferFunction& transfer)
{
    // The order of the calls below is the stored layout. The direct binary transfers find fields
    // by position alone, so moving, adding or dropping one shifts everything after it.
    Super::TransferFields(transfer);
    TransferSetVersion(transfer, 2);
    // Nothing here refers to other objects.
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
        return;
    TransferField(transfer, "scenes", m_Scenes);
    TransferAlign(transfer);
    TransferField(transfer, "preloadedPlugins", m_PreloadedPlugins);
    TransferAlign(transfer);
    TransferField(transfer, "enabledVRDevices", m_EnabledVRDevices);
    TransferAlign(transfer);
    TransferField(transfer, "buildTags", m_BuildTags);
    TransferAlign(transfer);
    TransferField(transfer, "buildGUID", m_BuildGUID);
    // The flags follow one another without alignment between them, and a single align comes after
    // the last. The reserved ones hold their places in the data, so they must be transferred for
    // the later flags to land correctly.
    TransferField(transfer, "reserved1", m_ReservedFlags[0]);
    TransferField(transfer, "reserved2", m_ReservedFlags[1]);
    TransferField(transfer, "reserved3", m_ReservedFlags[2]);
    TransferField(transfer, "reserved4", m_ReservedFlags[3]);
    TransferField(transfer, "isEmbedded", m_IsEmbedded);
    TransferField(transfer, "reserved5", m_ReservedFlags[4]);
    TransferField(transfer, "hasShadows", m_HasShadows);
    TransferField(transfer, "hasSoftShadows", m_HasSoftShadows);
    TransferField(transfer, "hasLocalLightShadows", m_HasLocalLightShadows);
    TransferField(transfer, "reserved6", m_ReservedFlags[5]);
    TransferField(transfer, "enableDynamicBatching", m_EnableDynamicBatching);
    TransferField(transfer, "isDebugBuild", m_IsDebugBuild);
    TransferField(transfer, "usesOnMouseEvents", m_UsesOnMouseEvents);
    TransferField(transfer, "hasClusterRendering", m_HasClusterRendering);
    TransferAlign(transfer);
    TransferField(transfer, "m_Version", m_Version);
    TransferAlign(transfer);
    TransferField(transfer, "m_AuthToken", m_AuthToken);
    TransferAlign(transfer);
    // The check runs as soon as the version has been read, before the hash maps and the graphics
    // APIs that follow it.
    if constexpr (kTransferReadsValues<TransferFunction>)
        CheckBuildSettingsVersion(m_Version);

    BuildSettingsClassHashMap classHashes;
    BuildSettingsScriptHashMap scriptHashes;
    // The stored maps are filled from the members only when values are not being read. For a read
    // they start empty and are copied back further down.
    if constexpr (!kTransferReadsValues<TransferFunction>)
    {
        // The ID is written instead of the record because a record's address means nothing in
        // another run. A null record becomes -1, and reading turns -1 back into null.
        for (const ClassHash& entry : m_RuntimeClassHashes)
            classHashes.entries.push_back(
                {{entry.classInfo != nullptr ? entry.classInfo->GetClassID() : -1}, entry.hash});
        for (const ScriptHash& entry : m_ScriptHashes)
            scriptHashes.entries.push_back({entry.identity, entry.hash});
    }
    TransferField(transfer, "runtimeClassHashes", classHashes);
    // A tolerant read of data without a map keeps the hashes held.
    [[maybe_unused]] const bool classHashesRead = TransferReadLastField(transfer);
    // This result must be fetched before the next field is transferred, because it speaks only of
    // the last one.
    TransferField(transfer, "scriptHashes", scriptHashes);
    [[maybe_unused]] const bool scriptHashesRead = TransferReadLastField(transfer);
    if constexpr (kTransferReadsValues<TransferFunction>)
    {
        if (classHashesRead)
        {
            // The list is replaced, not merged, so loading twice does not double the entries.
            m_RuntimeClassHashes.Clear();
            for (const BuildSettingsClassHashPair& pair : classHashes.entries)
            {
                const int32_t classID = pair.first.classID;
                // An ID no class has keeps its entry under the registry's
                // placeholder, so lookups of real classes stay unaffected.
                const RuntimeClassInfo* classInfo = classID == -1 ? nullptr : FindClassByID(classID);
                if (classInfo == nullptr && classID != -1)
                    classInfo = FindClassByIDShared(classID);
                m_RuntimeClassHashes.PushBack({classInfo, pair.second});
            }
            // Records sit in memory in no particular order of their IDs.
            std::sort(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), &BuildSettingsClassHashLess);
        }
        if (scriptHashesRead)
        {
            // The stable sort keeps entries with equal identities in their stored order, so
            // GetScriptHash returns the first one stored.
            m_ScriptHashes.Clear();
            for (const BuildSettingsScriptHashPair& pair : scriptHashes.entries)
                m_ScriptHashes.PushBack({pair.first, pair.second});
            // The lookups search by identity; stored data need not be sorted.
            std::stable_sort(m_ScriptHashes.begin(), m_ScriptHashes.end(),
                             [](const ScriptHash& a, const ScriptHash& b)
                             { return Hash128Less(a.identity, b.identity); });
        }
    }
    // The graphics APIs come after both hash maps in the data, apart from the other plain fields.
    TransferField(transfer, "m_GraphicsAPIs", m_GraphicsAPIs);
    TransferAlign(transfer);
}

VELTO_IMPLEMENT_TRANSFERS(BuildSettings)

void BuildSettings::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    // Level names depend only on position: three scenes give level0, level1 and level2. Clearing
    // first keeps a repeated load from appending a second set.
    m_Levels.Clear();
    for (size_t i = 0; i < m_Scenes.size(); ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "level%d", static_cast<int>(i));
        m_Levels.PushBack(core::string(name, kMemString));
    }
}

core::string BuildSettings::GetLevelName(int32_t index) const
{
    // A negative index or one past the end gives an empty string. The sign is tested first, since
    // the cast would turn -1 into a huge value.
    if (index < 0 || static_cast<size_t>(index) >= m_Levels.size())
        return core::string(kMemString);
    return m_Levels[static_cast<size_t>(index)];
}

Hash128 BuildSettings::GetRuntimeClassHash(const RuntimeClassInfo* classInfo) const
{
    // The binary search relies on the sort done while reading, which uses the same pointer order.
    // If a class has several entries, the one with the lowest hash is found. A class without an
    // entry gets a default Hash128.
    const auto found = std::lower_bound(m_RuntimeClassHashes.begin(), m_RuntimeClassHashes.end(), classInfo,
                                        [](const ClassHash& entry, const RuntimeClassInfo* wanted)
                                        { return std::less<const RuntimeClassInfo*>()(entry.classInfo, wanted); });
    return found != m_RuntimeClassHashes.end() && found->classInfo == classInfo ? found->hash : Hash128();
}

Hash128 BuildSettings::GetScriptHash(const Hash128& scriptIdentity) const
{
    // lower_bound returns the first entry not below the wanted identity, which may belong to
    // another script, hence the equality test before its hash is used.
    const auto found = std::lower_bound(m_ScriptHashes.begin(), m_ScriptHashes.end(), scriptIdentity,
                                        [](const ScriptHash& entry, const Hash128& wanted)
                                        { return Hash128Less(entry.identity, wanted); });
    return found != m_ScriptHashes.end() && found->identity == scriptIdentity ? found->hash : Hash128();
}

// Null until the settings object is in the manager table, so callers test the result before using
// it.
BuildSettings* BuildSettingsInstance()
{
    return static_cast<BuildSettings*>(GetManagerFromTable(kBuildSettingsSlot));
}

void BuildSettingsBundleTypeHash(const SerializedTypeHashInfo& type, uint32_t outHash[4])
{
    // Script components all share class ID 114 while their fields differ by script, so their hash
    // is looked up by script identity and not by class.
    constexpr int32_t kScriptComponentClassID = 114;
    Hash128 expected;
    if (const BuildSettings* settings = BuildSettingsInstance())
    {
        if (type.classID == kScriptComponentClassID)
        {
            Hash128 script;
            std::memcpy(&script, type.scriptID, sizeof(script));
            expected = settings->GetScriptHash(script);
        }
        else
        {
            // Class ID -1 is stored under the null class record.
            const RuntimeClassInfo* classInfo = type.classID >= 0 ? FindClassByID(type.classID) : nullptr;
            // An ID of 0 or more that no class has must not reach the lookup: its null record
            // would match the entry stored for -1 and return the wrong hash.
            if (classInfo != nullptr || type.classID < 0)
                expected = settings->GetRuntimeClassHash(classInfo);
        }
    }
    static_assert(sizeof(expected) == 4 * sizeof(uint32_t), "a layout hash is four words");
    // The output is written on every path. Without settings or a matching entry, it receives the
    // default hash.
    std::memcpy(outHash, &expected, sizeof(expected));
}

namespace
{
// Only the ASCII letters A to Z are folded; other bytes, such as those of accented letters in
// UTF-8, must match exactly. Lengths are compared first, so both texts can be indexed by one
// counter.
bool BuildSettingsSameTextIgnoringCase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
    {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool BuildSettingsSameText(const core::string& a, const core::string& b)
{
    return BuildSettingsSameTextIgnoringCase(a.c_str(), a.size(), b.c_str(), b.size());
}

// The file name after the last '/', without the text from its last '.'.
core::string BuildSettingsSceneFileStem(const core::string& path)
{
    const char* text = path.c_str();
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (text[i] == '/')
            start = i + 1;
    }
    // The search for the dot begins after the last slash, so dots in folder names don't count.
    // "Assets/Maps/Town.v2.velto" gives "Town.v2", and a name without a dot is kept whole.
    size_t end = path.size();
    for (size_t i = start; i < path.size(); ++i)
    {
        if (text[i] == '.')
            end = i;
    }
    core::string result(kMemString);
    result.Assign(text + start, end - start);
    return result;
}
} // namespace

core::string BuildSettings::ShortScenePath(const core::string& path)
{
    const char* text = path.c_str();
    // The path's length serves as "not found" for both positions, since no character can have that
    // index.
    size_t lastSlash = path.size();
    size_t lastDot = path.size();
    for (size_t i = 0; i < path.size(); ++i)
    {
        if (text[i] == '/')
            lastSlash = i;
        else if (text[i] == '.')
            lastDot = i;
    }
    size_t end = path.size();
    // The last dot counts as the start of an extension only if it follows the last slash, so
    // "Maps.old/Town" stays whole.
    if (lastDot != path.size() && (lastSlash == path.size() || lastDot > lastSlash))
        end = lastDot;
    size_t start = 0;
    // "Assets/Maps/Town.velto" has its last slash at 11 and its last dot at 16; with the prefix
    // skipped, the range 7 to 16 gives "Maps/Town". The prefix is matched in any letter case.
    if (path.size() >= 7 && BuildSettingsSameTextIgnoringCase(text, 7, "Assets/", 7))
        start = 7;
    if (start > end)
        start = end;
    core::string result(kMemString);
    result.Assign(text + start, end - start);
    return result;
}

// Roughly the reverse of ShortScenePath: "Maps/Town" becomes "Assets/Maps/Town.velto". A prefix or
// extension already present, in any letter case, is kept as it is, so a full path comes back
// unchanged.
core::string BuildSettings::FullScenePath(const core::string& name)
{
    core::string path(kMemString);
    if (name.size() < 7 || !BuildSettingsSameTextIgnoringCase(name.c_str(), 7, "Assets/", 7))
        path += "Assets/";
    path += name;
    const size_t length = path.size();
    if (length < 6 || !BuildSettingsSameTextIgnoringCase(path.c_str() + length - 6, 6, ".velto", 6))
        path += ".velto";
    return path;
}

int32_t BuildSettings::FindSceneIndex(const core::string& nameOrPath) const
{
    // A slash decides how the text is read. Without one it is compared with file names stripped of
    // folder and extension, so "Town" finds "Assets/Maps/Town.velto", while "Town.velto" does not.
    // If several folders hold a scene of that name, the lowest index wins.
    const bool hasSlash = std::strchr(nameOrPath.c_str(), '/') != nullptr;
    const int32_t count = static_cast<int32_t>(m_Scenes.size());
    if (!hasSlash)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (BuildSettingsSameText(BuildSettingsSceneFileStem(m_Scenes[static_cast<size_t>(i)]), nameOrPath))
                return i;
        }
        return -1;
    }
    // Full paths are tried over all scenes before any short path, so an exact match late in the
    // list beats a short match early in it.
    for (int32_t i = 0; i < count; ++i)
    {
        if (BuildSettingsSameText(m_Scenes[static_cast<size_t>(i)], nameOrPath))
            return i;
    }
    // Second pass, for text such as "Maps/Town" that leaves out the "Assets/" prefix and the
    // extension.
    for (int32_t i = 0; i < count; ++i)
    {
        if (BuildSettingsSameText(ShortScenePath(m_Scenes[static_cast<size_t>(i)]), nameOrPath))
            return i;
    }
    return -1;
}
