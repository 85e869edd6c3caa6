#pragma once
// Renders the audio of one stored scene, headless: the scene's objects are
// read with the engine's reader and activated (sources that play on awake
// start), then the audio manager runs on the kit's offline output at
// 44,100 Hz, one 1024-frame block per update, and the mixed frames are
// written as a 16-bit PCM WAV file.
//
// Clip resources are opened relative to the scene's folder; a scene that
// names an absolute resource path or one that climbs out of that folder is
// refused, as are output paths that are directories or cannot be written.
#include <string>

struct SceneAudioRequest
{
    std::string scenePath;
    std::string outputPath;
    float seconds = 1.0f;
};

constexpr int kSceneAudioRate = 44100;
constexpr unsigned kSceneAudioBlock = 1024;
// Longest render the command accepts, so a mistyped length cannot fill the disk.
constexpr float kSceneAudioMaxSeconds = 600.0f;

// True on success; otherwise error holds a message for the user.
bool RenderSceneAudio(const SceneAudioRequest& request, std::string& error);
