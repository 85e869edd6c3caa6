/*
 * Turns materials into jobs, links their packages into a render handle and runs that handle to
 * compute textures. A job starts as a copy of the material's data: QueueSubstance sends it to the
 * worker for linking while the material has no render handle, and afterwards for running or
 * releasing. LinkPending packs all waiting jobs into one reference-counted LinkedSubstance and
 * posts each job back; RunSubstanceJob posts its job back too, followed by the textures. Stored
 * UIDs name things as the package does and fill the sets of outputs to compute, while runtime UIDs
 * hold for the current link alone and are what the render handle is given.
 */
#include "Runtime/substance/SubstanceJob.h"

#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/substance/ProceduralMaterial.h"
#include "Runtime/substance/ProceduralTexture.h"
#include "Runtime/substance/SubstanceCache.h"
#include "Runtime/substance/SubstanceSystem.h"

namespace
{
// The job whose package the linker is renumbering (one link at a time).
SubstanceJob* s_LinkJob = nullptr;

void LogWithMaterial(int32_t materialID, const char* text)
{
    EngineLog(text, 0, __FILE__, __LINE__, kLogModeError, materialID);
}

// The numeric code travels in the command's textureID field. PostToMain gets true here because the
// caller does not hold the queue lock; code between LockQueue and UnlockQueue passes false.
void PostReport(SubstanceSystem& system, int32_t materialID, const char* text, uint32_t code)
{
    SubstanceCommand report;
    report.type = kSubstanceReportError;
    report.materialID = materialID;
    report.textureID = static_cast<int32_t>(code);
    report.text = text;
    system.PostToMain(report, true);
}

// With the flag set, PackSubstances builds these two inputs into the link as constants. They may
// therefore be absent from the render handle, and PushInputs sends no value for them.
bool IsFixedInput(const SubstanceJob& job, const SubstanceInput& input)
{
    return (job.flags & kSubstanceFixedInputs) != 0 && (input.name == "$outputsize" || input.name == "$randomseed");
}

// The linker calls this while a package is pushed that reuses a UID already taken. The callback is
// registered with a null user pointer, so the affected job comes from s_LinkJob. Runtime
// identifiers change and stored ones stay, since later lookups still go by the stored UIDs.
void* OnLinkerUIDCollision(void* user, uint32_t kind, uint32_t oldUID, uint32_t newUID)
{
    SubstanceJob* job = s_LinkJob;
    if (job == nullptr)
        return user;
    if (kind == 0)
    {
        // The loop runs to the end because several outputs can draw their alpha from the same
        // source, and each of them needs the new UID.
        for (SubstanceOutputRecord& output : job->outputs)
        {
            if (output.storedUID == oldUID)
                output.runtimeUID = newUID;
            if (output.storedAlphaSourceUID == oldUID)
                output.runtimeAlphaSourceUID = newUID;
        }
    }
    else
    {
        for (SubstanceInput& input : job->inputs)
            if (input.internalIdentifier == oldUID)
            {
                input.runtimeIdentifier = newUID;
                break;
            }
    }
    return user;
}

// One channel of an output's mapping. ShuffleOutputs copies it as 16 raw bytes, so the order and
// size of the fields must stay as they are.
struct MappingEntry
{
    int32_t uid;
    int32_t channel;
    float low;
    float high;
};

// Replaces each output by an override that says which source output and channel feeds each of its
// four channels. Returns 0, or the kit's code for the first output that fails; outputs handled
// before that already carry their new UIDs.
uint32_t ShuffleOutputs(ProcTexLinkerHandle* handle, std::vector<SubstanceOutputRecord>& outputs,
                        std::vector<SubstanceInput>& inputs)
{
    for (SubstanceOutputRecord& output : outputs)
    {
        // The override below gives the output a new UID. PackSubstances still selects outputs by
        // this earlier one, while PushOutputs asks the handle for the new one.
        output.uidBeforeOverride = output.runtimeUID;
        const uint32_t kitFormat = KitFormatForEngineFormat(output.engineFormat);
        const int32_t a = static_cast<int32_t>(output.runtimeUID);
        MappingEntry rgba[4];
        int32_t levels = 1;
        if (output.usage == 3)
        {
            // Usage 3 takes red, green and blue from source channel 1 with the range swapped, and
            // alpha from channel 0.
            rgba[0] = rgba[1] = rgba[2] = {a, 1, 1, 0};
            rgba[3] = {a, 0, 0, 1};
        }
        else if (output.usage == 4)
        {
            // Usage 4 keeps the four channels in place and swaps the range of channel 1 alone.
            rgba[0] = {a, 0, 0, 1};
            rgba[1] = {a, 1, 1, 0};
            rgba[2] = {a, 2, 0, 1};
            rgba[3] = {a, 3, 0, 1};
        }
        else
        {
            // Alpha comes from another output when one is set and has a runtime UID, otherwise
            // from the output itself. A grayscale source is read from channel 0, others from
            // channel 3: a grayscale source with UID 77 gives {77, 0, 1, 0}.
            const int32_t s = output.alphaSource != 0 && output.runtimeAlphaSourceUID != 0
                                  ? static_cast<int32_t>(output.runtimeAlphaSourceUID)
                                  : a;
            const int32_t k = output.alphaSourceIsGrayscale ? 0 : 3;
            rgba[0] = {a, 0, 0, 1};
            rgba[1] = {a, 1, 0, 1};
            rgba[2] = {a, 2, 0, 1};
            rgba[3] = {s, k, 1, 0};
            levels = output.alphaSourceIsInverted ? 1 : 0;
        }
        uint8_t mapping[kProcTexChannelMappingSize];
        const int order[4] = {0, 1, 2, 3};
        // Engine format 5 stores alpha first, so slot 0 takes rgba[3] and slots 1 to 3 take red,
        // green and blue. The other formats keep the RGBA order.
        const int argb[4] = {3, 0, 1, 2};
        for (int i = 0; i < 4; ++i)
        {
            const MappingEntry& entry = rgba[output.engineFormat == 5 ? argb[i] : order[i]];
            std::memcpy(mapping + 16 * i, &entry, 16);
        }
        // The four entries fill bytes 0 to 63 and this value bytes 64 to 67, so the mapping block
        // must hold at least 68 bytes.
        std::memcpy(mapping + 64, &levels, 4);
        uint32_t newUID = 0;
        const uint32_t code =
            ptxLinkerHandleCreateOutputWithOverride(handle, kitFormat, output.mipmaps, 2, mapping, &newUID);
        if (code != 0)
            return code;
        output.runtimeUID = newUID;
        // Alpha is now part of this output's pixels, so an input that alters the alpha source
        // alters this output too. Without the extra entry, PushInputs would not ask for this
        // output when such an input changes.
        if (output.alphaSource != 0)
            for (SubstanceInput& input : inputs)
                if (input.alteredTexturesUID.count(output.storedAlphaSourceUID) != 0)
                    input.alteredTexturesUID.insert(output.storedUID);
    }
    return 0;
}

// Returns a 32-byte aligned copy, or null when memory runs out. The caller frees it with
// FreeLabeled under kMemSubstance, unless it hands it on as StoreLinkedData does.
void* CopyLinkedData(const void* data, size_t size)
{
    void* copy = AllocateLabeled(size, 32, kMemSubstance, kAllocateOptionMayFail, __FILE__, __LINE__);
    if (copy != nullptr)
        std::memcpy(copy, data, size);
    return copy;
}
} // namespace

