/*
 * Hides the counting ticker's class in this source file, so callers see only the OpaqueTicker
 * interface.
 */
#include "Benchmarks/OpaqueVirtualCall.h"

namespace
{
class CountingOpaqueTicker final : public OpaqueTicker
{
public:
    void Tick() override { ++m_Ticks; }
    int64_t Ticks() const override { return m_Ticks; }

private:
    int64_t m_Ticks = 0;
};
} // namespace

OpaqueTicker* NewOpaqueTicker()
{
    return new CountingOpaqueTicker();
}
