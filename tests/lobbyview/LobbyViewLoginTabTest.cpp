// The Login tab painted through the recording canvas: where its fields,
// preset buttons and action buttons lie and what they carry, a narrow body,
// the masked password (never drawn, recorded or put into a region in the
// clear), the focused field, the port text and the connection status colours.
#include "lobbyview/CanvasFixture.h"

#include "lobby/LobbyServerPresets.h"
#include "lobbyview/LobbyPalette.h"
#include "lobbyview/LobbyViewPrimitives.h"
#include "lobbyview/VarnelLobbyView.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "support/LobbyWindowHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using namespace lobbyview;
using ombrixtest::CanvasTest;
using ombrixtest::SameColor;

namespace {

// The tab body of a 1600 × 900 window on the Login tab.
constexpr double kLeft = -0.956;
constexpr double kTop = 0.899;
constexpr double kRight = 0.516;
constexpr double kBottom = -0.954;

class LoginTab : public CanvasTest {
protected:
    void SetUp() override
    {
        window = &harness.window;
        window->settings.server_host = "lobby.test.invalid";
        window->settings.server_port = 8200;
        window->settings.username = "carol";
        window->settings.password = "hunter2";
        view = std::make_unique<VarnelLobbyView>(window);
    }

    void Paint(double right = kRight)
    {
        canvas.Clear();
        view->clickRegions.clear();
        view->DrawLoginTab(kLeft, kTop, right, kBottom);
    }
    const ClickRegion* Region(int32_t action, int32_t param = 0) const
    {
        for (const ClickRegion& region : view->clickRegions)
            if (region.action == action && region.param == param)
                return &region;
        return nullptr;
    }
    // The text items drawn with their left edge at x and centre at y.
    std::vector<DrawnItem> TextsAt(double x, double y) const
    {
        std::vector<DrawnItem> found;
        for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Text))
            if (std::abs(item.x0 - x) < 1e-5 && std::abs(item.y0 - y) < 1e-5)
                found.push_back(item);
        return found;
    }
    // What the field's box shows (its text starts 0.008 into the box).
    std::string FieldText(int32_t field) const
    {
        const ClickRegion* box = Region(kActionFocusField, field);
        if (!box)
            return "(no field)";
        const auto items = TextsAt(box->x0 + 0.008, TextCentreY(box->top, box->bottom, 15));
        return items.empty() ? std::string() : items.front().text;
    }

    // The status line's centre: its glyphs start 0.012 below the code field.
    double StatusY() const
    {
        const ClickRegion* code = Region(kActionFocusField, kFieldVerificationCode);
        return code ? code->bottom - 0.012 - 0.03 : 0.0;
    }

    ombrixtest::LobbyWindowHarness harness;
    VarnelLobbyWindow* window { nullptr };
    std::unique_ptr<VarnelLobbyView> view;
};

