// GLButton: the toolkit's push button, a filled rectangle with a frame, an
// optional image, an optional bevel and a caption that sizes itself to the
// button. Mouse and keys become calls of six callback lists. Keeps no saved
// state. Relies on the widget base, the renderer, the text renderer and the
// image loader.
#pragma once

#include "widgets/GLChildWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class GLColor;
class GLWindow;

// SDL key codes the button reacts to.
constexpr int kKeySpace = 32;
constexpr int kKeyReturn = 13;
constexpr int kKeyKeypadEnter = 0x40000058;

class GLButton : public GLChildWindow {
public:
    using Callbacks = std::vector<std::function<void()>>;

    GLButton() = default;
    ~GLButton() override = default;

    // Colours, the caption "ButtonID = <id>" and the image at imagePath when set.
    bool Init() override;
    void Deinit() override;
    void Draw(double x1, double y1, double x2, double y2, double offsetX, double offsetY) override;
    void DrawInWindow(double offsetX, double offsetY) override;
    void EventMouseOver() override;
    void EventMouseOut() override;
    void EventMouseClick(int button, double x, double y) override;
    void EventMouseRelease(int button, double x, double y) override;
    void EventMouseDoubleClick(int button) override;
    // Space, Return and keypad Enter while focused (no Ctrl or Alt): onClick, then onRelease.
    bool OnKey(int key, bool shift, bool ctrl, bool alt) override;
    uint32_t StateFlags() const override { return 0; }

    // Loads the file as the button's image; on failure the button has none and
    // the error is logged.
    bool SetImage(const std::string& path);
    void ReleaseImage();

    // The caption's pixel size and lines for a rectangle, after the fit loop.
    struct CaptionLayout {
        int size { 8 };
        std::vector<std::string> lines;
        bool leftAligned { false };
    };
    CaptionLayout LayoutCaption(double x1, double y1, double x2, double y2) const;

    GLColor* borderColor { nullptr };
    GLColor* borderHoverColor { nullptr };
    GLColor* borderPressedColor { nullptr };
    GLColor* captionColor { nullptr };
    GLColor* fillColor { nullptr };
    GLColor* fillHoverColor { nullptr };
    GLColor* fillPressedColor { nullptr };
    GLColor* bevelLightColor { nullptr };
    GLColor* bevelDarkColor { nullptr };
    std::string caption;
    bool hasImage { false };
    bool imageVisible { false };
    bool imageLinearFilter { true };
    // 0 stretch, 1 contain, 2 cover.
    int32_t imageFit { 0 };
    uint32_t imageTexture { 0 };
    int32_t imageWidth { 0 };
    int32_t imageHeight { 0 };
    std::string imagePath;
    Callbacks onClick;
    Callbacks onSecondaryClick;
    Callbacks onRelease;
    Callbacks onDoubleClick;
    Callbacks onMouseOver;
    Callbacks onMouseOut;
    double borderWidthPx { 5.0 };
    double captionPaddingPx { 8.0 };
    // 0 or less: automatic.
    int32_t fontPx { 0 };
    bool scaleFontWithHeight { true };
    bool wrapCaption { false };
    int32_t maxLines { 0 };
    // 1 left-aligned, anything else centred.
    int32_t captionAlign { 0 };
    bool useHoverFill { false };
    bool bevel { false };
    // 1 sunken, 2 bar, 3 corner triangles, 4 double outline.
    int32_t bevelKind { 0 };
    double bevelInsetPx { 2.0 };
    double bevelLinePx { 2.0 };
    // The left button went down over the button and has not been released.
    bool pressed { false };

protected:
    void DrawBevel(double left, double top, double right, double bottom);
    void DrawCaption(double x1, double y1, double x2, double y2, double ox, double oy);
};

// Texture rectangle and drawn rectangle of an image fit (0 stretch, 1 contain,
// 2 cover) on a target; x1 < x2 and y1 > y2 are not required.
struct ImageFitResult {
    double x1 { 0 };
    double y1 { 0 };
    double x2 { 0 };
    double y2 { 0 };
    double u0 { 0 };
    double v0 { 0 };
    double u1 { 1 };
    double v1 { 1 };
};
ImageFitResult FitImage(int fit, double x1, double y1, double x2, double y2, int imageWidth, int imageHeight);

// Constructs a button with the id; not inserted anywhere, Init not run.
std::unique_ptr<GLButton> CreateGLButton(int64_t id);
// Builds a button under the id (replacing a same-id child), sets the parent,
// runs Init and returns it; the window owns it.
GLButton* AddChildButton(GLWindow* window, int64_t id);
// The tool windows' button look: a 4 px border in the theme's border colour,
// dark blue fills and the panel colour for the caption. Null does nothing.
void ApplyChildWindowTheme(GLButton* button);
