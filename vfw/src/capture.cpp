/*
 * Sends Video for Windows messages to a loaded 16-bit driver and turns its answers into results.
 * Driver loads the module and opens a Channel, whose messages carry the id the driver gave it; a
 * Channel in turn starts a Stream. Parameters are placed in segmented memory, because the driver
 * takes far addresses, and answers are copied out before that memory is freed or used again.
 * Callbacks come back through one shared procedure, which finds the Stream by key in a
 * process-wide table. Destructors send closing messages through the object above, so a Stream must
 * go before its Channel, and a Channel before its Driver.
 */
#include "vfw/capture.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "win16/kernel/entry_lock.h"
#include "win16/kernel/far_proc.h"

namespace vfw {
namespace {

constexpr DWORD kOpenParmsSize = sizeof(VIDEO_OPEN_PARMS);
constexpr DWORD kErrorTextSize = 256;
// A stream's queries (the stream time, the error and the frames skipped) answer into one block.
constexpr DWORD kQueryBlockSize = std::max<DWORD>(sizeof(MMTIME), 2 * sizeof(DWORD));

// Segmented memory for one call, freed when the call is done.
class Scratch {
 public:
  // The allocation can fail, so callers test the object before they use Far, Host or As.
  explicit Scratch(DWORD size) : block_(win16::AllocBlock(size)) {}
  ~Scratch() {
    if (block_) win16::FreeBlock(block_.base);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  explicit operator bool() const { return static_cast<bool>(block_); }
  // The address the driver is given; Host gives the same byte to this side.
  FARPTR Far(DWORD offset = 0) const { return block_.base + offset; }
  std::uint8_t* Host(DWORD offset = 0) const { return block_.host + offset; }
  template <class T>
  T* As(DWORD offset = 0) const {
    return reinterpret_cast<T*>(block_.host + offset);
  }

 private:
  win16::Block block_;
};

Error NoMemory(const char* what) { return Error{DV_ERR_NOMEM, what}; }

LPARAM Param(FARPTR p) { return static_cast<LPARAM>(p); }

// Streams by the key their callbacks carry as dwUser.
struct StreamTable {
  std::mutex mutex;
  // The pointers are not owned: a Stream enters itself when constructed and removes itself when
  // destroyed.
  std::map<DWORD, Stream*> byKey;
  // Keys count up, so a late callback with the key of a destroyed stream finds nothing rather than
  // a newer stream, until the DWORD wraps.
  DWORD nextKey = 1;
};
StreamTable& streams() {
  static StreamTable t;
  return t;
}

}  // namespace

// FrameBuffer

Result<std::unique_ptr<FrameBuffer>> FrameBuffer::Allocate(DWORD length) {
  std::unique_ptr<FrameBuffer> buffer(new FrameBuffer);
  buffer->header_ = win16::AllocBlock(sizeof(VIDEOHDR));
  buffer->data_ = win16::AllocBlock(length);
  // Returning here destroys the buffer, and its destructor frees whichever of the two blocks was
  // allocated.
  if (!buffer->header_ || !buffer->data_) return NoMemory("frame buffer");
  VIDEOHDR& h = buffer->Header();
  h.lpData = buffer->data_.base;
  h.dwBufferLength = length;
  // The header is marked prepared directly; no message is sent to the driver for it.
  h.dwFlags = VHDR_PREPARED;
  return buffer;
}

FrameBuffer::~FrameBuffer() {
  if (header_) win16::FreeBlock(header_.base);
  if (data_) win16::FreeBlock(data_.base);
}

std::span<const std::uint8_t> FrameBuffer::Frame() const {
  // The driver writes dwBytesUsed, so it is capped at the block: 1200 reported for a block of 1000
  // gives a span of 1000 bytes.
  return {data_.host, std::min(Header().dwBytesUsed, data_.size)};
}

// Driver

Result<std::unique_ptr<Driver>> Driver::Load(const std::string& path) {
  std::unique_ptr<Driver> driver(new Driver);
  std::string error;
  driver->module_ = win16::LoadedModule::Load(path, error);
  if (!driver->module_) return Error{DV_ERR_BADINSTALL, error};
  if (driver->Send(0, DRV_LOAD, 0, 0) == 0) return Error{DV_ERR_BADINSTALL, "DRV_LOAD"};
  if (driver->Send(0, DRV_ENABLE, 0, 0) == 0) return Error{DV_ERR_BADINSTALL, "DRV_ENABLE"};
  return driver;
}

Driver::~Driver() {
  // Without a module there is nothing to send to. Otherwise the messages undo Load in reverse
  // order, and module_ itself is released only after this body, so the driver's code is still
  // there to answer them.
  if (!module_) return;
  Send(0, DRV_DISABLE, 0, 0);
  Send(0, DRV_FREE, 0, 0);
}

LRESULT Driver::Send(DWORD driverId, UINT message, LPARAM lParam1, LPARAM lParam2) {
  return module_->DriverProc(driverId, 0, message, lParam1, lParam2);
}

Result<std::unique_ptr<Channel>> Driver::Open(DWORD channelType) {
  Scratch parms(kOpenParmsSize);
  if (!parms) return NoMemory("DRV_OPEN");
  auto* p = parms.As<VIDEO_OPEN_PARMS>();
  p->dwSize = kOpenParmsSize;
  p->fccType = FOURCC_VCAP;
  p->dwVersion = VIDEOAPIVERSION;
  p->dwFlags = channelType;
  LRESULT id = Send(0, DRV_OPEN, 0, Param(parms.Far()));
  // An id of 0 means the open failed, with the reason in dwError. When that is 0 too, the
  // nonspecific code stands in, so the error never carries DV_ERR_OK.
  if (id == 0) return Error{p->dwError != 0 ? p->dwError : DV_ERR_NONSPECIFIC, "DRV_OPEN"};
  return std::unique_ptr<Channel>(new Channel(*this, channelType, static_cast<DWORD>(id)));
}

// Channel

Channel::~Channel() {
  // A destructor has no one to tell: a channel whose close the driver refuses (a stream still
  // running on it) stays open there; an owner that must know closes it first itself.
  (void)Close();
}

// Closing twice is harmless, as id_ is 0 after the first success. A refused close keeps id_, so it
// can be tried again, at the latest by the destructor.
Result<void> Channel::Close() {
  if (id_ == 0) return {};
  if (driver_.Send(id_, DRV_CLOSE, 0, 0) == 0) return Error{DV_ERR_STILLPLAYING, "DRV_CLOSE"};
  id_ = 0;
  return {};
}

DWORD Channel::Send(UINT message, LPARAM lParam1, LPARAM lParam2) {
  return static_cast<DWORD>(driver_.Send(id_, message, lParam1, lParam2));
}

// Lays out one block as the parameters, a DWORD for the driver's return value, then the data. For
// a 40-byte format the data starts 4 bytes after the return value, and the block is
// sizeof(VIDEOCONFIGPARMS) + 44 bytes.
Result<void> Channel::Configure(UINT message, DWORD flags, void* data, DWORD size, DWORD* returned, const char* what) {
  Scratch scratch(sizeof(VIDEOCONFIGPARMS) + sizeof(DWORD) + size);
  if (!scratch) return NoMemory(what);
  const DWORD returnAt = sizeof(VIDEOCONFIGPARMS), dataAt = returnAt + sizeof(DWORD);
  auto* parms = scratch.As<VIDEOCONFIGPARMS>();
  parms->lpdwReturn = scratch.Far(returnAt);
  parms->lpData1 = scratch.Far(dataAt);
  parms->dwSize1 = size;
  // The data goes in for a get as well as for a set, and comes back only on success, so a failed
  // call leaves the caller's data and return value as they were.
  if (data != nullptr) std::memcpy(scratch.Host(dataAt), data, size);
  Result<void> result = Check(Send(message, static_cast<LPARAM>(flags), Param(scratch.Far())), what);
  if (result && data != nullptr) std::memcpy(data, scratch.Host(dataAt), size);
  if (result && returned != nullptr) std::memcpy(returned, scratch.Host(returnAt), sizeof(DWORD));
  return result;
}

Result<BITMAPINFOHEADER> Channel::GetFormat() {
  BITMAPINFOHEADER format{};
  auto r = Configure(DVM_FORMAT, VIDEO_CONFIGURE_GET | VIDEO_CONFIGURE_CURRENT, &format, sizeof format, nullptr,
                     "DVM_FORMAT get");
  if (!r) return r.error();
  return format;
}

Result<void> Channel::SetFormat(const BITMAPINFOHEADER& format) {
  // Configure writes the driver's data back into what it is given, so it gets a copy; changes the
  // driver makes there are dropped.
  BITMAPINFOHEADER copy = format;
  return Configure(DVM_FORMAT, VIDEO_CONFIGURE_SET | VIDEO_CONFIGURE_CURRENT, &copy, sizeof copy, nullptr,
                   "DVM_FORMAT set");
}

Result<RECT> Channel::GetRect(bool source, DWORD flags) {
  Scratch rect(sizeof(RECT));
  if (!rect) return NoMemory("rectangle");
  UINT message = source ? DVM_SRC_RECT : DVM_DST_RECT;
  // The rectangle messages take the address first and the flags second, the reverse of the order
  // in Configure.
  auto r = Check(Send(message, Param(rect.Far()), static_cast<LPARAM>(VIDEO_CONFIGURE_GET | flags)),
                 source ? "DVM_SRC_RECT get" : "DVM_DST_RECT get");
  if (!r) return r.error();
  return *rect.As<RECT>();
}

Result<void> Channel::SetRect(bool source, const RECT& value) {
  Scratch rect(sizeof(RECT));
  if (!rect) return NoMemory("rectangle");
  *rect.As<RECT>() = value;
  UINT message = source ? DVM_SRC_RECT : DVM_DST_RECT;
  return Check(Send(message, Param(rect.Far()), static_cast<LPARAM>(VIDEO_CONFIGURE_SET | VIDEO_CONFIGURE_CURRENT)),
               source ? "DVM_SRC_RECT set" : "DVM_DST_RECT set");
}

Result<CHANNEL_CAPS> Channel::Caps() {
  Scratch caps(sizeof(CHANNEL_CAPS));
  if (!caps) return NoMemory("DVM_GET_CHANNEL_CAPS");
  auto r = Check(Send(DVM_GET_CHANNEL_CAPS, Param(caps.Far()), sizeof(CHANNEL_CAPS)), "DVM_GET_CHANNEL_CAPS");
  if (!r) return r.error();
  return *caps.As<CHANNEL_CAPS>();
}

Result<std::string> Channel::ErrorText(DWORD error) {
  Scratch scratch(sizeof(VIDEO_GETERRORTEXT_PARMS) + kErrorTextSize);
  if (!scratch) return NoMemory("DVM_GETERRORTEXT");
  auto* parms = scratch.As<VIDEO_GETERRORTEXT_PARMS>();
  parms->dwError = error;
  parms->lpText = scratch.Far(sizeof(VIDEO_GETERRORTEXT_PARMS));
  parms->dwLength = kErrorTextSize;
  auto r = Check(Send(DVM_GETERRORTEXT, Param(scratch.Far())), "DVM_GETERRORTEXT");
  if (!r) return r.error();
  const char* text = reinterpret_cast<const char*>(scratch.Host(sizeof(VIDEO_GETERRORTEXT_PARMS)));
  // The length is bounded, so a text that fills all 256 bytes without a terminator is still read
  // only within the block.
  return std::string(text, strnlen(text, kErrorTextSize));
}

Result<void> Channel::Dialog(HWND owner, bool query) {
  // With `query` the driver only tells whether it has a dialog for this channel and shows none.
  return Check(Send(DVM_DIALOG, owner, static_cast<LPARAM>(query ? VIDEO_DLG_QUERY : 0)), "DVM_DIALOG");
}

Result<void> Channel::Frame(FrameBuffer& buffer) {
  return Check(Send(DVM_FRAME, Param(buffer.HeaderPointer())), "DVM_FRAME");
}

Result<std::unique_ptr<Stream>> Channel::InitStream(DWORD microSecPerFrame, StreamCallback callback) {
  // The stream is made before the driver hears of it, because the message carries its procedure
  // and key; a callback during the init already finds it in the table.
  std::unique_ptr<Stream> stream(new Stream(*this, std::move(callback)));
  if (stream->procedure_ == 0) return NoMemory("DVM_STREAM_INIT");
  Scratch parms(sizeof(VIDEO_STREAM_INIT_PARMS));
  if (!parms) return NoMemory("DVM_STREAM_INIT");
  auto* p = parms.As<VIDEO_STREAM_INIT_PARMS>();
  p->dwMicroSecPerFrame = microSecPerFrame;
  p->dwCallback = stream->procedure_;
  p->dwCallbackInst = stream->key_;
  p->dwFlags = CALLBACK_FUNCTION;
  p->hVideo = id_;
  auto r = Check(Send(DVM_STREAM_INIT, Param(parms.Far())), "DVM_STREAM_INIT");
  // A failed init may still leave the driver's stream initialised; Fini is tried at destruction.
  stream->initialised_ = true;
  if (!r) return r.error();
  return stream;
}

// Stream

Stream::Stream(Channel& channel, StreamCallback callback) : channel_(channel), callback_(std::move(callback)) {
  StreamTable& t = streams();
  std::lock_guard lock(t.mutex);
  key_ = t.nextKey++;
  t.byKey[key_] = this;
  procedure_ = win16::RegisterFarProc(&Stream::Trampoline);
}

Stream::~Stream() {
  if (initialised_) {
    // A destructor has no one to tell what the driver answers; an owner that must know ends the
    // stream first itself.
    (void)Reset();
    (void)Fini();
  }
  // The key goes only after Reset and Fini, so callbacks the driver makes during them still reach
  // this stream.
  StreamTable& t = streams();
  std::lock_guard lock(t.mutex);
  t.byKey.erase(key_);
  win16::FreeFarProc(procedure_);
  if (query_) win16::FreeBlock(query_.base);
}

// One static procedure serves every stream; `user` is the key InitStream passed as dwCallbackInst.
// A key that is not in the table is ignored.
void Stream::Trampoline(HDRVR, UINT message, DWORD user, DWORD param1, DWORD) {
  Stream* stream = nullptr;
  {
    StreamTable& t = streams();
    std::lock_guard lock(t.mutex);
    auto it = t.byKey.find(user);
    if (it != t.byKey.end()) stream = it->second;
  }
  // Delivered after the table's mutex is released: the mutex is not recursive, and a callback that
  // creates a stream would lock it again.
  if (stream != nullptr) stream->Deliver(message, param1);
}

// Runs inside the driver's entry, so under the entry lock like every change of buffers_.
void Stream::Deliver(UINT message, DWORD param1) {
  StreamEvent event{message, nullptr, param1};
  if (message == MM_DRVM_DATA) {
    auto it =
        std::find_if(buffers_.begin(), buffers_.end(), [&](FrameBuffer* b) { return b->HeaderPointer() == param1; });
    // With A, B and C queued and param1 the header address of B, the event carries B and the queue
    // keeps A and C. An address that is not queued leaves event.buffer null, which the callback
    // must expect.
    if (it != buffers_.end()) {
      event.buffer = *it;
      // Removed before the callback runs, so the callback can queue the same buffer again with
      // AddBuffer.
      buffers_.erase(it);
    }
  }
  if (callback_) callback_(event);
}

Result<void> Stream::AddBuffer(FrameBuffer& buffer) {
  // Held over both the send and the push_back, so a callback from another thread cannot look for
  // the buffer before it is listed. The list does not own the buffer, which must live until it is
  // delivered.
  win16::ModuleEntry entry;
  auto r = Check(channel_.Send(DVM_STREAM_ADDBUFFER, Param(buffer.HeaderPointer())), "DVM_STREAM_ADDBUFFER");
  if (r) buffers_.push_back(&buffer);
  return r;
}

Result<void> Stream::Start() { return Check(channel_.Send(DVM_STREAM_START), "DVM_STREAM_START"); }
Result<void> Stream::Stop() { return Check(channel_.Send(DVM_STREAM_STOP), "DVM_STREAM_STOP"); }
// buffers_ is not cleared here; a buffer leaves it when the driver delivers it through Deliver.
Result<void> Stream::Reset() { return Check(channel_.Send(DVM_STREAM_RESET), "DVM_STREAM_RESET"); }

// After a success the destructor sends neither Reset nor Fini; after a refusal it tries both.
Result<void> Stream::Fini() {
  auto r = Check(channel_.Send(DVM_STREAM_FINI), "DVM_STREAM_FINI");
  if (r) initialised_ = false;
  return r;
}

// The block is allocated at the first query, kept until the stream is destroyed and zeroed each
// time, so no earlier answer shows through. Callers hold a ModuleEntry from this call until they
// have read the answer.
std::uint8_t* Stream::QueryBlock() {
  if (!query_) query_ = win16::AllocBlock(kQueryBlockSize);
  if (!query_) return nullptr;
  std::memset(query_.host, 0, query_.size);
  return query_.host;
}

Result<Stream::ErrorReport> Stream::GetError() {
  win16::ModuleEntry entry;  // the answer is read from the block before another query can reuse it
  std::uint8_t* out = QueryBlock();
  if (out == nullptr) return NoMemory("DVM_STREAM_GETERROR");
  // The driver gets two addresses in the one block: the error goes to offset 0 and the count of
  // skipped frames to offset 4.
  auto r = Check(channel_.Send(DVM_STREAM_GETERROR, Param(query_.base), Param(query_.base + sizeof(DWORD))),
                 "DVM_STREAM_GETERROR");
  if (!r) return r.error();
  ErrorReport report;
  std::memcpy(&report.error, out, sizeof(DWORD));
  std::memcpy(&report.skipped, out + sizeof(DWORD), sizeof(DWORD));
  return report;
}

Result<DWORD> Stream::GetPosition() {
  win16::ModuleEntry entry;  // as in GetError
  std::uint8_t* time = QueryBlock();
  if (time == nullptr) return NoMemory("DVM_STREAM_GETPOSITION");
  auto r = Check(channel_.Send(DVM_STREAM_GETPOSITION, Param(query_.base), sizeof(MMTIME)), "DVM_STREAM_GETPOSITION");
  if (!r) return r.error();
  return reinterpret_cast<const MMTIME*>(time)->u.ms;
}

}  // namespace vfw
