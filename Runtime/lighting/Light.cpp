/*
 * Implements the light component on top of a reference-counted SharedLightData record that others
 * may hold while the component changes. Code that edits the record calls MakeDataUnique first, so
 * it writes to a private copy whenever somebody else still has a reference. Loading, activation
 * and transform changes refresh the matrices first, then the derived values, then the halo and
 * flare that read them. Active lights are linked into a circular intrusive list, while a separate
 * vector holds every constructed light, so a global recalculation also reaches inactive ones.
 */
#include "Runtime/lighting/Light.h"

#include <algorithm>
#include <vector>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Mono/IAnimation.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/camera/HaloManager.h"
#include "Runtime/camera/LensFlares.h"
#include "Runtime/files/persistent/GenericPropertyBinding.h"
#include "Runtime/graphics/Texture.h"
#include "Runtime/lighting/LightAnimationBindings.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Runtime/objects/serialize/PPtrTransfers.h"
#include "Runtime/serialize/BasicValueTransfers.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/transform/Transform.h"
#include "Runtime/transform/TransformHierarchy.h"

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(Light, "Light", "", Light::kClassID, kClassFlagsNone,
                                            &Light::InitializeClass, &Light::PostInitializeClass, &Light::CleanupClass)

// The stored reference of the light's lens flare (a Flare asset).
struct LightFlareRef
{
    InstanceID m_InstanceID = 0;
};

template <>
struct SerializeTraits<LightFlareRef>
{
    static const char* TypeName() { return "PPtr<Flare>"; }
    static constexpr bool kIsBasic = false;
    static constexpr uint32_t kTolerantFlags = kTolerantCompoundField;
    static constexpr size_t kMinStoredSize = 12;
};

template <typename TTransfer>
void TransferValue(TTransfer& transfer, LightFlareRef& value)
{
    TransferPPtrValue(transfer, value.m_InstanceID);
}

// The sizes agree with the fields transferred below, counted at four bytes each: seven make 28 and
// three make 12. A field added to either struct needs its size raised too.
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(ShadowSettings, "ShadowSettings", 28)
VELTO_STRUCT_SERIALIZE_TRAITS_SIZED(LightBakingOutput, "LightBakingOutput", 12)

template <typename TTransfer>
void TransferValue(TTransfer& transfer, ShadowSettings& value)
{
    TransferField(transfer, "m_Type", value.m_Type);
    TransferField(transfer, "m_Resolution", value.m_Resolution);
    TransferField(transfer, "m_CustomResolution", value.m_CustomResolution);
    TransferField(transfer, "m_Strength", value.m_Strength);
    TransferField(transfer, "m_Bias", value.m_Bias);
    TransferField(transfer, "m_NormalBias", value.m_NormalBias);
    TransferField(transfer, "m_NearPlane", value.m_NearPlane);
}

template <typename TTransfer>
void TransferValue(TTransfer& transfer, LightBakingOutput& value)
{
    TransferField(transfer, "probeOcclusionLightIndex", value.probeOcclusionLightIndex);
    TransferField(transfer, "occlusionMaskChannel", value.occlusionMaskChannel);
    TransferField(transfer, "lightmappingMask", value.lightmappingMask);
}

namespace
{
// The constructor adds to this vector and the destructor erases from it. A function-local static
// is built at its first use, so it does not depend on initialisation order between source files.
std::vector<Light*>& AllLights()
{
    static std::vector<Light*> s_Lights;
    return s_Lights;
}

LightListNode& ActiveListHead()
{
    static LightListNode s_Head = []
    {
        LightListNode head;
        return head;
    }();
    // An empty ring is a head that points at itself, which spares linking and unlinking any null
    // checks at the ends. The links are set here and not in the initialiser because they need the
    // address of the static itself, not of the local the lambda returns.
    if (s_Head.next == nullptr)
        s_Head.next = s_Head.previous = &s_Head;
    return s_Head;
}
} // namespace

LightListNode& GetActiveLightList()
{
    return ActiveListHead();
}

Light* Light::FromListNode(LightListNode* node)
{
    return node->owner;
}

Light::Light(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
    m_Data = VELTO_NEW(SharedLightData, label, label);
    m_ListNode.owner = this;
    AllLights().push_back(this);
}

