// A text field drawn into an offscreen framebuffer: a masked field shows one
// mask character per byte of its text, never the text itself. Needs a display
// (Xvfb) with a GL 4.6 context.
#include "core/RenderFixture.h"
#include "support/ToolkitTestEnv.h"

#include "widgets/GLTextInput.h"

#include <memory>
#include <string>
#include <vector>

using namespace ombrixtest;

namespace {

class TextInputDrawTest : public RenderTest {
protected:
    void SetUp() override
    {
        RenderTest::SetUp();
        UseCore();
        UseBundledFont();
        input = CreateGLTextInput(1);
        input->Init();
        input->focused = false;
    }
    void TearDown() override
    {
        input->Deinit();
        input.reset();
        RenderTest::TearDown();
    }

    // The framebuffer after drawing the field with this text.
    std::vector<uint8_t> Drawn(const std::string& text, bool masked)
    {
        m_gl->Clear(0.0f, 0.0f, 0.0f, 1.0f);
        input->masked = masked;
        input->SetText(text, false);
        input->Draw(-0.9, 0.2, 0.9, -0.2, 0.0, 0.0);
        return m_gl->Pixels();
    }

    ToolkitTestEnv env { kWidth, kHeight };
    std::unique_ptr<GLTextInput> input;
};

TEST_F(TextInputDrawTest, AMaskedFieldDrawsTheMaskCharacterInPlaceOfItsText)
{
    // Whole framebuffers are compared; a mismatch is not worth printing.
    const std::vector<uint8_t> masked = Drawn("hunter", true);
    EXPECT_TRUE(masked == Drawn("******", false));
    EXPECT_TRUE(masked != Drawn("hunter", false));
    input->mask_char = '#';
    EXPECT_TRUE(Drawn("hunter", true) == Drawn("######", false));
}

} // namespace
