// The test harness itself: the temporary HOME points every user folder into one place.
#include "support/TempHome.h"

#include <cstdlib>

using ombrixtest::TempHomeTest;

TEST_F(TempHomeTest, PointsUserFoldersIntoTheTemporaryRoot)
{
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(home, Home().Home().string());
    EXPECT_EQ(std::string(std::getenv("XDG_CONFIG_HOME")), Home().ConfigHome().string());
    EXPECT_EQ(std::string(std::getenv("XDG_DATA_HOME")), Home().DataHome().string());
    EXPECT_TRUE(std::filesystem::is_directory(Home().DataHome()));
    EXPECT_NE(home.find("ombrix-home"), std::string::npos);
}
