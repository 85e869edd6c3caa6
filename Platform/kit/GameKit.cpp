#include "Platform/kit/GameKit.h"

#include <atomic>

namespace kit
{
namespace
{
// No game centre exists on this platform: the slot starts empty.
std::atomic<GameKit*> s_SharedGameKit{nullptr};
} // namespace

GameKit* SharedGameKit()
{
    return s_SharedGameKit.load(std::memory_order_acquire);
}

GameKit* SetSharedGameKit(GameKit* gameKit)
{
    return s_SharedGameKit.exchange(gameKit, std::memory_order_acq_rel);
}
} // namespace kit
