/*
 * Writes one seed for each row of a variant table. Every pass builds the same set of objects,
 * gives them to a writer set up from the row, puts an option byte in front of the written file and
 * destroys the objects again. The script world has to be running first, because the script
 * component needs an instance whose fields can be filled. Failures are counted and the run goes
 * on, and the static layout switch is put back at the end.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstdio>
#include <string>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/loading/PreloadData.h"
#include "Runtime/objects/TagManager.h"
#include "Tools/fuzz/FuzzScriptWorld.h"
#include "Tools/fuzz/FuzzSupport.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace fuzzseeds
{
// Serialized files made by the writer: fuzz assets and a TagManager across
// versions, byte orders, tree choices and base offsets, and one stored in an
// older layout so that reading it takes the tolerant path.
void SerializedFileSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    FuzzStartScriptWorld();
    struct Variant
    {
        const char* name;
        int32_t version;
        bool bigEndian;
        bool trees;
        uint32_t baseOffset;
        bool legacy;
    };
    // Base offsets have to be multiples of 4 no greater than 252, since the option byte keeps them
    // divided by 4 in six bits.
    const Variant variants[] = {
        {"v17", 17, false, true, 0, false},
        {"v17-big-base12", 17, true, true, 12, false},
        {"v17-notrees", 17, false, false, 0, false},
        {"v16-big", 16, true, true, 0, false},
        {"v15-base12", 15, false, true, 12, false},
        {"v14-big-notrees", 14, true, false, 0, false},
        {"v11-nested", 11, false, true, 0, false},
        {"v10-big", 10, true, true, 0, false},
        {"v9", 9, false, true, 0, false},
        {"v8-end-metadata", 8, false, true, 12, false},
        {"v5", 5, true, true, 0, false},
        {"v17-older-layout", 17, false, true, 0, true},
    };
    for (const Variant& variant : variants)
    {
        // The switch is static, so each pass sets it anew, before its assets are produced and
        // written.
        FuzzAsset::s_LegacyLayout = variant.legacy;
        SerializedFileWriterSettings settings;
        settings.m_Version = variant.version;
        settings.m_BigEndian = variant.bigEndian;
        settings.m_TypeTrees = variant.trees;
        settings.m_BaseOffset = variant.baseOffset;
        SerializedFileWriter writer(settings);
        dynamic_array<Object*> objects(kMemTempAlloc);
        for (int i = 0; i < 2; ++i)
        {
            FuzzAsset* asset = static_cast<FuzzAsset*>(
                Object::Produce(FuzzAsset::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            asset->SetName(i == 0 ? "first" : "second");
            FillFuzzRecord(asset->m_Record, i);
            // Gives path IDs 1 and 4; the later objects take 9 to 14, so no ID is used twice in a
            // file.
            writer.AddObject(i * 3 + 1, *asset);
            objects.PushBack(asset);
        }
        TagManager* tags = static_cast<TagManager*>(
            Object::Produce(TagManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        tags->Reset();
        tags->RegisterTag(20000, "Enemy");
        writer.AddObject(9, *tags);
        objects.PushBack(tags);
        AudioManager* audio = static_cast<AudioManager*>(
            Object::Produce(AudioManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        audio->Reset();
        audio->m_SpatializerPlugin = "Spatializer";
        writer.AddObject(10, *audio);
        objects.PushBack(audio);
        AudioClip* clip = static_cast<AudioClip*>(
            Object::Produce(AudioClip::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        clip->SetName("clip");
        // The clip only points at 4096 bytes of sound in another file; this function writes no
        // such file.
        clip->m_Resource.m_Source = "sharedassets0.resource";
        clip->m_Resource.m_Size = 4096;
        clip->m_Channels = 2;
        clip->m_Frequency = 44100;
        writer.AddObject(11, *clip);
        objects.PushBack(clip);
        // A downloaded bundle's table of contents and preload table; their
        // references are written as null and the fuzzer varies them.
        AssetBundle* bundle = static_cast<AssetBundle*>(
            Object::Produce(AssetBundle::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        bundle->SetName("level");
        bundle->m_PreloadTable.Resize(3);
        for (int i = 0; i < 2; ++i)
        {
            AssetInfo info;
            // The ranges stay within the three preload entries and overlap: the first asset takes
            // entries 0 and 1, the second only entry 1.
            info.preloadIndex = i;
            info.preloadSize = 2 - i;
            bundle->m_Container.emplace(core::string(i == 0 ? "assets/level.velto" : "assets/tower.prefab"), info);
        }
        bundle->m_MainAsset.preloadSize = 1;
        bundle->m_AssetBundleName = SharedConstString("level");
        bundle->m_Dependencies.push_back(SharedConstString("shared"));
        bundle->RebuildLookups();
        writer.AddObject(12, *bundle);
        objects.PushBack(bundle);
        PreloadData* preload = static_cast<PreloadData*>(
            Object::Produce(PreloadData::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        preload->m_Assets.Resize(2);
        preload->m_Dependencies.PushBack(core::string("shared"));
        writer.AddObject(13, *preload);
        objects.PushBack(preload);
        // A script component with its script instance, so the stored data
        // carries every kind of script field.
        auto* behaviour = static_cast<::MonoBehaviour*>(
            Object::Produce(::MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        // The class has to be set before the instance is asked for, as the fields filled below are
        // those of that class.
        behaviour->SetScriptClass(FuzzScriptClass());
        if (auto* fields = reinterpret_cast<FuzzScripts::FuzzScript*>(behaviour->GetInstance()))
        {
            FuzzFillScriptFields(*fields);
        }
        else
        {
            std::fprintf(stderr, "velto_fuzz_seeds: the fuzz script has no instance\n");
            ++s_Failures;
        }
        // The reading target binds each component to the fuzz script class itself, so its read
        // does not depend on the script named here.
        writer.AddObject(14, *behaviour, SerializedScriptType{0, 15});
        objects.PushBack(behaviour);
        // Gives the target's loop over external references an entry to visit.
        ExternalFileReference external;
        external.m_PathName = "sharedassets0.assets";
        writer.AddExternal(external);
        dynamic_array<uint8_t> file(kMemTempAlloc);
        if (!writer.Write(file))
        {
            std::fprintf(stderr, "velto_fuzz_seeds: cannot write serialized file %s\n", variant.name);
            ++s_Failures;
        }
        Bytes seed;
        // Bits 0 and 1 stay clear, so the seed opens as an ordinary file and is not read as the
        // loading thread does. An offset of 12 gives (12 / 4) << 2 = 12, which the target turns
        // back with (12 >> 2) * 4.
        seed.push_back(static_cast<uint8_t>((variant.baseOffset / 4) << 2));
        seed.insert(seed.end(), file.begin(), file.end());
        WriteSeed("serialized_file", variant.name, seed);
        // AddObject was handed references, so the objects are kept until Write is done.
        for (Object* object : objects)
            DestroyObject(object);
    }
    // The last variant leaves the switch on; without this, fuzz assets written by later seed
    // functions would take the older layout.
    FuzzAsset::s_LegacyLayout = false;
}
} // namespace fuzzseeds
