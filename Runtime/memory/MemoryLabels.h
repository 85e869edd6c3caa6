#pragma once
// Memory labels: every heap block of the engine is taken and given back under a
// label that names its owner. Labels 0-130 are built in; 131 and above are
// custom labels served by the custom-label table of the allocation manager.
#include <cstdint>

using MemoryLabel = int32_t;

enum : MemoryLabel
{
    kMemTempLabels = 0,       // start of the temporary group; served like TempOverflow
    kMemTempAlloc = 1,        // thread-local stack, last in first out
    kMemTempJobAlloc = 2,     // may cross threads, freed within 4 frames
    kMemTempOverflow = 3,     // where full temporary allocators spill
    kMemRegularLabels = 4,    // start of the regular group
    kMemDefault = 5,
    kMemPermanent = 6,
    kMemLog = 7,
    kMemNewDelete = 8,        // global operator new / delete
    kMemMallocFree = 9,
    kMemThread = 10,
    kMemPVS = 11,
    kMemManager = 12,
    kMemDynamicGeometry = 13,
    kMemVertexData = 14,
    kMemImmediateGeometry = 15,
    kMemGeometry = 16,
    kMemBatchedGeometry = 17,
    kMemParticles = 18,
    kMemTexture = 19,
    kMemShader = 20,
    kMemMaterial = 21,
    kMemTextureCache = 22,
    kMemGfxDevice = 23,
    kMemGfxThread = 24,
    kMemAnimation = 25,
    kMemAudio = 26,
    kMemAudioData = 27,
    kMemAudioProcessing = 28,
    kMemAudioTemp = 29,
    kMemFMOD = 30,
    kMemFMODStream = 31,
    kMemFMODSample = 32,
    kMemFMODExtraDSP = 33,
    kMemFont = 34,
    kMemPhysics = 35,
    kMemPhysics2D = 36,
    kMemSerialization = 37,
    kMemInput = 38,
    kMemIO = 39,
    kMemIO2 = 40,
    kMemThreadStack = 41,
    kMemJobScheduler = 42,
    kMemTextAsset = 43,
    kMemGarbageCollector = 44,
    kMemGLib = 45,
    kMemGLibImage = 46,
    kMemMono = 47,
    kMemMonoCode = 48,
    kMemScriptingNativeRuntime = 49,
    kMemBaseObject = 50,
    kMemResource = 51,
    kMemRenderer = 52,
    kMemTransform = 53,
    kMemFile = 54,
    kMemNetwork = 55,
    kMemWebCam = 56,
    kMemProfiler = 57,
    kMemMemoryProfiler = 58,
    kMemMemoryProfilerString = 59,
    kMemCulling = 60,
    kMemSkinning = 61,
    kMemTerrain = 62,
    kMemTerrainPhysics = 63,
    kMemShadow = 64,
    kMemSTL = 65,
    kMemString = 66,
    kMemStaticString = 67,
    kMemDynamicArray = 68,
    kMemUTF16String = 69,
    kMemUtility = 70,
    kMemCurl = 71,
    kMemPoolAlloc = 72,
    kMemAI = 73,
    kMemAssetServerCache = 74,
    kMemTypeTree = 75,
    kMemScriptManager = 76,
    kMemSubstance = 77,
    kMemSprites = 78,
    kMemGI = 79,
    kMemNetLayer = 80,
    kMemClusterRenderer = 81,
    kMemClusterInput = 82,
    kMemDirector = 83,
    kMemGPUMemory = 84,
    kMemCloudService = 85,
    kMemWebRequest = 86,
    kMemVR = 87,
    kMemSceneManager = 88,
    kMemVideo = 89,
    kMemLazyScriptCache = 90,
    kMemSpeech = 91,
    kMemSceneLoad = 92,
    kMemManagedAttributeManager = 93,
    kMemNativeArray = 94,
    kMemTest = 95,
    // 96-130 name editor and console owners this player never uses; they keep
    // their numbers so that reports match, and are reached through the name table.
    kMemInvalidAlloc = 123,
    kMemAssetReference = 130,
    kMemLabelCount = 131,     // number of built-in labels
    kMemFirstCustomLabel = 131,
    kMemCustomLabelSlots = 512,
};

// Allocation options, passed with every allocation.
enum : uint32_t
{
    kAllocateOptionNone = 0,
    kAllocateOptionMayFail = 1, // null without the out-of-memory report; overflow is a warning
};

// The label's report name; "Custom" for labels above 130.
const char* GetMemoryLabelName(MemoryLabel label);
