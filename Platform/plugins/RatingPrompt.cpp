/*
 * Keeps the latest rating request and a running count in two file-level variables: Request writes
 * them, two readers expose them and Reset restores their defaults.
 */
#include "Platform/plugins/RatingPrompt.h"

namespace plugins
{
namespace
{
RatingPromptRequest s_RatingPromptLast;
int32_t s_RatingPromptCount = 0;
} // namespace

void RatingPrompt::Request(int32_t launchCount, int32_t hoursUntilFirstPrompt, int32_t hoursBetweenPrompts,
                           const std::string& title, const std::string& message, const std::string& applicationId)
{
    s_RatingPromptLast = {launchCount, hoursUntilFirstPrompt, hoursBetweenPrompts, title, message, applicationId};
    ++s_RatingPromptCount;
}

int32_t RatingPrompt::RequestCount()
{
    return s_RatingPromptCount;
}

// Refers to the single stored record, so a later Request or Reset changes what the caller sees.
const RatingPromptRequest& RatingPrompt::LastRequest()
{
    return s_RatingPromptLast;
}

void RatingPrompt::Reset()
{
    s_RatingPromptLast = RatingPromptRequest();
    s_RatingPromptCount = 0;
}
} // namespace plugins
