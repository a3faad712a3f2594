/*
 * Captures screen rectangles into arrays of 32-bit pixels and writes them as PNG files without a
 * compression library. WritePng turns the pixels into RGB rows, wraps them in stored deflate
 * blocks inside a zlib stream, and frames the signature and the IHDR, IDAT and IEND chunks, each
 * with a big-endian length and a CRC-32. SaveWindowScreenshot repaints a window, captures it until
 * two captures agree and writes the PNG into a screenshots folder beside the program.
 */
#include "Screenshot.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

#include "FileSystem.h"
#include "MbcsText.h"
#include "WideText.h"

namespace {

std::uint32_t Crc32(const unsigned char* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // A bitwise CRC-32 with the reflected polynomial. 0u - (crc & 1u) is all ones only when the
    // low bit is set, so the XOR applies only then.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutU32(std::string& out, std::uint32_t value) {
  // Most significant byte first, as PNG stores its integers.
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutU32(out, static_cast<std::uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length.
  std::string body = std::string(type, 4) + data;
  out += body;
  PutU32(out, Crc32(reinterpret_cast<const unsigned char*>(body.data()), body.size()));
}

// zlib stream of stored (uncompressed) deflate blocks.
std::string StoredZlib(const std::string& raw) {
  std::string out("\x78\x01", 2);
  std::size_t pos = 0;
  // A do-while, so an empty input still gets one final zero-length block. Each block holds at most
  // 65535 bytes: 70000 bytes give one non-final block of 65535 and then a final block of 4465.
  do {
    const std::size_t length = std::min<std::size_t>(65535, raw.size() - pos);
    const bool last = pos + length == raw.size();
    out += static_cast<char>(last ? 1 : 0);
    out += static_cast<char>(length & 0xFF);
    out += static_cast<char>(length >> 8);
    // NLEN, the one's complement of LEN, is stored little-endian like LEN.
    out += static_cast<char>(~length & 0xFF);
    out += static_cast<char>((~length >> 8) & 0xFF);
    out.append(raw, pos, length);
    pos += length;
  } while (pos < raw.size());
  // The Adler-32 of the uncompressed bytes ends the zlib stream, written big-endian.
  std::uint32_t a = 1, b = 0;
  for (unsigned char c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  PutU32(out, (b << 16) | a);
  return out;
}

}  // namespace

int ScreenImage::Count(std::uint32_t rgb) const {
  int count = 0;
  for (std::uint32_t pixel : Pixels) count += pixel == rgb;
  return count;
}

ScreenImage CaptureScreen(const RECT& rect) {
  ScreenImage image;
  image.Width = rect.right - rect.left;
  image.Height = rect.bottom - rect.top;
  // An empty or inverted rectangle gives an empty image and captures nothing.
  if (image.Width <= 0 || image.Height <= 0) return ScreenImage();
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = image.Width;
  info.bmiHeader.biHeight = -image.Height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, image.Width, image.Height, screen, rect.left, rect.top, SRCCOPY);
  // Makes sure the copy has finished before the DIB bits are read.
  GdiFlush();
  const auto* source = static_cast<const std::uint32_t*>(bits);
  image.Pixels.assign(source, source + static_cast<std::size_t>(image.Width) * image.Height);
  // The high byte of each pixel is cleared, so pixels of the same colour compare equal.
  for (std::uint32_t& pixel : image.Pixels) pixel &= 0xFFFFFF;
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return image;
}

ScreenImage CaptureWindow(HWND window) {
  RECT rect = {};
  GetWindowRect(window, &rect);
  return CaptureScreen(rect);
}

bool WritePng(const ScreenImage& image, const std::string& path) {
  std::string raw;
  // Each row is one filter byte plus 3 bytes per pixel.
  raw.reserve(static_cast<std::size_t>(image.Height) * (image.Width * 3 + 1));
  for (int y = 0; y < image.Height; ++y) {
    raw += '\0';  // no filter
    for (int x = 0; x < image.Width; ++x) {
      const std::uint32_t pixel = image.At(x, y);
      raw += static_cast<char>((pixel >> 16) & 0xFF);
      raw += static_cast<char>((pixel >> 8) & 0xFF);
      raw += static_cast<char>(pixel & 0xFF);
    }
  }
  std::string header;
  PutU32(header, static_cast<std::uint32_t>(image.Width));
  PutU32(header, static_cast<std::uint32_t>(image.Height));
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  std::string png("\x89PNG\r\n\x1a\n", 8);
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", StoredZlib(raw));
  PutChunk(png, "IEND", std::string());

  // The file is closed by unique_ptr. The result is false when the file cannot be opened or the
  // write is short.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(_wfopen(WidePath(path).c_str(), L"wb"), &std::fclose);
  return file && std::fwrite(png.data(), 1, png.size(), file.get()) == png.size();
}

std::string ScreenshotPath(const std::string& name) {
  // The test programs run from the build folder's builder\ directory.
  std::string folder = GetModulePath();
  folder.resize(mbcs::FindLastBackslash(folder));
  folder += "\\screenshots";
  CreateDirectoryW(WidePath(folder).c_str(), nullptr);
  return folder + "\\" + name + ".png";
}

std::string SaveWindowScreenshot(HWND window, const std::string& name) {
  const std::string path = ScreenshotPath(name);
  // Repaint everything, then take the picture once two captures agree, so
  // a half-painted window is never saved.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ScreenImage previous = CaptureWindow(window);
  // Up to 20 tries, 100 ms apart. If the window never settles, the last capture is saved anyway.
  for (int attempt = 0; attempt < 20; ++attempt) {
    Sleep(100);
    ScreenImage current = CaptureWindow(window);
    const bool settled = current.Pixels == previous.Pixels;
    previous = std::move(current);
    if (settled) break;
  }
  // The write result is not checked; the path is returned either way.
  WritePng(previous, path);
  return path;
}
