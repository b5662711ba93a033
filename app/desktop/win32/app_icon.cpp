#include "app_icon.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace larkspan::win32 {

HICON create_app_icon(int size, AppIconLook look) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  header.bV5Height = -size;  // top-down rows
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;

  HDC screen = ::GetDC(nullptr);
  void* bits = nullptr;
  HBITMAP color =
      ::CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (color == nullptr || bits == nullptr) return nullptr;

  // A violet board with a lighter sheet and a dark clip at the top, on transparency.
  auto* pixels = static_cast<std::uint32_t*>(bits);
  const int board = size / 8;
  const int sheet = size / 4;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint32_t argb = 0;
      const bool in_board = x >= board && x < size - board && y >= board / 2 && y < size - board / 2;
      const bool in_sheet = x >= sheet && x < size - sheet && y >= sheet && y < size - sheet / 2;
      const bool in_clip = x >= size * 3 / 8 && x < size * 5 / 8 && y < sheet;
      if (in_board) argb = 0xFF6B4FBB;
      if (in_sheet) argb = 0xFFEDE7FA;
      if (in_clip) argb = 0xFF3A2A6E;
      if (look == AppIconLook::Paused && argb != 0) {
        // Grey of the same lightness, half transparent.
        const std::uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
        const std::uint32_t grey = (r * 30 + g * 59 + b * 11) / 100;
        argb = 0x80000000u | (grey << 16) | (grey << 8) | grey;
      }
      // The stroke from the bottom-left to the top-right corner, about a tenth of the size wide.
      if (look == AppIconLook::Paused && std::abs((x + y) - (size - 1)) <= std::max(1, size / 16)) {
        argb = 0xFF3A3A3A;
      }
      pixels[y * size + x] = argb;
    }
  }
  HBITMAP mask = ::CreateBitmap(size, size, 1, 1, nullptr);
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color;
  info.hbmMask = mask;
  HICON icon = ::CreateIconIndirect(&info);
  ::DeleteObject(color);
  if (mask != nullptr) ::DeleteObject(mask);
  return icon;
}

}  // namespace larkspan::win32
