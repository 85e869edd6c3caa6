#pragma once
// tovanix.ProgressRing and tovanix.GUIIconUpgrade. The ring is a mesh whose
// per-vertex alpha encodes how much of it is lit: vertex i and its partner
// i + half get alpha half * value - i, unclamped, so the material's alpha
// cut draws the lit part. The icon hangs over a tower while it upgrades,
// shows the next level's cost and fills its ring with the upgrade's progress;
// it shrinks out once the upgrade is over and destroys itself, or vanishes at
// once when the tower is gone. Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/Audio.h"
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
class ScaleShake;
class Tower;

class ProgressRing : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::Mesh> mesh;
    Ref<Array<VeltoEngine::Color>> colours;
    Ref<VeltoEngine::MeshFilter> meshFilter;
    float value = 0.0f;
    int32_t half = 0;

    void Start();
    // Takes the filter's mesh and darkens every vertex (alpha 0). Run once by
    // Start; a caller that sets the ring before its Start runs it first.
    void Init();
    float GetValue() { return value; }
    void SetValue(float v);

    static void DescribeClass(ambrel::ClassBuilder<ProgressRing>& c);
};

enum UpgradeIconState : int32_t
{
    kIconWatching = 0,
    kIconLeaving = 1,
    kIconDone = 2,
};

class GUIIconUpgrade : public VeltoEngine::MonoBehaviour
{
public:
    Ref<ScaleShake> shake;
    Ref<VeltoEngine::GameObject> costObject;
    Ref<VeltoEngine::Renderer> iconRenderer;
    Ref<VeltoEngine::Renderer> frameRenderer;
    Ref<VeltoEngine::Renderer> ringRenderer;
    Ref<ProgressRing> ring;
    Ref<VeltoEngine::AudioSource> sound;
    Ref<VeltoEngine::TextMesh> costText;
    Ref<VeltoEngine::Renderer> costRenderer;
    Ref<Tower> tower;
    int32_t state = kIconWatching;
    Ref<System::Action<>> hiddenHandler;

    void Start();
    void OnDestroy();
    void Update();
    void SetTower(Ref<Tower> t);
    void ShowCost();
    void ShowUpgrading();
    void Leave();
    void HideAll();
    void PlaySound();
    void RestartShake();
    // Kept for the scene's animation events; they do nothing.
    void OnShakeStep() {}
    void OnShakeLoop() {}
    Ref<Tower> GetTower() { return tower; }
    int32_t GetState() { return state; }

    static void DescribeClass(ambrel::ClassBuilder<GUIIconUpgrade>& c);

private:
    // costText and costRenderer from costObject, where not found yet.
    void FindCostParts();
};
} // namespace tovanix
