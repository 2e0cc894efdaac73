// The help window (id 9001): a splitter with the key column and the
// description column, and one scroll bar that moves both.
#include "desktop/HelpWindow.h"

#include "core/GLColor.h"
#include "desktop/Tavrin.h"
#include "widgets/GLScrollBarV.h"
#include "widgets/GLSplitter.h"
#include "widgets/GLTextArea.h"

#include <iterator>
#include <memory>

namespace {

// Builds the help window and shows or hides it on request. The string tables below are joined into
// one text per column the first time it is asked for. Tavrin::ToggleHelpWindow creates the window
// hidden when none is found, flips its visibility, and on showing it rewinds both columns, moves
// the focus to it and puts it in front. CreateHelpWindow files the splitter as child 0 and the
// scroll bar as child 1, and the toggle looks them up by these numbers, so both places must change
// together.
const char* const kKeyLines[] = {
    "Function Keys",
    "F1",
    "",
    "Alt+F2",
    "",
    "Alt+F3",
    "",
    "F4",
    "",
    "F7",
    "",
    "F8",
    "",
    "F9",
    "",
    "Alt+F9",
    "",
    "Ctrl+F9",
    "",
    "F10",
    "",
    "F11",
    "",
    "F12",
    "",
    "Ctrl+F12",
    "",
    "",
    "Edit and View",
    "Ctrl+Tab",
    "Ctrl+Shift+Tab",
    "Ctrl+T",
    "Ctrl+MouseWheel",
    "Ctrl+F",
    "Ctrl+Alt+Left/Right",
    "Ctrl+Alt+Up",
    "Ctrl+Alt+Down",
    "Ctrl+0",
    "",
    "Reset global pan and zoom",
    "",
    "Mouse",
    "Drag titlebar",
    "",
    "Double-click titlebar",
    "",
    "Top-left corner drag",
    "",
    "Drag window edge",
    "",
    "Ctrl+T + drag",
    "",
    "Ctrl+Middle drag",
    "",
    "Start button",
    "",
    "Panel task button",
    "",
    "Right-click",
    "video timeline",
    "",
    "Double-click",
    "video timeline",
    "",
    "Shift+Double-click",
    "video timeline",
    "",
    "Ctrl+Double-click",
    "video timeline",
    "",
    "M / I / O / L / C",
    "focus timeline",
    "",
    "Delete / Backspace",
    "focus timeline",
    "",
    "Project window",
    "",
    "Jobs window",
    "",
    "Space / F / C",
    "focus wave edit",
    "",
    "Wheel / Middle drag",
    "wave edit",
    "",
    "Shift+Left drag",
    "wave edit",
    "",
    "",
    "Status Bar",
    "",
    "",
    "",
    "Alt+PgUp/PgDn",
    "Alt+Home/End",
    "",
};

const char* const kDescriptionLines[] = {
    "",
    "Toggle this help window",
    "",
    "Save window state",
    "",
    "Load window state",
    "",
    "Toggle debug overlay on the",
    "focused target",
    "",
    "Open debug console",
    "",
    "Open keybind editor",
    "",
    "Toggle screen recording",
    "",
    "Cycle screen recorder",
    "audio source",
    "",
    "Toggle focused camera",
    "or video recording",
    "",
    "Exit application",
    "",
    "Toggle fullscreen",
    "",
    "Save screenshot",
    "",
    "Save focused camera or",
    "video frame",
    "",
    "",
    "",
    "Cycle focus to next window",
    "Cycle focus to previous window",
    "Toggle child transform edit mode",
    "Adjust global UI zoom",
    "Toggle mini FPS viewport",
    "Tile focused window",
    "left/right",
    "Maximize focused window",
    "Restore maximized",
    "window",
    "",
    "",
    "Move GLWindow,",
    "snap to edges/corners",
    "",
    "Toggle maximized /",
    "windowed state",
    "",
    "Move borderless GLWindow",
    "",
    "Resize GLWindow",
    "",
    "Move/resize child widgets",
    "where supported",
    "",
    "Pan global UI",
    "",
    "Open panel menu,",
    "launchers, and row controls",
    "",
    "Restore/focus minimized",
    "windows",
    "",
    "Toggle time control",
    "audio/ruler mode",
    "",
    "Add/remove marker",
    "at cursor",
    "",
    "Set In point",
    "at cursor",
    "",
    "Set Out point",
    "at cursor",
    "",
    "Marker, In, Out, Loop,",
    "Clear range",
    "",
    "Remove nearest",
    "marker",
    "",
    "Save named ranges,",
    "reload them, export MKV clips",
    "",
    "Save/load project sessions,",
    "media source, clips, layout",
    "",
    "Store project media assets,",
    "double-click to load them",
    "",
    "Monitor cache builds,",
    "exports, and recorders",
    "",
    "Pause-play, fit view,",
    "clear selection",
    "",
    "Zoom and pan",
    "waveform view",
    "",
    "Create selection",
    "range",
    "",
    "The global status bar shows",
    "TRANS, REC,",
    "AUD, CAP, Zoom,",
    "MX3D and MY3D.",
    "",
    "Adjust capture FPS",
    "Adjust perf update modulo",
};

// The newline goes in front of every line but the first, so "a", "b" gives "a\nb" with none at the
// end. An empty last entry still adds its separator, which is how the key column comes to end in a
// newline.
std::string JoinLines(const char* const* lines, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            text += '\n';
        text += lines[i];
    }
    return text;
}

