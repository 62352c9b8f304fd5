/*
 * Encodes one RGB555 DIB frame as a PNG in memory through libpng. EncodePng checks the size, sets
 * up the buffers and registers the callbacks; EncodeRows then feeds the rows while Append collects
 * the output. An error during encoding goes through Failed, which keeps the message and jumps back
 * into EncodeRows, so that EncodePng frees libpng's structures on success and failure alike.
 */
#include "writers/png_encoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "client/dib_stride.h"

namespace writers {
namespace {

constexpr int kBitDepth = 8;
constexpr std::size_t kRgbBytes = 3;
constexpr std::size_t kMessageRoom = 256;

// The top three bits are repeated below the five, so that the full range is reached: 31 gives 248
// | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0.
std::uint8_t Expand5(unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); }

// One row of RGB555 pixels as 8-bit RGB.
void RowToRgb24(const std::uint8_t* line, int width, std::uint8_t* rgb) {
  for (int x = 0; x < width; ++x) {
    unsigned pixel = line[2 * x] | line[2 * x + 1] << 8;
    rgb[3 * x] = Expand5(pixel >> 10 & 31);
    rgb[3 * x + 1] = Expand5(pixel >> 5 & 31);
    rgb[3 * x + 2] = Expand5(pixel & 31);
  }
}

// What libpng's callbacks share: the file's bytes and why the encoder stopped.
struct Encoding {
  std::vector<std::uint8_t> bytes;
  char message[kMessageRoom] = {};
};

void Append(png_structp png, png_bytep data, png_size_t size) {
  auto* encoding = static_cast<Encoding*>(png_get_io_ptr(png));
  try {
    encoding->bytes.insert(encoding->bytes.end(), data, data + size);
  } catch (const std::bad_alloc&) {
    png_error(png, "out of memory");
  }
}

// Nothing to flush in memory, but a null callback would make libpng use its default, which takes
// the io pointer for a FILE.
void Flush(png_structp) {}

void Failed(png_structp png, png_const_charp message) {
  auto* encoding = static_cast<Encoding*>(png_get_error_ptr(png));
  // The array starts zeroed and its last byte is never copied into, so a longer message is cut to
  // 255 characters and stays terminated.
  std::strncpy(encoding->message, message, kMessageRoom - 1);
  // libpng does not allow its error callback to return.
  png_longjmp(png, 1);
}

void Warned(png_structp, png_const_charp) {}

// Encodes the rows into `encoding`, each converted into `row` first. libpng leaves by longjmp on
// an error, so nothing here has a destructor to run; false with the message in `encoding`.
bool EncodeRows(png_structp png, png_infop info, int width, int height, const std::uint8_t* image, std::uint8_t* row) {
  // Set before the first libpng call below, since each of them may jump here.
  if (setjmp(png_jmpbuf(png)) != 0) return false;
  const auto rows = static_cast<std::size_t>(std::abs(height));
  const std::size_t stride = client::DibStride(width);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(rows), kBitDepth,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::size_t y = 0; y < rows; ++y) {
    // PNG takes the top row first: of 3 bottom-up rows, y = 0 reads row 2.
    const std::size_t from = height > 0 ? rows - 1 - y : y;
    RowToRgb24(image + stride * from, width, row);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

host::Expected<std::vector<std::uint8_t>> EncodePng(int width, int height, std::span<const std::uint8_t> dib) {
  if (width <= 0 || height == 0) return host::Error{"no image size"};
  std::size_t size = client::DibStride(width) * static_cast<std::size_t>(std::abs(height));
  if (dib.size() < size) {
    return host::Error{"a frame of " + std::to_string(dib.size()) + " bytes is shorter than its size"};
  }
  Encoding encoding;
  // Allocated outside EncodeRows, so that a jump skips no destructor.
  std::vector<std::uint8_t> row(kRgbBytes * static_cast<std::size_t>(width));
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &encoding, Failed, Warned);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // One test covers both allocations, as info is null whenever png is.
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return host::Error{"cannot encode the PNG image: out of memory"};
  }
  png_set_write_fn(png, &encoding, Append, Flush);
  const bool encoded = EncodeRows(png, info, width, height, dib.data(), row.data());
  png_destroy_write_struct(&png, &info);
  if (!encoded) return host::Error{std::string("cannot encode the PNG image: ") + encoding.message};
  // A member is not moved implicitly on return, so without std::move the bytes would be copied.
  return std::move(encoding.bytes);
}

}  // namespace writers
