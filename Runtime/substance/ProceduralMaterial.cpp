/*
 * Loads, links and rebuilds materials whose textures are generated from a substance package.
 * Loading restores the saved fields, ties the material to its package, image inputs and output
 * textures, and may queue a first generation. Later, SetInputValue only records new values;
 * Rebuild queues the work, TakeJobResult copies a finished job back into the material and its
 * textures, and OnResultsApplied closes the request. A clone starts out sharing its source's
 * textures and gets its own in InitializeClone, which its first Rebuild reaches through the
 * clone-pending flag. Package data is reference counted, so archive and materials can each hold it
 * independently.
 */
#include "Runtime/substance/ProceduralMaterial.h"

#include <cmath>
#include <cstring>

#include "Runtime/Mono/ScriptExceptions.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/substance/ProceduralTexture.h"
#include "Runtime/substance/SubstanceSystem.h"
#include "Runtime/substance/SubstanceTransfers.h"

// ---- Classes -------------------------------------------------------------------------

VELTO_IMPLEMENT_OBJECT_CLASS(ProceduralMaterial, "ProceduralMaterial", "", ProceduralMaterial::kClassID,
                             kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(SubstanceArchive, "SubstanceArchive", "", SubstanceArchive::kClassID, kClassFlagsNone)

SubstanceArchive::SubstanceArchive(MemoryLabel label, ObjectCreationMode)
    : NamedObject(label)
{
}

SubstanceArchive::~SubstanceArchive()
{
    if (m_Package != nullptr)
        m_Package->Unref(kMemSubstance);
}

// Puts the bytes into a new package block instead of changing the old one, because materials may
// still hold references to that block. Only the archive's own reference to the old block is
// dropped; a material sees the new bytes once its references are resolved again.
void SubstanceArchive::SetPackageBytes(const std::vector<uint8_t>& bytes)
{
    if (m_Package != nullptr)
        m_Package->Unref(kMemSubstance);
    m_Package = VELTO_NEW(SubstancePackageData, kMemSubstance);
    m_Package->bytes = bytes;
}

template <typename TransferFunction>
void SubstanceArchive::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // The package is plain bytes without object references, so an ID remap pass has nothing to
    // visit here.
    if constexpr (!std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        std::vector<uint8_t> bytes;
        if (m_Package != nullptr)
            bytes = m_Package->bytes;
        TransferField(transfer, "m_PackageData", bytes);
        TransferAlign(transfer);
        // Only reading passes replace the package; a writing pass leaves the block and its
        // reference count alone. After a read the archive has a package block even when the byte
        // array was empty.
        if constexpr (kSubstanceReads<TransferFunction>)
            SetPackageBytes(bytes);
    }
}
VELTO_IMPLEMENT_TRANSFERS(SubstanceArchive)

void RegisterProceduralMaterialClasses()
{
    SubstanceArchive::RegisterClass();
    ProceduralMaterial::RegisterClass();
    ProceduralTexture::RegisterClass();
}

ProceduralMaterial::ProceduralMaterial(MemoryLabel label, ObjectCreationMode mode)
    : Material(label, mode)
{
}

ProceduralMaterial::~ProceduralMaterial() = default;

