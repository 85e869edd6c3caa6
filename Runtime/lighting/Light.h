#pragma once
// Light: the scene component that lights renderers. Its settings live in a
// SharedLightData record that culling jobs and render loops hold by
// reference; a Light never changes a record anybody else holds
// (MakeDataUnique copies it first). Enabled lights are linked, in the order
// they were enabled, into the ActiveLightList that cameras gather from.
// Main thread only.
#include <cstdint>

#include "Runtime/lighting/SharedLightData.h"
#include "Runtime/objects/Behaviour.h"

class Light;

// A node of the ActiveLightList: both pointers null while unlinked.
struct LightListNode
{
    LightListNode* previous = nullptr;
    LightListNode* next = nullptr;
    Light* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
};

class Light : public Behaviour
{
    VELTO_DECLARE_OBJECT_CLASS(Light, Behaviour)
    VELTO_DECLARE_TRANSFERS()

public:
    static constexpr int32_t kClassID = 108;
    static constexpr int16_t kVersion = 8;

    Light(MemoryLabel label, ObjectCreationMode mode);
    ~Light() override;

    void CleanupBeforeDestroy() override;
    void OnLoaded(int32_t loadMode) override;
    void CheckConsistency() override;
    void Reset() override;

    // Replaces the record by a private copy when another holder shares it.
    void MakeDataUnique();
    // Cookie presence, derived data, halo and flare.
    void RecalculateDerived();
    // The light's entries in the halo list and the flare manager: made,
    // refreshed or removed as the halo switch, the flare, the light's state
    // and the render settings say.
    void UpdateHalo();
    void UpdateFlare();
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    int32_t GetFlareHandle() const { return m_FlareHandle; }

    // The record as it stands; hold a reference (AddRef) to keep it.
    const SharedLightData& GetData() const { return *m_Data; }
    // The private record for an edit (MakeDataUnique first). The caller
    // finishes with RecalculateDerived.
    SharedLightData& EditData();

    LightListNode& GetListNode() { return m_ListNode; }
    static Light* FromListNode(LightListNode* node);

    static void InitializeClass();
    // Registers the animation bindings when the animation module is present.
    static void PostInitializeClass();
    // Registers the animatable light properties with the animation module.
    static void RegisterAnimationBindings();
    static void CleanupClass();

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void UnlinkFromActiveList();
    // Enabled and active in the hierarchy: its halo and flare show.
    bool ShowsEffects() const;
    void RemoveHaloAndFlare();
    uint32_t LayerBit() const;
    // The GPU colour, in gamma space in either colour space.
    ColorRGBAf EffectColor() const;

    SharedLightData* m_Data = nullptr;
    LightListNode m_ListNode;
    int32_t m_Flare = 0;
    int32_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};

// The list head; iteration goes from head.next back to the head.
LightListNode& GetActiveLightList();
// The enabled lights in list order.
template <typename TFunction>
void ForEachActiveLight(TFunction&& function)
{
    LightListNode& head = GetActiveLightList();
    for (LightListNode* node = head.next; node != nullptr && node != &head;)
    {
        LightListNode* next = node->next;
        function(*Light::FromListNode(node));
        node = next;
    }
}
// Every existing Light, enabled or not, recomputes its derived data (the
// graphics settings' light-intensity switches changed).
void RecalculateAllLights();
// The brightest directional light of the ActiveLightList, or null.
Light* FindBrightestDirectionalLight(bool onlyContributing);
