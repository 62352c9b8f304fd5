// The send verb's script, read as the verb reads it but without a driver: every line is bounded,
// parsed or refused with a message, its message and channel read as numbers, and its parameter
// blocks made in segmented memory on one budget (smaller than a run's), freed where the line asks
// for it, and decoded. Buffers write no files here. Whatever the input, no line passes the length
// bound, no parsed line nests deeper than the bound, and every decoded block is JSON.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "send/send_names.h"
#include "send/send_script.h"
#include "send/send_structures.h"

namespace {

using nlohmann::json;
namespace send = tool::send;

// Two blocks of the largest size: the budget's refusal comes soon, and an input holds little memory.
constexpr std::uint64_t kBlockBytes = 32u << 20;

// How deep `value` nests objects and arrays, itself included; walked without recursion.
int Nesting(const json& value) {
  int deepest = 0;
  std::vector<std::pair<const json*, int>> pending = {{&value, 1}};
  while (!pending.empty()) {
    auto [at, depth] = pending.back();
    pending.pop_back();
    if (!at->is_structured()) continue;
    deepest = std::max(deepest, depth);
    for (const json& item : *at) pending.emplace_back(&item, depth + 1);
  }
  return deepest;
}

void Refused(const host::Error& error) {
  if (error.Message().empty()) __builtin_trap();
}

void ReadParameter(const json& line, const char* key, send::BlockBudget& budget,
                   std::vector<std::unique_ptr<send::Block>>& blocks) {
  if (!line.contains(key) || line[key].is_null()) return;
  const json& value = line[key];
  if (!value.is_object()) {
    if (auto number = send::ReadNumber(value); !number) Refused(number.error());
    return;
  }
  auto block = send::Block::Read(value, send::BlockContext{0, kNullFarPtr, budget, false});
  if (!block) return Refused(block.error());
  blocks.push_back(std::move(*block));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto script = send::ScriptLines::FromText(std::string(reinterpret_cast<const char*>(data), size));
  send::BlockBudget budget(kBlockBytes);
  std::vector<std::unique_ptr<send::Block>> blocks;  // as a run keeps them, to its end
  std::string text;
  for (;;) {
    auto read = script.Next(text);
    if (!read) {
      Refused(read.error());
      break;
    }
    if (!*read) break;
    if (text.size() > send::kMaxLineBytes) __builtin_trap();
    if (send::IsSkippedLine(text)) continue;
    auto line = send::ParseLine(text);
    if (!line) {
      Refused(line.error());
      continue;
    }
    if (!line->is_object() || Nesting(*line) > send::kMaxNesting) __builtin_trap();
    if (line->contains("msg")) {
      const json& msg = (*line)["msg"];
      if (!msg.is_string() || !send::MessageNumber(msg.get<std::string>())) {
        if (auto number = send::ReadNumber(msg); !number) Refused(number.error());
      }
    }
    if (line->contains("channel") && !(*line)["channel"].is_string()) {
      if (auto id = send::ReadNumber((*line)["channel"]); !id) Refused(id.error());
    }
    const std::size_t first = blocks.size();
    ReadParameter(*line, "lParam1", budget, blocks);
    ReadParameter(*line, "lParam2", budget, blocks);
    for (std::size_t i = first; i < blocks.size(); ++i) blocks[i]->FreeRequested();
    for (std::size_t i = first; i < blocks.size(); ++i) {
      host::Status written;
      const std::string decoded = blocks[i]->Decode(written);
      if (!written || json::parse(decoded, nullptr, false).is_discarded()) __builtin_trap();
    }
  }
  return 0;
}
