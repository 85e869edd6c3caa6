#include "Runtime/memory/MemoryLabels.h"

namespace
{
const char* const kLabelNames[kMemLabelCount] = {
    "TempLabels", "TempAlloc", "TempJobAlloc", "TempOverflow", "RegularLabels", "Default", "Permanent", "Log",
    "NewDelete", "MallocFree", "Thread", "PVS", "Manager", "DynamicGeometry", "VertexData", "ImmediateGeometry",
    "Geometry", "BatchedGeometry", "Particles", "Texture", "Shader", "Material", "TextureCache", "GfxDevice",
    "GfxThread", "Animation", "Audio", "AudioData", "AudioProcessing", "AudioTemp", "FMOD", "FMODStream",
    "FMODSample", "FMODExtraDSP", "Font", "Physics", "Physics2D", "Serialization", "Input", "IO", "IO2",
    "ThreadStack", "JobScheduler", "TextAsset", "GarbageCollector", "GLib", "GLibImage", "Mono", "MonoCode",
    "ScriptingNativeRuntime", "BaseObject", "Resource", "Renderer", "Transform", "File", "Network", "WebCam",
    "Profiler", "MemoryProfiler", "MemoryProfilerString", "Culling", "Skinning", "Terrain", "TerrainPhysics",
    "Shadow", "STL", "String", "StaticString", "DynamicArray", "UTF16String", "Utility", "Curl", "PoolAlloc",
    "AI", "AssetServerCache", "TypeTree", "ScriptManager", "Substance", "Sprites", "GI", "NetLayer",
    "ClusterRenderer", "ClusterInput", "Director", "GPUMemory", "CloudService", "WebRequest", "VR",
    "SceneManager", "Video", "LazyScriptCache", "Speech", "SceneLoad", "ManagedAttributeManager", "NativeArray",
    "Test", "EditorGui", "EditorUtility", "VersionControl", "UndoBuffer", "Undo", "AssetDatabase", "AssetUsage",
    "StreamingManager", "PreviewImage", "AssetImporter", "RestService", "FBXImporter", "EditorGi", "Yaml",
    "(reserved)", "CADImporter", "VeltoConnect", "WebViewCallback", "TeamSync", "PSP2GXMBuffers",
    "PSP2GXMVertexData", "PS4ShaderUcode", "WinRTTLS", "XboxOneGpuOnionMemory", "XboxOneGpuGarlicMemory",
    "WiiUMP4", "CafeOSDynLoad", "InvalidAlloc", "SketchUp", "SpatialMapping", "GestureRecognition",
    "HolographicPersistence", "HolographicSharing", "HolographicAnchors", "AssetReference",
};
static_assert(sizeof(kLabelNames) / sizeof(kLabelNames[0]) == kMemLabelCount);
} // namespace

const char* GetMemoryLabelName(MemoryLabel label)
{
    if (label < 0)
        return "Invalid";
    if (label >= kMemLabelCount)
        return "Custom";
    return kLabelNames[label];
}
