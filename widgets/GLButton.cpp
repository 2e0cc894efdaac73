// The push button: callbacks from mouse and keys, fill, image, frame, bevel
// and the self-fitting caption.
#include "widgets/GLButton.h"

#include "core/Core.h"
#include "core/GLColor.h"
#include "core/Image.h"
#include "core/Rend.h"
#include "core/RendCoreAccess.h"
#include "core/TTF.h"
#include "core/Theme.h"
#include "core/UiZoom.h"
#include "widgets/GLRenderState.h"
#include "widgets/GLWindow.h"
#include "widgets/TextLines.h"
#include "widgets/WidgetDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

// Draws a push button and turns mouse and key events into callback lists. Events set the pressed
// and hover flags, and Draw reads them to choose fill and frame, then layers image, frame, bevel
// and caption on top. Draw also stores the normalised rectangle in x1 to y2, which the base class
// uses for hit tests. Init allocates the colours and Deinit frees them, so Init has to run before
// colours are changed through their pointers. The caption layout is recomputed at each draw from
// the current rectangle.
GLColor Lightened(const GLColor& color, float amount)
{
    return GLColor(std::min(color.r + amount, 1.0f), std::min(color.g + amount, 1.0f),
        std::min(color.b + amount, 1.0f), color.a);
}

// An outline inset by factor bands inside the inner rectangle, as four lines.
void InnerOutline(const GLColor* color, double iL, double iT, double iR, double iB, double lx, double ly,
    double factor, double line)
{
    // The clamps stop a deep inset from passing the opposite side of a tiny rectangle. The top is
    // the larger y, so moving inwards subtracts there and adds at the bottom.
    const double l = std::min(iR, iL + factor * lx);
    const double t = std::max(iB, iT - factor * ly);
    const double r = std::max(iL, iR - factor * lx);
    const double b = std::min(iT, iB + factor * ly);
    const double width = std::max(0.65 * line, 1.0);
    DrawColorLine(color, l, t, r, t, width);
    DrawColorLine(color, r, t, r, b, width);
    DrawColorLine(color, r, b, l, b, width);
    DrawColorLine(color, l, b, l, t, width);
}

} // namespace

// Replaces whatever caption was set before, so a custom caption belongs after this call. The id
// must already be set, because the default caption is built from it.
bool GLButton::Init()
{
    GLChildWindow::Init();
    borderColor = new GLColor(0.5f, 0.5f, 0.5f, 1.0f);
    borderHoverColor = new GLColor(*ThemeAccentColor());
    borderPressedColor = new GLColor(1.0f, 1.0f, 0.0f, 1.0f);
    captionColor = new GLColor(0.0f, 0.0f, 0.0f, 1.0f);
    fillColor = new GLColor(0.6f, 0.3f, 0.0f, 1.0f);
    fillHoverColor = new GLColor(0.68f, 0.38f, 0.02f, 1.0f);
    fillPressedColor = new GLColor(0.8f, 0.8f, 0.0f, 1.0f);
    bevelLightColor = new GLColor(1.0f, 1.0f, 1.0f, 1.0f);
    bevelDarkColor = new GLColor(0.0f, 0.0f, 0.0f, 1.0f);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "ButtonID = %ld", static_cast<long>(id));
    caption = buffer;
    if (!imagePath.empty()) {
        // SetImage takes a reference and its first step, ReleaseImage, clears imagePath. Passing
        // the member itself would empty the path before it is loaded, hence the copy.
        const std::string path = imagePath;
        SetImage(path);
    }
    return true;
}

// The destructor is defaulted, so the colours are freed here and nowhere else in the class. A
// colour added in Init also needs an entry in this list. The loop goes through pointers to the
// members so that each one ends up null, which makes a second call harmless.
void GLButton::Deinit()
{
    ReleaseImage();
    GLChildWindow::Deinit();
    for (GLColor** color : { &borderColor, &borderHoverColor, &borderPressedColor, &captionColor, &fillColor,
             &fillHoverColor, &fillPressedColor, &bevelLightColor, &bevelDarkColor }) {
        delete *color;
        *color = nullptr;
    }
}

