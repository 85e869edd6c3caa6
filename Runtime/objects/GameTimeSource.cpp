#include "Runtime/objects/GameTimeSource.h"

namespace
{
class ZeroTimeSource final : public GameTimeSource
{
public:
    double GetFixedTime() const override { return 0.0; }
    double GetFrameTime() const override { return 0.0; }
    double GetActiveTime() const override { return 0.0; }
    int32_t GetFrameCount() const override { return 0; }
};

const ZeroTimeSource s_ZeroTimeSource;
const GameTimeSource* s_GameTimeSource = nullptr;
} // namespace

void SetGameTimeSource(const GameTimeSource* source)
{
    s_GameTimeSource = source;
}

const GameTimeSource& GetGameTimeSource()
{
    return s_GameTimeSource != nullptr ? *s_GameTimeSource : s_ZeroTimeSource;
}
