#pragma once
// VeltoEngine.Experimental.Rendering.RenderPipelineManager: the hook through
// which the engine hands a frame's rendering to a render pipeline written in
// script code. The engine calls DoRenderLoop_Internal and
// CleanupRenderPipeline by name; the pipeline asset and the pipeline are
// script objects reached through the two interfaces below. Main thread only;
// the two statics are plain fields.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine::Experimental::Rendering
{
// The engine's render loop for one call of the pipeline.
struct ScriptableRenderContext
{
    void* m_Ptr;
};

class IPipeline
{
public:
    static constexpr bool kScriptInterface = true;
    // True when the pipeline must be made anew from its asset.
    virtual bool NeedsRecreation() = 0;
    virtual void RenderFrame(ScriptableRenderContext context, Ref<System::Object> argument) = 0;
};

class IPipelineAsset
{
public:
    static constexpr bool kScriptInterface = true;
    // Releases the pipelines the asset made.
    virtual void ReleasePipelines() = 0;
    virtual Ref<IPipeline> NewPipeline() = 0;
};

class RenderPipelineManager : public System::Object
{
public:
    struct StaticFields
    {
        Ref<IPipelineAsset> s_CurrentAsset;
        Ref<IPipeline> s_ActivePipeline;
    };
    static inline StaticFields s_Statics;

    static Ref<IPipeline> get_activePipeline();
    static void set_activePipeline(Ref<IPipeline> pipeline);

    // Tells a held asset to release its pipelines, then forgets the asset
    // and the pipeline.
    static void CleanupRenderPipeline();
    // False when no pipeline asset is held after taking the given one (null
    // releases the held one); otherwise the active pipeline is up to date.
    static bool EnsurePipeline(Ref<IPipelineAsset> asset);
    // Renders through the asset's pipeline with the engine's render loop and
    // argument; false when there is no asset and nothing was rendered. What
    // the pipeline raises goes to the engine's invocation.
    static bool DoRenderLoop_Internal(Ref<IPipelineAsset> asset, Ref<System::Object> argument, void* renderLoop);

    static void DescribeClass(ambrel::ClassBuilder<RenderPipelineManager>& c);
};

void DescribeRenderPipelineClasses(ambrel::ImageBuilder& image);
} // namespace VeltoEngine::Experimental::Rendering
