/*
 * Builds a small shader description in memory, has the asset writer store it, and takes the seeds
 * for the parsed form, the platform tables and the program blobs from that one shader. The tag map
 * seed reuses its sub-shader's tags, while the property and material seeds come from values set by
 * hand. The name table and tag registry are set up before any name is interned. A failed asset
 * write is counted and ends the function before it writes a seed.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <string>

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/animation/sorvik/ControllerConstant.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/particles/ParticleSystemBlock.h"
#include "Runtime/platform/InputManager.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/serialize/CurveTransfers.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/SerializedShaderTransfers.h"
#include "Runtime/shaders/VeltoPropertySheetTransfer.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace fuzzseeds
{
// Stored shader data made by the shader-asset writer, one seed per reader of
// the shader_data target (its first byte picks the reader).
void ShaderSeeds()
{
    if (!IsPropertyNameTableCreated())
        InitPropertyNameTable();
    ShaderTagRegistry::Initialize();
    ShaderAssetDescription description;
    description.name = "Velto/Seed";
    // A reference into the description, so everything added through shader below is part of what
    // the asset writer receives.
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
    // The single pass gets two variants: the first has no keywords, the second has FOG_LINEAR
    // alone.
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
    // Swapping needs the width of each field, which the raw bytes do not carry, so the tree built
    // from the same value guides it.
    WriteSeed("shader_data", "parsed-swapped", Prefixed({1}, ToBytes(SwapByTree(tree, parsed))));

    // The platform tables follow the name and the parsed form in the object.
    MemoryCacheReader reader(objectData);
    DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
    transfer.GetCursor().Init(reader, 0, objectData.size());
    core::string name;
    SerializedShader readBack;
    dynamic_array<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;
    // The name and the parsed form are read only to move the cursor past them; neither value is
    // used afterwards.
    TransferField(transfer, "m_Name", name);
    TransferField(transfer, "m_ParsedForm", readBack);
    const uint64_t tablesStart = static_cast<uint64_t>(transfer.GetCursor().GetPosition());
    TransferField(transfer, "platforms", platforms);
    TransferField(transfer, "offsets", offsets);
    TransferField(transfer, "compressedLengths", compressedLengths);
    TransferField(transfer, "decompressedLengths", decompressedLengths);
    TransferField(transfer, "compressedBlob", compressedBlob);
    // Taken right behind the last array, so the two positions bound exactly the five arrays. With
    // a start of 400 and an end of 1000, the seed is the selector byte plus 600 bytes.
    const uint64_t tablesEnd = static_cast<uint64_t>(transfer.GetCursor().GetPosition());
    transfer.GetCursor().Finish();
    WriteSeed("shader_data", "tables",
              Prefixed({5}, Bytes(objectData.begin() + tablesStart, objectData.begin() + tablesEnd)));
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    // Index i is shared by the four tables, so each platform's lengths and offset find its own
    // part of compressedBlob. The seed is named by the platform's value, not by i: a value of 9 at
    // index 0 gives blob-9.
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
    // Each of these three maps gets one entry, so none of them is stored empty. The same sheet is
    // given to the material below.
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
    // The override is set before the material is written, so both material seeds carry it.
    material->SetTagOverride(ShaderTagRegistry::Intern("RenderType"), ShaderTagRegistry::Intern("Opaque"));
    const ByteArray materialBytes = WriteWith([&](DirectBinaryWrite& t) { material->Transfer(t); });
    WriteSeed("shader_data", "material-direct", Prefixed({6}, ToBytes(materialBytes)));
    TypeTree materialTree;
    {
        // The inner scope ends the builder's lifetime before materialTree is used for the swap.
        TypeTreeBuilder builder(materialTree, kTransferNoOptions, nullptr, 0);
        material->Transfer(builder);
    }
    WriteSeed("shader_data", "material-swapped", Prefixed({7}, ToBytes(SwapByTree(materialTree, materialBytes))));
    DestroyObject(material);
}
} // namespace fuzzseeds