// One body serves reading, writing and ID remapping. The remap pass visits only object references
// (textures, package, input textures) and skips plain data. The order of the fields is the stored
// order, so a field moved here changes the serialized layout.
template <typename TransferFunction>
void ProceduralMaterial::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    constexpr bool kReads = kSubstanceReads<TransferFunction>;
    constexpr bool kRemap = std::is_same_v<TransferFunction, IDRemapTransfer>;
    if constexpr (!kRemap)
    {
        bool sizeRead = false;
        if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
        {
            // Data up to version 2 stored one size for both sides: a stored m_MaximumSize of 512
            // gives a width and height of 512. If the field is absent, both sides keep their
            // present values. Either way sizeRead keeps the newer fields from being looked up.
            if (transfer.IsVersionAtMost(2))
            {
                int32_t maximum = m_Width;
                TransferField(transfer, "m_MaximumSize", maximum);
                if (transfer.DidReadLastField())
                    m_Width = m_Height = maximum;
                sizeRead = true;
            }
        }
        if (!sizeRead)
        {
            TransferField(transfer, "m_Width", m_Width);
            TransferField(transfer, "m_Height", m_Height);
        }
        TransferField(transfer, "m_GenerateMipmaps", m_GenerateMipmaps);
        // Older data may lack this field; mipmaps are then switched on, whatever the member held
        // before.
        if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
            if (!transfer.DidReadLastField())
                m_GenerateMipmaps = true;
        TransferAlign(transfer);
    }
    TransferField(transfer, "m_Textures", m_Textures);
    if constexpr (!kRemap)
    {
        TransferField(transfer, "m_Flags", m_Data.flags);
        // "Inputs changed" never outlives a load; the writer already wrote the
        // word as held.
        m_Data.flags &= ~kSubstanceInputsChanged;
        if constexpr (kReads)
        {
            // The loading behaviour is first derived from bit 0 of the flags, so flags of 1 give
            // behaviour 1 and flags of 0 give 0. That bit is then cleared, together with 0x20000,
            // so neither survives in the live flags. A stored m_LoadingBehavior, transferred next,
            // replaces the derived value, which is why this must come first.
            m_Data.loadingBehavior = static_cast<int32_t>(m_Data.flags & 1u);
            m_Data.flags &= ~0x20001u;
        }
        TransferField(transfer, "m_LoadingBehavior", m_Data.loadingBehavior);
    }
    TransferField(transfer, "m_SubstancePackage", m_SubstancePackage);
    if constexpr (kRemap)
    {
        // The remap pass does not transfer m_Inputs as a whole, so the texture reference inside
        // each input is visited directly.
        for (SubstanceInput& input : m_Data.inputs)
            TransferField(transfer, "texture", input.value.texture);
    }
    else
    {
        TransferField(transfer, "m_Inputs", m_Data.inputs);
        TransferField(transfer, "m_PrototypeName", m_Data.prototypeName);
    }
    // Runs after the base class has transferred the name, so on a read the fallback is the loaded
    // object name.
    if (m_Data.prototypeName.empty())
        m_Data.prototypeName = GetName();
    if constexpr (!kRemap)
    {
        TransferField(transfer, "m_AnimationUpdateRate", m_AnimationUpdateRate);
        SubstanceHashForm hash;
        // The hash goes through a 16-byte serializable form. Copying it back changes nothing on a
        // write and stores the loaded value on a read.
        std::memcpy(hash.bytes, &m_Data.hash, 16);
        TransferField(transfer, "m_Hash", hash);
        std::memcpy(&m_Data.hash, hash.bytes, 16);
    }
}
VELTO_IMPLEMENT_TRANSFERS(ProceduralMaterial)

// ---- Life cycle and requests ------------------------------------------------------------

void ProceduralMaterial::OnLoaded(int32_t loadMode)
{
    Material::OnLoaded(loadMode);
    m_Data.materialID = GetInstanceID();
    ResolveReferences();
    m_Data.flags |= kSubstanceGenerateAll;
    ResolveAlphaSources();
    SubstanceSystem* system = SubstanceSystemInstance();
    if ((m_Data.loadingBehavior == 1 || m_Data.loadingBehavior == 4) && !IsBroken() && system != nullptr)
    {
        // Loading starts the request count at one instead of adding to it; OnResultsApplied takes
        // it back to zero.
        m_OutstandingRequests = 1;
        QueueSubstance(*system, *this, false);
    }
    if (system != nullptr)
        system->AddAnimated(GetInstanceID(), (m_Data.flags & kSubstanceAnimated) != 0);
}

// Gives up the link and package, then leaves the system's animated set. ReleaseLinkedSubstance
// does not touch the animated flag, so the test after it still sees the right value.
void ProceduralMaterial::CleanupBeforeDestroy()
{
    Material::CleanupBeforeDestroy();
    ReleaseLinkedSubstance();
    if (SubstanceSystem* system = SubstanceSystemInstance())
        if ((m_Data.flags & kSubstanceAnimated) != 0)
            system->RemoveAnimated(GetInstanceID());
}

