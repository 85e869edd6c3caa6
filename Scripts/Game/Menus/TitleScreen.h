#pragma once
// The opening scene: splash pictures shown one after another in a full-width
// screen layer (fade in, hold, fade out; the last one holds and leaves
// without fading), then the loader scene with the menu as its target. The
// very first launch writes the initial save. The back key quits in any phase.
// It also draws a small status panel and offers a path preparation for
// downloads. Scaled game time. Main thread only.
#include <cstdint>

#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace tovanix
{
class TitileScreen : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kFadeIn = 0;
    static constexpr int32_t kHold = 1;
    static constexpr int32_t kFadeOut = 2;
    // A layer alpha of 0.5 is a picture at its normal brightness.
    static constexpr float kFullAlpha = 0.5f;
    static constexpr const char* kOfflineTextKey = "TitleOffline";
    static constexpr const char* kDefaultTextKey = "TitleReady";
    static constexpr const char* kButtonCaption = "OK";

    float fadeInTime = 1.0f;
    float holdTime = 1.0f;
    float fadeOutTime = 1.0f;
    Ref<VeltoEngine::GUITexture> layer;
    Ref<Array<VeltoEngine::Texture>> pictures;
    float timer = 0.0f;
    int32_t index = 0;
    float alpha = 0.0f;
    int32_t phase = kFadeIn;
    VeltoEngine::Color color{1.0f, 1.0f, 1.0f, 0.0f};
    bool panelFlag = false;
    bool pending = false;
    bool pathReady = false;
    int32_t size = 0;
    Ref<System::String> message;
    Ref<System::String> targetPath;
    Ref<System::String> sourceName;
    VeltoEngine::Rect panelRect{};
    // Set once the scene has been handed over; nothing runs after it.
    bool leaving = false;

    void Ctor();
    void Start();
    void Update();
    void OnGUI();

    // The panel's label: offline, else the stored message, else the default.
    static Ref<System::String> PanelText(int32_t reachability, Ref<System::String> message,
                                         Ref<System::String> defaultText);
    void PreparePath(Ref<System::String> source, Ref<System::String> target, int32_t bytes);
    static int32_t ToMegabytes(int32_t bytes) { return bytes / 1048576; }
    void SetMessage(Ref<System::String> text);
    void SetPanelFlag(bool flag) { panelFlag = flag; }

    static void DescribeClass(ambrel::ClassBuilder<TitileScreen>& c);

private:
    int32_t PictureCount() { return pictures.GetObject() != nullptr ? pictures->get_Length() : 0; }
    void ShowPicture();
    void ApplyAlpha();
    void Leave();
};
} // namespace tovanix
