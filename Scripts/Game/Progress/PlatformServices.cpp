/*
 * Turns managed arguments into UTF-8 text and hands them to the native plug-ins, the notification
 * scheduler, the file helpers or the log. Alert buttons travel the other way: the plug-in calls
 * one receiver, which passes the button title to the delegates subscribed at that moment. The
 * image methods raise inside their own try block and turn managed exceptions into a log entry and
 * an alert; the path of the picture goes into the preferences, where DeleteRememberedImage later
 * finds it. The unit text and the factor both depend on the region mode, which stays cached in the
 * statics until ForgetRegionMode clears it.
 */
#include "Scripts/Game/Progress/PlatformServices.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/Exceptions.h"
#include "Platform/plugins/NativeServices.h"
#include "Platform/plugins/RatingPrompt.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/FileTools.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Notifications.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace tovanix
{
namespace
{
// The preference RememberImagePath writes and DeleteRememberedImage reads. Under a changed key,
// paths stored by earlier runs would no longer be found, so their files would stay on disk.
constexpr const char* kPlatformImagePathKey = "LastImagePath";
constexpr const char* kPlatformLocaleKey = "measurement-system";
constexpr const char* kPlatformLocaleReference = "metric";
constexpr int32_t kPlatformHoursBeforeFirstPrompt = 48;

// Runs when the plug-in reports a pressed button. The delegate is copied to a local first, so a
// handler that unsubscribes during the call changes the static field but not the list being
// invoked.
void PlatformAlertButtonPressed(const std::string& buttonTitle)
{
    Ref<PlatformServices::AlertButtonHandler> handlers = Statics<PlatformServices>().alertButton;
    if (handlers.GetObject() != nullptr)
        handlers->Invoke(Text(buttonTitle));
}

void PlatformEnsureReceiver()
{
    // The initializer of a function-local static runs once, on the first call, so the receiver is
    // registered a single time however many alerts or subscriptions follow.
    static bool s_Installed = []
    {
        plugins::NativeServices::SetAlertButtonReceiver(&PlatformAlertButtonPressed);
        return true;
    }();
    (void)s_Installed;
}

// Logs the error and tells the player in a one-button alert.
void PlatformReportImageError(const std::string& message)
{
    VeltoEngine::Debug::LogAsError(Text("PlatformServices: " + message));
    // Goes straight to the plug-in rather than through ShowAlert, so reporting an error does not
    // itself install the button receiver.
    plugins::NativeServices::ShowAlert("Image not saved", "The picture could not be saved.", {"OK"});
}

// Gives the full path for a plain file name. An empty result from PersistentFilePath means the
// name was refused, for example "../a.png"; the exception raised then must be caught by the
// caller, as both image methods do.
std::string PlatformImagePath(Ref<System::String> fileName)
{
    const std::string name = Utf8(fileName);
    const std::string path = PersistentFilePath(name);
    if (path.empty())
        Raise<System::ArgumentException>("The image file name must be a plain file name.");
    return path;
}
} // namespace

// Nothing to set up: static storage starts zeroed, and a region mode of 0 already means
// "undecided".
void PlatformServices::StaticConstructor() {}

void PlatformServices::ShowAlert(Ref<System::String> title, Ref<System::String> message,
                                 Ref<Array<System::String>> buttons)
{
    // The receiver has to be in place before the alert appears, or a press could find nobody to
    // report to. A null button array is passed on as an empty list.
    PlatformEnsureReceiver();
    std::vector<std::string> titles;
    if (buttons.GetObject() != nullptr)
        for (const Ref<System::String>& button : *buttons)
            titles.push_back(Utf8(button));
    plugins::NativeServices::ShowAlert(Utf8(title), Utf8(message), titles);
}

void PlatformServices::SubscribeAlertButton(Ref<AlertButtonHandler> handler)
{
    PlatformEnsureReceiver();
    StaticFields& statics = Statics<PlatformServices>();
    // Removing a handler that is not in the list leaves the list as it was, so a first
    // subscription works too. A handler subscribed again moves to the end and is then called last.
    statics.alertButton = System::Delegate::Remove(statics.alertButton, handler);
    statics.alertButton = System::Delegate::Combine(statics.alertButton, handler);
}

void PlatformServices::UnsubscribeAlertButton(Ref<AlertButtonHandler> handler)
{
    StaticFields& statics = Statics<PlatformServices>();
    statics.alertButton = System::Delegate::Remove(statics.alertButton, handler);
}

bool PlatformServices::AskForReviewAfterLaunches(int32_t launchCount, Ref<System::String> title,
                                                 Ref<System::String> message, Ref<System::String> applicationId,
                                                 int32_t, float, float hoursBetween)
{
    // The cast drops the fraction of the hours: 24.9 becomes 24, and anything between 0 and 1
    // becomes 0.
    plugins::RatingPrompt::Request(launchCount, kPlatformHoursBeforeFirstPrompt, static_cast<int32_t>(hoursBetween),
                                   Utf8(title), Utf8(message), Utf8(applicationId));
    return false; // the prompt acts only on the device
}

void PlatformServices::AskForReviewNow(Ref<System::String> title, Ref<System::String> message,
                                       Ref<System::String> applicationId)
{
    // Zero launches and zero hours for both waits, so none of the conditions used by
    // AskForReviewAfterLaunches holds the prompt back.
    plugins::RatingPrompt::Request(0, 0, 0, Utf8(title), Utf8(message), Utf8(applicationId));
}

void PlatformServices::OpenWebPage(Ref<System::String> url)
{
    plugins::NativeServices::OpenWebPage(Utf8(url), true);
}

void PlatformServices::ShowMailComposer(Ref<System::String> recipient, Ref<System::String> subject,
                                        Ref<System::String> body, int32_t isHtml)
{
    plugins::NativeServices::ComposeMail(Utf8(recipient), Utf8(subject), Utf8(body), isHtml != 0);
}

void PlatformServices::ShowActivityView(Ref<System::String> label)
{
    plugins::NativeServices::SetBusyIndicator(true, Utf8(label));
}

void PlatformServices::HideActivityView()
{
    plugins::NativeServices::SetBusyIndicator(false, std::string());
}

void PlatformServices::SaveToPhotoAlbum(Ref<System::String> path)
{
    plugins::NativeServices::SaveToPhotoAlbum(Utf8(path));
}

bool PlatformServices::AreRemoteNotificationsEnabled()
{
    return plugins::NativeServices::RemoteNotificationTypes() != 0;
}

Ref<System::String> PlatformServices::GetLocaleValue()
{
    // Asks the plug-in afresh on each call; only the mode derived from it in GetRegionMode is
    // cached.
    return Text(plugins::NativeServices::LocaleValue(kPlatformLocaleKey));
}

// A reminder: a local notification firing the given seconds from now with
// the text, handed to the platform's scheduler.
void PlatformServices::ScheduleNotification(int32_t delaySeconds, int32_t, Ref<System::String> body)
{
    Ref<VeltoEngine::iOS::LocalNotification> notification = New<VeltoEngine::iOS::LocalNotification>();
    // The delay becomes an absolute time on the device clock here: 90 gives a minute and a half
    // from now. Zero or a negative delay gives a time that is not in the future.
    notification->set_fireTime(System::DateTime::get_Now().AddSeconds(static_cast<double>(delaySeconds)));
    notification->set_alertBody(body);
    VeltoEngine::iOS::NotificationServices::ScheduleLocalNotification(notification);
}

// The badge and the received reminders cleared, then every pending one cancelled.
void PlatformServices::CancelNotifications()
{
    VeltoEngine::iOS::NotificationServices::ClearLocalNotifications();
    VeltoEngine::iOS::NotificationServices::CancelAllLocalNotifications();
}

void PlatformServices::SaveTexturePng(Ref<System::String> fileName, Ref<System::Object> texture)
{
    try
    {
        // The name is checked before the texture is looked at, so a refused name is reported first
        // and nothing is encoded or written.
        const std::string path = PlatformImagePath(fileName);
        // Null is tested before the cast, because the null test after the cast could not tell a
        // missing texture from an object of another type. The player sees the same alert for both,
        // but the log differs.
        if (texture.GetObject() == nullptr)
            Raise<System::ArgumentNullException>("texture");
        Ref<VeltoEngine::Texture2D> image = As<VeltoEngine::Texture2D>(texture);
        if (image.GetObject() == nullptr)
            Raise<System::ArgumentException>("Only a 2D texture can be saved as PNG.");
        Ref<Array<uint8_t>> png = image->EncodeToPNG();
        if (png.GetObject() == nullptr)
            Raise<System::InvalidOperationException>("The texture could not be encoded as PNG.");
        // Built with an explicit length, since PNG data contains zero bytes and would be cut at
        // the first one if treated as a C string.
        const std::string bytes(reinterpret_cast<const char*>(png->begin()), png->Length());
        if (!WriteFileAtomically(path, bytes))
            Raise<System::InvalidOperationException>(
                ("Could not write \"" + path + "\": " + std::strerror(errno)).c_str());
        // Reached only after the write succeeded, so a failed save leaves the previously
        // remembered path in place.
        RememberImagePath(Text(path));
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        PlatformReportImageError(Utf8(thrown.Exception()->get_Message()));
    }
}

void PlatformServices::CaptureScreenPng(Ref<System::String> fileName)
{
    try
    {
        // Computed first so that a refused name throws before the engine is asked for a capture.
        // The engine receives the bare name, while the full path is what gets remembered.
        const std::string path = PlatformImagePath(fileName);
        VeltoEngine::Application::CaptureScreenshot(fileName);
        RememberImagePath(Text(path));
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        PlatformReportImageError(Utf8(thrown.Exception()->get_Message()));
    }
}

// Catches its own exceptions, so a preference that cannot be stored ends in a log entry and an
// alert and the caller still returns normally.
void PlatformServices::RememberImagePath(Ref<System::String> path)
{
    try
    {
        SaveManager::SetPlainString(Text(kPlatformImagePathKey), path);
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        PlatformReportImageError(Utf8(thrown.Exception()->get_Message()));
    }
}

void PlatformServices::DeleteRememberedImage()
{
    // An empty path ends the method without a log entry. The preference is not cleared after a
    // deletion, so the next call sees the same path again.
    const std::string path = Utf8(SaveManager::GetPlainString(Text(kPlatformImagePathKey), Text("")));
    if (path.empty())
        return;
    // The stored path is outside input: only a file inside the persistent
    // folder is ever deleted.
    if (!IsInsidePersistentFolder(path))
    {
        VeltoEngine::Debug::LogAsError(
            Text("PlatformServices: could not delete " + path + ": the path is outside the persistent folder"));
        return;
    }
    // The error_code overload reports failure without throwing. A file that is already gone is not
    // an error for it, so repeated calls stay silent.
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error)
        VeltoEngine::Debug::LogAsError(Text("PlatformServices: could not delete " + path + ": " + error.message()));
}