// ---- Shared records ---------------------------------------------------------------------

int32_t SubstanceInputComponentCount(int32_t internalType)
{
    // Types 0 to 3 have 1 to 4 float components, type 4 is a single integer, and types 8 to 10
    // have 2 to 4 integers (9 gives 3). Other types, images among them, give 0.
    if (internalType >= 0 && internalType <= 3)
        return internalType + 1;
    if (internalType == 4)
        return 1;
    if (internalType >= 8 && internalType <= 10)
        return internalType - 6;
    return 0;
}

bool IsIntegerInputType(int32_t internalType)
{
    return internalType == 4 || (internalType >= 8 && internalType <= 10);
}

// Linked records marked dataNotOwned point into these blocks, so the package must outlive them.
SubstancePackageData::~SubstancePackageData()
{
    for (auto& entry : linkedCache)
        FreeLabeled(entry.second, kMemSubstance);
}

// Keeps a copy of the data under the prototype name. Returns false, with the cache unchanged, when
// the name is taken or memory runs out. An existing block is not replaced, because linked records
// may still point at it.
bool SubstancePackageData::StoreLinkedData(const core::string& name, const void* data, size_t size)
{
    if (linkedCache.count(name) != 0)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "Trying to save linked substance data to a package that already has it");
        return false;
    }
    void* copy = CopyLinkedData(data, size);
    if (copy == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeWarning,
                        "Could not allocate memory for a Substance package linked data");
        return false;
    }
    linkedCache[name] = copy;
    linkedCacheSizes[name] = size;
    return true;
}

// Returns null when memory runs out. The caller holds a reference and gives it up through
// ReleaseLinkedSubstance, which runs the destructor by hand to match the placement new here.
LinkedSubstance* NewLinkedSubstance()
{
    void* memory =
        AllocateLabeled(sizeof(LinkedSubstance), 32, kMemSubstance, kAllocateOptionMayFail, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) LinkedSubstance() : nullptr;
}

// Drops one reference and tears the record down with the last one; null is accepted. fetch_sub
// returns the count before the subtraction, so 1 means that nobody else holds the record.
void ReleaseLinkedSubstance(LinkedSubstance* linked)
{
    if (linked == nullptr || linked->refCount.fetch_sub(1) != 1)
        return;
    if (SubstanceSystem* system = SubstanceSystemInstance())
    {
        // The system forgets the handle and the record before the handle is released, so that it
        // keeps no pointer to either. The linked data goes after that, because the handle was
        // initialised over that memory.
        system->ForgetHandle(linked->renderHandle);
        system->ClearCurrentPackageIf(linked);
        system->ReleaseRenderHandle(linked->renderHandle);
    }
    else if (linked->renderHandle != nullptr)
        ptxHandleRelease(linked->renderHandle);
    // Data that belongs to a package's linkedCache is freed by the package's destructor; freeing
    // it here as well would be a double free.
    if (!linked->dataNotOwned && linked->linkedData != nullptr)
        FreeLabeled(linked->linkedData, kMemSubstance);
    linked->~LinkedSubstance();
    FreeLabeled(linked, kMemSubstance);
}

// The assignment releases whatever linked and package held before, so both must start out null.
ProceduralMaterialData::ProceduralMaterialData(const ProceduralMaterialData& other)
{
    *this = other;
}

// Shares the linked record and the package by reference count and copies the rest. A job made this
// way does not see later changes to the material until its data is assigned again.
ProceduralMaterialData& ProceduralMaterialData::operator=(const ProceduralMaterialData& other)
{
    if (this == &other)
        return *this;
    SetLinked(other.linked);
    SetPackage(other.package);
    materialID = other.materialID;
    prototypeName = other.prototypeName;
    flags = other.flags;
    inputs = other.inputs;
    imageInputs = other.imageInputs;
    // The copied descriptors point at this record's own pixels.
    for (SubstanceImageInput& image : imageInputs)
        image.descriptor.pixels = image.pixels.empty() ? nullptr : image.pixels.data();
    outputs = other.outputs;
    hash = other.hash;
    loadingBehavior = other.loadingBehavior;
    return *this;
}

