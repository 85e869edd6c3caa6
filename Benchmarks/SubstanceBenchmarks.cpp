// Procedural materials on a counting device (its call log off):
// - SubstanceSystem::Update applying 40 results of 256 x 256 RGBA (one per
//   material: the per-update limit), from posting them to their textures'
//   uploads, against 40 plain uploads of the same bytes, each copied into
//   its own block first as the worker's results are;
// - a generation job of two 256 x 256 outputs served from the disk cache
//   against the same job computed by the kit.
// Each case checks what it produced. Ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/services/DiskCache.h"
#include "Runtime/substance/ProceduralMaterial.h"
#include "Runtime/substance/ProceduralTexture.h"
#include "Runtime/substance/SubstanceCache.h"
#include "Runtime/substance/SubstanceSystem.h"

namespace
{
constexpr int32_t kBenchSize = 256;
constexpr int32_t kBenchMaterials = 40;
// The cast widens the first factor, so the product is made in size_t. One RGBA image is 256 x 256
// x 4 = 262144 bytes, and posted results and plain uploads both use this size.
constexpr size_t kBenchBytes = size_t(kBenchSize) * kBenchSize * 4;

const TestClassRegistration s_SubstanceBenchClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
        Material::RegisterClass();
        RegisterProceduralMaterialClasses();
    });

// Counts uploads on their way through and forwards them unchanged to the recording device. The
// counters are never reset, so a benchmark notes `uploads` before its loop and checks the
// difference afterwards.
class CountingDevice final : public RecordingGfxDevice
{
public:
    void UploadTexture2D(int32_t textureID, int32_t dimension, const void* data, size_t size, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t flags) override
    {
        ++uploads;
        uploadedBytes += size;
        // The last byte identifies the image that arrived. An empty upload is not read, because
        // size - 1 would wrap to the largest size_t.
        lastByte = size > 0 ? static_cast<const uint8_t*>(data)[size - 1] : 0;
        RecordingGfxDevice::UploadTexture2D(textureID, dimension, data, size, width, height, format, mipCount, flags);
    }
    uint64_t uploads = 0;
    uint64_t uploadedBytes = 0;
    uint8_t lastByte = 0;
};

CountingDevice* s_Device = nullptr;
SubstanceSystem* s_System = nullptr;
// Made without a package, so each holds exactly one texture, and m_Textures[0] is the target of
// its posted result.
std::vector<ProceduralMaterial*> s_Materials;
std::vector<uint8_t> s_Pixels(kBenchBytes);
std::string s_CacheRoot;

// Stops the program in release builds too, where an assert would compile to nothing. Calls inside
// a benchmark loop are part of the measured time.
void BenchRequire(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "SubstanceBenchmarks: %s\n", what);
        std::abort();
    }
}

// Gives back an object that is produced and reset but not loaded. BenchMaterial calls OnLoaded
// itself after it has filled the fields.
template <typename T>
T* BenchProduce()
{
    T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    object->Reset();
    return object;
}

// The identifier must match an input number of the package that RunBenchJob writes (1 and 2), and
// the altered textures are the two output UIDs, 10 and 11.
SubstanceInput BenchInput(const char* name, int32_t internalType, uint32_t index, uint32_t identifier)
{
    SubstanceInput input;
    input.name = name;
    input.internalType = input.type = internalType;
    input.internalIndex = index;
    input.internalIdentifier = identifier;
    input.alteredTexturesUID = {10, 11};
    return input;
}

