#pragma once
// Full-screen movies over a paused engine: MPVideoPlayback (the movie player
// with its own view) and AVKitVideoPlayback (a player view controller fed by
// VideoPlayer). Either may be cancelled by a touch through CancelOnTouchView,
// laid over the movie. Nothing in the engine starts a movie yet; these are the
// services a movie request would use.
//
// Starting pauses the engine and shows the movie on a later run-loop turn
// (its picture drawn in the window by MovieScreen.h, its sound played by the
// media layer);
// finish takes it off screen and resumes the engine, and may run any number of
// times (touch, end, error, destruction). Without a media library installed,
// or for a movie that does not open, the movie finishes on the turn it would
// have shown, and the engine runs again. Main thread only.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Classes/Velto/RenderPluginDelegate.h"
#include "Classes/Video/MovieScreen.h"
#include "Classes/Video/VideoPlayer.h"
#include "Platform/kit/Media.h"
#include "Platform/kit/Touch.h"
#include "Platform/kit/View.h"

struct ShellColor
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 1.0f;
};
struct MovieOnScreen;

// A clear view over the movie that calls its block when a touch ends. While
// it is shown it takes the touches, and gives them back when it goes.
class CancelOnTouchView : public kit::View, public kit::TouchResponder
{
public:
    explicit CancelOnTouchView(std::function<void()> onTouch);
    ~CancelOnTouchView() override;
    void TakeTouches();
    // Hands the touches back to the view that had them (also when it goes).
    void GiveTouchesBack();
    void TouchesBegan(const std::vector<kit::Touch>&) {}
    void TouchesMoved(const std::vector<kit::Touch>&) {}
    void TouchesEnded(const std::vector<kit::Touch>& touches);
    void TouchesCancelled(const std::vector<kit::Touch>&) {}
    void HandleTouches(const std::vector<kit::Touch>& changed, const std::vector<kit::Touch>& all) override;
    // Sent by the rendering view's layout: this view and its subviews take the
    // root view's bounds.
    void OnVeltoUpdateViewLayout();

private:
    std::function<void()> m_OnTouch;
    bool m_TookTouches = false;
    kit::View* m_PreviousView = nullptr;
    kit::TouchResponder* m_PreviousResponder = nullptr;
};

// Control styles and scaling modes of the movie player.
enum MovieScalingMode : int64_t
{
    kMovieScalingNone = 0,
    kMovieScalingAspectFit = 1,
    kMovieScalingAspectFill = 2,
    kMovieScalingFill = 3,
};

class MPVideoPlayback : public ShellListener
{
public:
    // Pauses the engine; the movie starts on a later turn.
    static MPVideoPlayback* InitAndPlay(const std::string& url, ShellColor bgColor, int64_t controls, int64_t scaling,
                                        bool cancelOnTouch);
    // The movie on screen, or null.
    static MPVideoPlayback* Current();
    ~MPVideoPlayback() override;

    void Finish();
    int64_t ScalingMode() const { return m_ScalingMode; }
    kit::media::Player* MoviePlayer() const { return m_MoviePlayer.get(); }
    CancelOnTouchView* GetCancelOnTouchView() const { return m_CancelOnTouchView.get(); }
    // The movie as the window shows it; false before it starts and once it finished.
    bool OnScreen(MovieOnScreen& out) const;

    bool RespondsTo(std::string_view selector) const override { return selector == "viewDidLayoutSubviews:"; }
    void Receive(std::string_view selector, const kit::Notification& notification) override;

private:
    MPVideoPlayback(ShellColor bgColor, int64_t controls, int64_t scaling, bool cancelOnTouch);
    void ActuallyStartTheMovie(const std::string& url);
    void ItemStatusChanged(kit::media::ItemStatus status);

    std::unique_ptr<kit::media::Player> m_MoviePlayer;
    std::shared_ptr<kit::media::PlayerItem> m_Item;
    uint64_t m_StatusToken = 0;
    std::unique_ptr<VideoPlayerView> m_PlayerView;
    std::unique_ptr<CancelOnTouchView> m_CancelOnTouchView;
    ShellColor m_BgColor;
    [[maybe_unused]] int64_t m_ControlMode = 0; // kept as the caller gave it; nothing reads it yet
    int64_t m_ScalingMode = kMovieScalingAspectFit;
    bool m_CancelOnTouch = false;
    bool m_Listening = false;
    bool m_Finished = false;
    std::recursive_mutex m_Lock;
    std::shared_ptr<bool> m_Alive;
};

class AVKitVideoPlayback : public VideoPlayerDelegate
{
public:
    // True when the player view controller exists (the framework is installed
    // and offers it).
    static bool IsSupported();
    static AVKitVideoPlayback* InitAndPlay(const std::string& url, ShellColor bgColor, bool showControls,
                                           const std::string& videoGravity, bool cancelOnTouch);
    static AVKitVideoPlayback* Current();
    ~AVKitVideoPlayback() override;

    void Finish();
    // A tap on the controller's view in the given recogniser state (3 ended).
    void HandleTap(int recognizerState);
    // The controller's dismissal: finishes the movie when it is this one's.
    void AnimationControllerForDismissedController(const kit::ViewController* dismissed);
    const std::string& VideoGravity() const { return m_VideoGravity; }
    VideoPlayer* GetVideoPlayer() const { return m_VideoPlayer.get(); }
    bool IsPresented() const { return m_Presented; }
    bool OnScreen(MovieOnScreen& out) const;

    void OnPlayerReady() override;
    void OnPlayerDidFinishPlayingVideo() override;
    void OnPlayerError(const std::string* error) override;

private:
    AVKitVideoPlayback(ShellColor bgColor, bool showControls, const std::string& videoGravity, bool cancelOnTouch);
    void ActuallyStartTheMovie(const std::string& url);

    std::unique_ptr<kit::ViewController> m_VideoViewController;
    std::unique_ptr<VideoPlayerView> m_ControllerView;
    std::unique_ptr<VideoPlayer> m_VideoPlayer;
    std::unique_ptr<CancelOnTouchView> m_CancelOnTouchView;
    ShellColor m_BgColor;
    std::string m_VideoGravity;
    bool m_ShowControls = false;
    bool m_CancelOnTouch = false;
    bool m_Presented = false;
    bool m_Finished = false;
    std::recursive_mutex m_Lock;
    std::shared_ptr<bool> m_Alive;
};

extern const char* const kVideoGravityResizeAspect;
extern const char* const kVideoGravityResizeAspectFill;
extern const char* const kVideoGravityResize;

// The movie the window shows: its player, the colour of its bars and how its
// picture is fitted (from the movie player's scaling mode, or the player view
// controller's video gravity).
struct MovieOnScreen
{
    kit::media::Player* player = nullptr;
    ShellColor background;
    MovieFit fit = kMovieFitAspect;
};
// False when no full-screen movie is on screen.
bool CurrentMovieOnScreen(MovieOnScreen& out);
MovieFit MovieFitForScalingMode(int64_t scalingMode);
MovieFit MovieFitForVideoGravity(const std::string& gravity);
