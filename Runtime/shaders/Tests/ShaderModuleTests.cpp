/*
 * Checks what the shader module registers for start-up and shutdown by finding its entries in the
 * runtime init table and calling them by hand. The tests cover the name, tag and keyword
 * registries, the service that reports whether graphics jobs are on, and the wind-zone list. These
 * are process-wide, so each test leaves them initialised or puts back what it replaced.
 */
#include "Runtime/shaders/ShaderModule.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/shaders/PassApplyContext.h"
#include "Runtime/shaders/ShaderKeywords.h"
#include "Runtime/shaders/ShaderTags.h"
#include "Runtime/shaders/WindZoneList.h"

namespace
{
// Entries are recognised by their start-up function. The result points into the table itself, or
// is null when nothing registered that function.
const RuntimeInitEntry* FindStartupEntry(RuntimeInitCallback initialize)
{
    const RuntimeInitTable& table = GetRuntimeInitTable();
    for (int32_t i = 0; i < table.GetCount(); ++i)
    {
        if (table.GetEntry(i).initialize == initialize)
            return &table.GetEntry(i);
    }
    return nullptr;
}

TEST(ShaderModuleTest, StartUpBringsUpNamesTagsAndKeywordsAtOrderZero)
{
    const RuntimeInitEntry* names = FindStartupEntry(&ShaderPropertyNamesStartup);
    const RuntimeInitEntry* system = FindStartupEntry(&ShaderSystemStartup);
    ASSERT_NE(names, nullptr);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(names->order, 0);
    EXPECT_EQ(system->order, 0);
    EXPECT_EQ(system->cleanup, &ShaderSystemShutdown);

    // Shutting down first makes the next checks meaningful: the registries come up through these
    // calls and not through an earlier start-up.
    system->cleanup(nullptr);
    EXPECT_FALSE(ShaderTagRegistry::IsInitialized());
    system->initialize(nullptr);
    names->initialize(nullptr);
    EXPECT_TRUE(ShaderTagRegistry::IsInitialized());
    EXPECT_TRUE(IsPropertyNameTableCreated());
    // The lower-case spelling still finds the built-in tag at its fixed index.
    EXPECT_EQ(ShaderTagRegistry::Intern("lightmode"), 1);
    EXPECT_EQ(ShaderKeywordRegistry::Intern("SPOT"), 0);
    EXPECT_EQ(ShaderKeywordRegistry::Intern("EDITOR_VISUALIZATION"), 31);
}

// The device hands out graphics job threads only while the global pass state
// says rendering is jobified.
TEST(ShaderModuleTest, GraphicsJobThreadsFollowTheGlobalPassStatesJobFlag)
{
    // Empties the slot and keeps the previous service, which the last line of the test registers
    // again.
    IGraphicsJobThreadsService* before = GraphicsJobThreadsServiceSlot().Register(nullptr);
    RegisterShaderModuleServices();
    EXPECT_TRUE(GraphicsJobThreadsServiceSlot().IsPresent());
    // Another test or start-up may have created the pass state already. It is created here just
    // when absent, and destroyed below under the same condition.
    const bool made = GetGlobalPassApplyContext() == nullptr;
    if (made)
        CreateGlobalPassApplyContext();
    PassApplyContext& global = *GetGlobalPassApplyContext();
    EXPECT_FALSE(GraphicsJobThreadsServiceSlot().Get().Enabled()) << "off at creation";
    global.graphicsJobs = 1;
    EXPECT_TRUE(GraphicsJobThreadsServiceSlot().Get().Enabled());
    global.graphicsJobs = 0;
    if (made)
        DestroyGlobalPassApplyContext();
    // Holds in both cases: either the pass state is gone, or it remains with its flag back at 0.
    EXPECT_FALSE(GraphicsJobThreadsServiceSlot().Get().Enabled()) << "no pass state, no jobs";
    GraphicsJobThreadsServiceSlot().Register(before);
}

// After start-up the wind-zone list is empty: its head is its own neighbour
// both ways. Shutdown unlinks whatever is still in it and frees the head.
TEST(ShaderModuleTest, TheWindZoneListIsEmptyAfterStartUpAndGoneAfterShutdown)
{
    const RuntimeInitEntry* wind = FindStartupEntry(&WindZoneListStartup);
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->order, 0);
    EXPECT_EQ(wind->cleanup, &WindZoneListShutdown);
    wind->initialize(nullptr);
    WindZoneListNode* head = GetWindZoneList();
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->next, head);
    EXPECT_EQ(head->previous, head);
    // A second start-up keeps the existing head, so nodes already linked to it would not be lost.
    wind->initialize(nullptr);
    EXPECT_EQ(GetWindZoneList(), head);

    WindZoneListNode zone;
    // Linked in by hand on both sides, which makes a ring of two. The node lives on the stack, so
    // shutdown may unlink it but must not free it.
    zone.next = head;
    zone.previous = head;
    head->next = &zone;
    head->previous = &zone;
    wind->cleanup(nullptr);
    EXPECT_EQ(GetWindZoneList(), nullptr);
    EXPECT_EQ(zone.next, nullptr);
    EXPECT_EQ(zone.previous, nullptr);
    // Brings the list back, so that code running after this test finds a head again.
    wind->initialize(nullptr);
    EXPECT_EQ(GetWindZoneList()->next, GetWindZoneList());

    EXPECT_STREQ(kOnTerrainChanged.GetName(), "OnTerrainChanged");
    EXPECT_STREQ(kOnTerrainChanged.GetScriptParameterTypeName(), "TerrainChangedFlags");
}
} // namespace
