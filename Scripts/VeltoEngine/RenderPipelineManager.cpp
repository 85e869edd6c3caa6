/*
 * Holds one pipeline asset and the pipeline in use, and draws frames through them. A frame enters
 * at DoRenderLoop_Internal, which has EnsurePipeline bring the two statics up to date and then
 * calls the active pipeline. A change of asset goes through CleanupRenderPipeline first, so the
 * old asset releases its pipelines before the new one is stored. Asset and pipeline are script
 * objects whose calls may change the statics, so the code reads these again instead of relying on
 * earlier copies.
 */
#include "Scripts/VeltoEngine/RenderPipelineManager.h"

namespace VeltoEngine::Experimental::Rendering
{
Ref<IPipeline> RenderPipelineManager::get_activePipeline()
{
    return Statics<RenderPipelineManager>().s_ActivePipeline;
}

void RenderPipelineManager::set_activePipeline(Ref<IPipeline> pipeline)
{
    // Leaves s_CurrentAsset alone. A pipeline set here stays in use until it asks for recreation
    // or a cleanup clears it.
    Statics<RenderPipelineManager>().s_ActivePipeline = pipeline;
}

void RenderPipelineManager::CleanupRenderPipeline()
{
    StaticFields& statics = Statics<RenderPipelineManager>();
    // The local reference holds on to the asset while its own release code runs, even if that code
    // clears the static.
    Ref<IPipelineAsset> asset = statics.s_CurrentAsset;
    if (asset.GetObject() != nullptr)
        asset->ReleasePipelines();
    // The asset may have run script code that changed the statics; both
    // are cleared whatever it did.
    Statics<RenderPipelineManager>().s_CurrentAsset = nullptr;
    Statics<RenderPipelineManager>().s_ActivePipeline = nullptr;
}

bool RenderPipelineManager::EnsurePipeline(Ref<IPipelineAsset> asset)
{
    // Assets are compared by identity, so passing the same one each frame skips the cleanup. Going
    // from A to B releases A, clears both statics, stores B and then makes B's pipeline; going
    // from A to null releases A and returns false.
    if (asset.GetObject() != Statics<RenderPipelineManager>().s_CurrentAsset.GetObject())
    {
        if (Statics<RenderPipelineManager>().s_CurrentAsset.GetObject() != nullptr)
            CleanupRenderPipeline();
        Statics<RenderPipelineManager>().s_CurrentAsset = asset;
    }
    Ref<IPipelineAsset> held = Statics<RenderPipelineManager>().s_CurrentAsset;
    if (held.GetObject() == nullptr)
        return false;
    Ref<IPipeline> pipeline = Statics<RenderPipelineManager>().s_ActivePipeline;
    // NeedsRecreation is asked only of an existing pipeline; a null one goes straight to creation.
    if (pipeline.GetObject() != nullptr && !pipeline->NeedsRecreation())
        return true;
    // Stored only after the asset has returned it. If NewPipeline throws after a change of asset,
    // the active pipeline stays null and the next call tries again.
    Ref<IPipeline> made = held->NewPipeline();
    Statics<RenderPipelineManager>().s_ActivePipeline = made;
    return true;
}

bool RenderPipelineManager::DoRenderLoop_Internal(Ref<IPipelineAsset> asset, Ref<System::Object> argument,
                                                  void* renderLoop)
{
    if (!EnsurePipeline(asset))
        return false;
    // A pipeline the asset did not make raises NullReferenceException here.
    Statics<RenderPipelineManager>().s_ActivePipeline->RenderFrame(ScriptableRenderContext{renderLoop}, argument);
    return true;
}

void RenderPipelineManager::DescribeClass(ambrel::ClassBuilder<RenderPipelineManager>& c)
{
    constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
    constexpr uint32_t kInternalStatic = ambrel::kMethodPrivate | ambrel::kMethodStatic;
    c.Flags(ambrel::kTypeAttrSealed | ambrel::kTypeAttrAbstract)
        .StaticField("s_CurrentAsset", &s_Statics.s_CurrentAsset, ambrel::kFieldPrivate)
        .StaticField("s_ActivePipeline", &s_Statics.s_ActivePipeline, ambrel::kFieldPrivate)
        .Method<&RenderPipelineManager::get_activePipeline>("get_activePipeline", kStatic)
        .Method<&RenderPipelineManager::set_activePipeline>("set_activePipeline", kStatic)
        .Method<&RenderPipelineManager::CleanupRenderPipeline>("CleanupRenderPipeline", kInternalStatic)
        .Method<&RenderPipelineManager::EnsurePipeline>("EnsurePipeline", kInternalStatic)
        .Method<&RenderPipelineManager::DoRenderLoop_Internal>("DoRenderLoop_Internal", kInternalStatic);
}

void DescribeRenderPipelineClasses(ambrel::ImageBuilder& image)
{
    constexpr const char* kNamespace = "VeltoEngine.Experimental.Rendering";
    // The context and the two interfaces have no DescribeClass of their own, so their members are
    // described by lambdas here; the manager below uses its own.
    image.Add<ScriptableRenderContext>(kNamespace, "ScriptableRenderContext",
                                       [](ambrel::ClassBuilder<ScriptableRenderContext>& c)
                                       { c.Field("m_Ptr", &ScriptableRenderContext::m_Ptr, ambrel::kFieldPrivate); });
    image.Add<IPipeline>(
        kNamespace, "IPipeline",
        [](ambrel::ClassBuilder<IPipeline>& c)
        { c.Method<&IPipeline::NeedsRecreation>("NeedsRecreation").Method<&IPipeline::RenderFrame>("RenderFrame"); });
    image.Add<IPipelineAsset>(kNamespace, "IPipelineAsset",
                              [](ambrel::ClassBuilder<IPipelineAsset>& c)
                              {
                                  c.Method<&IPipelineAsset::ReleasePipelines>("ReleasePipelines")
                                      .Method<&IPipelineAsset::NewPipeline>("NewPipeline");
                              });
    image.Add<RenderPipelineManager>(kNamespace, "RenderPipelineManager");
}
} // namespace VeltoEngine::Experimental::Rendering
