// VarnelLobbyView: the mouse handling of one frame and the dispatch of a click
// to the window operation or inline action its region carries.
#include "lobbyview/VarnelLobbyView.h"

#include "core/Core.h"
#include "core/InputClock.h"
#include "core/MouseState.h"
#include "core/ProcessSpawn.h"
#include "lobby/LobbyText.h"
#include "lobbyview/LobbyCanvas.h"
#include "lobbyview/VarnelLobbyWindow.h"
#include "widgets/GLDesktop.h"
#include "widgets/ToolkitEnv.h"
#include "widgets/ToolkitInput.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

using namespace lobbyview;

namespace {

// Runs one frame of mouse input for the lobby view. MouseProcessing turns the raw button state
// into a MouseFrame and offers it to a fixed chain of handlers: map preview, running drags, modal
// dialog, text selection and links, wheel, scroll bars, column borders, rate repeat. In most of
// these steps a handler that returns true ends the frame, so an earlier handler hides a press from
// the later ones. A press nobody claims is looked up in clickRegions and dispatched to the window
// operation or inline action its region carries. Drags, selection and repeats live in view members
// between frames, and the scroll bar geometry is read from those members too.
constexpr double kRepeatDelay = 0.35;
constexpr double kRepeatInterval = 0.06;
// Smallest share of the table's width that a border drag leaves to the dragged column.
constexpr double kMinColumnFraction = 0.045;
// Reach on either side of a column border, so the strip that can be grabbed is 0.02 wide.
constexpr double kBorderGrab = 0.01;
constexpr int kHandCursor = 10;

// The last region with one of the actions that contains the point, or null.
const ClickRegion* FindActionAt(const ClickRegions& regions, double x, double y, int32_t a, int32_t b)
{
    // Searched from the back because regions added later lie over earlier ones. The pointer refers
    // into the list and must not be kept once the list is refilled.
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
        if ((it->action == a || it->action == b) && it->Contains(x, y))
            return &*it;
    }
    return nullptr;
}

// The edges count as inside, and y grows upwards, so bottom is the smaller value.
bool AreaContains(const VarnelLobbyView::ScrollArea& area, double x, double y)
{
    return area.x0 <= x && x <= area.x1 && area.bottom <= y && y <= area.top;
}

// One scroll area as the mouse handling sees it.
struct ScrollSpec {
    // The area whose rectangle is tested. HandleWheel may point it at a widened copy, and then the
    // offset has to be written to the real area's bar.
    VarnelLobbyView::ScrollArea* area;
    // The tab the area is shown on; presses and drags are ignored while another tab is active.
    int32_t tab;
    bool fromEnd; // offset counted from the newest line
    int32_t step; // wheel step in lines or rows
};

// The scroll areas in the order their drags and presses are tried. The
// battle list and the Log tab scroll like the Room players table and the
// Room chat.
std::array<ScrollSpec, 8> ScrollAreas(VarnelLobbyView& view)
{
    // The order matters where areas overlap, since the callers stop at the first area that takes
    // the press. HandleWheel keeps its own lists, so a new scroll area has to be added there as
    // well.
    return { {
        { &view.roomChatArea, kTabRoom, true, 3 },
        { &view.roomPlayersArea, kTabRoom, false, 3 },
        { &view.roomColumnArea, kTabRoom, false, 3 },
        { &view.chatChannelArea, kTabChat, false, 4 },
        { &view.chatMessagesArea, kTabChat, true, 3 },
        { &view.downloadsMapArea, kTabDownloads, false, 5 },
        { &view.battleListArea, kTabBattles, false, 3 },
        { &view.logArea, kTabLog, true, 3 },
    } };
}

// The thumb's top at y: the offset follows from how far down the track it is.
void MoveThumbTo(ViewScrollBar& bar, double y, bool fromEnd)
{
    // Both lower bounds of 0.001 keep the height and the division below valid for a bar that has
    // no size yet.
    const double th = std::max(bar.thumbTop - bar.thumbBottom, 0.001);
    const double travel = std::max(bar.trackTop - bar.trackBottom - th, 0.001);
    // Example: track from 1.0 down to 0.0, thumb 0.2 high, so travel is 0.8. With y at 0.6, t is
    // 0.4 / 0.8 = 0.5, and a maximum of 40 gives offset 20.
    const double t = std::clamp((bar.trackTop - y) / travel, 0.0, 1.0);
    // A list counted from its newest line has offset 0 at the bottom of the track, so the share is
    // turned round.
    const double share = fromEnd ? 1.0 - t : t;
    bar.offset = std::clamp(static_cast<int32_t>(std::lround(bar.maximum * share)), 0, std::max(bar.maximum, 0));
    // The thumb is put exactly where the mouse wants it, while the offset is rounded to a whole
    // line. DrawScrollBar places the thumb again from the offset.
    bar.thumbTop = y;
    bar.thumbBottom = y - th;
}

