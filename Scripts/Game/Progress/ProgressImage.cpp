/*
 * Registers the classes of the progress area with an image builder, each under the namespace
 * "tovanix" and its own name. The included headers supply the class definitions that the template
 * calls need.
 */
#include "Scripts/Game/GameImage.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/CloudSimulator.h"
#include "Scripts/Game/Progress/FileTools.h"
#include "Scripts/Game/Progress/OnlineServices.h"
#include "Scripts/Game/Progress/PlatformServices.h"
#include "Scripts/Game/Progress/ProgressServices.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialPlatform.h"
#include "Scripts/Game/Progress/SocialSimulator.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/Game/Progress/WebRequestRunner.h"

namespace tovanix
{
// The class is given twice, as a template argument and as text, and nothing ties the two together:
// renaming a C++ class leaves its registered name unchanged until the string is edited as well. A
// class added to this area needs a line here, and no class is listed twice.
void DescribeProgressClasses(ambrel::ImageBuilder& image)
{
    image.Add<SaveManager>("tovanix", "SaveManager");
    image.Add<PrefsXml>("tovanix", "PrefsXml");
    image.Add<TextTools>("tovanix", "TextTools");
    image.Add<RequestSigner>("tovanix", "RequestSigner");
    image.Add<TextDigest>("tovanix", "TextDigest");
    image.Add<FileTools>("tovanix", "FileTools");
    image.Add<CaptureTools>("tovanix", "CaptureTools");
    image.Add<DatedPrefs>("tovanix", "DatedPrefs");
    image.Add<MathTools>("tovanix", "MathTools");
    image.Add<FieldCopier>("tovanix", "FieldCopier");
    // This line only enters the class; which of its methods are described is decided in
    // PlatformServices::DescribeClass.
    image.Add<PlatformServices>("tovanix", "PlatformServices");
    image.Add<LevelCatalogue>("tovanix", "LevelCatalogue");
    image.Add<OnlineServices>("tovanix", "OnlineServices");
    // Comes from the same header as OnlineServices, as does OnlineRequest below. Its description
    // names just a parent, because the tag holds no data.
    image.Add<MemberMarkerAttribute>("tovanix", "MemberMarkerAttribute");
    // The closure object behind the web requests. It is a managed class of its own because it
    // carries the caller's callback until the answer arrives, so it needs an entry although game
    // code calls OnlineServices instead.
    image.Add<OnlineRequest>("tovanix", "OnlineRequest");
    image.Add<WebRequestRunner>("tovanix", "WebRequestRunner");
    image.Add<CloudSave>("tovanix", "CloudSave");
    image.Add<CloudSaveDevice>("tovanix", "CloudSaveDevice");
    image.Add<CloudSaveSimulated>("tovanix", "CloudSaveSimulated");
    image.Add<CloudSimulator>("tovanix", "CloudSimulator");
    image.Add<ProgressStore>("tovanix", "ProgressStore");
    image.Add<DeviceProgressStore>("tovanix", "DeviceProgressStore");
    image.Add<SocialRecord>("tovanix", "SocialRecord");
    image.Add<SocialItemRecord>("tovanix", "SocialItemRecord");
    image.Add<GameCenterEvents>("tovanix", "GameCenterEvents");
    image.Add<SocialRequest>("tovanix", "SocialRequest");
    image.Add<SignInRequest>("tovanix", "SignInRequest");
    image.Add<ScoreReportRequest>("tovanix", "ScoreReportRequest");
    image.Add<FriendListRequest>("tovanix", "FriendListRequest");
    image.Add<FriendScoresRequest>("tovanix", "FriendScoresRequest");
    image.Add<PlayerDataRequest>("tovanix", "PlayerDataRequest");
    image.Add<PlayerListRequest>("tovanix", "PlayerListRequest");
    image.Add<PlayerScoresRequest>("tovanix", "PlayerScoresRequest");
    image.Add<ShowAchievementsRequest>("tovanix", "ShowAchievementsRequest");
    image.Add<ShowLeaderboardRequest>("tovanix", "ShowLeaderboardRequest");
    image.Add<SocialRequestQueue>("tovanix", "SocialRequestQueue");
    image.Add<SocialCenter>("tovanix", "SocialCenter");
    image.Add<PluginSocialCenter>("tovanix", "PluginSocialCenter");
    image.Add<EngineSocialCenter>("tovanix", "EngineSocialCenter");
    image.Add<SocialSimulator>("tovanix", "SocialSimulator");
}
} // namespace tovanix
