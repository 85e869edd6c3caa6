// velto-scene-audio: renders one scene's audio to a WAV file.
// Usage: velto-scene-audio <scene file> <output.wav> [seconds]
// Exit status 0 on success, 1 when rendering fails, 2 for a usage error.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tools/sceneaudio/SceneAudioRender.h"

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf(stderr, "usage: velto-scene-audio <scene file> <output.wav> [seconds]\n");
        return 2;
    }
    SceneAudioRequest request;
    request.scenePath = argv[1];
    request.outputPath = argv[2];
    if (argc == 4)
    {
        char* end = nullptr;
        const double seconds = std::strtod(argv[3], &end);
        if (end == argv[3] || *end != '\0' || !(seconds > 0.0) || seconds > kSceneAudioMaxSeconds)
        {
            std::fprintf(stderr, "velto-scene-audio: the length must be a number of seconds above 0 and at most %g\n",
                         static_cast<double>(kSceneAudioMaxSeconds));
            return 2;
        }
        request.seconds = static_cast<float>(seconds);
    }
    std::string error;
    if (!RenderSceneAudio(request, error))
    {
        std::fprintf(stderr, "velto-scene-audio: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