// Uses the thumb the bar last stored and never returns zero, so the clamps built on it have a
// usable height.
double ThumbHeight(const ViewScrollBar& bar)
{
    return std::max(bar.thumbTop - bar.thumbBottom, 0.001);
}

// An address the desktop may open: http or https only.
bool IsWebAddress(const std::string& url)
{
    std::string scheme;
    for (char c : url) {
        if (c == ':')
            break;
        scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    // The length test refuses a bare "http" without a colon, where the whole text was taken for
    // the scheme.
    return (scheme == "http" || scheme == "https") && url.size() > scheme.size();
}


} // namespace

// Called once per frame. The order of the handlers below decides who gets a press, so moving one
// changes behaviour.
void VarnelLobbyView::MouseProcessing()
{
    MouseState* mouse = ToolkitMouse();
    if (!m_owner || !mouse)
        return;
    MouseFrame m;
    m.x = mouse->position[0];
    m.y = mouse->position[1];
    // Outside the view nothing is handled, and a drag in progress keeps its state. When the
    // pointer comes back, ContinueDrags goes on with it or ends it, depending on the button.
    if (!HitTest(m.x, m.y))
        return;
    // While the mouse is over the view the desktop leaves it alone.
    if (GLDesktop* desktop = CurrentDesktop())
        desktop->mouseConsumed = true;

    // A press or release is the difference between this frame's button state and the previous one.
    // Buttons 3 and 4 are the wheel, and one turn counts only in the frame where the state goes
    // from up to down.
    const auto down = [&](int b) { return mouse->buttons[b] != 0; };
    const auto was = [&](int b) { return mouse->previousButtons[b] != 0; };
    m.leftDown = down(0);
    m.leftPressed = down(0) && !was(0);
    m.leftReleased = !down(0) && was(0);
    m.middleDown = down(1);
    m.middlePressed = down(1) && !was(1);
    m.middleReleased = !down(1) && was(1);
    m.rightPressed = down(2) && !was(2);
    m.wheelUp = down(3) && !was(3);
    m.wheelDown = down(4) && !was(4);
    m.now = m_owner->Now();
    // The press happened before this frame ran, so the age of the event is taken off. Row
    // selection gets this time, while the repeat timer works with m.now.
    m.eventTime = m.now - inputclock::EventAgeSeconds();

    if (HandleMapPreviewInput(m))
        return;
    // Comes before the modal test, so a drag that is already running can go on or end while a
    // dialog is open.
    if (ContinueDrags(m))
        return;
    // With a dialog open the frame ends here whether or not one of its buttons was hit, so nothing
    // beneath it reacts.
    if (m_owner->modal.modalOpen) {
        HandleModalPress(m);
        return;
    }
    if (HandleTextAndLinks(m))
        return;
    if (HandleWheel(m))
        return;
    if (PressScrollBar(m))
        return;
    if (PressColumnBorder(m))
        return;
    // Only asks for the cursor and goes on. A press on a link has already been taken by
    // HandleTextAndLinks.
    if (FindActionAt(clickRegions, m.x, m.y, kActionOpenLink, kActionOpenLink)) {
        if (GLDesktop* desktop = CurrentDesktop())
            desktop->RequestCursor(kHandCursor);
    }
    if (RepeatRateButtons(m))
        return;

    if (!m.leftPressed && !m.rightPressed)
        return;
    // Of overlapping regions the one added last wins.
    const ClickRegion* region = FindRegionAt(clickRegions, m.x, m.y);
    if (!region)
        return;
    if (m.leftPressed) {
        // The region list may be refilled by what the action triggers; act on a copy.
        const ClickRegion clicked = *region;
        // A right press does something in one place only: on the side selector it steps backwards
        // through the factions.
        DispatchLeftPress(clicked, m.eventTime);
    } else if (region->action == kActionSideDropDown) {
        StepSideBack();
    }
}

