/*
 * Runs each test against a live substance system whose graphics calls land in a recording device.
 * SetUp creates the system, and the factory helpers produce a package archive, textures and a
 * material linked to both, then call OnLoaded as a load would. PostResult hands the system a
 * finished result directly, without any generation. Produced objects are remembered by instance
 * ID, so TearDown can destroy them before the system and the device go, then compare the live
 * block count with the one taken at the start.
 */
#pragma once
// The procedural-material test world: the classes registered, the system
// created over a recording device, and helpers that build a package asset,
// its textures and a material over them as a loaded file would.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/proctex/ProcTexKit.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/substance/ProceduralMaterial.h"
#include "Runtime/substance/ProceduralTexture.h"
#include "Runtime/substance/SubstanceSystem.h"

// Package: input 1 "$time" (float), input 2 "$outputsize" (integer 2,
// default 4, 4: 16 x 16), outputs 10 and 11.
inline std::vector<uint8_t> TestPackageBytes()
{
    // Size values are exponents: 4 gives 1 << 4 = 16 pixels on a side. NewMaterial repeats these
    // identifiers and output UIDs by hand, so a change here has to be made there too.
    return ptxWritePackage({{1, kProcTexInputFloat1, {0, 0, 0, 0}}, {2, kProcTexInputInteger2, {4, 4, 0, 0}}},
                           {{10, 0xFF102030u}, {11, 0x80405060u}});
}

inline SubstanceInput TestInput(const char* name, int32_t internalType, uint32_t index, uint32_t identifier,
                                std::set<uint32_t> altered)
{
    SubstanceInput input;
    input.name = name;
    input.internalType = internalType;
    input.type = internalType;
    input.internalIndex = index;
    input.internalIdentifier = identifier;
    input.alteredTexturesUID = std::move(altered);
    return input;
}

// The recording device, keeping the bytes of the last texture upload.
class SubstanceTestDevice : public RecordingGfxDevice
{
public:
    void UploadTexture2D(int32_t textureID, int32_t dimension, const void* data, size_t size, int32_t width,
                         int32_t height, int32_t format, int32_t mipCount, uint32_t flags) override
    {
        // A copy is kept rather than the pointer, because the caller's buffer need not outlive the
        // call.
        m_LastUpload.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        RecordingGfxDevice::UploadTexture2D(textureID, dimension, data, size, width, height, format, mipCount, flags);
    }
    std::vector<uint8_t> m_LastUpload;
};

class SubstanceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        EnsureObjectModelForTests();
        RunRuntimeInitCallbacks();
        ResetGraphicsCaps();
        // Every format and a 4096 size limit are granted, so the fixture decides what the device
        // supports.
        for (bool& supported : GetGraphicsCaps().textureFormatSupported)
            supported = true;
        GetGraphicsCaps().maxTextureSize = 4096;
        SetCurrentGfxDevice(&m_Device);
        // The baseline is taken before the system exists, so a block the system takes and keeps
        // past its destruction shows up as a difference in TearDown.
        m_LiveBlocks = SubstanceLiveBlockCount();
        m_System = CreateSubstanceSystem();
    }
    void TearDown() override
    {
        // Pending work is finished before the objects it may refer to are destroyed.
        if (m_System != nullptr)
            m_System->WaitForCompletion();
        // Newest first: the textures NewMaterial makes go before their material, and an archive
        // made earlier goes after it. A test may destroy an object itself; its ID then finds
        // nothing and is skipped.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* object = FindInstanceIDInMemory(*it))
                DestroyObject(object);
        m_Objects.clear();
        DestroySubstanceSystem();
        ptxClearInjectedFailures();
        SetCurrentGfxDevice(nullptr);
        TextureIDRegistry::Clear();
        ResetGraphicsCaps();
        // Every block the kit or a result took has been given back.
        EXPECT_EQ(SubstanceLiveBlockCount(), m_LiveBlocks);
    }

    template <typename T>
    T* Produce()
    {
        T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        object->Reset();
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    SubstanceArchive* NewArchive(const std::vector<uint8_t>& bytes = TestPackageBytes())
    {
        SubstanceArchive* archive = Produce<SubstanceArchive>();
        archive->SetPackageBytes(bytes);
        return archive;
    }
    // A RAW (format 1) output texture of stored UID uid.
    ProceduralTexture* NewTexture(uint32_t uid, const char* name = "Output")
    {
        ProceduralTexture* texture = Produce<ProceduralTexture>();
        texture->SetName(name);
        texture->Output().storedUID = uid;
        texture->Output().runtimeUID = uid;
        texture->Output().format = 1;
        texture->Output().mipmaps = 1;
        // The output fields must be set before this call. The link to a material is not there yet:
        // NewMaterial adds it afterwards.
        texture->OnLoaded(0);
        return texture;
    }
    // A material over archive with one texture per UID, loaded with the
    // behaviour (1: generation queued on load).
    ProceduralMaterial* NewMaterial(SubstanceArchive* archive, std::vector<uint32_t> uids, int32_t behavior = 1,
                                    uint32_t flags = 0, const char* prototype = "Proto")
    {
        ProceduralMaterial* material = Produce<ProceduralMaterial>();
        material->SetName("Mat");
        // A null archive gives instance ID 0, which makes a material without a package.
        material->m_SubstancePackage = PPtr<SubstanceArchive>(archive != nullptr ? archive->GetInstanceID() : 0);
        for (uint32_t uid : uids)
        {
            ProceduralTexture* texture = NewTexture(uid);
            texture->m_SubstanceMaterial = PPtr<ProceduralMaterial>(material->GetInstanceID());
            material->m_Textures.push_back(PPtr<ProceduralTexture>(texture->GetInstanceID()));
        }
        ProceduralMaterialData& data = material->Data();
        data.prototypeName = prototype;
        data.loadingBehavior = behavior;
        data.flags = flags;
        data.inputs.push_back(TestInput("$time", 0, 0, 1, {10}));
        // This input has to be pushed last, since the next line sets the size through back().
        data.inputs.push_back(TestInput("$outputsize", 8, 1, 2, {10, 11}));
        data.inputs.back().value.scalar[0] = data.inputs.back().value.scalar[1] = 4; // 16 x 16
        // Called last, so that loading sees the package, textures, inputs and flags already in
        // place.
        material->OnLoaded(0);
        return material;
    }
    ProceduralTexture* TextureOf(ProceduralMaterial* material, size_t index) { return material->m_Textures[index]; }
    // The results of one material, made as the worker would post them.
    void PostResult(int32_t materialID, int32_t textureID, int32_t width = 4, int32_t height = 4, uint8_t format = 0)
    {
        SubstanceCommand result;
        result.type = kSubstanceResult;
        result.materialID = materialID;
        result.textureID = textureID;
        const size_t bytes = ptxMipChainSize(format, width, height, 1);
        // Nothing here frees this block: it leaves with the posted command, and TearDown's count
        // expects the receiving side to have released it.
        result.result.pixels = OnMalloc(bytes, 16);
        std::memset(result.result.pixels, 0x7F, bytes);
        // Sizes are stored in 16 bits: 65535 is the largest that survives, and 65536 would become
        // 0.
        result.result.width = static_cast<uint16_t>(width);
        result.result.height = static_cast<uint16_t>(height);
        result.result.format = format;
        result.result.mipCount = 1;
        m_System->PostToMain(result, true);
    }
    size_t UploadCount() const { return m_Device.CallsOf(112).size(); }

    SubstanceTestDevice m_Device;
    SubstanceSystem* m_System = nullptr;
    std::vector<InstanceID> m_Objects;
    int64_t m_LiveBlocks = 0;
};