// Connects the loaded pointers to live objects and rebuilds the image input and output records
// from them. A failure sets the broken flag and returns early, leaving later records unresolved.
// The flag is not cleared here, so a later successful call does not by itself repair the material.
void ProceduralMaterial::ResolveReferences()
{
    if (m_Textures.empty())
    {
        m_Data.flags |= kSubstanceBroken;
        return;
    }
    SubstanceArchive* archive = m_SubstancePackage;
    if (archive != nullptr && archive->GetPackageData() != nullptr)
        m_Data.SetPackage(archive->GetPackageData());
    else
    {
        m_SubstancePackage = PPtr<SubstanceArchive>();
        // Behaviour 3 is the bake-and-discard mode, whose textures can stand without a package.
        // Any other mode cannot generate without one, so the material counts as broken.
        if (m_Data.loadingBehavior != 3)
        {
            m_Data.flags |= kSubstanceBroken;
            return;
        }
        m_Data.SetPackage(nullptr);
    }
    size_t image = 0;
    for (SubstanceInput& input : m_Data.inputs)
    {
        if (input.internalType != kProcTexInputImage)
            continue;
        Texture2D* texture = input.value.texture;
        if (texture == nullptr)
            input.value.texture = PPtr<Texture2D>();
        // Image records are packed in input order, skipping other inputs: with inputs float,
        // image, float, image, the second image uses record 1, not 3. A missing texture still
        // takes its record, with ID 0, so the following images keep their positions.
        if (m_Data.imageInputs.size() <= image)
            m_Data.imageInputs.emplace_back();
        m_Data.imageInputs[image++].textureID = texture != nullptr ? input.value.texture.GetInstanceID() : 0;
    }
    m_Data.outputs.resize(m_Textures.size());
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = m_Textures[i];
        if (texture == nullptr)
        {
            m_Textures[i] = PPtr<ProceduralTexture>();
            m_Data.outputs[i] = SubstanceOutputRecord();
            m_Data.outputs[i].alphaSourceIsGrayscale = true;
            m_Data.flags |= kSubstanceBroken;
            return;
        }
        m_Data.outputs[i] = texture->Output();
        m_Data.outputs[i].hasData = texture->HasGeneratedData() && texture->GetDataWidth() > 0;
        m_Data.outputs[i].usage = texture->GetLightmapFormat();
        // Ownership is taken only when the recorded owner is no longer in memory. A clone that
        // still shares its source's textures therefore does not take them from a living source.
        if (FindInstanceIDInMemory(texture->GetOwnerMaterial()) == nullptr)
            texture->SetOwnerMaterial(GetInstanceID());
    }
}

// An output names its alpha source by output type; this looks up the UID of the first output with
// that type. For example, alphaSource 3 with a candidate of type 3 and UID 40 stores 40. Outputs
// with no alpha source or an already stored UID are skipped, and without a match the UID stays 0.
void ProceduralMaterial::ResolveAlphaSources()
{
    for (SubstanceOutputRecord& output : m_Data.outputs)
    {
        if (output.alphaSource == 0 || output.storedAlphaSourceUID != 0)
            continue;
        for (const SubstanceOutputRecord& candidate : m_Data.outputs)
            if (candidate.type == output.alphaSource)
            {
                output.storedAlphaSourceUID = candidate.storedUID;
                break;
            }
    }
}

void ProceduralMaterial::MarkAllInputsDirty()
{
    for (SubstanceInput& input : m_Data.inputs)
        input.flags |= kInputDirty;
}

// Drops the link and the package reference, then marks everything for regeneration, since results
// made through the old link no longer count. The handle user must be removed first, because the
// render handle is reached through the link. A caller that still needs the package must hold its
// own reference across this call.
void ProceduralMaterial::ReleaseLinkedSubstance()
{
    if (m_Data.linked != nullptr)
        if (SubstanceSystem* system = SubstanceSystemInstance())
            system->RemoveHandleUser(m_Data.linked->renderHandle, GetInstanceID());
    m_Data.SetLinked(nullptr);
    m_Data.SetPackage(nullptr);
    MarkAllInputsDirty();
    m_Data.flags |= kSubstanceGenerateAll;
}