ProceduralMaterialData::~ProceduralMaterialData()
{
    // The linked record goes first: its data may lie inside the package's cache, and this may be
    // the last reference to that package.
    SetLinked(nullptr);
    SetPackage(nullptr);
}

// The new reference is taken before the old one is dropped, so setting the same value again is
// harmless: a count of 1 goes to 2 and back to 1 instead of reaching 0 and freeing the record.
void ProceduralMaterialData::SetLinked(LinkedSubstance* value)
{
    if (value != nullptr)
        value->refCount.fetch_add(1);
    LinkedSubstance* old = linked;
    linked = value;
    ReleaseLinkedSubstance(old);
}

// Takes the new reference first, for the same reason as SetLinked.
void ProceduralMaterialData::SetPackage(SubstancePackageData* value)
{
    if (value != nullptr)
        value->AddRef();
    SubstancePackageData* old = package;
    package = value;
    if (old != nullptr)
        old->Unref(kMemSubstance);
}

// The job takes its own references to the linked record and the package, and gives them back in
// DestroySubstanceJob.
SubstanceJob* NewSubstanceJob(const ProceduralMaterialData& data)
{
    SubstanceJob* job = VELTO_NEW(SubstanceJob, kMemSubstance);
    static_cast<ProceduralMaterialData&>(*job) = data;
    return job;
}

void DestroySubstanceJob(SubstanceJob* job)
{
    if (job != nullptr)
        VELTO_DELETE(job, kMemSubstance);
}

// Gives -1 for a kit format with no engine counterpart, so callers must check before using the
// result.
int32_t EngineFormatForKitFormat(uint32_t kitFormat)
{
    switch (kitFormat)
    {
    case 0:
        return 4;
    case 1:
        return 10;
    case 7:
        return 33;
    case 11:
        return 34;
    case 17:
        return 12;
    default:
        return -1;
    }
}

// Not an exact inverse of EngineFormatForKitFormat: 32 and 33 both become 7, and 7 comes back as
// 33. Formats without a case become 0, which comes back as 4.
uint32_t KitFormatForEngineFormat(int32_t engineFormat)
{
    switch (engineFormat)
    {
    case 10:
        return 1;
    case 12:
        return 17;
    case 32:
    case 33:
        return 7;
    case 34:
        return 11;
    default:
        return 0;
    }
}

// ---- Main side ----------------------------------------------------------------------------

namespace
{
// Copies the material and then refreshes hasData from the live textures, since PushOutputs uses it
// to find outputs that still need their first pixels. Entry i of outputs belongs to entry i of
// m_Textures; an output without a loaded texture keeps the copied value.
SubstanceJob* JobFromMaterial(ProceduralMaterial& material)
{
    SubstanceJob* job = NewSubstanceJob(material.Data());
    for (size_t i = 0; i < job->outputs.size(); ++i)
    {
        const bool known = i < material.m_Textures.size() && material.m_Textures[i].GetInstanceID() != 0;
        ProceduralTexture* texture = known ? static_cast<ProceduralTexture*>(material.m_Textures[i]) : nullptr;
        if (texture != nullptr)
            job->outputs[i].hasData = texture->HasGeneratedData() && texture->GetDataWidth() > 0;
    }
    return job;
}

// Finds a waiting job of the given type, by linked record when one is passed and otherwise by
// material. Returns null when there is none; a job that is found still belongs to its queued
// command.
SubstanceJob* FindQueuedJob(const SubstanceCommandQueue& queue, int32_t type, int32_t materialID,
                            const LinkedSubstance* linked)
{
    for (uint64_t i = 0; i < queue.Count(); ++i)
    {
        const SubstanceCommand& command = queue[i];
        if (command.type != type || command.job == nullptr)
            continue;
        if (linked != nullptr ? command.job->linked == linked : command.job->materialID == materialID)
            return command.job;
    }
    return nullptr;
}
} // namespace

// Without a render handle the material is queued for linking. With one it gets a release job or a
// run job, and a job already waiting for the same work is reused rather than doubled.
void QueueSubstance(SubstanceSystem& system, ProceduralMaterial& material, bool releasePass)
{
    if (material.IsBroken() || !material.CheckNotFrozen("QueueSubstance", false))
        return;
    ProceduralMaterialData& data = material.Data();
    if (data.linked != nullptr && data.linked->renderHandle != nullptr)
    {
        SubstanceCommand command;
        if (releasePass)
        {
            // The handle is shared by all materials packed together, so the search goes by linked
            // record: one waiting release job serves them all.
            system.ReleaseSharedImages(data.linked->renderHandle);
            if (FindQueuedJob(system.WorkerQueue(), kSubstanceReleaseJob, 0, data.linked) != nullptr)
                return;
            command.type = kSubstanceReleaseJob;
        }
        else
        {
            if (SubstanceJob* queued = FindQueuedJob(system.WorkerQueue(), kSubstanceRunJob, data.materialID, nullptr))
            {
                // The waiting job takes over the newest data, so one run covers both requests. It
                // will be answered once, so the request merged into it is taken off the count
                // here.
                static_cast<ProceduralMaterialData&>(*queued) = data;
                material.DecrementOutstandingRequests();
                return;
            }
            command.type = kSubstanceRunJob;
        }
        command.job = JobFromMaterial(material);
        command.materialID = data.materialID;
        system.PostToWorker(command);
        return;
    }
    // LinkPending sends materials with behaviour 0 or 5 back without generating them unless this
    // flag is set. It must be set before QueueLink, which copies the flags into the job.
    if (PlayStateActive() && (data.loadingBehavior == 0 || data.loadingBehavior == 5))
        data.flags |= kSubstanceGenerateRequested;
    // True from QueueLink means that a link job was already waiting, so this request is dropped
    // from the count. Behaviour 3 in play state keeps its count.
    if (QueueLink(system, material) && !(data.loadingBehavior == 3 && PlayStateActive()))
        material.DecrementOutstandingRequests();
}

