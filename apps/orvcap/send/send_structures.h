// The parameter blocks of orvcap send: read from a script line's JSON into segmented client
// memory, and decoded by field after the driver has answered.
//
// A block is a JSON object with one key naming its kind: a structure of the platform
// ({"RECT": {"left": 0, ...}}), {"buffer": N} (N zero bytes), {"text": N} (N bytes read back as a
// text) or {"DWORD": n}. Beside it, "size": N makes the block N bytes long (shorter than its
// structure, to see the driver refuse it), "freed": true frees it before the message is sent,
// and "file": PATH writes a buffer's bytes to PATH each time it is decoded. A structure's pointer
// fields take a block (or null, or a number) themselves.
//
// The JSON is a script line as send_script.h parses it: its bounded nesting bounds the recursion of
// the readers here. What all the blocks of a run take together is bounded by its BlockBudget.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/expected.h"
#include "win16/kernel/memory.h"
#include "win16/kernel/types.h"

namespace tool::send {

// A number as a script gives it: a JSON number, a constant's name, "0x..." or decimal text, or an
// array of those OR'ed together (flags by name).
host::Expected<DWORD> ReadNumber(const nlohmann::json& value);

struct Field;
struct Structure;

// Far above what a script of real streams needs (16 blocks of the largest size, or hundreds of the
// largest frames), and within what the tool may hold: every block of a run lives until its end.
constexpr std::uint64_t kMaxRunBlockBytes = 256u << 20;
constexpr std::size_t kMaxRunBlocks = 8192;  // a freed block's record stays too

// What the blocks of one run have taken: each is counted as it is made, a freed one included.
class BlockBudget {
 public:
  explicit BlockBudget(std::uint64_t maxBytes = kMaxRunBlockBytes) : maxBytes_(maxBytes) {}
  // Counts a block of `size` bytes; an error, and nothing counted, when it would pass a limit.
  host::Status Take(DWORD size);

 private:
  std::uint64_t maxBytes_;
  std::uint64_t bytes_ = 0;
  std::size_t blocks_ = 0;
};

// What a block's fields are filled from besides the script: the channel a line is sent on (a
// structure's handle field) and the tool's own callback procedure ("callback"); the run's budget;
// and whether buffers write their "file" when decoded (a script only read, to check it, writes none).
struct BlockContext {
  DWORD channelId = 0;
  FARPTR callback = kNullFarPtr;
  BlockBudget& budget;
  bool writeFiles = true;
  // Refuses a buffer's "file" that is one of the run's own files, before anything is written;
  // none checks nothing.
  std::function<host::Status(const std::string&)> checkFile;
};

class Block {
 public:
  // Reads `written`, allocates and fills the block and those of its pointer fields.
  static host::Expected<std::unique_ptr<Block>> Read(const nlohmann::json& written, const BlockContext& context);
  ~Block();
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  FARPTR Pointer() const { return memory_.base; }
  DWORD Size() const { return memory_.size; }
  // Frees this block and those below it that the script asked to be freed.
  void FreeRequested();
  // The block as JSON, {"KIND": fields}, as the driver has left it; writes the "file" of a buffer.
  // A file that could not be written is named in its buffer's "fileError", and the first such
  // error of the call is kept in `written` (left as it is when every file was written).
  std::string Decode(host::Status& written) const;
  // The block at `pointer`, this one or one below it, or nullptr.
  const Block* Find(FARPTR pointer) const;

 private:
  Block() = default;
  std::string DecodeStructure(host::Status& written) const;
  std::string DecodeBuffer(DWORD used, host::Status& written) const;
  host::Status WriteFile(DWORD used) const;
  host::Status Fill(const nlohmann::json& fields, const BlockContext& context, std::vector<std::uint8_t>& image);

  std::string kind_;
  const Structure* structure_ = nullptr;
  win16::Block memory_;
  bool freeRequested_ = false;
  bool freed_ = false;
  std::string file_;
  bool writeFile_ = true;
  std::vector<std::pair<const Field*, std::unique_ptr<Block>>> children_;
};

// The names of the structures a block can be, for the help.
std::string StructureNames();

}  // namespace tool::send