// Returns true when the operation may go on. For a frozen material, raise selects a script
// exception; otherwise the message is logged as an error and false tells the caller to stop.
bool ProceduralMaterial::CheckNotFrozen(const char* operation, bool raise)
{
    if (!IsFrozen())
        return true;
    if (raise)
        RaiseInvalidOperationException(
            "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used anymore.",
            GetName(), operation);
    EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                    "ProceduralMaterial %s has been frozen with FreezeAndReleaseSourceData() and %s() cannot be used "
                    "anymore.",
                    GetName(), operation);
    return false;
}

void ProceduralMaterial::Rebuild()
{
    // A pending clone still shares its source's textures, so generating now would write into them.
    // InitializeClone makes separate ones and queues the link itself, so no second request is
    // queued here.
    if ((m_Data.flags & kSubstanceClonePending) != 0)
    {
        InitializeClone(*this, true);
        return;
    }
    if (m_Data.loadingBehavior == 3 && PlayStateActive())
        return;
    SubstanceSystem* system = SubstanceSystemInstance();
    if (system == nullptr)
        return;
    // Counted before queueing; each request is matched by one decrement in OnResultsApplied.
    ++m_OutstandingRequests;
    QueueSubstance(*system, *this, false);
}

// Takes ownership of the job and destroys it in every case. The material is looked up by ID
// because it may have been destroyed while the job was running, in which case the results are
// dropped.
void ProceduralMaterial::TakeJobResult(SubstanceJob* job)
{
    ProceduralMaterial* material = ObjectCast<ProceduralMaterial>(FindInstanceIDInMemory(job->materialID));
    if (material != nullptr)
    {
        ProceduralMaterialData& data = material->m_Data;
        // The values set on the material since the job left stay.
        std::vector<SubstanceValue> kept;
        // If a scalar was 0.2 when the job left and has since been set to 0.5, the assignment
        // below would bring back 0.2; the saved copy restores 0.5.
        for (const SubstanceInput& input : data.inputs)
            kept.push_back(input.value);
        data = *job;
        for (size_t i = 0; i < kept.size() && i < data.inputs.size(); ++i)
            data.inputs[i].value = kept[i];
        for (SubstanceOutputRecord& output : data.outputs)
        {
            ProceduralTexture* texture = ObjectCast<ProceduralTexture>(FindInstanceIDInMemory(output.textureID));
            if (texture == nullptr)
                continue;
            // Texture flags and upload state belong to the live texture, not to the job, so they
            // are carried across the overwrite of its output record.
            const uint32_t flags = texture->Output().textureFlags;
            const int32_t state = texture->Output().uploadState;
            texture->Output() = output;
            texture->Output().textureFlags = flags;
            texture->Output().uploadState = state;
            output.hasData = texture->HasGeneratedData() && texture->GetDataWidth() > 0;
        }
    }
    DestroySubstanceJob(job);
}

void ProceduralMaterial::OnResultsApplied()
{
    // The linked substance counts the materials still waiting for their first results. Clearing
    // the flag makes this material leave that count only once, however many results follow.
    if ((m_Data.flags & kSubstanceAwaitingFirstResults) != 0)
    {
        m_Data.flags &= ~kSubstanceAwaitingFirstResults;
        if (m_Data.linked != nullptr)
            m_Data.linked->awaitingFirstResults.fetch_sub(1);
    }
    --m_OutstandingRequests;
}

void ProceduralMaterial::ReleaseImageInputPixels()
{
    for (SubstanceImageInput& image : m_Data.imageInputs)
    {
        // Swapping with an empty vector frees the memory; clear() would keep the capacity. The
        // descriptor is reset with it so that it does not describe pixels that are gone, while the
        // texture ID stays.
        std::vector<uint8_t>().swap(image.pixels);
        image.descriptor = ProcTexImageDesc();
    }
}

void ProceduralMaterial::ReplaceTextureReferences(int32_t oldTextureID, Texture* texture)
{
    RebuildPropertySheet();
    UnshareData();
    // The names are collected first so that SetTexture does not change the saved properties while
    // they are being walked.
    std::vector<FastPropertyName> names;
    for (auto& entry : m_SavedProperties.m_TexEnvs)
    {
        Texture* current = ObjectCast<Texture>(FindInstanceIDInMemory(entry.second.m_Texture));
        if (current != nullptr && current->GetTextureID() == oldTextureID)
            names.push_back(entry.first);
    }
    for (FastPropertyName name : names)
        SetTexture(name, texture);
}

