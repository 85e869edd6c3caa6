// Writes the seed corpora of the fuzz targets with the engine's own writers:
// velto_fuzz_seeds <folder> fills <folder>/<target>/ for every target. The
// archives of the independent fixture generator join the archive corpora
// through the build (Tools/testdata/make_archive_fixtures.py).
#include <lzma.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/kit/UserDefaults.h"
#include "Platform/kit/test/TestMovie.h"
#include "Platform/physx/PxPhysicsKit.h"
#include "Platform/proctex/ProcTexKit.h"
#include "Platform/raknet/BitStream.h"
#include "Platform/raknet/RakPeer.h"
#include "Platform/raknet/StringCompressor.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/ReverbZoneComponent.h"
#include "Runtime/GI/GIDataFiles.h"
#include "Runtime/GI/GIDataWriter.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/analytics/SessionContainer.h"
#include "Runtime/analytics/VeltoConnectClient.h"
#include "Runtime/animation/AnimationClip.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorController.h"
#include "Runtime/animation/Motion.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Runtime/camera/Camera.h"
#include "Runtime/camera/GUITexture.h"
#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/camera/LensFlares.h"
#include "Runtime/files/archive/ArchiveWriter.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/files/assetbundles/AssetBundle.h"
#include "Runtime/files/loading/PreloadData.h"
#include "Runtime/graphics/CubemapArray.h"
#include "Runtime/graphics/ImageEncoders.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/Texture2DArray.h"
#include "Runtime/graphics/Texture3D.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/networking/NetworkManager.h"
#include "Runtime/networking/NetworkViewID.h"
#include "Runtime/networking/StatePacker.h"
#include "Runtime/objects/TagManager.h"
#include "Runtime/objects/serialize/ObjectTypeTree.h"
#include "Runtime/particles/ParticleAnimator.h"
#include "Runtime/particles/ParticleEmitter.h"
#include "Runtime/particles/ParticleRenderer.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/ParticleSystemBlock.h"
#include "Runtime/platform/AssetCatalogFileSystem.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/platform/web/HeaderMap.h"
#include "Runtime/renderers/LineParameters.h"
#include "Runtime/renderers/LineRenderer.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/renderers/SpriteRenderer.h"
#include "Runtime/renderers/TrailRenderer.h"
#include "Runtime/serialize/CurveTransfers.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/MemoryCacheWriter.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Runtime/services/BuildSettings.h"
#include "Runtime/services/PlayerSettings.h"
#include "Runtime/services/ResourceManager.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/SerializedShaderTransfers.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/VeltoPropertySheetTransfer.h"
#include "Runtime/substance/SubstanceCache.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include "Tools/ContentBuilder/FieldData.h"
#include "Tools/fuzz/FuzzAnimationRecord.h"
#include "Tools/fuzz/FuzzContentSources.h"
#include "Tools/fuzz/FuzzJsonRecord.h"
#include "Tools/fuzz/FuzzMuscleClip.h"
#include "Tools/fuzz/FuzzScriptWorld.h"
#include "Tools/fuzz/FuzzSupport.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"
#include "Tools/soundwriter/SoundFileWriter.h"
#include "Tools/writer/SerializedFileWriter.h"

// An older fuzz record with only its fixed-size fields, in another order: the
// tolerant reader answers every field of it from a kept plan's compiled table.
struct FuzzFixedFieldRecord
{
    Vector3f position;
    int32_t level = 0;
    bool enabled = false;
    uint16_t flags = 0;
    double weight = 0.0;
};

VELTO_STRUCT_SERIALIZE_TRAITS(FuzzFixedFieldRecord, "FuzzRecord")

template <typename TTransfer>
void TransferValue(TTransfer& transfer, FuzzFixedFieldRecord& record)
{
    TransferSetVersion(transfer, 2);
    TransferField(transfer, "m_Position", record.position);
    TransferField(transfer, "m_Level", record.level);
    TransferField(transfer, "m_Enabled", record.enabled);
    TransferAlign(transfer);
    TransferField(transfer, "m_Flags", record.flags);
    TransferAlign(transfer);
    TransferField(transfer, "m_Weight", record.weight);
}

namespace
{
using Bytes = std::vector<uint8_t>;

// The serialized-file, texture and shader seeds share one class registry.
void FuzzSeedTextureClasses()
{
    // The serialized-file target's bundle, preload and script classes.
    RegisterAssetBundleClasses();
    PreloadData::RegisterClass();
    MonoScript::RegisterClass();
    MonoManager::RegisterClass();
    ::MonoBehaviour::RegisterClass();
    Texture::RegisterClass();
    RenderTexture::RegisterClass();
    Texture2D::RegisterClass();
    Texture2DArray::RegisterClass();
    Texture3D::RegisterClass();
    CubemapArray::RegisterClass();
    Shader::RegisterClass();
    Material::RegisterClass();
    GraphicsSettings::RegisterClass();
    Camera::RegisterClass();
    RegisterTextRenderingClasses();
    Renderer::RegisterClass();
    Light::RegisterClass();
    LightProbes::RegisterClass();
    LightmapSettings::RegisterClass();
    RenderSettings::RegisterClass();
    LineRenderer::RegisterClass();
    TrailRenderer::RegisterClass();
    MeshFilter::RegisterClass();
    MeshRenderer::RegisterClass();
    SkinnedMeshRenderer::RegisterClass();
    QualitySettings::RegisterClass();
    RegisterSpriteClasses();
    GUIElement::RegisterClass();
    GUITexture::RegisterClass();
    RegisterFlareClasses();
    RegisterLegacyParticleClasses();
    ParticleSystem::RegisterClass();
    // The animator controller target's classes.
    Motion::RegisterClass();
    AnimationClip::RegisterClass();
    RuntimeAnimatorController::RegisterClass();
    AnimatorController::RegisterClass();
    Animator::RegisterClass();
    // The stored settings target's classes.
    PlayerSettings::RegisterClass();
    InputManager::RegisterClass();
    ResourceManager::RegisterClass();
    BuildSettings::RegisterClass();
}

std::string s_Root;
int s_Failures = 0;

void MakeFolder(const std::string& path)
{
    ::mkdir(path.c_str(), 0755);
}

void WriteSeed(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const std::string path = s_Root + "/" + target + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    {
        std::fprintf(stderr, "velto_fuzz_seeds: cannot write %s\n", path.c_str());
        ++s_Failures;
    }
    if (file != nullptr)
        std::fclose(file);
}

Bytes ReadFile(const std::string& path)
{
    Bytes bytes;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return bytes;
    uint8_t buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + count);
    std::fclose(file);
    return bytes;
}

Bytes Prefixed(std::initializer_list<uint8_t> prefix, const Bytes& rest)
{
    Bytes bytes(prefix);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

Bytes Text(const char* text)
{
    return Bytes(text, text + std::strlen(text));
}

Bytes SampleStream(size_t size, int seed)
{
    static const char* const kWords[] = {"tower ", "wave ", "monster ", "path ", "coin ", "boss "};
    Bytes bytes;
    for (int i = seed; bytes.size() < size; ++i)
    {
        const char* word = kWords[(i * 7 + i / 5) % 6];
        bytes.insert(bytes.end(), word, word + std::strlen(word));
        if (i % 13 == 0)
            bytes.push_back(static_cast<uint8_t>(i * 31));
    }
    bytes.resize(size);
    return bytes;
}

// An archive of the engine's writer, built in a file next to the seeds.
Bytes WriteArchive(bool useTemporaryFile, bool streamed, int compression, uint32_t chunkSize)
{
    const std::string path = s_Root + "/writer-scratch.velto";
    const uint32_t unit = chunkSize != 0 ? chunkSize : 1500;
    const Bytes stream = SampleStream(3 * unit + 123, static_cast<int>(unit));
    ArchiveWriter writer;
    uint32_t crc = 0;
    const bool ok = writer.Begin(path.c_str(), useTemporaryFile) &&
                    writer.BeginBlock(streamed, compression, 1, streamed ? 0xFFFFFFFFu : chunkSize) &&
                    writer.AddData(stream.data(), stream.size()) && writer.AddNode("level0", 4, 0, 1000) &&
                    writer.AddNode("sharedassets0.assets", 4, 1000, stream.size() - 1000 - 10) &&
                    writer.AddNode("data/empty.resS", 0, stream.size() - 10, 0) && writer.Finish(&crc);
    if (!ok)
    {
        std::fprintf(stderr, "velto_fuzz_seeds: the archive writer failed\n");
        ++s_Failures;
    }
    Bytes bytes = ReadFile(path);
    std::remove(path.c_str());
    return bytes;
}

// An archive whose node paths try to leave the data folder: absolute, with
// ".." components and named like an absolute path without its '/'.
Bytes WriteEscapingArchive()
{
    const std::string path = s_Root + "/writer-scratch.velto";
    const Bytes stream = SampleStream(600, 100);
    ArchiveWriter writer;
    uint32_t crc = 0;
    bool ok = writer.Begin(path.c_str(), true) && writer.BeginBlock(false, kCompressionLz4, 1, 4096) &&
              writer.AddData(stream.data(), stream.size());
    const char* const nodes[] = {"level0", "etc/hosts", "../outside", "d/../../outside", "/abs", "d"};
    for (size_t i = 0; ok && i < sizeof(nodes) / sizeof(nodes[0]); ++i)
        ok = writer.AddNode(nodes[i], 0, i * 100, 100);
    ok = ok && writer.Finish(&crc);
    if (!ok)
    {
        std::fprintf(stderr, "velto_fuzz_seeds: the archive writer failed\n");
        ++s_Failures;
    }
    Bytes bytes = ReadFile(path);
    std::remove(path.c_str());
    return bytes;
}

void ArchiveSeeds()
{
    WriteSeed("archive_file_system", "escaping-nodes", WriteEscapingArchive());
    const Bytes archives[] = {
        WriteArchive(true, false, kCompressionLz4, 4096),
        WriteArchive(false, false, kCompressionLz4, 1024),
        WriteArchive(false, true, kCompressionNone, 0),
        WriteArchive(true, false, kCompressionNone, 2048),
    };
    int index = 0;
    for (const Bytes& archive : archives)
    {
        const std::string name = "writer" + std::to_string(index++);
        WriteSeed("archive_reader", name, archive);
        WriteSeed("archive_file_system", name, archive);
        // Copied in 7-byte pieces, re-encoded in 64-byte pieces, both whole.
        WriteSeed("archive_converter", name + "-copy", Prefixed({0x06}, archive));
        WriteSeed("archive_converter", name + "-lz4", Prefixed({0x7F}, archive));
        WriteSeed("archive_converter", name + "-none", Prefixed({0x3F}, archive));
        // Served as a cached download (its length announced), asked for twice.
        Bytes served = Prefixed({0x03}, Text("200 OK\n\n"));
        served.insert(served.end(), archive.begin(), archive.end());
        WriteSeed("cached_downloads", name, served);
    }
}

void Put32(Bytes& out, uint32_t value)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + 4);
}

Bytes FlatTree(const TypeTree& tree)
{
    Bytes flat;
    Put32(flat, tree.EntryCount());
    Put32(flat, static_cast<uint32_t>(tree.Strings().size()));
    const uint8_t* entries = reinterpret_cast<const uint8_t*>(tree.Entries().data());
    flat.insert(flat.end(), entries, entries + tree.EntryCount() * sizeof(TypeTreeEntry));
    flat.insert(flat.end(), tree.Strings().begin(), tree.Strings().end());
    return flat;
}

// The nested form of old files; format version 2 stores one more integer after
// the byte size.
void AppendNested(Bytes& nested, const TypeTreeIterator& node, bool version2)
{
    for (const char* name : {node.TypeName(), node.FieldName()})
        nested.insert(nested.end(), name, name + std::strlen(name) + 1);
    const TypeTreeEntry& entry = node.Entry();
    Put32(nested, static_cast<uint32_t>(entry.m_ByteSize));
    if (version2)
        Put32(nested, 0);
    Put32(nested, static_cast<uint32_t>(entry.m_Index));
    Put32(nested, entry.m_IsArray);
    Put32(nested, static_cast<uint32_t>(entry.m_Version));
    Put32(nested, entry.m_MetaFlag);
    uint32_t children = 0;
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        ++children;
    Put32(nested, children);
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        AppendNested(nested, child, version2);
}

Bytes ToBytes(const ByteArray& array)
{
    return Bytes(array.begin(), array.end());
}

