#pragma once
// The full-screen movie's picture in the window. While a movie is on screen
// the engine is paused and draws nothing, so each display-link pass draws the
// movie's frame at its player's time into the main display's system buffer,
// fitted to the screen as the movie asks, with the movie's background colour
// in the bars, and presents it. The drawing uses a GL context of its own in
// the display's share group, so the engine's context and the state its
// back end caches are never touched: when the movie goes, the engine's frames
// simply take the buffer back. OpenGL ES only (under Metal the window keeps
// the engine's last frame). Main thread only.
#include <cstdint>
#include <memory>

#include "Platform/kit/Media.h"

// How a picture is fitted to the screen.
enum MovieFit : int
{
    kMovieFitNone = 0,    // its own size, centred
    kMovieFitAspect = 1,  // whole picture, bars where the aspects differ
    kMovieFitFill = 2,    // whole screen, the picture's overhang cut off
    kMovieFitStretch = 3, // whole screen, the aspect not kept
};

// Where the picture of a frame lands on a screen of the given size, in
// pixels from the top left; may reach past the screen (fill).
struct MovieRect
{
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
};
MovieRect FitMovieRect(MovieFit fit, double videoWidth, double videoHeight, double screenWidth, double screenHeight);

// Follows a player's time through the frames of its current item: the
// frame shown is the last one whose time has come. A player that goes back
// in time reads the movie again from its start.
class MovieFrameClock
{
public:
    // The frame at the player's time (null before its item is ready or when
    // the movie has no pictures); changed tells whether it is another one
    // than the last call's.
    const kit::media::SampleBuffer* FrameAt(kit::media::Player* player, bool* changed);
    void Reset();

private:
    bool Restart(kit::media::Player* player);

    kit::media::Player* m_Player = nullptr;
    kit::media::PlayerItem* m_Item = nullptr;
    std::shared_ptr<kit::media::AssetReader> m_Reader;
    std::shared_ptr<kit::media::SampleBuffer> m_Shown;
    std::shared_ptr<kit::media::SampleBuffer> m_Next;
    bool m_Failed = false;
};

// Draws and presents the picture of the movie on screen; false (nothing
// drawn) when no movie is on screen or the display cannot show one. Called
// by the frame driver on the passes the paused engine does not draw.
bool DrawFullScreenMovie();
// Lets the finished movie's frame and texture go. The context stays for the
// next movie: Mesa's software driver does not survive a context of the
// display's share group going while the display's own contexts live on.
void ReleaseMovieFrame();
// Lets the context and its objects go too: only once the display's contexts
// are gone (shell teardown), or when the display's context is another one.
void ReleaseMovieScreen();
// Whether the movie screen holds a frame's texture (tests).
bool MovieScreenShowsAFrame();
