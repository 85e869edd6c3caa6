// Stored engine objects as the player meets them, on the whole engine (every
// engine class, the persistent manager, the script runtime with the fuzz
// script class). Bits 0-1 of the first byte pick the path:
//   0 a scene: "level0" and "sharedassets0.assets", the file its references
//     reach. The level is read as the scene loader reads it (its objects not
//     persistent, so they join the active hierarchy), or with bit 2 set as
//     an asset file; the shared assets are loaded whole. Each object is read through
//     the back end its stored tree calls for (direct, swapped or tolerant;
//     script components through the script-field back ends of the class their
//     stored script names), placeholders for what references name, external
//     files, then activation (consistency checks and load steps, queue by
//     queue). A level's read runs on a thread with the loading thread's
//     stack;
//   1 the settings files, "globalgamemanagers" and "globalgamemanagers.assets",
//     as start-up loads them: the early managers, and when they load every
//     global manager, the preload data's assets and the whole preload file,
//     then the load-time script methods their tables name;
//   2 one object of the class bits 2-7 pick (kStoredClassNames), read from the
//     rest as the object-read targets do (FuzzObjectRead.h), then its
//     after-read, consistency and load steps;
//   3 the rest as JSON text read into a script component's fields.
// For 0 and 1 the first file's length follows in four bytes (big-endian),
// then the first file; the rest is the second. Asset bundles that loaded are
// asked for every preload range and lookup their table names. Every object an
// input made is destroyed after it and the manager table is put back, so one
// input never sees another's objects.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/serialize/ManagedTransferTable.h"
#include "Runtime/core/Threads/EngineThread.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/files/vfs/FileUtilities.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/platform/ShellHooks.h"
#include "Runtime/player/HeadlessStartup.h"
#include "Runtime/serialize/JsonReadTransfer.h"
#include "Runtime/services/BatchDeletion.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/transform/Transform.h"
#include "Tools/fuzz/FuzzObjectRead.h"
#include "Tools/fuzz/FuzzScriptWorld.h"
#include "Tools/fuzz/FuzzStoredObjects.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{

// The files as the player names them, each kept in the memory file system.
struct FuzzStoredFile
{
    const char* name;
    const char* memoryPath;
};
constexpr FuzzStoredFile kFiles[] = {
    {kSceneFileName, "mem:/level0"},
    {kSharedAssetsFileName, "mem:/sharedassets0.assets"},
    {kSettingsFileName, "mem:/globalgamemanagers"},
    {kSettingsAssetsFileName, "mem:/globalgamemanagers.assets"},
};

PersistentManager* s_Manager = nullptr;

// A refused build settings version ends the player; here the read goes on.
void FuzzIgnoreExit(int) {}

void FuzzStartStoredObjectWorld()
{
    static bool s_Started = false;
    if (s_Started)
        return;
    s_Started = true;
    FuzzInitializeEngine();
    s_Manager = StartHeadlessEngine();
    if (s_Manager == nullptr)
        std::abort();
    FuzzStartScriptWorld();
    // Destroyed objects are freed at once, on this thread, so that a use
    // after free shows with the input that causes it, not when the deletion
    // thread happens to get there.
    StopBatchDeleteThread();
    SetShellExitHandler(&FuzzIgnoreExit);
    FileSystemInstance()->AcquireMemoryFileSystem();
    for (const FuzzStoredFile& file : kFiles)
        s_Manager->SetPathRemap(core::string(file.name), core::string(file.memoryPath));
}

// Takes the first file's length and bytes from the front and writes both
// files; false when they cannot be written.
bool FuzzWriteFilePair(FuzzInput& input, const char* firstPath, const char* secondPath)
{
    uint32_t length = input.U32();
    if (length > input.Size())
        length = static_cast<uint32_t>(input.Size());
    if (!WriteBytesToFile(input.Data(), length, core::string(firstPath)))
        return false;
    FuzzInput rest(input.Data() + length, input.Size() - length);
    return WriteBytesToFile(rest.Data(), rest.Size(), core::string(secondPath));
}

// What a loaded table of contents answers: every asset's preload range, its
// entry and its stored class; the main asset's range too.
void FuzzUseBundles(const dynamic_array<InstanceID>& before)
{
    dynamic_array<Object*> bundles(kMemTempAlloc);
    FindObjectsOfType(AssetBundle::GetClassInfoStatic(), bundles, true);
    for (Object* object : bundles)
    {
        if (std::binary_search(before.begin(), before.end(), object->GetInstanceID()))
            continue;
        const auto* bundle = static_cast<const AssetBundle*>(object);
        dynamic_array<InstanceID> range(kMemTempAlloc);
        for (const auto& entry : bundle->m_Container)
        {
            const InstanceID asset = entry.second.asset.GetInstanceID();
            (void)bundle->AppendPreloadRange(asset, range);
            (void)bundle->FindAsset(asset);
            (void)bundle->FindAssetClass(asset);
        }
        (void)bundle->AppendPreloadRange(bundle->m_MainAsset.asset.GetInstanceID(), range);
        for (const auto* index : {&bundle->GetNameWithoutExtensionIndex(), &bundle->GetFileNameIndex()})
            for (const auto& entry : *index)
                (void)bundle->FindAsset(entry.second.asset.GetInstanceID());
    }
}