// Returns true just when a link job for this material was already queued. False covers both a
// newly posted job and a material that is broken or already linked, so it does not signal failure.
bool QueueLink(SubstanceSystem& system, ProceduralMaterial& material)
{
    ProceduralMaterialData& data = material.Data();
    if (material.IsBroken() || data.linked != nullptr)
        return false;
    if (FindQueuedJob(system.WorkerQueue(), kSubstanceQueueLink, data.materialID, nullptr) != nullptr)
        return true;
    SubstanceCommand command;
    command.type = kSubstanceQueueLink;
    command.job = JobFromMaterial(material);
    command.materialID = data.materialID;
    system.PostToWorker(command);
    system.IncrementLinkRequests();
    return false;
}

// Unloads the textures of all procedural materials, rebuilds them, or does both. It waits for the
// system before touching the textures, and once more at the end for the work queued by the
// rebuilds.
void ReloadAllProceduralMaterials(bool unload, bool reload)
{
    dynamic_array<Object*> objects;
    FindObjectsOfType(ProceduralMaterial::GetClassInfoStatic(), objects, true);
    if (objects.empty())
        return;
    SubstanceSystem* system = SubstanceSystemInstance();
    if (system != nullptr)
        system->WaitForCompletion();
    // Each material is looked up again by its ID when its turn comes, so one that has left memory
    // in the meantime is skipped instead of being reached through an old pointer.
    std::vector<InstanceID> ids;
    for (Object* object : objects)
        ids.push_back(object->GetInstanceID());
    for (InstanceID id : ids)
    {
        ProceduralMaterial* material = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(id));
        if (material == nullptr)
            continue;
        bool blocked = false;
        if (unload)
        {
            for (PPtr<ProceduralTexture>& pointer : material->m_Textures)
            {
                ProceduralTexture* texture = pointer;
                if (texture == nullptr)
                    continue;
                const int32_t state = texture->Output().uploadState;
                // Textures in these two states are unloaded. A single texture in another state is
                // enough to skip the reload of its material further down; a missing texture does
                // not count.
                if (state == ProceduralTexture::kUploadBaked || state == ProceduralTexture::kUploadGenerated)
                {
                    texture->Output().hasData = false;
                    texture->UnloadFromGfxDevice(true);
                }
                else
                    blocked = true;
            }
            material->Data().flags |= kSubstanceReloadTouched;
        }
        if (reload && !blocked)
        {
            // PackSubstances leaves behaviour 3 out of linking, so these textures come back from
            // their baked data and not from a generation.
            if (material->Data().loadingBehavior == 3)
            {
                for (PPtr<ProceduralTexture>& pointer : material->m_Textures)
                    if (ProceduralTexture* texture = pointer)
                        texture->UploadBakedData();
            }
            else
            {
                // The flags are set before Rebuild so that the job made from this data carries
                // them. kSubstanceGenerateAll makes RunJob ask for every output, not just those
                // altered by a dirty input.
                material->MarkAllInputsDirty();
                material->Data().flags |= kSubstanceGenerateAll | kSubstanceReloadTouched;
                material->Rebuild();
            }
        }
    }
    if (system != nullptr)
        system->WaitForCompletion();
}

// ---- Worker side: linking -------------------------------------------------------------------

void ReleaseJob(SubstanceSystem& system, SubstanceJob* job)
{
    // The budget is changed while the job still holds its reference, since destroying the job may
    // free the linked record.
    if (job->linked != nullptr)
        system.SetMemoryBudget(*job->linked, false, false);
    DestroySubstanceJob(job);
}

// Links everything on the list in one go and hands each job to the main thread, whether its link
// worked or not. The list gives up its pointers at the end without destroying the jobs.
void LinkPending(SubstanceSystem& system)
{
    std::vector<SubstanceJob*>& list = system.LinkList();
    if (list.empty())
        return;
    PackSubstances(system, list);
    bool generated = false;
    // The lock is held over the whole batch, so other commands cannot slip in between the jobs and
    // the release that follows them. PostToMain therefore gets false.
    system.LockQueue();
    for (SubstanceJob* job : list)
    {
        SubstanceCommand command;
        command.job = job;
        command.materialID = job->materialID;
        // In play state, behaviours 0 and 5 are linked but not generated until asked for. A job
        // with behaviour 5 and no request goes back as kSubstanceJobBack; with behaviour 4 it goes
        // back as kSubstanceLinked.
        const bool deferred = (job->flags & kSubstanceGenerateRequested) == 0 && PlayStateActive() &&
                              (job->loadingBehavior == 0 || job->loadingBehavior == 5);
        if ((job->flags & kSubstanceBroken) != 0 || deferred)
            command.type = kSubstanceJobBack;
        else
        {
            command.type = kSubstanceLinked;
            generated = generated || (job->loadingBehavior != 0 && job->loadingBehavior != 5);
        }
        system.PostToMain(command, false);
    }
    if (generated)
    {
        // The package goes back to the inactive budget after the generations
        // queued before this.
        SubstanceCommand release;
        release.type = kSubstanceReleasePass;
        release.materialID = list.back()->materialID;
        system.PostToMain(release, false);
    }
    system.UnlockQueue();
    list.clear();
}