// Gives the map preview first claim on the mouse and returns true when it used the input.
bool VarnelLobbyView::HandleMapPreviewInput(const MouseFrame& m)
{
    MapViewerMouse input;
    input.x = m.x;
    input.y = m.y;
    ToolkitScreenSize(input.windowWidth, input.windowHeight);
    input.leftDown = m.leftDown;
    // MouseFrame holds no previous state, so it is worked out from the edges: a button that is
    // down was down before unless it was just pressed, and one that is up was down before only if
    // it was just released.
    input.leftWasDown = m.leftDown ? !m.leftPressed : m.leftReleased;
    input.middleDown = m.middleDown;
    input.middleWasDown = m.middleDown ? !m.middlePressed : m.middleReleased;
    input.wheelUp = m.wheelUp;
    input.wheelDown = m.wheelDown;
    // Read before HandleMouse, which may start or end a drag and so change both flags.
    const bool wasDragging = mapPreview.orbitDrag || mapPreview.panDrag;
    if (!mapPreview.HandleMouse(input))
        return false;
    // The start of a map drag closes the drop-down.
    if (!wasDragging && (m.leftPressed || m.middlePressed))
        dropDownOpen = false;
    return true;
}

// Carries on a column or scroll bar drag begun in an earlier frame. A drag ends when the button is
// up, its tab is no longer active or, for a scroll bar, there is nothing left to scroll.
bool VarnelLobbyView::ContinueDrags(const MouseFrame& m)
{
    if (columnDragging) {
        const int32_t k = columnDragIndex;
        // The index stops at 5 because the column to the right, k + 1, is changed too.
        if (m.leftDown && m_owner->activeTab == kTabBattles && k >= 0 && k <= 5) {
            const double tw = std::max(tableX1 - tableX0, 0.001);
            double before = 0.0;
            for (int32_t i = 0; i < k; ++i)
                before += battleColumns[static_cast<size_t>(i)];
            const double pair = battleColumns[static_cast<size_t>(k)] + battleColumns[static_cast<size_t>(k + 1)];
            // The mouse position as a share of the table, less the columns to the left, is the new
            // width of column k. Example: table from -0.9 to 0.9, mouse at 0.0 and 0.2 before it
            // give 0.5 - 0.2 = 0.3.
            const double wanted = (m.x - tableX0) / tw - before;
            // The inner maximum keeps the upper bound from falling below the lower one when the
            // pair is narrower than two minimum columns; std::clamp needs ordered bounds.
            const double fraction
                = std::clamp(wanted, kMinColumnFraction, std::max(pair - kMinColumnFraction, kMinColumnFraction));
            battleColumns[static_cast<size_t>(k)] = fraction;
            // The neighbour takes what is left of the pair, so the sum of all columns stays the
            // same. With a pair of 0.4 and a fraction of 0.3 it gets 0.1.
            battleColumns[static_cast<size_t>(k + 1)] = pair - fraction;
            return true;
        }
        columnDragging = false;
        columnDragIndex = -1;
    }
    const std::array<ScrollSpec, 8> areas = ScrollAreas(*this);
    for (const ScrollSpec& spec : areas) {
        ViewScrollBar& bar = spec.area->bar;
        if (!bar.dragging)
            continue;
        if (m.leftDown && m_owner->activeTab == spec.tab && bar.maximum > 0) {
            const double th = ThumbHeight(bar);
            // grabOffset leads from the mouse back to the thumb's top, so the thumb does not jump
            // under the pointer. The clamp keeps the whole thumb on the track, and its upper bound
            // is raised if the thumb is taller than the track.
            const double y = std::clamp(m.y + bar.grabOffset, bar.trackBottom + th, std::max(bar.trackTop, bar.trackBottom + th));
            MoveThumbTo(bar, y, spec.fromEnd);
            return true;
        }
        bar.dragging = false;
    }
    return false;
}

