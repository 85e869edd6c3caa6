// Also: a variant-cache hit against XXH32 of the keyword set, the
// render-state key of eight properties against XXH32 of eight floats, and
// Material::ApplyPass against memcpy of the material's sheet.
// A shader made by the shader-asset writer with 64 keyword variants (128
// entries per platform): its stored fields read, the running platform's block
// selected and LZ4-decompressed, and every blob entry read into a record,
// against bare LZ4_decompress_safe of the same block. Tag interning of texts
// that are already present, in mixed letter case, against a std::map keyed by
// std::string with a case-folding comparator.
#include <benchmark/benchmark.h>

#include <lz4.h>
#include <xxhash.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/files/archive/Compression.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/shaders/GpuProgramBlob.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/shaders/RuntimeRenderState.h"
#include "Runtime/shaders/SerializedShaderTransfers.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/shaders/ShaderProgram.h"
#include "Runtime/shaders/ShaderTags.h"
#include "Tools/shaderwriter/ShaderAssetWriter.h"

namespace
{
// The file-scope pointers and values below are filled once by the four Prepare functions that main
// passes to RunEngineBenchmarks, and the benchmarks use them without building anything of their
// own beyond local buffers and a map. What is made with new for them stays alive until the process
// ends, so a benchmark may run repeatedly and in any order once the setup is done.
dynamic_array<uint8_t>* s_ShaderBenchData = nullptr;
// A copy of the first platform's compressed bytes; the size after it is that block's decompressed
// length, which becomes the capacity of the output buffer in BM_Lz4DecompressShaderBlock.
std::vector<uint8_t> s_ShaderBenchBlock;
uint32_t s_ShaderBenchBlockSize = 0;

// Both stages share one string, and the VERTEX or FRAGMENT define picks the half to compile. All
// 64 keyword variants of the pass use this same source.
const char* const kShaderBenchGlsl =
    "#ifdef VERTEX\nattribute vec4 _glesVertex;\nattribute vec3 _glesNormal;\nattribute vec4 _glesMultiTexCoord0;\n"
    "uniform mat4 velto_MatrixVP;\nuniform mat4 velto_ObjectToWorld;\nuniform vec4 _MainTex_ST;\n"
    "void main() { gl_Position = velto_MatrixVP * (velto_ObjectToWorld * _glesVertex); }\n#endif\n"
    "#ifdef FRAGMENT\nuniform sampler2D _MainTex;\nuniform sampler2D _BumpMap;\nuniform lowp vec4 _Color;\n"
    "uniform float _Cutoff;\nvoid main() { gl_FragColor = texture2D(_MainTex, vec2(0.0)) * _Color; }\n#endif\n";

// Builds a description with one subshader and one pass, lets WriteShaderAsset turn it into bytes,
// then reads those bytes back only to cut out the block for the bare LZ4 case.
void PrepareShaderBenchmarks()
{
    // Both tables are set up before anything else: the Intern calls a few lines down go to the tag
    // registry, and PrepareStateKeyBenchmark and PrepareMaterialBenchmark later construct
    // FastPropertyName values.
    InitPropertyNameTable();
    ShaderTagRegistry::Initialize();
    ShaderAssetDescription description;
    description.name = "Velto/Bench";
    SerializedPass& pass = description.shader.m_SubShaders.emplace_back().m_Passes.emplace_back();
    pass.m_State.m_Tags.tags[ShaderTagRegistry::Intern("LIGHTMODE")] = ShaderTagRegistry::Intern("ForwardBase");
    ShaderAssetPassSource source;
    source.glsl = kShaderBenchGlsl;
    const char* const keywords[6] = {"FOG_LINEAR",  "DIRECTIONAL", "SHADOWS_SCREEN",
                                     "LIGHTMAP_ON", "_EMISSION",   "TOWER_GLOW"};
    // Each bit of mask switches one of the six keywords, so 0 to 63 covers every combination once.
    // Mask 5 (binary 000101) yields FOG_LINEAR and SHADOWS_SCREEN, and mask 0 yields the variant
    // without keywords. A seventh keyword would need both loop limits and the array size changed.
    for (uint32_t mask = 0; mask < 64; ++mask)
    {
        std::vector<core::string>& variant = source.variants.emplace_back();
        for (int bit = 0; bit < 6; ++bit)
        {
            if ((mask >> bit) & 1u)
                variant.push_back(core::string(keywords[bit]));
        }
    }
    description.passes.push_back(source);
    s_ShaderBenchData = new dynamic_array<uint8_t>();
    WriteShaderAsset(description, *s_ShaderBenchData);

    // The first platform's block, for the bare decompression.
    MemoryCacheReader reader(*s_ShaderBenchData);
    DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
    // The cursor covers the whole asset from byte 0. The fields are then read in the same order as
    // in BM_ReadWriterShader, so a change to the stored layout has to be made in both places.
    transfer.GetCursor().Init(reader, 0, s_ShaderBenchData->size());
    core::string name;
    SerializedShader parsed;
    dynamic_array<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;
    TransferField(transfer, "m_Name", name);
    TransferField(transfer, "m_ParsedForm", parsed);
    TransferField(transfer, "platforms", platforms);
    TransferField(transfer, "offsets", offsets);
    TransferField(transfer, "compressedLengths", compressedLengths);
    TransferField(transfer, "decompressedLengths", decompressedLengths);
    TransferField(transfer, "compressedBlob", compressedBlob);
    transfer.GetCursor().Finish();
    // The slice is half-open: an offset of 0 and a compressed length of 500 would copy bytes 0 to
    // 499. It has to be a copy because compressedBlob is a local that dies with this function.
    s_ShaderBenchBlock.assign(compressedBlob.begin() + offsets[0],
                              compressedBlob.begin() + offsets[0] + compressedLengths[0]);
    s_ShaderBenchBlockSize = decompressedLengths[0];
}

// The reading a Shader's transfer does, field by field, then every entry.
void BM_ReadWriterShader(benchmark::State& state)
{
    // Made once outside the loop, so its creation is not timed; the matching DestroyDecompressor
    // passes the same memory label.
    IDecompressor* decompressor = CreateDecompressor(kCompressionLz4HC, kMemTempAlloc);
    for (auto _ : state)
    {
        // The reader, the transfer and every destination are built anew in each iteration. Their
        // allocations and destruction are therefore part of the measured time, and no iteration
        // profits from capacity left by the one before.
        MemoryCacheReader reader(*s_ShaderBenchData);
        DirectBinaryRead transfer(kTransferNoOptions, kMemDefault);
        transfer.GetCursor().Init(reader, 0, s_ShaderBenchData->size());
        core::string name;
        SerializedShader parsed;
        dynamic_array<uint32_t> platforms, offsets, compressedLengths, decompressedLengths;
        dynamic_array<uint8_t> compressedBlob;
        TransferField(transfer, "m_Name", name);
        TransferField(transfer, "m_ParsedForm", parsed);
        TransferField(transfer, "platforms", platforms);
        TransferField(transfer, "offsets", offsets);
        TransferField(transfer, "compressedLengths", compressedLengths);
        TransferField(transfer, "decompressedLengths", decompressedLengths);
        TransferField(transfer, "compressedBlob", compressedBlob);
        transfer.GetCursor().Finish();
        // The position found in platforms also indexes offsets, compressedLengths and
        // decompressedLengths, which are parallel arrays with one element per platform.
        const uint32_t i = FindShaderPlatformIndex(platforms, ShaderRendererKind::OpenGLES3x);
        dynamic_array<uint8_t> blob(kMemDynamicArray);
        DecompressShaderPlatformBlob(*decompressor, compressedBlob, blob, decompressedLengths[i], compressedLengths[i],
                                     offsets[i], "Velto/Bench");
        // No entry count is kept here: the loop ends at the first index FindGpuProgramBlobEntry
        // rejects. With 128 entries, indices 0 to 127 are read and 128 breaks out.
        for (uint32_t entry = 0;; ++entry)
        {
            const uint8_t* begin = nullptr;
            const uint8_t* end = nullptr;
            if (!FindGpuProgramBlobEntry(blob.begin(), blob.size(), entry, begin, end))
                break;
            benchmark::DoNotOptimize(ReadGpuProgramBlobEntry(begin, end));
        }
    }
    DestroyDecompressor(decompressor, kMemTempAlloc);
}
BENCHMARK(BM_ReadWriterShader);

void BM_Lz4DecompressShaderBlock(benchmark::State& state)
{
    // Sized once, before timing, to the exact decompressed length. LZ4_decompress_safe takes it as
    // the capacity and does not write beyond it.
    std::vector<char> out(s_ShaderBenchBlockSize);
    for (auto _ : state)
    {
        // LZ4 returns the number of bytes written, or a negative value for malformed input.
        // Passing the result to DoNotOptimize keeps the call from being dropped.
        const int produced =
            LZ4_decompress_safe(reinterpret_cast<const char*>(s_ShaderBenchBlock.data()), out.data(),
                                static_cast<int>(s_ShaderBenchBlock.size()), static_cast<int>(out.size()));
        benchmark::DoNotOptimize(produced);
    }
}
BENCHMARK(BM_Lz4DecompressShaderBlock);

// Both tag benchmarks walk this list, and the literal 10 in their SetItemsProcessed calls is its
// length, so adding or removing a text means changing those too.
const char* const kShaderBenchTags[] = {"lightmode", "ForwardBase",  "QUEUE",       "renderType",      "Opaque",
                                        "vertex",    "SHADOWCASTER", "Transparent", "IgnoreProjector", "true"};

void BM_TagInternHit(benchmark::State& state)
{
    // An untimed pass first makes sure every text is registered, so the timed loop measures
    // lookups and no insertions.
    for (const char* text : kShaderBenchTags)
        ShaderTagRegistry::Intern(text);
    for (auto _ : state)
    {
        for (const char* text : kShaderBenchTags)
            benchmark::DoNotOptimize(ShaderTagRegistry::Intern(text));
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_TagInternHit);

// Orders strings by their lower-case characters, and by length when one is a prefix of the other.
// "Opaque" and "opaque" are each not less than the other, so the map treats them as one key, while
// "tag1" sorts before "TAG10".
struct ShaderBenchCaseLess
{
    bool operator()(const std::string& a, const std::string& b) const
    {
        const size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i)
        {
            // The cast matters where char is signed: std::tolower is undefined for negative values
            // other than EOF.
            const int x = std::tolower(static_cast<unsigned char>(a[i]));
            const int y = std::tolower(static_cast<unsigned char>(b[i]));
            if (x != y)
                return x < y;
        }
        return a.size() < b.size();
    }
};

void BM_CaseFoldingMapHit(benchmark::State& state)
{
    std::map<std::string, int, ShaderBenchCaseLess> map;
    // As many texts as the registry holds after start-up.
    for (int i = 0; i < 27; ++i)
        map.emplace("tag" + std::to_string(i), i);
    // Numbering goes on after the 27 filler keys. The ten texts differ from each other and from
    // the fillers even with case folded, so the map ends up with 37 entries.
    int next = 27;
    for (const char* text : kShaderBenchTags)
        map.emplace(text, next++);
    for (auto _ : state)
    {
        // The comparator is not transparent, so find first builds a std::string from the C string;
        // that construction is part of each measured lookup.
        for (const char* text : kShaderBenchTags)
            benchmark::DoNotOptimize(map.find(text));
    }
    state.SetItemsProcessed(state.iterations() * 10);
}
BENCHMARK(BM_CaseFoldingMapHit);

// Variant selection that hits the cache: one program of eight variants asked
// for the same keyword set, against bare XXH32 of the set's 32 bytes (the
// cache's own hash), on the null device.
ShaderLab::Program* s_ShaderBenchProgram = nullptr;
KeywordBitSet s_ShaderBenchRequest;

void PrepareVariantBenchmark()
{
    // Variant i carries only keyword i, for i from 0 to 7. The request below sets 3, which one
    // variant has, and 40, which none of them has.
    s_ShaderBenchProgram = new ShaderLab::Program(8, 2);
    for (int32_t i = 0; i < 8; ++i)
    {
        KeywordBitSet set;
        set.Set(i);
        s_ShaderBenchProgram->AddSubProgram(
            new ShaderLab::SubProgram("Bench", 4, reinterpret_cast<const uint8_t*>("x"), 1, nullptr, set));
    }
    s_ShaderBenchRequest.Set(3);
    s_ShaderBenchRequest.Set(40);
}

void BM_VariantCacheHit(benchmark::State& state)
{
    // The request stays the same for every call, which is what lets the cache answer. Nothing
    // warms it beforehand, so the first FindVariant of the process runs inside the loop.
    KeywordBitSet unsupported;
    int32_t status = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(s_ShaderBenchProgram->FindVariant(s_ShaderBenchRequest, unsupported, status));
}
BENCHMARK(BM_VariantCacheHit);

void BM_XxHashKeywordSet(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Letting the address escape makes the compiler assume the words may have changed;
        // otherwise it could hash them once and reuse the result.
        benchmark::DoNotOptimize(&s_ShaderBenchRequest);
        benchmark::DoNotOptimize(XXH32(s_ShaderBenchRequest.words, 32, kShaderHashSeed));
    }
}
BENCHMARK(BM_XxHashKeywordSet);