// The old image goes first, so a failed load leaves the button without an image and with an empty
// imagePath. The filter flag is read only while the texture is created; changing it later takes a
// new SetImage call to show.
bool GLButton::SetImage(const std::string& path)
{
    ReleaseImage();
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    std::string error;
    bool ok = LoadImageRGBA(path, pixels, width, height, error);
    if (ok) {
        Rend* rend = CoreRenderer();
        // Without a renderer the texture stays 0 although the load still counts as successful;
        // Draw tests the texture separately for that reason.
        imageTexture = rend ? rend->CreateTextureRGBA(pixels.data(), width, height, imageLinearFilter) : 0;
        imageWidth = width;
        imageHeight = height;
        imagePath = path;
    } else {
        Core::Printf("<Error> GLButton::SetImage() - Could not load image '%s' (%s)\n", path.c_str(), error.c_str());
    }
    hasImage = ok;
    imageVisible = ok;
    return ok;
}

void GLButton::ReleaseImage()
{
    // The handle is set to 0 even when the renderer is already gone, so it is not used again
    // afterwards. Zero means that there is no texture.
    if (imageTexture != 0) {
        if (Rend* rend = CoreRenderer())
            rend->DeleteTexture(imageTexture);
        imageTexture = 0;
    }
    hasImage = false;
    imageVisible = false;
    imageWidth = 0;
    imageHeight = 0;
    imagePath.clear();
}

void GLButton::EventMouseOver()
{
    // The callbacks run before the flag changes, so they still see the previous hover state.
    FireCallbacks(onMouseOver);
    hover = true;
}

void GLButton::EventMouseOut()
{
    Core::Printf("GLButton::EventMouseOut(), ChildWindowID = %ld\n", static_cast<long>(id));
    FireCallbacks(onMouseOut);
    // Leaving the button ends the pressed look without firing onRelease.
    pressed = false;
    hover = false;
}

void GLButton::EventMouseClick(int button, double x, double y)
{
    Core::Printf("GLButton::EventMouseClick(), ChildWindowID = %ld\n", static_cast<long>(id));
    // The base call handles focus, window raising and double-click timing. It runs first, so on
    // the second press of a double click onDoubleClick fires before onClick.
    GLChildWindow::EventMouseClick(button, x, y);
    if (button == 0) {
        FireCallbacks(onClick);
        // Set after the callbacks, so an onClick handler still reads the old value of pressed.
        pressed = true;
    } else if (button == 2) {
        FireCallbacks(onSecondaryClick);
    }
}

// Does not look at pressed: a left release delivered here fires onRelease even if the pointer left
// the button in between.
void GLButton::EventMouseRelease(int button, double, double)
{
    Core::Printf("GLButton::EventMouseRelease(), ChildWindowID = %ld\n", static_cast<long>(id));
    if (button == 0) {
        FireCallbacks(onRelease);
        pressed = false;
    }
}

// Reached from the base class's click handler for whichever button was pressed twice, not just the
// left one.
void GLButton::EventMouseDoubleClick(int)
{
    Core::Printf("GLButton::EventMouseDoubleClick(), ChildWindowID = %ld\n", static_cast<long>(id));
    FireCallbacks(onDoubleClick);
}

// A key press stands for a whole click, so both lists fire at once and pressed is not touched.
// Returning false leaves the key unhandled. Shift is ignored, so Shift+Space also triggers the
// button.
bool GLButton::OnKey(int key, bool, bool ctrl, bool alt)
{
    if (!active || !visible || !focused || ctrl || alt)
        return false;
    if (key != kKeySpace && key != kKeyReturn && key != kKeyKeypadEnter)
        return false;
    FireCallbacks(onClick);
    FireCallbacks(onRelease);
    return true;
}

ImageFitResult FitImage(int fit, double x1, double y1, double x2, double y2, int imageWidth, int imageHeight)
{
    // Starts as a plain stretch: the full target and the full texture. Contain then changes only
    // the rectangle and cover only the texture coordinates.
    ImageFitResult out { x1, y1, x2, y2, 0, 0, 1, 1 };
    // The tiny minimum keeps the ratios finite when the target has no width or height.
    const double rw = std::max(std::fabs(x2 - x1), 1e-9);
    const double rh = std::max(std::fabs(y1 - y2), 1e-9);
    const double ra = rw / rh;
    const double ia = imageHeight <= 0 ? 1.0 : double(imageWidth) / imageHeight;
    if (fit == 1) {
        const double cx = (x1 + x2) / 2;
        const double cy = (y1 + y2) / 2;
        if (ra > ia) {
            // For a target 4 wide and 2 high and a square image, ra is 2 and ia is 1, so half is 1
            // and the image is 2 wide around the centre. The sign keeps a mirrored target
            // mirrored.
            const double half = ia * rh / 2 * (x2 >= x1 ? 1 : -1);
            out.x1 = cx - half;
            out.x2 = cx + half;
        } else {
            const double half = rw / ia / 2 * (y1 >= y2 ? 1 : -1);
            out.y1 = cy + half;
            out.y2 = cy - half;
        }
    } else if (fit == 2) {
        if (ra > ia) {
            // With the same 4 by 2 target and square image, c is 0.25, so v runs from 0.25 to 0.75
            // and the top and bottom quarters are cropped.
            const double c = (1 - ia / ra) / 2;
            out.v0 = c;
            out.v1 = 1 - c;
        } else {
            const double c = (1 - ra / ia) / 2;
            out.u0 = c;
            out.u1 = 1 - c;
        }
    }
    return out;
}

