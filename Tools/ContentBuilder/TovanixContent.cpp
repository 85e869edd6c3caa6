/*
 * Supplies the content builder's game-specific steps as callbacks that capture nothing, so the
 * returned object keeps no tie to this function's locals. The curve step is the one with an order:
 * gather the nodes, rebuild the curve, turn its length into a segment count, then sample it.
 */
#include "Tools/ContentBuilder/TovanixContent.h"

#include <functional>
#include <vector>

#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/LevelCatalogue.h"
#include "Tools/ContentBuilder/ContentSeed.h"

ContentGameSteps TovanixContentSteps()
{
    ContentGameSteps steps;
    steps.isStageKey = [](const std::string& stageKey)
    {
        for (int32_t i = 0; i < tovanix::LevelCatalogue::Count(); ++i)
            if (tovanix::Utf8(tovanix::LevelCatalogue::NameOf(tovanix::LevelCatalogue::IdAt(i))) == stageKey)
                return true;
        return false;
    };
    steps.isStageNumber = [](int32_t stageNumber) { return tovanix::LevelCatalogue::Contains(stageNumber); };
    steps.pathCurve = [](const std::vector<Vector3f>& nodes, const std::function<int32_t(float)>& segments,
                         std::vector<Vector3f>& samples)
    {
        std::vector<VeltoEngine::Vector3> points;
        for (const Vector3f& node : nodes)
            points.emplace_back(node.x, node.y, node.z);
        // On the stack, where the collector sees it, for as long as it is used.
        Ref<tovanix::RNS> curve = New<tovanix::RNS>();
        curve->RebuildFromPoints(points.data(), static_cast<int32_t>(points.size()));
        const int32_t count = segments(curve->GetTotalLength());
        // Leaves before the division by count below, with samples just as the caller passed it.
        if (count <= 0)
            return false;
        // Both ends are included, so 4 segments append 5 samples, at 0, 0.25, 0.5, 0.75 and 1.
        for (int32_t i = 0; i <= count; ++i)
        {
            const VeltoEngine::Vector3 point = curve->GetPointAtNormalized(static_cast<float>(i) / count);
            samples.emplace_back(point.x, point.y, point.z);
        }
        return true;
    };
    steps.seedPreferences = &SeedPreferences;
    return steps;
}
