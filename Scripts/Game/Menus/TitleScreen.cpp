/*
 * Runs the splash pictures as a small state machine and then hands over to the loader scene. Start
 * prepares the stored state and a transparent layer; Update counts one timer down through fade in,
 * hold and fade out, and ApplyAlpha copies each new alpha to the layer. After the last hold, Leave
 * stores the menu as the pending scene and loads the loader. The status panel is separate from
 * this sequence: OnGUI draws the message that PreparePath and SetMessage store.
 */
#include "Scripts/Game/Menus/TitleScreen.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/InitSaveGame.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Menus/MainMenu.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/PlayerPrefs.h"
#include "Scripts/VeltoEngine/SceneManagement.h"
#include "Scripts/VeltoEngine/Time.h"

namespace tovanix
{
namespace
{
using VeltoEngine::Object;
constexpr int32_t kBackKey = 27;

void TitleLog(const std::string& text)
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(Text("TitileScreen: " + text)));
}
} // namespace

// Centres a panel 400 wide, 5% down from the top: a 1280 by 720 screen gives x = 640 - 200 = 440
// and y = 36. The screen size is read here once, so the rectangle does not follow a later resize.
void TitileScreen::Ctor()
{
    message = Text("");
    panelRect = VeltoEngine::Rect(static_cast<float>(VeltoEngine::Screen::get_width()) / 2.0f - 200.0f,
                                  static_cast<float>(VeltoEngine::Screen::get_height()) * 0.05f, 400.0f, 200.0f);
}

void TitileScreen::Start()
{
    // A missing key reads as 0, which marks a first run. The flag is set only after the save has
    // been initialised, so a run that stops in between tries again at the next launch.
    if (VeltoEngine::PlayerPrefs::GetInt(Text(keys::kPlainFirstRun), 0) == 0)
    {
        InitSaveGame::EnsureInitialised();
        VeltoEngine::PlayerPrefs::SetInt(Text(keys::kPlainFirstRun), 1);
    }
    timer = fadeInTime;
    // Clears any target scene left in the store by an earlier run; Leave writes the real one.
    SaveManager::SetString(Text(keys::kPendingScene), Text(""));
    ShowPicture();
    if (Object::Exists(layer))
    {
        // Keeps the layer's own tint and drops only its alpha, so the first picture starts
        // invisible. The cached colour is what ApplyAlpha reuses on later frames.
        const VeltoEngine::Color from = layer->get_color();
        color = VeltoEngine::Color(from.r, from.g, from.b, 0.0f);
        layer->set_color(color);
    }
}

void TitileScreen::ShowPicture()
{
    if (!Object::Exists(layer))
        return;
    // The picture itself goes in once the layer takes a texture; the inset
    // is the same square for every picture.
    layer->set_pixelInset(IntroFader::LayerInset(VeltoEngine::Screen::get_width(), VeltoEngine::Screen::get_height()));
}

void TitileScreen::ApplyAlpha()
{
    color.a = alpha;
    if (Object::Exists(layer))
        layer->set_color(color);
}

// The target must be stored before the loader scene is requested, and before the sync so that the
// sync comes after the change. The leaving flag stops Update from calling this again on frames
// that still run before the scene changes.
void TitileScreen::Leave()
{
    leaving = true;
    SaveManager::SetString(Text(keys::kPendingScene), Text(GUILoadingScreen::kMainMenuScene));
    if (ProgressStore::HasInstance())
        ProgressStore::get_Instance()->SyncUp();
    VeltoEngine::SceneManagement::SceneManager::LoadSceneByName(Text(GUILoadingScreen::kLoaderScene));
}

void TitileScreen::Update()
{
    // Tested before the leaving flag, so the key still quits while the next scene is loading.
    if (VeltoEngine::Input::GetKeyUpByCode(kBackKey))
    {
        VeltoEngine::Application::Quit();
        return;
    }
    if (leaving)
        return;
    // With a null or empty picture array there is no sequence to play, so the menu is loaded
    // directly, without the loader, and the pending scene stays empty as Start left it.
    if (PictureCount() == 0)
    {
        leaving = true;
        VeltoEngine::SceneManagement::SceneManager::LoadSceneByName(Text(GUILoadingScreen::kMainMenuScene));
        return;
    }
    const float delta = VeltoEngine::Time::get_deltaTime();
    if (phase == kFadeIn)
    {
        timer -= delta;
        // Alpha rises as the timer falls: with a fade of 1 second and 0.25 left it is (1 - 0.25) *
        // 0.5 = 0.375. A fade time of zero never reaches the division, because the timer is then
        // not above zero.
        if (timer > 0.0f)
            alpha = (1.0f - timer / fadeInTime) * kFullAlpha;
        else
        {
            alpha = kFullAlpha;
            timer = holdTime;
            phase = kHold;
        }
        ApplyAlpha();
    }
    else if (phase == kHold)
    {
        timer -= delta;
        if (timer > 0.0f)
            return;
        // With three pictures, indexes 0 and 1 go on to fade out, while index 2 fails the test (3
        // < 3) and leaves at full alpha.
        if (index + 1 < PictureCount())
        {
            timer = fadeOutTime;
            phase = kFadeOut;
        }
        else
            Leave();
    }
    else if (phase == kFadeOut)
    {
        timer -= delta;
        if (timer > 0.0f)
            alpha = timer / fadeOutTime * kFullAlpha;
        else
        {
            // The index moves on only once the layer is fully transparent, so the change of
            // picture cannot be seen. The next fade in starts from this zero.
            alpha = 0.0f;
            timer = fadeInTime;
            phase = kFadeIn;
            index += 1;
            ShowPicture();
        }
        ApplyAlpha();
    }
}