// Alpha is left as it was, so a caller that needs an opaque colour must set it separately. A null
// colour is skipped.
void SetRgb(GLColor* color, float r, float g, float b)
{
    if (color) {
        color->r = r;
        color->g = g;
        color->b = b;
    }
}

// Both columns from their first line, the description column driving the scroll bar.
void ResetHelpColumns(GLSplitter* splitter, GLScrollBarV* bar)
{
    // The cast gives null for an empty pane or one holding another widget, so each column is reset
    // only if it is there.
    auto* keys = dynamic_cast<GLTextArea*>(splitter->firstPane.get());
    auto* descriptions = dynamic_cast<GLTextArea*>(splitter->secondPane.get());
    if (keys) {
        keys->SetText(HelpKeyText(), false);
        keys->first_row = 0;
    }
    if (descriptions) {
        descriptions->SetText(HelpDescriptionText(), false);
        descriptions->first_row = 0;
        descriptions->AttachScrollBar(bar);
        // May be null when the first pane is no text area; the description column is then linked
        // to nothing.
        descriptions->linked_area = keys;
    }
    // Goes with first_row 0 above: the bar has to be put back too, or it would keep the position
    // from the last time the window was open.
    bar->position = 1.0;
    bar->Clamp();
}

// Registers the window with the shell under its id and returns a pointer the shell owns. It is
// left hidden so that the flip in ToggleHelpWindow turns it visible.
GLWindow* CreateHelpWindow(Tavrin& shell)
{
    auto owned = std::make_unique<GLWindow>(kHelpWindowId);
    // Taken before the move below, since owned is null afterwards.
    GLWindow* window = owned.get();
    shell.windows[kHelpWindowId] = std::move(owned);
    window->Init();
    window->active = false;
    window->visible = false;
    // y1 is the larger of the two y values, so y falls from the first corner to the second; both
    // sides span 1.36.
    window->x1 = -0.68;
    window->y1 = 0.78;
    window->x2 = 0.68;
    window->y2 = -0.58;
    window->borderPx = 8.0;
    window->titleHeight = 0.0825;
    window->title = "Help (F1)";
    SetRgb(window->titleBarColor, 0.1f, 0.14f, 0.24f);
    SetRgb(window->titleTextColor, 0.94f, 0.96f, 1.0f);
    SetRgb(window->borderColor, 0.64f, 0.72f, 0.9f);
    SetRgb(window->background, 0.05f, 0.07f, 0.11f);
    // SetRgb does not touch alpha, so the background is made opaque here.
    if (window->background)
        window->background->a = 1.0f;

    auto* splitter = static_cast<GLSplitter*>(window->AddChild(0, std::make_unique<GLSplitter>()));
    splitter->outlineShown = false;
    // Starts between the two limits below, which keep the key column from 22 to 44 percent when
    // the bar is dragged.
    splitter->ratio = 0.3;
    splitter->minimumRatio = 0.22;
    splitter->maximumRatio = 0.44;
    splitter->barPx = 10.0;
    SetRgb(splitter->barColor, 0.18f, 0.26f, 0.42f);
    SetRgb(splitter->barHoverColor, 0.34f, 0.48f, 0.76f);
    // The splitter ends at 0.93 and the scroll bar starts at 0.94 with the same vertical span, so
    // they sit side by side without overlapping.
    splitter->sx1 = 0.04;
    splitter->sy1 = 0.05;
    splitter->sx2 = 0.93;
    splitter->sy2 = 0.95;

    GLScrollBarV* bar = AddChildScrollBar(window, 1);
    bar->sx1 = 0.94;
    bar->sy1 = 0.05;
    bar->sx2 = 0.97;
    bar->sy2 = 0.95;

    auto keys = std::make_unique<GLTextArea>(0);
    auto descriptions = std::make_unique<GLTextArea>(1);
    // The splitter takes the areas over; keys and descriptions are empty after the moves, so the
    // setup below works through the returned pointers.
    auto* keyArea = static_cast<GLTextArea*>(splitter->SetFirstPane(std::move(keys)));
    auto* descriptionArea = static_cast<GLTextArea*>(splitter->SetSecondPane(std::move(descriptions)));
    ConfigureHelpTextArea(keyArea);
    ConfigureHelpTextArea(descriptionArea);
    // The key column only follows the description column.
    keyArea->active = false;
    // Only the description column is attached to the bar; the key column is reached through
    // linked_area. ResetHelpColumns makes the same two links again on every showing.
    descriptionArea->AttachScrollBar(bar);
    descriptionArea->linked_area = keyArea;
    keyArea->SetText(HelpKeyText(), false);
    descriptionArea->SetText(HelpDescriptionText(), false);

    SetRgb(bar->trackColor, 0.12f, 0.14f, 0.19f);
    SetRgb(bar->thumbColor, 0.3f, 0.56f, 0.88f);
    SetRgb(bar->thumbHoverColor, 0.48f, 0.72f, 1.0f);
    SetRgb(bar->borderColor, 0.54f, 0.6f, 0.74f);
    bar->position = 1.0;
    bar->Clamp();

    PutWindowInFront(shell, kHelpWindowId);
    return window;
}

} // namespace

