#include "writers/image_writer.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "writers/video_writer.h"
#include "writers/whole_file.h"

namespace writers {
namespace {

constexpr std::uint32_t kBmpFileHeaderSize = 14, kBmpInfoHeaderSize = 40;
constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint8_t kPngRgb = 2, kPngBitDepth = 8;

void PutLe(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void PutBe(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The DIB as it stands, behind a file header.
std::vector<std::uint8_t> Bmp(int width, int height, std::span<const std::uint8_t> image) {
  std::vector<std::uint8_t> out;
  std::uint32_t offset = kBmpFileHeaderSize + kBmpInfoHeaderSize;
  out.push_back('B');
  out.push_back('M');
  PutLe(out, offset + static_cast<std::uint32_t>(image.size()), 4);
  PutLe(out, 0, 4);
  PutLe(out, offset, 4);
  PutLe(out, kBmpInfoHeaderSize, 4);
  PutLe(out, static_cast<std::uint32_t>(width), 4);
  PutLe(out, static_cast<std::uint32_t>(height), 4);
  PutLe(out, 1, 2);   // planes
  PutLe(out, 16, 2);  // bits per pixel: RGB555
  PutLe(out, 0, 4);   // BI_RGB
  PutLe(out, static_cast<std::uint32_t>(image.size()), 4);
  for (int i = 0; i < 4; ++i) PutLe(out, 0, 4);
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

void PngChunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
  PutBe(out, static_cast<std::uint32_t>(data.size()));
  std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutBe(out, static_cast<std::uint32_t>(crc));
}

std::uint8_t Expand5(unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); }

// 8-bit RGB rows, top-down, each behind filter byte 0, compressed with zlib.
bool Png(int width, int height, std::span<const std::uint8_t> image, std::vector<std::uint8_t>& out) {
  const int rows = std::abs(height);
  const std::size_t stride = DibStride(width);
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(rows) * (1 + 3 * static_cast<std::size_t>(width)));
  for (int y = 0; y < rows; ++y) {
    int from = height > 0 ? rows - 1 - y : y;
    const std::uint8_t* line = image.data() + stride * from;
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      unsigned pixel = line[2 * x] | line[2 * x + 1] << 8;
      raw.push_back(Expand5(pixel >> 10 & 31));
      raw.push_back(Expand5(pixel >> 5 & 31));
      raw.push_back(Expand5(pixel & 31));
    }
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_SPEED) != Z_OK) {
    return false;
  }
  packed.resize(packedSize);
  out.assign(kPngSignature, kPngSignature + sizeof kPngSignature);
  std::vector<std::uint8_t> header;
  PutBe(header, static_cast<std::uint32_t>(width));
  PutBe(header, static_cast<std::uint32_t>(rows));
  header.insert(header.end(), {kPngBitDepth, kPngRgb, 0, 0, 0});
  PngChunk(out, "IHDR", header);
  PngChunk(out, "IDAT", packed);
  PngChunk(out, "IEND", {});
  return true;
}

}  // namespace

ImageKind ImageKindOf(const std::string& path) {
  auto dot = path.rfind('.');
  if (dot == std::string::npos) return ImageKind::Unknown;
  std::string ext = path.substr(dot + 1);
  if (strcasecmp(ext.c_str(), "bmp") == 0) return ImageKind::Bmp;
  if (strcasecmp(ext.c_str(), "png") == 0) return ImageKind::Png;
  return ImageKind::Unknown;
}

host::Status WriteImage(const std::string& path, int width, int height, std::span<const std::uint8_t> dib) {
  if (width <= 0 || height == 0) return host::Error{"no image size"};
  std::size_t size = DibStride(width) * static_cast<std::size_t>(std::abs(height));
  if (dib.size() < size) {
    return host::Error{"a frame of " + std::to_string(dib.size()) + " bytes is shorter than its size"};
  }
  std::span<const std::uint8_t> image = dib.first(size);
  switch (ImageKindOf(path)) {
    case ImageKind::Bmp:
      return WriteWholeFile(path, Bmp(width, height, image));
    case ImageKind::Png: {
      std::vector<std::uint8_t> png;
      if (!Png(width, height, image, png)) return host::Error{"cannot compress the image"};
      return WriteWholeFile(path, png);
    }
    case ImageKind::Unknown:
      break;
  }
  return host::Error{path + ": the name ends in neither .bmp nor .png"};
}

}  // namespace writers
