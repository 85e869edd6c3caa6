#pragma once
// tovanix.DebugWindow: the debug tools' window in a level scene. It offers
// money and lives cheats, health bars, the automatic player's switch and
// search settings, stage unlocking and a save reset, drawn through the
// automatic layout whenever one of its three display flags is set. Its
// options persist in the preferences: read on awake, written when the window
// is destroyed. The newest window is DebugWindow::Instance; the class-wide
// settings below are read by the level-end rules and the automatic player.
// Main thread only.
#include <cstdint>

#include "Scripts/VeltoEngine/GUI.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Rect.h"
#include "Scripts/VeltoEngine/Vector3.h"

namespace tovanix
{
class DebugWindow : public VeltoEngine::MonoBehaviour
{
public:
    static constexpr int32_t kWindowId = 9999;
    static constexpr float kExtraMoney = 10000.0f;

    struct StaticFields
    {
        Ref<DebugWindow> Instance;
        // The automatic player's button: the start or the stop text.
        Ref<System::String> autoPlayerCaption;
    };
    static inline StaticFields s_Statics;
    static Ref<DebugWindow> get_Instance() { return Statics<DebugWindow>().Instance; }
    static bool HasLiveInstance() { return VeltoEngine::Object::Exists(get_Instance()); }

    bool showInfo = false;
    bool showSettings = true;
    bool extraMoney = false;
    bool infiniteLives = false;
    // Damaged monsters show their health bars only while this is on.
    bool showHealthBars = false;
    bool spareToggle = false;
    bool autoPlayerOn = false;
    bool restartOnLifeLost = false;
    bool sellIdleTowerTypes = false;
    bool doubleMoney = false;
    Ref<VeltoEngine::GUISkin> skin;
    VeltoEngine::Rect windowRect;

    // Copies of the instance toggles, and class-wide toggles and numbers.
    static inline bool infiniteLivesStatic = false;
    static inline bool showHealthBarsStatic = true;
    static inline bool spareToggleStatic = false;
    static inline bool spareStaticToggle = false;
    // Read by the automatic player.
    static inline bool sellWeakestTower = false;
    static inline bool coinMoves = false;
    // Shown in the info row; nothing changes them.
    static inline VeltoEngine::Vector3 shownVectorA{0.0f, 0.0f, 0.0f};
    static inline VeltoEngine::Vector3 shownVectorB{0.0f, 0.0f, 0.0f};
    static inline int32_t spareNumber = 3000;
    // Restarts per stage allowed to the automatic player.
    static inline int32_t maxAutoRestarts = 5000;
    static inline int32_t autoRetryLimit = 20;
    static inline int32_t autoSpeed = 22;
    static inline int32_t campaignCycle = 0;

    void Ctor();
    void Awake();
    void Start();
    void OnGUI();
    void OnDestroy();

    virtual void DrawWindow(int32_t windowId);
    void LoadOptions();
    void SaveOptions();
    void OnShutdown();
    // Called by the level when it finds the auto-play mark: hands the stored
    // settings to the hub, the clock and the automatic player.
    virtual void ReapplyAutoPlayer();

    // Stages that are absent, not available (0) or locked in the menu (3)
    // become available; others keep their status.
    static void UnlockAllStages();
    static void ResetSave();
    static bool IsPresent();
    static bool IsSettingsShown();
    // 0.2 × the cycle clamped to 0 … 3, minus 0.2, in single precision.
    static float DifficultyFactorFor(int32_t cycle);

    static void DescribeClass(ambrel::ClassBuilder<DebugWindow>& c);

private:
    void DrawInfoRow();
    void DrawSettings();
    void DrawAutoPlayerPanel();
    // The field's text edited; a whole int32 replaces the value.
    static void EditNumber(const char* caption, int32_t& value);
};
} // namespace tovanix