void GLButton::Draw(double rx1, double ry1, double rx2, double ry2, double ox, double oy)
{
    if (!visible)
        return;
    // Stored with x1 <= x2 and y1 >= y2 whatever corner order the caller used, since the hit test
    // relies on that order. An invisible button returns earlier and keeps its last rectangle.
    x1 = std::min(rx1, rx2) + ox;
    y1 = std::max(ry1, ry2) + oy;
    x2 = std::max(rx1, rx2) + ox;
    y2 = std::min(ry1, ry2) + oy;

    const GLColor* fill = fillColor;
    // Lives outside the branches because fill may point to it until the rectangle is drawn.
    GLColor lightened;
    if (pressed) {
        fill = fillPressedColor;
    } else if ((hover || focused) && fillColor) {
        // Without useHoverFill, hover and keyboard focus both lighten the normal fill by 0.08.
        // With it, only hover switches to the hover colour, and focus alone leaves the fill
        // unchanged.
        if (!useHoverFill) {
            lightened = Lightened(*fillColor, 0.08f);
            fill = &lightened;
        } else if (hover) {
            fill = fillHoverColor;
        }
    }
    FillColorRect(fill, x1, y1, x2, y2);

    // These keep the caller's corner order, so swapped corners mirror the image; x1 to y2 above
    // have lost that.
    const double tx1 = rx1 + ox;
    const double ty1 = ry1 + oy;
    const double tx2 = rx2 + ox;
    const double ty2 = ry2 + oy;
    Rend* rend = CoreRenderer();
    if (hasImage && imageVisible && imageTexture != 0 && rend) {
        const ImageFitResult f = FitImage(imageFit, tx1, ty1, tx2, ty2, imageWidth, imageHeight);
        const GLColor white(1.0f, 1.0f, 1.0f, 1.0f);
        if (rend->BeginModernBatch()) {
            rend->DrawTexturedRect(imageTexture, &white, float(f.x1), float(f.y1), float(f.x2), float(f.y2),
                float(f.u0), float(f.v0), float(f.u1), float(f.v1));
            rend->EndModernBatch();
        }
    }

    // Frame, bevel and caption are clipped to the button, so the outer half of a thick border line
    // is cut off. Each path from here has to reach EndClip.
    ClipToRect(tx1, ty1, tx2, ty2);
    const GLColor* frame = pressed ? borderPressedColor : hover ? borderHoverColor : borderColor;
    DrawColorLine(frame, tx1, ty1, tx2, ty1, borderWidthPx);
    DrawColorLine(frame, tx2, ty1, tx2, ty2, borderWidthPx);
    DrawColorLine(frame, tx2, ty2, tx1, ty2, borderWidthPx);
    DrawColorLine(frame, tx1, ty2, tx1, ty1, borderWidthPx);

    if (bevel) {
        // The bevel is flat colour and is drawn with texturing off; the previous state is put back
        // only if it was on.
        const bool texturing = IsGLSwitchOn(GLSwitch::Texture2D);
        if (texturing)
            SetGLSwitch(GLSwitch::Texture2D, false);
        DrawBevel(x1, y1, x2, y2);
        if (texturing)
            SetGLSwitch(GLSwitch::Texture2D, true);
    }
    if (WidgetText()) {
        // The glyphs need texturing and blending. Only switches that were off are turned on and
        // then off again, so the caller's state survives.
        const bool texturing = IsGLSwitchOn(GLSwitch::Texture2D);
        const bool blend = IsGLSwitchOn(GLSwitch::Blend);
        if (!texturing)
            SetGLSwitch(GLSwitch::Texture2D, true);
        if (!blend)
            SetGLSwitch(GLSwitch::Blend, true);
        DrawCaption(rx1, ry1, rx2, ry2, ox, oy);
        if (!texturing)
            SetGLSwitch(GLSwitch::Texture2D, false);
        if (!blend)
            SetGLSwitch(GLSwitch::Blend, false);
    }
    EndClip();
}

