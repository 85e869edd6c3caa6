/*
 * Checks at start-up whether each listed bundle is present and, at the first gap, offers a window
 * that downloads from there to the end of the list. The downloads form a chain: StartDownload runs
 * one request, and OnBundleLoaded moves currentIndex on and starts the next or opens the main
 * menu. currentIndex and request are shared with the drawing code, which derives its percentages
 * from them. A failure ends the chain, after which a click continues to the menu.
 */
#include "Scripts/Game/Menus/ContentDownloadScreen.h"

#include <string>

#include "Scripts/Game/Flow/AppBootstrap.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/GUILoadingScreen.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Input.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"
#include "Scripts/VeltoEngine/SceneManagement.h"

namespace tovanix
{
// Serializable, so a scene can store the list. The kind decides how IsPresent looks an entry up: a
// cached one by url, a saved file by bundleKey.
void ContentBundleEntry::DescribeClass(ambrel::ClassBuilder<ContentBundleEntry>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable)
        .Field("kind", &ContentBundleEntry::kind)
        .Field("bundleKey", &ContentBundleEntry::bundleKey)
        .Field("url", &ContentBundleEntry::url);
}

void ContentDownloadScreen::Ctor()
{
    const float width = static_cast<float>(VeltoEngine::Screen::get_width());
    const float height = static_cast<float>(VeltoEngine::Screen::get_height());
    // Leaves a margin of 5 percent on each side: a 1000 by 600 screen gives a window at (50, 30)
    // of 900 by 540.
    windowRect = VeltoEngine::Rect(0.05f * width, 0.05f * height, 0.9f * width, 0.9f * height);
}

void ContentDownloadScreen::Start()
{
    // A rectangle without any size means that the constructor's values are not in place, so they
    // are worked out again here.
    if (windowRect.m_Width == 0.0f && windowRect.m_Height == 0.0f)
        Ctor();
    const VeltoEngine::Rect screen(0.0f, 0.0f, static_cast<float>(VeltoEngine::Screen::get_width()),
                                   static_cast<float>(VeltoEngine::Screen::get_height()));
    backgroundA->set_pixelInset(screen);
    backgroundB->set_pixelInset(screen);
    // The first background's colour is the reference, and the second is set to match it.
    backgroundColour = backgroundA->get_color();
    backgroundA->set_color(backgroundColour);
    backgroundB->set_color(backgroundColour);

    // The first missing entry becomes the starting point. The entries before it count as done,
    // while those after it are requested in turn without a presence check of their own. A null or
    // empty list goes straight to the start scene.
    const int32_t count = entries.GetObject() != nullptr ? entries->Count() : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        if (!IsPresent((*entries)[i]))
        {
            currentIndex = i;
            showWindow = true;
            return;
        }
    }
    GoToStartScene();
}

bool ContentDownloadScreen::IsPresent(Ref<ContentBundleEntry> entry)
{
    // The cache is asked for this exact version, so raising kCacheVersion makes the bundles cached
    // under the old number count as missing.
    if (entry->kind == ContentBundleEntry::kCached)
        return VeltoEngine::Caching::IsVersionCachedByNumber(entry->url, kCacheVersion);
    return BundleDownloader::IsSaved(entry->bundleKey);
}

void ContentDownloadScreen::GoToStartScene()
{
    // The marker is stored before the scene load, so it is already in place when the main menu
    // starts.
    SaveManager::SetString(Text(keys::kPendingScene), Text(keys::kFirstStartMarker));
    VeltoEngine::SceneManagement::SceneManager::LoadSceneByNameWithMode(
        Text(GUILoadingScreen::kMainMenuScene), VeltoEngine::SceneManagement::LoadSceneMode::Single);
}

void ContentDownloadScreen::StartDownload(int32_t index)
{
    Ref<ContentBundleEntry> entry = (*entries)[index];
    Ref<ContentDownloadScreen> self(this);
    // The three handlers tie the coroutine back to this screen: started supplies the request for
    // the progress display, done continues the chain and failed stops it.
    Ref<BundleLoadedHandler> done = BundleLoadedHandler::Create<&ContentDownloadScreen::OnBundleLoaded>(self);
    Ref<BundleStartHandler> started = BundleStartHandler::Create<&ContentDownloadScreen::OnRequestStarted>(self);
    Ref<BundleErrorHandler> failed = BundleErrorHandler::Create<&ContentDownloadScreen::OnDownloadFailed>(self);
    Ref<System::Collections::IEnumerator> routine =
        entry->kind == ContentBundleEntry::kCached
            ? BundleDownloader::DownloadCached(entry->bundleKey, entry->url, kCacheVersion, done, failed, started)
            : BundleDownloader::Download(entry->bundleKey, entry->url, true, done, failed, started);
    StartCoroutineFromEnumerator(routine);
}