Light::~Light()
{
    // Does nothing when cleanup has already unlinked the node; otherwise the list would keep a
    // pointer into freed memory.
    UnlinkFromActiveList();
    if (m_Data != nullptr)
    {
        // Gives up this component's reference only. A camera list that still holds the record
        // keeps it alive after the light is gone.
        m_Data->Unref(m_Data->GetLabel());
        m_Data = nullptr;
    }
    auto& all = AllLights();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void Light::CleanupBeforeDestroy()
{
    UnlinkFromActiveList();
    // A destroyed light is not deactivated first: its halo and flare go here.
    RemoveHaloAndFlare();
    // Detaching comes first, so the clearing acts on a record that belongs to this light alone.
    MakeDataUnique();
    m_Data->commandBuffers.ClearAll();
    Super::CleanupBeforeDestroy();
}

// Copy on write. With a count of 1 the record is edited in place. With a count of 2, say the light
// and one camera list, the light clones the record, drops its own reference so the old one falls
// to 1, and continues with the clone. A pointer into m_Data taken before this call may therefore
// refer to the old record afterwards.
void Light::MakeDataUnique()
{
    if (m_Data->GetRefCount() == 1)
        return;
    SharedLightData* copy = VELTO_NEW(SharedLightData, m_Data->GetLabel(), *m_Data);
    m_Data->Unref(m_Data->GetLabel());
    m_Data = copy;
}

// The reference suits immediate edits; fetch it again for later ones, since the record may be
// shared or replaced by then. Derived values and effects do not follow an edit until
// RecalculateDerived runs.
SharedLightData& Light::EditData()
{
    MakeDataUnique();
    return *m_Data;
}

void Light::RecalculateDerived()
{
    MakeDataUnique();
    m_Data->hasCookie = m_Data->ResolveCookie() != nullptr;
    m_Data->ComputeDerived();
    // Both effects take their colour from the GPU data, so they come after ComputeDerived.
    UpdateHalo();
    UpdateFlare();
}

void Light::OnLoaded(int32_t loadMode)
{
    Super::OnLoaded(loadMode);
    MakeDataUnique();
    m_Data->ownerID = GetInstanceID();
    GameObject* gameObject = GetGameObject();
    // With bit 0 of loadMode set, or for a disabled or inactive light, the matrices stay as they
    // are. AddToManager reads the transform when the light is activated.
    if ((loadMode & 1) == 0 && GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy())
    {
        if (Transform* transform = gameObject->GetTransform())
            m_Data->UpdateMatrices(*transform);
    }
    RecalculateDerived();
    m_Data->UpdateCookieInfo();
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    MakeDataUnique();
    m_Data->Validate();
}

void Light::Reset()
{
    Super::Reset();
    MakeDataUnique();
    m_Data->ResetToDefaults();
}

void Light::AddToManager()
{
    MakeDataUnique();
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr)
    {
        if (Transform* transform = gameObject->GetTransform())
            m_Data->UpdateMatrices(*transform);
    }
    // Matrices feed the GPU data: rebuild it so a light enabled after a move
    // is not drawn where it was.
    m_Data->ComputeDerived();
    // Unlinking first lets a repeated call move the node to the tail instead of linking it twice.
    // The node gets its own links before its neighbours change: a ring of head and A becomes head,
    // A, this light, and back to head.
    UnlinkFromActiveList();
    LightListNode& head = GetActiveLightList();
    m_ListNode.previous = head.previous;
    m_ListNode.next = &head;
    head.previous->next = &m_ListNode;
    head.previous = &m_ListNode;
    UpdateHalo();
    UpdateFlare();
}

void Light::RemoveFromManager()
{
    UnlinkFromActiveList();
    RemoveHaloAndFlare();
}

