#include "Classes/Video/FullScreenVideo.h"

#include <cstdio>

#include "Classes/VeltoAppController/VeltoAppController.h"
#include "Platform/kit/NotificationCenter.h"
#include "Platform/kit/RunLoop.h"
#include "Runtime/platform/ShellInterface.h"

const char* const kVideoGravityResizeAspect = "AVLayerVideoGravityResizeAspect";
const char* const kVideoGravityResizeAspectFill = "AVLayerVideoGravityResizeAspectFill";
const char* const kVideoGravityResize = "AVLayerVideoGravityResize";

MovieFit MovieFitForScalingMode(int64_t scalingMode)
{
    switch (scalingMode)
    {
    case kMovieScalingNone:
        return kMovieFitNone;
    case kMovieScalingAspectFill:
        return kMovieFitFill;
    case kMovieScalingFill:
        return kMovieFitStretch;
    default:
        return kMovieFitAspect;
    }
}

MovieFit MovieFitForVideoGravity(const std::string& gravity)
{
    if (gravity == kVideoGravityResizeAspectFill)
        return kMovieFitFill;
    if (gravity == kVideoGravityResize)
        return kMovieFitStretch;
    return kMovieFitAspect;
}

namespace
{
// The movie of each kind on screen. Each owns its movie; a finished movie is
// deleted on a later turn, since finish often runs inside the movie's own
// handlers (a touch on its cancel view, a player callback).
std::unique_ptr<MPVideoPlayback> s_CurrentMP;
std::unique_ptr<AVKitVideoPlayback> s_CurrentAVKit;

template <typename T>
void ReleaseLater(std::unique_ptr<T> object)
{
    if (object == nullptr)
        return;
    std::shared_ptr<T> held(object.release());
    kit::RunLoop::Main().Post([held] { (void)held; });
}

// The movie shows on a later turn; one finished and gone by then shows nothing.
void PerformOnALaterTurnWhileAlive(const std::shared_ptr<bool>& alive, std::function<void()> work)
{
    kit::RunLoop::Main().PerformAfter(0.0,
                                      [alive, work = std::move(work)]
                                      {
                                          if (*alive)
                                              work();
                                      });
}

kit::Rect RootBounds()
{
    VeltoAppController* controller = VeltoAppController::Current();
    kit::View* root = controller != nullptr ? controller->RootView() : nullptr;
    return root != nullptr ? root->Bounds() : kit::Rect();
}

kit::View* RootView()
{
    VeltoAppController* controller = VeltoAppController::Current();
    return controller != nullptr ? controller->RootView() : nullptr;
}

void ResumeEngineIfPaused()
{
    if (IsPlayerPaused())
        VeltoPause(0);
}

void DetachView(kit::View* view)
{
    if (view != nullptr)
        view->RemoveFromSuperview();
}

// The player view controller of the media framework's view kit: its view
// shows the video player's picture.
class PlayerViewController final : public kit::ViewController
{
public:
    bool showsPlaybackControls = false;
    std::string videoGravity;
    ShellColor background;
    kit::media::Player* player = nullptr;
    bool allowsPictureInPicturePlayback = true;
    // Answers what the application's root controller answers.
    int SupportedInterfaceOrientations() const override
    {
        kit::ViewController* root = ShellRootViewController();
        return root != nullptr ? root->SupportedInterfaceOrientations()
                               : kit::ViewController::SupportedInterfaceOrientations();
    }
    bool PrefersStatusBarHidden() const { return !showsPlaybackControls; }
};
} // namespace

CancelOnTouchView::CancelOnTouchView(std::function<void()> onTouch)
    : kit::View(RootBounds())
    , m_OnTouch(std::move(onTouch))
{
}

CancelOnTouchView::~CancelOnTouchView()
{
    GiveTouchesBack();
}

void CancelOnTouchView::TakeTouches()
{
    if (m_TookTouches)
        return;
    kit::TouchInput& input = kit::TouchInput::Instance();
    m_PreviousView = input.Target();
    m_PreviousResponder = input.Responder();
    input.SetTarget(this, this);
    m_TookTouches = true;
}

void CancelOnTouchView::GiveTouchesBack()
{
    if (!m_TookTouches)
        return;
    m_TookTouches = false;
    kit::TouchInput& input = kit::TouchInput::Instance();
    if (input.Target() == this)
        input.SetTarget(m_PreviousView, m_PreviousResponder);
}

void CancelOnTouchView::TouchesEnded(const std::vector<kit::Touch>&)
{
    // The block usually finishes the movie, which takes this view away.
    const std::function<void()> onTouch = m_OnTouch;
    if (onTouch)
        onTouch();
}