void FuzzLiveInstanceIDs(dynamic_array<InstanceID>& out)
{
    FindInstanceIDsOfType(Object::GetClassInfoStatic(), out, true);
}

// The objects the level read and the single-object and JSON paths produced.
dynamic_array<InstanceID> s_Produced(kMemDefault);

// Destroys what the input loaded, as unloading a scene and its files does:
// root game objects first (each with its components and descendants), then
// the other game objects, then the remaining components and the objects of
// the files (and those the paths produced), the managers last (the script
// manager holds the script caches of the scripts read). Each is looked up
// again, since one destruction may take others with it. Objects the engine
// made for itself meanwhile (caches of generated meshes and the like) are its
// own and stay. Then the manager forgets the files' objects.
void FuzzDestroyNewObjects(const dynamic_array<InstanceID>& before)
{
    dynamic_array<InstanceID> after(kMemTempAlloc);
    FuzzLiveInstanceIDs(after);
    std::set<InstanceID> stored(s_Produced.begin(), s_Produced.end());
    for (int32_t index = 0; index < static_cast<int32_t>(s_Manager->GetFileCount()); ++index)
    {
        const core::string path = s_Manager->PathForIndex(index);
        if (!path.empty())
            s_Manager->LiveInstanceIDsOfFile(path, stored);
    }
    dynamic_array<InstanceID> made(kMemTempAlloc);
    for (InstanceID id : after)
        if (!std::binary_search(before.begin(), before.end(), id))
            made.PushBack(id);
    for (int pass = 0; pass < 2; ++pass)
    {
        for (InstanceID id : made)
        {
            auto* gameObject = ObjectCast<GameObject>(FindInstanceIDInMemory(id));
            if (gameObject == nullptr)
                continue;
            const Transform* transform = gameObject->GetTransform();
            if (pass == 1 || transform == nullptr || transform->GetParent() == nullptr)
                DestroyObjectWithRules(gameObject, true);
        }
    }
    for (int pass = 0; pass < 2; ++pass)
    {
        for (InstanceID id : made)
        {
            Object* object = FindInstanceIDInMemory(id);
            if (object == nullptr || (ObjectCast<GameManager>(object) != nullptr) != (pass == 1))
                continue;
            if (ObjectCast<Velto::Component>(object) != nullptr)
                DestroyObjectWithRules(object, true);
            else if (stored.count(id) != 0)
                DestroyObject(object);
        }
    }
    // The engine makes no manager for itself: one still alive came from the
    // input's files and would stay in every later input (a sound system's
    // mixing thread, the settings it holds), so that what a later input finds
    // depends on what ran before it.
    for (InstanceID id : made)
        if (ObjectCast<GameManager>(FindInstanceIDInMemory(id)) != nullptr)
            std::abort();
    s_Produced.Resize(0);
    for (int32_t index = 0; index < static_cast<int32_t>(s_Manager->GetFileCount()); ++index)
    {
        const core::string path = s_Manager->PathForIndex(index);
        if (path.empty())
            continue;
        s_Manager->ForgetInstanceIDsOfFile(path);
        s_Manager->CloseFile(path, true);
    }
    // A later input must not find this one's files under names its own
    // references give.
    for (const FuzzStoredFile& file : kFiles)
        (void)DeletePathIfExists(file.memoryPath, false);
}

struct FuzzSceneRead
{
    void* attach = nullptr;
    dynamic_array<InstanceID> made{kMemDefault}; // the instance IDs the level's objects got
};

void* FuzzReadSceneOnLoadingStack(void* data)
{
    auto& read = *static_cast<FuzzSceneRead*>(data);
    ILoadingScriptService& script = LoadingScriptServiceSlot().Get();
    script.AttachThread(read.attach);
    // A level's objects are not persistent: the manager keeps no record of
    // the IDs they got, so the read is asked for them (every object the file
    // lists, as before), and they are destroyed after the input like the
    // files' objects. Left alive, a stored manager (with its sound system and
    // mixing thread) or asset of one input stayed in every later one.
    const core::string path(kSceneFileName);
    dynamic_array<int64_t> pathIDs(kMemDefault);
    s_Manager->PathIDsInFile(path, pathIDs);
    read.made.ResizeFill(pathIDs.size(), 0);
    LoadProgress progress;
    (void)s_Manager->ReadFile(path, pathIDs.data(), read.made.data(), static_cast<int32_t>(pathIDs.size()),
                              kReadFileReserveRange, progress);
    script.DetachThread();
    return nullptr;
}

