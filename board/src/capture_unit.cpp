#include "board/capture_unit.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "board/content_stamp.h"

namespace board {

CaptureUnit::CaptureUnit() : lineVersions_(2 * std::size_t{kMaxWindowHeight}, kNoStamp) { Reset(); }

// Versions are taken a window's worth at a time: a frame costs one update of the shared counter,
// not one a line.
void CaptureUnit::TakeVersions() {
  nextVersion_ = NewContentStamps(lineVersions_.size());
  versionsEnd_ = nextVersion_ + lineVersions_.size();
}

// The memory is taken from the system already zero (untouched pages cost nothing until a frame
// is written into them); a reset after frames were written takes a fresh block the same way.
void CaptureUnit::Reset() {
  if (!memory_ || written_) {
    memory_.reset(static_cast<std::uint16_t*>(std::calloc(kMemorySize / 2, sizeof(std::uint16_t))));
    if (!memory_) throw std::bad_alloc();
    written_ = false;
  }
  regs_.fill(0);
  window_ = {};
  std::fill(lineVersions_.begin(), lineVersions_.end(), kNoStamp);
  handle_ = 0;
  running_ = false;
  ++generation_;
}

bool CaptureUnit::Acquire(std::uint32_t& handle) {
  if (handle_ != 0) return false;
  handle_ = nextHandle_;
  nextHandle_ = nextHandle_ == 0xFFFFFFFF ? 1 : nextHandle_ + 1;
  handle = handle_;
  return true;
}

bool CaptureUnit::Release(std::uint32_t handle) {
  if (handle == 0 || handle != handle_) return false;
  handle_ = 0;
  running_ = false;  // a unit given back stops capturing
  ++generation_;
  return true;
}

bool CaptureUnit::WriteRegister(std::uint32_t reg, std::uint32_t value) {
  if (reg >= unit::kCount) return false;
  if (regs_[reg] != value) ++generation_;
  regs_[reg] = value;
  return true;
}

bool CaptureUnit::SetWindow(std::uint32_t width, std::uint32_t height, Window& placed) {
  if (width == 0 || height == 0 || width > kMaxWindowWidth || height > kMaxWindowHeight) return false;
  Window w{kWindowBase, width, height, width * 2};
  if (std::uint64_t{w.base} + std::uint64_t{w.pitch} * 2 * w.height > kMemorySize) return false;
  window_ = w;
  placed = w;
  std::fill(lineVersions_.begin(), lineVersions_.end(), kNoStamp);
  ++generation_;
  return true;
}

Window CaptureUnit::RegisterWindow() const {
  return {regs_[unit::kWindowBase], regs_[unit::kWindowWidth], regs_[unit::kWindowHeight], regs_[unit::kWindowPitch]};
}

bool CaptureUnit::Capturing() const {
  using escape::GetBits;
  return running_ && HasWindow() && GetBits(regs_[unit::kMode], unit::kModeOutput) == unit::kModeOutputRgb555 &&
         GetBits(regs_[unit::kControl], unit::kPortEnable) != 0 &&
         GetBits(regs_[unit::kControl], unit::kDecoderInputEnable) != 0 &&
         GetBits(regs_[unit::kFormat], unit::kFormatOutput) == unit::kFormatOutputRgb555 &&
         GetBits(regs_[unit::kFormat], unit::kCaptureEnable) != 0;
}

}  // namespace board