// Links all usable jobs into one shared render handle. A job that fails by itself is marked broken
// and the others go on; a failure of the common link marks every job still packed. On success each
// packed job holds a reference to the new record, its runtime UIDs and the index of its inputs in
// the handle.
void PackSubstances(SubstanceSystem& system, std::vector<SubstanceJob*>& jobs)
{
    ProcTexLinkerContext* context = nullptr;
    ProcTexLinkerHandle* handle = nullptr;
    // Called before each return once the linker may exist. The handle goes before the context it
    // was created from, and null pointers are skipped, so a partly failed start is handled too.
    auto releaseLinker = [&]()
    {
        if (handle != nullptr)
            ptxLinkerHandleRelease(handle);
        if (context != nullptr)
            ptxLinkerContextRelease(context);
        handle = nullptr;
        context = nullptr;
    };
    if (ptxLinkerContextCreate(&context, kProcTexFormatVersion, kProcTexTarget) != 0 ||
        ptxLinkerContextSetCallback(context, kProcTexCallbackUIDCollision, &OnLinkerUIDCollision, nullptr) != 0 ||
        ptxLinkerHandleCreate(context, &handle) != 0)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Failed to initialize substance linker");
        for (SubstanceJob* job : jobs)
            job->flags |= kSubstanceBroken;
        releaseLinker();
        return;
    }
    std::vector<SubstanceJob*> packed;
    for (SubstanceJob* job : jobs)
    {
        // Jobs without a package and those with behaviour 3 are passed over without being marked
        // broken; they end up with no linked record.
        if ((job->flags & kSubstanceBroken) != 0 || job->loadingBehavior == 3 || job->package == nullptr)
            continue;
        // Must be set before the push, which may call OnLinkerUIDCollision. The runtime UIDs are
        // reset as well, because they may still hold the numbers of an earlier link.
        s_LinkJob = job;
        for (SubstanceOutputRecord& output : job->outputs)
            output.runtimeUID = output.storedUID;
        // A first identifier of 0 means that they have not been read yet. internalIndex still
        // counts within this package here and is replaced by the shared handle's index below, so
        // the lookup has to come first. The separate context has no collision callback and adds
        // nothing to the shared linker.
        if (!job->inputs.empty() && job->inputs[0].internalIdentifier == 0)
        {
            // The package's input identifiers are read from a link of its own.
            ProcTexLinkerContext* ownContext = nullptr;
            ProcTexLinkerHandle* ownHandle = nullptr;
            ProcTexHandle* render = nullptr;
            bool ok = ptxLinkerContextCreate(&ownContext, kProcTexFormatVersion, kProcTexTarget) == 0 &&
                      ptxLinkerHandleCreate(ownContext, &ownHandle) == 0 &&
                      substanceLinkerHandlePushAssemblyMemory(ownHandle, job->package->bytes.data(),
                                                              job->package->bytes.size()) == 0;
            const void* data = nullptr;
            size_t size = 0;
            if (ok)
            {
                for (const SubstanceOutputRecord& output : job->outputs)
                    substanceLinkerHandleSelectOutputs(ownHandle, kProcTexSelectOne, output.storedUID);
                ok = substanceLinkerHandleLink(ownHandle, &data, &size) == 0;
            }
            void* aligned = ok ? CopyLinkedData(data, size) : nullptr;
            ok = ok && aligned != nullptr &&
                 substanceHandleInit(system.GetKitContext(), aligned, size, nullptr, &render) == 0;
            if (ok)
                for (SubstanceInput& input : job->inputs)
                {
                    ProcTexInputDesc desc;
                    if (ptxHandleGetInputDesc(render, input.internalIndex, &desc) == 0)
                        input.internalIdentifier = desc.uid;
                }
            // The render handle goes before the memory it was initialised over.
            if (render != nullptr)
                ptxHandleRelease(render);
            if (aligned != nullptr)
                FreeLabeled(aligned, kMemSubstance);
            if (ownHandle != nullptr)
                ptxLinkerHandleRelease(ownHandle);
            if (ownContext != nullptr)
                ptxLinkerContextRelease(ownContext);
            if (!ok)
            {
                LogWithMaterial(job->materialID, "Failed to initialize substance linker");
                job->flags |= kSubstanceBroken;
                continue;
            }
        }
        // Runtime identifiers start equal to the stored ones. This has to happen before the push,
        // whose collision callback overwrites those that clash; doing it later would undo the
        // renumbering.
        for (SubstanceInput& input : job->inputs)
            input.runtimeIdentifier = input.internalIdentifier;
        for (SubstanceOutputRecord& output : job->outputs)
            output.runtimeAlphaSourceUID = output.storedAlphaSourceUID;
        SubstancePackageData& package = *job->package;
        // One push serves all the different prototypes of a package, and a repeated prototype
        // needs another copy. For prototypes A, B, A the first A pushes, B reuses that copy, and
        // the second A pushes again, with clashing UIDs renumbered through the callback.
        if (!package.pushed || package.pushedNames.count(job->prototypeName) != 0)
        {
            if (substanceLinkerHandlePushAssemblyMemory(handle, package.bytes.data(), package.bytes.size()) != 0)
            {
                LogWithMaterial(job->materialID, "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)");
                job->flags |= kSubstanceBroken;
                continue;
            }
        }
        package.pushed = true;
        package.pushedNames.insert(job->prototypeName);
        if (const uint32_t code = ShuffleOutputs(handle, job->outputs, job->inputs))
        {
            char text[128];
            std::snprintf(text, sizeof(text), "Failed to pack substance (ShuffleOutputs, %d)", static_cast<int>(code));
            LogWithMaterial(job->materialID, text);
            job->flags |= kSubstanceBroken;
            continue;
        }
        // The kit takes integers here, so the stored floats are converted. A failure ends the loop
        // but does not mark the job broken.
        if ((job->flags & kSubstanceFixedInputs) != 0)
            for (const SubstanceInput& input : job->inputs)
                if (input.name == "$outputsize" || input.name == "$randomseed")
                {
                    const int32_t value[4] = {
                        static_cast<int32_t>(input.value.scalar[0]), static_cast<int32_t>(input.value.scalar[1]),
                        static_cast<int32_t>(input.value.scalar[2]), static_cast<int32_t>(input.value.scalar[3])};
                    if (ptxLinkerHandleSetConstantInput(handle, input.runtimeIdentifier, value) != 0)
                        break;
                }
        packed.push_back(job);
    }
    // From here on a collision callback finds no job and changes nothing.
    s_LinkJob = nullptr;
    auto breakAll = [&]()
    {
        for (SubstanceJob* job : packed)
            job->flags |= kSubstanceBroken;
    };
    if (!packed.empty())
    {
        // The selection starts empty, so that the outputs linked are those chosen in the loop
        // below.
        if (substanceLinkerHandleSelectOutputs(handle, kProcTexSelectClear, 0) != 0)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                            "Failed to pack substances (substanceLinkerHandleSelectOutputs)");
            breakAll();
            packed.clear();
        }
        // Walking from the back lets a failed job be erased without upsetting the walk: if job 1
        // of 0, 1, 2 is erased, the one that moves down has already been handled.
        for (size_t i = packed.size(); i-- > 0;)
        {
            SubstanceJob* job = packed[i];
            for (const SubstanceOutputRecord& output : job->outputs)
            {
                const uint32_t code =
                    substanceLinkerHandleSelectOutputs(handle, kProcTexSelectOne, output.uidBeforeOverride);
                if (code != 0)
                {
                    char text[128];
                    std::snprintf(text, sizeof(text), "Failed to pack substance (Substance_Linker_Select_Select, %d)",
                                  static_cast<int>(code));
                    LogWithMaterial(job->materialID, text);
                    job->flags |= kSubstanceBroken;
                    packed.erase(packed.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            }
        }
    }
    // The push marks live in the package but describe this linker alone. If they stayed set, the
    // next link would believe its new linker already had the package and skip the push. All jobs
    // are visited, since a job dropped from packed may have pushed too.
    auto clearPushed = [&]()
    {
        for (SubstanceJob* job : jobs)
            if (job->package != nullptr)
            {
                job->package->pushed = false;
                job->package->pushedNames.clear();
            }
    };
    if (packed.empty())
    {
        clearPushed();
        releaseLinker();
        return;
    }
    LinkedSubstance* linked = NewLinkedSubstance();
    if (linked == nullptr)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                        "Could not allocate memory for Substance data (PackSubstances)");
        breakAll();
        clearPushed();
        releaseLinker();
        return;
    }
    SubstanceJob& first = *packed.front();
    // Linked data is kept under one prototype name, so it can be cached just when the link holds a
    // single job.
    const bool cached = packed.size() == 1 && (first.flags & kSubstanceCachedLink) != 0;
    // A cached link saves the linking step alone. The push and the overrides above still run,
    // because they give the job its runtime UIDs.
    const bool fromCache = cached && first.package->linkedCache.count(first.prototypeName) != 0;
    const void* data = nullptr;
    size_t size = 0;
    if (!fromCache && substanceLinkerHandleLink(handle, &data, &size) != 0)
    {
        LogWithMaterial(first.materialID, "Failed to pack substances (substanceLinkerHandleLink)");
        breakAll();
        ReleaseLinkedSubstance(linked);
        clearPushed();
        releaseLinker();
        return;
    }
    bool notOwned = false;
    if (cached)
    {
        auto entry = first.package->linkedCache.find(first.prototypeName);
        if (entry == first.package->linkedCache.end())
        {
            // If storing fails, linkedData stays null and the block below makes a copy that the
            // record owns, so the job still goes on.
            if (!first.package->StoreLinkedData(first.prototypeName, data, size))
                EngineLogFormat(__FILE__, __LINE__, kLogModeWarning, "Failed to save SBSBIN data for material %s",
                                first.prototypeName.c_str());
            else
            {
                // The record borrows the package's block; notOwned keeps ReleaseLinkedSubstance
                // from freeing it.
                linked->linkedData = first.package->linkedCache[first.prototypeName];
                linked->linkedSize = size;
                notOwned = true;
            }
        }
        else
        {
            linked->linkedData = entry->second;
            linked->linkedSize = first.package->linkedCacheSizes[first.prototypeName];
            notOwned = true;
        }
    }
    if (linked->linkedData == nullptr)
    {
        linked->linkedData = CopyLinkedData(data, size);
        linked->linkedSize = size;
        if (linked->linkedData == nullptr)
        {
            EngineLogFormat(__FILE__, __LINE__, kLogModeError, "Could not allocate memory for Substance linked data");
            breakAll();
            ReleaseLinkedSubstance(linked);
            clearPushed();
            releaseLinker();
            return;
        }
    }
    linked->dataNotOwned = notOwned;
    // The linker's result has been copied or was not needed, so the linker can go before the
    // render handle is built from linkedData.
    clearPushed();
    releaseLinker();
    if (substanceHandleInit(system.GetKitContext(), linked->linkedData, linked->linkedSize, nullptr,
                            &linked->renderHandle) != 0)
    {
        LogWithMaterial(first.materialID, "Failed to pack substances (substanceHandleInit)");
        breakAll();
        ReleaseLinkedSubstance(linked);
        return;
    }
    for (SubstanceJob* job : packed)
    {
        bool failed = false;
        for (SubstanceInput& input : job->inputs)
        {
            // Inputs of all packed jobs share the handle, so each is found by its runtime UID; the
            // search ends when the kit reports no input at that index. The all-ones value marks an
            // input not found, which breaks the job unless the input was built in as a constant.
            input.internalIndex = 0xFFFFFFFFu;
            ProcTexInputDesc desc;
            for (uint32_t index = 0; ptxHandleGetInputDesc(linked->renderHandle, index, &desc) == 0; ++index)
                if (desc.uid == input.runtimeIdentifier)
                {
                    input.internalIndex = index;
                    break;
                }
            if (input.internalIndex == 0xFFFFFFFFu && !IsFixedInput(*job, input))
                failed = true;
        }
        if (failed)
        {
            LogWithMaterial(job->materialID, "Failed to pack substances (SubstanceInputDesc)");
            job->flags |= kSubstanceBroken;
            continue;
        }
        job->linked = nullptr;
        // The job now holds its own reference. The counter goes up once per job, and the flag
        // marks the job as one of those counted.
        job->SetLinked(linked);
        linked->awaitingFirstResults.fetch_add(1);
        job->flags |= kSubstanceAwaitingFirstResults;
        // Posted before LinkPending posts the job itself, so the main thread hears of the handle's
        // new user first.
        SubstanceCommand user;
        user.type = kSubstanceAddHandleUser;
        user.handle = linked->renderHandle;
        user.materialID = job->materialID;
        system.PostToMain(user, true);
    }
    // Gives up the reference from NewLinkedSubstance. The jobs keep the record alive; if every job
    // failed its input check, this frees it.
    ReleaseLinkedSubstance(linked);
}