// Handle 0 means no halo and handle -1 no flare. Resetting them makes a second call do nothing,
// which matters because deactivation and destruction both come through here.
void Light::RemoveHaloAndFlare()
{
    if (m_HaloHandle != 0)
    {
        if (HaloManager* halos = GetHaloManager())
            halos->Remove(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        GetFlareManager().DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

// Looks at the enabled and active state, not at membership in the active list, so OnLoaded can
// already create effects before AddToManager has run.
bool Light::ShowsEffects() const
{
    GameObject* gameObject = GetGameObject();
    return GetEnabled() && gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

uint32_t Light::LayerBit() const
{
    GameObject* gameObject = GetGameObject();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0u;
    // Shifting a 32-bit value by 32 or more is undefined, so such a layer yields an empty mask.
    // Layer 5 gives 32, and a light without a game object counts as layer 0 and gives 1.
    return layer < 32 ? 1u << layer : 0u;
}

ColorRGBAf Light::EffectColor() const
{
    const float* c = m_Data->gpuData.color;
    ColorRGBAf color(c[0], c[1], c[2], c[3]);
    // In colour space 1 the colour channels are converted from linear to gamma for the effects;
    // alpha is not converted.
    if (QueryActiveColorSpace() == 1)
    {
        color.r = LinearToGammaChannel(color.r);
        color.g = LinearToGammaChannel(color.g);
        color.b = LinearToGammaChannel(color.b);
    }
    return color;
}

// Brings the halo in line with the light's current state: it is created on first need, updated in
// place under the same handle, and removed once the light should not show one. It can therefore be
// called after any change.
void Light::UpdateHalo()
{
    HaloManager* halos = GetHaloManager();
    if (m_Data->drawHalo && ShowsEffects() && halos != nullptr)
    {
        const RenderSettings* settings = GetRenderSettings();
        const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.5f;
        if (m_HaloHandle == 0)
            m_HaloHandle = halos->Add();
        // Add may yield no halo. The handle then stays 0 and the next update tries again.
        if (m_HaloHandle == 0)
            return;
        ColorRGBAf color = EffectColor();
        const float scale = LinearToGammaChannel(strength);
        color = ColorRGBAf(color.r * scale, color.g * scale, color.b * scale, color.a * scale);
        // Strength scales the colour through the gamma curve but the size directly. At strength
        // 0.5 a point light of range 10 gets size 5, and a 2 by 3 area light takes its longer side
        // and gets 1.5.
        const float extent =
            m_Data->type == kLightArea ? std::max(m_Data->areaSize.x, m_Data->areaSize.y) : m_Data->range;
        halos->Update(m_HaloHandle, m_Data->GetPosition(), ColorRGBA32::FromColorRGBA(color), LayerBit(),
                      strength * extent);
        return;
    }
    if (m_HaloHandle != 0)
    {
        if (halos != nullptr)
            halos->Remove(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

void Light::UpdateFlare()
{
    FlareManager& flares = GetFlareManager();
    // A stored ID that does not resolve to a Flare counts as no flare, so an existing one is
    // deleted below.
    if (ObjectCast<Flare>(ResolveInstanceID(m_Flare)) != nullptr && ShowsEffects())
    {
        const bool directional = m_Data->type == kLightDirectional;
        // A directional light has no useful position, so it passes its world-space forward axis
        // instead, and the directional flag tells the flare manager which of the two it received.
        const Vector3f position =
            directional ? m_Data->lightToWorld.MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f)) : m_Data->GetPosition();
        if (m_FlareHandle == -1)
            m_FlareHandle = flares.AddFlare();
        const RenderSettings* settings = GetRenderSettings();
        flares.UpdateFlare(m_FlareHandle, m_Flare, position, directional, EffectColor(), LayerBit(), 6u,
                           settings != nullptr ? settings->GetFlareStrength() : 1.0f,
                           settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f);
        return;
    }
    if (m_FlareHandle != -1)
    {
        flares.DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

void Light::UnlinkFromActiveList()
{
    if (!m_ListNode.IsLinked())
        return;
    m_ListNode.previous->next = m_ListNode.next;
    m_ListNode.next->previous = m_ListNode.previous;
    // Cleared links mark the node as outside the list, so deactivation followed by destruction
    // unlinks it just once.
    m_ListNode.previous = m_ListNode.next = nullptr;
}

void Light::InitializeClass()
{
    RegisterFieldRename("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterFieldRename("Light", "m_Color", "m_ColorFilter");
    GetMessageRegistry().RegisterHandler(
        GetClassInfoStatic(), kOnTransformChanged,
        [](Object* receiver, int32_t, MessageData&)
        {
            auto& light = *static_cast<Light*>(receiver);
            // A light that is not in the manager skips the work, because AddToManager reads the
            // transform afresh on activation.
            if (!light.IsAddedToManager())
                return;
            light.MakeDataUnique();
            if (GameObject* gameObject = light.GetGameObject())
            {
                if (Transform* transform = gameObject->GetTransform())
                    light.m_Data->UpdateMatrices(*transform);
            }
            light.RecalculateDerived();
        },
        GetMessageParameterClass(kMessageParameterInt));
}

void Light::PostInitializeClass()
{
    RegisterAnimationBindings();
}

void Light::RegisterAnimationBindings()
{
    if (IAnimation* animation = ModuleRegistry::Animation())
        animation->RegisterBinding(GetClassInfoStatic(), kLightBindingCustomType, &GetLightAnimationBinding());
}

void Light::CleanupClass() {}

template <typename TransferFunction>
void Light::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    // The version is set ahead of the fields, as the upgrade branches below query it.
    TransferSetVersion(transfer, kVersion);
    if constexpr (std::is_same_v<TransferFunction, IDRemapTransfer>)
    {
        // Remapping visits just the two references, cookie and flare. Only a write-back changes
        // the record, so a pass that merely reads IDs makes no copy.
        if (transfer.IsWriteBack())
            MakeDataUnique();
        TransferField(transfer, "m_Cookie", m_Data->cookie);
        LightFlareRef flare{m_Flare};
        TransferField(transfer, "m_Flare", flare);
        m_Flare = flare.m_InstanceID;
        return;
    }
    else
    {
        // A read never changes a record another thread holds.
        if constexpr (!std::is_same_v<TransferFunction, DirectBinaryWrite> &&
                      !std::is_same_v<TransferFunction, TypeTreeBuilder>)
            MakeDataUnique();
        SharedLightData& data = *m_Data;
        TransferField(transfer, "m_Type", data.type);
        TransferField(transfer, "m_Color", data.color);
        TransferField(transfer, "m_Intensity", data.intensity);
        TransferField(transfer, "m_Range", data.range);
        TransferField(transfer, "m_SpotAngle", data.spotAngle);
        bool oldCookieSize = false;
        if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
            oldCookieSize = transfer.IsVersionAtMost(2);
        // Data up to version 2 derives the cookie size from the spot angle, so an angle of 30
        // gives 60. This relies on the angle having been read above.
        if (oldCookieSize)
            data.cookieSize = data.spotAngle * 2.0f;
        else
            TransferField(transfer, "m_CookieSize", data.cookieSize);
        TransferField(transfer, "m_Shadows", data.shadows);
        TransferField(transfer, "m_Cookie", data.cookie);
        TransferField(transfer, "m_DrawHalo", data.drawHalo);
        TransferAlign(transfer);
        TransferField(transfer, "m_BakingOutput", data.bakingOutput);
        if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
        {
            // Up to version 6 a single lightmapped flag is converted into the baking output. It
            // starts from the mask, is read from the old field, and then selects the new mask.
            // Both indices become -1, which for the probe index means a light the probes do not
            // know.
            if (transfer.IsVersionAtMost(6))
            {
                bool lightmapped = data.bakingOutput.lightmappingMask != 0;
                TransferField(transfer, "m_ActuallyLightmapped", lightmapped);
                TransferAlign(transfer);
                data.bakingOutput.probeOcclusionLightIndex = -1;
                data.bakingOutput.occlusionMaskChannel = -1;
                data.bakingOutput.lightmappingMask = lightmapped ? 0x20002 : 0;
            }
        }
        // The bare ID is wrapped so that it is transferred as a typed Flare reference, then copied
        // back because a read may have changed it. The culling mask takes the same detour through
        // BitField.
        LightFlareRef flare{m_Flare};
        TransferField(transfer, "m_Flare", flare);
        m_Flare = flare.m_InstanceID;
        TransferField(transfer, "m_RenderMode", data.renderMode);
        BitField mask;
        mask.m_Bits = data.cullingMask;
        TransferField(transfer, "m_CullingMask", mask);
        data.cullingMask = mask.m_Bits;
        TransferField(transfer, "m_Lightmapping", data.bakeType);
        TransferField(transfer, "m_AreaSize", data.areaSize, kMetaFlagVectorValue | kMetaFlagMember);
        TransferField(transfer, "m_BounceIntensity", data.bounceIntensity);
        TransferField(transfer, "m_ColorTemperature", data.colorTemperature);
        TransferField(transfer, "m_UseColorTemperature", data.useColorTemperature);
        TransferAlign(transfer);
        if constexpr (std::is_same_v<TransferFunction, TolerantBinaryRead>)
        {
            // Intensities up to version 5 are doubled, then converted in colour space 1: a stored
            // 0.5 becomes 1.0, which the gamma curve leaves at 1.0. The curve is not linear, so
            // converting before doubling would give other results.
            if (transfer.IsVersionAtMost(5))
            {
                data.intensity *= 2.0f;
                if (QueryActiveColorSpace() == 1)
                    data.intensity = LinearToGammaChannel(data.intensity);
            }
            // Replaces whatever the two reads above left, so this data loads with colour
            // temperature off. The version checks add up: version 2 data passes through all four
            // upgrades, version 6 data through the last two thresholds only.
            if (transfer.IsVersionAtMost(7))
            {
                data.colorTemperature = 6570.0f;
                data.useColorTemperature = false;
            }
        }
    }
}

VELTO_IMPLEMENT_TRANSFERS(Light)

void RecalculateAllLights()
{
    // A recomputation never adds or removes lights; copy anyway so the walk
    // does not depend on that.
    const std::vector<Light*> lights(AllLights().begin(), AllLights().end());
    for (Light* light : lights)
        light->RecalculateDerived();
}

Light* FindBrightestDirectionalLight(bool onlyContributing)
{
    std::vector<Light*> lights;
    std::vector<const SharedLightData*> data;
    ForEachActiveLight(
        [&](Light& light)
        {
            const SharedLightData& d = light.GetData();
            if (d.type != kLightDirectional || (onlyContributing && !IsLightContributing(d, 0xFFFFFFFFu)))
                return;
            lights.push_back(&light);
            // The two vectors grow in step, so the index chosen among the records also selects the
            // light. A negative index, as for no match, becomes a null result.
            data.push_back(&d);
        });
    const int32_t index = FindMainLightIndex(data.data(), static_cast<int32_t>(data.size()));
    return index >= 0 ? lights[static_cast<size_t>(index)] : nullptr;
}