void GLButton::DrawBevel(double left, double top, double right, double bottom)
{
    const ScreenPixels screen = CurrentScreenPixels();
    const double shortSide = std::min(std::fabs(top - bottom) * screen.height / 2, std::fabs(right - left) * screen.width / 2);
    // Below 44 pixels on the short side the line is held to 2 pixels and the decoration of the
    // bevel kinds is left out, leaving just the four edge strips.
    const bool small = shortSide < 44;
    const double inset = std::max(bevelInsetPx, 0.5);
    double line = small ? std::min(bevelLinePx, 2.0) : bevelLinePx;
    line = std::max(line, 1.0);
    const double iL = left + screen.X(inset);
    const double iR = right - screen.X(inset);
    const double iT = top - screen.Y(inset);
    const double iB = bottom + screen.Y(inset);
    const double lx = screen.X(line);
    const double ly = screen.Y(line);
    const GLColor* light = bevelLightColor;
    const GLColor* dark = bevelDarkColor;
    // Light at the top and left reads as raised; kind 1 swaps the two colours to look sunken.
    const GLColor* a = bevelKind == 1 ? dark : light;
    const GLColor* b = bevelKind == 1 ? light : dark;
    FillColorRect(a, iL, iT, iR, iT - ly);
    FillColorRect(a, iL, iT, iL + lx, iB);
    // The bottom and right strips are drawn last, so they cover the corners they share with the
    // left and top strips.
    FillColorRect(b, iL, iB + ly, iR, iB);
    FillColorRect(b, iR - lx, iT, iR, iB);
    if (small)
        return;
    switch (bevelKind) {
    case 1:
        InnerOutline(light, iL, iT, iR, iB, lx, ly, 2.0, line);
        break;
    case 2: {
        const double cy = (iT + iB) / 2;
        FillColorRect(dark, iL + lx, cy, iR - lx, std::max(cy - 2 * ly, iB));
        InnerOutline(light, iL, iT, iR, iB, lx, ly, 2.2, line);
        break;
    }
    case 3: {
        // Caps the triangle legs on narrow buttons: with a 2 pixel line and 40 pixels of inner
        // width the leg is min(10, 8.8) = 8.8 pixels.
        const double ta = std::min(5 * lx, 0.22 * (iR - iL));
        const double tb = std::min(5 * ly, 0.36 * (iT - iB));
        FillNdcTriangles(light, { iL + lx, iT - ly, iL + lx + ta, iT - ly, iL + lx, iT - ly - tb });
        FillNdcTriangles(dark, { iR - lx, iB + ly, iR - lx - ta, iB + ly, iR - lx, iB + ly + tb });
        break;
    }
    case 4:
        InnerOutline(dark, iL, iT, iR, iB, lx, ly, 2.0, line);
        InnerOutline(light, iL, iT, iR, iB, lx, ly, 3.3, line);
        break;
    default:
        break;
    }
}

// Chooses a starting size from the height, breaks the caption into lines at that size, drops
// surplus lines, then shrinks until the rest fits. Lines are not wrapped again after shrinking.
// Only the rectangle's size matters, so callers pass it without the drawing offset.
GLButton::CaptionLayout GLButton::LayoutCaption(double rx1, double ry1, double rx2, double ry2) const
{
    CaptionLayout layout;
    TTF* ttf = WidgetText();
    const ScreenPixels screen = CurrentScreenPixels();
    const double heightPx = std::fabs(ry1 - ry2) * screen.height / 2;
    double size = 0;
    // With fontPx 16, a renderer font of 20 and a height of 48 the factor is 48 / 24 = 2, giving
    // 32. The factor stays between 0.5 and 4.
    if (fontPx > 0 && scaleFontWithHeight)
        size = RoundHalfAway(fontPx * std::clamp(heightPx / std::max(1.2 * RendererFontSize(), 1.0), 0.5, 4.0));
    else if (fontPx > 0)
        size = fontPx;
    else
        size = std::floor((wrapCaption ? 0.38 : caption.size() > 10 ? 0.48 : 0.56) * heightPx);
    // One pixel is 2 / screen.width in these coordinates, so each side moves in by half of
    // captionPaddingPx.
    const double left = std::min(rx1, rx2) + captionPaddingPx / screen.width;
    const double right = std::max(rx1, rx2) - captionPaddingPx / screen.width;
    const double availPx = std::max(std::fabs(right - left) * screen.width / 2, 1.0);
    layout.size = ScaleUiPixels(size, 8, 256);
    const auto cellW = [&](int s) { return ttf ? double(ttf->GetCellWidth(s)) : 0.0; };
    const auto cellH = [&](int s) { return ttf ? double(ttf->GetCellHeight(s)) : 0.0; };

    if (wrapCaption) {
        const double cw = cellW(layout.size);
        // With 200 pixels and cells of 9 this gives 22 columns. The cap of 1e9 keeps the
        // conversion to int in range, and 4 columns are the minimum.
        layout.lines = WrapLines(caption, std::max(4, cw > 0 ? int(std::min(availPx / cw, 1e9)) : 4));
    } else {
        layout.lines = SplitLines(caption);
    }
    // A size the text renderer cannot serve has cells of 0 and limits nothing.
    size_t limit = SIZE_MAX;
    const double ch = cellH(layout.size);
    if (maxLines > 0)
        limit = size_t(maxLines);
    else if (ch > 0)
        limit = size_t(std::max(1.0, std::trunc(std::max(heightPx, 1.0) / (1.15 * ch))));
    if (layout.lines.size() > limit)
        layout.lines.resize(limit);
    size_t longest = 1;
    for (const std::string& line : layout.lines)
        longest = std::max(longest, line.size());
    const double lineCount = double(std::max<size_t>(layout.lines.size(), 1));
    // With 200 pixels the usable width is 184: 20 characters at a cell width of 10 need 200, at 9
    // they need 180 and fit. Size 8 ends the loop even if the text is still too big.
    while (layout.size > 8) {
        if (0.92 * availPx >= cellW(layout.size) * double(longest)
            && 0.9 * heightPx >= lineCount * cellH(layout.size) * 1.15)
            break;
        --layout.size;
    }
    layout.leftAligned = captionAlign == 1 || longest > 16;
    return layout;
}

