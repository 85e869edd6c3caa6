// The procedural-material readers of outside data. The first byte picks one:
//   0: a cache file (the next byte picks the output's engine format),
//   1: a package, pushed into the linker, linked, made a render handle and
//      computed,
//   2: linked data, made a render handle and computed.
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/proctex/ProcTexKit.h"
#include "Runtime/substance/SubstanceCache.h"
#include "Runtime/substance/SubstanceSystem.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void ReleaseOutput(ProcTexHandle*, void*, uint32_t, const SubstanceTextureResult& result)
{
    FreeSubstanceMemory(result.pixels);
}

void Compute(const uint8_t* data, size_t size)
{
    ProcTexCallbacks callbacks;
    callbacks.allocate = &OnMalloc;
    callbacks.release = &FreeSubstanceMemory;
    callbacks.outputComputed = &ReleaseOutput;
    ProcTexContext* context = nullptr;
    if (ptxContextCreate(&context, callbacks) != 0)
        return;
    std::vector<uint64_t> aligned((size + 7) / 8 + 1);
    std::memcpy(aligned.data(), data, size);
    ProcTexHandle* handle = nullptr;
    if (substanceHandleInit(context, aligned.data(), size, nullptr, &handle) == 0)
    {
        std::vector<uint32_t> uids;
        ProcTexInputDesc desc;
        for (uint32_t index = 0; index < 64 && ptxHandleGetInputDesc(handle, index, &desc) == 0; ++index)
        {
            // Output sizes stay small: every integer-2 input pushes 3, 3.
            const int32_t value[4] = {3, 3, 0, 0};
            if (desc.type != kProcTexInputImage)
                ptxHandlePushInput(handle, 0, index, desc.type, value);
        }
        for (uint32_t uid = 0; uid < 64; ++uid)
            if (ptxHandlePushOutputs(handle, kProcTexOutputsList, &uid, 1) == 0)
                uids.push_back(uid);
        ptxHandleStart(handle, 0);
        ptxHandleRelease(handle);
    }
    ptxContextRelease(context);
}

void LinkPackage(const uint8_t* data, size_t size)
{
    ProcTexLinkerContext* context = nullptr;
    ProcTexLinkerHandle* linker = nullptr;
    if (ptxLinkerContextCreate(&context, kProcTexFormatVersion, kProcTexTarget) != 0)
        return;
    if (ptxLinkerHandleCreate(context, &linker) == 0)
    {
        if (substanceLinkerHandlePushAssemblyMemory(linker, data, size) == 0)
        {
            for (uint32_t uid = 0; uid < 64; ++uid)
                substanceLinkerHandleSelectOutputs(linker, kProcTexSelectOne, uid);
            const void* linked = nullptr;
            size_t linkedSize = 0;
            if (substanceLinkerHandleLink(linker, &linked, &linkedSize) == 0)
                Compute(static_cast<const uint8_t*>(linked), linkedSize);
        }
        ptxLinkerHandleRelease(linker);
    }
    ptxLinkerContextRelease(context);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    if (size < 2)
        return 0;
    switch (data[0])
    {
    case 0:
    {
        static const int32_t kFormats[] = {4, 10, 12, 33, 34};
        SubstanceTextureResult result;
        if (DecodeSubstanceCacheFile(data + 2, size - 2, kFormats[data[1] % 5], result))
            FreeSubstanceMemory(result.pixels);
        break;
    }
    case 1:
        LinkPackage(data + 1, size - 1);
        break;
    case 2:
        Compute(data + 1, size - 1);
        break;
    default:
        break;
    }
    return 0;
}
