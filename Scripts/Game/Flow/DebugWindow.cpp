/*
 * Draws the debug window and carries its settings between the preferences, the game status hub,
 * the wave manager and the automatic player. Awake loads the stored options, Start applies the
 * extra money and takes over the automatic player's own flags, and destruction writes the options
 * back. In between, each GUI pass redraws the controls from the current fields and stores what
 * they return, so the fields are the only state of the window. Settings are drawn before the
 * automatic player's panel, which pushes the flags, retry limit and speed to the game on every
 * pass while it is on.
 */
#include "Scripts/Game/Flow/DebugWindow.h"

#include <cstdio>
#include <string>

#include "Platform/corlib/TextCodec.h"
#include "Scripts/Game/Flow/AutoPlayer.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/GameTexts.h"
#include "Scripts/Game/Flow/InitSaveGame.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialCenter.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Input.h"

namespace tovanix
{
namespace
{
using VeltoEngine::GUIAutoLayout;
using VeltoEngine::Object;

constexpr uint32_t kDebugWindowVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
// Speed used when the preferences hold none, equal to autoSpeed's initial value in the class.
constexpr int32_t kDefaultAutoSpeed = 22;

// Flags are stored as integers: a missing key reads as off and any nonzero number as on.
bool DebugReadFlag(const char* key)
{
    return SaveManager::ReadIntOrReset(key, 0) != 0;
}

void DebugWriteFlag(const char* key, bool value)
{
    SaveManager::SetInt(key, value ? 1 : 0);
}

std::string DebugVectorText(VeltoEngine::Vector3 v)
{
    char text[96];
    // The casts spell out the promotion that a variadic call makes anyway. snprintf cuts an
    // overlong text to the buffer and still terminates it. Gravity of (0, -9.81, 0) shows as (0.0,
    // -9.8, 0.0).
    std::snprintf(text, sizeof(text), "(%.1f, %.1f, %.1f)", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return text;
}

void DebugLabel(const std::string& text)
{
    GUIAutoLayout::ShowLabel(Text(text), nullptr);
}

// Answers the state after this pass, so the caller must store it or the user's click is lost.
bool DebugToggle(bool value, const char* caption)
{
    return GUIAutoLayout::ShowToggle(value, Text(caption), nullptr);
}

bool DebugButton(Ref<System::String> caption)
{
    return GUIAutoLayout::ShowButton(caption, nullptr);
}

bool DebugLevelExists()
{
    return Object::Exists(Level::get_Instance());
}

// Turns a status that no longer exists into a null reference, so callers need just one null test
// before using it.
Ref<GameStatus> DebugStatus()
{
    Ref<GameStatus> status = GameStatus::get_Instance();
    return Object::Exists(status) ? status : Ref<GameStatus>();
}
} // namespace

// Places the window a tenth of the screen in from the left and 15 percent down, half the screen
// wide. A 1920 by 1080 screen gives x 192, y 162, width 960 and height 100.
void DebugWindow::Ctor()
{
    const float width = static_cast<float>(VeltoEngine::Screen::get_width());
    const float height = static_cast<float>(VeltoEngine::Screen::get_height());
    windowRect = VeltoEngine::Rect(0.1f * width, 0.15f * height, 0.5f * width, 100.0f);
}

void DebugWindow::Awake()
{
    StaticFields& statics = Statics<DebugWindow>();
    // A second window is only warned about: it still replaces the first as Instance.
    if (Object::Exists(statics.Instance))
        VeltoEngine::Debug::LogAsWarningWithContext(Ref<System::Object>(Text(texts::kDebugWindowDuplicate)),
                                                    Ref<VeltoEngine::Object>(this));
    statics.Instance = Ref<DebugWindow>(this);
    // The class-wide copies start from the object's own fields. Health bars and the spare toggle
    // are not among the stored options, so these values stand until the settings are drawn, while
    // infinite lives is overwritten by LoadOptions below.
    infiniteLivesStatic = infiniteLives;
    showHealthBarsStatic = showHealthBars;
    spareToggleStatic = spareToggle;
    campaignCycle = SaveManager::ReadIntOrReset(keys::kCycleKey, 0);
    LoadOptions();
}

void DebugWindow::LoadOptions()
{
    autoPlayerOn = DebugReadFlag(keys::kDebugAutoPlayerOn);
    // The caption names what a press does next.
    Statics<DebugWindow>().autoPlayerCaption = Text(autoPlayerOn ? texts::kDebugAutoStop : texts::kDebugAutoStart);
    infiniteLives = DebugReadFlag(keys::kDebugInfiniteLives);
    // Copied again because Awake made its copy before the stored value was read.
    infiniteLivesStatic = infiniteLives;
    doubleMoney = DebugReadFlag(keys::kDebugDoubleMoney);
    restartOnLifeLost = DebugReadFlag(keys::kDebugRestartOnLifeLost);
    sellIdleTowerTypes = DebugReadFlag(keys::kDebugSellIdleTowerTypes);
    spareStaticToggle = DebugReadFlag(keys::kDebugSpareStaticToggle);
    sellWeakestTower = DebugReadFlag(keys::kDebugSellWeakestTower);
    coinMoves = DebugReadFlag(keys::kDebugCoinMoves);
    // The panel hands its speed field to the game on every pass while the
    // automatic player runs, so the field starts at the stored speed: a run
    // seeded to be watched plays at the pace it was seeded with, the same
    // with a screen as without one.
    autoSpeed = SaveManager::ReadIntOrReset(keys::kDebugSpeedSetting, kDefaultAutoSpeed);
}

// Runs after Awake, so the options are already loaded. Without a live status there is nothing to
// apply and the loaded values stay.
void DebugWindow::Start()
{
    Ref<GameStatus> status = DebugStatus();
    if (status.GetObject() == nullptr)
        return;
    // Here the flag still has the value set on the object, since it is never loaded from the
    // preferences. The sum is added once per start.
    if (extraMoney)
        status->SetMoney(status->GetMoney() + kExtraMoney);
    Ref<AutoPlayer> player = status->GetAutoPlayerComponent();
    // A live automatic player's own flags win over the stored ones, so the window shows what the
    // player is really doing and does not push older values onto it.
    if (Object::Exists(player))
    {
        restartOnLifeLost = player->restartOnLifeLost;
        sellIdleTowerTypes = player->sellIdleTowerTypes;
    }
}

void DebugWindow::OnGUI()
{
    // With the information and settings hidden, a running automatic player still keeps the window
    // alive, because its panel is what feeds the settings to the game.
    if (!showInfo && !showSettings && !autoPlayerOn)
        return;
    if (skin.GetObject() != nullptr)
        VeltoEngine::GUI::SetSkin(skin);
    Ref<VeltoEngine::GUI::WindowFunction> contents =
        VeltoEngine::GUI::WindowFunction::Create<&DebugWindow::DrawWindow>(Ref<DebugWindow>(this));
    // The returned rectangle must be kept: it carries the position after dragging and the size
    // after layout into the next pass.
    windowRect = GUIAutoLayout::ShowWindow(kWindowId, windowRect, contents, Text(texts::kDebugWindowTitle), nullptr);
}

void DebugWindow::OnDestroy()
{
    OnShutdown();
}

void DebugWindow::OnShutdown()
{
    SaveOptions();
}

// Extra money, health bars and the spare toggle are left out, so they do not outlive the window
// through the preferences.
void DebugWindow::SaveOptions()
{
    DebugWriteFlag(keys::kDebugAutoPlayerOn, autoPlayerOn);
    DebugWriteFlag(keys::kDebugInfiniteLives, infiniteLives);
    DebugWriteFlag(keys::kDebugDoubleMoney, doubleMoney);
    DebugWriteFlag(keys::kDebugRestartOnLifeLost, restartOnLifeLost);
    DebugWriteFlag(keys::kDebugSellIdleTowerTypes, sellIdleTowerTypes);
    DebugWriteFlag(keys::kDebugSpareStaticToggle, spareStaticToggle);
    DebugWriteFlag(keys::kDebugSellWeakestTower, sellWeakestTower);
    DebugWriteFlag(keys::kDebugCoinMoves, coinMoves);
    // The speed is taken from the status, not from the window's field, so the value stored is the
    // one the game holds. With no live status the earlier stored speed stays, and the retry limit
    // below likewise stays without a live player.
    if (Ref<GameStatus> status = DebugStatus(); status.GetObject() != nullptr)
        SaveManager::SetInt(keys::kDebugSpeedSetting, status->GetSpeedSetting());
    if (AutoPlayer::HasLiveInstance())
        SaveManager::SetInt(keys::kDebugRetryLimit, AutoPlayer::get_Instance()->retryLimit);
}

// Works from this window's loaded flags, so LoadOptions has to have run. The status is used
// without a test here, unlike elsewhere in this class, so the caller must make sure it exists.
void DebugWindow::ReapplyAutoPlayer()
{
    Ref<GameStatus> status = GameStatus::get_Instance();
    status->SetAutoPlayer(autoPlayerOn, restartOnLifeLost, sellIdleTowerTypes);
    status->SetSpeedSetting(SaveManager::ReadIntOrReset(keys::kDebugSpeedSetting, kDefaultAutoSpeed));
    // The clock gets the speed read back from the status, so both run on the same value whatever
    // the setter made of the stored number.
    GameClock::SetSpeed(status->GetSpeedSetting());
    Ref<AutoPlayer> player = status->GetAutoPlayerComponent();
    if (Object::Exists(player))
        player->SetRetryLimit(SaveManager::ReadIntOrReset(keys::kDebugRetryLimit, 0));
}

void DebugWindow::DrawWindow(int32_t)
{
    if (showInfo)
        DrawInfoRow();
    if (showSettings)
        DrawSettings();
    // Tested after the settings are drawn, so a press of the start button there brings up the
    // panel in the same pass.
    if (autoPlayerOn)
        DrawAutoPlayerPanel();
    // Only the top 20 units act as the drag handle. The width of 10000 simply reaches past any
    // likely window width. The call comes last so that the controls get the mouse event first.
    VeltoEngine::GUI::DragWindow(VeltoEngine::Rect(0.0f, 0.0f, 10000.0f, 20.0f));
}

void DebugWindow::DrawInfoRow()
{
    GUIAutoLayout::OpenRow(nullptr);
    DebugLabel(texts::kDebugAcceleration + DebugVectorText(VeltoEngine::Input::get_acceleration()));
    DebugLabel(texts::kDebugVectorA + DebugVectorText(shownVectorA));
    DebugLabel(texts::kDebugVectorB + DebugVectorText(shownVectorB));
    DebugLabel(texts::kDebugOrientation + std::to_string(VeltoEngine::Screen::get_orientation()));
    GUIAutoLayout::CloseRow();
}

void DebugWindow::DrawSettings()
{
    GUIAutoLayout::OpenRow(nullptr);
    doubleMoney = DebugToggle(doubleMoney, texts::kDebugDoubleMoney);
    const bool extra = DebugToggle(extraMoney, texts::kDebugExtraMoney);
    // The flag changes only while a level exists. Otherwise the toggle springs back on the next
    // pass, since the old value is drawn again.
    if (extra != extraMoney && DebugLevelExists())
    {
        extraMoney = extra;
        if (Ref<GameStatus> status = DebugStatus(); status.GetObject() != nullptr)
            status->SetMoney(status->GetMoney() + (extra ? kExtraMoney : -kExtraMoney));
    }
    infiniteLives = DebugToggle(infiniteLives, texts::kDebugInfiniteLives);
    // The class-wide copy is refreshed on each pass, so readers of the static see a click at once.
    // The two toggles below follow the same pattern.
    infiniteLivesStatic = infiniteLives;
    showHealthBars = DebugToggle(showHealthBars, texts::kDebugHealthBars);
    showHealthBarsStatic = showHealthBars;
    spareToggle = DebugToggle(spareToggle, texts::kDebugSpareToggle);
    spareToggleStatic = spareToggle;
    GUIAutoLayout::CloseRow();
    GUIAutoLayout::AddSpace(20.0f);

    GUIAutoLayout::OpenRow(nullptr);
    StaticFields& statics = Statics<DebugWindow>();
    // The level test comes first, so without a level the button is not drawn at all.
    if (DebugLevelExists() && DebugButton(statics.autoPlayerCaption))
    {
        if (autoPlayerOn)
        {
            statics.autoPlayerCaption = Text(texts::kDebugAutoStart);
            autoPlayerOn = false;
            // Switching off must tell the status here, because the panel that reports the state on
            // each pass is no longer drawn. Switching on needs no such call: the panel does it
            // later in this pass.
            if (Ref<GameStatus> status = DebugStatus(); status.GetObject() != nullptr)
                status->SetAutoPlayer(false, restartOnLifeLost, sellIdleTowerTypes);
        }
        else
        {
            statics.autoPlayerCaption = Text(texts::kDebugAutoStop);
            autoPlayerOn = true;
        }
    }
    if (DebugButton(Text(texts::kDebugUnlockAll)))
        UnlockAllStages();
    if (DebugButton(Text(texts::kDebugResetSave)))
        InitSaveGame::DeleteSave();
    if (DebugButton(Text(texts::kDebugGameCentre)))
        SocialCenter::get_Instance()->ShowAchievements();
    GUIAutoLayout::CloseRow();
    GUIAutoLayout::AddSpace(30.0f);

    GUIAutoLayout::OpenRow(nullptr);
    restartOnLifeLost = DebugToggle(restartOnLifeLost, texts::kDebugRestartOnLifeLost);
    sellIdleTowerTypes = DebugToggle(sellIdleTowerTypes, texts::kDebugSellIdleTypes);
    spareStaticToggle = DebugToggle(spareStaticToggle, texts::kDebugSpareStaticToggle);
    GUIAutoLayout::CloseRow();
    GUIAutoLayout::AddSpace(15.0f);

    GUIAutoLayout::OpenRow(nullptr);
    sellWeakestTower = DebugToggle(sellWeakestTower, texts::kDebugSellWeakest);
    coinMoves = DebugToggle(coinMoves, texts::kDebugCoinMoves);
    GUIAutoLayout::CloseRow();

    GUIAutoLayout::OpenRow(nullptr);
    EditNumber(texts::kDebugSpareNumber, spareNumber);
    EditNumber(texts::kDebugMaxRestarts, maxAutoRestarts);
    GUIAutoLayout::CloseRow();

    GUIAutoLayout::OpenRow(nullptr);
    EditNumber(texts::kDebugRetryLimit, autoRetryLimit);
    EditNumber(texts::kDebugSpeed, autoSpeed);
    EditNumber(texts::kDebugCycle, campaignCycle);
    // Cycle and difficulty are written on every pass while the settings show, not only after an
    // edit, so a new number takes effect at once and also reaches a wave manager that appears
    // later.
    SaveManager::SetInt(keys::kCycleKey, campaignCycle);
    if (Ref<WaveManager> waves = WaveManager::get_Instance(); Object::Exists(waves))
        waves->StoreDifficultyFactor(DifficultyFactorFor(campaignCycle));
    GUIAutoLayout::CloseRow();
}

void DebugWindow::DrawAutoPlayerPanel()
{
    // Repeated on every pass so that changes to the restart and selling toggles reach the status
    // without a separate notice. It comes before the test for a live player, which may end the
    // panel early.
    if (Ref<GameStatus> status = DebugStatus(); status.GetObject() != nullptr)
        status->SetAutoPlayer(true, restartOnLifeLost, sellIdleTowerTypes);
    GUIAutoLayout::AddSpace(15.0f);
    if (!AutoPlayer::HasLiveInstance())
        return;
    Ref<AutoPlayer> player = AutoPlayer::get_Instance();
    GUIAutoLayout::OpenRow(nullptr);
    DebugLabel(texts::kDebugBestWave + std::to_string(player->bestWave));
    DebugLabel(texts::kDebugRestarts + std::to_string(player->restartCount));
    DebugLabel(texts::kDebugAttempts + std::to_string(player->attemptsSinceProgress));
    GUIAutoLayout::CloseRow();
    player->SetRetryLimit(autoRetryLimit);
    if (Ref<GameStatus> status = DebugStatus(); status.GetObject() != nullptr)
        status->SetSpeedSetting(autoSpeed);

    std::string table;
    // The best wave itself is included, and waves count from 0 but are shown from 1: a best wave
    // of 2 gives three lines, numbered 1 to 3.
    for (int32_t wave = 0; wave <= player->bestWave; ++wave)
    {
        int32_t reached = 0;
        // The list may be absent or shorter than the best wave, so waves past its end show 0
        // reached. Attempts are looked up by wave number, and a missing entry also shows 0.
        if (player->waveReachCounts.GetObject() != nullptr && wave < player->waveReachCounts->Count())
            reached = (*player->waveReachCounts)[wave];
        int32_t attempts = 0;
        if (player->waveAttemptCounts.GetObject() != nullptr)
            player->waveAttemptCounts->TryGetValue(wave, attempts);
        table += texts::kDebugWaveLine + std::to_string(wave + 1) + texts::kDebugWaveReached + std::to_string(reached) +
                 texts::kDebugWaveAttempts + std::to_string(attempts) + texts::kDebugLineEnd;
    }
    GUIAutoLayout::OpenRow(nullptr);
    DebugLabel(table);
    GUIAutoLayout::CloseRow();
}

// The field is refilled from the value on each pass. Empty or unreadable text leaves the value
// alone, so typing 12a keeps the old number, and 3000000000 is refused as too large for an int32.
void DebugWindow::EditNumber(const char* caption, int32_t& value)
{
    DebugLabel(caption);
    Ref<System::String> edited = GUIAutoLayout::TextField(Text(std::to_string(value)), nullptr);
    if (edited.GetObject() == nullptr || edited->Length() == 0)
        return;
    int32_t parsed = 0;
    const std::u16string_view chars(edited->Chars(), static_cast<size_t>(edited->Length()));
    if (corlib::ParseInt32(chars, parsed) == corlib::ParseResult::Ok)
        value = parsed;
}

// Cycle 0 and anything below give -0.2, cycle 1 gives 0, cycle 2 gives 0.2, and cycle 3 and
// anything above give 0.4, apart from single-precision rounding.
float DebugWindow::DifficultyFactorFor(int32_t cycle)
{
    const int32_t clamped = cycle < 0 ? 0 : (cycle > 3 ? 3 : cycle);
    return 0.2f * static_cast<float>(clamped) - 0.2f;
}

void DebugWindow::UnlockAllStages()
{
    for (int32_t index = 0; index < LevelCatalogue::Count(); ++index)
    {
        const std::string key = Utf8(LevelCatalogue::NameOf(LevelCatalogue::IdAt(index))) + keys::kStateSuffix;
        // A stage with no stored status reads as not available and is therefore unlocked too. The
        // test below keeps any further status, such as earlier progress, from being overwritten.
        const int32_t status = SaveManager::ReadIntOrReset(key.c_str(), keys::kStatusNotAvailable);
        if (status == keys::kStatusNotAvailable || status == keys::kStatusLockedInMenu)
            SaveManager::SetInt(key.c_str(), keys::kStatusAvailable);
    }
}

void DebugWindow::ResetSave()
{
    InitSaveGame::DeleteSave();
}

bool DebugWindow::IsPresent()
{
    return HasLiveInstance();
}

bool DebugWindow::IsSettingsShown()
{
    // The live test has to come first, since it keeps a missing window from being dereferenced;
    // without one the answer is false.
    return HasLiveInstance() && get_Instance()->showSettings;
}

// The class-wide settings are registered by address, so access through the class description
// reaches the same variables the code uses. The virtual flag is given to the two methods declared
// virtual.
void DebugWindow::DescribeClass(ambrel::ClassBuilder<DebugWindow>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(DebugWindow, showInfo)
        .VELTO_FIELD(DebugWindow, showSettings)
        .VELTO_FIELD(DebugWindow, extraMoney)
        .VELTO_FIELD(DebugWindow, infiniteLives)
        .VELTO_FIELD(DebugWindow, showHealthBars)
        .VELTO_FIELD(DebugWindow, spareToggle)
        .VELTO_FIELD(DebugWindow, autoPlayerOn)
        .VELTO_FIELD(DebugWindow, restartOnLifeLost)
        .VELTO_FIELD(DebugWindow, sellIdleTowerTypes)
        .VELTO_FIELD(DebugWindow, doubleMoney)
        .VELTO_FIELD(DebugWindow, skin)
        .VELTO_FIELD(DebugWindow, windowRect)
        .StaticField("Instance", &s_Statics.Instance)
        .StaticField("autoPlayerCaption", &s_Statics.autoPlayerCaption, ambrel::kFieldPrivate)
        .StaticField("infiniteLivesStatic", &infiniteLivesStatic)
        .StaticField("showHealthBarsStatic", &showHealthBarsStatic)
        .StaticField("spareToggleStatic", &spareToggleStatic)
        .StaticField("spareStaticToggle", &spareStaticToggle)
        .StaticField("sellWeakestTower", &sellWeakestTower)
        .StaticField("coinMoves", &coinMoves)
        .StaticField("shownVectorA", &shownVectorA)
        .StaticField("shownVectorB", &shownVectorB)
        .StaticField("spareNumber", &spareNumber)
        .StaticField("maxAutoRestarts", &maxAutoRestarts)
        .StaticField("autoRetryLimit", &autoRetryLimit)
        .StaticField("autoSpeed", &autoSpeed)
        .StaticField("campaignCycle", &campaignCycle)
        .VELTO_METHOD(DebugWindow, DrawWindow, kDebugWindowVirtual)
        .VELTO_METHOD(DebugWindow, LoadOptions)
        .VELTO_METHOD(DebugWindow, SaveOptions)
        .VELTO_METHOD(DebugWindow, ReapplyAutoPlayer, kDebugWindowVirtual)
        .VELTO_METHOD(DebugWindow, UnlockAllStages)
        .VELTO_METHOD(DebugWindow, ResetSave)
        .VELTO_METHOD(DebugWindow, IsPresent)
        .VELTO_METHOD(DebugWindow, IsSettingsShown)
        .Constructor<&DebugWindow::Ctor>();
}
} // namespace tovanix
