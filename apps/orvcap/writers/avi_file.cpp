#include "writers/avi_file.h"

extern "C" {
#include <libavformat/version.h>  // the software tag only: no library of FFmpeg is linked
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "client/dib_stride.h"
#include "writers/file_room.h"

namespace writers {
namespace {

constexpr std::int64_t kRiffLimit = std::int64_t{1} << 30;  // past it, the file needs the OpenDML extension
constexpr int kMostFramesASecond = 1000;                    // a higher rate is counted on another time base
constexpr std::int64_t kMostPeriodsSkipped = 60000;
constexpr std::uint32_t kChunkHeader = 8;
constexpr std::size_t kTagBytes = 4;          // a chunk's FOURCC
constexpr std::int64_t kRiffStart = 8;        // where the RIFF's data starts
constexpr std::size_t kIndexEntryBytes = 16;  // chunk id, flags, offset and size
constexpr std::uint32_t kBitmapHeaderSize = 40;
constexpr std::uint32_t kHasIndex = 0x10, kIsInterleaved = 0x100, kTrustChunkType = 0x800;
constexpr std::uint32_t kKeyFrame = 0x10;
constexpr std::uint32_t kSuggestedBuffer = 1 << 20;
constexpr std::uint16_t kBitsPerPixel = 16;
// Room kept in the header for the extended index the file would need past the RIFF limit: a
// master index of 256 entries of 16 bytes and the OpenDML header's 248 bytes, as JUNK.
constexpr int kMasterIndexEntries = 256;
constexpr std::uint32_t kMasterIndexEntryBytes = 16;
constexpr std::uint32_t kExtendedHeaderBytes = 248;
constexpr std::uint32_t kTagPadding = 1016;  // JUNK left after the INFO list for tags edited later
constexpr const char* kSoftware = LIBAVFORMAT_IDENT;
constexpr const char* kVideoChunk = "00dc";

// The bytes of the file's header, each chunk's size filled in when it ends.
class Bytes {
 public:
  std::vector<std::uint8_t> data;
  void U8(std::uint8_t v) { data.push_back(v); }
  void U16(std::uint16_t v) {
    U8(static_cast<std::uint8_t>(v));
    U8(static_cast<std::uint8_t>(v >> 8));
  }
  void U32(std::uint32_t v) {
    U16(static_cast<std::uint16_t>(v));
    U16(static_cast<std::uint16_t>(v >> 16));
  }
  void Zeros(std::size_t n) { data.insert(data.end(), n, 0); }
  void Tag(const char* fourcc) { data.insert(data.end(), fourcc, fourcc + 4); }
  // Starts a chunk: its id and room for its size; where its data starts.
  std::size_t Start(const char* fourcc) {
    Tag(fourcc);
    U32(0);
    return data.size();
  }
  // Ends the chunk whose data started at `start`, padded to an even size.
  void End(std::size_t start) {
    const auto size = static_cast<std::uint32_t>(data.size() - start);
    if (size & 1) U8(0);
    std::memcpy(data.data() + start - 4, &size, sizeof size);  // the host is little-endian, as RIFF
  }
  std::size_t Size() const { return data.size(); }
};

std::uint8_t ByteOf(std::uint32_t v, int i) { return static_cast<std::uint8_t>(v >> (8 * i)); }

std::string Shown(const std::string& path) { return path == kStandardOutput ? "standard output" : path; }

}  // namespace

bool AviFile::Holds(const VideoFormat& format, const FrameBudget& budget) {
  const FramePeriod period = FramePeriodOf(format);
  if (format.width <= 0 || format.height == 0 ||
      static_cast<std::int64_t>(period.den) > std::int64_t{kMostFramesASecond} * period.num) {
    return false;
  }
  // The header is under 8 KiB; every period is a chunk, every frame its bytes.
  constexpr std::uint64_t kHeaderRoom = 8192;
  const std::uint64_t frameBytes =
      client::DibStride(format.width) * static_cast<std::uint64_t>(std::abs(format.height));
  const std::uint64_t most = kHeaderRoom + budget.periods * kChunkHeader + budget.frames * frameBytes;
  return budget.frames <= budget.periods && most <= static_cast<std::uint64_t>(kRiffLimit);
}

AviFile::AviFile(const std::string& path, const VideoFormat& format) : path_(path), format_(format), times_(format) {}

AviFile::~AviFile() {
  if (!done_) Discard();
}

host::Expected<std::unique_ptr<AviFile>> AviFile::Open(const std::string& path, const VideoFormat& format) {
  if (format.width <= 0 || format.height == 0 || format.rate.num <= 0 || format.rate.den <= 0) {
    return host::Error{"no frame size or rate to write"};
  }
  std::unique_ptr<AviFile> avi(new AviFile(path, format));
  auto file = path == kStandardOutput ? OutputFile::OfStandardOutput() : OutputFile::Create(path);
  if (!file) return file.error();
  avi->file_ = std::move(*file);
  if (!avi->file_->Seekable()) {
    return host::Error{"cannot write " + Shown(path) + ": avi must seek back in its file, which a stream cannot; " +
                       "give --format " + kStreamContainers};
  }
  const std::size_t rowBytes = static_cast<std::size_t>(format.width) * 2;
  if (format.height < 0 && rowBytes != client::DibStride(format.width)) {
    avi->rows_.assign(client::DibStride(format.width) * static_cast<std::size_t>(-format.height), 0);
  }
  constexpr std::size_t kIndexBlock = 16384;
  avi->index_.reserve(kIndexBlock);
  if (host::Status header = avi->WriteHeader(); !header) {
    return host::Error{"cannot write " + Shown(path) + ": " + header.error().Message()};
  }
  if (host::Status reserved = avi->file_->Reserve(avi->file_->Position() + TrailerRoom(0)); !reserved) {
    return host::Error{"cannot write " + Shown(path) + ": " + reserved.error().Message()};
  }
  return avi;
}

host::Status AviFile::WriteHeader() {
  const FramePeriod period = FramePeriodOf(format_);
  const auto width = static_cast<std::uint32_t>(format_.width);
  const auto height = static_cast<std::uint32_t>(std::abs(format_.height));
  Bytes b;
  const std::size_t riff = b.Start("RIFF");
  b.Tag("AVI ");
  const std::size_t hdrl = b.Start("LIST");
  b.Tag("hdrl");
  const std::size_t avih = b.Start("avih");
  b.U32(static_cast<std::uint32_t>(std::int64_t{1'000'000} * period.num / period.den));  // microseconds a frame
  b.U32(0);                                                                              // bytes a second
  b.U32(0);                                                                              // padding granularity
  b.U32(kTrustChunkType | kHasIndex | kIsInterleaved);
  b.U32(0);  // frames, filled in at the end
  b.U32(0);  // initial frames
  b.U32(1);  // streams
  b.U32(kSuggestedBuffer);
  b.U32(width);
  b.U32(height);
  b.Zeros(16);
  b.End(avih);
  const std::size_t strl = b.Start("LIST");
  b.Tag("strl");
  const std::size_t strh = b.Start("strh");
  b.Tag("vids");
  b.U32(0);                                       // handler: BI_RGB
  b.U32(0);                                       // flags
  b.U16(0);                                       // priority
  b.U16(0);                                       // language
  b.U32(0);                                       // initial frames
  b.U32(static_cast<std::uint32_t>(period.num));  // scale
  b.U32(static_cast<std::uint32_t>(period.den));  // rate
  b.U32(0);                                       // start
  b.U32(0);                                       // length, filled in at the end
  b.U32(kSuggestedBuffer);                        // the largest chunk, filled in at the end
  b.U32(0xFFFFFFFF);                              // quality: the default
  b.U32(0);                                       // sample size: chunks of any size
  b.U16(0);                                       // the frame's rectangle
  b.U16(0);
  b.U16(static_cast<std::uint16_t>(width));
  b.U16(static_cast<std::uint16_t>(height));
  b.End(strh);
  const std::size_t strf = b.Start("strf");
  b.U32(kBitmapHeaderSize);
  b.U32(width);
  b.U32(format_.height > 0 ? height : static_cast<std::uint32_t>(-static_cast<std::int64_t>(height)));
  b.U16(1);  // planes
  b.U16(kBitsPerPixel);
  b.U32(0);  // BI_RGB
  b.U32(static_cast<std::uint32_t>((static_cast<std::uint64_t>(width) * height * kBitsPerPixel + 7) / 8));
  b.Zeros(16);
  b.End(strf);
  const std::size_t master = b.Start("JUNK");
  b.U16(4);  // longs an entry
  b.U8(0);   // an index of frames
  b.U8(0);   // an index of indexes
  b.U32(0);  // entries in use
  b.Tag(kVideoChunk);
  b.Zeros(12 + kMasterIndexEntries * kMasterIndexEntryBytes);
  b.End(master);
  b.End(strl);
  const std::size_t odml = b.Start("JUNK");
  b.Tag("odml");
  b.Tag("dmlh");
  b.U32(kExtendedHeaderBytes);
  b.Zeros(kExtendedHeaderBytes);
  b.End(odml);
  b.End(hdrl);
  const std::size_t info = b.Start("LIST");
  b.Tag("INFO");
  const std::size_t isft = b.Start("ISFT");
  const std::size_t software = std::strlen(kSoftware) + 1;
  b.data.insert(b.data.end(), kSoftware, kSoftware + software);
  b.End(isft);
  b.End(info);
  const std::size_t junk = b.Start("JUNK");
  b.Zeros(kTagPadding);
  b.End(junk);
  b.Start("LIST");
  moviStart_ = static_cast<std::int64_t>(b.Size());
  b.Tag("movi");
  b.End(riff);
  return file_->Write(b.data);
}

host::Status AviFile::Write(std::span<const std::uint8_t> dib, std::optional<std::uint32_t> capturedMillis) {
  if (done_) return host::Error{"the file is closed"};
  const std::size_t stride = client::DibStride(format_.width);
  const auto rows = static_cast<std::size_t>(std::abs(format_.height));
  if (dib.size() < stride * rows) {
    return host::Error{"a frame of " + std::to_string(dib.size()) + " bytes is shorter than its format"};
  }
  std::span<const std::uint8_t> data = dib.first(stride * rows);
  if (!rows_.empty()) {
    // Top-down rows keep their order; their padding is written as zeros.
    const std::size_t rowBytes = static_cast<std::size_t>(format_.width) * 2;
    for (std::size_t y = 0; y < rows; ++y) std::memcpy(rows_.data() + y * stride, data.data() + y * stride, rowBytes);
    data = rows_;
  }
  const std::int64_t period = times_.NextPeriod(capturedMillis);
  if (host::Status put = PutFrame(data, period); !put) {
    return host::Error{"cannot write frame " + std::to_string(frames_ + 1) + " to " + Shown(path_) + ": " +
                       put.error().Message()};
  }
  times_.Advance(period, capturedMillis);
  lastPeriod_ = period;
  ++frames_;
  return {};
}

// Puts the frame's chunk in the movi list at `period`, after an empty chunk for each period
// skipped since the chunk before; the error is the reason alone. After one, the file takes no
// more frames, so that it ends with the frames before rather than holding a gap.
host::Status AviFile::PutFrame(std::span<const std::uint8_t> data, std::int64_t period) {
  if (refused_) return host::Error{"the file refused a frame before"};
  const std::int64_t skipped = chunks_ > 0 ? std::max<std::int64_t>(0, period - chunks_) : 0;
  if (skipped > kMostPeriodsSkipped) {
    refused_ = true;
    return host::Error{"too many frames skipped at once: " + std::to_string(skipped) + " > " +
                       std::to_string(kMostPeriodsSkipped)};
  }
  const std::int64_t start = file_->Position();
  const auto size = static_cast<std::uint32_t>(data.size());
  const std::int64_t frameChunk = start + skipped * kChunkHeader;
  const std::int64_t end = frameChunk + kChunkHeader + size;
  if (frameChunk - kRiffStart > kRiffLimit) {
    refused_ = true;
    return host::Error{"the file has reached the 1 GiB of one RIFF"};
  }
  if (host::Status reserved = file_->Reserve(end + kChunkRoom + TrailerRoom(chunks_ + skipped + 1)); !reserved) {
    refused_ = true;
    return reserved;
  }
  empty_.resize(static_cast<std::size_t>(skipped) * kChunkHeader);
  for (std::size_t at = 0; at < empty_.size(); at += kChunkHeader) {
    std::copy_n(kVideoChunk, kTagBytes, empty_.data() + at);
    std::memset(empty_.data() + at + kTagBytes, 0, 4);
  }
  std::uint8_t header[kChunkHeader] = {};
  std::copy_n(kVideoChunk, kTagBytes, header);
  for (int i = 0; i < 4; ++i) header[4 + i] = ByteOf(size, i);
  if (host::Status written = file_->Write({empty_, header, data}); !written) {
    refused_ = true;
    file_->Seek(start);  // the index and the sizes end with the chunk before
    return written;
  }
  for (std::int64_t n = 0; n < skipped; ++n) {
    index_.push_back({0, static_cast<std::uint32_t>(start + n * kChunkHeader - moviStart_), 0});
  }
  index_.push_back({kKeyFrame, static_cast<std::uint32_t>(frameChunk - moviStart_), size});
  chunks_ += static_cast<std::uint32_t>(skipped + 1);
  largest_ = std::max(largest_, size);
  return {};
}

host::Status AviFile::Patch(std::int64_t at, std::uint32_t value) {
  const std::int64_t back = file_->Position();
  const std::uint8_t bytes[4] = {ByteOf(value, 0), ByteOf(value, 1), ByteOf(value, 2), ByteOf(value, 3)};
  if (!file_->Seek(at)) return host::Error{"cannot seek in the file"};
  host::Status written = file_->Write(bytes);
  file_->Seek(back);
  return written;
}

// The movi list ended, the idx1 index after it, and the sizes and counts of the header filled in.
host::Status AviFile::WriteTrailer() {
  // Where the header's fields lie (WriteHeader): the RIFF's size, the main header's frames, the
  // stream header's length and largest chunk, and the movi list's size.
  constexpr std::int64_t kRiffSize = 4, kMainFrames = 48, kStreamLength = 140, kStreamLargest = 144;
  const std::int64_t moviEnd = file_->Position();
  std::vector<std::uint8_t> idx1(kChunkHeader + index_.size() * kIndexEntryBytes);
  std::copy_n("idx1", kTagBytes, idx1.data());
  const auto indexBytes = static_cast<std::uint32_t>(idx1.size() - kChunkHeader);
  std::uint8_t* at = idx1.data() + 4;
  for (int i = 0; i < 4; ++i) *at++ = ByteOf(indexBytes, i);
  for (const IndexEntry& e : index_) {
    at = std::copy_n(kVideoChunk, kTagBytes, at);
    for (std::uint32_t v : {e.flags, e.offset, e.size}) {
      for (int i = 0; i < 4; ++i) *at++ = ByteOf(v, i);
    }
  }
  if (host::Status written = file_->Write(idx1); !written) return written;
  const std::int64_t end = file_->Position();
  const auto riffSize = static_cast<std::uint32_t>(end - kRiffStart);
  const auto moviSize = static_cast<std::uint32_t>(moviEnd - moviStart_);
  for (auto [field, value] : {std::pair<std::int64_t, std::uint32_t>{kRiffSize, riffSize},
                              {kMainFrames, chunks_},
                              {kStreamLength, chunks_},
                              {kStreamLargest, largest_},
                              {moviStart_ - 4, moviSize}}) {
    if (host::Status patched = Patch(field, value); !patched) return patched;
  }
  return {};
}

host::Status AviFile::Close() {
  if (done_) return {};
  done_ = true;
  std::string unfinished;
  if (host::Status trailer = WriteTrailer(); !trailer) {
    unfinished = "cannot finish " + Shown(path_) + ": " + trailer.error().Message() +
                 "; it is kept as written, without its index";
  }
  if (host::Status committed = file_->Commit(); !committed) {
    return host::Error{!unfinished.empty() ? unfinished + "; " + committed.error().Message()
                                           : committed.error().Message()};
  }
  if (!unfinished.empty()) return host::Error{unfinished};
  return {};
}

void AviFile::Discard() {
  done_ = true;
  if (file_) file_->Discard();
}

std::optional<std::uint32_t> AviFile::LastCapturedInFile() const {
  if (frames_ == 0) return std::nullopt;
  return times_.CapturedAt(lastPeriod_);
}

}  // namespace writers
