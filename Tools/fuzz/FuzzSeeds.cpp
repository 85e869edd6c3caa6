// Writes the seed corpora of the fuzz targets with the engine's own writers:
// velto_fuzz_seeds <folder> fills <folder>/<target>/ for every target. Each
// target's seeds are written in the seeds file beside it (Fuzz<Target>Seeds.cpp,
// the pieces they share in FuzzSeedSupport.cpp). The archives of the
// independent fixture generator join the archive corpora through the build
// (Tools/testdata/make_archive_fixtures.py).
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstdio>

#include "Tools/fuzz/FuzzScriptWorld.h"
#include "Tools/fuzz/FuzzSupport.h"

using namespace fuzzseeds;

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: velto_fuzz_seeds <folder>\n");
        return 2;
    }
    FuzzInitializeEngine();
    s_Root = argv[1];
    MakeFolder(s_Root);
    for (const char* target :
         {"archive_reader",  "archive_converter", "archive_file_system", "type_tree",        "tolerant_read",
          "binary_read",     "text_parsers",      "block_decoders",      "json_read",        "serialized_file",
          "audio_decoders",  "image_decoders",    "shader_data",         "cache_info",       "animation_clips",
          "muscle_clips",    "mesh_read",         "texture_reads",       "cooked_meshes",    "camera_settings",
          "font_read",       "font_faces",        "line_renderers",      "legacy_particles", "particle_systems",
          "content_sources", "renderer_settings", "audio_objects",       "substance_files",  "gi_files",
          "movie_demuxer"})
        MakeFolder(s_Root + "/" + target);
    for (const char* target :
         {"stored_settings", "preferences", "cached_downloads", "network_packets", "network_dispatch", "kit_peer",
          "analytics_archive", "analytics_texts", "asset_catalog_paths"})
        MakeFolder(s_Root + "/" + target);
    ArchiveSeeds();
    SerializeSeeds();
    TextSeeds();
    CodecSeeds();
    JsonSeeds();
    SerializedFileSeeds();
    AudioSeeds();
    MovieSeeds();
    ImageSeeds();
    ShaderSeeds();
    CacheInfoSeeds();
    AnimationSeeds();
    MuscleClipSeeds();
    MeshSeeds();
    TextureSeeds();
    CookedMeshSeeds();
    CameraSettingsSeeds();
    LineRendererSeeds();
    LegacyParticleSeeds();
    ParticleSystemSeeds();
    ContentSourceSeeds();
    RendererSettingsSeeds();
    GIFileSeeds();
    AudioObjectSeeds();
    AnimatorControllerSeeds();
    AnimatorSeeds();
    FontSeeds();
    StoredSettingsSeeds();
    PreferenceSeeds();
    SubstanceSeeds();
    NetworkPacketSeeds();
    NetworkDispatchSeeds();
    KitPeerSeeds();
    AnalyticsArchiveSeeds();
    AnalyticsTextSeeds();
    AssetCatalogSeeds();
    // The script objects the seeds made, once no frame of them is left.
    FuzzCollectScriptGarbage();
    return s_Failures == 0 ? 0 : 1;
}
