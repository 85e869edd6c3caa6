/*
 * Tests the substance system, which shares work between the main thread and one worker. Loading,
 * rebuilding and releasing queue commands for the worker; an update on the main thread hands that
 * queue over when the worker is free, and applies the results and answers that came back. Tests
 * first wait for completion to reach an idle state, then queue work and check queues, counters and
 * textures around single updates. Some hold the worker inside a batch to fix an order that would
 * otherwise depend on timing, and must let it go before waiting again.
 */
#include "Runtime/substance/SubstanceSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/graphics/Image.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/substance/Tests/SubstanceTestSupport.h"

namespace
{
TEST_F(SubstanceTest, TheSystemIsTheLoadingAndTextureServiceWhileItExists)
{
    EXPECT_EQ(SubstanceSystemInstance(), m_System);
    ASSERT_TRUE(ProceduralMaterialServiceSlot().IsPresent());
    EXPECT_TRUE(ProceduralTexturesServiceSlot().IsPresent());
    // The worker-ready command is pending until the first update hands it over.
    EXPECT_TRUE(ProceduralMaterialsBusy());
    ProceduralMaterialServiceSlot().Get().WaitForQueue();
    EXPECT_FALSE(ProceduralMaterialsBusy());
    DestroySubstanceSystem();
    // The pointer is dangling once the system is destroyed, so the fixture must not find it set.
    m_System = nullptr;
    EXPECT_EQ(SubstanceSystemInstance(), nullptr);
    EXPECT_FALSE(ProceduralMaterialServiceSlot().IsPresent());
    EXPECT_FALSE(ProceduralTexturesServiceSlot().IsPresent());
}

TEST_F(SubstanceTest, DestroyingTheSystemWithWorkQueuedLeavesNoHandleOrBlock)
{
    const int32_t handles = ptxLiveHandleCount();
    ProceduralMaterial* material = NewMaterial(NewArchive(), {10, 11});
    m_System->WaitForCompletion();
    EXPECT_EQ(ptxLiveHandleCount(), handles + 1);
    // Makes the queued rebuild a real job: an unchanged material that is not readable would
    // compute nothing.
    material->Data().flags |= kSubstanceReadable;
    material->Rebuild();                                                            // a job left in the worker queue
    PostResult(material->GetInstanceID(), TextureOf(material, 0)->GetInstanceID()); // and a result never applied
    DestroySubstanceSystem();
    m_System = nullptr;
    DestroyObject(material);
    // Checked after both the system and the material are gone, so the test does not depend on
    // which of them releases the render handle.
    EXPECT_EQ(ptxLiveHandleCount(), handles);
}

TEST_F(SubstanceTest, AtMost40MaterialsTakeTheirResultsInOneUpdate)
{
    std::vector<ProceduralMaterial*> materials;
    // One more than the limit, so exactly one material is left over.
    for (int i = 0; i < 41; ++i)
        materials.push_back(NewMaterial(nullptr, {10}, 0)); // no package: nothing else is queued
    m_System->WaitForCompletion();
    for (ProceduralMaterial* material : materials)
        PostResult(material->GetInstanceID(), TextureOf(material, 0)->GetInstanceID());
    EXPECT_TRUE(m_System->HasPendingWork());
    // A single update and not a wait, because waiting would run as many updates as it takes and
    // hide the limit.
    m_System->Update(0);
    int applied = 0;
    for (ProceduralMaterial* material : materials)
        applied += TextureOf(material, 0)->Output().uploadState == ProceduralTexture::kUploadGenerated ? 1 : 0;
    EXPECT_EQ(applied, 40);
    // The lowest IDs went first; the highest waits for the next update.
    ProceduralMaterial* last = *std::max_element(
        materials.begin(), materials.end(), [](auto* a, auto* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    EXPECT_NE(TextureOf(last, 0)->Output().uploadState, ProceduralTexture::kUploadGenerated);
    EXPECT_EQ(m_System->OutstandingResultCount(), 1);
    // No fence yet, as one result is still to be applied.
    EXPECT_EQ(m_System->DeviceFenceCount(), 0);
    m_System->Update(0);
    EXPECT_EQ(TextureOf(last, 0)->Output().uploadState, ProceduralTexture::kUploadGenerated);
    EXPECT_EQ(m_System->OutstandingResultCount(), 0);
    // All applied: one fence for the worker to wait on.
    EXPECT_EQ(m_System->DeviceFenceCount(), 1);
    m_System->WaitForCompletion();
    EXPECT_FALSE(m_System->HasPendingWork());
}

TEST_F(SubstanceTest, ResultsOfAMaterialThatIsGoneAreReleased)
{
    ProceduralMaterial* material = NewMaterial(nullptr, {10}, 0);
    // The IDs are taken while the objects exist; the results are posted and handled by ID alone.
    const int32_t materialID = material->GetInstanceID();
    const int32_t textureID = TextureOf(material, 0)->GetInstanceID();
    m_System->WaitForCompletion();
    const int64_t before = SubstanceLiveBlockCount();
    PostResult(materialID, textureID);
    PostResult(materialID, textureID);
    // Each posted result owns one block, which the update must free even though there is no
    // texture to take it.
    EXPECT_EQ(SubstanceLiveBlockCount(), before + 2);
    DestroyObject(material);
    m_System->Update(0);
    EXPECT_EQ(m_System->OutstandingResultCount(), 0);
    EXPECT_EQ(SubstanceLiveBlockCount(), before);
}

TEST_F(SubstanceTest, AMainQueueThatRanMoreThan32CommandsFreesItsStorage)
{
    m_System->WaitForCompletion();
    // The values on both sides of the limit: after 32 commands the queue keeps its capacity, after
    // 33 it drops to 0.
    for (int count : {32, 33})
    {
        for (int i = 0; i < count; ++i)
        {
            SubstanceCommand answered;
            answered.type = kSubstanceRequestAnswered;
            m_System->PostToMain(answered, true);
        }
        // Read before the update, as this is the capacity that the smaller queue must still have
        // afterwards.
        const uint64_t capacity = m_System->MainQueue().Capacity();
        m_System->Update(0);
        EXPECT_EQ(m_System->MainQueue().Count(), 0u);
        EXPECT_EQ(m_System->MainQueue().Capacity(), count > 32 ? 0u : capacity) << count;
    }
}

TEST_F(SubstanceTest, AHandleReleasedWhileTheWorkerRunsIsReleasedByTheWorkerAfterItsBatch)
{
    m_System->WaitForCompletion();
    // A render handle of the test package.
    ProcTexLinkerContext* context = nullptr;
    ProcTexLinkerHandle* linker = nullptr;
    ASSERT_EQ(ptxLinkerContextCreate(&context, kProcTexFormatVersion, kProcTexTarget), 0u);
    ASSERT_EQ(ptxLinkerHandleCreate(context, &linker), 0u);
    const std::vector<uint8_t> package = TestPackageBytes();
    ASSERT_EQ(substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size()), 0u);
    ASSERT_EQ(substanceLinkerHandleSelectOutputs(linker, kProcTexSelectOne, 10), 0u);
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(substanceLinkerHandleLink(linker, &data, &size), 0u);
    // The linked data is copied into 64-bit words to get their alignment, with the size rounded
    // up: 20 bytes would take 3 words. The copy is made before the linker that produced the data
    // is released.
    std::vector<uint64_t> aligned((size + 7) / 8);
    std::memcpy(aligned.data(), data, size);
    ProcTexHandle* handle = nullptr;
    ASSERT_EQ(substanceHandleInit(m_System->GetKitContext(), aligned.data(), size, nullptr, &handle), 0u);
    ptxLinkerHandleRelease(linker);
    ptxLinkerContextRelease(context);
    const int32_t live = ptxLiveHandleCount();

    // The worker takes a batch and is held inside it.
    m_System->HoldWorkerForTests(true);
    SubstanceCommand ready;
    ready.type = kSubstanceWorkerReady;
    // A command is needed because the worker has to receive a batch before it can be held inside
    // one.
    m_System->PostToWorker(ready);
    m_System->Update(0);
    ASSERT_TRUE(m_System->IsWorkerBusy());
    m_System->ReleaseRenderHandle(handle);
    // The count is unchanged because the worker may be using handles during its batch; the release
    // waits as one command in its queue.
    EXPECT_EQ(ptxLiveHandleCount(), live);
    EXPECT_EQ(m_System->WorkerQueue().Count(), 1u);
    // Must come before the wait, which could not finish while the worker is held.
    m_System->HoldWorkerForTests(false);
    m_System->WaitForCompletion();
    EXPECT_EQ(ptxLiveHandleCount(), live - 1);
}

TEST_F(SubstanceTest, ATextureInputWhoseTextureIsGoneIsOpaqueRedAndWakesTheWorker)
{
    m_System->WaitForCompletion();
    ImageBuffer image(2, 2, TextureFormat::RGBA32);
    // Clears the 2 x 2 x 4 = 16 bytes, so the red and the full alpha found later must have been
    // written by the request.
    std::memset(image.GetData(), 0, 16);
    std::atomic<bool> done{false};
    // The request blocks its thread until the main thread answers, so it needs a thread of its
    // own; called from here, it would wait for an update that never runs.
    std::thread worker(
        [&]
        {
            m_System->RequestTextureInput(0, 987654, &image);
            done.store(true);
        });
    while (!done.load())
        m_System->Update(0);
    // Joined before the image is read, so no write to it can still be under way.
    worker.join();
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t* p = image.GetData() + 4 * i;
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{255, 0, 0, 255}));
    }
}

