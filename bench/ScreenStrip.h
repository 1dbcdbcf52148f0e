#pragma once

#include <memory>

// One row of the X screen, read again and again through one connection of
// the benchmark's own, as another program sees the screen. Xlib stays in
// the .cpp, away from JUCE's names.
class ScreenStrip
{
public:
    ScreenStrip();
    ~ScreenStrip();

    bool isConnected() const;

    // How many pixels of the row (x, y) .. (x + width - 1, y) have exactly
    // this colour (0xRRGGBB); 0 when the row cannot be read.
    int countPixels (int x, int y, int width, unsigned int rgb) const;

    // Installs a quiet X error handler, as hosts do: without a window
    // manager JUCE asks for atoms that do not exist, and Xlib's default
    // handler would end the process.
    static void ignoreXErrors();

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