// A tolerant-read input: the flat tree's length (big-endian), the tree, the data.
Bytes TolerantSeed(const Bytes& flat, const ByteArray& native)
{
    Bytes seed;
    const uint32_t length = static_cast<uint32_t>(flat.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        seed.push_back(static_cast<uint8_t>(length >> shift));
    seed.insert(seed.end(), flat.begin(), flat.end());
    seed.insert(seed.end(), native.begin(), native.end());
    return seed;
}

void SerializeSeeds()
{
    FuzzRecord record;
    FillFuzzRecord(record, 0);
    TypeTree tree;
    BuildValueTree(record, tree);
    const Bytes flat = FlatTree(tree);
    Bytes nested;
    AppendNested(nested, tree.Root(), false);
    Bytes nested2;
    AppendNested(nested2, tree.Root(), true);
    WriteSeed("type_tree", "flat17", Prefixed({0}, flat));
    WriteSeed("type_tree", "flat10", Prefixed({1}, flat));
    WriteSeed("type_tree", "nested9", Prefixed({2}, nested));
    WriteSeed("type_tree", "nested2", Prefixed({3}, nested2));
    WriteSeed("type_tree", "flat17-swapped-order", Prefixed({4}, flat));

    for (int variant = 0; variant < 3; ++variant)
    {
        FuzzRecord filled;
        FillFuzzRecord(filled, variant);
        const ByteArray native = WriteValue(filled);
        const std::string name = "record" + std::to_string(variant);
        WriteSeed("binary_read", name + "-direct", Prefixed({0}, ToBytes(native)));
        WriteSeed("binary_read", name + "-swapped", Prefixed({1}, ToBytes(SwapByTree(tree, native))));

        WriteSeed("tolerant_read", name, TolerantSeed(flat, native));
    }

    FuzzFixedFieldRecord fixedFields;
    fixedFields.position = Vector3f(1, 2, 3);
    fixedFields.level = 7;
    fixedFields.enabled = true;
    fixedFields.flags = 0x1234;
    fixedFields.weight = 0.25;
    TypeTree fixedTree;
    BuildValueTree(fixedFields, fixedTree);
    WriteSeed("tolerant_read", "fixed-fields-reordered", TolerantSeed(FlatTree(fixedTree), WriteValue(fixedFields)));
}

void TextSeeds()
{
    const char* const kTexts[][2] = {
        {"\x00", "player -batchmode -logFile out.txt -stackTraceLogType Full -"},
        {"\x00", "player -runTests -automated -stackTraceLogType ScriptOnly x"},
        {"\x01", "#FF8800"},
        {"\x01", "#12345678"},
        {"\x01", "#abc"},
        {"\x01", "red"},
        {"\x02", "  -9223372036854775809"},
        {"\x02", "+42"},
        {"\x03", "-12.5000001"},
        {"\x03", "3.40282347e38"},
        {"\x04", "mem:/folder/sub/file.name.ext"},
        {"\x04", "//server\\share/a/../b.assets"},
        {"\x05", "plain ascii"},
        {"\x05", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xed\xa0\x80"},
        {"\x05", "HTTP/1.1 200 OK\r\ncontent-type: a\r\nContent-Type:  b\r\nName:\r\nno colon\r\n\r\n"},
        {"\x06", "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset='ISO-8859-1'\r\nSet-Cookie: a=1\r\n"
                 "set-cookie: b=2\r\nno separator\r\n: empty name\r\n"},
        {"\x07", "HTTP/1.1 404 Not Found\r\n"},
        {"\x07", "http://player:s%40fe@127.0.0.1:8080/save?slot=2#top"},
    };
    int index = 0;
    for (const auto& text : kTexts)
    {
        Bytes bytes(1, static_cast<uint8_t>(text[0][0]));
        const Bytes body = Text(text[1]);
        bytes.insert(bytes.end(), body.begin(), body.end());
        WriteSeed("text_parsers", "text" + std::to_string(index++), bytes);
    }
}

// Records written by the JSON writer, compact and pretty, and texts in the
// lenient forms the reader also accepts.
void JsonSeeds()
{
    for (int variant = 0; variant < 3; ++variant)
    {
        FuzzJsonRecord value;
        FillFuzzJsonRecord(value, variant);
        for (int pretty = 0; pretty < 2; ++pretty)
        {
            JsonWriteTransfer writer(kTransferNoOptions);
            writer.Transfer(value, "record");
            core::string text;
            writer.OutputToString(text, pretty);
            Bytes bytes(1, static_cast<uint8_t>(pretty * 2 + variant % 2));
            bytes.insert(bytes.end(), text.begin(), text.end());
            WriteSeed("json_read", "record" + std::to_string(variant) + (pretty != 0 ? "-pretty" : ""), bytes);
        }
    }
    const char* const kTexts[] = {
        R"({"record":{"m_Small":"300","m_Toggle":"TRUE","m_HexId":"00010000","m_SignedId":1.5,)"
        R"("m_Mask":{"m_Bits":32},"m_Record":{"m_Name":7.5,"m_Values":{},"m_Level":-2.0}}})",
        R"({"record":{"m_Gradients":[{"serializedVersion":"1","key0":{"r":255,"g":128,"b":0,"a":255}}],)"
        R"("m_Rect":{"x":NaN,"y":-Infinity,"width":Inf}}})",
        R"({"m_Grid":[[1,2],null,{},[3e40]],"m_Masks":[{"serializedVersion":2,"m_Bits":32},{"m_Bits":32}]})",
    };
    int index = 0;
    for (const char* text : kTexts)
    {
        Bytes bytes(1, static_cast<uint8_t>(index));
        const Bytes body = Text(text);
        bytes.insert(bytes.end(), body.begin(), body.end());
        WriteSeed("json_read", "lenient" + std::to_string(index++), bytes);
    }
}

// The content sources: the record's default fields as JSON (what the
// builder's dump gives, which its writer takes back), a few edits of them,
// and the stored default data for the dump.
void ContentSourceSeeds()
{
    TypeTree tree;
    dynamic_array<uint8_t> defaults(kMemTempAlloc);
    FuzzContentLayout(tree, defaults);
    std::string dump;
    if (!DumpFieldData(tree, defaults.data(), defaults.size(), dump))
        return;
    const std::string edits[] = {
        dump,
        R"({"m_SignedId": 5, "m_Toggle": true, "m_Target": "short", "m_Grid": [[1, 2], [3]]})",
        R"({"m_Target": "a-name-that-dangles"})",
        R"({"m_Record": {"m_Name": 7}})",
    };
    int index = 0;
    for (const std::string& text : edits)
        WriteSeed("content_sources", "fields" + std::to_string(index++),
                  Prefixed({0}, Bytes(text.begin(), text.end())));
    WriteSeed("content_sources", "stored", Prefixed({1}, Bytes(defaults.begin(), defaults.end())));
}

Bytes OutputSizePrefix(uint8_t options, uint32_t size)
{
    return Bytes{options, static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                 static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)};
}

// Raw LZMA1: 5 property bytes, then the coded stream with an end marker.
Bytes EncodeLzma(const Bytes& input)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    options.dict_size = 1u << 16;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    uint8_t properties[5];
    if (lzma_properties_encode(&filters[0], properties) != LZMA_OK)
        return Bytes();
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return Bytes();
    Bytes output(input.size() + input.size() / 2 + 256);
    stream.next_in = input.data();
    stream.avail_in = input.size();
    stream.next_out = output.data();
    stream.avail_out = output.size();
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK)
        result = lzma_code(&stream, LZMA_FINISH);
    output.resize(stream.total_out);
    lzma_end(&stream);
    Bytes bytes(properties, properties + 5);
    bytes.insert(bytes.end(), output.begin(), output.end());
    return bytes;
}

void CodecSeeds()
{
    ICompressor* lz4 = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    int index = 0;
    for (size_t size : {size_t(1), size_t(300), size_t(70000)})
    {
        const Bytes input = SampleStream(size, static_cast<int>(size));
        Bytes packed(lz4->GetMaxCompressedSize(static_cast<uint32_t>(size)));
        uint64_t packedSize = packed.size();
        if (lz4->Compress(input.data(), input.size(), packed.data(), packedSize, 1))
        {
            packed.resize(packedSize);
            Bytes seed = OutputSizePrefix(0, static_cast<uint32_t>(size));
            seed.insert(seed.end(), packed.begin(), packed.end());
            WriteSeed("block_decoders", "lz4-" + std::to_string(index), seed);
        }
        const Bytes lzma = EncodeLzma(input);
        for (uint8_t options : {uint8_t(1), static_cast<uint8_t>(3 | (index << 3))})
        {
            Bytes seed = OutputSizePrefix(options, static_cast<uint32_t>(size));
            seed.insert(seed.end(), lzma.begin(), lzma.end());
            WriteSeed("block_decoders", "lzma-" + std::to_string(index) + (options == 1 ? "-whole" : "-stream"), seed);
        }
        ++index;
    }
    DestroyCompressor(lz4, kMemTempAlloc);
}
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
        writer.AddObject(14, *behaviour, SerializedScriptType{0, 15});
        objects.PushBack(behaviour);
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
        seed.push_back(static_cast<uint8_t>((variant.baseOffset / 4) << 2));
        seed.insert(seed.end(), file.begin(), file.end());
        WriteSeed("serialized_file", variant.name, seed);
        for (Object* object : objects)
            DestroyObject(object);
    }
    FuzzAsset::s_LegacyLayout = false;
}

// A WAV file of the given format tag and sample size with a short ramp.
Bytes AudioSeedWav(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t frames)
{
    Bytes samples(frames * channels * (bits / 8u));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<uint8_t>(i * 7);
    return WriteWavFile(tag, channels, 22050, bits, samples);
}

// A short Ogg Vorbis file of a saw tooth per channel.
Bytes AudioSeedOgg(int channels)
{
    return EncodeOggVorbisFile(channels, 22050, 0.2f, 1500,
                               [](int channel, int frame)
                               { return 0.3f * static_cast<float>((frame * (channel + 3)) % 50) / 50.0f; });
}

// Tiny movies from the tests' own encoder: MPEG-4 with its index after the
// frames, and Motion JPEG with it first, each with a tone.
void MovieSeeds()
{
    kit::test::TestMovieSpec spec;
    spec.frameColours = {{{200, 20, 20}}, {{20, 200, 20}}};
    spec.width = 16;
    spec.height = 16;
    spec.channels = 1;
    spec.sampleRate = 4000;
    for (const bool jpeg : {false, true})
    {
        spec.jpegFrames = jpeg;
        spec.headersFirst = jpeg;
        const std::string path = s_Root + "/movie_demuxer/" + (jpeg ? "mjpeg-index-first.mov" : "mpeg4-pcm.mov");
        std::string error;
        if (!kit::test::WriteTestMovie(path, spec, &error))
        {
            std::fprintf(stderr, "velto_fuzz_seeds: cannot write %s: %s\n", path.c_str(), error.c_str());
            ++s_Failures;
        }
    }
}

void AudioSeeds()
{
    WriteSeed("audio_decoders", "wav-pcm16-mono", AudioSeedWav(1, 1, 16, 64));
    WriteSeed("audio_decoders", "wav-pcm8-stereo", AudioSeedWav(1, 2, 8, 64));
    WriteSeed("audio_decoders", "wav-pcm24-stereo", AudioSeedWav(1, 2, 24, 32));
    WriteSeed("audio_decoders", "wav-float-mono", AudioSeedWav(3, 1, 32, 32));
    WriteSeed("audio_decoders", "ogg-mono", AudioSeedOgg(1));
    WriteSeed("audio_decoders", "ogg-stereo", AudioSeedOgg(2));
}

