#include "Scripts/Game/GameImage.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Scripts/Game/Combat/BigDaddyAnimation.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Combat/Gem.h"
#include "Scripts/Game/Combat/Monster.h"
#include "Scripts/Game/Combat/MonsterBoss.h"
#include "Scripts/Game/Combat/MonsterCannon.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/PathSwitch.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Combat/Tower.h"
#include "Scripts/Game/Combat/TowerAnimation.h"
#include "Scripts/Game/Combat/TowerBullet.h"
#include "Scripts/Game/Combat/TowerManager.h"
#include "Scripts/Game/Combat/TowerWeapon.h"
#include "Scripts/Game/Combat/Wave.h"
#include "Scripts/Game/Effects/AnimationSequence.h"
#include "Scripts/Game/Effects/ColourFades.h"
#include "Scripts/Game/Effects/DepthPlacement.h"
#include "Scripts/Game/Effects/EffectFreezer.h"
#include "Scripts/Game/Effects/EffectServices.h"
#include "Scripts/Game/Effects/FxManager.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/Game/Effects/MotionEffects.h"
#include "Scripts/Game/Effects/ScaleEffects.h"
#include "Scripts/Game/Effects/SpriteBatch.h"
#include "Scripts/Game/Flow/AppBootstrap.h"
#include "Scripts/Game/Flow/AspectLayout.h"
#include "Scripts/Game/Flow/BundleDownloader.h"
#include "Scripts/Game/Flow/StartupHelpers.h"
#include "Scripts/Game/Menus/ContentDownloadScreen.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/Game/Flow/GameBehaviour.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/HelperClass.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/TapSelection.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/Flow/Localizer.h"
#include "Scripts/Game/Menus/KineticScroll.h"
#include "Scripts/Game/Menus/MenuServices.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/CloudSimulator.h"
#include "Scripts/Game/Progress/OnlineServices.h"
#include "Scripts/Game/Progress/ProgressServices.h"
#include "Scripts/Game/Progress/FileTools.h"
#include "Scripts/Game/Progress/PlatformServices.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Progress/SocialSimulator.h"
#include "Scripts/Game/Progress/TextTools.h"