const std::string& HelpKeyText()
{
    // Joined on the first call and kept, so the returned reference stays good for later calls.
    // std::size needs the real array, which is why the count is taken here and not inside
    // JoinLines.
    static const std::string text = JoinLines(kKeyLines, std::size(kKeyLines));
    return text;
}

const std::string& HelpDescriptionText()
{
    static const std::string text = JoinLines(kDescriptionLines, std::size(kDescriptionLines));
    return text;
}

// Called during creation for both columns, before their text is set; a null area is ignored.
void ConfigureHelpTextArea(GLTextArea* area)
{
    if (!area)
        return;
    area->read_only = true;
    area->placeholder.clear();
    area->draw_border = false;
    area->padding_px = 8.0;
    area->line_spacing = 1.18;
    SetRgb(area->background_color, 0.08f, 0.1f, 0.16f);
    SetRgb(area->text_color, 0.92f, 0.95f, 1.0f);
    area->first_row = 0;
}

void Tavrin::ToggleHelpWindow()
{
    GLWindow* window = FindWindow(kHelpWindowId);
    if (!window)
        window = CreateHelpWindow(*this);
    // A window just created is hidden, so the first call shows it. Active follows visible, so a
    // hidden window is not left active.
    window->visible = !window->visible;
    window->active = window->visible;
    // Hiding ends here: focus and window order are changed only when the window is shown.
    if (!window->visible)
        return;
    auto splitterIt = window->children.find(0);
    auto barIt = window->children.find(1);
    auto* splitter = splitterIt == window->children.end() ? nullptr : dynamic_cast<GLSplitter*>(splitterIt->second.get());
    auto* bar = barIt == window->children.end() ? nullptr : dynamic_cast<GLScrollBarV*>(barIt->second.get());
    // ResetHelpColumns uses both pointers unchecked, so it runs only if both children exist and
    // have the expected types.
    if (splitter && bar)
        ResetHelpColumns(splitter, bar);
    // Cleared before this window is marked, so that its own flag is the last one written.
    ClearFocus();
    window->focused = true;
    PutWindowInFront(*this, kHelpWindowId);
}