// Looks for the dialog's two buttons only. The caller ignores the result, because an open dialog
// ends the frame either way.
bool VarnelLobbyView::HandleModalPress(const MouseFrame& m)
{
    if (!m.leftPressed)
        return false;
    const ClickRegion* button = FindActionAt(clickRegions, m.x, m.y, kActionCloseModal, kActionAcceptModal);
    if (!button)
        return false;
    if (button->action == kActionAcceptModal)
        m_owner->AcceptModal();
    else
        m_owner->CloseModal();
    return true;
}

// The area whose text can be selected with the mouse on the active tab, or null on tabs that have
// none.
const VarnelLobbyView::ScrollArea* VarnelLobbyView::CopyArea() const
{
    if (!m_owner)
        return nullptr;
    if (m_owner->activeTab == kTabChat)
        return &chatMessagesArea;
    if (m_owner->activeTab == kTabRoom)
        return &roomChatArea;
    return nullptr;
}

// Handles the copy menu, text selection and links, in that order. Returns false for input it
// leaves to the wheel, scroll bars and click regions.
bool VarnelLobbyView::HandleTextAndLinks(const MouseFrame& m)
{
    if (copyMenuOpen && m.leftPressed) {
        const ClickRegion* item = FindActionAt(clickRegions, m.x, m.y, kActionCopySelection, kActionCopyLink);
        // Any left press closes the menu. On one of its items the press is used up; elsewhere it
        // goes on and acts on whatever lies under the pointer.
        copyMenuOpen = false;
        if (item) {
            if (item->action == kActionCopyLink)
                ToolkitWriteClipboard(item->text);
            else
                CopySelectionToClipboard();
            return true;
        }
    }
    if (selecting) {
        if (m.leftDown) {
            const int32_t line = HitTestTextLine(m.x, m.y);
            // Between or beyond the lines the selection keeps its last end, so dragging past the
            // text does not lose it.
            if (line != -1) {
                selectionEndLine = line;
                selectionEndColumn = std::max(HitTestTextColumn(line, m.x), 0);
            }
            return true;
        }
        selecting = false;
    }
    const ClickRegion* link = FindActionAt(clickRegions, m.x, m.y, kActionOpenLink, kActionOpenLink);
    const ScrollArea* area = CopyArea();
    const bool inCopyArea = area && AreaContains(*area, m.x, m.y);
    // A link is hit-tested even outside the copy area, so a right press on it can still find its
    // line.
    const int32_t line = (link || inCopyArea) ? HitTestTextLine(m.x, m.y) : -1;
    const int32_t column = line >= 0 ? std::max(HitTestTextColumn(line, m.x), 0) : 0;
    // Makes an empty selection at the pointer, the starting point of a drag or of the copy menu.
    const auto collapseTo = [&] {
        selectionStartLine = selectionEndLine = line;
        selectionStartColumn = selectionEndColumn = column;
    };
    if (m.rightPressed) {
        if (link) {
            // A right press inside an existing selection keeps it, so several selected lines can
            // still be copied from the menu. On an unselected line the selection moves there.
            if (line != -1 && !IsLineSelected(line))
                collapseTo();
            copyMenuOpen = true;
            copyMenuX = m.x;
            copyMenuY = m.y;
            copyMenuLink = link->text;
            selecting = false;
            return true;
        }
        if (inCopyArea && line != -1) {
            if (!IsLineSelected(line))
                collapseTo();
            copyMenuOpen = true;
            copyMenuX = m.x;
            copyMenuY = m.y;
            // An empty link tells this menu from one opened on a link, and it must not keep the
            // address of an earlier one.
            copyMenuLink.clear();
            return true;
        }
        // A right press anywhere else closes the menu and is passed on, which lets the side
        // selector step back.
        copyMenuOpen = false;
        return false;
    }
    if (m.leftPressed) {
        if (link) {
            // A copy, because the link points into clickRegions.
            const std::string url = link->text;
            OpenLink(url);
            copyMenuOpen = false;
            return true;
        }
        if (inCopyArea) {
            copyMenuOpen = false;
            copyMenuLink.clear();
            if (line != -1) {
                collapseTo();
                selecting = true;
                return true;
            }
            // Line -1 means no selection. The press is not used up, so the wheel and scroll bar
            // handlers still see it.
            selectionStartLine = selectionEndLine = -1;
            selectionStartColumn = selectionEndColumn = 0;
            selecting = false;
        }
    }
    return false;
}

