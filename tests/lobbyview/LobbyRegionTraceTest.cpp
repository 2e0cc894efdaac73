// The click-region trace line the end-to-end tests read to find where to click.
#include "lobbyview/LobbyRegionTrace.h"

#include <gtest/gtest.h>

using namespace lobbyview;

TEST(LobbyRegionTrace, OneWordPerRegionInDrawingOrder)
{
    const ClickRegions regions { { -0.9, 0.8, -0.75, 0.75, kActionTab, 3, "" },
        { 0.12345678, -0.1, 0.5, -0.14999, kActionMapRow, 17, "ignored text" } };
    EXPECT_EQ(FormatClickRegions(regions),
        "view regions: 1:3:-0.9000,0.8000,-0.7500,0.7500 49:17:0.1235,-0.1000,0.5000,-0.1500");
    EXPECT_EQ(FormatClickRegions({}), "view regions:");
}
