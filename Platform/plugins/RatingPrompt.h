#pragma once
// The rating-prompt plug-in package, simulated: a request is recorded (the
// last one is kept) and counted; no prompt is ever shown on this platform,
// as the package acts only on the device. Main thread only.
#include <cstdint>
#include <string>

namespace plugins
{
struct RatingPromptRequest
{
    int32_t launchCount = 0;
    int32_t hoursUntilFirstPrompt = 0;
    int32_t hoursBetweenPrompts = 0;
    std::string title;
    std::string message;
    std::string applicationId;
};

class RatingPrompt
{
public:
    static void Request(int32_t launchCount, int32_t hoursUntilFirstPrompt, int32_t hoursBetweenPrompts,
                        const std::string& title, const std::string& message, const std::string& applicationId);
    // Requests since the last reset, and the last one.
    static int32_t RequestCount();
    static const RatingPromptRequest& LastRequest();
    static void Reset();
};
} // namespace plugins