void VarnelLobbyView::OpenLink(const std::string& url)
{
    // The log gets the address without the user and password a link may carry.
    const std::string shown = varnellobby::WithoutAddressCredentials(url);
    if (!IsWebAddress(url)) {
        Core::Printf("[Ombrix] refused to open URL %s: only http and https links are opened\n", shown.c_str());
        return;
    }
    // The desktop's opener gets the address as its one argument, no shell in
    // between, and none of the lobby's secrets or open descriptors.
    std::string error;
    // A linkOpener that has been set replaces the desktop's opener. Either one reports its failure
    // through error.
    const bool opened = linkOpener ? linkOpener(url, error) : OpenWithDesktopHandler(url, error);
    if (opened)
        Core::Printf("[Ombrix] opened URL %s\n", shown.c_str());
    else
        Core::Printf("[Ombrix] failed to open URL %s: %s\n", shown.c_str(), error.c_str());
}

// Scrolls the first area of the active tab that lies under the pointer. A wheel turn over an area
// is used up even when the offset is already at its limit.
bool VarnelLobbyView::HandleWheel(const MouseFrame& m)
{
    if (!m.wheelUp && !m.wheelDown)
        return false;
    std::array<ScrollSpec, 3> candidates {};
    size_t count = 0;
    // A copy whose right edge may be moved without changing the real area.
    ScrollArea widenedMaps = downloadsMapArea;
    switch (m_owner->activeTab) {
    case kTabRoom:
        candidates = { { { &roomChatArea, kTabRoom, true, 3 }, { &roomPlayersArea, kTabRoom, false, 3 },
            { &roomColumnArea, kTabRoom, false, 3 } } };
        count = 3;
        break;
    case kTabChat:
        candidates = { { { &chatChannelArea, kTabChat, false, 4 }, { &chatMessagesArea, kTabChat, true, 3 }, {} } };
        count = 2;
        break;
    case kTabDownloads:
        // The map list takes the wheel over its scroll bar too.
        widenedMaps.x1 = std::max(widenedMaps.x1, downloadsMapArea.bar.barX1);
        candidates[0] = { &widenedMaps, kTabDownloads, false, 5 };
        count = 1;
        break;
    case kTabBattles:
        candidates[0] = { &battleListArea, kTabBattles, false, 3 };
        count = 1;
        break;
    case kTabLog:
        candidates[0] = { &logArea, kTabLog, true, 3 };
        count = 1;
        break;
    default:
        return false;
    }
    for (size_t i = 0; i < count; ++i) {
        const ScrollSpec& spec = candidates[i];
        if (!AreaContains(*spec.area, m.x, m.y))
            continue;
        // The copy's bar would be thrown away at the end of the call, so the map list's offset
        // goes to the real bar.
        ViewScrollBar& bar = spec.area == &widenedMaps ? downloadsMapArea.bar : spec.area->bar;
        // Up shows older lines of a list counted from the end, earlier rows of one counted from the top.
        const int32_t direction = (m.wheelUp == spec.fromEnd) ? 1 : -1;
        // Example: a chat at offset 9 of 10, wheel up with step 3, gives 12 and is held at 10. The
        // inner maximum guards against a negative bar.maximum.
        bar.offset = std::clamp(bar.offset + direction * spec.step, 0, std::max(bar.maximum, 0));
        dropDownOpen = false;
        return true;
    }
    return false;
}

// Grabs the thumb, or moves it to a press on the bare track.
bool VarnelLobbyView::PressScrollBar(const MouseFrame& m)
{
    if (!m.leftPressed)
        return false;
    const std::array<ScrollSpec, 8> areas = ScrollAreas(*this);
    for (const ScrollSpec& spec : areas) {
        ViewScrollBar& bar = spec.area->bar;
        if (spec.tab != m_owner->activeTab || bar.maximum <= 0)
            continue;
        if (m.x < bar.barX0 || m.x > bar.barX1 || m.y < bar.trackBottom || m.y > bar.trackTop)
            continue;
        if (bar.thumbBottom <= m.y && m.y <= bar.thumbTop) {
            bar.dragging = true;
            // Distance from the pointer up to the thumb's top. With the top at 0.5 and the press
            // at 0.45 it is 0.05, which ContinueDrags adds again each frame.
            bar.grabOffset = bar.thumbTop - m.y;
        } else {
            const double th = ThumbHeight(bar);
            // Half the thumb's height is added because MoveThumbTo expects the top; the thumb ends
            // up centred on the pointer. No drag starts from here.
            const double y = std::clamp(m.y + th / 2.0, bar.trackBottom + th, std::max(bar.trackTop, bar.trackBottom + th));
            MoveThumbTo(bar, y, spec.fromEnd);
        }
        dropDownOpen = false;
        return true;
    }
    return false;
}