// Brings values into the form the input accepts, changing only the caller's array and only the
// components the input type has.
void ClampSubstanceInputValue(const SubstanceInput& input, float values[4])
{
    if (input.type == 7 && !input.enumValues.empty())
    {
        const int32_t wanted = static_cast<int32_t>(values[0]);
        for (const SubstanceEnumItem& item : input.enumValues)
            if (item.value == wanted)
                return;
        // A value not in the enumeration falls back to its first item: with items 0, 2 and 5, a
        // wanted 3 becomes 0.
        values[0] = static_cast<float>(input.enumValues.front().value);
        return;
    }
    const int32_t components = SubstanceInputComponentCount(input.internalType);
    const bool integer = IsIntegerInputType(input.internalType);
    for (int32_t c = 0; c < components; ++c)
    {
        if ((input.flags & kInputClamp) != 0)
        {
            if (integer)
            {
                // Rounds before limiting, so 2.6 becomes 3 and a maximum of 2 then brings it down
                // to 2.
                int32_t v = static_cast<int32_t>(values[c] + 0.5f);
                v = std::max(v, static_cast<int32_t>(input.minimum));
                v = std::min(v, static_cast<int32_t>(input.maximum));
                values[c] = static_cast<float>(v);
            }
            else
            {
                if (values[c] < input.minimum)
                    values[c] = input.minimum;
                if (values[c] > input.maximum)
                    values[c] = input.maximum;
            }
        }
        else if (integer)
            values[c] = static_cast<float>(static_cast<int32_t>(values[c] + 0.5f));
    }
}

