// The version resource, 32-bit form: a tree of blocks, each with its length, value length, type
// (1 text, 0 binary), key in UTF-16, and its value and children aligned to 4 bytes. The root
// "VS_VERSION_INFO" holds the fixed file information; its children "StringFileInfo" (string
// tables named by language and code page) and "VarFileInfo" ("Translation").
#include "win16/kernel/version_info.h"

#include "kernel/byte_reader.h"

namespace win16 {
namespace {

constexpr DWORD kFixedSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;

struct Block {
  std::string key;
  WORD valueLength = 0;
  WORD type = 0;
  std::span<const std::uint8_t> value;     // for text, valueLength counts UTF-16 units
  std::span<const std::uint8_t> children;  // the rest of the block
};

// Reads the block at the start of `bytes`; its total length (before padding) in `length`.
bool ReadBlock(std::span<const std::uint8_t> bytes, Block& block, std::size_t& length) {
  ByteReader in(bytes);
  length = in.Read<WORD>();
  block.valueLength = in.Read<WORD>();
  block.type = in.Read<WORD>();
  block.key = in.Utf16();
  in.Align(4);
  if (!in.ok() || length < in.offset() || length > bytes.size()) return false;
  std::size_t valueBytes = block.type == 1 ? std::size_t{block.valueLength} * 2 : block.valueLength;
  if (valueBytes > length - in.offset()) valueBytes = length - in.offset();
  block.value = in.Take(valueBytes);
  in.Align(4);
  std::size_t childStart = in.offset() < length ? in.offset() : length;
  block.children = bytes.subspan(childStart, length - childStart);
  return in.ok();
}

template <class Visit>
bool ForEachChild(std::span<const std::uint8_t> children, Visit visit) {
  while (children.size() >= 6) {
    Block child;
    std::size_t length = 0;
    if (!ReadBlock(children, child, length) || length == 0) return false;
    if (!visit(child)) return false;
    std::size_t next = (length + 3) / 4 * 4;
    if (next >= children.size()) break;
    children = children.subspan(next);
  }
  return true;
}

std::string TextValue(std::span<const std::uint8_t> value) {
  ByteReader in(value);
  std::string text;
  while (in.remaining() >= 2) {
    auto unit = in.Read<char16_t>();
    if (unit == 0) break;
    text += Narrow(unit);
  }
  return text;
}

}  // namespace

bool ParseVersionInfo(std::span<const std::uint8_t> bytes, VersionInfo& out, std::string& error) {
  out = VersionInfo{};
  Block root;
  std::size_t length = 0;
  if (!ReadBlock(bytes, root, length) || root.key != "VS_VERSION_INFO") {
    error = "not a version resource";
    return false;
  }
  if (root.value.size() >= kFixedInfoSize) {
    ByteReader fixed(root.value);
    if (fixed.Read<DWORD>() != kFixedSignature) {
      error = "damaged fixed file information";
      return false;
    }
    fixed.Read<DWORD>();  // structure version
    out.fileVersionMS = fixed.Read<DWORD>();
    out.fileVersionLS = fixed.Read<DWORD>();
    out.productVersionMS = fixed.Read<DWORD>();
    out.productVersionLS = fixed.Read<DWORD>();
    fixed.Read<DWORD>();  // flags mask
    out.fileFlags = fixed.Read<DWORD>();
    out.fileOS = fixed.Read<DWORD>();
    out.fileType = fixed.Read<DWORD>();
    out.fileSubtype = fixed.Read<DWORD>();
  }
  bool ok = ForEachChild(root.children, [&](const Block& section) {
    if (section.key == "StringFileInfo") {
      return ForEachChild(section.children, [&](const Block& table) {
        return ForEachChild(table.children, [&](const Block& entry) {
          out.strings.push_back({table.key, entry.key, TextValue(entry.value)});
          return true;
        });
      });
    }
    if (section.key == "VarFileInfo") {
      return ForEachChild(section.children, [&](const Block& var) {
        if (var.key != "Translation") return true;
        ByteReader in(var.value);
        while (in.remaining() >= 4) out.translations.push_back(in.Read<DWORD>());
        return true;
      });
    }
    return true;
  });
  if (!ok) {
    error = "damaged version resource";
    return false;
  }
  return true;
}

}  // namespace win16