// Starts a column drag from the battle table's header. Returning true keeps the press from also
// reaching a click region there.
bool VarnelLobbyView::PressColumnBorder(const MouseFrame& m)
{
    if (!m.leftPressed || m_owner->activeTab != kTabBattles)
        return false;
    if (m.x < tableX0 || m.x > tableX1 || m.y < tableHeaderBottom || m.y > tableHeaderTop)
        return false;
    for (int32_t k = 0; k < 6; ++k) {
        if (std::fabs(battleColumnBorders[static_cast<size_t>(k)] - m.x) <= kBorderGrab) {
            columnDragging = true;
            columnDragIndex = k;
            dropDownOpen = false;
            return true;
        }
    }
    return false;
}

// Repeats a rate button while it is held. A press at 10.00 is dispatched as the first step, the
// next follows in the first frame from 10.35 on, and later ones at least 0.06 apart.
bool VarnelLobbyView::RepeatRateButtons(const MouseFrame& m)
{
    const ClickRegion* button = FindActionAt(clickRegions, m.x, m.y, kActionRateDown, kActionRateUp);
    const int32_t r = button ? button->action : 0;
    if (!m.leftDown) {
        repeatingAction = 0;
        nextRepeatTime = 0.0;
        return false;
    }
    if (m.leftPressed) {
        if (r != 0) {
            repeatingAction = r;
            nextRepeatTime = m.now + kRepeatDelay;
        }
        return false; // the press itself is dispatched as one step
    }
    // Leaving the button pauses the repeat without ending it; it goes on when the pointer is over
    // the same button again.
    if (repeatingAction != 0 && repeatingAction == r && m.now >= nextRepeatTime) {
        m_owner->AdjustRateLimit(r == kActionRateUp ? 1.0f : -1.0f);
        // Counted from this frame and not from the due time, so a slow frame is not made up for by
        // a burst of steps.
        nextRepeatTime = m.now + kRepeatInterval;
        return true;
    }
    return false;
}

// Selects the previous faction, going round from the first to the last.
void VarnelLobbyView::StepSideBack()
{
    VarnelLobbyWindow& w = *m_owner;
    // At least 1, since a list without factions would otherwise mean a modulo by zero.
    const int32_t n = std::max(static_cast<int32_t>(w.FactionNames().size()), 1);
    // A change still pending counts as the current side, so quick repeated presses each move one
    // step further.
    const int32_t current = w.room.sideChangePending && w.room.pendingSideIndex >= 0 ? w.room.pendingSideIndex : w.room.localSide;
    // With three factions, side 0 gives (0 + 2) % 3 = 2. Adding n and taking the remainder again
    // turns a negative remainder into a valid index.
    w.SetLocalSide(((current + n - 1) % n + n) % n);
    dropDownOpen = false;
}

uint32_t VarnelLobbyView::Modifiers() const
{
    // A modifierState that has been set takes the place of SDL's keyboard state.
    return modifierState ? modifierState() : static_cast<uint32_t>(SDL_GetModState());
}

