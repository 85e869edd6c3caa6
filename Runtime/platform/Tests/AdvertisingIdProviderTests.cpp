#include "Runtime/platform/AdvertisingIdProvider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/core/Utilities/RuntimeInitialize.h"
#include "Runtime/platform/ShellHooks.h"

namespace
{
struct AdsAnswer
{
    std::string identifier;
    bool tracking;
};

class RecordingAdsListener : public AdvertisingIdListener
{
public:
    void OnAdsIdReceived(const core::string& advertisingId, bool trackingEnabled, const core::string&) override
    {
        answers.push_back({advertisingId.c_str(), trackingEnabled});
        if (provider != nullptr && next != nullptr)
        {
            // Asks again from inside its own answer, once.
            AdvertisingIdListener* listener = next;
            next = nullptr;
            provider->Request(listener);
        }
    }

    std::vector<AdsAnswer> answers;
    AdvertisingIdProvider* provider = nullptr;
    AdvertisingIdListener* next = nullptr;
};

const char* g_AdsIdentifier = nullptr;
bool g_AdsTracking = false;

class AdvertisingIdProviderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Saved = GetShellCallbacks();
        ShellCallbacks shell = m_Saved;
        shell.advertisingIdentifier = [] { return g_AdsIdentifier; };
        shell.advertisingTrackingEnabled = [] { return g_AdsTracking; };
        SetShellCallbacks(shell);
    }
    void TearDown() override
    {
        SetShellCallbacks(m_Saved);
        g_AdsIdentifier = nullptr;
        g_AdsTracking = false;
    }

private:
    ShellCallbacks m_Saved;
};

TEST_F(AdvertisingIdProviderTest, EachListenerIsAnsweredOnceByItsOwnRequestWithAFreshAnswer)
{
    AdvertisingIdProvider provider;
    RecordingAdsListener first, second;
    g_AdsIdentifier = "ID-1";
    g_AdsTracking = true;
    EXPECT_TRUE(provider.Request(&first));
    g_AdsIdentifier = "ID-2";
    g_AdsTracking = false;
    EXPECT_TRUE(provider.Request(&second));

    ASSERT_EQ(first.answers.size(), 1u);
    EXPECT_EQ(first.answers[0].identifier, "ID-1");
    EXPECT_TRUE(first.answers[0].tracking);
    ASSERT_EQ(second.answers.size(), 1u);
    EXPECT_EQ(second.answers[0].identifier, "ID-2");
    EXPECT_FALSE(second.answers[0].tracking);
}

TEST_F(AdvertisingIdProviderTest, WithoutAnAdvertisingFrameworkTheAnswerIsEmptyAndUntracked)
{
    SetShellCallbacks(ShellCallbacks());
    AdvertisingIdProvider provider;
    RecordingAdsListener listener;
    EXPECT_TRUE(provider.Request(&listener));
    ASSERT_EQ(listener.answers.size(), 1u);
    EXPECT_EQ(listener.answers[0].identifier, "");
    EXPECT_FALSE(listener.answers[0].tracking);
    EXPECT_TRUE(provider.Request(nullptr)); // refreshes, answers nobody
}

// A listener that requests again from inside its answer: the walk it is in
// must neither answer it a second time nor answer the new listener twice.
TEST_F(AdvertisingIdProviderTest, AListenerRequestingAgainFromItsAnswerBreaksNothing)
{
    AdvertisingIdProvider provider;
    RecordingAdsListener outer, inner, bystander;
    outer.provider = &provider;
    outer.next = &inner;
    g_AdsIdentifier = "ID";
    provider.Request(&outer);
    EXPECT_EQ(outer.answers.size(), 1u);
    EXPECT_EQ(inner.answers.size(), 1u);

    // Asking again for itself: answered once now, once more by the nested request.
    RecordingAdsListener self;
    self.provider = &provider;
    self.next = &self;
    provider.Request(&self);
    provider.Request(&bystander);
    EXPECT_EQ(self.answers.size(), 2u);
    EXPECT_EQ(bystander.answers.size(), 1u);
}

TEST_F(AdvertisingIdProviderTest, TheProcessProviderLivesBetweenTheRuntimeCallbacks)
{
    RunRuntimeInitCallbacks(); // once per process; later calls run nothing again
    ASSERT_NE(GetAdvertisingIdProvider(), nullptr);
    RecordingAdsListener listener;
    g_AdsIdentifier = "PROCESS";
    EXPECT_TRUE(GetAdvertisingIdProvider()->Request(&listener));
    EXPECT_EQ(GetAdvertisingIdProvider()->GetAdvertisingId(), core::string("PROCESS"));
}
} // namespace