void GLButton::DrawCaption(double rx1, double ry1, double rx2, double ry2, double ox, double oy)
{
    TTF* ttf = WidgetText();
    if (!ttf || caption.empty())
        return;
    const CaptionLayout layout = LayoutCaption(rx1, ry1, rx2, ry2);
    const ScreenPixels screen = CurrentScreenPixels();
    // The line pitch is 1.15 cell heights, the same factor LayoutCaption uses to test the fit; the
    // two must change together.
    const double step = 2.0 / screen.height * 1.15 * ttf->GetCellHeight(layout.size);
    const double cy = (ry1 + ry2) / 2 + oy;
    const double n = double(layout.lines.size());
    const double left = std::min(rx1, rx2) + captionPaddingPx / screen.width;
    for (size_t i = 0; i < layout.lines.size(); ++i) {
        // Spreads the lines evenly around the centre: three lines sit at +1, 0 and -1 steps, two
        // at +0.5 and -0.5. Larger y is higher, so the first line comes out on top.
        const float y = float(cy + ((n - 1) / 2 - double(i)) * step);
        if (layout.leftAligned)
            ttf->DrawText(layout.lines[i], layout.size, captionColor, float(left + ox), y);
        else
            ttf->DrawTextColored(layout.lines[i], layout.size, captionColor, float((rx1 + rx2) / 2 + ox), y);
    }
}

void GLButton::DrawInWindow(double ox, double oy)
{
    double l, t, r, b;
    if (visible && FractionRectInWindow(*this, l, t, r, b))
        Draw(l, t, r, b, ox, oy);
}

std::unique_ptr<GLButton> CreateGLButton(int64_t id)
{
    auto button = std::make_unique<GLButton>();
    // Set before Init runs, because the default caption and the debug label are both made from the
    // id.
    button->id = id;
    return button;
}

GLButton* AddChildButton(GLWindow* window, int64_t id)
{
    if (!window)
        return nullptr;
    // The unchecked cast relies on AddChild handing back the button that was just passed in.
    return static_cast<GLButton*>(window->AddChild(id, CreateGLButton(id)));
}

void ApplyChildWindowTheme(GLButton* button)
{
    if (!button)
        return;
    button->borderWidthPx = 4.0;
    // Writes into the existing colours, so before Init, when the pointers are null, only the
    // border width takes effect. The hover colours and the pressed border keep their values.
    const auto copy = [](GLColor* target, float r, float g, float b, float a) {
        if (target)
            target->Set(r, g, b, a);
    };
    copy(button->fillColor, 0.15f, 0.23f, 0.36f, 1.0f);
    copy(button->fillPressedColor, 0.26f, 0.40f, 0.60f, 1.0f);
    const GLColor* border = ThemeBorderColor();
    copy(button->borderColor, border->r, border->g, border->b, border->a);
    const GLColor* panel = ThemePanelColor();
    copy(button->captionColor, panel->r, panel->g, panel->b, panel->a);
}
