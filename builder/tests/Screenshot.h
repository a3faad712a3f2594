// Screen captures for the GUI tests: a window as it is on the (virtual)
// screen, written as a PNG file, and pixel reads for colour checks.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct ScreenImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;  // 0x00RRGGBB, rows top to bottom

  std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
  int Count(std::uint32_t rgb) const;
};

// What the screen shows inside rect (screen coordinates).
ScreenImage CaptureScreen(const RECT& rect);
// The window with its frame.
ScreenImage CaptureWindow(HWND window);

// An uncompressed PNG (stored deflate blocks): no image library needed.
bool WritePng(const ScreenImage& image, const std::string& path);

// Path of a screenshot in the build folder's screenshots\ (name without
// extension); the folder is created when missing.
std::string ScreenshotPath(const std::string& name);

// Screenshot of a window, taken once its painting has settled, saved at
// ScreenshotPath(name); returns that path.
std::string SaveWindowScreenshot(HWND window, const std::string& name);

constexpr std::uint32_t Rgb(int r, int g, int b) {
  return (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
         static_cast<std::uint32_t>(b);
}
