#include "presets/BankArtwork.h"

#include "platform/BoundedJson.h"

#include <png.h>

#include <cstdio>   // jpeglib.h needs FILE
#include <csetjmp>
#include <jpeglib.h>

#include <cstring>
#include <vector>

namespace
{
// Bank artwork is a tile picture. The limits keep a damaged or hostile file
// from making the decoder allocate gigabytes: a few hundred bytes of PNG
// can claim a picture of 100,000 by 100,000 pixels, so the size a file
// declares is checked before anything is decoded.
constexpr juce::int64 maxArtworkFileBytes = 16 << 20;
constexpr juce::uint32 maxArtworkSide = 4096;

//==============================================================================
// Bank artwork is decoded here with libpng's and libjpeg's own error
// handling rather than through JUCE's image formats: built against the
// system's libraries, JUCE's PNG reader jumps into a stack frame that has
// already returned on the first damaged chunk, and its JPEG reader lets
// libjpeg carry on after a fatal error. Both crash on a damaged file, and a
// bank folder may hold anything.

juce::Image imageFromRgba (const juce::uint8* pixels, juce::uint32 width, juce::uint32 height, size_t channels)
{
    juce::Image image (juce::Image::ARGB, (int) width, (int) height, false);
    const juce::Image::BitmapData destination (image, juce::Image::BitmapData::writeOnly);

    for (juce::uint32 y = 0; y < height; ++y)
    {
        const auto* source = pixels + (size_t) y * width * channels;

        for (juce::uint32 x = 0; x < width; ++x, source += channels)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (destination.getPixelPointer ((int) x, (int) y));
            pixel->setARGB (channels == 4 ? source[3] : 0xff, source[0], source[1], source[2]);
            pixel->premultiply();
        }
    }

    return image;
}

bool sizeIsAcceptable (juce::uint32 width, juce::uint32 height)
{
    return width > 0 && height > 0 && width <= maxArtworkSide && height <= maxArtworkSide;
}

juce::Image decodePng (const juce::MemoryBlock& data)
{
    png_image image;
    memset (&image, 0, sizeof (image));
    image.version = PNG_IMAGE_VERSION;

    if (! png_image_begin_read_from_memory (&image, data.getData(), data.getSize()))
        return {};

    if (! sizeIsAcceptable (image.width, image.height))
    {
        png_image_free (&image);
        return {};
    }

    image.format = PNG_FORMAT_RGBA;
    std::vector<juce::uint8> pixels (PNG_IMAGE_SIZE (image));

    if (! png_image_finish_read (&image, nullptr, pixels.data(), 0, nullptr))
    {
        png_image_free (&image);
        return {};
    }

    return imageFromRgba (pixels.data(), image.width, image.height, 4);
}

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the setjmp of whichever step is running. Those
// steps keep no C++ objects of their own, so the jump skips no destructor.
struct JpegErrors
{
    jpeg_error_mgr manager;
    jmp_buf jump;
};

void jpegFatalError (j_common_ptr info)
{
    longjmp (reinterpret_cast<JpegErrors*> (info->err)->jump, 1);
}

void jpegMessage (j_common_ptr, int) {}
void jpegOutput (j_common_ptr) {}

bool jpegReadHeader (jpeg_decompress_struct& info, JpegErrors& errors, const juce::MemoryBlock& data)
{
    if (setjmp (errors.jump) != 0)
        return false;

    jpeg_mem_src (&info, static_cast<const unsigned char*> (data.getData()), (unsigned long) data.getSize());
    return jpeg_read_header (&info, TRUE) == JPEG_HEADER_OK;
}

bool jpegReadPixels (jpeg_decompress_struct& info, JpegErrors& errors, juce::uint8* pixels, size_t capacity)
{
    if (setjmp (errors.jump) != 0)
        return false;

    info.out_color_space = JCS_RGB;
    jpeg_start_decompress (&info);

    if (info.output_components != 3 || (size_t) info.output_width * info.output_height * 3 > capacity)
        return false;

    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = pixels + (size_t) info.output_scanline * info.output_width * 3;

        if (jpeg_read_scanlines (&info, &row, 1) != 1)
            return false;
    }

    jpeg_finish_decompress (&info);
    return true;
}

juce::Image decodeJpeg (const juce::MemoryBlock& data)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = jpegFatalError;
    errors.manager.emit_message = jpegMessage;
    errors.manager.output_message = jpegOutput;
    jpeg_create_decompress (&info);

    std::vector<juce::uint8> pixels;
    juce::uint32 width = 0, height = 0;
    bool ok = jpegReadHeader (info, errors, data) && sizeIsAcceptable (info.image_width, info.image_height);

    if (ok)
    {
        width = info.image_width;
        height = info.image_height;
        pixels.resize ((size_t) width * height * 3);
        ok = jpegReadPixels (info, errors, pixels.data(), pixels.size())
          && info.output_width == width && info.output_height == height;
    }

    jpeg_destroy_decompress (&info);
    return ok ? imageFromRgba (pixels.data(), width, height, 3) : juce::Image();
}

// The picture at `file`, or a null image when it is missing, a folder, too
// The picture at `file`, or a null image when it is missing, a folder, too
// large or damaged.
juce::Image loadPicture (const juce::File& file, bool isPng)
{
    juce::MemoryBlock data;

    if (! BoundedJson::readFile (file, maxArtworkFileBytes, data) || data.isEmpty())
        return {};

    return isPng ? decodePng (data) : decodeJpeg (data);
}
} // namespace

juce::Image BankArtwork::load (const juce::File& bankFolder)
{
    auto artwork = loadPicture (bankFolder.getChildFile ("artwork.png"), true);

    if (! artwork.isValid())
        artwork = loadPicture (bankFolder.getChildFile ("artwork.jpg"), false);

    return artwork;
}