TEST_F(SubstanceTest, AFailedBudgetSetIsLogged)
{
    ProceduralMaterial* material = NewMaterial(NewArchive(), {10, 11});
    m_System->WaitForCompletion();
    LinkedSubstance* linked = material->Data().linked;
    ASSERT_NE(linked, nullptr);
    ScopedLogCapture log;
    // The failure is injected for one call, so the same request succeeds when it is repeated
    // below.
    ptxInjectFailure(kProcTexCallSetHardResources, 3, 1);
    m_System->SetMemoryBudget(*linked, true, false);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_EQ(log.Errors()[0], "Failed to set substance memory budget");
    // The active budget is 64 MiB on every processor.
    m_System->SetMemoryBudget(*linked, true, false);
    // The record is the raw block last given to the renderer; the memory budget is the 64-bit
    // value at offset 72, and 64 << 20 is 67108864 bytes.
    uint8_t record[kProcTexHardResourcesSize];
    ptxHandleLastHardResources(linked->renderHandle, record);
    uint64_t budget = 0;
    std::memcpy(&budget, record + 72, 8);
    EXPECT_EQ(budget, 64ull << 20);
    EXPECT_EQ(record[4], 9);
    // With the first switch off, the budget becomes 1 and not 0.
    m_System->SetMemoryBudget(*linked, false, false);
    ptxHandleLastHardResources(linked->renderHandle, record);
    std::memcpy(&budget, record + 72, 8);
    EXPECT_EQ(budget, 1u);
}

