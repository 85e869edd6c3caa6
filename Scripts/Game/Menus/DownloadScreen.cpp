/*
 * Walks the pack list one coroutine at a time: OnButton starts a run, StartPack hands one pack to
 * BundleDownloader, and the answer comes back through a DownloadRun to OnPackLoaded, which starts
 * the next pack, or to OnPackFailed, which ends the run. The members downloading, finished and
 * current hold the progress, and the run number ties an answer to the run that asked for it.
 * NeedsDownload, called before the start button is pressed, moves the start to the first absent
 * pack. OnHidden puts the screen back to its opening state and raises Closed.
 */
#include "Scripts/Game/Menus/DownloadScreen.h"

#include <string>

#include "Scripts/Game/Flow/BundleDownloader.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/EventChains.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/GameObject.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace tovanix
{
using VeltoEngine::Object;

void DownloadPack::DescribeClass(ambrel::ClassBuilder<DownloadPack>& c)
{
    // Scene data: the screen's pack list is stored with it.
    c.Flags(ambrel::kTypeAttrSerializable)
        .Parent<System::Object>()
        .VELTO_FIELD(DownloadPack, kind)
        .VELTO_FIELD(DownloadPack, name)
        .VELTO_FIELD(DownloadPack, address);
}

void DownloadRun::OnStarted(Ref<VeltoEngine::WWW> www)
{
    // The screen may be destroyed while a loader still works, hence the Exists test first. The run
    // number alone is not enough: a failure leaves it unchanged, and then the downloading flag
    // drops late answers. Example: run 1 is cancelled (the number becomes 2) and started again
    // (3), so an answer carrying 1 is ignored.
    if (VeltoEngine::Object::Exists(screen) && screen->run == run && screen->downloading)
        screen->SetRequest(www);
}

void DownloadRun::OnLoaded(Ref<VeltoEngine::AssetBundle>, Ref<System::String>)
{
    if (VeltoEngine::Object::Exists(screen) && screen->run == run && screen->downloading)
        screen->OnPackLoaded();
}

void DownloadRun::OnFailed(Ref<System::String> error)
{
    if (VeltoEngine::Object::Exists(screen) && screen->run == run && screen->downloading)
        screen->OnPackFailed(error);
}

void DownloadRun::DescribeClass(ambrel::ClassBuilder<DownloadRun>& c)
{
    c.VELTO_FIELD(DownloadRun, screen)
        .VELTO_FIELD(DownloadRun, run)
        .VELTO_METHOD(DownloadRun, OnStarted)
        .VELTO_METHOD(DownloadRun, OnLoaded)
        .VELTO_METHOD(DownloadRun, OnFailed);
}

void DownloadScreen::add_Closed(Ref<System::Action<>> handler)
{
    // The event is static, so one handler list serves every instance and a handler stays in it
    // until remove_Closed takes it out.
    auto& statics = Statics<DownloadScreen>();
    AddEventHandler(statics.Closed, handler);
}

void DownloadScreen::remove_Closed(Ref<System::Action<>> handler)
{
    auto& statics = Statics<DownloadScreen>();
    RemoveEventHandler(statics.Closed, handler);
}

void DownloadScreen::Ctor()
{
    current = -1;
}

void DownloadScreen::SetRendererOn(Ref<VeltoEngine::Renderer> renderer, bool on)
{
    if (Object::Exists(renderer))
        renderer->set_enabled(on);
}

void DownloadScreen::SetMessage(Ref<System::String> text)
{
    // The text is recorded even when the scene has no text mesh for it.
    shownMessage = text;
    if (Object::Exists(messageText))
        messageText->set_text(text);
}

void DownloadScreen::SetStatus(Ref<System::String> text)
{
    shownStatus = text;
    if (Object::Exists(statusText))
        statusText->set_text(text);
}

void DownloadScreen::ShowLines(bool message)
{
    // Exactly one of the two lines is shown at a time. SetMessage and SetStatus change only the
    // text, so the matching line must be switched on here.
    messageShown = message;
    statusShown = !message;
    if (Object::Exists(messageText))
        messageText->get_gameObject()->SetActive(message);
    if (Object::Exists(statusText))
        statusText->get_gameObject()->SetActive(!message);
}

void DownloadScreen::Show(bool show)
{
    SuperGUI::Show(show);
    if (show)
        ShowLines(true);
}

void DownloadScreen::StartPack(int32_t index)
{
    // An index outside the list or an empty slot ends the run as a failure, in the same call. An
    // empty list therefore fails at index 0.
    if (index < 0 || index >= PackCount() || (*packs)[index].GetObject() == nullptr)
    {
        OnPackFailed(Text(kFailedText));
        return;
    }
    Ref<DownloadPack> pack = (*packs)[index];
    // Each pack gets its own record, stamped with the run number at this moment, so run must be
    // raised before StartPack is called.
    Ref<DownloadRun> callbacks = New<DownloadRun>();
    callbacks->screen = Ref<DownloadScreen>(this);
    callbacks->run = run;
    Ref<BundleLoadedHandler> loaded = BundleLoadedHandler::Create<&DownloadRun::OnLoaded>(callbacks);
    Ref<BundleErrorHandler> failedHandler = BundleErrorHandler::Create<&DownloadRun::OnFailed>(callbacks);
    // Only a versioned pack passes a start handler, so only its request reaches SetRequest and can
    // be disposed by a cancel. Any other kind is loaded by name alone.
    if (pack->kind == DownloadPack::kVersioned)
        StartCoroutineFromEnumerator(
            BundleDownloader::DownloadCached(pack->name, pack->address, kVersion, loaded, failedHandler,
                                             BundleStartHandler::Create<&DownloadRun::OnStarted>(callbacks)));
    else
        StartCoroutineFromEnumerator(BundleDownloader::LoadSaved(pack->name, loaded, failedHandler));
}

void DownloadScreen::OnButton(Ref<System::String> buttonName)
{
    const std::string name = Utf8(buttonName);
    if (name == kStartButton)
    {
        if (downloading)
            return;
        // Set after a failure as well as a success, so this button then closes the screen;
        // OnHidden clears the flag for the next attempt.
        if (finished)
        {
            SuperGUI::Show(false);
            return;
        }
        // All of this state is set before StartPack, because StartPack can fail at once and
        // OnPackFailed then clears downloading and shows the start button again. Set afterwards,
        // the flag would stay on and block both a new run and closing by the start button.
        downloading = true;
        failed = false;
        run += 1;
        // An index left by NeedsDownload is kept; -1 means none was chosen and the run starts at
        // the first pack.
        if (current < 0)
            current = 0;
        SetRendererOn(startButton, false);
        ShowLines(false);
        StartPack(current);
    }
    else if (name == kCancelButton)
    {
        if (downloading)
        {
            current = PackCount() - 1;
            // The loader coroutines are stopped before the request is disposed, so none of them
            // resumes on a disposed request. A request already done is only let go. The
            // downloading flag must be off before the screen hides, since OnHidden resets current
            // only then.
            StopAllCoroutines();
            // Answers of the cancelled run are dropped from here on.
            run += 1;
            if (request.GetObject() != nullptr && !request->get_isDone())
                request->Dispose();
            request = nullptr;
            downloading = false;
        }
        SuperGUI::Show(false);
    }
}

void DownloadScreen::SetRequest(Ref<VeltoEngine::WWW> www)
{
    request = www;
}

void DownloadScreen::OnPackLoaded()
{
    // With two packs, current goes from 0 to 1 and pack 1 starts; the next answer makes it 2,
    // which equals PackCount and ends the run.
    current += 1;
    if (current < PackCount())
    {
        // OnLoaded passes no bundle on, so nothing here uses the loaded packs and they are
        // unloaded before the next one starts.
        BundleDownloader::UnloadAll();
        StartPack(current);
        return;
    }
    request = nullptr;
    BundleDownloader::UnloadAll();
    ShowLines(true);
    SetMessage(doneText);
    SetRendererOn(startButton, true);
    SetRendererOn(cancelButton, false);
    downloading = false;
    finished = true;
}

void DownloadScreen::OnPackFailed(Ref<System::String>)
{
    failed = true;
    // The error passed in is not used; the text depends on the reachability alone. The status line
    // is already visible, since OnButton switched to it before the first pack.
    errorText = Text(VeltoEngine::Application::get_internetReachability() == 0 ? kOfflineText : kFailedText);
    SetStatus(errorText);
    request = nullptr;
    SetRendererOn(cancelButton, false);
    SetRendererOn(startButton, true);
    downloading = false;
    finished = true;
}

// Besides answering, this stores the first absent pack in current, where the next run begins: with
// pack 0 present and pack 1 absent it returns true and leaves 1. Later packs are then requested
// without another check. Call it between runs, as a running download counts with the same index.
bool DownloadScreen::NeedsDownload()
{
    needsDownload = false;
    for (int32_t i = 0; i < PackCount(); ++i)
    {
        Ref<DownloadPack> pack = (*packs)[i];
        // Empty slots are passed over here, while StartPack treats them as a failure.
        if (pack.GetObject() == nullptr)
            continue;
        const bool present = pack->kind == DownloadPack::kVersioned
                                 ? VeltoEngine::Caching::IsVersionCachedByNumber(pack->address, kVersion)
                                 : BundleDownloader::IsSaved(pack->name);
        if (!present)
        {
            needsDownload = true;
            current = i;
            return true;
        }
    }
    return false;
}

void DownloadScreen::OnHidden()
{
    SuperGUI::OnHidden();
    SetRendererOn(startButton, true);
    SetRendererOn(cancelButton, true);
    ShowLines(true);
    SetMessage(introText);
    // If the screen is hidden during a download, current is kept, because the loader's next answer
    // still counts on from it.
    finished = false;
    // A new run starts from the first pack still missing.
    if (!downloading)
        current = -1;
    // Raised last, so a handler that opens the screen again finds it already reset.
    if (Ref<System::Action<>> handlers = Statics<DownloadScreen>().Closed)
        handlers->Invoke();
}

// Replaces the whole list. For n = 1 the stem is "0_1", which gives the name "Pack0_1" and the
// address prefix followed by "0_1.bundle". The prefix is joined as it stands, so it must bring its
// own trailing separator.
void DownloadScreen::InitPacks()
{
    packs = Array<DownloadPack>::New(2);
    for (int32_t n = 1; n <= 2; ++n)
    {
        Ref<DownloadPack> pack = New<DownloadPack>();
        pack->kind = DownloadPack::kVersioned;
        const std::string stem = std::string("0") + kPackSeparator + std::to_string(n);
        pack->name = Text(std::string(kPackPrefix) + stem);
        pack->address = Text(Utf8(addressPrefix) + stem + kFileSuffix);
        (*packs)[n - 1] = pack;
    }
}

void DownloadScreen::DescribeClass(ambrel::ClassBuilder<DownloadScreen>& c)
{
    // Fields with these flags are not stored with the scene; those without them are scene data,
    // including the pack list that InitPacks fills from the context menu.
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<SuperGUI>()
        .Constructor<&DownloadScreen::Ctor>()
        .VELTO_FIELD(DownloadScreen, introText)
        .VELTO_FIELD(DownloadScreen, doneText)
        .VELTO_FIELD(DownloadScreen, startButton)
        .VELTO_FIELD(DownloadScreen, cancelButton)
        .VELTO_FIELD(DownloadScreen, messageText)
        .VELTO_FIELD(DownloadScreen, statusText)
        .VELTO_FIELD(DownloadScreen, packs)
        .VELTO_FIELD(DownloadScreen, downloading, kRunTime)
        .VELTO_FIELD(DownloadScreen, finished, kRunTime)
        .VELTO_FIELD(DownloadScreen, current, kRunTime)
        .VELTO_FIELD(DownloadScreen, request, kRunTime)
        .VELTO_FIELD(DownloadScreen, failed, kRunTime)
        .VELTO_FIELD(DownloadScreen, errorText, kRunTime)
        .VELTO_FIELD(DownloadScreen, needsDownload, kRunTime)
        .VELTO_FIELD(DownloadScreen, addressPrefix)
        .VELTO_FIELD(DownloadScreen, shownMessage, kRunTime)
        .VELTO_FIELD(DownloadScreen, shownStatus, kRunTime)
        .VELTO_FIELD(DownloadScreen, messageShown, kRunTime)
        .VELTO_FIELD(DownloadScreen, statusShown, kRunTime)
        .VELTO_FIELD(DownloadScreen, run, kRunTime)
        .StaticField("Closed", &s_Statics.Closed, ambrel::kFieldPrivate)
        .VELTO_METHOD(DownloadScreen, add_Closed)
        .VELTO_METHOD(DownloadScreen, remove_Closed)
        .VELTO_METHOD(DownloadScreen, NeedsDownload)
        .VELTO_METHOD(DownloadScreen, SetRequest)
        .VELTO_METHOD(DownloadScreen, OnPackLoaded)
        .VELTO_METHOD(DownloadScreen, OnPackFailed)
        .VELTO_METHOD(DownloadScreen, InitPacks)
        .MethodAttributeWith<VeltoEngine::ContextMenu>(VeltoEngine::NewContextMenu<"Init URL's">);
}
} // namespace tovanix
