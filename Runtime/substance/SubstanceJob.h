#pragma once
// The generation state of a procedural material and the jobs that carry a
// copy of it to the worker and back.
//
// A job is made on the main thread, linked and run on the worker, and copied
// back into its material (and destroyed) on the main thread. The worker never
// touches a material. Linked substances and package data are shared by
// reference counts that either thread may drop.
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "Platform/proctex/ProcTexKit.h"
#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Containers/ThreadSharedObject.h"
#include "Runtime/core/Hashing/Hash128.h"
#include "Runtime/objects/BaseObject.h"

class Texture2D;
class SubstanceSystem;
class ProceduralMaterial;

// Material flag bits.
enum ProceduralMaterialFlags : uint32_t
{
    kSubstanceAnimated = 0x4,
    kSubstanceClonePending = 0x8,
    kSubstanceFixedInputs = 0x20,
    kSubstanceGenerateRequested = 0x40,
    kSubstanceCachedLink = 0x80,
    kSubstanceReloadTouched = 0x200,
    kSubstanceBroken = 0x800,
    kSubstanceReadable = 0x1000,
    kSubstanceAwaitingFirstResults = 0x8000,
    kSubstanceCacheWritten = 0x10000,
    kSubstanceInputsChanged = 0x20000,
    kSubstanceFrozen = 0x40000,
    kSubstanceGenerateAll = 0x80000,
};

// Input flag bits.
enum SubstanceInputFlags : uint32_t
{
    kInputNeverHint = 0x1,
    kInputValueSet = 0x2,
    kInputPushAsHint = 0x4,
    kInputDirty = 0x8,
    kInputClamp = 0x10,
};

struct SubstanceValue
{
    float scalar[4] = {0, 0, 0, 0};
    PPtr<Texture2D> texture;
};

struct SubstanceEnumItem
{
    int32_t value = 0;
    core::string text;
};

struct SubstanceInput
{
    core::string name;
    core::string label;
    core::string group;
    core::string visibleIf;
    int32_t type = 1;
    SubstanceValue value;
    int32_t internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    std::vector<core::string> componentLabels;
    float minimum = -3.4028235e38f;
    float maximum = 3.4028235e38f;
    float step = 0.0f;
    std::vector<SubstanceEnumItem> enumValues;
    uint32_t flags = kInputDirty;
    std::set<uint32_t> alteredTexturesUID;
    uint32_t runtimeIdentifier = 0;
};

// Components of an internal input type (0 for image and unknown types).
int32_t SubstanceInputComponentCount(int32_t internalType);
bool IsIntegerInputType(int32_t internalType);

struct SubstanceImageInput
{
    int32_t textureID = 0;
    ProcTexImageDesc descriptor;
    std::vector<uint8_t> pixels; // the decoded RGBA8 image
};

struct SubstanceOutputRecord
{
    int32_t textureID = 0;
    int32_t type = 0;
    uint32_t textureFlags = 0;
    int32_t alphaSource = 0;
    uint32_t uidBeforeOverride = 0;
    int32_t engineFormat = 4;
    int32_t format = 0;
    bool alphaSourceIsGrayscale = true;
    bool alphaSourceIsInverted = false;
    int32_t mipmaps = 0;
    uint32_t runtimeUID = 0;
    uint32_t storedUID = 0;
    uint32_t runtimeAlphaSourceUID = 0;
    uint32_t storedAlphaSourceUID = 0;
    int32_t uploadState = 0;
    bool hasData = false;
    int32_t usage = 0;
};

// The package's shared record: the bytes and the linked-data cache.
class SubstancePackageData : public ThreadSharedObject
{
public:
    std::vector<uint8_t> bytes;
    std::map<core::string, void*> linkedCache; // prototype name -> linked data (label 77)
    std::map<core::string, size_t> linkedCacheSizes;
    bool pushed = false;
    std::set<core::string> pushedNames;

    // Keeps a copy of linked data under a prototype name; false, with a
    // warning, when the name has an entry already or the copy cannot be made.
    bool StoreLinkedData(const core::string& name, const void* data, size_t size);

protected:
    ~SubstancePackageData() override;
};

struct LinkedSubstance
{
    void* linkedData = nullptr;
    size_t linkedSize = 0;
    ProcTexHandle* renderHandle = nullptr;
    std::atomic<int32_t> refCount{1};
    std::atomic<int32_t> awaitingFirstResults{0};
    bool dataNotOwned = false;
    int32_t activeBudgetLevel = 0;
    int32_t inactiveBudgetLevel = 4;
};
LinkedSubstance* NewLinkedSubstance();
void ReleaseLinkedSubstance(LinkedSubstance* linked);

struct ProceduralMaterialData
{
    ProceduralMaterialData() = default;
    ProceduralMaterialData(const ProceduralMaterialData& other);
    ProceduralMaterialData& operator=(const ProceduralMaterialData& other);
    ~ProceduralMaterialData();

    int32_t materialID = 0;
    LinkedSubstance* linked = nullptr;
    SubstancePackageData* package = nullptr;
    core::string prototypeName;
    uint32_t flags = 0;
    std::vector<SubstanceInput> inputs;
    std::vector<SubstanceImageInput> imageInputs;
    std::vector<SubstanceOutputRecord> outputs;
    Hash128 hash;
    int32_t loadingBehavior = 1;

    void SetLinked(LinkedSubstance* value);
    void SetPackage(SubstancePackageData* value);
};

struct SubstanceJob : ProceduralMaterialData
{
    using ProceduralMaterialData::ProceduralMaterialData;
};

SubstanceJob* NewSubstanceJob(const ProceduralMaterialData& data);
void DestroySubstanceJob(SubstanceJob* job);

// Worker side.
void ReleaseJob(SubstanceSystem& system, SubstanceJob* job);
void LinkPending(SubstanceSystem& system);
void PackSubstances(SubstanceSystem& system, std::vector<SubstanceJob*>& jobs);
void RunSubstanceJob(SubstanceSystem& system, SubstanceJob* job);
bool RunJob(SubstanceSystem& system, SubstanceJob& job, std::map<int32_t, SubstanceTextureResult>& results);

// Main side.
void QueueSubstance(SubstanceSystem& system, ProceduralMaterial& material, bool releasePass);
bool QueueLink(SubstanceSystem& system, ProceduralMaterial& material);
void ReloadAllProceduralMaterials(bool unload, bool reload);

// Kit format -> engine texture format; -1 for a format the kit never makes.
int32_t EngineFormatForKitFormat(uint32_t kitFormat);
uint32_t KitFormatForEngineFormat(int32_t engineFormat);
