#pragma once
// tovanix.TowerBuyItem: one tower button of the radial research menu. It
// carries the key object naming its tower type in the research list, shows
// the price of the first still-available research item for that key, swaps
// to a lock overlay while the level's money is short, and on a tap with
// enough money pays, hands itself to the research object and closes the
// menu. Its face is a GUI quad that the research drives as a progress fill.
// Main thread only.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Renderer.h"
#include "Scripts/VeltoEngine/TextMesh.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace tovanix
{
class FastGUITextureC;
class ScaleShake;

class TowerBuyItem : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr const char* kLockChild = "Lock";
    static constexpr const char* kPriceChild = "Price";
    // Face anchor modes used here: offset down by the height, and centred.
    static constexpr int32_t kAnchorProgress = 2;
    static constexpr int32_t kAnchorCentred = 4;

    Ref<VeltoEngine::GameObject> key;
    Ref<ScaleShake> shake;
    Ref<FastGUITextureC> face;
    bool bought = false;
    float sizeX = 0.0f;
    float fillBaseY = 0.0f;
    float fillSpanY = 0.0f;
    float heightBase = 0.0f;
    float heightSpan = 0.0f;
    VeltoEngine::Vector2 restStart{};
    VeltoEngine::Vector2 restEnd{};
    Ref<VeltoEngine::Renderer> faceRenderer;
    float price = 0.0f;
    Ref<FastGUITextureC> lockFace;
    Ref<VeltoEngine::GameObject> lockObject;
    Ref<VeltoEngine::GameObject> priceObject;
    float split = 0.2f;
    // Run-time: the price label's text, taken from priceObject at start.
    Ref<VeltoEngine::TextMesh> priceText;
    Ref<System::Action<>> hiddenHandler;
    bool setUp = false;

    void Start();
    void OnDestroy();
    void Update();
    // Finds the parts and computes the fill constants; once (Start, or the
    // first caller that needs them).
    void Setup();

    Ref<VeltoEngine::GameObject> GetLockObject() { return lockObject; }
    Ref<VeltoEngine::GameObject> GetPriceObject() { return priceObject; }
    bool IsBought() { return bought; }
    void SetBought(bool value) { bought = value; }
    Ref<ScaleShake> GetShake() { return shake; }
    Ref<VeltoEngine::GameObject> GetKey() { return key; }
    float GetPrice() { return price; }

    void UpdatePrice();
    void OnTap();
    // The GUI's press message (value: the finger id) is this button's tap.
    void Press(int32_t) { OnTap(); }
    void SetFill(float x);
    void ShowProgressMode();
    void ShowHidingMode();
    void SetFaceCorners(float startX, float startY, float endX, float endY);
    void ResetFace();
    void PopIn();
    void PopOut();
    void ResetItem();
    // Whether the pop animation is running (growing, wobbling or shrinking).
    bool IsAnimating();

    static void DescribeClass(ambrel::ClassBuilder<TowerBuyItem>& c);

private:
    Ref<VeltoEngine::GameObject> FindChild(const char* name);
};
} // namespace tovanix
