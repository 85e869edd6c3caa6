// Serialized files: the input is one option byte and a holding file. Bit 0 of
// the option byte opens it as a built-in resource file, bit 1 reads as the
// loading thread does, the other six bits times 4 are the base offset of the
// serialized file inside the holder. Every
// object whose class this program knows is read, through whichever back end its
// stored tree calls for: engine assets, the bundle table of contents and the
// preload table of downloaded bundles, and script components bound to the
// fuzz script class, so the script-field back ends read the damaged data.
#include <cstdint>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/loading/PreloadData.h"
#include "Tools/fuzz/FuzzScriptWorld.h"

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/files/serialized/SerializedFile.h"
#include "Runtime/objects/PersistentManagerHooks.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
// References in the data name no loaded object; they read as null.
void FuzzNoObject(const LocalObjectRef&, InstanceID& out)
{
    out = 0;
}

bool FuzzReadable(const RuntimeClassInfo* classInfo)
{
    return classInfo == FuzzAsset::GetClassInfoStatic() || classInfo == TagManager::GetClassInfoStatic() ||
           classInfo == AudioManager::GetClassInfoStatic() || classInfo == AudioClip::GetClassInfoStatic() ||
           classInfo == AssetBundle::GetClassInfoStatic() || classInfo == PreloadData::GetClassInfoStatic() ||
           classInfo == ::MonoBehaviour::GetClassInfoStatic();
}

void FuzzRegisterScriptAndBundleClasses()
{
    RegisterAssetBundleClasses();
    PreloadData::RegisterClass();
    MonoScript::RegisterClass();
    MonoManager::RegisterClass();
    ::MonoBehaviour::RegisterClass();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses(&FuzzRegisterScriptAndBundleClasses);
    FuzzStartScriptWorld();
    static const bool s_Hooked = []
    {
        PersistentManagerHooks hooks;
        hooks.localRefToInstanceID = &FuzzNoObject;
        SetPersistentManagerHooks(&hooks);
        return true;
    }();
    (void)s_Hooked;

    FuzzInput input(data, size);
    const uint8_t options = input.Byte();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.AssignExternal(const_cast<uint8_t*>(input.Data()), input.Size());
    SerializedFile* file = new SerializedFile();
    const int32_t result = file->OpenWithReader(new MemoryCacheReader(bytes, kFuzzReadBlockSize), nullptr,
                                                (options & 1) != 0 ? static_cast<int>(kTransferBuiltinResourceFile) : 0,
                                                static_cast<uint32_t>(options >> 2) * 4, -1);
    if (result == SerializedFile::kOpened)
    {
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        file->ListProducibleObjects(pathIDs);
        for (int64_t pathID : pathIDs)
        {
            const RuntimeClassInfo* classInfo = file->GetClassOfObject(pathID);
            if (!FuzzReadable(classInfo))
                continue;
            Object* object = Object::Produce(classInfo, 0, kMemBaseObject, kCreateObjectDefault);
            if (object == nullptr)
                continue;
            object->Reset();
            // The stored script names nothing here: the component reads
            // against the fuzz class, as one whose script is loaded.
            if (::MonoBehaviour* behaviour = ObjectCast<::MonoBehaviour>(object))
                behaviour->SetScriptClass(FuzzScriptClass());
            const TypeTree* tree = nullptr;
            bool tolerant = false;
            file->ReadObject(pathID, (options & 2) != 0 ? 1 : 0, true, &tree, &tolerant, *object);
            DestroyObject(object);
        }
        ExternalFileReference external;
        for (int32_t i = 0; file->GetExternal(i, external); ++i)
        {
        }
    }
    file->Release();
    FuzzCollectScriptGarbage();
    return 0;
}
