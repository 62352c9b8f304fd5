// The display chip's video-capture unit: granted to one client at a time by handle, a file of
// 256 32-bit registers, the capture window in the board's video memory, and that memory itself.
//
// The unit captures the decoder's output into the window that command 3 set up, one frame as
// 2 x height lines of `width` RGB555 pixels, `pitch` bytes apart: in weave mode field 0 on the
// even lines and field 1 on the odd ones, in bob mode field 0 on both. Readers of the window
// (the engine) find it through registers 149 to 152, so registers that do not hold what command
// 3 answered read the wrong place.
//
// Each line of the window carries a version (content_stamp.h) that its writer renews whenever it
// writes the line; a power-on and command 3 forget them all (kNoStamp), so that a copy of a line
// made from one version is known to be current while the version stays.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "escape/registers.h"

namespace board {

// The register file and its fields (escape/registers.h).
namespace unit = escape::capture_unit::reg;

// The video port counts lines from 4 lines after a field's vertical sync.
constexpr int kPortLineDelay = 4;

struct Window {
  std::uint32_t base = 0, width = 0, height = 0, pitch = 0;
  bool operator==(const Window&) const = default;
};

class CaptureUnit {
 public:
  // 4 MB of video memory: the desktop at the start, the capture window after it.
  static constexpr std::uint32_t kMemorySize = 4u << 20;
  static constexpr std::uint32_t kWindowBase = 0x180000;
  static constexpr std::uint32_t kMaxWindowWidth = 1024, kMaxWindowHeight = 576;

  CaptureUnit();
  // Power-on state: no grant, stopped, registers 0, no window, memory cleared.
  void Reset();

  // Grants the unit when it is free and gives its handle; false while it is granted.
  bool Acquire(std::uint32_t& handle);
  bool Release(std::uint32_t handle);
  bool Granted() const { return handle_ != 0; }
  std::uint32_t Handle() const { return handle_; }

  void Start() { running_ = true, ++generation_; }
  void Stop() { running_ = false, ++generation_; }
  bool Running() const { return running_; }

  bool WriteRegister(std::uint32_t reg, std::uint32_t value);
  std::uint32_t Register(std::uint32_t reg) const { return regs_[reg % unit::kCount]; }

  // Command 3: places a window of `width` x `height` (lines per field); false when it does not
  // fit the memory.
  bool SetWindow(std::uint32_t width, std::uint32_t height, Window& placed);
  bool HasWindow() const { return window_.width != 0; }
  const Window& CaptureWindow() const { return window_; }
  // The window as registers 149 to 152 describe it.
  Window RegisterWindow() const;

  bool Weave() const { return escape::GetBits(regs_[unit::kMode], unit::kModeWeave) != 0; }
  // Whether frames reach the memory: unit started, a window, video port and decoder input on,
  // RGB555 output and capture enabled.
  bool Capturing() const;

  std::uint16_t* Words() {
    written_ = true;
    return memory_.get();
  }
  const std::uint16_t* Words() const { return memory_.get(); }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(memory_.get()); }
  std::uint32_t Generation() const { return generation_; }
  // Frame line `line` (below 2 x kMaxWindowHeight) of the window: its version, and a new version
  // for what was just written into it, which is given back.
  std::uint64_t LineVersion(std::uint32_t line) const { return lineVersions_[line]; }
  std::uint64_t LineWritten(std::uint32_t line) {
    if (nextVersion_ == versionsEnd_) TakeVersions();
    return lineVersions_[line] = nextVersion_++;
  }

 private:
  struct Free {
    void operator()(std::uint16_t* p) const { std::free(p); }
  };
  void TakeVersions();

  std::unique_ptr<std::uint16_t, Free> memory_;
  bool written_ = false;  // the memory was handed out for writing since it was taken
  std::vector<std::uint64_t> lineVersions_;
  std::uint64_t nextVersion_ = 0, versionsEnd_ = 0;  // the versions taken and not yet given
  std::array<std::uint32_t, unit::kCount> regs_{};
  Window window_;
  std::uint32_t handle_ = 0;
  std::uint32_t nextHandle_ = 0x0C01;
  bool running_ = false;
  std::uint32_t generation_ = 0;
};

}  // namespace board
