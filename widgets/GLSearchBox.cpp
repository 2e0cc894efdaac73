// The search box: building and styling its input and Clear button, their
// layout inside the panel, and the forwarding of changes, submissions and
// clearing to the box's listeners.
#include "widgets/GLSearchBox.h"

#include "core/GLColor.h"
#include "widgets/GLButton.h"
#include "widgets/GLTextInput.h"
#include "widgets/GLWindow.h"

namespace {

constexpr int64_t kInputId = 26000;
constexpr int64_t kButtonId = 26001;

// Red, green and blue of a colour; its alpha stays.
void SetRgb(GLColor* color, float r, float g, float b)
{
    // A missing colour is skipped, so styling works on whichever colours the widget has created.
    if (!color)
        return;
    color->r = r;
    color->g = g;
    color->b = b;
}

} // namespace

GLSearchBox::~GLSearchBox() = default;

GLSearchBox* AddChildSearchBox(GLWindow* window, int64_t id)
{
    if (!window)
        return nullptr;
    auto box = std::make_unique<GLSearchBox>();
    box->id = id;
    return static_cast<GLSearchBox*>(window->AddChild(id, std::move(box)));
}

// Builds the panel first, then its two children, then styles them and hooks up their events. The
// styling comes after AddChild and writes into the colour objects the children hold at that point.
bool GLSearchBox::Init()
{
    GLPanel::Init();
    clipChildren = false;
    paddingPx = 6.0;
    spacingPx = 6.0;
    drawBackground = true;
    drawBorder = true;
    if (backgroundColor)
        backgroundColor->Set(0.05f, 0.08f, 0.14f, 0.96f);
    if (borderColor)
        borderColor->Set(0.7f, 0.78f, 0.92f, 1.0f);

    // The panel keys its children 0 and 1; the widgets keep their own ids.
    input = static_cast<GLTextInput*>(AddChild(0, CreateGLTextInput(kInputId)));
    input->id = kInputId;
    clearButton = static_cast<GLButton*>(AddChild(1, CreateGLButton(kButtonId)));
    clearButton->id = kButtonId;

    input->placeholder = placeholder;
    input->border_width_px = 4.0;
    input->padding_x_px = 10.0;
    SetRgb(input->background_color, 0.08f, 0.11f, 0.18f);
    SetRgb(input->border_color, 0.52f, 0.62f, 0.78f);
    SetRgb(input->text_color, 0.97f, 0.98f, 1.0f);
    SetRgb(input->placeholder_color, 0.66f, 0.72f, 0.8f);

    clearButton->caption = "Clear";
    clearButton->borderWidthPx = 4.0;
    clearButton->captionPaddingPx = 6.0;
    SetRgb(clearButton->fillColor, 0.22f, 0.26f, 0.36f);
    SetRgb(clearButton->fillPressedColor, 0.92f, 0.56f, 0.18f);
    SetRgb(clearButton->borderColor, 0.68f, 0.76f, 0.92f);
    SetRgb(clearButton->captionColor, 0.98f, 0.98f, 1.0f);

    ApplyChildLayout();
    input->placeholder = placeholder;
    // An edit that leaves the field empty reaches the onTextChanged listeners first and the
    // onCleared listeners after them. The handlers capture a plain this, so they must not outlive
    // the box.
    input->on_change.push_back([this](const std::string& text) {
        FireTextCallbacks(onTextChanged, text);
        if (text.empty())
            FireCallbacks(onCleared);
    });
    input->on_submit.push_back([this](const std::string& text) { FireTextCallbacks(onSubmit, text); });
    if (input && clearButton)
        clearButton->onClick.push_back([this] { ClearField(); });
    return true;
}

void GLSearchBox::Deinit()
{
    // The pointers are cleared first because the children belong to the panel. ApplyChildLayout,
    // DrawInWindow and ClearField test them and do nothing with the missing child afterwards.
    input = nullptr;
    clearButton = nullptr;
    GLPanel::Deinit();
}

void GLSearchBox::ApplyChildLayout()
{
    if (input) {
        input->sx1 = 0.0;
        input->sy1 = 0.0;
        input->sx2 = static_cast<double>(0.83f);
        input->sy2 = 1.0;
    }
    if (clearButton) {
        clearButton->sx1 = static_cast<double>(0.85f);
        clearButton->sy1 = 0.0;
        clearButton->sx2 = 1.0;
        clearButton->sy2 = 1.0;
    }
}

// Copies the placeholder and the layout into the children before drawing, so a change to the
// public placeholder field shows at the next draw without a setter. Fractions altered from outside
// are overwritten here too.
void GLSearchBox::DrawInWindow(double offsetX, double offsetY)
{
    if (input)
        input->placeholder = placeholder;
    ApplyChildLayout();
    GLPanel::DrawInWindow(offsetX, offsetY);
}

void GLSearchBox::ClearField()
{
    if (!input)
        return;
    // Must be read before SetText, since the text is gone afterwards. Clearing an already empty
    // field thus skips the report below.
    const bool hadText = !input->text.empty();
    input->SetText(std::string(), true);
    // Focus goes back to the input, so the user can type a new search right after pressing the
    // button.
    input->focused = true;
    if (hadText)
        FireCallbacks(onCleared);
}
