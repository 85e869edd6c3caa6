// The user defaults changed on a worker while the main run loop turns: the
// timed save belongs to the main thread, so this runs clean under
// ThreadSanitizer, and every change reaches the file.
#include "Platform/kit/UserDefaults.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "Platform/kit/Clock.h"
#include "Platform/kit/RunLoop.h"

namespace
{
TEST(UserDefaultsThreadTest, KeysSetOnAWorkerAreSavedByTheMainLoop)
{
    char folder[] = "/tmp/velto-prefs-threads-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/preferences.json";

    kit::FakeClock clock;
    kit::RunLoop loop(clock);
    kit::RunLoop::SetMain(&loop);
    kit::UserDefaults defaults;
    ASSERT_EQ(defaults.Open(path), kit::UserDefaults::LoadResult::Missing);

    constexpr int kChanges = 3000;
    constexpr int kKeys = 40;
    std::atomic<bool> done{false};
    std::thread worker(
        [&]
        {
            for (int i = 0; i < kChanges; ++i)
            {
                defaults.SetInteger("key" + std::to_string(i % kKeys), i);
                if (i % 7 == 0)
                    defaults.SetFloat("ratio", static_cast<float>(i) / 8.0f);
                if (i % 11 == 0)
                    defaults.Remove("ratio");
            }
            done.store(true);
        });
    // The main loop turns meanwhile, its clock running on, so saves fall due
    // and new ones are asked for while the worker is still changing keys.
    while (!done.load())
    {
        loop.RunOnce(false);
        clock.Advance(0.5);
    }
    worker.join();
    for (int turn = 0; turn < 4; ++turn)
    {
        loop.RunOnce(false);
        clock.Advance(1.0);
    }
    EXPECT_EQ(loop.PendingPerformCount(), 0u);

    kit::UserDefaults reread;
    ASSERT_EQ(reread.Open(path), kit::UserDefaults::LoadResult::Loaded);
    for (int key = 0; key < kKeys; ++key)
    {
        const auto value = reread.Find("key" + std::to_string(key));
        ASSERT_TRUE(value.has_value()) << key;
        EXPECT_EQ(value->integer, kChanges - kKeys + key);
    }
    EXPECT_EQ(reread.Find("ratio").has_value(), defaults.Find("ratio").has_value());

    defaults.Close();
    kit::RunLoop::SetMain(nullptr);
    std::remove(path.c_str());
    rmdir(folder);
}
} // namespace