// The comparison is exact: only the text "metric" counts as the reference, and any other answer,
// an empty one included, counts as the other region.
bool PlatformServices::IsOtherRegion()
{
    return Utf8(GetLocaleValue()) != kPlatformLocaleReference;
}

int32_t PlatformServices::GetRegionMode()
{
    StaticFields& statics = Statics<PlatformServices>();
    // Both results are non-zero, which keeps 0 free to mean "undecided". A locale of "metric"
    // makes IsOtherRegion false and stores 2; later calls return 2 without asking the plug-in,
    // even if the setting changes meanwhile.
    if (statics.regionMode == 0)
        statics.regionMode = IsOtherRegion() ? 1 : 2;
    return statics.regionMode;
}

Ref<System::String> PlatformServices::GetRegionUnitText()
{
    return Text(GetRegionMode() == 2 ? "km" : "mi");
}

float PlatformServices::GetRegionFactor()
{
    return GetRegionMode() == 2 ? 0.031075f : 0.05f;
}

// The unit text and the factor follow along, as both read the mode through GetRegionMode, which
// asks for the locale again once it finds 0.
void PlatformServices::ForgetRegionMode()
{
    Statics<PlatformServices>().regionMode = 0;
}

void PlatformServices::Log(Ref<System::String> message)
{
    VeltoEngine::Debug::LogAsMessage(message);
}