// Expects a copy of the region, since an action may refill the list it came from. pressTime is
// needed only by the two row selections.
void VarnelLobbyView::DispatchLeftPress(const ClickRegion& region, double pressTime)
{
    VarnelLobbyWindow& w = *m_owner;
    const int32_t p = region.param;
    // A click anywhere else leaves the Lobby field, which reads what was
    // typed there before the click's action (Connect, say) runs.
    if (w.focusedField == kFieldServerAddress && !(region.action == kActionFocusField && p == kFieldServerAddress))
        w.SetFocusedField(kFieldNone);
    switch (region.action) {
    case kActionTab: w.SetActiveTab(p); break;
    case kActionConnect: w.Connect(); break;
    case kActionLogin: w.Login(); break;
    case kActionRegister: w.Register(); break;
    case kActionConfirmAgreement: w.ConfirmAgreement(); break;
    case kActionLogout: LogOut(); break;
    case kActionServerPreset: ApplyServerPreset(p); break;
    case kActionRescanContent: w.QueueLocalContentScan(); break;
    case kActionJoinBattle: w.JoinSelectedBattle(); break;
    case kActionLeaveBattle: LeaveBattleRoom(); break;
    case kActionReady: w.SetLocalBattleStatus(true, false); break;
    case kActionSpectate: w.SetLocalBattleStatus(false, true); break;
    case kActionSyncBattle: w.SyncSelectedBattle(); break;
    case kActionLaunchBattle: w.LaunchBattle(); break;
    case kActionStartBattle: StartBattle(); break;
    case kActionCloseModal: w.CloseModal(); break;
    case kActionAcceptModal: w.AcceptModal(); break;
    case kActionToggleAutoLaunch: ToggleAutoLaunch(); break;
    case kActionToggleUnreadyOnGameEnd: ToggleUnreadyOnGameEnd(); break;
    case kActionRapidSource: ChooseRapidSource(p); break;
    case kActionHostBattle: HostBattle(); break;
    case kActionSendChat: w.SendChatInput(); break;
    case kActionBattleRow: SelectBattleRow(p, pressTime); break;
    case kActionOpenChannel: OpenChannel(region.text); break;
    case kActionToggleChannelList: channelListCollapsed = !channelListCollapsed; break;
    case kActionFocusField:
        focused = true;
        w.SetFocusedField(p);
        break;
    case kActionOpenLink: break; // opened before the dispatch
    case kActionTeamDropDown:
    case kActionAllyDropDown:
    case kActionSideDropDown:
    case kActionColorDropDown: ToggleDropDown(region); break;
    case kActionSetTeam:
        w.SetTeam(p);
        dropDownOpen = false;
        break;
    case kActionSetAlly:
        w.SetAlly(p);
        dropDownOpen = false;
        break;
    case kActionSetSide:
        w.SetLocalSide(p);
        dropDownOpen = false;
        break;
    case kActionSetColor:
        // The index comes from the region, so it is checked before it is used on the palette.
        if (p >= 0 && p < static_cast<int32_t>(kBattleColorPalette.size()))
            w.SetBattleColor(kBattleColorPalette[static_cast<size_t>(p)]);
        dropDownOpen = false;
        break;
    case kActionToggleReady: w.SetLocalBattleStatus(!w.room.localReady, w.room.localSpectator); break;
    case kActionPlayerOrSpectator: SetPlayerOrSpectator(p); break;
    case kActionRateDown: w.AdjustRateLimit(-1.0f); break;
    case kActionRateUp: w.AdjustRateLimit(1.0f); break;
    case kActionRefreshMapIndex: w.RefreshMapIndex(); break;
    case kActionCleanRapidCache: AskCleanRapidCache(); break;
    case kActionDownloadSelectedMaps: w.DownloadSelectedMaps(); break;
    case kActionDownloadBattleMap: DownloadBattleMap(); break;
    case kActionDownloadBattleEngine: DownloadBattleEngine(p); break;
    case kActionToggleMissingOnly:
        downloadsMissingOnly = !downloadsMissingOnly;
        // The filter changes which rows are listed, so the list starts at the top again.
        downloadsMapArea.bar.offset = 0;
        break;
    case kActionMapRow: SelectMapRows(p, pressTime); break;
    case kActionEngineRow: w.SelectEngineRow(p); break;
    case kActionSearchBattleMap: SearchBattleMap(); break;
    case kActionCopySelection:
        CopySelectionToClipboard();
        copyMenuOpen = false;
        break;
    case kActionCopyLink:
        ToolkitWriteClipboard(region.text);
        copyMenuOpen = false;
        break;
    case kActionToggleSyncedOnly: battlesSyncedOnly = !battlesSyncedOnly; break;
    case kActionToggleJoinableOnly: battlesJoinableOnly = !battlesJoinableOnly; break;
    // Goes round the five modes 0 to 4.
    case kActionNextSortMode: battlesSortMode = (battlesSortMode + 1) % 5; break;
    case kActionVoteYes: w.Vote(true); break;
    case kActionVoteNo: w.Vote(false); break;
    default: break;
    }
}