// ---- Through the worker -------------------------------------------------------------------

TEST_F(SubstanceTest, ALoadedMaterialLinksAndGeneratesOnTheWorker)
{
    ProceduralMaterial* material = NewMaterial(NewArchive(), {10, 11});
    // Loading has queued one request for the whole material, not one per texture, and no update
    // has answered it yet.
    EXPECT_EQ(material->OutstandingRequests(), 1);
    m_System->WaitForCompletion();
    for (size_t i = 0; i < 2; ++i)
    {
        ProceduralTexture* texture = TextureOf(material, i);
        EXPECT_EQ(texture->Output().uploadState, ProceduralTexture::kUploadGenerated) << i;
        EXPECT_EQ(texture->GetDataWidth(), 16);
        EXPECT_EQ(texture->GetTextureParameters().textureFormat, 4);
    }
    EXPECT_EQ(material->OutstandingRequests(), 0);
    EXPECT_EQ(material->Data().flags & kSubstanceAwaitingFirstResults, 0u);
    ASSERT_NE(material->Data().linked, nullptr);
    EXPECT_EQ(material->Data().linked->awaitingFirstResults.load(), 0);
}

TEST_F(SubstanceTest, TwoRebuildsBeforeTheHandOverMakeOneJob)
{
    ProceduralMaterial* material = NewMaterial(NewArchive(), {10});
    m_System->WaitForCompletion();
    m_System->HoldWorkerForTests(true);
    SubstanceCommand ready;
    ready.type = kSubstanceWorkerReady;
    m_System->PostToWorker(ready);
    m_System->Update(0); // the worker is busy: the queue stays on the main side
    material->Rebuild();
    material->Rebuild();
    // The second rebuild finds the first still waiting and joins it. The request count must stay
    // at 1 too, since one job gives one answer and a second request would never be cleared.
    EXPECT_EQ(m_System->WorkerQueue().Count(), 1u);
    EXPECT_EQ(material->OutstandingRequests(), 1);
    m_System->HoldWorkerForTests(false);
    m_System->WaitForCompletion();
    EXPECT_EQ(material->OutstandingRequests(), 0);
}