void ContentDownloadScreen::OnBundleLoaded(Ref<VeltoEngine::AssetBundle>, Ref<System::String>)
{
    // The bundle itself is not used here; the aim is only to have it stored. Each one is unloaded
    // before the next request, so that the bundles do not pile up in memory.
    ++currentIndex;
    if (currentIndex < entries->Count())
    {
        BundleDownloader::UnloadAll();
        StartDownload(currentIndex);
        return;
    }
    // currentIndex now equals the entry count. Dropping the finished request keeps GetTotalPercent
    // at 100, as its progress would otherwise be added on top.
    request = nullptr;
    GoToStartScene();
    BundleDownloader::UnloadAll();
}

void ContentDownloadScreen::OnRequestStarted(Ref<VeltoEngine::WWW> running)
{
    request = running;
}

// Set for any failed download, with or without a connection; only the message tells the two apart.
// currentIndex stays on the failed entry and nothing starts another request.
void ContentDownloadScreen::OnDownloadFailed(Ref<System::String>)
{
    offline = true;
    errorText = Text(AppBootstrap::IsOnline() ? kFailedOnline : kFailedOffline);
}

void ContentDownloadScreen::Update()
{
    // After a failure a press anywhere enters the game with the remaining content missing.
    if (offline && VeltoEngine::Input::GetMouseButtonDown(0))
        GoToStartScene();
}

void ContentDownloadScreen::OnGUI()
{
    if (!showWindow)
        return;
    Ref<ContentDownloadScreen> self(this);
    // The returned rectangle is kept and handed back on the next call, so the window's position
    // and size carry over between calls.
    windowRect = VeltoEngine::GUIAutoLayout::ShowWindow(
        kWindowId, windowRect, VeltoEngine::GUI::WindowFunction::Create<&ContentDownloadScreen::DrawWindow>(self),
        Text(kTitle), nullptr);
}

int32_t ContentDownloadScreen::GetTotalPercent()
{
    // Finished entries count as 1 each and the running one by its fraction: 6 done out of 24 and
    // the seventh at 0.5 give 6.5 * 100 / 24, shown as 27. The division relies on a non-empty
    // list, which holds because Start shows the window only after finding a missing entry.
    float progress = static_cast<float>(currentIndex);
    if (request.GetObject() != nullptr)
        progress += request->get_progress();
    return static_cast<int32_t>(progress * 100.0f / static_cast<float>(entries->Count()));
}

Ref<System::String> ContentDownloadScreen::GetEntryText(int32_t index)
{
    const std::string number = std::to_string(index + 1);
    if (index < currentIndex)
        return Text(number + kDoneText);
    // The third entry at a progress of 0.427 reads "3: 42%", as the fraction is cut off. After a
    // failure, or before the first request exists, the current entry falls through to the waiting
    // text.
    if (index == currentIndex && !offline && request.GetObject() != nullptr)
        return Text(number + ": " + std::to_string(static_cast<int32_t>(request->get_progress() * 100.0f)) + "%");
    return Text(number + kWaitingText);
}

void ContentDownloadScreen::DrawWindow(int32_t)
{
    if (!downloading)
    {
        VeltoEngine::GUIAutoLayout::ShowLabel(Text(kDescription), nullptr);
        Ref<Array<VeltoEngine::LayoutOption>> size = Array<VeltoEngine::LayoutOption>::New(2);
        (*size)[0] = VeltoEngine::GUIAutoLayout::FixedWidth(kButtonWidth);
        (*size)[1] = VeltoEngine::GUIAutoLayout::FixedHeight(kButtonHeight);
        if (VeltoEngine::GUIAutoLayout::ShowButton(Text(kDownloadButton), size))
        {
            downloading = true;
            StartDownload(currentIndex);
        }
        // The download's own callbacks may have run inside the start.
        if (!downloading)
            return;
    }
    const int32_t count = entries->Count();
    VeltoEngine::GUIAutoLayout::OpenRow(nullptr);
    // Entries fill column by column: with 10 rows per column, column 2 and row 3 show index 23.
    // Entries beyond the last column get no line of their own but still count in the total.
    for (int32_t column = 0; column < kMaxColumns && column * kRowsPerColumn < count; ++column)
    {
        VeltoEngine::GUIAutoLayout::OpenColumn(nullptr);
        for (int32_t row = 0; row < kRowsPerColumn && column * kRowsPerColumn + row < count; ++row)
            VeltoEngine::GUIAutoLayout::ShowLabel(GetEntryText(column * kRowsPerColumn + row), nullptr);
        VeltoEngine::GUIAutoLayout::CloseColumn();
    }
    VeltoEngine::GUIAutoLayout::CloseRow();
    VeltoEngine::GUIAutoLayout::ShowLabel(Text(std::string(kTotalText) + std::to_string(GetTotalPercent()) + "%"),
                                          nullptr);
    if (offline)
        VeltoEngine::GUIAutoLayout::ShowLabel(Text(std::string(kStoppedText) + Utf8(errorText)), nullptr);
}

