#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstdio>
#include <string>

#include "Platform/kit/test/TestMovie.h"
#include "Runtime/animation/Motion.h"

namespace fuzzseeds
{
// Tiny movies from the tests' own encoder: MPEG-4 with its index after the
// frames, and Motion JPEG with it first, each with a tone.
void MovieSeeds()
{
    kit::test::TestMovieSpec spec;
    spec.frameColours = {{{200, 20, 20}}, {{20, 200, 20}}};
    spec.width = 16;
    spec.height = 16;
    spec.channels = 1;
    spec.sampleRate = 4000;
    for (const bool jpeg : {false, true})
    {
        spec.jpegFrames = jpeg;
        spec.headersFirst = jpeg;
        const std::string path = s_Root + "/movie_demuxer/" + (jpeg ? "mjpeg-index-first.mov" : "mpeg4-pcm.mov");
        std::string error;
        if (!kit::test::WriteTestMovie(path, spec, &error))
        {
            std::fprintf(stderr, "velto_fuzz_seeds: cannot write %s: %s\n", path.c_str(), error.c_str());
            ++s_Failures;
        }
    }
}
} // namespace fuzzseeds