TEST_F(SubstanceTest, AnUnchangedJobComputesNothingButAReadableOneRecomputesEverything)
{
    ProceduralMaterial* material = NewMaterial(NewArchive(), {10, 11});
    m_System->WaitForCompletion();
    ProcTexHandle* handle = material->Data().linked->renderHandle;
    // The count runs over the life of the handle, so the later checks compare against this value
    // and not against zero.
    const uint32_t computed = ptxHandleComputedOutputCount(handle);
    EXPECT_EQ(computed, 2u);
    material->Rebuild();
    m_System->WaitForCompletion();
    EXPECT_EQ(ptxHandleComputedOutputCount(handle), computed);
    EXPECT_EQ(material->OutstandingRequests(), 0); // answered with "request answered"
    material->Data().flags |= kSubstanceReadable;
    material->Rebuild();
    m_System->WaitForCompletion();
    // Both outputs are generated again although no input changed, as the readable flag asks for
    // pixels that the renderer does not keep between jobs.
    EXPECT_EQ(ptxHandleComputedOutputCount(handle), computed + 2);
    // A readable RAW output keeps a CPU copy for pixel reads.
    std::vector<uint8_t> pixels;
    EXPECT_TRUE(TextureOf(material, 0)->GetPixels32Data(pixels));
    // 16 x 16 pixels of 4 bytes, 1024 in all.
    EXPECT_EQ(pixels.size(), 16u * 16u * 4u);
}

TEST_F(SubstanceTest, SettingAnInputRebuildsOnlyTheOutputsItAlters)
{
    ProceduralMaterial* material = NewMaterial(NewArchive(), {10, 11});
    m_System->WaitForCompletion();
    ProcTexHandle* handle = material->Data().linked->renderHandle;
    const uint32_t computed = ptxHandleComputedOutputCount(handle);
    const float time[4] = {2.5f, 0, 0, 0};
    material->SetInputValue("$time", time, 0);
    material->Rebuild();
    m_System->WaitForCompletion();
    // One more and not two: the new time alters output 10, while output 11 keeps its earlier
    // result.
    EXPECT_EQ(ptxHandleComputedOutputCount(handle), computed + 1);
}

