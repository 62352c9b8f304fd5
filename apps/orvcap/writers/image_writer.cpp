/*
 * Turns one 16-bit DIB frame into a BMP or PNG file. WriteImage checks the size, cuts the frame to
 * the bytes its rows need and picks the encoding from the path: BMP bytes are assembled here, PNG
 * bytes come from an encoder module loaded on that branch alone. Either result is complete in
 * memory before WriteWholeFile gets it, so an encoding error returns before the path is touched.
 */
#include "writers/image_writer.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/dib_stride.h"
#include "win16/host/host_module.h"
#include "writers/png_module.h"
#include "writers/whole_file.h"

namespace writers {
namespace {

constexpr std::uint32_t kBmpFileHeaderSize = 14, kBmpInfoHeaderSize = 40;

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The DIB as it stands, behind a file header.
std::vector<std::uint8_t> Bmp(int width, int height, std::span<const std::uint8_t> image) {
  std::vector<std::uint8_t> out;
  out.reserve(kBmpFileHeaderSize + kBmpInfoHeaderSize + image.size());
  // The pixels follow both headers directly, at 14 + 40 = 54.
  std::uint32_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
  out.push_back('B');
  out.push_back('M');
  PutLe(out, offset + static_cast<std::uint32_t>(image.size()), 4);
  PutLe(out, 0, 4);
  PutLe(out, offset, 4);
  PutLe(out, kBmpInfoHeaderSize, 4);
  PutLe(out, static_cast<std::uint32_t>(width), 4);
  // The cast keeps the sign as two's complement: -2 is stored as FE FF FF FF, which still marks
  // the rows as top-down.
  PutLe(out, static_cast<std::uint32_t>(height), 4);
  PutLe(out, 1, 2);   // planes
  PutLe(out, 16, 2);  // bits per pixel: RGB555
  PutLe(out, 0, 4);   // BI_RGB
  PutLe(out, static_cast<std::uint32_t>(image.size()), 4);
  // Both resolutions and both colour counts stay zero; these 16 bytes complete the 40 of the info
  // header.
  for (int i = 0; i < 4; ++i) PutLe(out, 0, 4);
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

}  // namespace

ImageKind ImageKindOf(const std::string& path) {
  auto dot = path.rfind('.');
  // The whole path is searched, so "a.b/c" gives the extension "b/c", which is Unknown.
  if (dot == std::string::npos) return ImageKind::Unknown;
  std::string ext = path.substr(dot + 1);
  if (strcasecmp(ext.c_str(), "bmp") == 0) return ImageKind::Bmp;
  if (strcasecmp(ext.c_str(), "png") == 0) return ImageKind::Png;
  return ImageKind::Unknown;
}

host::Status WriteImage(const std::string& path, int width, int height, std::span<const std::uint8_t> dib) {
  if (width <= 0 || height == 0) return host::Error{"no image size"};
  std::size_t size = client::DibStride(width) * static_cast<std::size_t>(std::abs(height));
  if (dib.size() < size) {
    return host::Error{"a frame of " + std::to_string(dib.size()) + " bytes is shorter than its size"};
  }
  std::span<const std::uint8_t> image = dib.first(size);
  switch (ImageKindOf(path)) {
    case ImageKind::Bmp:
      return WriteWholeFile(path, Bmp(width, height, image));
    case ImageKind::Png: {
      std::string error;
      PngEncoder* encoder = win16::LoadHostModuleObject<PngEncoder>(error);
      if (encoder == nullptr) return host::Error{error};
      auto png = encoder->EncodePng(width, height, image);
      if (!png) return png.error();
      return WriteWholeFile(path, *png);
    }
    case ImageKind::Unknown:
      break;
  }
  return host::Error{path + ": the name ends in neither .bmp nor .png"};
}

}  // namespace writers