// PNG and JPEG of a small picture from the engine's own encoders, each behind
// the option byte that picks its decoder.
void ImageSeeds()
{
    std::vector<uint8_t> rgba(12 * 10 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>(i * 13 + (i >> 5));
    const ImageView picture(12, 10, 12 * 4, TextureFormat::RGBA32, rgba.data());
    Bytes png;
    if (EncodeImageToPNG(picture, png))
    {
        WriteSeed("image_decoders", "png-rgba", Prefixed({0x00}, png));
        WriteSeed("image_decoders", "png-bgra-flipped", Prefixed({0x14}, png));
    }
    Bytes rgbPng;
    if (EncodeImageToPNG(ImageView(12, 10, 12 * 3, TextureFormat::RGB24, rgba.data()), rgbPng))
        WriteSeed("image_decoders", "png-rgb-as-argb", Prefixed({0x02}, rgbPng));
    Bytes jpeg;
    if (EncodeImageToJPG(picture, jpeg, 80))
    {
        WriteSeed("image_decoders", "jpeg-rgb", Prefixed({0x07}, jpeg));
        WriteSeed("image_decoders", "jpeg-rgba-flipped", Prefixed({0x11}, jpeg));
    }
}
// Stored textures of a few formats and shapes (direct and other byte order),
// and image bytes for LoadImage.
void TextureSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    struct Shape
    {
        const char* name;
        int32_t width, height;
        TextureFormat format;
        uint32_t flags;
    };
    const Shape shapes[] = {{"rgba-mips", 8, 8, TextureFormat::RGBA32, kTextureInitMipmaps},
                            {"rgb565-npot", 6, 5, TextureFormat::RGB565, 0},
                            {"dxt1-npot", 6, 6, TextureFormat::DXT1, 0},
                            {"etc1-npot", 6, 6, TextureFormat::ETC1_RGB, 0},
                            {"float", 2, 2, TextureFormat::ARGBFloat, 0}};
    for (const Shape& shape : shapes)
    {
        Texture2D* texture = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        texture->Reset();
        texture->SetName(shape.name);
        if (texture->InitTexture(shape.width, shape.height, static_cast<int32_t>(shape.format), shape.flags, 1, -1))
        {
            const ByteArray stored = WriteWith([&](DirectBinaryWrite& write) { texture->Transfer(write); });
            WriteSeed("texture_reads", std::string("direct-") + shape.name, Prefixed({0x00}, ToVector(stored)));
            TypeTree tree;
            {
                TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
                texture->Transfer(builder);
            }
            const ByteArray swapped = SwapByTree(tree, stored);
            WriteSeed("texture_reads", std::string("swapped-") + shape.name, Prefixed({0x01}, ToVector(swapped)));
        }
        DestroyObject(texture);
    }
    // Render-texture descriptions (option bit 2): a mipmapped anti-aliased
    // target and a cube, direct and in the other byte order.
    for (int32_t shape = 0; shape < 2; ++shape)
    {
        auto* target = static_cast<RenderTexture*>(
            Object::Produce(RenderTexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        target->Reset();
        target->SetName(shape == 0 ? "target" : "cube");
        target->SetWidth(shape == 0 ? 128 : 64);
        target->SetHeight(shape == 0 ? 32 : 64);
        target->SetAntiAliasing(shape == 0 ? 4 : 1);
        target->SetDimension(shape == 0 ? kTexDim2D : kTexDimCube);
        const ByteArray stored = WriteWith([&](DirectBinaryWrite& write) { target->Transfer(write); });
        const char* name = shape == 0 ? "render-texture" : "render-texture-cube";
        WriteSeed("texture_reads", std::string("direct-") + name, Prefixed({0x04}, ToVector(stored)));
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            target->Transfer(builder);
        }
        WriteSeed("texture_reads", std::string("swapped-") + name,
                  Prefixed({0x05}, ToVector(SwapByTree(tree, stored))));
        DestroyObject(target);
    }
    // Buffer textures (option bits 3-4): a mipmapped 2D array, a mipmapped
    // volume and a cube array, direct and in the other byte order.
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        const GraphicsCaps saved = caps;
        caps.texture2DArraySupported = true;
        caps.cubemapArraySupported = true;
        caps.maxTextureArraySlices = 64;
        caps.maxTextureSize = 256;
        caps.npotTextureSupport = 2;
        auto writeBufferSeeds = [](Texture& texture, const char* name, uint8_t kind)
        {
            const ByteArray stored = WriteWith([&](DirectBinaryWrite& write) { texture.Transfer(write); });
            WriteSeed("texture_reads", std::string("direct-") + name,
                      Prefixed({static_cast<uint8_t>(kind << 3)}, ToVector(stored)));
            TypeTree tree;
            {
                TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
                texture.Transfer(builder);
            }
            WriteSeed("texture_reads", std::string("swapped-") + name,
                      Prefixed({static_cast<uint8_t>((kind << 3) | 1)}, ToVector(SwapByTree(tree, stored))));
        };
        auto* array = static_cast<Texture2DArray*>(
            Object::Produce(Texture2DArray::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        array->Reset();
        if (array->InitTexture(8, 4, 3, static_cast<int32_t>(TextureFormat::RGBA32), true))
            writeBufferSeeds(*array, "array-mips", 1);
        DestroyObject(array);
        auto* volume = static_cast<Texture3D*>(
            Object::Produce(Texture3D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        volume->Reset();
        if (volume->InitTexture(4, 4, 4, static_cast<int32_t>(TextureFormat::Alpha8), true))
            writeBufferSeeds(*volume, "volume-mips", 2);
        DestroyObject(volume);
        auto* cubes = static_cast<CubemapArray*>(
            Object::Produce(CubemapArray::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        cubes->Reset();
        if (cubes->InitTexture(4, 4, 2, static_cast<int32_t>(TextureFormat::RGBA32), false))
            writeBufferSeeds(*cubes, "cube-array", 3);
        DestroyObject(cubes);
        caps = saved;
    }
    std::vector<uint8_t> rgba(8 * 8 * 4, 0x80);
    Bytes png;
    if (EncodeImageToPNG(ImageView(8, 8, 32, TextureFormat::RGBA32, rgba.data()), png))
        WriteSeed("texture_reads", "load-png", Prefixed({0x02}, png));
    Bytes etc(2 + 1 + 8 * 4);
    etc[0] = static_cast<uint8_t>(TextureFormat::ETC2_RGBA8);
    etc[1] = 5;
    etc[2] = 5;
    WriteSeed("texture_reads", "decompress-etc2", Prefixed({0x03}, etc));
}
} // namespace

// Stored shader data made by the shader-asset writer, one seed per reader of
// the shader_data target (its first byte picks the reader).
void ShaderSeeds()
{
    if (!IsPropertyNameTableCreated())
        InitPropertyNameTable();
    ShaderTagRegistry::Initialize();
    ShaderAssetDescription description;
    description.name = "Velto/Seed";
    SerializedShader& shader = description.shader;
    SerializedProperty color;
    color.m_Name = "_Color";
    shader.m_PropInfo.m_Props.push_back(color);
    SerializedSubShader& subShader = shader.m_SubShaders.emplace_back();
    subShader.m_Tags.tags[ShaderTagRegistry::Intern("RenderType")] = ShaderTagRegistry::Intern("Opaque");
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_State.zWrite.name = FastPropertyName("_ZWrite");
    pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern("ForwardBase");
    ShaderAssetPassSource source;
    source.glsl = "#ifdef VERTEX\nattribute vec4 _glesVertex;\nuniform mat4 velto_MatrixVP;\nvoid main() {}\n#endif\n"
                  "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nuniform vec4 _Color;\nvoid main() {}\n#endif\n";
    source.variants = {{}, {core::string("FOG_LINEAR")}};
    description.passes.push_back(source);
    dynamic_array<uint8_t> objectData;
    if (!WriteShaderAsset(description, objectData))
    {
        ++s_Failures;
        return;
    }

    ByteArray parsed = WriteValue(shader);
    TypeTree tree;
    BuildValueTree(shader, tree);
    WriteSeed("shader_data", "parsed-direct", Prefixed({0}, ToBytes(parsed)));
    WriteSeed("shader_data", "parsed-swapped", Prefixed({1}, ToBytes(SwapByTree(tree, parsed))));

    // The platform tables follow the name and the parsed form in the object.
    MemoryCacheReader reader(objectData);
    DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
    transfer.GetCursor().Init(reader, 0, objectData.size());
    core::string name;
    SerializedShader readBack;
    dynamic_array<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;
    TransferField(transfer, "m_Name", name);
    TransferField(transfer, "m_ParsedForm", readBack);
    const uint64_t tablesStart = static_cast<uint64_t>(transfer.GetCursor().GetPosition());
    TransferField(transfer, "platforms", platforms);
    TransferField(transfer, "offsets", offsets);
    TransferField(transfer, "compressedLengths", compressedLengths);
    TransferField(transfer, "decompressedLengths", decompressedLengths);
    TransferField(transfer, "compressedBlob", compressedBlob);
    const uint64_t tablesEnd = static_cast<uint64_t>(transfer.GetCursor().GetPosition());
    transfer.GetCursor().Finish();
    WriteSeed("shader_data", "tables",
              Prefixed({5}, Bytes(objectData.begin() + tablesStart, objectData.begin() + tablesEnd)));
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    for (size_t i = 0; i < platforms.size(); ++i)
    {
        dynamic_array<uint8_t> blob(kMemDynamicArray);
        DecompressShaderPlatformBlob(*decompressor, compressedBlob, blob, decompressedLengths[i], compressedLengths[i],
                                     offsets[i], "seed");
        WriteSeed("shader_data", "blob-" + std::to_string(platforms[i]),
                  Prefixed({2}, Bytes(blob.begin(), blob.end())));
    }
    DestroyDecompressor(decompressor, kMemTempAlloc);

    VeltoPropertySheet sheet;
    sheet.m_Floats[FastPropertyName("_Cutoff")] = 0.5f;
    sheet.m_Colors[FastPropertyName("_Color")] = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    sheet.m_TexEnvs[FastPropertyName("_MainTex")] = VeltoTexEnv();
    WriteSeed("shader_data", "saved-properties", Prefixed({3}, ToBytes(WriteValue(sheet))));
    WriteSeed("shader_data", "tag-map", Prefixed({4}, ToBytes(WriteValue(subShader.m_Tags))));

    // A material with keywords, a tag override and saved properties.
    auto* material = static_cast<Material*>(
        Object::Produce(Material::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    material->m_ShaderKeywords = "FOG_LINEAR";
    material->m_SavedProperties = sheet;
    material->OnLoaded(0);
    material->SetTagOverride(ShaderTagRegistry::Intern("RenderType"), ShaderTagRegistry::Intern("Opaque"));
    const ByteArray materialBytes = WriteWith([&](DirectBinaryWrite& t) { material->Transfer(t); });
    WriteSeed("shader_data", "material-direct", Prefixed({6}, ToBytes(materialBytes)));
    TypeTree materialTree;
    {
        TypeTreeBuilder builder(materialTree, kTransferNoOptions, nullptr, 0);
        material->Transfer(builder);
    }
    WriteSeed("shader_data", "material-swapped", Prefixed({7}, ToBytes(SwapByTree(materialTree, materialBytes))));
    DestroyObject(material);
}

// Entry "__info" files as the disk cache writes them, and a root one.
void CacheInfoSeeds()
{
    const char* const kInfos[][2] = {
        {"entry", "-1\n1700000000\n1\n__data\n"},
        {"entry-two-files", "-1\n5000000000\n2\n__data\n__extra\n"},
        {"root", "1712345678\n1\n1700000000\n"},
    };
    for (const auto& info : kInfos)
        WriteSeed("cache_info", info[0], Bytes(info[1], info[1] + std::strlen(info[1])));
}

// Animation clip lists in both byte orders.
void AnimationSeeds()
{
    for (int variant = 0; variant < 2; ++variant)
    {
        FuzzAnimationRecord record;
        FillFuzzAnimationRecord(record, variant);
        TypeTree tree;
        BuildValueTree(record, tree);
        const ByteArray native = WriteValue(record);
        const std::string name = "clip" + std::to_string(variant);
        WriteSeed("animation_clips", name + "-direct", Prefixed({0}, ToBytes(native)));
        WriteSeed("animation_clips", name + "-swapped", Prefixed({1}, ToBytes(SwapByTree(tree, native))));
    }
}

// Muscle clips, default and filled, in both byte orders.
void MuscleClipSeeds()
{
    for (int variant = 0; variant < 2; ++variant)
    {
        FuzzMuscleClip clip;
        FillFuzzMuscleClip(clip, variant);
        TypeTree tree;
        {
            TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
            builder.BeginField("Base", "MuscleClip", nullptr, 0);
            TransferFuzzMuscleClip(builder, clip);
            builder.EndField();
        }
        const ByteArray native = WriteWith([&](DirectBinaryWrite& t) { TransferFuzzMuscleClip(t, clip); });
        const std::string name = "muscle" + std::to_string(variant);
        WriteSeed("muscle_clips", name + "-direct", Prefixed({0}, ToBytes(native)));
        WriteSeed("muscle_clips", name + "-swapped", Prefixed({1}, ToBytes(SwapByTree(tree, native))));
    }
}

// Meshes from the mesh writer: raw and compressed, for every reader.
void MeshSeeds()
{
    FuzzRegisterObjectClasses();
    for (int level : {0, 2})
    {
        auto* mesh =
            static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetName("seed");
        const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        mesh->SetVertices(positions, 4);
        const Vector3f normals[4] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh->SetNormals(normals, 4);
        const ColorRGBA32 colors[4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 9}};
        mesh->SetColors32(colors, 4);
        const float uv[8] = {0, 0, 1, 0, 0, 1, 1, 1};
        mesh->SetUV(0, uv, 2, 4);
        mesh->SetSubMeshCount(2, false);
        const uint16_t triangles[6] = {0, 1, 2, 2, 1, 3};
        const uint16_t strip[4] = {0, 1, 2, 3};
        mesh->SetIndices(triangles, 6, 0, 0, kMeshIndices16Bit);
        mesh->SetIndices(strip, 4, 1, 1, kMeshIndices16Bit);
        BoneInfluence influence;
        influence.weight[0] = 0.75f;
        influence.weight[1] = 0.25f;
        influence.boneIndex[1] = 1;
        mesh->GetSharedData().m_BoneInfluences.ResizeFill(4, influence);
        mesh->SetMeshCompression(static_cast<uint8_t>(level));
        TypeTree tree;
        BuildObjectTypeTree(*mesh, tree, kTransferNoOptions);
        const ByteArray native = WriteWith([&](DirectBinaryWrite& transfer) { mesh->Transfer(transfer); });
        const std::string name = "mesh-level" + std::to_string(level);
        WriteSeed("mesh_read", name + "-direct", Prefixed({0}, ToBytes(native)));
        WriteSeed("mesh_read", name + "-swapped", Prefixed({1}, ToBytes(SwapByTree(tree, native))));
        const Bytes flat = FlatTree(tree);
        Bytes tolerant;
        tolerant.push_back(2);
        const uint32_t length = static_cast<uint32_t>(flat.size());
        for (int shift : {24, 16, 8, 0})
            tolerant.push_back(static_cast<uint8_t>(length >> shift));
        tolerant.insert(tolerant.end(), flat.begin(), flat.end());
        tolerant.insert(tolerant.end(), native.begin(), native.end());
        WriteSeed("mesh_read", name + "-tolerant", tolerant);
        DestroyObject(mesh);
    }
}

namespace
{
// Cooked collision meshes from the physics kit's cooking: a triangle mesh
// with a degenerate triangle (so its remap table is not the identity) and a
// hull, each behind its option byte.
class SeedKitAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char*, const char*, int) override
    {
        return std::aligned_alloc(16, (size + 15) / 16 * 16);
    }
    void deallocate(void* ptr) override { std::free(ptr); }
};
class SeedKitErrors : public physx::PxErrorCallback
{
public:
    void reportError(int, const char* message, const char*, int) override
    {
        std::fprintf(stderr, "velto_fuzz_seeds: physics kit: %s\n", message);
    }
};
class SeedKitStream : public physx::PxOutputStream
{
public:
    physx::PxU32 write(const void* source, physx::PxU32 count) override
    {
        const auto* bytes = static_cast<const uint8_t*>(source);
        data.insert(data.end(), bytes, bytes + count);
        return count;
    }
    Bytes data;
};

void CookedMeshSeeds()
{
    static SeedKitAllocator s_Allocator;
    static SeedKitErrors s_Errors;
    physx::PxFoundation* foundation = physx::PxCreateFoundation(physx::kPxPhysicsVersion, s_Allocator, s_Errors);
    physx::PxCooking* cooking = physx::PxCreateCooking(physx::kPxPhysicsVersion, *foundation,
                                                       physx::PxCookingParams(physx::PxTolerancesScale()));
    const float points[] = {-1, 0, -1, -1, 0, 1, 1, 0, 1, 1, 0, -1, 0, 1, 0};
    const uint16_t triangles[] = {0, 0, 1, 0, 1, 2, 0, 2, 3, 0, 1, 4, 2, 3, 4};
    physx::PxTriangleMeshDesc mesh;
    mesh.points = {12, 5, points};
    mesh.triangles = {6, 5, triangles};
    mesh.flags = physx::PxMeshFlag::e16_BIT_INDICES;
    SeedKitStream triangleBytes;
    if (!cooking->cookTriangleMesh(mesh, triangleBytes))
        ++s_Failures;
    WriteSeed("cooked_meshes", "triangles", Prefixed({0}, triangleBytes.data));
    physx::PxConvexMeshDesc hull;
    hull.points = {12, 5, points};
    hull.flags = physx::PxConvexFlag::eCOMPUTE_CONVEX;
    SeedKitStream hullBytes;
    if (!cooking->cookConvexMesh(hull, hullBytes))
        ++s_Failures;
    WriteSeed("cooked_meshes", "hull", Prefixed({1}, hullBytes.data));
    cooking->release();
    foundation->release();
}

// Fonts: a static font with characters and kerning, a dynamic font with a
// small font file of its own and names, for every reader; and font files as
// a dynamic font's data under each rendering mode.
void FontSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    std::vector<char> dejaVu;
    if (FILE* file = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb"))
    {
        char buffer[65536];
        size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
            dejaVu.insert(dejaVu.end(), buffer, buffer + read);
        std::fclose(file);
    }
    for (int dynamic = 0; dynamic < 2; ++dynamic)
    {
        auto* font = static_cast<TextRendering::Font*>(
            Object::Produce(TextRendering::Font::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        font->Reset();
        font->SetName("seed");
        font->m_FontSize = 16;
        TextRendering::FontCore& core = font->GetCore();
        core.m_Ascent = 12.0f;
        core.m_Descent = -4.0f;
        core.m_KerningValues.Set('A', 'V', -1.0f);
        if (dynamic != 0)
        {
            core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
            // A small slice keeps the seed short; the face seeds carry whole files.
            core.m_FontData.assign(dejaVu.begin(),
                                   dejaVu.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(dejaVu.size(), 4096)));
            core.m_FontNames.emplace_back("DejaVu Sans");
        }
        else
        {
            for (int c = 0; c < 3; ++c)
            {
                TextRendering::CharacterInfo info;
                info.index = 'A' + c;
                info.uv = Rectf(0.25f * c, 0.0f, 0.25f, 0.5f);
                info.vert = Rectf(0.0f, 12.0f, 10.0f, -16.0f);
                info.advance = 10.0f;
                core.m_CharacterRects.push_back(info);
            }
        }
        TypeTree tree;
        BuildObjectTypeTree(*font, tree, kTransferNoOptions);
        const ByteArray native = WriteWith([&](DirectBinaryWrite& transfer) { font->Transfer(transfer); });
        const std::string name = dynamic != 0 ? "font-dynamic" : "font-static";
        WriteSeed("font_read", name + "-direct", Prefixed({0}, ToBytes(native)));
        WriteSeed("font_read", name + "-swapped", Prefixed({1}, ToBytes(SwapByTree(tree, native))));
        const Bytes flat = FlatTree(tree);
        Bytes tolerant;
        tolerant.push_back(2);
        const uint32_t length = static_cast<uint32_t>(flat.size());
        for (int shift : {24, 16, 8, 0})
            tolerant.push_back(static_cast<uint8_t>(length >> shift));
        tolerant.insert(tolerant.end(), flat.begin(), flat.end());
        tolerant.insert(tolerant.end(), native.begin(), native.end());
        WriteSeed("font_read", name + "-tolerant", tolerant);
        DestroyObject(font);
    }
    if (dejaVu.empty())
    {
        ++s_Failures;
        return;
    }
    for (uint8_t mode = 0; mode < 3; ++mode)
    {
        Bytes face;
        face.push_back(static_cast<uint8_t>(mode | (1 << 2) | (5 << 4)));
        face.insert(face.end(), dejaVu.begin(), dejaVu.end());
        WriteSeed("font_faces", "dejavu-mode" + std::to_string(mode), face);
    }
}
} // namespace

// An object as its writer stores it, for every reader of an object-read
// target: the native bytes, the byte-swapped bytes and the type-tree form,
// each behind its reader kind.
template <typename TObject>
void ObjectReadSeed(TObject& object, uint8_t kind, const std::string& name, const char* target = "camera_settings")
{
    TypeTree tree;
    BuildObjectTypeTree(object, tree, kTransferNoOptions);
    const ByteArray native = WriteWith([&](DirectBinaryWrite& transfer) { object.Transfer(transfer); });
    WriteSeed(target, name + "-direct", Prefixed({kind}, ToBytes(native)));
    WriteSeed(target, name + "-swapped", Prefixed({static_cast<uint8_t>(kind | 1)}, ToBytes(SwapByTree(tree, native))));
    const Bytes flat = FlatTree(tree);
    Bytes tolerant;
    tolerant.push_back(static_cast<uint8_t>(kind | 2));
    const uint32_t length = static_cast<uint32_t>(flat.size());
    for (int shift : {24, 16, 8, 0})
        tolerant.push_back(static_cast<uint8_t>(length >> shift));
    tolerant.insert(tolerant.end(), flat.begin(), flat.end());
    tolerant.insert(tolerant.end(), native.begin(), native.end());
    WriteSeed(target, name + "-tolerant", tolerant);
}

// A value that is not an object (it has no class to describe it), stored the
// same three ways.
template <typename TValue>
void ValueReadSeed(TValue& value, uint8_t kind, const std::string& name, const char* target)
{
    TypeTree tree;
    BuildValueTree(value, tree);
    const ByteArray native = WriteWith([&](DirectBinaryWrite& transfer) { value.Transfer(transfer); });
    WriteSeed(target, name + "-direct", Prefixed({kind}, ToBytes(native)));
    WriteSeed(target, name + "-swapped", Prefixed({static_cast<uint8_t>(kind | 1)}, ToBytes(SwapByTree(tree, native))));
    const Bytes flat = FlatTree(tree);
    Bytes tolerant;
    tolerant.push_back(static_cast<uint8_t>(kind | 2));
    const uint32_t length = static_cast<uint32_t>(flat.size());
    for (int shift : {24, 16, 8, 0})
        tolerant.push_back(static_cast<uint8_t>(length >> shift));
    tolerant.insert(tolerant.end(), flat.begin(), flat.end());
    tolerant.insert(tolerant.end(), native.begin(), native.end());
    WriteSeed(target, name + "-tolerant", tolerant);
}

// Cameras and graphics settings.
void CameraSettingsSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    auto* camera =
        static_cast<Camera*>(Object::Produce(Camera::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    camera->Reset();
    camera->SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 1.0f));
    camera->SetOrthographic(true);
    ObjectReadSeed(*camera, 0, "camera");
    DestroyObject(camera);
    auto* settings = static_cast<GraphicsSettings*>(
        Object::Produce(GraphicsSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    settings->Reset();
    settings->m_TierSettings[1].useHDR = true;
    settings->m_AlwaysIncludedShaders.push_back(PPtr<Shader>(0));
    ObjectReadSeed(*settings, 4, "graphics-settings");
    DestroyObject(settings);
}

// Line and trail renderers as their writers store them, for every reader.
void LineRendererSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    auto* line = static_cast<LineRenderer*>(
        Object::Produce(LineRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    line->Reset();
    const Vector3f points[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 1)};
    line->SetPositionList(points, 4);
    line->SetLoop(true);
    line->GetParametersForWrite().numCornerVertices = 3;
    line->GetParametersForWrite().numCapVertices = 2;
    ObjectReadSeed(*line, 0, "line", "line_renderers");
    DestroyObject(line);
    auto* trail = static_cast<TrailRenderer*>(
        Object::Produce(TrailRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    trail->Reset();
    trail->SetAutodestruct(true);
    trail->GetParametersForWrite().textureMode = kUVTileByLength;
    ObjectReadSeed(*trail, 4, "trail", "line_renderers");
    DestroyObject(trail);
}

// The legacy particle components with settings away from their defaults.
void LegacyParticleSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    auto* emitter = static_cast<EllipsoidParticleEmitter*>(
        Object::Produce(EllipsoidParticleEmitter::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    emitter->maxEmission = 12.0f;
    emitter->m_OneShot = true;
    emitter->m_Ellipsoid = Vector3f(2.0f, 1.0f, 0.5f);
    ObjectReadSeed(*emitter, 0, "emitter", "legacy_particles");
    DestroyObject(emitter);
    auto* animator = static_cast<ParticleAnimator*>(
        Object::Produce(ParticleAnimator::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    animator->sizeGrow = 0.5f;
    animator->rndForce = Vector3f(1.0f, 1.0f, 1.0f);
    animator->autodestructState = 1;
    ObjectReadSeed(*animator, 4, "animator", "legacy_particles");
    DestroyObject(animator);
    auto* renderer = static_cast<ParticleRenderer*>(
        Object::Produce(ParticleRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    renderer->m_StretchParticles = 3;
    renderer->m_UVAnimation = {4, 2, 1.5f};
    ObjectReadSeed(*renderer, 8, "renderer", "legacy_particles");
    DestroyObject(renderer);
}

// Particle-system data with curves, gradients and bursts in use.
void ParticleSystemSeeds()
{
    ParticleSystemBlock block;
    block.settings.looping = false;
    block.settings.startDelay.Init(kMinMaxCurveTwoConstants, 0.5f);
    block.settings.randomSeed = 77;
    InitialModule& initial = block.modules.initial;
    initial.startLifetime.Init(kMinMaxCurveTwoCurves, 2.0f);
    initial.startColor.SetMode(kMinMaxGradientTwoGradients);
    initial.size3D = true;
    initial.gravityModifier.Init(kMinMaxCurveCurve, 0.5f);
    EmissionModule& emission = block.modules.emission;
    emission.rateOverTime.Init(kMinMaxCurveCurve, 40.0f);
    emission.m_BurstCount = 3;
    emission.m_Bursts[1] = ParticleSystemEmissionBurst{0.5f, 5, 9, 0, 0.2f};
    emission.m_Bursts[2] = ParticleSystemEmissionBurst{1.0f, 2, 2, 3, 0.1f};
    block.modules.sub.enabled = true;
    block.modules.sub.subEmitters.PushBack(SubEmitterData{PPtr<ParticleSystem>(InstanceID(5)), 2, 3});
    block.modules.uv.enabled = true;
    block.modules.uv.tilesX = 4;
    block.modules.uv.tilesY = 2;
    block.modules.uv.animationType = 1;
    block.modules.uv.flipU = 0.5f;
    ParticleSystemModules& look = block.modules;
    look.color.enabled = look.colorBySpeed.enabled = true;
    look.color.gradient.SetMode(kMinMaxGradientTwoGradients);
    look.colorBySpeed.range = Vector2f(1.0f, 3.0f);
    look.size.enabled = look.size.separateAxes = true;
    look.sizeBySpeed.enabled = true;
    look.rotation.enabled = look.rotationBySpeed.enabled = true;
    look.rotation.curve.Init(kMinMaxCurveCurve, 2.0f);
    look.rotationBySpeed.separateAxes = true;
    look.trail.enabled = look.trail.sizeAffectsLifetime = true;
    look.trail.minVertexDistance = 0.1f;
    look.trail.widthOverTrail.Init(kMinMaxCurveCurve, 0.5f);
    look.customData.enabled = true;
    look.customData.mode0 = 1;
    look.customData.vectorComponentCount0 = 3;
    look.customData.vector0[1].Init(kMinMaxCurveTwoCurves, 2.0f);
    look.customData.mode1 = 2;
    look.customData.color1.SetMode(kMinMaxGradientRandomColor);
    ValueReadSeed(block, 0, "system", "particle_systems");

    // The shape, velocity, force and speed-limit modules in use.
    ParticleSystemBlock motion;
    ShapeModule& shape = motion.modules.shape;
    shape.type = kShapeBoxEdges;
    shape.arc.mode = kMultiModeBurstSpread;
    shape.radius.speed.Init(kMinMaxCurveCurve, 2.0f);
    shape.randomDirectionAmount = 0.5f;
    shape.alignToDirection = true;
    motion.modules.velocity.enabled = true;
    motion.modules.velocity.x.Init(kMinMaxCurveTwoCurves, 3.0f);
    motion.modules.inheritVelocity.enabled = true;
    motion.modules.inheritVelocity.m_Curve.Init(kMinMaxCurveCurve, 0.5f);
    motion.modules.force.enabled = true;
    motion.modules.force.y.Init(kMinMaxCurveTwoConstants, -4.0f);
    motion.modules.force.randomizePerFrame = true;
    motion.modules.externalForces.enabled = true;
    motion.modules.externalForces.multiplier = 2.0f;
    motion.modules.clampVelocity.enabled = true;
    motion.modules.clampVelocity.separateAxis = true;
    motion.modules.clampVelocity.dampen = 0.25f;
    ValueReadSeed(motion, 0, "motion", "particle_systems");

    // A whole component whose limit and rate ask for every particle there is.
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    auto* flood = static_cast<ParticleSystem*>(
        Object::Produce(ParticleSystem::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    flood->Reset();
    flood->GetModules().initial.maxNumParticles = INT32_MAX;
    flood->GetModules().initial.startLifetime.Init(kMinMaxCurveConstant, 100.0f);
    flood->GetModules().emission.rateOverTime.Init(kMinMaxCurveConstant, 1e8f);
    ObjectReadSeed(*flood, 4, "flood", "particle_systems");
    DestroyObject(flood);
}

// Every kind of precomputed GI data file, as the GI data writer stores the
// fixture system and probe set, behind the kind byte.
void GIFileSeeds()
{
    const Hash128 hash{0x0123456789abcdefull, 0xfedcba9876543210ull};
    for (int32_t kind = 0; kind < kGIFileKindCount; ++kind)
        WriteSeed("gi_files", GIDataFileExtension(kind), Prefixed({uint8_t(kind)}, MakeGIFixtureBytes(kind, hash)));
}

// Mesh and skinned mesh renderers, sprites, sprite renderers, GUI textures,
// lights and the quality settings as their writers store them, and quality
// settings of version 4 (the list with the old default fields).
void RendererSettingsSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    auto* renderer = static_cast<MeshRenderer*>(
        Object::Produce(MeshRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    renderer->Reset();
    renderer->SetMaterialCount(3);
    renderer->SetStaticBatchInfo(1, 2);
    renderer->SetSortingOrder(-5);
    ObjectReadSeed(*renderer, 0, "mesh-renderer", "renderer_settings");
    DestroyObject(renderer);
    auto* skinned = static_cast<SkinnedMeshRenderer*>(
        Object::Produce(SkinnedMeshRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    skinned->Reset();
    skinned->SetQuality(2);
    const int32_t bones[3] = {11, 12, 13};
    skinned->SetBones(bones, 3);
    skinned->SetRootBone(12);
    skinned->SetLocalBoundsExplicit(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    ObjectReadSeed(*skinned, 32, "skinned-mesh-renderer", "renderer_settings");
    DestroyObject(skinned);
    auto* quality = static_cast<QualitySettings*>(
        Object::Produce(QualitySettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    quality->m_CurrentQuality = 2;
    ObjectReadSeed(*quality, 4, "quality", "renderer_settings");

    TypeTree old;
    int32_t current = 4;
    int32_t mobile = 1;
    {
        TypeTreeBuilder builder(old, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", "QualitySettings", nullptr, 0);
        builder.SetFieldVersion(4);
        TransferField(builder, "m_CurrentQuality", current);
        TransferField(builder, "m_QualitySettings", quality->m_QualitySettings);
        TransferField(builder, "m_DefaultMobileQuality", mobile);
        builder.EndField();
    }
    const ByteArray bytes = WriteWith(
        [&](DirectBinaryWrite& transfer)
        {
            TransferField(transfer, "m_CurrentQuality", current);
            TransferField(transfer, "m_QualitySettings", quality->m_QualitySettings);
            TransferField(transfer, "m_DefaultMobileQuality", mobile);
        });
    const Bytes flat = FlatTree(old);
    Bytes tolerant;
    tolerant.push_back(static_cast<uint8_t>(4 | 2));
    const uint32_t length = static_cast<uint32_t>(flat.size());
    for (int shift : {24, 16, 8, 0})
        tolerant.push_back(static_cast<uint8_t>(length >> shift));
    tolerant.insert(tolerant.end(), flat.begin(), flat.end());
    tolerant.insert(tolerant.end(), bytes.begin(), bytes.end());
    WriteSeed("renderer_settings", "quality-version4-tolerant", tolerant);
    DestroyObject(quality);

    // A sprite with a quad and nine-slice borders, a sliced sprite renderer
    // and a bordered GUI texture.
    auto* sprite =
        static_cast<Sprite*>(Object::Produce(Sprite::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->m_Rect = Rectf(0.0f, 0.0f, 64.0f, 32.0f);
    sprite->m_Border = Vector4f(8.0f, 4.0f, 8.0f, 4.0f);
    sprite->m_Pivot = Vector2f(0.5f, 0.5f);
    SharedMeshData& mesh = *sprite->GetRenderData().AcquireUniqueMeshData();
    ResizeSpriteVertexData(mesh, 4);
    ResizeSpriteIndexBuffer(mesh, 6);
    const float corners[4][3] = {
        {-0.32f, -0.16f, 0.0f}, {-0.32f, 0.16f, 0.0f}, {0.32f, 0.16f, 0.0f}, {0.32f, -0.16f, 0.0f}};
    const StridedPointer positions = mesh.m_VertexData.GetChannelIterator(kChannelPosition, 0);
    for (uint32_t v = 0; v < 4; ++v)
        std::memcpy(positions.pointer + v * positions.stride, corners[v], sizeof(corners[v]));
    const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
    std::memcpy(mesh.m_IndexBuffer.data(), quad, sizeof(quad));
    SubMesh subMesh;
    subMesh.indexCount = 6;
    subMesh.vertexCount = 4;
    mesh.m_SubMeshes.PushBack(subMesh);
    mesh.UnrefAndDelete();
    ObjectReadSeed(*sprite, 8, "sprite", "renderer_settings");
    DestroyObject(sprite);
    auto* spriteRenderer = static_cast<SpriteRenderer*>(
        Object::Produce(SpriteRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    spriteRenderer->Reset();
    spriteRenderer->SetDrawMode(kSpriteDrawSliced);
    spriteRenderer->SetSize(Vector2f(3.0f, 2.0f));
    spriteRenderer->SetFlip(true, false);
    ObjectReadSeed(*spriteRenderer, 16, "sprite-renderer", "renderer_settings");
    DestroyObject(spriteRenderer);
    auto* guiTexture = static_cast<GUITexture*>(
        Object::Produce(GUITexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    guiTexture->Reset();
    guiTexture->SetPixelInset(Rectf(-32.0f, -32.0f, 64.0f, 64.0f));
    guiTexture->SetBorders(4, 4, 8, 8);
    ObjectReadSeed(*guiTexture, 24, "gui-texture", "renderer_settings");
    DestroyObject(guiTexture);
    // A spot light as its writer stores it, and the same data under each older
    // version the tolerant reader upgrades.
    auto* light =
        static_cast<Light*>(Object::Produce(Light::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    light->Reset();
    light->EditData().type = kLightSpot;
    light->EditData().spotAngle = 40.0f;
    light->EditData().intensity = 0.5f;
    light->EditData().bakingOutput.lightmappingMask = 4;
    ObjectReadSeed(*light, 40, "light", "renderer_settings");
    TypeTree lightTree;
    BuildObjectTypeTree(*light, lightTree, kTransferNoOptions);
    const ByteArray lightBytes = WriteWith([&](DirectBinaryWrite& transfer) { light->Transfer(transfer); });
    for (int16_t version : {2, 5, 6, 7})
    {
        lightTree.GetEntry(0).m_Version = version;
        const Bytes lightFlat = FlatTree(lightTree);
        Bytes seed;
        seed.push_back(static_cast<uint8_t>(40 | 2));
        const uint32_t lightLength = static_cast<uint32_t>(lightFlat.size());
        for (int shift : {24, 16, 8, 0})
            seed.push_back(static_cast<uint8_t>(lightLength >> shift));
        seed.insert(seed.end(), lightFlat.begin(), lightFlat.end());
        seed.insert(seed.end(), lightBytes.begin(), lightBytes.end());
        WriteSeed("renderer_settings", "light-version" + std::to_string(version) + "-tolerant", seed);
    }
    DestroyObject(light);

    // Light-map settings with a two-system mapping, light maps and a terrain grid.
    auto* lightmaps = static_cast<LightmapSettings*>(
        Object::Produce(LightmapSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    lightmaps->Reset();
    EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    for (int32_t s = 0; s < 2; ++s)
    {
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(s);
        system.rendererSize = 1;
        system.atlasIndex = s;
        system.inputSystemHash.hash1 = uint64_t(s + 1);
        mapping.m_Systems.PushBack(system);
        EnlightenRendererInformation rendererInfo;
        rendererInfo.renderer = 100 + s;
        rendererInfo.systemId = s;
        mapping.m_Renderers.PushBack(rendererInfo);
        EnlightenSystemAtlasInformation atlas;
        atlas.firstSystemId = s;
        mapping.m_SystemAtlases.PushBack(atlas);
    }
    mapping.m_TerrainChunks.PushBack(EnlightenTerrainChunksInformation{0, 2, 1});
    mapping.m_Probesets.PushBack(Hash128{3, 4});
    dynamic_array<LightmapData> lightmapSets;
    lightmapSets.Resize(2);
    lightmaps->SetLightmaps(lightmapSets);
    ObjectReadSeed(*lightmaps, 48, "lightmap-settings", "renderer_settings");
    DestroyObject(lightmaps);

    // Light probes: one inner cell over four probes and its outer cell below.
    auto* probes = static_cast<LightProbes*>(
        Object::Produce(LightProbes::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<Vector3f> probePositions;
    dynamic_array<Vector3f> hullRays;
    dynamic_array<SphericalHarmonicsL2> coefficients;
    for (int i = 0; i < 4; ++i)
    {
        probePositions.PushBack(Vector3f(float(i == 1), float(i == 2), float(i == 3)));
        hullRays.PushBack(Vector3f(0.0f, 0.0f, i == 3 ? 0.0f : -1.0f));
        SphericalHarmonicsL2 sh = {};
        sh.m_Coefficients[0] = float(i + 1);
        coefficients.PushBack(sh);
    }
    dynamic_array<ProbeTetrahedron> cells;
    cells.PushBack(ProbeTetrahedron{{0, 1, 2, 3}, {1, 1, 1, 1}, {-1, 1, 0, -1, 0, 1, -1, 0, 0}});
    cells.PushBack(ProbeTetrahedron{{0, 1, 2, -2}, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}});
    probes->SetProbeData(probePositions, coefficients, cells, hullRays);
    dynamic_array<ProbeSetIndex> probeSets;
    probeSets.PushBack(ProbeSetIndex{Hash128{7, 8}, 0, 4});
    probes->SetProbeSets(probeSets);
    ObjectReadSeed(*probes, 56, "light-probes", "renderer_settings");
    DestroyObject(probes);

    // Render settings with linear fog, the trilight ambient and a stored probe.
    auto* renderSettings = static_cast<RenderSettings*>(
        Object::Produce(RenderSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    renderSettings->Reset();
    renderSettings->m_Fog = true;
    renderSettings->m_FogMode = kFogModeLinear;
    renderSettings->m_LinearFogStart = 5.0f;
    renderSettings->m_LinearFogEnd = 50.0f;
    renderSettings->m_AmbientMode = kAmbientModeTrilight;
    renderSettings->m_AmbientProbe.m_Coefficients[0] = 0.5f;
    renderSettings->m_ReflectionBounces = 2;
    ObjectReadSeed(*renderSettings, 4 | (5 << 3), "render-settings", "renderer_settings");
    DestroyObject(renderSettings);
    // A flare of three elements on a 2 x 2 grid, and a lens flare using it.
    auto* flare =
        static_cast<Flare*>(Object::Produce(Flare::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    flare->Reset();
    flare->m_TextureLayout = 3;
    flare->m_Elements.resize(3);
    flare->m_Elements[1].m_ImageIndex = 2;
    flare->m_Elements[1].m_Position = 0.5f;
    flare->m_Elements[2].m_ImageIndex = 3;
    flare->m_Elements[2].m_Rotate = true;
    ObjectReadSeed(*flare, 64 | (1 << 3), "flare", "renderer_settings");
    DestroyObject(flare);
    auto* lensFlare = static_cast<LensFlare*>(
        Object::Produce(LensFlare::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    lensFlare->Reset();
    lensFlare->m_Brightness = 2.0f;
    lensFlare->m_Directional = true;
    ObjectReadSeed(*lensFlare, 64 | (2 << 3), "lens-flare", "renderer_settings");
    DestroyObject(lensFlare);
}

// The tolerant form of an older stored layout: the fields the write function
// transfers, under a "Base" root of the given version.
template <typename TFields>
void OlderLayoutSeed(const char* target, const std::string& name, const char* typeName, int32_t version, TFields fields)
{
    TypeTree old;
    {
        TypeTreeBuilder builder(old, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", typeName, nullptr, 0);
        builder.SetFieldVersion(version);
        fields(builder);
        builder.EndField();
    }
    const ByteArray bytes = WriteWith([&](DirectBinaryWrite& transfer) { fields(transfer); });
    const Bytes flat = FlatTree(old);
    Bytes tolerant;
    tolerant.push_back(2);
    const uint32_t length = static_cast<uint32_t>(flat.size());
    for (int shift : {24, 16, 8, 0})
        tolerant.push_back(static_cast<uint8_t>(length >> shift));
    tolerant.insert(tolerant.end(), flat.begin(), flat.end());
    tolerant.insert(tolerant.end(), bytes.begin(), bytes.end());
    WriteSeed(target, name, tolerant);
}

// An animator controller with a layer, a two-state machine (a blend tree, a
// conditioned transition, an entry selector), its value layout and names.
template <typename T>
T* NewSeedRecord(sorvik::memory::Allocator& arena)
{
    return new (arena.Allocate(sizeof(T), alignof(T))) T();
}

void AnimatorControllerSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    MakeFolder(s_Root + "/animator_controllers");
    using namespace sorvik;
    memory::ChainedAllocator arena(4096, kMemAnimation);
    ScopedBlobAllocator scope(arena);
    ControllerConstant constant;
    constant.m_LayerArray.Resize(1, arena);
    constant.m_LayerArray[0].Set(NewSeedRecord<LayerConstant>(arena));
    constant.m_LayerArray[0]->m_DefaultWeight = 1.0f;
    constant.m_StateMachineArray.Resize(1, arena);
    StateMachineConstant* machine = NewSeedRecord<StateMachineConstant>(arena);
    constant.m_StateMachineArray[0].Set(machine);
    machine->m_MotionSetCount = 1;
    machine->m_StateConstantArray.Resize(2, arena);
    for (auto& state : machine->m_StateConstantArray)
        state.Set(NewSeedRecord<StateConstant>(arena));
    StateConstant& first = *machine->m_StateConstantArray[0];
    first.m_BlendTreeConstantIndexArray.Resize(1, arena);
    first.m_BlendTreeConstantArray.Resize(1, arena);
    BlendTreeConstant* tree = NewSeedRecord<BlendTreeConstant>(arena);
    first.m_BlendTreeConstantArray[0].Set(tree);
    tree->m_NodeArray.Resize(3, arena);
    for (auto& node : tree->m_NodeArray)
        node.Set(NewSeedRecord<BlendTreeNodeConstant>(arena));
    tree->m_NodeArray[0]->m_BlendType = 0;
    tree->m_NodeArray[0]->m_ChildIndices.Resize(2, arena);
    tree->m_NodeArray[0]->m_ChildIndices[0] = 1;
    tree->m_NodeArray[0]->m_ChildIndices[1] = 2;
    tree->m_NodeArray[0]->m_Blend1dData.Set(NewSeedRecord<Blend1dDataConstant>(arena));
    tree->m_NodeArray[0]->m_Blend1dData->m_ChildThresholdArray.Resize(2, arena);
    tree->m_NodeArray[0]->m_Blend1dData->m_ChildThresholdArray[1] = 1.0f;
    tree->m_NodeArray[1]->m_ClipID = 0;
    tree->m_NodeArray[2]->m_ClipID = 1;
    first.m_TransitionConstantArray.Resize(1, arena);
    TransitionConstant* transition = NewSeedRecord<TransitionConstant>(arena);
    first.m_TransitionConstantArray[0].Set(transition);
    transition->m_DestinationState = 1;
    transition->m_ConditionConstantArray.Resize(1, arena);
    transition->m_ConditionConstantArray[0].Set(NewSeedRecord<ConditionConstant>(arena));
    transition->m_ConditionConstantArray[0]->m_EventID = 77;
    machine->m_SelectorStateConstantArray.Resize(1, arena);
    SelectorStateConstant* selector = NewSeedRecord<SelectorStateConstant>(arena);
    machine->m_SelectorStateConstantArray[0].Set(selector);
    selector->m_IsEntry = true;
    selector->m_TransitionConstantArray.Resize(1, arena);
    selector->m_TransitionConstantArray[0].Set(NewSeedRecord<SelectorTransitionConstant>(arena));
    ValueArrayConstant* layout = NewSeedRecord<ValueArrayConstant>(arena);
    layout->m_ValueArray.Resize(2, arena);
    layout->m_ValueArray[0] = {77, static_cast<uint32_t>(ValueType::Bool), 0};
    layout->m_ValueArray[1] = {78, static_cast<uint32_t>(ValueType::Float), 0};
    constant.m_Values.Set(layout);

    core::string name("Seed");
    uint32_t size = 4096;
    const ByteArray bytes = WriteWith(
        [&](DirectBinaryWrite& t)
        {
            TransferField(t, "m_Name", name);
            TransferAlign(t);
            TransferField(t, "m_ControllerSize", size);
            TransferField(t, "m_Controller", constant);
            int32_t none = 0;
            for (const char* field : {"m_TOS", "m_AnimationClips", "ranges", "indices", "m_StateMachineBehaviours"})
                TransferField(t, field, none);
            bool multi = true;
            TransferField(t, "m_MultiThreadedStateMachine", multi);
            TransferAlign(t);
        });
    auto* controller = static_cast<AnimatorController*>(
        Object::Produce(AnimatorController::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { controller->Transfer(t); });
    controller->EditNameTable()[77] = "Jump";
    controller->EditNameTable()[0x80000001u] = "Base Layer";
    controller->EditAnimationClips().PushBack(PPtr<AnimationClip>());
    ObjectReadSeed(*controller, 0, "controller", "animator_controllers");
    DestroyObject(controller);
}

// An animator as a reset leaves it, one away from its defaults (fixed step,
// culled, root motion) and the same without a transform hierarchy.
void AnimatorSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    MakeFolder(s_Root + "/animators");
    auto* animator = static_cast<Animator*>(
        Object::Produce(Animator::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    animator->Reset();
    ObjectReadSeed(*animator, 0, "default", "animators");
    animator->m_CullingMode = 2;
    animator->m_UpdateMode = 1;
    animator->m_ApplyRootMotion = true;
    animator->m_LinearVelocityBlending = true;
    animator->m_AllowConstantClipSamplingOptimization = false;
    ObjectReadSeed(*animator, 0, "settings", "animators");
    animator->m_HasTransformHierarchy = false;
    ObjectReadSeed(*animator, 0, "optimised", "animators");
    DestroyObject(animator);
}

// An audio source away from its defaults with keys on every curve, a
// listener, and the two older source layouts the tolerant reader upgrades.
void AudioObjectSeeds()
{
    FuzzRegisterObjectClasses();
    auto* source = static_cast<AudioSource*>(
        Object::Produce(AudioSource::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    source->Reset();
    source->m_Volume = 0.5f;
    source->MinDistance = 2.0f;
    source->MaxDistance = 50.0f;
    source->rolloffMode = AudioSource::kRolloffCustom;
    source->rolloffCustomCurve.InsertKey(Keyframe(0.5f, 0.25f));
    source->spreadCustomCurve.InsertKey(Keyframe(0.5f, 0.5f));
    ObjectReadSeed(*source, 0, "source", "audio_objects");
    DestroyObject(source);
    auto* listener = static_cast<AudioListener*>(
        Object::Produce(AudioListener::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    ObjectReadSeed(*listener, 4, "listener", "audio_objects");
    DestroyObject(listener);
    auto* mixer = static_cast<AudioMixer*>(
        Object::Produce(AudioMixer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    for (int32_t parent : {-1, 0, 1})
    {
        AudioMixerGroupData& group = mixer->m_Groups.emplace_back();
        group.m_Name = parent < 0 ? "Master" : "Group";
        group.m_GroupID.data[0] = static_cast<uint32_t>(parent + 2);
        group.m_Parent = parent;
        group.m_Volume = -6.0f;
        group.m_Pitch = 1.5f;
        group.m_Solo = parent == 1;
    }
    ObjectReadSeed(*mixer, 8, "mixer", "audio_objects");
    DestroyObject(mixer);
    auto* zone = static_cast<ReverbZoneComponent*>(
        Object::Produce(ReverbZoneComponent::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    zone->m_ReverbPreset = ReverbZoneComponent::kPresetCount;
    ObjectReadSeed(*zone, 16, "reverb-zone", "audio_objects");
    DestroyObject(zone);

    float maxDistance = 500.0f;
    AnimationCurve distanceCurve;
    distanceCurve.InsertKey(Keyframe(250.0f, 0.5f));
    OlderLayoutSeed("audio_objects", "source-version2-tolerant", "AudioSource", 2,
                    [&](auto& transfer)
                    {
                        TransferField(transfer, "MaxDistance", maxDistance);
                        TransferField(transfer, "rolloffCustomCurve", distanceCurve);
                    });
    float volume = 1.0f, minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
    OlderLayoutSeed("audio_objects", "source-version1-tolerant", "AudioSource", 1,
                    [&](auto& transfer)
                    {
                        TransferField(transfer, "m_Volume", volume);
                        TransferField(transfer, "m_MinVolume", minVolume);
                        TransferField(transfer, "m_MaxVolume", maxVolume);
                        TransferField(transfer, "m_RolloffFactor", rolloffFactor);
                    });
}

// The stored settings of the global settings file, each away from its
// defaults; the build settings once of a readable version and once of one the
// version check refuses.
void StoredSettingsSeeds()
{
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    auto* player = static_cast<PlayerSettings*>(
        Object::Produce(PlayerSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    player->Reset();
    player->companyName = "Seed Company";
    player->productName = "Seed Product";
    player->defaultScreenOrientation = 3;
    ObjectReadSeed(*player, 0, "player-settings", "stored_settings");
    DestroyObject(player);

    auto* input = static_cast<InputManager*>(
        Object::Produce(InputManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    input->Reset();
    ObjectReadSeed(*input, 4, "input-axes", "stored_settings");

    auto* resources = static_cast<ResourceManager*>(
        Object::Produce(ResourceManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    resources->m_Container.emplace(core::string("textures/logo"), PPtr<Object>(input));
    resources->m_Container.emplace(core::string("levels/first"), PPtr<Object>(input));
    resources->m_Container.emplace(core::string("textures/logo"), PPtr<Object>(resources));
    ResourceManagerDependency dependency;
    dependency.m_Object = PPtr<Object>(input);
    dependency.m_Dependencies.push_back(PPtr<Object>(resources));
    resources->m_DependentAssets.push_back(dependency);
    ObjectReadSeed(*resources, 8, "resources", "stored_settings");
    DestroyObject(resources);
    DestroyObject(input);

    auto* build = static_cast<BuildSettings*>(
        Object::Produce(BuildSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    build->m_Scenes.PushBack(core::string("Assets/Levels/First.velto"));
    build->m_Scenes.PushBack(core::string("Assets/Levels/Second.velto"));
    build->m_GraphicsAPIs.PushBack(11);
    build->m_Version = "5.6.3f1";
    ObjectReadSeed(*build, 12, "build-settings", "stored_settings");
    build->m_Version = "4.7.2f1";
    ObjectReadSeed(*build, 12, "build-settings-refused", "stored_settings");
    DestroyObject(build);
}

// Preference files as the store writes them: every type code, an empty store,
// and texts that need escapes.
void PreferenceSeeds()
{
    const std::string folder = s_Root + "/preferences-scratch";
    MakeFolder(folder);
    const std::string path = folder + "/preferences.json";
    for (int variant = 0; variant < 3; ++variant)
    {
        kit::UserDefaults defaults;
        defaults.SetScheduler([](double, std::function<void()>) {});
        defaults.Open(path);
        if (variant >= 1)
        {
            defaults.SetInteger("score", -9000000000LL);
            defaults.SetFloat("volume", 0.75f);
            defaults.SetString("name", "Player \"one\"\n\xC3\xBC");
        }
        if (variant == 2)
            for (int i = 0; i < 20; ++i)
                defaults.SetInteger("level" + std::to_string(i) + "@stars", i % 4);
        if (!defaults.Synchronize())
            ++s_Failures;
        WriteSeed("preferences", "written" + std::to_string(variant), ReadFile(path));
        defaults.Close();
    }
    std::remove(path.c_str());
    ::rmdir(folder.c_str());
}

// Procedural materials: a package, its linked data and cache files, made by
// the kit's writer, its linker and the cache encoder.
void SubstanceSeeds()
{
    const Bytes package =
        ptxWritePackage({{1, kProcTexInputFloat1, {0, 0, 0, 0}}, {2, kProcTexInputInteger2, {2, 2, 0, 0}}},
                        {{10, 0xFF102030u}, {11, 0x80405060u}});
    WriteSeed("substance_files", "package", Prefixed({1}, package));
    ProcTexLinkerContext* context = nullptr;
    ProcTexLinkerHandle* linker = nullptr;
    if (ptxLinkerContextCreate(&context, kProcTexFormatVersion, kProcTexTarget) == 0 &&
        ptxLinkerHandleCreate(context, &linker) == 0 &&
        substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()) == 0 &&
        substanceLinkerHandleSelectOutputs(linker, kProcTexSelectOne, 10) == 0)
    {
        const void* linked = nullptr;
        size_t size = 0;
        if (substanceLinkerHandleLink(linker, &linked, &size) == 0)
        {
            const uint8_t* bytes = static_cast<const uint8_t*>(linked);
            WriteSeed("substance_files", "linked", Prefixed({2}, Bytes(bytes, bytes + size)));
        }
    }
    if (linker != nullptr)
        ptxLinkerHandleRelease(linker);
    if (context != nullptr)
        ptxLinkerContextRelease(context);
    // Cache files of an RGBA output (engine format 4) and a DXT5 one (12).
    const std::pair<uint8_t, uint8_t> kinds[] = {{0, 0}, {17, 2}};
    for (const auto& [kitFormat, formatIndex] : kinds)
    {
        std::vector<uint8_t> pixels(ptxMipChainSize(kitFormat, 8, 8, 0), 0x3C);
        SubstanceTextureResult result;
        result.pixels = pixels.data();
        result.width = 8;
        result.height = 8;
        result.format = kitFormat;
        result.mipCount = 0;
        Bytes file;
        if (EncodeSubstanceCacheFile(result, formatIndex == 0 ? 4 : 12, file))
            WriteSeed("substance_files", "cache-" + std::to_string(kitFormat), Prefixed({0, formatIndex}, file));
    }
}

// What a remote peer sends, written by the engine's own encoders: view IDs
// of both kinds, a state packed in full and against a base (the base in the
// input's first half, as the target takes it), texts of the string coder, and
// remote calls as the kit frames them, with and without a timestamp.
Bytes StreamBytes(const raknet::BitStream& stream)
{
    return Bytes(stream.GetData(), stream.GetData() + stream.GetNumberOfBytesUsed());
}

// The target's state routine, value for value.
void SerializeSeedState(StatePacker& packer, bool flag, uint8_t byte, int32_t number, float weight,
                        const Vector3f& position, const Quaternionf& rotation, const NetworkViewID& view)
{
    Vector3f p = position;
    Quaternionf r = rotation;
    NetworkViewID v = view;
    packer.Serialize(flag);
    packer.Serialize(byte);
    packer.Serialize(number);
    packer.Serialize(weight, 0.01f);
    packer.Serialize(p, 0.00001f);
    packer.Serialize(r, 0.0001f);
    packer.Serialize(v);
}

void NetworkPacketSeeds()
{
    raknet::BitStream views;
    for (const NetworkViewID& id : {NetworkViewID::Allocated(7), NetworkViewID::Scene(2, 40),
                                    NetworkViewID::Allocated(70000), NetworkViewID::Scene(300, 90000)})
        NetworkViewID::Encode(views, id);
    WriteSeed("network_packets", "written-view-ids", Prefixed({0}, StreamBytes(views)));

    const Quaternionf turned(0.0f, 0.7071068f, 0.0f, 0.7071068f);
    raknet::BitStream full;
    {
        StatePacker packer(full, nullptr, false);
        SerializeSeedState(packer, true, 200, -12345, 0.75f, Vector3f(1.5f, -2.0f, 30.0f), turned,
                           NetworkViewID::Scene(1, 9));
    }
    WriteSeed("network_packets", "written-state-full", Prefixed({1}, StreamBytes(full)));

    // The base is the state as the packer builds it (native values one after
    // another); the delta changes two of them.
    StatePacker::StateBuffer base;
    {
        raknet::BitStream first;
        StatePacker packer(first, &base, false);
        SerializeSeedState(packer, true, 200, -12345, 0.75f, Vector3f(1.5f, -2.0f, 30.0f), turned,
                           NetworkViewID::Scene(1, 9));
        base = packer.GetNewState();
    }
    raknet::BitStream delta;
    {
        StatePacker packer(delta, &base, false);
        SerializeSeedState(packer, true, 201, -12345, 0.75f, Vector3f(1.5f, -1.0f, 30.0f), turned,
                           NetworkViewID::Scene(1, 9));
    }
    // The target splits the packet in halves: the base pads the front half
    // so the delta starts where the target looks for it.
    Bytes deltaBytes = StreamBytes(delta);
    Bytes pair(base.begin(), base.end());
    if (deltaBytes.size() < pair.size())
        deltaBytes.resize(pair.size(), 0);
    pair.resize(deltaBytes.size(), 0);
    pair.insert(pair.end(), deltaBytes.begin(), deltaBytes.end());
    WriteSeed("network_packets", "written-state-delta", Prefixed({2}, pair));

    raknet::BitStream texts;
    for (const char* text : {"Player 1", "", "tower-defence lobby: 4/8 players"})
        raknet::StringCompressor::Instance().EncodeString(text, 4096, texts);
    WriteSeed("network_packets", "written-texts", Prefixed({3}, StreamBytes(texts)));

    raknet::BitStream parameters;
    parameters.WriteUInt32(0x11223345u);
    parameters.Write1();
    const uint64_t time = 123456;
    for (const uint64_t* timestamp : {static_cast<const uint64_t*>(nullptr), &time})
    {
        raknet::BitStream call;
        call.WriteUInt8(raknet::kIdRemoteCall);
        if (!raknet::WriteRemoteCall(call, "Call", &parameters, timestamp))
        {
            std::fprintf(stderr, "velto_fuzz_seeds: the remote call was not written\n");
            ++s_Failures;
            continue;
        }
        WriteSeed("network_packets", timestamp != nullptr ? "written-remote-call-timed" : "written-remote-call",
                  Prefixed({4}, StreamBytes(call)));
    }
}

// Sessions for the network manager behind the target's own peer: an option
// byte (bit 0 server, bit 1 through the proxy), then records of a kind byte
// (0 a kit notice, 1 a message, 2 a plug-in message; the sender in bits 2-4:
// A, B, the proxy, the facilitator, a stranger), a 16-bit little-endian
// length and the bytes. Messages are written as the engine's peers write
// them: the kit's remote-call framing, the state packer, view IDs' encoding.
enum : uint8_t
{
    kDispatchNotice = 0,
    kDispatchMessage = 1,
    kDispatchPlugin = 2,
    kDispatchFromA = 0 << 2,
    kDispatchFromProxy = 2 << 2,
    kDispatchFromFacilitator = 3 << 2,
};
// Index of the notice in the target's table.
enum : uint8_t
{
    kNoticeAccepted = 0,
    kNoticeNewIncoming = 3,
    kNoticeDisconnected = 5,
    kNoticeLost = 6,
};

void AppendDispatchRecord(Bytes& session, uint8_t kind, const Bytes& bytes)
{
    session.push_back(kind);
    session.push_back(static_cast<uint8_t>(bytes.size() & 0xff));
    session.push_back(static_cast<uint8_t>(bytes.size() >> 8));
    session.insert(session.end(), bytes.begin(), bytes.end());
}

Bytes DispatchCall(const char* name, const raknet::BitStream& parameters)
{
    raknet::BitStream call;
    call.WriteUInt8(raknet::kIdRemoteCall);
    if (!raknet::WriteRemoteCall(call, name, &parameters, nullptr))
    {
        std::fprintf(stderr, "velto_fuzz_seeds: the remote call %s was not written\n", name);
        ++s_Failures;
    }
    return StreamBytes(call);
}

// A state message for the transform a view observes, behind a timestamp.
Bytes DispatchState(uint8_t identifier, const NetworkViewID& viewID, float x)
{
    raknet::BitStream stream;
    stream.WriteUInt8(raknet::kIdTimestamp);
    stream.WriteUInt64(1000);
    stream.WriteUInt8(identifier);
    NetworkViewID::Encode(stream, viewID);
    for (float value : {x, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f})
        stream.WriteFloat(value);
    return StreamBytes(stream);
}

// A state message packed as the sender's state routine packs it.
template <typename TPack>
Bytes DispatchPackedState(uint8_t identifier, const NetworkViewID& viewID, TPack pack)
{
    raknet::BitStream stream;
    stream.WriteUInt8(raknet::kIdTimestamp);
    stream.WriteUInt64(1000);
    stream.WriteUInt8(identifier);
    NetworkViewID::Encode(stream, viewID);
    StatePacker packer(stream, nullptr, false);
    pack(packer);
    return StreamBytes(stream);
}

Bytes DispatchInstantiate(const NetworkViewID& viewID)
{
    raknet::BitStream parameters;
    StatePacker packer(parameters, nullptr, false);
    int32_t group = 0;
    int32_t guidWords[4] = {0x01020304, 0x05060708, 0x090a0b0c, 0x0d0e0f10};
    uint8_t componentIndex = 0;
    Vector3f position(1.0f, 2.0f, 3.0f);
    Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
    int32_t viewIDCount = 1;
    NetworkViewID id = viewID;
    packer.Serialize(group);
    for (int32_t& word : guidWords)
        packer.Serialize(word);
    packer.Serialize(componentIndex);
    packer.Serialize(position, 0.0f);
    packer.Serialize(rotation, 0.0f);
    packer.Serialize(viewIDCount);
    packer.Serialize(id);
    return DispatchCall("__RPCNetworkInstantiate", parameters);
}

Bytes DispatchDestroy(const NetworkViewID& viewID)
{
    raknet::BitStream parameters;
    NetworkViewID::Encode(parameters, viewID);
    return DispatchCall("__RPCNetworkDestroy", parameters);
}

Bytes DispatchClientInit()
{
    raknet::BitStream init;
    init.WriteUInt8(kNetworkClientInit);
    init.WriteInt32(NetworkManager::kProtocolVersion);
    return StreamBytes(init);
}

void NetworkDispatchSeeds()
{
    const NetworkViewID view = NetworkViewID::Scene(0, 1);
    {
        Bytes session = {0};
        AppendDispatchRecord(session, kDispatchNotice | kDispatchFromA, {kNoticeAccepted});
        raknet::BitStream playerID;
        playerID.WriteUInt8(kNetworkPlayerIDMessage);
        playerID.WriteInt32(NetworkManager::kProtocolVersion);
        playerID.WriteInt32(0);
        playerID.WriteInt32(1);
        playerID.WriteUInt32(50);
        playerID.WriteUInt32(2);
        playerID.WriteUInt32(1);
        playerID.WriteUInt32(2);
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, StreamBytes(playerID));
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, DispatchState(kNetworkInitialState, view, 4));
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, DispatchState(kNetworkStateUpdate, view, 5));
        // The rigid body's view: its first state (position, rotation,
        // velocity, spin; the views take later states against it).
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA,
                             DispatchPackedState(kNetworkInitialState, NetworkViewID::Scene(0, 2),
                                                 [](StatePacker& packer)
                                                 {
                                                     Vector3f position(1.0f, 2.0f, 3.0f);
                                                     Quaternionf rotation(0.0f, 0.0f, 0.0f, 1.0f);
                                                     Vector3f velocity(0.5f, 0.0f, 0.0f);
                                                     Vector3f spin(0.0f, 1.0f, 0.0f);
                                                     packer.Serialize(position, 0.00001f);
                                                     packer.Serialize(rotation, 0.0001f);
                                                     packer.Serialize(velocity, 0.00001f);
                                                     packer.Serialize(spin, 0.00001f);
                                                 }));
        // The animation's view: its one state (enabled, weight, time).
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA,
                             DispatchPackedState(kNetworkInitialState, NetworkViewID::Scene(0, 3),
                                                 [](StatePacker& packer)
                                                 {
                                                     bool enabled = true;
                                                     float weight = 1.0f;
                                                     float time = 0.25f;
                                                     packer.Serialize(enabled);
                                                     packer.Serialize(weight, 0.01f);
                                                     packer.Serialize(time, 0.01f);
                                                 }));
        raknet::BitStream batch;
        batch.WriteUInt32(3);
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA,
                             DispatchCall("__RPCReceiveViewIDBatch", batch));
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA,
                             DispatchInstantiate(NetworkViewID::Allocated(60)));
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, DispatchDestroy(view));
        AppendDispatchRecord(session, kDispatchNotice | kDispatchFromA, {kNoticeDisconnected});
        WriteSeed("network_dispatch", "written-client-session", session);
    }
    {
        Bytes session = {1};
        AppendDispatchRecord(session, kDispatchNotice | kDispatchFromA, {kNoticeNewIncoming});
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, DispatchClientInit());
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA,
                             DispatchCall("__RPCRequestViewIDBatch", raknet::BitStream()));
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, DispatchState(kNetworkStateUpdate, view, 6));
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA,
                             DispatchInstantiate(NetworkViewID::Allocated(1)));
        raknet::BitStream remove;
        remove.WriteUInt8(kNetworkRemoveRPCs);
        remove.WriteInt32(1);
        NetworkViewID::Encode(remove, NetworkViewID::Allocated(1));
        remove.WriteUInt32(0xffffffffu);
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, StreamBytes(remove));
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromA, DispatchDestroy(NetworkViewID::Allocated(1)));
        AppendDispatchRecord(session, kDispatchNotice | kDispatchFromA, {kNoticeLost});
        WriteSeed("network_dispatch", "written-server-session", session);
    }
    {
        // A server behind the relay proxy: the proxy accepts it, answers its
        // init with a relay port, then relays a client's init and state.
        Bytes session = {3};
        AppendDispatchRecord(session, kDispatchNotice | kDispatchFromProxy, {kNoticeAccepted});
        raknet::BitStream reply;
        reply.WriteUInt8(kNetworkProxyServerInit);
        reply.WriteInt32(1);
        reply.WriteUInt16(50010);
        reply.Write1();
        AppendDispatchRecord(session, kDispatchMessage | kDispatchFromProxy, StreamBytes(reply));
        raknet::SystemAddress client;
        client.FromString("10.0.0.7|40001");
        // The proxy puts its own version before the client's init.
        raknet::BitStream relayedInit;
        relayedInit.WriteUInt8(kNetworkClientInit);
        relayedInit.WriteInt32(1);
        relayedInit.WriteInt32(NetworkManager::kProtocolVersion);
        for (const Bytes& inner : {StreamBytes(relayedInit), DispatchState(kNetworkStateUpdate, view, 7),
                                   DispatchCall("__RPCRequestViewIDBatch", raknet::BitStream())})
        {
            raknet::BitStream relayed;
            relayed.WriteUInt8(kNetworkRelayedMessage);
            raknet::WriteSystemAddress(relayed, client);
            relayed.WriteBytes(inner.data(), inner.size());
            AppendDispatchRecord(session, kDispatchMessage | kDispatchFromProxy, StreamBytes(relayed));
        }
        WriteSeed("network_dispatch", "written-proxy-session", session);
    }
    {
        // A client told by the facilitator that the punch-through worked.
        Bytes session = {0};
        raknet::BitStream result;
        result.WriteUInt8(raknet::kIdNatPunchthroughSucceeded);
        raknet::SystemAddress target;
        target.FromString("127.0.0.1|50001");
        raknet::WriteSystemAddress(result, target);
        AppendDispatchRecord(session, kDispatchPlugin | kDispatchFromFacilitator, StreamBytes(result));
        AppendDispatchRecord(session, kDispatchNotice | kDispatchFromA, {kNoticeAccepted});
        WriteSeed("network_dispatch", "written-nat-session", session);
    }
}

// Sessions of the kit peer against a bare transport host: an option byte (bit
// 0 the peer accepts, bit 1 it has a password, bits 2-3 the connections it
// admits), then records of a kind byte (0 a packet, 1 the host closes, 2 the
// peer closes, 3 the peer refuses), a 16-bit little-endian length and the
// bytes; each packet a frame byte and its payload as the kit's peers send it.
Bytes KitFramed(uint8_t frame, const Bytes& payload)
{
    return Prefixed({frame}, payload);
}

void KitPeerSeeds()
{
    const Bytes guid = {0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78};
    const Bytes nonce(32, 0xa5);
    Bytes challenge = guid;
    challenge.insert(challenge.end(), nonce.begin(), nonce.end());
    const Bytes proof(32, 0x5a);
    const Bytes seen = {0x80, 0xff, 0xff, 0xfe, 0xc3, 0x50}; // 127.0.0.1:50000, complemented
    raknet::BitStream parameters;
    parameters.WriteUInt32(0x11223345u);
    raknet::BitStream call;
    if (!raknet::WriteRemoteCall(call, "FuzzProcedure", &parameters, nullptr))
    {
        std::fprintf(stderr, "velto_fuzz_seeds: the kit peer's remote call was not written\n");
        ++s_Failures;
        return;
    }
    const Bytes message = {raknet::kIdFirstApplicationMessage, 1, 2, 3};
    {
        // The peer accepts one connection without a password: hello, proof,
        // then a message, a remote call and a plug-in message; the host closes with notice.
        Bytes session = {1 | (1 << 2)};
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameHello, guid));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameProof, proof));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameUser, message));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameRemoteCall, StreamBytes(call)));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFramePlugin, {raknet::kIdNatPunchthroughRequest, 0}));
        AppendDispatchRecord(session, 1 | 4, {});
        WriteSeed("kit_peer", "written-accepting-session", session);
    }
    {
        // The same with a password the proof does not match, and a full peer.
        Bytes session = {1 | 2 | (1 << 2)};
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameHello, guid));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameProof, proof));
        WriteSeed("kit_peer", "written-wrong-proof", session);
        Bytes full = {1};
        AppendDispatchRecord(full, 0, KitFramed(raknet::kFrameHello, guid));
        WriteSeed("kit_peer", "written-full-peer", full);
    }
    {
        // The peer connects: challenge, accept, a message and a remote call,
        // then the accepting side refuses after all; and the peer closes.
        Bytes session = {0};
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameChallenge, challenge));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameAccept, seen));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameUser, message));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameRemoteCall, StreamBytes(call)));
        AppendDispatchRecord(session, 0, KitFramed(raknet::kFrameRefuse, {raknet::kIdConnectionBanned}));
        WriteSeed("kit_peer", "written-connecting-session", session);
        Bytes closed = {2};
        AppendDispatchRecord(closed, 0, KitFramed(raknet::kFrameChallenge, challenge));
        AppendDispatchRecord(closed, 0, KitFramed(raknet::kFrameAccept, seen));
        AppendDispatchRecord(closed, 2 | 4, {});
        AppendDispatchRecord(closed, 3, {raknet::kIdConnectionBanned});
        WriteSeed("kit_peer", "written-connecting-closed", closed);
        Bytes refused = {2};
        AppendDispatchRecord(refused, 0, KitFramed(raknet::kFrameChallenge, challenge));
        AppendDispatchRecord(refused, 0, KitFramed(raknet::kFrameRefuse, {raknet::kIdInvalidPassword}));
        WriteSeed("kit_peer", "written-refused-attempt", refused);
    }
}

// Archived session folders written by the session container itself: a
// header, a group text and events with and without flags; the target gives
// one file's bytes to all three of "e", "s" and "g", so each file is a seed
// of its own, with a few read-buffer sizes.
void AnalyticsArchiveSeeds()
{
    char pattern[] = "/tmp/velto_seed_archive_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr)
    {
        std::fprintf(stderr, "velto_fuzz_seeds: no folder for the session archive\n");
        ++s_Failures;
        return;
    }
    const std::string root = made;
    using VeltoEngine::CloudWebService::SerializedEvent;
    using VeltoEngine::CloudWebService::SessionContainer;
    {
        SessionContainer container;
        container.archiveRoot = core::string(root.c_str());
        container.sessionId = 170000000000001ull;
        container.headerText =
            core::string("{\"type\":\"analytics.session\",\"appid\":\"seed\",\"platform\":\"Linux\"}");
        container.groupText = core::string("{\"group\":\"stage-3\"}");
        container.headerDirty = true;
        container.folderName = SessionContainer::MakeFolderName(container.sessionId, container.headerText);
        const char* events[] = {"{\"name\":\"appStart\",\"t\":1}", "{\"name\":\"levelWon\",\"t\":2,\"level\":3}",
                                "{\"name\":\"purchase\",\"t\":3,\"item\":\"tower\"}"};
        const uint32_t flags[] = {0, 2, 1};
        for (size_t i = 0; i < 3; ++i)
        {
            SerializedEvent* event = SerializedEvent::Create(events[i], std::strlen(events[i]), flags[i], 2, "");
            container.AddEvent(event);
            event->Release();
        }
        if (!container.SaveAll())
        {
            std::fprintf(stderr, "velto_fuzz_seeds: the session container did not save\n");
            ++s_Failures;
        }
        for (const char* name : {"e", "s", "g"})
        {
            const Bytes bytes = ReadFile(root + "/" + container.folderName.c_str() + "/" + name);
            if (bytes.empty())
            {
                std::fprintf(stderr, "velto_fuzz_seeds: the session container wrote no \"%s\"\n", name);
                ++s_Failures;
                continue;
            }
            for (uint8_t buffer : {uint8_t(255), uint8_t(15), uint8_t(0)})
                WriteSeed("analytics_archive",
                          std::string("written-") + name + "-buffer" + std::to_string(int(buffer) + 1),
                          Prefixed({buffer}, bytes));
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

// The REST client's answers as the platform request hands them (its status
// line in front of the header map's own text, and an error text after a NUL),
// and legacy values files as the connect client's header writer makes them.
void AnalyticsTextSeeds()
{
    struct Answer
    {
        const char* name;
        int status;
        std::vector<std::pair<const char*, const char*>> headers;
        const char* error;
    };
    const Answer answers[] = {
        {"created", 201, {{"Content-Type", "application/json"}, {"Location", "/events/7"}}, ""},
        {"not-modified", 304, {{"ETag", "\"a1\""}, {"Cache-Control", "max-age=60"}}, ""},
        {"no-status", 0, {{"Content-Length", "0"}}, ""},
        {"refused", 0, {}, "503 Service Unavailable"},
        {"redirect-then-ok", 302, {{"Location", "https://localhost/config"}, {"Set-Cookie", "a=1"}}, ""},
    };
    for (const Answer& answer : answers)
    {
        HeaderMap map;
        for (const auto& [name, value] : answer.headers)
            map.SetHeader(core::string(name), core::string(value), false);
        std::string text;
        if (answer.status > 0)
            text = "HTTP/1.1 " + std::to_string(answer.status) + "\n";
        text += map.ToText().c_str();
        Bytes bytes = Prefixed({0}, Bytes(text.begin(), text.end()));
        if (answer.error[0] != '\0')
        {
            bytes.push_back(0);
            const Bytes error = Text(answer.error);
            bytes.insert(bytes.end(), error.begin(), error.end());
        }
        WriteSeed("analytics_texts", std::string("answer-") + answer.name, bytes);
    }
    VeltoEngine::Connect::CommonHeader header;
    header.appId = "tovanix";
    header.userId = "3f2a9c1e5b7d4e60a1b2c3d4e5f60718";
    header.sessionId = 1234567890123ULL;
    header.platform = "LinuxPlayer";
    header.platformId = 13;
    header.sdkVersion = "1.0.0";
    WriteSeed("analytics_texts", "values-header", Prefixed({1}, Text(header.ToJson().c_str())));
    header.cloudUserId = "cloud-7";
    header.cloudProjectId = "b5c2";
    header.userId.clear();
    WriteSeed("analytics_texts", "values-empty-userid", Prefixed({1}, Text(header.ToJson().c_str())));
}

// Catalog paths as the handler itself makes them from asset names.
void AssetCatalogSeeds()
{
    AssetCatalogFileSystemHandler handler("res:", "/nonexistent");
    int index = 0;
    for (const char* name : {"x", "icons/launch.png", "/x", "res:", "empty", "icons/../x", "", "missing"})
    {
        const core::string path = handler.ToAbsolutePath(name);
        WriteSeed("asset_catalog_paths", "path" + std::to_string(index++), Text(path.c_str()));
    }
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: velto_fuzz_seeds <folder>\n");
        return 2;
    }
    FuzzInitializeEngine();
    s_Root = argv[1];
    MakeFolder(s_Root);
    for (const char* target :
         {"archive_reader",  "archive_converter", "archive_file_system", "type_tree",        "tolerant_read",
          "binary_read",     "text_parsers",      "block_decoders",      "json_read",        "serialized_file",
          "audio_decoders",  "image_decoders",    "shader_data",         "cache_info",       "animation_clips",
          "muscle_clips",    "mesh_read",         "texture_reads",       "cooked_meshes",    "camera_settings",
          "font_read",       "font_faces",        "line_renderers",      "legacy_particles", "particle_systems",
          "content_sources", "renderer_settings", "audio_objects",       "substance_files",  "gi_files",
          "movie_demuxer"})
        MakeFolder(s_Root + "/" + target);
    for (const char* target :
         {"stored_settings", "preferences", "cached_downloads", "network_packets", "network_dispatch", "kit_peer",
          "analytics_archive", "analytics_texts", "asset_catalog_paths"})
        MakeFolder(s_Root + "/" + target);
    ArchiveSeeds();
    SerializeSeeds();
    TextSeeds();
    CodecSeeds();
    JsonSeeds();
    SerializedFileSeeds();
    AudioSeeds();
    MovieSeeds();
    ImageSeeds();
    ShaderSeeds();
    CacheInfoSeeds();
    AnimationSeeds();
    MuscleClipSeeds();
    MeshSeeds();
    TextureSeeds();
    CookedMeshSeeds();
    CameraSettingsSeeds();
    LineRendererSeeds();
    LegacyParticleSeeds();
    ParticleSystemSeeds();
    ContentSourceSeeds();
    RendererSettingsSeeds();
    GIFileSeeds();
    AudioObjectSeeds();
    AnimatorControllerSeeds();
    AnimatorSeeds();
    FontSeeds();
    StoredSettingsSeeds();
    PreferenceSeeds();
    SubstanceSeeds();
    NetworkPacketSeeds();
    NetworkDispatchSeeds();
    KitPeerSeeds();
    AnalyticsArchiveSeeds();
    AnalyticsTextSeeds();
    AssetCatalogSeeds();
    // The script objects the seeds made, once no frame of them is left.
    FuzzCollectScriptGarbage();
    return s_Failures == 0 ? 0 : 1;
}