// ---- Worker side: generation ----------------------------------------------------------------

namespace
{
// The pixels of an image input's texture, read on the main thread through
// the system's texture-input request (a missing texture gives opaque red).
void ReadImageInput(SubstanceSystem& system, int32_t materialID, SubstanceImageInput& decoded)
{
    // The 1 by 1 image is a placeholder for the request to fill, so the size is read from it
    // afterwards.
    ImageBuffer image(1, 1, TextureFormat::RGBA32);
    system.RequestTextureInput(materialID, decoded.textureID, &image);
    const size_t rowBytes = size_t(image.GetWidth()) * 4;
    decoded.pixels.resize(rowBytes * size_t(image.GetHeight()));
    // Rows are copied one by one because the image may pad them, while the result is packed
    // tightly: a 3 by 2 image gives two rows of 12 bytes, 24 in all.
    for (int32_t y = 0; y < image.GetHeight(); ++y)
        std::memcpy(decoded.pixels.data() + rowBytes * size_t(y), image.GetRowPtr(y), rowBytes);
    decoded.descriptor.width = image.GetWidth();
    decoded.descriptor.height = image.GetHeight();
    // Taken after the resize, which may move the buffer.
    decoded.descriptor.pixels = decoded.pixels.data();
}

// RunJob calls this twice. The first pass sends values and collects the stored UIDs of the outputs
// they alter; the second, with hint set, sends hints without values and then clears the flags. The
// first pass must leave the flags alone, as the second still needs them.
void PushInputs(SubstanceSystem& system, SubstanceJob& job, bool& changed, bool hint, std::set<uint32_t>& toCompute)
{
    ProcTexHandle* handle = job.linked->renderHandle;
    // Index into imageInputs of the next image input. Every path through the loop has to step it
    // past an image: with inputs float, image, float, image, the last one uses imageInputs[1].
    size_t image = 0;
    for (SubstanceInput& input : job.inputs)
    {
        const bool fixed = IsFixedInput(job, input);
        const bool dirty = (input.flags & kInputDirty) != 0;
        if (dirty)
            changed = true;
        if (!dirty && fixed)
        {
            image += input.internalType == kProcTexInputImage ? 1 : 0;
            continue;
        }
        if (hint)
        {
            // kInputNeverHint suppresses the push, but the input still counts as a change.
            // kInputPushAsHint is not cleared, so such an input is hinted again in later runs.
            if ((input.flags & (kInputValueSet | kInputPushAsHint)) != 0)
            {
                if ((input.flags & kInputNeverHint) == 0)
                    if (const uint32_t code = ptxHandlePushInput(handle, kProcTexPushHint, input.internalIndex,
                                                                 static_cast<uint32_t>(input.internalType), nullptr))
                        PostReport(system, job.materialID, "Failed to apply substance input as hint", code);
                changed = true;
                input.flags &= ~kInputValueSet;
            }
            if (dirty)
            {
                changed = true;
                input.flags &= ~kInputDirty;
            }
        }
        else if (dirty || (input.flags & kInputValueSet) != 0 || input.internalType == kProcTexInputImage)
        {
            // A dirty fixed input has no value to send, because the link holds it as a constant,
            // but the outputs it alters are still added below.
            if (!fixed)
            {
                uint32_t code = 0;
                bool report = false;
                const char* text = "Failed to apply substance input";
                if (input.internalType >= 0 && input.internalType <= 3)
                    code = ptxHandlePushInput(handle, 0, input.internalIndex, static_cast<uint32_t>(input.internalType),
                                              input.value.scalar);
                else if (IsIntegerInputType(input.internalType))
                {
                    // Values are stored as floats for all types; the conversion drops the
                    // fraction, so 2.9 becomes 2.
                    int32_t values[4];
                    for (int c = 0; c < 4; ++c)
                        values[c] = static_cast<int32_t>(input.value.scalar[c]);
                    code = ptxHandlePushInput(handle, 0, input.internalIndex, static_cast<uint32_t>(input.internalType),
                                              values);
                }
                else if (input.internalType == kProcTexInputImage)
                {
                    if (image < job.imageInputs.size())
                    {
                        SubstanceImageInput& decoded = job.imageInputs[image];
                        // Reading needs the main thread, so it is done once and the pixels stay
                        // with the job's data for later pushes.
                        if (decoded.pixels.empty())
                            ReadImageInput(system, job.materialID, decoded);
                        code =
                            ptxHandlePushInput(handle, 0, input.internalIndex, kProcTexInputImage, &decoded.descriptor);
                    }
                    else
                    {
                        report = true;
                        text = "Failed to apply substance input image";
                    }
                }
                else
                {
                    report = true;
                    text = "Unsupported substance input type";
                }
                if (report || code != 0)
                    PostReport(system, job.materialID, text, 0);
            }
            toCompute.insert(input.alteredTexturesUID.begin(), input.alteredTexturesUID.end());
        }
        if (input.internalType == kProcTexInputImage)
            ++image;
    }
}

// Asks the handle for the outputs that have a texture, are in toCompute and did not come from the
// cache. The pass without hint also adds outputs that have no pixels yet.
void PushOutputs(SubstanceSystem& system, SubstanceJob& job, bool& changed, bool hint, std::set<uint32_t>& toCompute,
                 const std::set<uint32_t>& cached)
{
    if (!hint)
        for (const SubstanceOutputRecord& output : job.outputs)
            if (output.textureID != 0 && !output.hasData)
            {
                toCompute.insert(output.storedUID);
                changed = true;
            }
    system.JobOutputs().clear();
    std::vector<uint32_t> list;
    for (const SubstanceOutputRecord& output : job.outputs)
        if (output.textureID != 0 && toCompute.count(output.storedUID) != 0 && cached.count(output.storedUID) == 0)
        {
            // toCompute and cached hold stored UIDs, but the handle knows the runtime ones, so
            // this map leads from a runtime UID back to the texture it is for.
            system.JobOutputs()[output.runtimeUID] = output.textureID;
            list.push_back(output.runtimeUID);
        }
    if (list.empty())
    {
        // With nothing to ask for, the run is called off. Clearing toCompute also leaves the hint
        // pass empty, and that pass resets changed again if a dirty input had set it in between.
        toCompute.clear();
        changed = false;
        return;
    }
    if (const uint32_t code =
            ptxHandlePushOutputs(job.linked->renderHandle, hint ? kProcTexOutputsHint : kProcTexOutputsList,
                                 list.data(), static_cast<uint32_t>(list.size())))
        PostReport(system, job.materialID, "Failed to apply substance texture outputs", code);
}
} // namespace

