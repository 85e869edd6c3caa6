#pragma once
// tovanix.PlatformServices: the game's one way to the device services the
// engine does not offer (native alerts and their button event, the rating
// prompt, the in-game web page, the mail composer, the busy indicator, the
// photo album, remote-notification types, locale values), local notifications, PNG
// files under the persistent data folder, and small logging helpers. All
// static; the only state is the region mode, decided once per run, and the
// alert-button handlers.
#include <cstdint>

#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Platform/corlib/Delegate.h"

namespace tovanix
{
class PlatformServices : public System::Object
{
public:
    using AlertButtonHandler = System::Action<Ref<System::String>>;

    static void ShowAlert(Ref<System::String> title, Ref<System::String> message, Ref<Array<System::String>> buttons);
    // Removes the handler first, so it is never subscribed twice.
    static void SubscribeAlertButton(Ref<AlertButtonHandler> handler);
    static void UnsubscribeAlertButton(Ref<AlertButtonHandler> handler);
    // Asks the rating prompt to show once the game was launched launchCount
    // times, 48 hours after the first launch, then every hoursBetween hours.
    // The ignored arguments are kept for the callers' shape.
    static bool AskForReviewAfterLaunches(int32_t launchCount, Ref<System::String> title, Ref<System::String> message,
                                          Ref<System::String> applicationId, int32_t ignored, float ignoredHours,
                                          float hoursBetween);
    static void AskForReviewNow(Ref<System::String> title, Ref<System::String> message,
                                Ref<System::String> applicationId);
    static void OpenWebPage(Ref<System::String> url);
    // isHtml: non-zero when the body is HTML.
    static void ShowMailComposer(Ref<System::String> recipient, Ref<System::String> subject, Ref<System::String> body,
                                 int32_t isHtml);
    // The busy indicator with a label, and its removal.
    static void ShowActivityView(Ref<System::String> label);
    static void HideActivityView();
    // Asks the plug-in to copy the image file into the photo album.
    static void SaveToPhotoAlbum(Ref<System::String> path);
    // True when any remote-notification type is enabled (false off the device).
    static bool AreRemoteNotificationsEnabled();
    static Ref<System::String> GetLocaleValue();

    static void ScheduleNotification(int32_t delaySeconds, int32_t ignored, Ref<System::String> body);
    static void CancelNotifications();

    // Errors are logged and shown in a one-button alert; the call returns.
    // File names must be plain names (no "/", "\", "..", NUL).
    static void SaveTexturePng(Ref<System::String> fileName, Ref<System::Object> texture);
    static void CaptureScreenPng(Ref<System::String> fileName);
    static void RememberImagePath(Ref<System::String> path);
    // Deletes the remembered file when it lies inside the persistent folder.
    static void DeleteRememberedImage();

    static bool IsOtherRegion();
    // 1: the locale differs from the reference value, 2: it equals it.
    // Decided on the first call of the run.
    static int32_t GetRegionMode();
    static Ref<System::String> GetRegionUnitText();
    static float GetRegionFactor();
    // A new run: the region mode is decided again.
    static void ForgetRegionMode();

    static void Log(Ref<System::String> message);
    // The text formatted with the arguments ("{0}" …), written as a message,
    // warning or error. A null or malformed format raises the class library's
    // formatting errors.
    static void LogFormat(Ref<System::String> format, Ref<Array<System::Object>> args);
    static void LogWarningFormat(Ref<System::String> format, Ref<Array<System::Object>> args);
    static void LogErrorFormat(Ref<System::String> format, Ref<Array<System::Object>> args);
    static void Check(bool condition, Ref<System::String> message, bool pause);

    static void DescribeClass(ambrel::ClassBuilder<PlatformServices>& c);

    struct StaticFields
    {
        Ref<AlertButtonHandler> alertButton;
        int32_t regionMode; // zero until decided
    };
    static inline StaticFields s_Statics;
    static void StaticConstructor();
};
} // namespace tovanix
