/*
 * Registers the menu-side script classes with an ambrel image, pairing each C++ type with the
 * namespace and class name it is listed under. The work is one straight run of Add calls on the
 * caller's ImageBuilder, with no branches and no state kept here. Most types are added by name
 * alone, while four event types also pass a small function that lists their methods. Each
 * registered type must be declared by the headers included here, directly or through another
 * header: SuperGUI, for one, also comes in through MenuViews.h, so an include that seems unused
 * may still be needed.
 */
#include "Scripts/Game/GameImage.h"

#include "Platform/ambrel/ClassBuilder.h"
#include "Scripts/Game/Combat/FrameStripMesh.h"
#include "Scripts/Game/Combat/TransformSearch.h"
#include "Scripts/Game/Flow/SceneLoader.h"
#include "Scripts/Game/Menus/ConstellationBoard.h"
#include "Scripts/Game/Menus/ContentDownloadScreen.h"
#include "Scripts/Game/Menus/DownloadScreen.h"
#include "Scripts/Game/Menus/DragSpin.h"
#include "Scripts/Game/Menus/GUIDialogScript.h"
#include "Scripts/Game/Menus/GUIIconUpgrade.h"
#include "Scripts/Game/Menus/IconShelfScreen.h"
#include "Scripts/Game/Menus/KineticScroll.h"
#include "Scripts/Game/Menus/LeaderboardScoreLabel.h"
#include "Scripts/Game/Menus/LocalizedTexts.h"
#include "Scripts/Game/Menus/MainMenu.h"
#include "Scripts/Game/Menus/MenuButtons.h"
#include "Scripts/Game/Menus/MenuIntroEvents.h"
#include "Scripts/Game/Menus/MenuServices.h"
#include "Scripts/Game/Menus/MenuViews.h"
#include "Scripts/Game/Menus/MessageRelay.h"
#include "Scripts/Game/Menus/SettingsControls.h"
#include "Scripts/Game/Menus/StageMap.h"
#include "Scripts/Game/Menus/StageSelector.h"
#include "Scripts/Game/Menus/StartStageButton.h"
#include "Scripts/Game/Menus/TitleScreen.h"
#include "Scripts/Game/Menus/ToolPanelKey.h"
#include "Scripts/Game/Menus/TowerBuyItem.h"
#include "Scripts/Game/Menus/UnlockShowcase.h"

