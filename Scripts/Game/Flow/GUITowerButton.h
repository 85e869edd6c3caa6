#pragma once
// tovanix.GUITowerButton: one button of the tower bar. Its gauge shows the
// money over the tower's build cost, easing toward it each frame and
// stopping at 90% until the cost is covered, when it completes with a sound,
// an effect and the ready highlight. A press while the level runs spawns a
// dragged tower under the finger. The GUI camera lays the buttons out and
// sets their available, locked and wobbling flags. Main thread only.
#include <cstdint>

#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace VeltoEngine
{
class GameObject;
class Renderer;
class Transform;
} // namespace VeltoEngine

namespace tovanix
{
class FastGUITextureC;
class QuadGroupFade;
class Tower;

class GUITowerButton : public VeltoEngine::MonoBehaviour
{
public:
    // Sounds and the effect the button plays.
    static constexpr int32_t kRefusedSound = 42;
    static constexpr int32_t kPressSound = 43;
    static constexpr int32_t kReadySound = 44;
    static constexpr int32_t kReadyEffect = 19;
    // While filling, the gauge shows at most this share of its full height.
    static constexpr float kFillingShare = 0.9f;

    Ref<VeltoEngine::GameObject> towerPrefab;
    Ref<VeltoEngine::Renderer> waitingOverlay;
    Ref<FastGUITextureC> fillQuad;
    Ref<QuadGroupFade> readyHighlight;
    float wobbleSpeed = 7.0f;
    float wobbleAmount = 0.1f;
    Ref<Tower> tower;
    bool available = true;
    bool locked = false;
    bool wobbling = false;
    // Texture-rectangle top and bottom (v from the top edge) at wake-up.
    float restTop = 0.0f;
    float restBottom = 0.0f;
    float span = 0.0f;
    float fullHeight = 0.0f;
    float shownFill = 1.0f;
    float targetFill = 1.0f;
    float wobbleAngle = 0.0f;
    Ref<VeltoEngine::Transform> ownTransform;
    VeltoEngine::Vector3 restScale{};

    void Awake();
    void Start();
    void Update();

    void Press(int32_t fingerId);
    void Refresh(bool isAvailable);
    void SetAvailable(bool value) { available = value; }
    bool IsAvailable() { return available; }
    bool IsLocked() { return locked; }
    void SetLocked(bool value) { locked = value; }
    bool IsWobbling() { return wobbling; }
    void SetWobbling(bool value);
    int32_t GetTowerType();
    void OnShown(bool) {}
    void UpdateFill();
    void Wobble();

    float GetShownFill() { return shownFill; }
    float GetTargetFill() { return targetFill; }
    Ref<VeltoEngine::GameObject> GetTowerPrefab() { return towerPrefab; }

    static void DescribeClass(ambrel::ClassBuilder<GUITowerButton>& c);

private:
    // The quad's texture top (v from the top edge) and height.
    void SetQuadTopAndHeight(float top, float height);
};
} // namespace tovanix