// The text is formatted before anything is logged, so a formatting error leaves this method with
// no entry written. The warning and error variants behave the same way.
void PlatformServices::LogFormat(Ref<System::String> format, Ref<Array<System::Object>> args)
{
    VeltoEngine::Debug::LogAsMessage(Ref<System::Object>(System::String::Format(format, args)));
}

void PlatformServices::LogWarningFormat(Ref<System::String> format, Ref<Array<System::Object>> args)
{
    VeltoEngine::Debug::LogAsWarning(Ref<System::Object>(System::String::Format(format, args)));
}

void PlatformServices::LogErrorFormat(Ref<System::String> format, Ref<Array<System::Object>> args)
{
    VeltoEngine::Debug::LogAsError(Ref<System::Object>(System::String::Format(format, args)));
}

void PlatformServices::Check(bool condition, Ref<System::String> message, bool)
{
    // Pausing is an editor feature; on the player the check only logs.
    if (!condition)
        VeltoEngine::Debug::LogAsError(Text("Check failed: " + Utf8(message)));
}

// Lists the methods entered in the class description. It is kept by hand: ForgetRegionMode has no
// entry, and a new method appears there only once it gets its own line.
void PlatformServices::DescribeClass(ambrel::ClassBuilder<PlatformServices>& c)
{
    c.VELTO_METHOD(PlatformServices, ShowAlert)
        .VELTO_METHOD(PlatformServices, SubscribeAlertButton)
        .VELTO_METHOD(PlatformServices, UnsubscribeAlertButton)
        .VELTO_METHOD(PlatformServices, AskForReviewAfterLaunches)
        .VELTO_METHOD(PlatformServices, AskForReviewNow)
        .VELTO_METHOD(PlatformServices, OpenWebPage)
        .VELTO_METHOD(PlatformServices, ShowMailComposer)
        .VELTO_METHOD(PlatformServices, ShowActivityView)
        .VELTO_METHOD(PlatformServices, HideActivityView)
        .VELTO_METHOD(PlatformServices, SaveToPhotoAlbum)
        .VELTO_METHOD(PlatformServices, AreRemoteNotificationsEnabled)
        .VELTO_METHOD(PlatformServices, GetLocaleValue)
        .VELTO_METHOD(PlatformServices, ScheduleNotification)
        .VELTO_METHOD(PlatformServices, CancelNotifications)
        .VELTO_METHOD(PlatformServices, SaveTexturePng)
        .VELTO_METHOD(PlatformServices, CaptureScreenPng)
        .VELTO_METHOD(PlatformServices, RememberImagePath)
        .VELTO_METHOD(PlatformServices, DeleteRememberedImage)
        .VELTO_METHOD(PlatformServices, IsOtherRegion)
        .VELTO_METHOD(PlatformServices, GetRegionMode)
        .VELTO_METHOD(PlatformServices, GetRegionUnitText)
        .VELTO_METHOD(PlatformServices, GetRegionFactor)
        .VELTO_METHOD(PlatformServices, Log)
        .VELTO_METHOD(PlatformServices, LogFormat)
        .VELTO_METHOD(PlatformServices, LogWarningFormat)
        .VELTO_METHOD(PlatformServices, LogErrorFormat)
        .VELTO_METHOD(PlatformServices, Check);
}
} // namespace tovanix