// Returns true when the caller should send results, even if there are none, as for a broken or
// unlinked job. False means that nothing needed computing and the request must be answered
// separately.
bool RunJob(SubstanceSystem& system, SubstanceJob& job, std::map<int32_t, SubstanceTextureResult>& results)
{
    if ((job.flags & kSubstanceBroken) != 0 || job.linked == nullptr || job.linked->renderHandle == nullptr)
        return true;
    std::set<uint32_t> cached;
    if (ReadSubstanceCache(job, results, cached))
    {
        // Only the dirty flag is cleared. kInputValueSet stays, because the handle never received
        // these values, and the next run that does compute will push them.
        for (SubstanceInput& input : job.inputs)
            input.flags &= ~kInputDirty;
        job.flags &= ~kSubstanceGenerateAll;
        return true;
    }
    system.MakeCurrentPackage(job.linked);
    const bool all = (job.flags & kSubstanceGenerateAll) != 0;
    job.flags &= ~kSubstanceGenerateAll;
    const bool readable = (job.flags & kSubstanceReadable) != 0;
    std::set<uint32_t> toCompute;
    bool changed = false;
    // The order matters: values first, since they fill toCompute, then the outputs chosen from it,
    // then the same two steps as hints. Adding every output has to come between the first two.
    PushInputs(system, job, changed, false, toCompute);
    if (all || readable)
        for (const SubstanceOutputRecord& output : job.outputs)
            toCompute.insert(output.storedUID);
    PushOutputs(system, job, changed, false, toCompute, cached);
    PushInputs(system, job, changed, true, toCompute);
    PushOutputs(system, job, changed, true, toCompute, cached);
    if (all || readable || changed)
    {
        if (const uint32_t code = ptxHandleStart(job.linked->renderHandle, 0))
            PostReport(system, job.materialID, "Failed to start substance computation", code);
        ptxHandleFlush(job.linked->renderHandle);
        // Written after the start and the flush, when the computed textures can be in results;
        // cached tells which ones were read from disk.
        WriteSubstanceCache(job, results, cached);
        return true;
    }
    ptxHandleFlush(job.linked->renderHandle);
    return false;
}