// The render-state key of eight float properties found in a material sheet,
// against XXH32 of the same eight floats.
ShaderPropertySheet* s_ShaderBenchSheet = nullptr;
std::vector<FastPropertyName> s_ShaderBenchNames;

// Stores _State0 to _State7 with the values 0 to 7, the same eight floats BM_XxHashEightFloats
// hashes, so the two cases cover equal data. It needs the property name table that
// PrepareShaderBenchmarks sets up.
void PrepareStateKeyBenchmark()
{
    s_ShaderBenchSheet = new ShaderPropertySheet();
    for (int32_t i = 0; i < 8; ++i)
    {
        const FastPropertyName name(("_State" + std::to_string(i)).c_str());
        s_ShaderBenchSheet->SetFloat(name, 0, static_cast<float>(i));
        s_ShaderBenchNames.push_back(name);
    }
}

void BM_ComputeStateKey(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeStateKey(s_ShaderBenchNames, s_ShaderBenchSheet, nullptr));
}
BENCHMARK(BM_ComputeStateKey);

void BM_XxHashEightFloats(benchmark::State& state)
{
    float values[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    for (auto _ : state)
    {
        // Without this the array would be a known constant, and the hash could be computed at
        // compile time or moved out of the loop.
        benchmark::DoNotOptimize(values);
        benchmark::DoNotOptimize(XXH32(values, sizeof(values), kShaderHashSeed));
    }
}
BENCHMARK(BM_XxHashEightFloats);

// Material::ApplyPass of a built material with a colour, a float and a
// texture on the recording device (call log off): variant selection hits the
// cache, the state set is found, the parameter values are written and handed
// to the device. Against memcpy of the material sheet's bytes.
class ShaderBenchDevice final : public RecordingGfxDevice
{
public:
    ShaderBenchDevice()
    {
        SetRenderer(kGfxRendererOpenGLES3x);
        m_LogCalls = false;
    }
    // Compiles nothing and ignores the source, which is why the variants can get by with a single
    // byte of code. It reports a fixed set of parameters whose names match the properties declared
    // in PrepareMaterialBenchmark.
    GpuProgram* CreateGpuProgram(int32_t type, const char* source, GpuProgramCreateOutput* output) override
    {
        (void)source;
        auto* program = new GpuProgram();
        program->m_ProgramKind = type;
        // A caller may pass no output, or an output without a parameter table; it then gets a
        // program with no parameters reported.
        if (output != nullptr && output->parameters != nullptr)
        {
            output->parameters->AddValueParameter("_Color", 0, 0, 0, 4, -1, nullptr);
            output->parameters->AddValueParameter("_Cutoff", 1, 0, 0, 1, -1, nullptr);
            output->parameters->AddTextureParameter("_MainTex", 0, 0, 2);
            output->parameters->FinishParameters();
        }
        return program;
    }
};

// A static object, so the registration is in place before main starts and
// EnsureObjectModelForTests is called.
const TestClassRegistration s_ShaderBenchClasses(
    []
    {
        Shader::RegisterClass();
        Material::RegisterClass();
    });
ShaderBenchDevice* s_ShaderBenchDevice = nullptr;
Material* s_ShaderBenchMaterial = nullptr;

// The order matters: object model, capabilities, device and apply context come first, then the
// shader, then the material that refers to it.
void PrepareMaterialBenchmark()
{
    EnsureObjectModelForTests();
    GraphicsCaps& caps = GetGraphicsCaps();
    // The same number as m_GpuProgramType in the variants below, so the one program kind listed as
    // supported is the kind they carry.
    caps.gles.programKinds[0] = 4;
    caps.gles.programKindCount = 1;
    caps.maxTextureUnits = 16;
    caps.separateAlphaBlendSupported = true;
    s_ShaderBenchDevice = new ShaderBenchDevice();
    // Made current before the shader is parsed and the pass first applied, so programs created by
    // either step come from ShaderBenchDevice.
    SetCurrentGfxDevice(s_ShaderBenchDevice);
    CreateGlobalPassApplyContext();

    SerializedShader form;
    form.m_Name = "Velto/BenchMaterial";
    SerializedPass& pass = form.m_SubShaders.emplace_back().m_Passes.emplace_back();
    // One bit per stage. The loop below gives exactly these two stages a variant, so mask and loop
    // must name the same stages.
    pass.m_ProgramMask = (1u << kShaderStageVertex) | (1u << kShaderStageFragment);
    for (int32_t stage : {int32_t(kShaderStageVertex), int32_t(kShaderStageFragment)})
    {
        SerializedSubProgram& variant = pass.m_Programs[stage].m_SubPrograms.emplace_back();
        variant.m_GpuProgramType = 4;
        variant.m_ProgramCode.Resize(1);
        variant.m_ProgramCode[0] = 'x';
    }
    const char* const names[3] = {"_Color", "_Cutoff", "_MainTex"};
    const int32_t types[3] = {kSerializedPropertyColor, kSerializedPropertyFloat, kSerializedPropertyTexture};
    for (int32_t i = 0; i < 3; ++i)
    {
        SerializedProperty& property = form.m_PropInfo.m_Props.emplace_back();
        property.m_Name = names[i];
        property.m_Type = types[i];
        // Only components 0 and 3 are set, for all three properties; components 1 and 2 keep their
        // initial value.
        property.m_DefValue[0] = property.m_DefValue[3] = 1.0f;
        property.m_DefTexture.m_TexDim = 2;
    }
    auto* shader =
        static_cast<Shader*>(Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    *shader->GetParsedForm() = form;
    // EnsureParsed runs after the form has been assigned and the default runtime dropped, and the
    // material is created only once the shader is ready.
    shader->SetBaked(true);
    shader->ForgetDefaultRuntime();
    shader->EnsureParsed();
    s_ShaderBenchMaterial = Material::CreateWithShader(shader, 0);
    s_ShaderBenchMaterial->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    // One untimed application, so that the timed calls find the variant and the state set already
    // there.
    s_ShaderBenchMaterial->ApplyPass(0, *GetGlobalPassApplyContext());
}

void BM_MaterialApplyPass(benchmark::State& state)
{
    PassApplyContext& context = *GetGlobalPassApplyContext();
    for (auto _ : state)
        benchmark::DoNotOptimize(s_ShaderBenchMaterial->ApplyPass(0, context));
}
BENCHMARK(BM_MaterialApplyPass);

void BM_MemcpyMaterialSheet(benchmark::State& state)
{
    // The very sheet of the material that BM_MaterialApplyPass applies, so the copy size follows
    // the properties declared for it.
    const ShaderPropertySheet& sheet = *s_ShaderBenchMaterial->PeekSharedData()->properties;
    std::vector<uint8_t> copy(sheet.DataSize());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), sheet.Data(), sheet.DataSize());
        // Exposing the pointer and then clobbering memory makes the copied bytes count as read;
        // without the pair the memcpy could be removed.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyMaterialSheet);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv,
                               []
                               {
                                   // Goes first because the later steps rely on the name table it
                                   // creates. The benchmarks dereference the prepared pointers
                                   // without a null check, so each of these calls is needed.
                                   PrepareShaderBenchmarks();
                                   PrepareVariantBenchmark();
                                   PrepareStateKeyBenchmark();
                                   PrepareMaterialBenchmark();
                               });
}
