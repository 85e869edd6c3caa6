/*
 * Holds one shared set of game steps, built empty on first use and replaced whole.
 */
#include "Tools/ContentBuilder/ContentGame.h"

#include <utility>

namespace
{
ContentGameSteps& Steps()
{
    static ContentGameSteps s_Steps;
    return s_Steps;
}
} // namespace

void SetContentGameSteps(ContentGameSteps steps)
{
    Steps() = std::move(steps);
}

const ContentGameSteps& ContentGame()
{
    return Steps();
}