// Being offline hides even a stored message. A null message and an empty one count alike, which is
// why storing an empty text brings the default back.
Ref<System::String> TitileScreen::PanelText(int32_t reachability, Ref<System::String> text,
                                            Ref<System::String> defaultText)
{
    if (reachability == 0)
        return Localizer::GetText(Text(kOfflineTextKey));
    if (text.GetObject() != nullptr && text->get_Length() > 0)
        return text;
    return defaultText;
}

void TitileScreen::OnGUI()
{
    VeltoEngine::GUIAutoLayout::OpenRow(nullptr);
    VeltoEngine::GUIAutoLayout::ShowLabel(PanelText(VeltoEngine::Application::get_internetReachability(), message,
                                                    Localizer::GetText(Text(kDefaultTextKey))),
                                          nullptr);
    VeltoEngine::GUIAutoLayout::AddFlexibleSpace();
    VeltoEngine::GUIAutoLayout::CloseRow();
    VeltoEngine::GUIAutoLayout::OpenRow(nullptr);
    // These options size only the button, 200 by 50. Each opened row has to be closed before the
    // next one opens.
    Ref<Array<VeltoEngine::LayoutOption>> size2 = Array<VeltoEngine::LayoutOption>::New(2);
    (*size2)[0] = VeltoEngine::GUIAutoLayout::FixedWidth(200.0f);
    (*size2)[1] = VeltoEngine::GUIAutoLayout::FixedHeight(50.0f);
    if (VeltoEngine::GUIAutoLayout::ShowButton(Text(kButtonCaption), size2))
    {
        pending = false;
        pathReady = false;
        message = Text("");
    }
    VeltoEngine::GUIAutoLayout::AddFlexibleSpace();
    VeltoEngine::GUIAutoLayout::CloseRow();
}

// Records the request, then makes sure the target's folder exists. The three arguments are stored
// even when the request is rejected for an empty name or a size of zero or less.
void TitileScreen::PreparePath(Ref<System::String> source, Ref<System::String> target, int32_t bytes)
{
    TitleLog("prepare " + Utf8(source) + " " + Utf8(target) + " " + std::to_string(bytes));
    sourceName = source;
    targetPath = target;
    size = bytes;
    const std::string path = Utf8(target);
    if (bytes <= 0 || Utf8(source).empty() || path.empty())
    {
        message = Localizer::GetText(Text(kDefaultTextKey));
        return;
    }
    pathReady = true;
    // The folder is everything before the last slash: "data/maps/a.bin" gives "data/maps". A bare
    // "a.bin" or a root-level "/a.bin" has no folder to create, so the path stays ready.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return;
    const std::filesystem::path folder(path.substr(0, slash));
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error))
    {
        // Creates missing parent folders too. The error code makes a failure come back as a value,
        // which then becomes the panel's message and takes the ready flag back.
        std::filesystem::create_directories(folder, error);
        if (error || !std::filesystem::is_directory(folder))
        {
            pathReady = false;
            message = Text(error ? error.message() : std::string("not a folder: ") + folder.string());
        }
    }
}

void TitileScreen::SetMessage(Ref<System::String> text)
{
    message = text;
    pending = false;
}

void TitileScreen::DescribeClass(ambrel::ClassBuilder<TitileScreen>& c)
{
    // Marks working state that must not be saved with the scene. The three times, the layer and
    // the pictures go without it, as they are set up in the scene.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .AttributeWith<VeltoEngine::ComponentMenuPath>(VeltoEngine::NewComponentMenuPath<"Scripts/GUI/TitileScreen">)
        .Constructor<&TitileScreen::Ctor>()
        .VELTO_FIELD(TitileScreen, fadeInTime)
        .VELTO_FIELD(TitileScreen, holdTime)
        .VELTO_FIELD(TitileScreen, fadeOutTime)
        .VELTO_FIELD(TitileScreen, layer)
        .VELTO_FIELD(TitileScreen, pictures)
        .VELTO_FIELD(TitileScreen, timer, kRunTime)
        .VELTO_FIELD(TitileScreen, index, kRunTime)
        .VELTO_FIELD(TitileScreen, alpha, kRunTime)
        .VELTO_FIELD(TitileScreen, phase, kRunTime)
        .VELTO_FIELD(TitileScreen, color, kRunTime)
        .VELTO_FIELD(TitileScreen, panelFlag, kRunTime)
        .VELTO_FIELD(TitileScreen, pending, kRunTime)
        .VELTO_FIELD(TitileScreen, pathReady, kRunTime)
        .VELTO_FIELD(TitileScreen, size, kRunTime)
        .VELTO_FIELD(TitileScreen, message, kRunTime)
        .VELTO_FIELD(TitileScreen, targetPath, kRunTime)
        .VELTO_FIELD(TitileScreen, sourceName, kRunTime)
        .VELTO_FIELD(TitileScreen, panelRect, kRunTime)
        .VELTO_FIELD(TitileScreen, leaving, kRunTime)
        .VELTO_METHOD(TitileScreen, PreparePath)
        .VELTO_METHOD(TitileScreen, ToMegabytes)
        .VELTO_METHOD(TitileScreen, SetMessage)
        .VELTO_METHOD(TitileScreen, SetPanelFlag);
}
} // namespace tovanix
