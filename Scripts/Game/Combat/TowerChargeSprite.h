#pragma once
// Texture-sheet animators of the towers.
// - TowerChargeSprite (a part listed by a tower model's TowerAnimation) fills
//   a sheet frame by frame while the weapon reloads and, once it is ready,
//   loops through the frames of a second sheet on the game clock.
// - TowerStripAnimation plays a vertical strip of frames once over a set time
//   on the engine's frame time and holds the last frame.
// Both work on their renderer's own material instance and destroy it when
// the tower goes.
#include <cstdint>

#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Texture.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace tovanix
{
class TowerWeapon;

class TowerChargeSprite : public System::Object
{
public:
    int32_t rows = 1;
    int32_t columns = 1;
    Ref<VeltoEngine::GameObject> partObject;
    Ref<VeltoEngine::Texture> chargingTexture;
    Ref<VeltoEngine::Texture> readyTexture;
    float frameTime = 0.5f;
    int32_t lastFrame = 0;
    Ref<VeltoEngine::Material> material;
    int32_t loopFrame = 0;
    float loopTimer = 0.0f;
    bool charging = true;
    int32_t currentFrame = 0;
    VeltoEngine::Vector2 offset{0.0f, 0.0f};
    VeltoEngine::Vector2 frameSize{0.0f, 0.0f};

    // All of these do nothing when partObject does not exist.
    // Takes the part's own material, shows the last frame (on the ready
    // sheet when there is one) and hides the part.
    void Init();
    void SetFrame(int32_t frame);
    void SetActive(bool on, Ref<TowerWeapon> weapon);
    void UpdateFromWeapon(Ref<TowerWeapon> weapon);
    // charge: the weapon's reload share, 1 when ready.
    void Update(float charge);
    void DestroyMaterial();

    static void DescribeClass(ambrel::ClassBuilder<TowerChargeSprite>& c);
};

class TowerStripAnimation : public VeltoEngine::MonoBehaviour
{
public:
    float duration = 4.0f;
    int32_t frameCount = 1;
    VeltoEngine::Vector2 offset{0.0f, 0.0f};
    VeltoEngine::Vector2 frameSize{0.0f, 0.0f};
    float progress = 0.0f;
    int32_t frame = 0;
    float framesPerSecond = 1.0f;
    Ref<VeltoEngine::Material> material;

    // Engine messages.
    void Start();
    void Update();
    void OnDestroy();

    static void DescribeClass(ambrel::ClassBuilder<TowerStripAnimation>& c);
};
} // namespace tovanix
