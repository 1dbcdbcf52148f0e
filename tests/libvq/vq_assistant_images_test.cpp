#include "libvq/VqUiTestSupport.h"
#include "libvq/ui/AssistantImages.h"
#include "libvq/ui/EmojiFont.h"
#include "platform/EmojiFont.h"

// The assistant's icons, rendered from the library's own drawings, and the
// embedded emoji face.
namespace
{
TEST (AssistantImages, EachIsRenderedOnceAtItsSizeWithInkInsideATransparentFrame)
{
    struct Case
    {
        const char* name;
        const juce::Image& (*image)();
        int width, height;
    };
    const Case cases[] = { { "emblem", vq::AssistantImages::emblem, 868, 1200 },
                           { "arrow", vq::AssistantImages::arrow, 256, 256 },
                           { "circular arrow", vq::AssistantImages::circularArrow, 306, 256 },
                           { "waste bin", vq::AssistantImages::wasteBin, 512, 512 },
                           { "minus", vq::AssistantImages::minus, 256, 256 },
                           { "plus", vq::AssistantImages::plus, 256, 256 },
                           { "history", vq::AssistantImages::history, 306, 256 },
                           { "gear", vq::AssistantImages::gear, 256, 256 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& image = c.image();
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_EQ (&c.image(), &image); // the same image every time

        // Opaque white shapes that buttons tint, with transparent corners.
        const auto inked = vquitest::countPixels (image, [] (juce::Colour p) { return p.getAlpha() == 255; });
        EXPECT_GT (inked, c.width * c.height / 20);
        EXPECT_LT (inked, c.width * c.height * 3 / 4);
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (c.width - 1, c.height - 1).getAlpha(), 0);
        EXPECT_TRUE (vquitest::countPixels (image, [] (juce::Colour p) { return p.getAlpha() == 255 && p.getRed() < 250; }) == 0);
    }

    // The emblem's two rings: the centre of each is a hole, the meeting
    // point is the disc.
    const auto& emblem = vq::AssistantImages::emblem();
    EXPECT_EQ (emblem.getPixelAt (434, 310).getAlpha(), 0);
    EXPECT_EQ (emblem.getPixelAt (434, 890).getAlpha(), 0);
    EXPECT_EQ (emblem.getPixelAt (434, 600).getAlpha(), 255);
    EXPECT_EQ (emblem.getPixelAt (434, 70).getAlpha(), 255);

    // The title bar's icons: the plus crosses its ring's hole, the gear has
    // a hole in its hub and ink between its teeth only near the hub.
    EXPECT_EQ (vq::AssistantImages::plus().getPixelAt (128, 128).getAlpha(), 255);
    EXPECT_EQ (vq::AssistantImages::plus().getPixelAt (80, 80).getAlpha(), 0);
    EXPECT_EQ (vq::AssistantImages::gear().getPixelAt (128, 128).getAlpha(), 0);
    EXPECT_EQ (vq::AssistantImages::gear().getPixelAt (128, 76).getAlpha(), 255);
    EXPECT_EQ (vq::AssistantImages::gear().getPixelAt (229, 170).getAlpha(), 0);
}

TEST (EmojiFont, TheEmbeddedFaceIsThePlatformsEmojiFaceAndDrawsTheModelLinesEmoji)
{
    juce::SharedResourcePointer<vq::EmojiFont> emoji;
    ASSERT_NE (emoji->typeface, nullptr);
    EXPECT_EQ (emoji->typeface->getName(), juce::String (PlatformFonts::emojiTypefaceName));

    const auto font = emoji->withHeight (12.0f);
    EXPECT_FLOAT_EQ (font.getHeight(), 12.0f);

    for (const auto symbol : { 0x1F9E0, 0x1F3CB, 0x270D })
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, juce::String::charToString ((juce::juce_wchar) symbol), 0.0f, 0.0f);
        ASSERT_EQ (glyphs.getNumGlyphs(), 1) << std::hex << symbol;
        juce::Path outline;
        glyphs.createPath (outline);
        EXPECT_FALSE (outline.isEmpty()) << std::hex << symbol;
        EXPECT_GT (outline.getBounds().getWidth(), 4.0f) << std::hex << symbol;
    }
}
} // namespace
