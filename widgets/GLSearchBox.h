// GLSearchBox: a panel holding a single-line text input and a "Clear" button.
// Passes the input's changes and submissions on to its own listeners, tells
// them when the field became empty, and empties the field on Clear. Relies on
// the panel, the text input and the button.
#pragma once

#include "widgets/GLPanel.h"

#include <functional>
#include <string>
#include <vector>

class GLButton;
class GLTextInput;
class GLWindow;

class GLSearchBox : public GLPanel {
public:
    GLSearchBox() = default;
    ~GLSearchBox() override;

    bool Init() override;
    // Drops the child pointers before the panel frees the children.
    void Deinit() override;
    void DrawInWindow(double offsetX, double offsetY) override;

    // Empties the field (notifying), focuses the input and reports the clearing.
    void ClearField();

    std::string placeholder { "Search..." };
    std::vector<std::function<void(const std::string&)>> onTextChanged;
    std::vector<std::function<void(const std::string&)>> onSubmit;
    std::vector<std::function<void()>> onCleared;
    // Owned by the panel's children under the keys 0 and 1.
    GLTextInput* input { nullptr };
    GLButton* clearButton { nullptr };

private:
    void ApplyChildLayout();
};

// Builds a box under the id (replacing a same-id child of the window), sets
// the parent, runs Init and returns it; the window owns it.
GLSearchBox* AddChildSearchBox(GLWindow* window, int64_t id);
