#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "Runtime/analytics/SessionContainer.h"

namespace fuzzseeds
{
// Archived session folders written by the session container itself: a
// header, a group text and events with and without flags; the target gives
// one file's bytes to all three of "e", "s" and "g", so each file is a seed
// of its own, with a few read-buffer sizes.
void AnalyticsArchiveSeeds()
{
    char pattern[] = "/tmp/velto_seed_archive_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr)
    {
        std::fprintf(stderr, "velto_fuzz_seeds: no folder for the session archive\n");
        ++s_Failures;
        return;
    }
    const std::string root = made;
    using VeltoEngine::CloudWebService::SerializedEvent;
    using VeltoEngine::CloudWebService::SessionContainer;
    {
        SessionContainer container;
        container.archiveRoot = core::string(root.c_str());
        container.sessionId = 170000000000001ull;
        container.headerText =
            core::string("{\"type\":\"analytics.session\",\"appid\":\"seed\",\"platform\":\"Linux\"}");
        container.groupText = core::string("{\"group\":\"stage-3\"}");
        container.headerDirty = true;
        container.folderName = SessionContainer::MakeFolderName(container.sessionId, container.headerText);
        const char* events[] = {"{\"name\":\"appStart\",\"t\":1}", "{\"name\":\"levelWon\",\"t\":2,\"level\":3}",
                                "{\"name\":\"purchase\",\"t\":3,\"item\":\"tower\"}"};
        const uint32_t flags[] = {0, 2, 1};
        for (size_t i = 0; i < 3; ++i)
        {
            SerializedEvent* event = SerializedEvent::Create(events[i], std::strlen(events[i]), flags[i], 2, "");
            container.AddEvent(event);
            event->Release();
        }
        if (!container.SaveAll())
        {
            std::fprintf(stderr, "velto_fuzz_seeds: the session container did not save\n");
            ++s_Failures;
        }
        for (const char* name : {"e", "s", "g"})
        {
            const Bytes bytes = ReadFile(root + "/" + container.folderName.c_str() + "/" + name);
            if (bytes.empty())
            {
                std::fprintf(stderr, "velto_fuzz_seeds: the session container wrote no \"%s\"\n", name);
                ++s_Failures;
                continue;
            }
            for (uint8_t buffer : {uint8_t(255), uint8_t(15), uint8_t(0)})
                WriteSeed("analytics_archive",
                          std::string("written-") + name + "-buffer" + std::to_string(int(buffer) + 1),
                          Prefixed({buffer}, bytes));
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
} // namespace fuzzseeds