TEST_F(SubstanceTest, ImageInputsAreReadOnTheMainThreadAndAMissingOneIsRed)
{
    Texture2D* picture = Produce<Texture2D>();
    ASSERT_TRUE(picture->InitTexture(2, 2, static_cast<int32_t>(TextureFormat::RGBA32), 0, 1, -1));
    // Rows bottom first in the texture; the kit takes them top first.
    const ColorRGBA32 pixels[4] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12),
                                   ColorRGBA32(13, 14, 15, 16)};
    picture->SetPixels32(0, pixels, 4);
    const std::vector<uint8_t> package = ptxWritePackage({{1, kProcTexInputFloat1, {0, 0, 0, 0}},
                                                          {2, kProcTexInputInteger2, {4, 4, 0, 0}},
                                                          {3, kProcTexInputImage, {0, 0, 0, 0}}},
                                                         {{10, 0xFF102030u}, {11, 0x80405060u}});
    SubstanceArchive* archive = NewArchive(package);
    std::vector<ProceduralMaterial*> materials;
    // The first ID belongs to the picture, the second to no object, so both paths run in one wait.
    for (InstanceID textureID : {picture->GetInstanceID(), 424242})
    {
        ProceduralMaterial* material = Produce<ProceduralMaterial>();
        material->SetName("Pictured");
        material->m_SubstancePackage = PPtr<SubstanceArchive>(archive->GetInstanceID());
        ProceduralTexture* texture = NewTexture(10);
        material->m_Textures.push_back(PPtr<ProceduralTexture>(texture->GetInstanceID()));
        ProceduralMaterialData& data = material->Data();
        data.loadingBehavior = 1;
        data.inputs.push_back(TestInput("$time", 0, 0, 1, {10}));
        data.inputs.push_back(TestInput("image", 5, 2, 3, {10}));
        data.inputs.back().value.texture = PPtr<Texture2D>(textureID);
        material->OnLoaded(0);
        materials.push_back(material);
    }
    m_System->WaitForCompletion();
    ASSERT_EQ(materials[0]->Data().imageInputs.size(), 1u);
    // The texture's first row holds 1 to 8 and its second 9 to 16; with the rows exchanged, 9 to
    // 16 come first.
    const std::vector<uint8_t> flipped = {9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(materials[0]->Data().imageInputs[0].pixels, flipped);
    // The second material's texture does not exist: its reference is cleared
    // and the kit gets one opaque red pixel.
    EXPECT_EQ(materials[1]->Data().imageInputs[0].textureID, 0);
    EXPECT_EQ(materials[1]->Data().imageInputs[0].pixels, (std::vector<uint8_t>{255, 0, 0, 255}));
    for (ProceduralMaterial* material : materials)
        EXPECT_EQ(TextureOf(material, 0)->Output().uploadState, ProceduralTexture::kUploadGenerated);
}

TEST_F(SubstanceTest, ABrokenMaterialIsNotLinked)
{
    // A missing package breaks a material whose behavior asks for generation, so no request is
    // queued and its texture stays a placeholder.
    ProceduralMaterial* material = NewMaterial(nullptr, {10}, 1);
    EXPECT_TRUE(material->IsBroken());
    EXPECT_EQ(material->OutstandingRequests(), 0);
    m_System->WaitForCompletion();
    EXPECT_EQ(TextureOf(material, 0)->Output().uploadState, ProceduralTexture::kUploadPlaceholder);
}

TEST_F(SubstanceTest, AFrozenMaterialIsLoggedInsideTheUpdateWithoutRaising)
{
    ProceduralMaterial* material = NewMaterial(NewArchive(), {10});
    m_System->WaitForCompletion();
    // Set after the first generation is complete, so the release command below is the one that
    // meets a frozen material.
    material->Data().flags |= kSubstanceFrozen;
    ScopedLogCapture log;
    SubstanceCommand release;
    release.type = kSubstanceReleasePass;
    release.materialID = material->GetInstanceID();
    m_System->PostToMain(release, true);
    // The error raised for the frozen material must be caught and logged inside the update; let
    // through, it would end the handling of the commands after it.
    EXPECT_NO_THROW(m_System->Update(0));
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find("has been frozen with FreezeAndReleaseSourceData() and QueueSubstance()"),
              std::string::npos);
}
} // namespace