TEST_F(LoginTab, FieldsAndButtonsLieWhereTheLayoutPutsThem)
{
    Paint();
    // The label column is as wide as "Password" (8 characters of 0.015 and
    // 0.012): 0.132, 0.002 more than the layout's 0.13, and the boxes' right
    // ends move by as much. Boxes are as high as a line of text (0.06 of
    // glyphs and a pixel either side) and 0.01 apart.
    const double column = 0.132;
    const double field = FieldHeight();
    const double step = field + 0.01;
    const double px = kLeft + 0.59; // the preset column: x0 + 0.59 fits before x1 - 0.258
    const double button = FitHeight(0.045, 14);
    const double preset1Bottom = kTop - 0.008 - button - 0.008 - button;
    const double host = preset1Bottom - 0.014;
    // The short boxes hold the whole "(click to edit)" an empty box shows:
    // 15 characters, 0.008 before them and 0.014 after.
    const double placeholder = kLeft + column + 0.022 + 15 * 0.015;
    struct Field {
        int32_t id;
        const char* label;
        double top;
        double right;
    };
    const Field fields[] {
        { kFieldServerAddress, "Lobby", kTop, px - 0.018 },
        { kFieldServerHost, "Host", host, kLeft + 0.592 },
        { kFieldServerPort, "Port", host - step, placeholder },
        { kFieldUserName, "User", host - 2 * step, placeholder },
        { kFieldPassword, "Password", host - 3 * step, placeholder },
        { kFieldEmail, "Email", host - 4 * step, kLeft + 0.482 },
        { kFieldVerificationCode, "Code", host - 5 * step, placeholder },
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.label);
        const ClickRegion* box = Region(kActionFocusField, f.id);
        ASSERT_NE(box, nullptr);
        EXPECT_NEAR(box->x0, kLeft + column, 1e-9);
        EXPECT_NEAR(box->top, f.top, 1e-9);
        EXPECT_NEAR(box->x1, f.right, 1e-9);
        EXPECT_NEAR(box->bottom, f.top - field, 1e-9);
        // The label stands centred on its box.
        const auto label = TextsAt(kLeft, TextCentreY(f.top, f.top - field, 15));
        ASSERT_EQ(label.size(), 1u);
        EXPECT_EQ(label[0].text, f.label);
        EXPECT_TRUE(SameColor(label[0].color, LobbyGreenColor));
    }
    EXPECT_EQ(FieldText(kFieldServerAddress), "lobby.test.invalid:8200");
    EXPECT_EQ(FieldText(kFieldServerHost), "lobby.test.invalid");
    EXPECT_EQ(FieldText(kFieldUserName), "carol");

    // The status line's glyphs start 0.012 below the code field; the rows of
    // buttons follow at the layout's distances, as high as their labels need.
    const double code = host - 5 * step;
    const double status = code - field - 0.012 - 0.03;
    const double row1 = status - 0.056;
    const double row2 = row1 - (button + 0.012);
    struct Button {
        const char* label;
        int32_t action;
        int32_t param;
        double x0, top, x1, bottom;
    };
    // Each button at the layout's place or after the one before it (keeping
    // the layout's gap of 0.012), as wide as the layout says or its label needs
    // (its characters and 0.006 either side); the presets as wide as their
    // labels, to the body's right edge at most.
    const Button buttons[] {
        { nullptr, kActionServerPreset, 0, px, kTop - 0.008, px + 32 * 0.015 + 0.012, kTop - 0.008 - button },
        { nullptr, kActionServerPreset, 1, px, kTop - 0.016 - button, px + 35 * 0.015 + 0.012, preset1Bottom },
        { "Connect (C)", kActionConnect, 0, kLeft, row1, kLeft + 0.177, row1 - button },
        { "Login (L)", kActionLogin, 0, kLeft + 0.189, row1, kLeft + 0.336, row1 - button },
        { "Logout", kActionLogout, 0, kLeft + 0.348, row1, kLeft + 0.466, row1 - button },
        { "Scan Local (S)", kActionRescanContent, 0, kLeft + 0.478, row1, kLeft + 0.7, row1 - button },
        { "Register", kActionRegister, 0, kLeft, row2, kLeft + 0.14, row2 - button },
        { "Confirm Code", kActionConfirmAgreement, 0, kLeft + 0.152, row2, kLeft + 0.344, row2 - button },
    };
    for (const Button& b : buttons) {
        const std::string label = b.label ? b.label : varnellobby::LobbyServerPresetText(b.param);
        SCOPED_TRACE(label);
        const ClickRegion* region = Region(b.action, b.param);
        ASSERT_NE(region, nullptr);
        EXPECT_NEAR(region->x0, b.x0, 1e-9);
        EXPECT_NEAR(region->top, b.top, 1e-9);
        EXPECT_NEAR(region->x1, b.x1, 1e-9);
        EXPECT_NEAR(region->bottom, b.bottom, 1e-9);
        EXPECT_TRUE(region->text.empty());
        EXPECT_EQ(TextsAt(b.x0 + 0.006, TextCentreY(b.top, b.bottom, 14)).size(), 1u);
        EXPECT_EQ(canvas.TextItems(label).size(), 1u);
    }
    // Seven fields, two presets, six buttons: nothing else is clickable.
    EXPECT_EQ(view->clickRegions.size(), 15u);

    // The status row and the three help texts below the buttons, in green.
    ASSERT_EQ(TextsAt(kLeft, status).size(), 1u);
    EXPECT_EQ(TextsAt(kLeft, status)[0].text, "Status");
    EXPECT_TRUE(AnyTextContains("Email is optional for servers that allow it."));
    EXPECT_TRUE(AnyTextContains("Escape clears focus."));
    EXPECT_TRUE(AnyTextContains("VARNEL_ENGINE and VARNEL_CONTENT_PATH"));
    for (const DrawnItem& item : ItemsOf(DrawnItem::Kind::Text)) {
        if (item.y0 < row2 - button) {
            EXPECT_TRUE(SameColor(item.color, LobbyGreenColor)) << item.text;
        }
    }
}