// A linked material of two RAW outputs of 256 x 256 over the package.
ProceduralMaterial* BenchMaterial(SubstanceArchive* archive, int32_t behavior, uint8_t hashByte)
{
    ProceduralMaterial* material = BenchProduce<ProceduralMaterial>();
    material->SetName("Bench");
    // Without an archive the reference is built from instance ID 0.
    material->m_SubstancePackage = PPtr<SubstanceArchive>(archive != nullptr ? archive->GetInstanceID() : 0);
    for (uint32_t uid : {10u, 11u})
    {
        ProceduralTexture* texture = BenchProduce<ProceduralTexture>();
        texture->Output().storedUID = uid;
        texture->Output().format = 1;
        texture->Output().mipmaps = 1;
        texture->OnLoaded(0);
        // The link runs both ways by instance ID: the texture names its material here, and the
        // material lists the texture on the next line.
        texture->m_SubstanceMaterial = PPtr<ProceduralMaterial>(material->GetInstanceID());
        material->m_Textures.push_back(PPtr<ProceduralTexture>(texture->GetInstanceID()));
        // A material without a package stops after the texture with UID 10, which keeps the result
        // benchmark at one upload per material.
        if (archive == nullptr)
            break;
    }
    ProceduralMaterialData& data = material->Data();
    data.prototypeName = "Bench";
    data.loadingBehavior = behavior;
    // The bytes not listed are zero. The first byte tells the cases apart: 0 for the 40 plain
    // materials, 1 for the cached job and 2 for the computed one, so the two jobs do not share a
    // hash.
    uint8_t hash[16] = {hashByte, 42};
    std::memcpy(&data.hash, hash, 16);
    data.inputs.push_back(BenchInput("$time", 0, 0, 1));
    data.inputs.push_back(BenchInput("$outputsize", 8, 1, 2));
    data.inputs.back().value.scalar[0] = data.inputs.back().value.scalar[1] = 8; // 256 x 256
    // Loading comes last, when the textures, the hash and both inputs are in place.
    material->OnLoaded(0);
    return material;
}

// The order matters: thread identity and allocators first, then the object model, the device and
// the disk cache, and only then the substance system and the materials that use them.
void BenchPrepare()
{
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    EnsureObjectModelForTests();
    RunRuntimeInitCallbacks();
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 4096;
    for (bool& supported : caps.textureFormatSupported)
        supported = true;
    s_Device = new CountingDevice();
    s_Device->m_LogCalls = false;
    SetCurrentGfxDevice(s_Device);
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/velto-substance-bench-XXXXXX";
    BenchRequire(::mkdtemp(pattern) != nullptr, "no temporary folder");
    s_CacheRoot = pattern;
    ::mkdir((s_CacheRoot + "/Library").c_str(), 0700);
    RecreateDiskCache(core::string((s_CacheRoot + "/Library").c_str()))->GetCurrentFolder()->WaitForIndex();
    s_System = CreateSubstanceSystem();
    // Materials without a package: nothing is queued for them, results are
    // posted by hand.
    for (int32_t i = 0; i < kBenchMaterials; ++i)
        s_Materials.push_back(BenchMaterial(nullptr, 0, 0));
    s_System->WaitForCompletion();
    // The pattern's last byte is 243: index 262143 times 13, cut to eight bits. The benchmarks
    // compare the device's last byte with it.
    for (size_t i = 0; i < s_Pixels.size(); ++i)
        s_Pixels[i] = static_cast<uint8_t>(i * 13);
}

void BM_SubstanceUpdateApplies40Results(benchmark::State& state)
{
    // The library may call this function several times with growing iteration counts while the
    // device's counter runs on, hence the difference.
    const uint64_t before = s_Device->uploads;
    for (auto _ : state)
    {
        for (ProceduralMaterial* material : s_Materials)
        {
            SubstanceCommand result;
            result.type = kSubstanceResult;
            result.materialID = material->GetInstanceID();
            result.textureID = material->m_Textures[0].GetInstanceID();
            // Each result carries its own block. It is not freed in this function, as the pixels
            // go with the posted command.
            result.result.pixels = OnMalloc(kBenchBytes, 16);
            std::memcpy(result.result.pixels, s_Pixels.data(), kBenchBytes);
            result.result.width = result.result.height = kBenchSize;
            result.result.mipCount = 1;
            s_System->PostToMain(result, true);
        }
        s_System->Update(0);
        // Forty results are just what one update may apply. With 41 materials one would stay
        // queued and this check would abort.
        BenchRequire(s_System->OutstandingResultCount() == 0, "results left over");
    }
    s_System->WaitForCompletion();
    // After 1000 iterations, for example, the counter must have grown by exactly 40000.
    BenchRequire(s_Device->uploads - before == uint64_t(kBenchMaterials) * state.iterations(), "uploads missing");
    BenchRequire(s_Device->lastByte == s_Pixels.back(), "the uploaded bytes differ");
    state.SetItemsProcessed(state.iterations() * kBenchMaterials);
}
BENCHMARK(BM_SubstanceUpdateApplies40Results);

