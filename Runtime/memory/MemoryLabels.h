#pragma once
// Memory labels: every heap block of the engine is taken and given back under a
// label that names its owner. Labels 0-130 are built in; 131 and above are
// custom labels served by the custom-label table of the allocation manager.
#include <cstdint>

using MemoryLabel = int32_t;

// The built-in labels, one entry each: X(identifier, number, report name). The
// identifier gives the constant kMem<identifier>; the report name is what the
// out-of-memory report and the memory tools print, so it and the number never
// change (saved reports and logs are read by name and number). Entries stay in
// number order: the checks in MemoryLabels.cpp refuse a gap or a swap. Labels
// marked "editor only" or "console only" name owners this player never builds;
// they keep their numbers so that reports match.
#define VELTO_MEMORY_LABELS(X)                                                                                         \
    X(TempLabels, 0, "TempLabels")                /* start of the temporary group; served like TempOverflow */         \
    X(TempAlloc, 1, "TempAlloc")                  /* thread-local stack, last in first out */                          \
    X(TempJobAlloc, 2, "TempJobAlloc")            /* may cross threads, freed within 4 frames */                       \
    X(TempOverflow, 3, "TempOverflow")            /* where full temporary allocators spill */                          \
    X(RegularLabels, 4, "RegularLabels")          /* start of the regular group */                                     \
    X(Default, 5, "Default")                      /* anything without a more specific owner */                         \
    X(Permanent, 6, "Permanent")                  /* lives until shutdown */                                           \
    X(Log, 7, "Log")                              /* log lines and their buffers */                                    \
    X(NewDelete, 8, "NewDelete")                  /* global operator new / delete */                                   \
    X(MallocFree, 9, "MallocFree")                /* blocks handed to or taken from C libraries */                     \
    X(Thread, 10, "Thread")                       /* thread records and cross-thread queue nodes */                    \
    X(PVS, 11, "PVS")                             /* occlusion visibility data */                                      \
    X(Manager, 12, "Manager")                     /* the global managers */                                            \
    X(DynamicGeometry, 13, "DynamicGeometry")     /* per-frame vertex and index streams */                             \
    X(VertexData, 14, "VertexData")               /* mesh vertex data on the CPU side */                               \
    X(ImmediateGeometry, 15, "ImmediateGeometry") /* immediate-mode draw buffers */                                    \
    X(Geometry, 16, "Geometry")                   /* shared geometry buffers */                                        \
    X(BatchedGeometry, 17, "BatchedGeometry")     /* static and dynamic batches */                                     \
    X(Particles, 18, "Particles")                 /* particle systems */                                               \
    X(Texture, 19, "Texture")                     /* texture images and texture buffers */                             \
    X(Shader, 20, "Shader")                       /* shaders, passes and property sheets */                            \
    X(Material, 21, "Material")                   /* materials */                                                      \
    X(TextureCache, 22, "TextureCache")           /* cached texture data */                                            \
    X(GfxDevice, 23, "GfxDevice")                 /* the graphics device and its upload ring */                        \
    X(GfxThread, 24, "GfxThread")                 /* the render thread's command streams */                            \
    X(Animation, 25, "Animation")                 /* clips, curves and animators */                                    \
    X(Audio, 26, "Audio")                         /* the audio manager and sources */                                  \
    X(AudioData, 27, "AudioData")                 /* decoded and compressed sample data */                             \
    X(AudioProcessing, 28, "AudioProcessing")     /* mixing and effect buffers */                                      \
    X(AudioTemp, 29, "AudioTemp")                 /* short-lived audio scratch */                                      \
    X(FMOD, 30, "FMOD")                           /* audio back end core */                                            \
    X(FMODStream, 31, "FMODStream")               /* audio back end streams */                                         \
    X(FMODSample, 32, "FMODSample")               /* audio back end samples */                                         \
    X(FMODExtraDSP, 33, "FMODExtraDSP")           /* audio back end effect units */                                    \
    X(Font, 34, "Font")                           /* fonts and glyph caches */                                         \
    X(Physics, 35, "Physics")                     /* 3D physics and wind zones */                                      \
    X(Physics2D, 36, "Physics2D")                 /* 2D physics */                                                     \
    X(Serialization, 37, "Serialization")         /* serialized object data and load progress */                       \
    X(Input, 38, "Input")                         /* input devices and events */                                       \
    X(IO, 39, "IO")                               /* file reads and writes */                                          \
    X(IO2, 40, "IO2")                             /* secondary file buffers */                                         \
    X(ThreadStack, 41, "ThreadStack")             /* thread stacks */                                                  \
    X(JobScheduler, 42, "JobScheduler")           /* the job queue and its workers */                                  \
    X(TextAsset, 43, "TextAsset")                 /* text assets */                                                    \
    X(GarbageCollector, 44, "GarbageCollector")   /* the script runtime's collector */                                 \
    X(GLib, 45, "GLib")                           /* the script runtime's support library */                           \
    X(GLibImage, 46, "GLibImage")                 /* the script runtime's support library, image data */               \
    X(Mono, 47, "Mono")                           /* the script runtime */                                             \
    X(MonoCode, 48, "MonoCode")                   /* the script runtime's compiled code */                             \
    X(ScriptingNativeRuntime, 49, "ScriptingNativeRuntime")   /* native side of the scripting bridge */                \
    X(BaseObject, 50, "BaseObject")                           /* engine objects */                                     \
    X(Resource, 51, "Resource")                               /* resource lookup tables */                             \
    X(Renderer, 52, "Renderer")                               /* renderers and render loops */                         \
    X(Transform, 53, "Transform")                             /* transform hierarchies */                              \
    X(File, 54, "File")                                       /* serialized files and archives */                      \
    X(Network, 55, "Network")                                 /* network connections */                                \
    X(WebCam, 56, "WebCam")                                   /* camera capture */                                     \
    X(Profiler, 57, "Profiler")                               /* the profiler */                                       \
    X(MemoryProfiler, 58, "MemoryProfiler")                   /* memory snapshots */                                   \
    X(MemoryProfilerString, 59, "MemoryProfilerString")       /* memory snapshot names */                              \
    X(Culling, 60, "Culling")                                 /* culling results and scenes */                         \
    X(Skinning, 61, "Skinning")                               /* skinned mesh jobs */                                  \
    X(Terrain, 62, "Terrain")                                 /* terrain data */                                       \
    X(TerrainPhysics, 63, "TerrainPhysics")                   /* terrain colliders */                                  \
    X(Shadow, 64, "Shadow")                                   /* shadow maps and casters */                            \
    X(STL, 65, "STL")                                         /* standard containers */                                \
    X(String, 66, "String")                                   /* engine strings */                                     \
    X(StaticString, 67, "StaticString")                       /* strings that live for the process */                  \
    X(DynamicArray, 68, "DynamicArray")                       /* growable arrays */                                    \
    X(UTF16String, 69, "UTF16String")                         /* UTF-16 strings */                                     \
    X(Utility, 70, "Utility")                                 /* small shared helpers */                               \
    X(Curl, 71, "Curl")                                       /* the HTTP transport */                                 \
    X(PoolAlloc, 72, "PoolAlloc")                             /* pooled fixed-size blocks */                           \
    X(AI, 73, "AI")                                           /* navigation */                                         \
    X(AssetServerCache, 74, "AssetServerCache")               /* asset server cache */                                 \
    X(TypeTree, 75, "TypeTree")                               /* type trees */                                         \
    X(ScriptManager, 76, "ScriptManager")                     /* script classes and their lookup */                    \
    X(Substance, 77, "Substance")                             /* procedural materials */                               \
    X(Sprites, 78, "Sprites")                                 /* sprites and atlases */                                \
    X(GI, 79, "GI")                                           /* global illumination */                                \
    X(NetLayer, 80, "NetLayer")                               /* network transport layer */                            \
    X(ClusterRenderer, 81, "ClusterRenderer")                 /* cluster rendering */                                  \
    X(ClusterInput, 82, "ClusterInput")                       /* cluster input */                                      \
    X(Director, 83, "Director")                               /* timeline playback */                                  \
    X(GPUMemory, 84, "GPUMemory")                             /* memory that mirrors GPU resources */                  \
    X(CloudService, 85, "CloudService")                       /* cloud services */                                     \
    X(WebRequest, 86, "WebRequest")                           /* web requests and downloads */                         \
    X(VR, 87, "VR")                                           /* head-mounted display support */                       \
    X(SceneManager, 88, "SceneManager")                       /* scene list and scene handles */                       \
    X(Video, 89, "Video")                                     /* video playback */                                     \
    X(LazyScriptCache, 90, "LazyScriptCache")                 /* lazily built script lookups */                        \
    X(Speech, 91, "Speech")                                   /* speech recognition */                                 \
    X(SceneLoad, 92, "SceneLoad")                             /* scene loading */                                      \
    X(ManagedAttributeManager, 93, "ManagedAttributeManager") /* script attribute tables */                            \
    X(NativeArray, 94, "NativeArray")                         /* arrays shared with scripts */                         \
    X(Test, 95, "Test")                                       /* the tests' own blocks */                              \
    X(EditorGui, 96, "EditorGui")                             /* immediate-mode GUI events */                          \
    X(EditorUtility, 97, "EditorUtility")                     /* editor only */                                        \
    X(VersionControl, 98, "VersionControl")                   /* editor only */                                        \
    X(UndoBuffer, 99, "UndoBuffer")                           /* editor only */                                        \
    X(Undo, 100, "Undo")                                      /* editor only */                                        \
    X(AssetDatabase, 101, "AssetDatabase")                    /* editor only */                                        \
    X(AssetUsage, 102, "AssetUsage")                          /* editor only */                                        \
    X(StreamingManager, 103, "StreamingManager")              /* texture and mesh streaming */                         \
    X(PreviewImage, 104, "PreviewImage")                      /* editor only */                                        \
    X(AssetImporter, 105, "AssetImporter")                    /* editor only */                                        \
    X(RestService, 106, "RestService")                        /* editor only */                                        \
    X(FBXImporter, 107, "FBXImporter")                        /* editor only */                                        \
    X(EditorGi, 108, "EditorGi")                              /* editor only */                                        \
    X(Yaml, 109, "Yaml")                                      /* text serialization */                                 \
    X(Reserved110, 110, "(reserved)")                         /* unused */                                             \
    X(CADImporter, 111, "CADImporter")                        /* editor only */                                        \
    X(VeltoConnect, 112, "VeltoConnect")                      /* remote profiler connection */                         \
    X(WebViewCallback, 113, "WebViewCallback")                /* web view callbacks */                                 \
    X(TeamSync, 114, "TeamSync")                              /* editor only */                                        \
    X(PSP2GXMBuffers, 115, "PSP2GXMBuffers")                  /* console only */                                       \
    X(PSP2GXMVertexData, 116, "PSP2GXMVertexData")            /* console only */                                       \
    X(PS4ShaderUcode, 117, "PS4ShaderUcode")                  /* console only */                                       \
    X(WinRTTLS, 118, "WinRTTLS")                              /* other platform only */                                \
    X(XboxOneGpuOnionMemory, 119, "XboxOneGpuOnionMemory")    /* console only */                                       \
    X(XboxOneGpuGarlicMemory, 120, "XboxOneGpuGarlicMemory")  /* console only */                                       \
    X(WiiUMP4, 121, "WiiUMP4")                                /* console only */                                       \
    X(CafeOSDynLoad, 122, "CafeOSDynLoad")                    /* console only */                                       \
    X(InvalidAlloc, 123, "InvalidAlloc")                      /* blocks under a label no allocator serves */           \
    X(SketchUp, 124, "SketchUp")                              /* editor only */                                        \
    X(SpatialMapping, 125, "SpatialMapping")                  /* mixed-reality spatial mapping */                      \
    X(GestureRecognition, 126, "GestureRecognition")          /* mixed-reality gestures */                             \
    X(HolographicPersistence, 127, "HolographicPersistence")  /* mixed-reality anchor store */                         \
    X(HolographicSharing, 128, "HolographicSharing")          /* mixed-reality sharing */                              \
    X(HolographicAnchors, 129, "HolographicAnchors")          /* mixed-reality anchors */                              \
    X(AssetReference, 130, "AssetReference")                  /* asset references */

enum : MemoryLabel
{
#define VELTO_MEMORY_LABEL_CONSTANT(identifier, number, name) kMem##identifier = number,
    VELTO_MEMORY_LABELS(VELTO_MEMORY_LABEL_CONSTANT)
#undef VELTO_MEMORY_LABEL_CONSTANT
#define VELTO_MEMORY_LABEL_ONE(identifier, number, name) +1
        kMemLabelCount = 0 VELTO_MEMORY_LABELS(VELTO_MEMORY_LABEL_ONE), // number of built-in labels
#undef VELTO_MEMORY_LABEL_ONE
    kMemFirstCustomLabel = kMemLabelCount,
    kMemCustomLabelSlots = 512,
};

// Allocation options, passed with every allocation.
enum : uint32_t
{
    kAllocateOptionNone = 0,
    kAllocateOptionMayFail = 1, // null without the out-of-memory report; overflow is a warning
};

// The label's report name; "Custom" for custom labels, "Invalid" below 0.
const char* GetMemoryLabelName(MemoryLabel label);