void CancelOnTouchView::HandleTouches(const std::vector<kit::Touch>& changed, const std::vector<kit::Touch>&)
{
    std::vector<kit::Touch> began, moved, ended, cancelled;
    for (const kit::Touch& touch : changed)
    {
        if (touch.phase == kit::kTouchPhaseBegan)
            began.push_back(touch);
        else if (touch.phase == kit::kTouchPhaseMoved)
            moved.push_back(touch);
        else if (touch.phase == kit::kTouchPhaseEnded)
            ended.push_back(touch);
        else if (touch.phase == kit::kTouchPhaseCancelled)
            cancelled.push_back(touch);
    }
    if (!began.empty())
        TouchesBegan(began);
    if (!moved.empty())
        TouchesMoved(moved);
    if (!cancelled.empty())
        TouchesCancelled(cancelled);
    if (!ended.empty())
        TouchesEnded(ended); // last: it may end this view's movie
}

void CancelOnTouchView::OnVeltoUpdateViewLayout()
{
    const kit::Rect bounds = RootBounds();
    SetFrame(bounds);
    for (kit::View* subview : Subviews())
        subview->SetFrame(bounds);
}

MPVideoPlayback::MPVideoPlayback(ShellColor bgColor, int64_t controls, int64_t scaling, bool cancelOnTouch)
    : m_BgColor(bgColor)
    , m_ControlMode(controls)
    , m_ScalingMode(scaling)
    , m_CancelOnTouch(cancelOnTouch)
    , m_Alive(std::make_shared<bool>(true))
{
}

MPVideoPlayback* MPVideoPlayback::InitAndPlay(const std::string& url, ShellColor bgColor, int64_t controls,
                                              int64_t scaling, bool cancelOnTouch)
{
    // A second movie replaces the first, which must not stay on screen over a
    // paused engine.
    if (s_CurrentMP != nullptr)
        s_CurrentMP->Finish();
    VeltoPause(1);
    s_CurrentMP.reset(new MPVideoPlayback(bgColor, controls, scaling, cancelOnTouch));
    MPVideoPlayback* movie = s_CurrentMP.get();
    RegisterViewControllerListener(movie);
    movie->m_Listening = true;
    PerformOnALaterTurnWhileAlive(movie->m_Alive, [movie, url] { movie->ActuallyStartTheMovie(url); });
    return movie;
}

MPVideoPlayback* MPVideoPlayback::Current()
{
    return s_CurrentMP.get();
}

MPVideoPlayback::~MPVideoPlayback()
{
    if (!m_Finished)
        Finish();
    *m_Alive = false;
}

void MPVideoPlayback::ActuallyStartTheMovie(const std::string& url)
{
    kit::media::Library* library = kit::media::Library::Installed();
    std::shared_ptr<kit::media::Asset> asset =
        library != nullptr && library->hasMoviePlayer ? library->CreateURLAsset(url) : nullptr;
    if (asset == nullptr)
    {
        // Nothing would ever finish a movie that never started, and the
        // engine would stay paused: finish now.
        Finish();
        return;
    }
    m_Item = std::make_shared<kit::media::PlayerItem>(asset);
    m_MoviePlayer = std::make_unique<kit::media::Player>(m_Item);
    m_StatusToken = m_Item->ObserveStatus([this](kit::media::ItemStatus status) { ItemStatusChanged(status); }, false);
    kit::NotificationCenter& center = kit::NotificationCenter::Default();
    center.AddObserver(
        this, kit::media::kItemDidPlayToEndTimeNotification, [this](const kit::Notification&) { Finish(); },
        m_Item.get());
    center.AddObserver(this, kit::media::kAudioRouteChangeNotification,
                       [this](const kit::Notification&)
                       {
                           if (m_MoviePlayer != nullptr)
                               m_MoviePlayer->Play();
                       });
    m_PlayerView = std::make_unique<VideoPlayerView>(RootBounds());
    m_PlayerView->SetPlayer(m_MoviePlayer.get());
    kit::View* root = RootView();
    if (m_CancelOnTouch)
    {
        m_CancelOnTouchView = std::make_unique<CancelOnTouchView>(
            []
            {
                if (MPVideoPlayback* current = MPVideoPlayback::Current())
                    current->Finish();
            });
        m_CancelOnTouchView->AddSubview(m_PlayerView.get());
        if (root != nullptr)
            root->AddSubview(m_CancelOnTouchView.get());
        m_CancelOnTouchView->TakeTouches();
    }
    else if (root != nullptr)
        root->AddSubview(m_PlayerView.get());
    m_MoviePlayer->Play();
}