void BM_PlainUploadsOf40Images(benchmark::State& state)
{
    const uint64_t before = s_Device->uploads;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kBenchMaterials; ++i)
        {
            // Allocation, copy and free are inside the timed loop, so that the baseline pays for a
            // block per image as the posted results do.
            void* copy = OnMalloc(kBenchBytes, 16);
            std::memcpy(copy, s_Pixels.data(), kBenchBytes);
            s_Device->UploadTexture2D(1000 + i, 2, copy, kBenchBytes, kBenchSize, kBenchSize, 4, 1, 0);
            FreeSubstanceMemory(copy);
        }
    }
    BenchRequire(s_Device->uploads - before == uint64_t(kBenchMaterials) * state.iterations(), "uploads missing");
    BenchRequire(s_Device->lastByte == s_Pixels.back(), "the uploaded bytes differ");
    state.SetItemsProcessed(state.iterations() * kBenchMaterials);
}
BENCHMARK(BM_PlainUploadsOf40Images);

// The job of a linked material, run on this thread as the worker runs it.
void RunBenchJob(benchmark::State& state, int32_t behavior, uint8_t hashByte)
{
    SubstanceArchive* archive = BenchProduce<SubstanceArchive>();
    // The numbers here have to agree with BenchMaterial: inputs 1 and 2 are the identifiers of its
    // two inputs, and outputs 10 and 11 are the stored UIDs of its textures.
    archive->SetPackageBytes(
        ptxWritePackage({{1, kProcTexInputFloat1, {0, 0, 0, 0}}, {2, kProcTexInputInteger2, {8, 8, 0, 0}}},
                        {{10, 0xFF102030u}, {11, 0x80405060u}}));
    ProceduralMaterial* material = BenchMaterial(archive, behavior, hashByte);
    s_System->WaitForCompletion(); // linked, generated once (and cached for behaviour 4)
    BenchRequire(material->Data().linked != nullptr, "not linked");
    SubstanceJob* job = NewSubstanceJob(material->Data());
    // Read after the first generation, so that outputs computed while linking are not counted
    // against the loop.
    const uint32_t computedBefore = ptxHandleComputedOutputCount(job->linked->renderHandle);
    size_t results = 0;
    for (auto _ : state)
    {
        // Set again before each run, so both outputs are requested whatever state the previous run
        // left the flags in.
        job->flags |= kSubstanceGenerateAll;
        // This is the system's own map, taken by reference. The wait above has let queued work
        // finish before this thread uses it.
        std::map<int32_t, SubstanceTextureResult>& out = s_System->JobResults();
        BenchRequire(RunJob(*s_System, *job, out), "the job sent nothing");
        results = out.size();
        BenchRequire(results == 2 && out.begin()->second.width == kBenchSize, "wrong results");
        // The pixel blocks are freed by hand before the map is cleared, since their addresses are
        // known only from its entries.
        for (auto& entry : out)
            FreeSubstanceMemory(entry.second.pixels);
        out.clear();
    }
    const uint32_t computed = ptxHandleComputedOutputCount(job->linked->renderHandle) - computedBefore;
    // Proves which path was measured: with behaviour 4 the kit must compute nothing, otherwise two
    // outputs per iteration, so 100 iterations give 200.
    BenchRequire(behavior == 4 ? computed == 0 : computed == 2 * state.iterations(), "computed the wrong outputs");
    DestroySubstanceJob(job);
    // The textures go first because the list that names them belongs to the material. The archive
    // goes last, and the wait below settles the system before another run.
    for (PPtr<ProceduralTexture>& texture : material->m_Textures)
        DestroyObject(texture);
    DestroyObject(material);
    DestroyObject(archive);
    s_System->WaitForCompletion();
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_SubstanceJobServedFromTheCache(benchmark::State& state)
{
    RunBenchJob(state, 4, 1);
}
BENCHMARK(BM_SubstanceJobServedFromTheCache);

void BM_SubstanceJobComputed(benchmark::State& state)
{
    RunBenchJob(state, 1, 2);
}
BENCHMARK(BM_SubstanceJobComputed);
} // namespace

int main(int argc, char** argv)
{
    // The pairs are matched by text, so renaming a benchmark function means changing its name here
    // as well.
    const int result = RunBenchmarksWithRatios(argc, argv,
                                               {{"BM_SubstanceUpdateApplies40Results", "BM_PlainUploadsOf40Images"},
                                                {"BM_SubstanceJobServedFromTheCache", "BM_SubstanceJobComputed"}},
                                               &BenchPrepare);
    // The system is shut down before the disk cache, and the folder is removed only when both are
    // gone.
    DestroySubstanceSystem();
    DestroyDiskCache();
    std::system(("rm -rf '" + s_CacheRoot + "'").c_str());
    return result;
}