void ContentDownloadScreen::InitUrls()
{
    // The steps below write 1 + 18 + 4 + 1 = 24 entries, so kDefaultEntryCount has to change along
    // with them. The order of the list is the order of download.
    Ref<Array<ContentBundleEntry>> list = Array<ContentBundleEntry>::New(kDefaultEntryCount);
    auto make = [](int32_t kind, Ref<System::String> key, const std::string& url)
    {
        Ref<ContentBundleEntry> entry = New<ContentBundleEntry>();
        entry->kind = kind;
        entry->bundleKey = key;
        entry->url = Text(url);
        return entry;
    };
    int32_t next = 0;
    (*list)[next++] =
        make(ContentBundleEntry::kCached, LevelCatalogue::NameOf(10), std::string(kSpecialUrlStem) + "10" + kUrlEnding);
    // Six worlds of three stages give 18 entries. The same suffix goes into both the level name
    // and the address, which keeps the two in step.
    for (int32_t world = 1; world <= 6; ++world)
    {
        for (int32_t stage = 1; stage <= 3; ++stage)
        {
            const std::string suffix = std::to_string(world) + keys::kLevelNameSeparator + std::to_string(stage);
            (*list)[next++] = make(ContentBundleEntry::kCached, Text(keys::kLevelNamePrefix + suffix),
                                   kUrlStem + suffix + kUrlEnding);
        }
    }
    for (int32_t id : {74, 71, 72, 73})
        (*list)[next++] = make(ContentBundleEntry::kCached, LevelCatalogue::NameOf(id),
                               std::string(kSpecialUrlStem) + std::to_string(id) + kUrlEnding);
    (*list)[next++] = make(ContentBundleEntry::kSavedFile, Text(kExtraKey), kExtraUrl);
    entries = list;
}

void ContentDownloadScreen::DescribeClass(ambrel::ClassBuilder<ContentDownloadScreen>& c)
{
    // The backgrounds and the entry list are the public set-up; the remaining fields hold the
    // state of a running download and are registered as private. The context menu attribute
    // belongs to InitUrls, the method registered just before it.
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Field("backgroundA", &ContentDownloadScreen::backgroundA)
        .Field("backgroundB", &ContentDownloadScreen::backgroundB)
        .Field("entries", &ContentDownloadScreen::entries)
        .Field("backgroundColour", &ContentDownloadScreen::backgroundColour, ambrel::kFieldPrivate)
        .Field("currentIndex", &ContentDownloadScreen::currentIndex, ambrel::kFieldPrivate)
        .Field("request", &ContentDownloadScreen::request, ambrel::kFieldPrivate)
        .Field("offline", &ContentDownloadScreen::offline, ambrel::kFieldPrivate)
        .Field("errorText", &ContentDownloadScreen::errorText, ambrel::kFieldPrivate)
        .Field("downloading", &ContentDownloadScreen::downloading, ambrel::kFieldPrivate)
        .Field("showWindow", &ContentDownloadScreen::showWindow, ambrel::kFieldPrivate)
        .Field("windowRect", &ContentDownloadScreen::windowRect, ambrel::kFieldPrivate)
        .Method<&ContentDownloadScreen::InitUrls>("InitUrls")
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Init URL's">)
        .Method<&ContentDownloadScreen::DrawWindow>("DrawWindow", ambrel::kMethodPrivate)
        .Method<&ContentDownloadScreen::OnBundleLoaded>("OnBundleLoaded", ambrel::kMethodPrivate)
        .Method<&ContentDownloadScreen::OnRequestStarted>("OnRequestStarted", ambrel::kMethodPrivate)
        .Method<&ContentDownloadScreen::OnDownloadFailed>("OnDownloadFailed", ambrel::kMethodPrivate);
}
} // namespace tovanix