// Records a new value without generating anything; the caller follows with Rebuild, as
// UpdateAnimation does. Unknown names and broken materials are ignored silently.
void ProceduralMaterial::SetInputValue(const char* name, const float value[4], int32_t textureID)
{
    if (PlayStateActive() && m_Data.loadingBehavior == 3)
    {
        char text[512];
        std::snprintf(text, sizeof(text),
                      "ProceduralMaterial %s is in 'BakeAndDiscard' mode and its inputs cannot be set.", GetName());
        EngineLog(text, 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        return;
    }
    SubstanceInput* found = nullptr;
    for (SubstanceInput& input : m_Data.inputs)
        if (input.name == name)
        {
            found = &input;
            break;
        }
    // Labels are tried only after no input name has matched, so a label equal to another input's
    // name cannot hide that input.
    if (found == nullptr)
        for (SubstanceInput& input : m_Data.inputs)
            if (input.label == name)
            {
                found = &input;
                break;
            }
    if (found == nullptr || IsBroken())
        return;
    float values[4] = {value[0], value[1], value[2], value[3]};
    // Limiting comes before the comparison, so setting 15 on a clamped input with maximum 10 that
    // already holds 10 is no change.
    ClampSubstanceInputValue(*found, values);
    bool changed = false;
    if (found->type == 8)
    {
        changed = found->value.texture.GetInstanceID() != textureID;
        if (changed)
            found->value.texture = PPtr<Texture2D>(textureID);
    }
    else
    {
        // Types without components (images and the like) compare nothing and
        // count as changed.
        const int32_t n = SubstanceInputComponentCount(found->internalType);
        changed = n == 0 || std::memcmp(found->value.scalar, values, sizeof(float) * size_t(n)) != 0;
        if (changed)
            std::memcpy(found->value.scalar, values, sizeof(float) * size_t(std::max(n, 4)));
    }
    if (changed)
    {
        found->flags |= kInputValueSet;
        // In these two modes one changed value marks every input dirty and asks for all outputs,
        // not just those that depend on this input.
        if (m_Data.loadingBehavior == 4 || m_Data.loadingBehavior == 5)
        {
            m_Data.flags |= kSubstanceInputsChanged | kSubstanceGenerateAll;
            MarkAllInputsDirty();
        }
    }
    // With fixed inputs, the output size and random seed are part of the existing link, so setting
    // either one drops it, even when the value is the same. Other inputs keep the link.
    if ((m_Data.flags & kSubstanceFixedInputs) != 0 && (found->name == "$outputsize" || found->name == "$randomseed"))
    {
        m_Data.flags &= ~kSubstanceFixedInputs;
        SubstancePackageData* package = m_Data.package;
        // ReleaseLinkedSubstance gives up the material's package reference, which could be the
        // last one. This temporary reference keeps the package alive until SetPackage has taken a
        // new one.
        if (package != nullptr)
            package->AddRef();
        ReleaseLinkedSubstance();
        m_Data.SetPackage(package);
        if (package != nullptr)
            package->Unref(kMemSubstance);
    }
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    // The rate is in milliseconds and time in seconds: with a rate of 40 and a last update at 2.0,
    // the next comes after 2.04. A time earlier than the last update means the clock was restarted
    // and updates at once. A rate of zero turns animation off.
    if (m_AnimationUpdateRate > 0 &&
        (time < m_LastAnimationTime || time > m_LastAnimationTime + m_AnimationUpdateRate / 1000.0f))
    {
        m_LastAnimationTime = time;
        const float value[4] = {time, 0, 0, 0};
        SetInputValue("$time", value, 0);
        Rebuild();
    }
}

// Makes a light copy that shares the source's package and textures and generates nothing yet. The
// link is not copied; the clone-pending flag leaves the rest to InitializeClone. Returns null if
// the object cannot be created.
ProceduralMaterial* CloneProceduralMaterial(ProceduralMaterial& source)
{
    Object* object = Object::Produce(ProceduralMaterial::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    ProceduralMaterial* clone = ObjectCast<ProceduralMaterial>(object);
    if (clone == nullptr)
        return nullptr;
    clone->Reset();
    clone->CopySettingsFrom(source);
    clone->m_SubstancePackage = source.m_SubstancePackage;
    clone->m_Width = source.m_Width;
    clone->m_Height = source.m_Height;
    clone->m_GenerateMipmaps = source.m_GenerateMipmaps;
    clone->m_Textures = source.m_Textures;
    clone->m_AnimationUpdateRate = source.m_AnimationUpdateRate;
    ProceduralMaterialData& data = clone->Data();
    data.materialID = clone->GetInstanceID();
    data.prototypeName = source.Data().prototypeName;
    data.inputs = source.Data().inputs;
    data.flags = (source.Data().flags & ~kSubstanceFixedInputs) | kSubstanceClonePending | kSubstanceCachedLink;
    data.SetPackage(source.Data().package);
    data.loadingBehavior = source.Data().loadingBehavior;
    data.hash = source.Data().hash;
    if (!source.IsFrozen())
        clone->ResolveReferences();
    return clone;
}

Material* ProceduralMaterial::CloneForRendererInstance()
{
    return CloneProceduralMaterial(*this);
}

void InitializeClone(ProceduralMaterial& material, bool rename)
{
    ProceduralMaterialData& data = material.Data();
    // Cleared before anything else, so the clone is set up only once and later Rebuild calls take
    // the normal path.
    data.flags &= ~kSubstanceClonePending;
    if (data.loadingBehavior == 3 && PlayStateActive())
        return;
    for (PPtr<ProceduralTexture>& pointer : material.m_Textures)
    {
        ProceduralTexture* old = pointer;
        ProceduralTexture* texture = old != nullptr ? CloneProceduralTexture(*old, &material) : nullptr;
        // A missing or uncloned texture leaves a null pointer, which makes ResolveReferences below
        // mark the material as broken.
        pointer = PPtr<ProceduralTexture>(texture != nullptr ? texture->GetInstanceID() : 0);
        if (texture != nullptr && rename)
        {
            core::string name = old->GetName();
            name += " (Clone)";
            texture->SetName(name.c_str());
        }
    }
    material.MarkAllInputsDirty();
    data.flags |= kSubstanceGenerateAll;
    // Must follow the texture cloning, since it builds the output records from the textures the
    // material points to now.
    material.ResolveReferences();
    if (data.loadingBehavior == 0 || data.loadingBehavior == 5)
        data.flags |= kSubstanceGenerateRequested;
    SubstanceSystem* system = SubstanceSystemInstance();
    // When QueueLink returns false, one outstanding request is counted, to be matched later by
    // OnResultsApplied.
    if (system != nullptr && !QueueLink(*system, material))
        material.IncrementOutstandingRequests();
}