TEST_F(LoginTab, PresetsShowTheBuiltInServers)
{
    Paint();
    for (int32_t preset : { 0, 1 }) {
        const varnellobby::LobbyServerPreset& server = varnellobby::LobbyServerPresetAt(preset);
        EXPECT_EQ(canvas.TextItems(std::string(server.host) + ":8200").size(), 1u) << preset;
        EXPECT_EQ(server.port, 8200);
    }
    EXPECT_STRNE(varnellobby::LobbyServerPresetAt(0).host, varnellobby::LobbyServerPresetAt(1).host);
}

TEST_F(LoginTab, NarrowBodyEndsEverythingAtItsRightEdge)
{
    const double right = kLeft + 0.3;
    Paint(right);
    // Fields and presets end at the body's right edge; a button never gets
    // narrower than its label, even where that takes it past the edge.
    for (const ClickRegion& region : view->clickRegions) {
        if (region.action == kActionFocusField || region.action == kActionServerPreset) {
            EXPECT_LE(region.x1, right + 1e-12) << region.action << "/" << region.param;
        }
    }
    const ClickRegion* logout = Region(kActionLogout);
    ASSERT_NE(logout, nullptr);
    EXPECT_NEAR(logout->x1 - logout->x0, 6 * 0.015 + 0.012, 1e-9);
    // The preset column never starts left of x0 + 0.39.
    ASSERT_NE(Region(kActionServerPreset, 0), nullptr);
    EXPECT_NEAR(Region(kActionServerPreset, 0)->x0, kLeft + 0.39, 1e-9);
    EXPECT_NEAR(Region(kActionFocusField, kFieldServerAddress)->x1, right, 1e-9);
}

TEST_F(LoginTab, PasswordAndVerificationCodeAreShownOnlyAsAsterisks)
{
    struct Case {
        const char* what;
        int32_t field;
        std::string secret;
        int32_t focused;
        std::string shown;
    };
    const Case cases[] {
        { "stored password", kFieldPassword, "hunter2", kFieldNone, "*******" },
        { "password focused while typing", kFieldPassword, "hunter2", kFieldPassword, "*******" },
        { "empty password", kFieldPassword, "", kFieldNone, "(click to edit)" },
        { "code", kFieldVerificationCode, "735194", kFieldNone, "******" },
        { "code focused while typing", kFieldVerificationCode, "735194", kFieldVerificationCode, "******" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->settings.password.clear();
        window->agreementCode.clear();
        (c.field == kFieldPassword ? window->settings.password : window->agreementCode) = c.secret;
        window->focusedField = c.focused;
        Paint();
        EXPECT_EQ(FieldText(c.field), c.shown);
        if (!c.secret.empty()) {
            EXPECT_FALSE(AnyTextContains(c.secret));
            for (const ClickRegion& region : view->clickRegions)
                EXPECT_EQ(region.text.find(c.secret), std::string::npos);
        }
        // Nothing on this tab is selectable text, so no copy can reach a secret.
        EXPECT_TRUE(view->textLines.empty());
    }
}

TEST_F(LoginTab, FocusedFieldIsMarkedAndPortShowsItsNumber)
{
    window->focusedField = kFieldUserName;
    window->settings.server_port = 0;
    window->agreementCode = "ABC123";
    Paint();
    const ClickRegion* user = Region(kActionFocusField, kFieldUserName);
    ASSERT_NE(user, nullptr);
    const auto caret = TextsAt(user->x1 - 0.006 - ombrixtest::kCharWidth, TextCentreY(user->top, user->bottom, 15));
    ASSERT_EQ(caret.size(), 1u);
    EXPECT_EQ(caret[0].text, "_");
    EXPECT_EQ(canvas.TextItems("_").size(), 1u);
    EXPECT_EQ(FieldText(kFieldServerPort), "0");
    EXPECT_EQ(FieldText(kFieldVerificationCode), "******");
}

TEST_F(LoginTab, StatusIsRedUntilConnected)
{
    struct Case {
        const char* what;
        bool connected;
        double reconnectAt;
        std::string text;
        const GLColor* color;
    };
    // The harness clock stands at 100 s.
    const Case cases[] {
        { "disconnected", false, 0.0, "disconnected", &LobbyRedColor },
        { "waiting to reconnect", false, 104.5, "reconnecting in 5s", &LobbyRedColor },
        { "connected", true, 0.0, "connected | not logged in", &LobbyLimeColor },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window->lobby.connected = c.connected;
        window->reconnect.reconnectAt = c.reconnectAt;
        Paint();
        // After "Status" and a gap of 0.02.
        const auto status = TextsAt(kLeft + 6 * 0.015 + 0.02, StatusY());
        ASSERT_EQ(status.size(), 1u);
        EXPECT_EQ(status[0].text, c.text);
        EXPECT_TRUE(SameColor(status[0].color, *c.color));
    }
}

} // namespace