namespace tovanix
{
// Adds to the image it is given and returns nothing, so the result lives entirely in the caller's
// builder. A type is stated twice in each call, as template argument and as string, and the
// compiler checks the first but not the second. Renaming a C++ class therefore leaves its
// registered name unchanged until the string is edited too. A new menu class needs its header
// above and its own Add line here.
void DescribeMenusClasses(ambrel::ImageBuilder& image)
{
    image.Add<TweenBase>("tovanix", "TweenBase");
    image.Add<AlphaTween>("tovanix", "AlphaTween");
    image.Add<CurvePositionTween>("tovanix", "CurvePositionTween");
    image.Add<PositionTween>("tovanix", "PositionTween");
    image.Add<EasedPositionTween>("tovanix", "EasedPositionTween");
    image.Add<ScaleTween>("tovanix", "ScaleTween");
    image.Add<HoldScaleTween>("tovanix", "HoldScaleTween");
    image.Add<CurveScaleTween>("tovanix", "CurveScaleTween");
    // Base class of MenuCredits and MenuHelp, and it enters the image before either of them. Keep
    // it ahead of both when rearranging the list.
    image.Add<SuperGUI>("tovanix", "SuperGUI");
    image.Add<ConfirmDialog>("tovanix", "ConfirmDialog");
    image.Add<PersistentConfirmDialog>("tovanix", "PersistentConfirmDialog");
    image.Add<DialogEndGame>("tovanix", "DialogEndGame");
    image.Add<GameButton>("tovanix", "GameButton");
    image.Add<ColorAsset>("tovanix", "ColorAsset");
    image.Add<TextColorFromAsset>("tovanix", "TextColorFromAsset");
    // The third argument describes the class in place. It takes the same kind of ClassBuilder
    // reference as the static DescribeClass that classes such as MenuCredits declare for
    // themselves.
    image.Add<ISliderEvents>("tovanix", "ISliderEvents",
                             [](ambrel::ClassBuilder<ISliderEvents>& c)
                             {
                                 // The method is bound at compile time through its member pointer,
                                 // while the string is the name it is registered under. A renamed
                                 // method stops the build here, but a mistyped string does not.
                                 // Method hands back something that can be chained, which lets the
                                 // add and remove accessors form one statement.
                                 c.Method<&ISliderEvents::add_ValueChanged>("add_ValueChanged")
                                     .Method<&ISliderEvents::remove_ValueChanged>("remove_ValueChanged");
                             });
    image.Add<IScreenSliderEvents>("tovanix", "IScreenSliderEvents",
                                   [](ambrel::ClassBuilder<IScreenSliderEvents>& c)
                                   {
                                       // These accessors carry the same names as those of
                                       // ISliderEvents but belong to a separate type, so each type
                                       // needs its own pair of bindings.
                                       c.Method<&IScreenSliderEvents::add_ValueChanged>("add_ValueChanged")
                                           .Method<&IScreenSliderEvents::remove_ValueChanged>("remove_ValueChanged");
                                   });
    image.Add<GUIPlaneObject>("tovanix", "GUIPlaneObject");
    image.Add<SliderControl>("tovanix", "SliderControl");
    image.Add<GUICtrlScreenSlider>("tovanix", "GUICtrlScreenSlider");
    image.Add<AchievementPopup>("tovanix", "AchievementPopup");
    image.Add<TapPopup>("tovanix", "TapPopup");
    image.Add<CountdownLabel>("tovanix", "CountdownLabel");
    image.Add<HintPage>("tovanix", "HintPage");
    image.Add<HintScreen>("tovanix", "HintScreen");
    image.Add<HintScreenAttribute>("tovanix", "HintScreenAttribute");
    image.Add<CreditsRollScreen>("tovanix", "CreditsRollScreen");
    image.Add<HintButton>("tovanix", "HintButton");
    image.Add<TextWavesNum>("tovanix", "TextWavesNum");
    image.Add<HudStatusText>("tovanix", "HudStatusText");
    image.Add<WaveNumberText>("tovanix", "WaveNumberText");
    image.Add<ScreenEdgeAnchor>("tovanix", "ScreenEdgeAnchor");
    image.Add<ScreenStack>("tovanix", "ScreenStack");
    image.Add<GUIMenuTowerSelect>("tovanix", "GUIMenuTowerSelect");
    image.Add<TowerBuyItem>("tovanix", "TowerBuyItem");
    image.Add<ProgressRing>("tovanix", "ProgressRing");
    image.Add<GUIIconUpgrade>("tovanix", "GUIIconUpgrade");
    image.Add<GUILoadingScreen>("tovanix", "GUILoadingScreen");
    // The main menu scene, its views, the title scene and the menu helpers.
    image.Add<IntroFader>("tovanix", "IntroFader");
    image.Add<MainMenuScreen>("tovanix", "MainMenuScreen");
    image.Add<MainMenuCameraScript>("tovanix", "MainMenuCameraScript");
    // No describing function is passed: MenuCredits declares a static DescribeClass, as do
    // OrbitNudge and MenuHelp below.
    image.Add<MenuCredits>("tovanix", "MenuCredits");
    image.Add<OrbitNudge>("tovanix", "OrbitNudge");
    image.Add<MenuHelp>("tovanix", "MenuHelp");
    // The spelling TitileScreen is the class's real identifier and its registered name, although
    // the header is TitleScreen.h. Changing just the string would make the two differ.
    image.Add<TitileScreen>("tovanix", "TitileScreen");
    image.Add<ToolPanelKey>("tovanix", "ToolPanelKey");
    image.Add<ShelfEntry>("tovanix", "ShelfEntry");
    image.Add<IconShelfScreen>("tovanix", "IconShelfScreen");
    image.Add<DownloadPack>("tovanix", "DownloadPack");
    image.Add<DownloadRun>("tovanix", "DownloadRun");
    image.Add<DownloadScreen>("tovanix", "DownloadScreen");
    image.Add<ConstellationSlot>("tovanix", "ConstellationSlot");
    image.Add<ConstellationGroup>("tovanix", "ConstellationGroup");
    image.Add<GemFlight>("tovanix", "GemFlight");
    image.Add<GroupFade>("tovanix", "GroupFade");
    image.Add<ConstellationBoard>("tovanix", "ConstellationBoard");
    image.Add<LeaderboardScoreLabel>("tovanix", "LeaderboardScoreLabel");
    image.Add<Message>("tovanix", "Message");
    // TransformSearch and FrameStripMesh are declared in Combat headers, yet they are registered
    // with the menu classes.
    image.Add<TransformSearch>("tovanix", "TransformSearch");
    image.Add<FrameStripMesh>("tovanix", "FrameStripMesh");
    image.Add<LocalizedFont>("tovanix", "LocalizedFont");
    image.Add<LocalizedText>("tovanix", "LocalizedText");
    image.Add<LocalizedAssetVariant>("tovanix", "LocalizedAssetVariant");
    image.Add<LocalizedAsset>("tovanix", "LocalizedAsset");
    image.Add<Localizer>("tovanix", "Localizer");
    image.Add<LoadingTexts>("tovanix", "LoadingTexts");
    // LocalisedLabel and LocalisedTexture are spelled with an s, unlike LocalizedText and
    // LocalizedAsset above. The names are distinct types, so the spellings must not be unified in
    // the strings alone.
    image.Add<LocalisedLabel>("tovanix", "LocalisedLabel");
    image.Add<LocalisedTexture>("tovanix", "LocalisedTexture");
    image.Add<IDialogEvents>("tovanix", "IDialogEvents",
                             [](ambrel::ClassBuilder<IDialogEvents>& c) {
                                 // Both halves of the event are listed, so a handler attached by
                                 // the registered add name has a matching remove name.
                                 c.Method<&IDialogEvents::add_Answered>("add_Answered")
                                     .Method<&IDialogEvents::remove_Answered>("remove_Answered");
                             });
    image.Add<GUIDialogScript>("tovanix", "GUIDialogScript");
    image.Add<SceneLoader>("tovanix", "SceneLoader");
    image.Add<PauseMenu>("tovanix", "PauseMenu");
    image.Add<ClickEffect>("tovanix", "ClickEffect");
    image.Add<IScrollEvents>("tovanix", "IScrollEvents",
                             [](ambrel::ClassBuilder<IScrollEvents>& c)
                             {
                                 c.Method<&IScrollEvents::add_PositionChanged>("add_PositionChanged")
                                     .Method<&IScrollEvents::remove_PositionChanged>("remove_PositionChanged");
                             });
    // MenuCredits, added earlier, holds Refs to KineticScrollBase and KineticScrollGlide. The list
    // thus does not place field types ahead of the classes that refer to them.
    image.Add<KineticScrollBase>("tovanix", "KineticScrollBase");
    image.Add<KineticScroll>("tovanix", "KineticScroll");
    image.Add<KineticScrollGlide>("tovanix", "KineticScrollGlide");
    // The level-select globe and the menu buttons.
    image.Add<BackToMainMenu>("tovanix", "BackToMainMenu");
    image.Add<SceneButton>("tovanix", "SceneButton");
    image.Add<ModeSceneButton>("tovanix", "ModeSceneButton");
    image.Add<RemainingPanel>("tovanix", "RemainingPanel");
    image.Add<ResetProgressButton>("tovanix", "ResetProgressButton");
    image.Add<StageStepButton>("tovanix", "StageStepButton");
    image.Add<ExtSound>("tovanix", "ExtSound");
    image.Add<LanguageButton>("tovanix", "LanguageButton");
    image.Add<VolumeSetting>("tovanix", "VolumeSetting");
    image.Add<PlanetStageIcon>("tovanix", "PlanetStageIcon");
    image.Add<StageMap>("tovanix", "StageMap");
    image.Add<UnlockShowcase>("tovanix", "UnlockShowcase");
    // Despite the Events ending, this type is added by name alone, as are StageIntroEvents and
    // MenuIntroEvents below.
    image.Add<ShowcaseItemEvents>("tovanix", "ShowcaseItemEvents");
    image.Add<StagePulse>("tovanix", "StagePulse");
    image.Add<ConstantSpin>("tovanix", "ConstantSpin");
    image.Add<DragSpin>("tovanix", "DragSpin");
    image.Add<StartStageButton>("tovanix", "StartStageButton");
    image.Add<StageSelector>("tovanix", "StageSelector");
    image.Add<StageIntroEvents>("tovanix", "StageIntroEvents");
    image.Add<MenuIntroEvents>("tovanix", "MenuIntroEvents");
}
} // namespace tovanix
