#pragma once
// tovanix.GUIButtonPowerUp: one power-up slot of the HUD. A slot holding a
// pickup is shown with the pickup's icon; an empty slot is hidden. The
// player fires the power-up by pressing the button, dragging it to the left
// and letting go: it fires when the finger ends more than `dragThreshold`
// pixels left of the press point (the release point is the aim point of the
// aimed power-ups); a shorter release sends the button back along a curve
// and shows a hint for a while. The drag, the way back and the hint run on
// frame time. The drag follows the finger with the HUD camera, the second
// camera of the engine's list; without one the press is ignored. Main
// thread only.
#include <cstdint>

#include "Scripts/Game/Combat/Template.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/VeltoEngine/AnimationCurve.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"

namespace tovanix
{
class GUIButtonPowerUp : public VeltoEngine::MonoBehaviour
{
public:
    int32_t dragThreshold = 20;
    Ref<FastGUITextureC> icon;
    Ref<VeltoEngine::AnimationCurve> returnCurve;
    float returnDuration = 0.5f;
    Ref<VeltoEngine::GameObject> hint;
    float hintDuration = 1.0f;
    bool pressed = false;
    bool hintShown = false;
    float hintTimer = 0.0f;
    VeltoEngine::Vector3 returnFrom{};
    Ref<Template> powerUp;
    VeltoEngine::Vector3 restPosition{};
    Ref<VeltoEngine::Transform> cachedTransform;
    float returnTimer = 0.0f;
    VeltoEngine::Vector3 returnOffset{};
    VeltoEngine::Vector3 lastMouse{};
    // Set while an earthquake runs (the GUI camera stores it here).
    bool earthquakeFlag = false;

    Ref<Template> GetPowerUp() { return powerUp; }
    // Shows the button with the pickup's icon, or hides it for null (or a
    // destroyed pickup).
    void SetPowerUp(Ref<Template> pickup);
    void Show(bool show);
    bool IsShown();
    void ShowIcon(int32_t type);
    // Writes the type's rectangle of the HUD texture into the quad's UV
    // corners; an unknown type logs and writes the empty rectangle.
    static void SetIcon(int32_t type, Ref<FastGUITextureC> quad);

    void Awake() { Init(); }
    void Init();
    void OnPress();
    // The GUI's press message (value: the finger id) runs the press step.
    void Press(int32_t) { OnPress(); }
    void Update();

    static void DescribeClass(ambrel::ClassBuilder<GUIButtonPowerUp>& c);

private:
    void DragStep();
};
} // namespace tovanix