void MPVideoPlayback::ItemStatusChanged(kit::media::ItemStatus status)
{
    // An item that fails has no source type or media types: the movie ends,
    // saying why (the movie that does not open, and the decoder's reason).
    if (status == kit::media::kItemFailed)
    {
        std::printf("[moviePlayer]Error: %s\n", m_Item != nullptr ? m_Item->ErrorDescription().c_str() : "");
        Finish();
        return;
    }
    if (status != kit::media::kItemReadyToPlay || m_Item == nullptr || m_Item->GetAsset() == nullptr)
        return;
    const std::vector<const kit::media::TrackDescription*> video = m_Item->GetAsset()->Tracks(true);
    const kit::media::TrackDescription* first =
        !video.empty()
            ? video.front()
            : (m_Item->GetAsset()->Description().tracks.empty() ? nullptr
                                                                : &m_Item->GetAsset()->Description().tracks.front());
    if (first == nullptr)
    {
        Finish();
        return;
    }
    const kit::Rect bounds = RootBounds();
    if (first->video && m_ScalingMode == kMovieScalingAspectFit &&
        VideoPlayer::CheckScalingModeAspectFill({first->width, first->height}, {bounds.width, bounds.height}))
        m_ScalingMode = kMovieScalingAspectFill;
}

void MPVideoPlayback::Receive(std::string_view selector, const kit::Notification&)
{
    if (selector == "viewDidLayoutSubviews:" && m_PlayerView != nullptr)
        m_PlayerView->SetFrame(RootBounds());
}

void MPVideoPlayback::Finish()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_MoviePlayer != nullptr)
    {
        kit::NotificationCenter::Default().RemoveObserver(this);
        if (m_Item != nullptr)
            m_Item->RemoveStatusObserver(m_StatusToken);
    }
    DetachView(m_PlayerView.get());
    DetachView(m_CancelOnTouchView.get());
    if (m_CancelOnTouchView != nullptr)
        m_CancelOnTouchView->GiveTouchesBack();
    // The cancel view may be delivering the touch that finished this movie.
    ReleaseLater(std::move(m_CancelOnTouchView));
    if (m_MoviePlayer != nullptr)
    {
        m_MoviePlayer->Pause();
        m_MoviePlayer->Seek(kit::media::MediaTime::Zero());
        m_MoviePlayer.reset();
    }
    m_PlayerView.reset();
    m_Item.reset();
    ReleaseMovieFrame();
    if (m_Listening)
    {
        UnregisterViewControllerListener(this);
        m_Listening = false;
    }
    ResumeEngineIfPaused();
    m_Finished = true;
    if (s_CurrentMP.get() == this)
        ReleaseLater(std::move(s_CurrentMP));
}

bool AVKitVideoPlayback::IsSupported()
{
    kit::media::Library* library = kit::media::Library::Installed();
    return library != nullptr && library->hasPlayerViewController;
}

AVKitVideoPlayback::AVKitVideoPlayback(ShellColor bgColor, bool showControls, const std::string& videoGravity,
                                       bool cancelOnTouch)
    : m_BgColor(bgColor)
    , m_VideoGravity(videoGravity)
    , m_ShowControls(showControls)
    , m_CancelOnTouch(cancelOnTouch)
    , m_Alive(std::make_shared<bool>(true))
{
}

AVKitVideoPlayback* AVKitVideoPlayback::InitAndPlay(const std::string& url, ShellColor bgColor, bool showControls,
                                                    const std::string& videoGravity, bool cancelOnTouch)
{
    if (s_CurrentAVKit != nullptr)
        s_CurrentAVKit->Finish();
    VeltoPause(1);
    s_CurrentAVKit.reset(new AVKitVideoPlayback(bgColor, showControls, videoGravity, cancelOnTouch));
    AVKitVideoPlayback* movie = s_CurrentAVKit.get();
    PerformOnALaterTurnWhileAlive(movie->m_Alive, [movie, url] { movie->ActuallyStartTheMovie(url); });
    return movie;
}

AVKitVideoPlayback* AVKitVideoPlayback::Current()
{
    return s_CurrentAVKit.get();
}

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    if (!m_Finished)
        Finish();
    *m_Alive = false;
}

