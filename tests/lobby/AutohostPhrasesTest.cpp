// Recognition of the battle host's phrases and of the room commands the lobby
// previews.
#include "lobby/AutohostPhrases.h"
#include "lobby/LobbyText.h"

#include <gtest/gtest.h>

using namespace varnellobby;

namespace {

bool SameBoxes(const std::vector<StartRect>& got, const std::vector<StartRect>& want)
{
    if (got.size() != want.size())
        return false;
    for (size_t i = 0; i < got.size(); ++i) {
        const StartRect& a = got[i];
        const StartRect& b = want[i];
        if (a.ally != b.ally || a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom)
            return false;
    }
    return true;
}

} // namespace

TEST(AutohostPhrases, SplitCommandsPreviewTheirStartBoxes)
{
    struct Case {
        const char* text;
        bool recognised;
        const char* direction;
        int percentage;
        std::vector<StartRect> boxes;
    };
    const Case cases[] = {
        { "!split c 30", true, "c", 30,
            { { 0, 0, 0, 60, 60 }, { 1, 140, 140, 200, 200 }, { 2, 140, 0, 200, 60 }, { 3, 0, 140, 60, 200 } } },
        { "!split h 70", true, "h", 50, { { 0, 0, 0, 200, 100 }, { 1, 0, 100, 200, 200 } } },
        { "split h abc", true, "h", 1, { { 0, 0, 0, 200, 2 }, { 1, 0, 198, 200, 200 } } },
        { "!SPLIT Vertical", true, "vertical", 20, { { 0, 0, 0, 40, 200 }, { 1, 160, 0, 200, 200 } } },
        { "!split corners 25", true, "corners", 25,
            { { 0, 0, 0, 50, 50 }, { 1, 150, 150, 200, 200 }, { 2, 150, 0, 200, 50 }, { 3, 0, 150, 50, 200 } } },
        { "!split diagonal 30", false, "", 0, {} },
        { "!split", false, "", 0, {} },
        { "!!split h 30", false, "", 0, {} },
        { "splitting h 30", false, "", 0, {} },
    };
    for (const Case& c : cases) {
        const std::optional<SplitPreview> preview = PreviewSplit(c.text);
        ASSERT_EQ(preview.has_value(), c.recognised) << c.text;
        if (!preview)
            continue;
        EXPECT_EQ(preview->direction, c.direction) << c.text;
        EXPECT_EQ(preview->percentage, c.percentage) << c.text;
        EXPECT_TRUE(SameBoxes(preview->boxes, c.boxes)) << c.text;
    }
}

TEST(AutohostPhrases, OptionCommandsSetModOptions)
{
    using Tags = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* text;
        Tags tags;
    };
    const Case cases[] = {
        { "!rc 1000 1500", { { "game/modoptions/startmetal", "1000" }, { "game/modoptions/startenergy", "1500" } } },
        { "set maxunits to 500", { { "game/modoptions/maxunits", "500" } } },
        { "* Starting energy 3000", { { "game/modoptions/startenergy", "3000" } } },
        { "!bset startmetal 750", { { "game/modoptions/startmetal", "750" } } },
        { "resources 5", { { "game/modoptions/startmetal", "5" } } },
        { "hello there", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(OptionTagsFromCommand(c.text), c.tags) << c.text;
    EXPECT_TRUE(IsPresetCommand("!preset team"));
    EXPECT_TRUE(IsPresetCommand("* preset ffa"));
    EXPECT_FALSE(IsPresetCommand("use a preset"));
}

TEST(AutohostPhrases, RecognisesHostPhrases)
{
    struct Case {
        const char* text;
        bool (*test)(const std::string&);
        bool expected;
    };
    const Case cases[] = {
        { "Game is starting now", IsGameStartPhrase, true },
        { "* Launching game...", IsGameStartPhrase, true },
        { "Let us start a game", IsGameStartPhrase, false },
        { "Cannot start, not enough players", IsStartRefusalPhrase, true },
        { "Start aborted by vote", IsStartRefusalPhrase, true },
        { "Vote in progress, you can vote with !vote y", IsVotePromptPhrase, true },
        { "Poll started: cast your vote", IsVotePromptPhrase, true },
        { "Vote passed.", IsVoteEndPhrase, true },
        { "Vote in progress", IsVoteEndPhrase, false },
        { "Unable to change team: autobalance is on", IsTeamAllyRejection, true },
        { "Unable to change map", IsTeamAllyRejection, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.test(NormalizeName(c.text)), c.expected) << c.text;

    EXPECT_TRUE(IsAutobalanceOnPhrase("Autobalance is ON"));
    EXPECT_FALSE(IsAutobalanceOffPhrase("Autobalance is ON"));
    EXPECT_TRUE(IsAutobalanceOffPhrase("auto-balancing turned off"));
    EXPECT_FALSE(IsAutobalanceOnPhrase("balance is on"));
    // A text matching both counts as on for callers that test on first.
    EXPECT_TRUE(IsAutobalanceOnPhrase("autobalance enabled, then disabled"));

    EXPECT_TRUE(IsStartRequest("  !start"));
    EXPECT_TRUE(IsStartRequest("!forcestart now"));
    EXPECT_FALSE(IsStartRequest("please !start"));
}

TEST(AutohostPhrases, ClassifiesReconnectAnswers)
{
    struct Case {
        const char* text;
        bool spectator;
        ReconnectAnswer answer;
    };
    const Case cases[] = {
        { "Player Alice has already been added in game", true, ReconnectAnswer::AlreadyInGame },
        { "Player Alice has already been added in game", false, ReconnectAnswer::Authorised },
        { "Adding player alice in game", false, ReconnectAnswer::Authorised },
        { "Unable to add in-game: not running", false, ReconnectAnswer::Rejected },
        { "Adding player malice in game", false, ReconnectAnswer::None },
        { "nothing of interest", true, ReconnectAnswer::None },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyReconnectAnswer(NormalizeName(c.text), "Alice", c.spectator), c.answer) << c.text;
}

TEST(AutohostPhrases, RingNeedsARingWordAndTheOwnName)
{
    struct Case {
        const char* text;
        bool ring;
    };
    const Case cases[] = {
        { "hey alice ring from bob", true },
        { "!ring Alice", true },
        { "alice rang?", true },
        { "alice, how are you", false },
        { "ring the bell", false },
        { "malice ringing", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsRingFor(c.text, "Alice"), c.ring) << c.text;
    EXPECT_FALSE(IsRingFor("ring ring", "__"));
}