// Takes over the job: it passes to the main thread with the kSubstanceJobBack command, or is
// destroyed here when the worker is not ready. In that case the request is still answered, so that
// it does not stay outstanding.
void RunSubstanceJob(SubstanceSystem& system, SubstanceJob* job)
{
    if (!system.IsWorkerReady())
    {
        SubstanceCommand answered;
        answered.type = kSubstanceRequestAnswered;
        answered.materialID = job->materialID;
        system.PostToMain(answered, true);
        DestroySubstanceJob(job);
        return;
    }
    // Results are gathered in a map held by the system, so leftovers are cleared before the run
    // and the map is emptied again after sending.
    system.SetCurrentJob(job);
    system.JobResults().clear();
    const bool send = RunJob(system, *job, system.JobResults());
    // Under one lock the job comes first and its results follow as a block. The lock also has to
    // last until the end of the posts, because job->materialID is read after the job itself has
    // been handed over.
    system.LockQueue();
    SubstanceCommand back;
    back.type = kSubstanceJobBack;
    back.job = job;
    back.materialID = job->materialID;
    system.PostToMain(back, false);
    if (send)
    {
        for (auto& entry : system.JobResults())
        {
            SubstanceCommand result;
            result.type = kSubstanceResult;
            result.materialID = job->materialID;
            result.textureID = entry.first;
            result.result = entry.second;
            system.PostToMain(result, false);
        }
    }
    else
    {
        SubstanceCommand answered;
        answered.type = kSubstanceRequestAnswered;
        answered.materialID = job->materialID;
        system.PostToMain(answered, false);
    }
    system.JobResults().clear();
    system.UnlockQueue();
    system.SetCurrentJob(nullptr);
}