namespace tovanix
{
namespace
{
GameImageExtension s_GameImageExtension = nullptr;

void DescribeWholeGameImage(ambrel::ImageBuilder& image)
{
    DescribeGameImage(image);
    if (s_GameImageExtension != nullptr)
        s_GameImageExtension(image);
}
} // namespace

void DescribeGameImage(ambrel::ImageBuilder& image)
{
    image.Add<GameBehaviour>("tovanix", "GameBehaviour");
    // Instances (one per manager class) register themselves when first used.
    image.AddGenericDefinition("tovanix", "SingletonBehaviour`1", 1, false);
    // Flow.
    image.Add<GameClock>("tovanix", "GameClock");
    image.Add<LevelStats>("tovanix", "LevelStats");
    image.Add<GameStatus>("tovanix", "GameStatus");
    image.Add<GameStatusNoDefeat>("tovanix", "GameStatusNoDefeat");
    image.Add<GameStatusNoLivesRecord>("tovanix", "GameStatusNoLivesRecord");
    image.Add<GameStatusFullLives>("tovanix", "GameStatusFullLives");
    image.Add<GameStatusNoScore>("tovanix", "GameStatusNoScore");
    image.Add<Level>("tovanix", "Level");
    image.Add<WaveManager>("tovanix", "WaveManager");
    image.Add<CoinsManager>("tovanix", "CoinsManager");
    image.Add<GUICamera>("tovanix", "GUICamera");
    image.Add<AchievementTracker>("tovanix", "AchievementTracker");
    image.Add<DebugWindow>("tovanix", "DebugWindow");
    image.Add<AutoPlayer>("tovanix", "AutoPlayer");
    image.Add<TouchController>("tovanix", "TouchController");
    image.Add<TapSelection>("tovanix", "TapSelection");
    image.Add<CameraInput>("tovanix", "CameraInput");
    image.Add<CameraIntroZoom>("tovanix", "CameraIntroZoom");
    image.Add<Drag>("tovanix", "Drag");
    image.Add<HelperClass>("tovanix", "HelperClass");
    image.Add<HelperClass::ChildDistance>("tovanix", "HelperClass/ChildDistance");
    image.Add<AspectLayoutEntry>("tovanix", "AspectLayoutEntry");
    image.Add<CameraAspectSizeEntry>("tovanix", "CameraAspectSizeEntry");
    image.Add<AspectLayout>("tovanix", "AspectLayout");
    image.Add<CameraAspectSize>("tovanix", "CameraAspectSize");
    image.Add<DeviceOrientationFollower>("tovanix", "DeviceOrientationFollower");
    image.Add<CinematicBars>("tovanix", "CinematicBars");
    // Combat.
    image.Add<RNSNode>("tovanix", "RNSNode");
    image.Add<RNS>("tovanix", "RNS");
    image.Add<MonsterJump>("tovanix", "MonsterJump");
    image.Add<SpeedModifier>("tovanix", "SpeedModifier");
    image.Add<MonsterProgressComparer>("tovanix", "MonsterProgressComparer");
    image.Add<HealthBarStrip>("tovanix", "HealthBarStrip");
    image.Add<MonsterState>("tovanix", "MonsterState");
    image.Add<Monster>("tovanix", "Monster");
    image.Add<BossProgressBar>("tovanix", "BossProgressBar");
    image.Add<MonsterBoss>("tovanix", "MonsterBoss");
    image.Add<MonsterDistance>("tovanix", "MonsterDistance");
    image.Add<MonsterDistanceComparer>("tovanix", "MonsterDistanceComparer");
    image.Add<MonsterHeightComparer>("tovanix", "MonsterHeightComparer");
    image.Add<MonsterManager>("tovanix", "MonsterManager");
    image.Add<GoToRandPath>("tovanix", "GoToRandPath");
    image.Add<ReturnToRandPath>("tovanix", "ReturnToRandPath");
    image.Add<MonsterCannonTarget>("tovanix", "MonsterCannonTarget");
    image.Add<MonsterCannonMuzzle>("tovanix", "MonsterCannonMuzzle");
    image.Add<MonsterCannon>("tovanix", "MonsterCannon");
    image.Add<OutAngleRange>("tovanix", "OutAngleRange");
    image.Add<MonsterOutAngle>("tovanix", "MonsterOutAngle");
    image.Add<ClipStep>("tovanix", "ClipStep");
    image.Add<ClipSequence>("tovanix", "ClipSequence");
    image.Add<BigDaddyAnimation>("tovanix", "BigDaddyAnimation");
    image.Add<WaveRun>("tovanix", "WaveRun");
    image.Add<WaveEntry>("tovanix", "WaveEntry");
    image.Add<WaveSoundSet>("tovanix", "WaveSoundSet");
    image.Add<Wave>("tovanix", "Wave");
    image.Add<WaveEndless>("tovanix", "WaveEndless");
    image.Add<Tower>("tovanix", "Tower");
    image.Add<TowerManager>("tovanix", "TowerManager");
    image.Add<TowerAnimation>("tovanix", "TowerAnimation");
    image.Add<TowerWeapon>("tovanix", "TowerWeapon");
    image.Add<TowerBulletBase>("tovanix", "TowerBulletBase");
    image.Add<AbilityManager>("tovanix", "AbilityManager");
    image.Add<Coin>("tovanix", "Coin");
    image.Add<GemPoolSlot>("tovanix", "GemPoolSlot");
    image.Add<GemsPool>("tovanix", "GemsPool");
    image.Add<Gem>("tovanix", "Gem");
    image.Add<CarriedGem>("tovanix", "CarriedGem");
    image.Add<Collectible>("tovanix", "Collectible");
    image.Add<TowerPlaceManager>("tovanix", "TowerPlaceManager");
    image.Add<TowerMenu>("tovanix", "TowerMenu");
    image.Add<TowerResearch>("tovanix", "TowerResearch");
    // Menus.
    image.Add<DialogEndGame>("tovanix", "DialogEndGame");
    image.Add<TweenBase>("tovanix", "TweenBase");
    image.Add<AlphaTween>("tovanix", "AlphaTween");
    image.Add<CurvePositionTween>("tovanix", "CurvePositionTween");
    image.Add<PositionTween>("tovanix", "PositionTween");
    image.Add<EasedPositionTween>("tovanix", "EasedPositionTween");
    image.Add<ScaleTween>("tovanix", "ScaleTween");
    image.Add<HoldScaleTween>("tovanix", "HoldScaleTween");
    image.Add<CurveScaleTween>("tovanix", "CurveScaleTween");
    image.Add<SuperGUI>("tovanix", "SuperGUI");
    image.Add<ConfirmDialog>("tovanix", "ConfirmDialog");
    image.Add<PersistentConfirmDialog>("tovanix", "PersistentConfirmDialog");
    image.Add<GameButton>("tovanix", "GameButton");
    image.Add<ColorAsset>("tovanix", "ColorAsset");
    image.Add<TextColorFromAsset>("tovanix", "TextColorFromAsset");
    image.Add<GUIPlaneObject>("tovanix", "GUIPlaneObject");
    image.Add<SliderControl>("tovanix", "SliderControl");
    image.Add<GUICtrlScreenSlider>("tovanix", "GUICtrlScreenSlider");
    image.Add<AchievementPopup>("tovanix", "AchievementPopup");
    image.Add<TapPopup>("tovanix", "TapPopup");
    image.Add<CountdownLabel>("tovanix", "CountdownLabel");
    image.Add<HintPage>("tovanix", "HintPage");
    image.Add<HintScreen>("tovanix", "HintScreen");
    image.Add<CreditsRollScreen>("tovanix", "CreditsRollScreen");
    image.Add<HintButton>("tovanix", "HintButton");
    image.Add<TextWavesNum>("tovanix", "TextWavesNum");
    image.Add<WaveNumberText>("tovanix", "WaveNumberText");
    image.Add<ScreenEdgeAnchor>("tovanix", "ScreenEdgeAnchor");
    image.Add<ScreenStack>("tovanix", "ScreenStack");
    image.Add<GUIMenuTowerSelect>("tovanix", "GUIMenuTowerSelect");
    image.Add<ScreenOverlay>("tovanix", "ScreenOverlay");
    image.Add<GUILoadingScreen>("tovanix", "GUILoadingScreen");
    image.Add<Localizer>("tovanix", "Localizer");
    image.Add<PauseMenu>("tovanix", "PauseMenu");
    image.Add<KineticScrollBase>("tovanix", "KineticScrollBase");
    image.Add<KineticScroll>("tovanix", "KineticScroll");
    image.Add<KineticScrollGlide>("tovanix", "KineticScrollGlide");
    // Progress.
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
    image.Add<PlatformServices>("tovanix", "PlatformServices");
    image.Add<LevelCatalogue>("tovanix", "LevelCatalogue");
    image.Add<OnlineServices>("tovanix", "OnlineServices");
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
    image.Add<SocialSimulator>("tovanix", "SocialSimulator");
    // Effects.
    image.Add<SoundVoicePool>("tovanix", "SoundVoicePool");
    image.Add<SoundPlayer>("tovanix", "SoundPlayer");
    image.Add<FxEntry>("tovanix", "FxEntry");
    image.Add<FxManager>("tovanix", "FxManager");
    image.Add<MusicManager>("tovanix", "MusicManager");
    image.Add<AudioFader>("tovanix", "AudioFader");
    image.Add<EffectFreezer>("tovanix", "EffectFreezer");
    image.Add<ScaleObjFromZero>("tovanix", "ScaleObjFromZero");
    image.Add<ScaleObjGrow>("tovanix", "ScaleObjGrow");
    image.Add<ScaleObjToZero>("tovanix", "ScaleObjToZero");
    image.Add<ScaleShake>("tovanix", "ScaleShake");
    image.Add<ShrinkAndDestroy>("tovanix", "ShrinkAndDestroy");
    image.Add<TwoPointMover>("tovanix", "TwoPointMover");
    image.Add<OrbitAroundOrigin>("tovanix", "OrbitAroundOrigin");
    image.Add<RandomSpin>("tovanix", "RandomSpin");
    image.Add<PeriodicDash>("tovanix", "PeriodicDash");
    image.Add<CurveSwing>("tovanix", "CurveSwing");
    image.Add<ConstantVelocityMover>("tovanix", "ConstantVelocityMover");
    image.Add<StageSelIcon>("tovanix", "StageSelIcon");
    image.Add<DepthHeightPlacer>("tovanix", "DepthHeightPlacer");
    image.Add<DebugFrameCounter>("tovanix", "DebugFrameCounter");
    image.Add<AppBootstrap>("tovanix", "AppBootstrap");
    image.Add<SceneBootstrap>("tovanix", "SceneBootstrap");
    image.Add<PersistentObject>("tovanix", "PersistentObject");
    image.Add<DesktopWindowHelper>("tovanix", "DesktopWindowHelper");
    image.Add<ArrayTools>("tovanix", "ArrayTools");
    image.Add<ArrayTools::LabelAttribute>("tovanix", "ArrayTools/LabelAttribute");
    image.Add<ArrayTools::ToggleLabelAttribute>("tovanix", "ArrayTools/ToggleLabelAttribute");
    image.Add<BundleDownloader>("tovanix", "BundleDownloader");
    image.Add<ContentBundleEntry>("tovanix", "ContentBundleEntry");
    image.Add<ContentDownloadScreen>("tovanix", "ContentDownloadScreen");
    image.Add<AnimationSequenceStep>("tovanix", "AnimationSequenceStep");
    image.Add<AnimationSequence>("tovanix", "AnimationSequence");
    image.Add<SpriteFrame>("tovanix", "SpriteFrame");
    image.Add<SpriteRequest>("tovanix", "SpriteRequest");
    image.Add<SpriteMeshBuilder>("tovanix", "SpriteMeshBuilder");
    image.Add<SpriteManager>("tovanix", "SpriteManager");
    image.Add<BulletsSpriteManager>("tovanix", "BulletsSpriteManager");
    image.Add<FastGUITextureC>("tovanix", "FastGUITextureC");
    image.Add<GUIQuad>("tovanix", "GUIQuad");
    image.Add<OrientedQuad>("tovanix", "OrientedQuad");
    image.Add<GUICtrlProgressBar>("tovanix", "GUICtrlProgressBar");
    image.Add<ProgressBarScript>("tovanix", "ProgressBarScript");
    image.Add<MyProgressBar>("tovanix", "MyProgressBar");
    image.Add<FadeInOnce>("tovanix", "FadeInOnce");
    image.Add<ColorFlash>("tovanix", "ColorFlash");
    image.Add<RendererFade>("tovanix", "RendererFade");
    image.Add<QuadFaderBase>("tovanix", "QuadFaderBase");
    image.Add<QuadFade>("tovanix", "QuadFade");
    image.Add<QuadFadeVisible>("tovanix", "QuadFadeVisible");
    image.Add<QuadGroupFade>("tovanix", "QuadGroupFade");
}

void SetGameImageExtension(GameImageExtension extension)
{
    s_GameImageExtension = extension;
}

bool RegisterGameImage()
{
    static const bool s_Registered = RuntimeRegisterImage(kGameImageName, &DescribeWholeGameImage);
    return s_Registered;
}
} // namespace tovanix
