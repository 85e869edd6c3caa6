#pragma once
// tovanix.TowerPlace: one build spot of the level. A free spot is visible
// (its object active) and takes a tower; an occupied one is hidden.
// tovanix.TowerPlaceTrigger: a spot that also fires a tap effect of the level
// when a tower is put on it.
// tovanix.TowerPlaceManager: the single registry of the spots (its children,
// in child order). At the start of a level it can reveal the spots one after
// the other, each growing over `revealStepTime` seconds of engine time while
// the level runs; it colours the spots, hangs markers on them, finds them by
// name or by index among the free ones and saves which are free.
// Main thread only.
#include <cstdint>

#include "Platform/corlib/Delegate.h"
#include "Platform/corlib/List.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace tovanix
{
class TowerPlace : public VeltoEngine::MonoBehaviour
{
public:
    // The colour property the spot and marker colours go to.
    static constexpr const char* kColorProperty = "_TintColor";
    static constexpr const char* kFreeSuffix = "_free";

    Ref<VeltoEngine::Renderer> spotRenderer;
    Ref<VeltoEngine::Renderer> marker;
    bool free = true;

    void Start();
    void SetFree(bool value);
    void SetFreeFlag(bool value) { free = value; }
    bool IsFree() { return free; }
    virtual void Occupy();
    void Release() { SetFree(true); }
    void SetColor(VeltoEngine::Color color);
    void SetMarkerColor(VeltoEngine::Color color);
    void SpawnMarker(Ref<VeltoEngine::GameObject> prefab, VeltoEngine::Vector3 localPosition);
    void DestroyMarker();
    void SaveState(Ref<System::String> prefix);
    // Reads and deletes the saved flag; a prefix never saved leaves the spot
    // occupied.
    void LoadState(Ref<System::String> prefix);

    static void DescribeClass(ambrel::ClassBuilder<TowerPlace>& c);
};

class TowerPlaceTrigger : public TowerPlace
{
public:
    // The level's tap effect fired when the spot is taken.
    Ref<VeltoEngine::MonoBehaviour> trigger;

    void Occupy() override;

    static void DescribeClass(ambrel::ClassBuilder<TowerPlaceTrigger>& c);
};

class TowerPlaceManager : public VeltoEngine::MonoBehaviour
{
public:
    using PlaceList = System::Collections::Generic::List<TowerPlace>;
    using RevealedHandler = System::Action<>;
    // The tag of the spots and the stem of their names.
    static constexpr const char* kPlaceTag = "TowerPlace";
    // The child of a spot that HideNamedChildOnAll deactivates.
    static constexpr const char* kHighlightChild = "Highlight";
    static constexpr int32_t kRevealSound = 38;

    float revealStepTime = 0.2f;
    int32_t revealDone = 0;
    Ref<PlaceList> places;
    int32_t revealIndex = 0;
    float stepTime = 1.0f;
    float revealTimer = 0.0f;
    bool autoReveal = true;
    Ref<System::Action<>> cameraReadyHandler;

    struct StaticFields
    {
        Ref<TowerPlaceManager> Instance;
        Ref<RevealedHandler> Revealed;
    };
    static inline StaticFields s_Statics;
    static Ref<TowerPlaceManager> get_Instance() { return Statics<TowerPlaceManager>().Instance; }
    static bool HasLiveInstance() { return VeltoEngine::Object::Exists(get_Instance()); }
    static void add_Revealed(Ref<RevealedHandler> handler);
    static void remove_Revealed(Ref<RevealedHandler> handler);

    void Awake();
    void Start();
    void Update();
    void OnDestroy();

    void OnCameraReady();
    bool GetAutoReveal() { return autoReveal; }
    void SetAutoReveal(bool value) { autoReveal = value; }
    virtual void StartReveal();
    // Finishes the reveal at once with every spot free (a level restart).
    virtual void SkipReveal();
    // Prepares the reveal as at the start of a level: with a positive step
    // time every spot is hidden but the first, at zero scale; in every case the
    // component is disabled until StartReveal. The tutorial's restart runs it
    // so that its lesson can reveal the spots again.
    virtual void ResetAppearance();
    void SetAllFree(bool value);
    void SetAllFreeFlags(bool value);
    int32_t CountFree();
    Ref<TowerPlace> GetFreePlace(int32_t n);
    Ref<TowerPlace> FindPlaceByName(Ref<System::String> name);
    void SpawnMarkerOnAll(Ref<VeltoEngine::GameObject> prefab, VeltoEngine::Vector3 localPosition);
    void SpawnMarkerOn(Ref<TowerPlace> place, Ref<VeltoEngine::GameObject> prefab, VeltoEngine::Vector3 localPosition);
    void SetAllColors(VeltoEngine::Color color);
    void SetAllMarkerColors(VeltoEngine::Color color);
    void HideNamedChildOnAll();
    // Renames the children to the place tag followed by their index.
    void RenamePlaces();
    PlaceList* Places();
    int32_t GetPlaceCount() { return Places()->Count(); }

    static void DescribeClass(ambrel::ClassBuilder<TowerPlaceManager>& c);
};
} // namespace tovanix