void AVKitVideoPlayback::ActuallyStartTheMovie(const std::string& url)
{
    if (!IsSupported())
    {
        // As for the movie player: without a controller nothing would finish.
        Finish();
        return;
    }
    auto controller = std::make_unique<PlayerViewController>();
    controller->showsPlaybackControls = m_ShowControls;
    controller->background = m_BgColor;
    controller->videoGravity = m_VideoGravity;
    controller->allowsPictureInPicturePlayback = false;
    m_ControllerView = std::make_unique<VideoPlayerView>(RootBounds());
    controller->SetView(m_ControllerView.get());
    m_VideoViewController = std::move(controller);
    if (m_CancelOnTouch)
    {
        m_CancelOnTouchView = std::make_unique<CancelOnTouchView>(
            []
            {
                if (AVKitVideoPlayback* current = AVKitVideoPlayback::Current())
                    current->Finish();
            });
        m_ControllerView->AddSubview(m_CancelOnTouchView.get());
    }
    m_VideoPlayer = std::make_unique<VideoPlayer>();
    m_VideoPlayer->SetDelegate(this);
    std::shared_ptr<bool> alive = m_Alive;
    if (!m_VideoPlayer->LoadVideo(url) && *alive)
        Finish();
}

void AVKitVideoPlayback::OnPlayerReady()
{
    auto* controller = static_cast<PlayerViewController*>(m_VideoViewController.get());
    if (controller == nullptr || m_VideoPlayer == nullptr)
        return;
    controller->player = m_VideoPlayer->GetPlayer();
    m_ControllerView->SetPlayer(m_VideoPlayer->GetPlayer());
    const kit::Rect bounds = RootBounds();
    if (VideoPlayer::CheckScalingModeAspectFill(m_VideoPlayer->VideoSize(), {bounds.width, bounds.height}) &&
        m_VideoGravity == kVideoGravityResizeAspect)
    {
        m_VideoGravity = kVideoGravityResizeAspectFill;
        controller->videoGravity = m_VideoGravity;
    }
    m_VideoPlayer->PlayVideoPlayer();
    if (!m_Presented)
    {
        if (kit::View* root = RootView())
            root->AddSubview(m_ControllerView.get());
        if (m_CancelOnTouchView != nullptr)
            m_CancelOnTouchView->TakeTouches();
        m_Presented = true;
    }
}

void AVKitVideoPlayback::OnPlayerDidFinishPlayingVideo()
{
    Finish();
}

void AVKitVideoPlayback::OnPlayerError(const std::string*)
{
    Finish();
}

void AVKitVideoPlayback::HandleTap(int recognizerState)
{
    if (m_CancelOnTouch && recognizerState == 3)
        Finish();
}

void AVKitVideoPlayback::AnimationControllerForDismissedController(const kit::ViewController* dismissed)
{
    if (dismissed != nullptr && dismissed == m_VideoViewController.get())
        Finish();
}

void AVKitVideoPlayback::Finish()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_Presented)
    {
        DetachView(m_ControllerView.get());
        m_Presented = false;
    }
    DetachView(m_CancelOnTouchView.get());
    if (m_CancelOnTouchView != nullptr)
        m_CancelOnTouchView->GiveTouchesBack();
    ReleaseLater(std::move(m_CancelOnTouchView));
    // Finish runs inside the video player's own callbacks: it goes later.
    if (m_VideoPlayer != nullptr)
    {
        m_VideoPlayer->UnloadPlayer();
        m_VideoPlayer->SetDelegate(nullptr);
        ReleaseLater(std::move(m_VideoPlayer));
    }
    m_VideoViewController.reset();
    m_ControllerView.reset();
    ReleaseMovieFrame();
    ResumeEngineIfPaused();
    m_Finished = true;
    if (s_CurrentAVKit.get() == this)
        ReleaseLater(std::move(s_CurrentAVKit));
}

bool CurrentMovieOnScreen(MovieOnScreen& out)
{
    if (MPVideoPlayback* movie = MPVideoPlayback::Current(); movie != nullptr && movie->OnScreen(out))
        return true;
    if (AVKitVideoPlayback* movie = AVKitVideoPlayback::Current(); movie != nullptr && movie->OnScreen(out))
        return true;
    return false;
}

bool MPVideoPlayback::OnScreen(MovieOnScreen& out) const
{
    if (m_Finished || m_MoviePlayer == nullptr || m_PlayerView == nullptr)
        return false;
    out.player = m_MoviePlayer.get();
    out.background = m_BgColor;
    out.fit = MovieFitForScalingMode(m_ScalingMode);
    return true;
}

bool AVKitVideoPlayback::OnScreen(MovieOnScreen& out) const
{
    if (m_Finished || !m_Presented || m_VideoPlayer == nullptr || m_VideoPlayer->GetPlayer() == nullptr)
        return false;
    out.player = m_VideoPlayer->GetPlayer();
    out.background = m_BgColor;
    out.fit = MovieFitForVideoGravity(m_VideoGravity);
    return true;
}