void FuzzLoadScene(FuzzInput& input, bool asAssets)
{
    if (!FuzzWriteFilePair(input, kFiles[0].memoryPath, kFiles[1].memoryPath))
        return;
    if (asAssets)
    {
        (void)s_Manager->LoadWholeFile(core::string(kSceneFileName));
    }
    else
    {
        // As the scene loader reads a level: one range of instance IDs, the
        // objects not persistent (so they take part in the hierarchy's
        // activation), read on a thread with the loading thread's stack,
        // attached to the script runtime as that thread is; then what they
        // reference, then the activation on this thread.
        FuzzSceneRead read;
        read.attach = LoadingScriptServiceSlot().Get().PrepareThreadAttach();
        EngineThread thread;
        thread.SetName(PreloadQueue::kThreadName);
        thread.Start(&FuzzReadSceneOnLoadingStack, &read, PreloadQueue::kThreadStackSize, -1);
        thread.Join(false);
        for (InstanceID id : read.made)
            if (id != 0)
                s_Produced.PushBack(id);
        s_Manager->FinishPendingObjects();
    }
    (void)s_Manager->LoadWholeFile(core::string(kSharedAssetsFileName));
}

void FuzzLoadSettings(FuzzInput& input)
{
    if (!FuzzWriteFilePair(input, kFiles[2].memoryPath, kFiles[3].memoryPath))
        return;
    if (!LoadGlobalManagers(kSettingsFileName).empty())
        return;
    if (!LoadGlobalManagerAssets(kSettingsFileName, kSettingsAssetsFileName, 0xffffffffu).empty())
        return;
    // What a first scene's load runs of the settings: the load-time methods
    // the stored tables name, both lists.
    RunLoadTimeMethods(RuntimeInitializeOnLoadManagerInstance(), true);
    RunLoadTimeMethods(RuntimeInitializeOnLoadManagerInstance(), false);
}

void FuzzReadOneObject(uint8_t selector, FuzzInput& input)
{
    const RuntimeClassInfo* classInfo = FindClassByName(kStoredClassNames[selector % kStoredClassCount], 0);
    FuzzStoredObject stored;
    if (classInfo == nullptr || !stored.Parse(input))
        return;
    Object* object = Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        return;
    object->Reset();
    const InstanceID id = object->GetInstanceID();
    s_Produced.PushBack(id);
    // A script component reads its fields against the fuzz class, as one
    // whose stored script is loaded.
    if (auto* behaviour = ObjectCast<::MonoBehaviour>(object))
        behaviour->SetScriptClass(FuzzScriptClass());
    stored.ReadInto(*object);
    object->PostReadHook();
    object->CheckConsistency();
    // The load steps may destroy the object: look it up again.
    if ((object = FindInstanceIDInMemory(id)) != nullptr)
        object->OnLoaded(kLoadModeLoaded);
}

void FuzzReadJsonFields(FuzzInput& input)
{
    auto* behaviour = static_cast<::MonoBehaviour*>(
        Object::Produce(::MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    behaviour->Reset();
    behaviour->SetScriptClass(FuzzScriptClass());
    const std::string text(reinterpret_cast<const char*>(input.Data()), input.Size());
    if (ScriptingObjectPtr instance = behaviour->GetInstance())
    {
        JsonReadTransfer transfer(text.c_str(), kTransferNoOptions, kMemDefault, false);
        TransferScriptInstance(&transfer, kManagedKeyJsonRead, instance, FuzzScriptClass(), nullptr);
    }
}
} // namespace

// The engine and the script world start once, before any input, so that what
// they keep until exit is told apart from what an input allocates (the leak
// check's suppression names this function).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FuzzStartStoredObjectWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzStartStoredObjectWorld();
    FuzzInput input(data, size);
    const uint8_t options = input.Byte();
    const ManagerTable table = GetManagerTable();
    dynamic_array<InstanceID> before(kMemTempAlloc);
    FuzzLiveInstanceIDs(before);
    switch (options & 3)
    {
    case kFuzzStoredScene:
        FuzzLoadScene(input, (options & kFuzzStoredAsAssets) != 0);
        break;
    case kFuzzStoredSettings:
        FuzzLoadSettings(input);
        break;
    case kFuzzStoredOneObject:
        FuzzReadOneObject(static_cast<uint8_t>(options >> 2), input);
        break;
    default:
        FuzzReadJsonFields(input);
        break;
    }
    if (s_Manager->GetPendingCount() != 0)
        std::abort(); // a load left objects neither activated nor dropped
    FuzzUseBundles(before);
    FuzzDestroyNewObjects(before);
    // The managers an input loaded are gone; those of the start are back.
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        SetManagerInTable(slot, table.managers[slot]);
    FuzzCollectScriptGarbage();
    return 0;
}
