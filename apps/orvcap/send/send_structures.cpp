/*
 * Builds blocks of segmented memory from JSON and describes them as JSON again. One table of
 * structure layouts drives both directions: Block::Read and Fill use it to place the fields,
 * DecodeStructure to read them back. A block owns the blocks its pointer fields were given, so
 * reading, freeing, finding and decoding all walk the same tree. Children are made before their
 * parent's memory, because the parent's image has to hold their far pointers. Freeing on request
 * is a separate step after reading, and a block freed that way is no longer read, only reported as
 * freed.
 */
#include "send/send_structures.h"

#include <fcntl.h>
#include <nettle/md5.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "send/send_json.h"
#include "send/send_names.h"

namespace tool::send {

// Decides which JSON values Fill accepts for a field and what it gets by default. When decoding,
// only Signed changes how a number is printed.
enum class FieldKind {
  Unsigned,
  Signed,
  Pointer,    // a far pointer: a block, null or a number
  FourCC,     // a number, or four characters
  Procedure,  // a far procedure: "callback" names the tool's own
  Handle,     // the channel's handle, by default the line's channel
};

// Describes one field by its place in the structure. The size may be at most that of a DWORD,
// since Load and Store pass values through one. lengthOf and usedBy hold names of fields in the
// same structure, and DecodeStructure uses the field usedBy names without checking that it was
// found.
struct Field {
  const char* name;
  WORD offset;
  BYTE size;
  FieldKind kind = FieldKind::Unsigned;
  DWORD byDefault = 0;
  // A length field left out takes the size of the block in this pointer field.
  const char* lengthOf = nullptr;
  // A pointer field's buffer holds as many meaningful bytes as this field of the structure says.
  const char* usedBy = nullptr;
};

struct Structure {
  const char* name;
  DWORD size;
  std::vector<Field> fields;
};

namespace {

constexpr int kBitsPerByte = 8;
constexpr DWORD kDwordSize = sizeof(DWORD);
constexpr int kHexBase = 16, kDecimalBase = 10;
constexpr mode_t kFileMode = 0666;  // before the umask, as any new file

// The member's own name becomes the JSON key. Further arguments fill kind, byDefault, lengthOf and
// usedBy in that order; without them the braces end in a comma, which is allowed.
#define FIELD(type, member, ...) \
  Field { #member, offsetof(type, member), sizeof(type::member), __VA_ARGS__ }

// Built once, on the first call, and never changed, so the address of a Field identifies it for
// the whole run. Block keeps such addresses with its children and compares them when decoding, so
// the table must not be returned by value or rebuilt.
const std::vector<Structure>& Structures() {
  static const std::vector<Structure> all = {
      {"VIDEOHDR",
       sizeof(VIDEOHDR),
       {FIELD(VIDEOHDR, lpData, FieldKind::Pointer, 0, nullptr, "dwBytesUsed"),
        FIELD(VIDEOHDR, dwBufferLength, FieldKind::Unsigned, 0, "lpData"), FIELD(VIDEOHDR, dwBytesUsed),
        FIELD(VIDEOHDR, dwTimeCaptured), FIELD(VIDEOHDR, dwUser), FIELD(VIDEOHDR, dwFlags),
        Field{"dwReserved0", offsetof(VIDEOHDR, dwReserved) + 0 * kDwordSize, kDwordSize},
        Field{"dwReserved1", offsetof(VIDEOHDR, dwReserved) + 1 * kDwordSize, kDwordSize},
        Field{"dwReserved2", offsetof(VIDEOHDR, dwReserved) + 2 * kDwordSize, kDwordSize},
        Field{"dwReserved3", offsetof(VIDEOHDR, dwReserved) + 3 * kDwordSize, kDwordSize}}},
      {"BITMAPINFOHEADER",
       sizeof(BITMAPINFOHEADER),
       {FIELD(BITMAPINFOHEADER, biSize, FieldKind::Unsigned, sizeof(BITMAPINFOHEADER)),
        FIELD(BITMAPINFOHEADER, biWidth, FieldKind::Signed), FIELD(BITMAPINFOHEADER, biHeight, FieldKind::Signed),
        FIELD(BITMAPINFOHEADER, biPlanes), FIELD(BITMAPINFOHEADER, biBitCount),
        FIELD(BITMAPINFOHEADER, biCompression, FieldKind::FourCC), FIELD(BITMAPINFOHEADER, biSizeImage),
        FIELD(BITMAPINFOHEADER, biXPelsPerMeter, FieldKind::Signed),
        FIELD(BITMAPINFOHEADER, biYPelsPerMeter, FieldKind::Signed), FIELD(BITMAPINFOHEADER, biClrUsed),
        FIELD(BITMAPINFOHEADER, biClrImportant)}},
      {"RECT",
       sizeof(RECT),
       {FIELD(RECT, left, FieldKind::Signed), FIELD(RECT, top, FieldKind::Signed),
        FIELD(RECT, right, FieldKind::Signed), FIELD(RECT, bottom, FieldKind::Signed)}},
      {"VIDEO_OPEN_PARMS",
       sizeof(VIDEO_OPEN_PARMS),
       {FIELD(VIDEO_OPEN_PARMS, dwSize, FieldKind::Unsigned, sizeof(VIDEO_OPEN_PARMS)),
        FIELD(VIDEO_OPEN_PARMS, fccType, FieldKind::FourCC, FOURCC_VCAP),
        FIELD(VIDEO_OPEN_PARMS, fccComp, FieldKind::FourCC),
        FIELD(VIDEO_OPEN_PARMS, dwVersion, FieldKind::Unsigned, VIDEOAPIVERSION), FIELD(VIDEO_OPEN_PARMS, dwFlags),
        FIELD(VIDEO_OPEN_PARMS, dwError), FIELD(VIDEO_OPEN_PARMS, pV1Reserved, FieldKind::Pointer),
        FIELD(VIDEO_OPEN_PARMS, pV2Reserved, FieldKind::Pointer), FIELD(VIDEO_OPEN_PARMS, dnDevNode)}},
      {"VIDEO_STREAM_INIT_PARMS",
       sizeof(VIDEO_STREAM_INIT_PARMS),
       {FIELD(VIDEO_STREAM_INIT_PARMS, dwMicroSecPerFrame),
        FIELD(VIDEO_STREAM_INIT_PARMS, dwCallback, FieldKind::Procedure),
        FIELD(VIDEO_STREAM_INIT_PARMS, dwCallbackInst), FIELD(VIDEO_STREAM_INIT_PARMS, dwFlags),
        FIELD(VIDEO_STREAM_INIT_PARMS, hVideo, FieldKind::Handle)}},
      {"MMTIME", sizeof(MMTIME), {FIELD(MMTIME, wType), Field{"ms", offsetof(MMTIME, u), kDwordSize}}},
      {"CHANNEL_CAPS",
       sizeof(CHANNEL_CAPS),
       {FIELD(CHANNEL_CAPS, dwFlags), FIELD(CHANNEL_CAPS, dwSrcRectXMod), FIELD(CHANNEL_CAPS, dwSrcRectYMod),
        FIELD(CHANNEL_CAPS, dwSrcRectWidthMod), FIELD(CHANNEL_CAPS, dwSrcRectHeightMod),
        FIELD(CHANNEL_CAPS, dwDstRectXMod), FIELD(CHANNEL_CAPS, dwDstRectYMod), FIELD(CHANNEL_CAPS, dwDstRectWidthMod),
        FIELD(CHANNEL_CAPS, dwDstRectHeightMod)}},
      {"VIDEOCONFIGPARMS",
       sizeof(VIDEOCONFIGPARMS),
       {FIELD(VIDEOCONFIGPARMS, lpdwReturn, FieldKind::Pointer), FIELD(VIDEOCONFIGPARMS, lpData1, FieldKind::Pointer),
        FIELD(VIDEOCONFIGPARMS, dwSize1, FieldKind::Unsigned, 0, "lpData1"),
        FIELD(VIDEOCONFIGPARMS, lpData2, FieldKind::Pointer),
        FIELD(VIDEOCONFIGPARMS, dwSize2, FieldKind::Unsigned, 0, "lpData2")}},
      {"VIDEO_GETERRORTEXT_PARMS",
       sizeof(VIDEO_GETERRORTEXT_PARMS),
       {FIELD(VIDEO_GETERRORTEXT_PARMS, dwError), FIELD(VIDEO_GETERRORTEXT_PARMS, lpText, FieldKind::Pointer),
        FIELD(VIDEO_GETERRORTEXT_PARMS, dwLength, FieldKind::Unsigned, 0, "lpText")}},
  };
  return all;
}

#undef FIELD

// Null means the name is not a structure; Read relies on this to tell structures from the plain
// kinds.
const Structure* FindStructure(const std::string& name) {
  for (const Structure& s : Structures()) {
    if (name == s.name) return &s;
  }
  return nullptr;
}

const Field* FindField(const Structure& structure, const std::string& name) {
  for (const Field& f : structure.fields) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

// For "buffer" and "text" the value written is a size in bytes, not content; for "DWORD" it is the
// number to store.
constexpr std::array kPlainKinds = {"buffer", "text", "DWORD"};
// Keys that may stand beside the kind. Read passes over them when it looks for the kind, so no
// kind may have one of these names.
constexpr std::array kModifiers = {"size", "freed", "file"};

bool IsModifier(const std::string& key) {
  for (const char* m : kModifiers) {
    if (key == m) return true;
  }
  return false;
}

bool IsPlainKind(const std::string& key) {
  for (const char* k : kPlainKinds) {
    if (key == k) return true;
  }
  return false;
}

// Copies bytes, so the address needs no alignment. A field smaller than a DWORD lands in the low
// bytes with zeros above it, which relies on a little-endian host.
DWORD Load(const std::uint8_t* at, BYTE size) {
  DWORD value = 0;
  std::memcpy(&value, at, size);
  return value;
}

// Keeps the low bytes and drops the rest without an error: 0x12345 stored in 2 bytes leaves
// 0x2345.
void Store(std::uint8_t* at, BYTE size, DWORD value) { std::memcpy(at, &value, size); }

// Moves the field's top bit to bit 31 and shifts back arithmetically. For 2 bytes the shift is 16:
// 0xFFFE becomes 0xFFFE0000 and then -2.
std::int64_t SignExtend(DWORD value, BYTE size) {
  const int shift = static_cast<int>(sizeof(DWORD) - size) * kBitsPerByte;
  return static_cast<std::int32_t>(value << shift) >> shift;
}

// A constant's name wins over four characters. Any other string of length four is taken as
// characters, even digits such as "1234"; the remaining values go to ReadNumber.
host::Expected<DWORD> ReadFourCC(const nlohmann::json& value) {
  if (value.is_string() && value.get<std::string>().size() == 4 && !ConstantValue(value.get<std::string>())) {
    const std::string s = value.get<std::string>();
    return MakeFourCC(s[0], s[1], s[2], s[3]);
  }
  return ReadNumber(value);
}

// Each byte is padded to two digits, so the result always has 32 of them, in lower case.
std::string Md5Hex(const std::uint8_t* data, std::size_t size) {
  std::uint8_t digest[MD5_DIGEST_SIZE];
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, size, data);
  md5_digest(&context, sizeof digest, digest);
  std::string hex;
  char two[3];
  for (std::uint8_t b : digest) {
    std::snprintf(two, sizeof two, "%02x", b);
    hex += two;
  }
  return hex;
}

}  // namespace

// Accepts a number, a constant's name, digits in a string, or an array of these, and refuses what
// does not fit in 32 bits instead of cutting it.
host::Expected<DWORD> ReadNumber(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    if (n > UINT32_MAX) return host::Error{"the number " + value.dump() + " does not fit in 32 bits"};
    return static_cast<DWORD>(n);
  }
  // The JSON parser stores numbers without a minus sign as unsigned, handled above, so only the
  // lower bound is checked here. A negative number keeps its two's complement bits: -1 becomes
  // 0xFFFFFFFF.
  if (value.is_number_integer()) {
    auto n = value.get<std::int64_t>();
    if (n < INT32_MIN) return host::Error{"the number " + value.dump() + " does not fit in 32 bits"};
    return static_cast<DWORD>(static_cast<std::int32_t>(n));
  }
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    if (auto constant = ConstantValue(text)) return *constant;
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const std::string digits = hex ? text.substr(2) : text;
    // strtoull would skip blanks and accept a sign, so the first character has to be a digit. Text
    // left over, as in "12ab", is refused below, and so is an overflow, for which strtoull returns
    // its largest value.
    if (!digits.empty() && std::isxdigit(static_cast<unsigned char>(digits[0]))) {
      char* end = nullptr;
      unsigned long long n = std::strtoull(digits.c_str(), &end, hex ? kHexBase : kDecimalBase);
      if (*end == '\0' && n <= UINT32_MAX) return static_cast<DWORD>(n);
    }
    return host::Error{"no constant is named " + value.dump()};
  }
  // The items are combined with OR, as flags are: values 1 and 2 give 3, and an empty array gives
  // 0.
  if (value.is_array()) {
    DWORD flags = 0;
    for (const auto& item : value) {
      auto one = ReadNumber(item);
      if (!one) return one.error();
      flags |= *one;
    }
    return flags;
  }
  return host::Error{"a number, a constant's name or an array of them, not " + value.dump()};
}

// Both limits are checked before either count changes, so a refused block costs nothing.
host::Status BlockBudget::Take(DWORD size) {
  if (blocks_ == kMaxRunBlocks) {
    return host::Error{"a script makes at most " + std::to_string(kMaxRunBlocks) + " blocks"};
  }
  if (bytes_ + size > maxBytes_) {
    return host::Error{"the blocks of a script hold at most " + std::to_string(maxBytes_) + " bytes together"};
  }
  ++blocks_;
  bytes_ += size;
  return {};
}

// Finds the kind, prepares the first bytes in ordinary memory, then allocates the block and copies
// them in. On any error the partly built block is destroyed, along with the children it already
// owns.
host::Expected<std::unique_ptr<Block>> Block::Read(const nlohmann::json& written, const BlockContext& context) {
  if (!written.is_object()) return host::Error{"a block is a JSON object, not " + written.dump()};
  std::unique_ptr<Block> block(new Block);
  for (const auto& [key, value] : written.items()) {
    if (IsModifier(key)) continue;
    if (!block->kind_.empty()) return host::Error{"a block has one kind, not " + block->kind_ + " and " + key};
    if (!IsPlainKind(key) && FindStructure(key) == nullptr) {
      return host::Error{"no block kind is named " + key + " (" + StructureNames() + ", buffer, text, DWORD)"};
    }
    block->kind_ = key;
  }
  if (block->kind_.empty()) return host::Error{"a block names its kind: " + written.dump()};
  // The key is known to exist, since the kind was taken from this object's own keys.
  const nlohmann::json& content = written[block->kind_];
  // The block's first bytes; a buffer's or a text's zero bytes are those of the new block.
  std::vector<std::uint8_t> image;
  DWORD size = 0;
  if (const Structure* structure = FindStructure(block->kind_)) {
    block->structure_ = structure;
    image.assign(structure->size, 0);
    if (!content.is_object()) return host::Error{block->kind_ + " takes an object of its fields"};
    if (host::Status filled = block->Fill(content, context, image); !filled) return filled.error();
    size = structure->size;
  } else if (block->kind_ == "DWORD") {
    auto value = ReadNumber(content);
    if (!value) return value.error();
    image.assign(kDwordSize, 0);
    Store(image.data(), kDwordSize, *value);
    size = kDwordSize;
  } else {
    auto count = ReadNumber(content);
    if (!count) return count.error();
    size = *count;
  }
  // An explicit size replaces the natural one, smaller or larger. A DWORD block with size 2
  // receives only the first 2 of its 4 bytes.
  if (written.contains("size")) {
    auto given = ReadNumber(written["size"]);
    if (!given) return given.error();
    size = *given;
  }
  if (size == 0 || size > win16::kMaxBlockSize) {
    return host::Error{"a block is 1 to " + std::to_string(win16::kMaxBlockSize) + " bytes, not " +
                       std::to_string(size)};
  }
  // Charged before allocating, so an exhausted budget stops the block before it takes memory.
  // Children were charged earlier, while Fill read them.
  if (host::Status taken = context.budget.Take(size); !taken) return taken.error();
  block->memory_ = win16::AllocBlock(size);
  if (!block->memory_) return host::Error{"no segmented memory for a block of " + std::to_string(size) + " bytes"};
  if (!image.empty()) std::memcpy(block->memory_.host, image.data(), std::min<std::size_t>(size, image.size()));
  if (written.contains("freed") && !written["freed"].is_boolean()) return host::Error{"\"freed\" takes true or false"};
  // Only noted here; the memory stays allocated until FreeRequested is called.
  block->freeRequested_ = written.contains("freed") && written["freed"].get<bool>();
  if (written.contains("file")) {
    if (!written["file"].is_string()) return host::Error{"\"file\" takes a file name"};
    block->file_ = written["file"].get<std::string>();
    if (context.checkFile) {
      if (host::Status own = context.checkFile(block->file_); !own) return own.error();
    }
    // With writing off, the file name is still checked and later printed, but nothing is written.
    block->writeFile_ = context.writeFiles;
  }
  return block;
}

// Works in three passes: defaults for every field, then the fields given, then the lengths left
// out. Each pass may overwrite the one before it.
host::Status Block::Fill(const nlohmann::json& fields, const BlockContext& context, std::vector<std::uint8_t>& image) {
  for (const Field& f : structure_->fields) {
    DWORD value = f.kind == FieldKind::Handle ? context.channelId : f.byDefault;
    Store(image.data() + f.offset, f.size, value);
  }
  for (const auto& [name, value] : fields.items()) {
    const Field* f = FindField(*structure_, name);
    if (f == nullptr) return host::Error{kind_ + " has no field " + name};
    host::Expected<DWORD> number = DWORD{0};
    if (f->kind == FieldKind::Pointer && value.is_object()) {
      auto child = Read(value, context);
      if (!child) return child.error();
      number = (*child)->Pointer();
      // The child is kept with the field that points to it, which lets the lengths below and
      // DecodeStructure pair them again.
      children_.emplace_back(f, std::move(*child));
    } else if (f->kind == FieldKind::Pointer && value.is_null()) {
      number = DWORD{kNullFarPtr};
    } else if (f->kind == FieldKind::Procedure && value == "callback") {
      number = context.callback;
    } else if (f->kind == FieldKind::FourCC) {
      number = ReadFourCC(value);
    } else {
      number = ReadNumber(value);
    }
    if (!number) return host::Error{kind_ + "." + name + ": " + number.error().Message()};
    Store(image.data() + f->offset, f->size, *number);
  }
  // Has to wait until all fields are read, because the length may come before its pointer:
  // dwBufferLength sorts ahead of lpData. With a 100-byte block in lpData and no dwBufferLength
  // given, the length becomes 100.
  for (const Field& f : structure_->fields) {
    if (f.lengthOf == nullptr || fields.contains(f.name)) continue;
    for (const auto& [pointer, child] : children_) {
      if (std::string(pointer->name) == f.lengthOf) Store(image.data() + f.offset, f.size, child->Size());
    }
  }
  return {};
}

// The memory is missing if reading failed before the allocation, and already returned if
// FreeRequested freed it. Children free their own.
Block::~Block() {
  if (memory_ && !freed_) win16::FreeBlock(memory_.base);
}

// Calling it again is harmless, since freed_ is set. Pointers to the freed block stay as they are
// in its parent's memory, and children without a request of their own stay allocated.
void Block::FreeRequested() {
  for (auto& [field, child] : children_) child->FreeRequested();
  if (freeRequested_ && !freed_) {
    win16::FreeBlock(memory_.base);
    freed_ = true;
  }
}

// Matches only the start of a block, not an address inside it. Below a freed block the search goes
// on, as its children may still be allocated.
const Block* Block::Find(FARPTR pointer) const {
  if (memory_.base == pointer && !freed_) return this;
  for (const auto& [field, child] : children_) {
    if (const Block* found = child->Find(pointer)) return found;
  }
  return nullptr;
}

// The freed case comes first because that memory must not be read any more. `written` receives the
// first failure to write a file anywhere in the tree.
std::string Block::Decode(host::Status& written) const {
  JsonObject out;
  if (freed_) return out.Text(kind_, "freed").Str();
  if (structure_ != nullptr) return out.Raw(kind_, DecodeStructure(written)).Str();
  if (kind_ == "DWORD") {
    // A block made smaller than a DWORD reports its size instead of being read past its end.
    if (memory_.size < kDwordSize) return out.Raw(kind_, JsonObject().Number("size", memory_.size).Str()).Str();
    return out.Number(kind_, Load(memory_.host, kDwordSize)).Str();
  }
  if (kind_ == "text") {
    const char* text = reinterpret_cast<const char*>(memory_.host);
    // The text may fill the block without a terminating zero, so the search for one stops at the
    // block's size.
    return out.Text(kind_, std::string(text, strnlen(text, memory_.size))).Str();
  }
  return out.Raw(kind_, DecodeBuffer(memory_.size, written)).Str();
}

std::string Block::DecodeStructure(host::Status& written) const {
  JsonObject out;
  if (memory_.size < structure_->size) out.Number("size", memory_.size);
  for (const Field& f : structure_->fields) {
    // A field that does not lie wholly inside a shortened block is left out; the "size" printed
    // above tells why.
    if (f.offset + f.size > memory_.size) continue;
    DWORD value = Load(memory_.host + f.offset, f.size);
    const Block* child = nullptr;
    for (const auto& [pointer, block] : children_) {
      // The child is followed only while the field still holds its address. If the pointer was
      // changed since, the new value is printed as a number.
      if (pointer == &f && block->Pointer() == value) child = block.get();
    }
    if (child == nullptr) {
      if (f.kind == FieldKind::Signed) {
        out.Number(f.name, SignExtend(value, f.size));
      } else {
        out.Number(f.name, value);
      }
      continue;
    }
    DWORD used = child->Size();
    if (f.usedBy != nullptr) {
      const Field* usedField = FindField(*structure_, f.usedBy);
      if (usedField->offset + usedField->size <= memory_.size) {
        // The count comes from the block's memory and may exceed the buffer, so it is capped: of a
        // 1000-byte buffer, a count of 600 gives 600 bytes and a count of 5000 gives 1000.
        used = std::min(used, Load(memory_.host + usedField->offset, usedField->size));
      }
    }
    // Only a live buffer is cut to the used bytes; other kinds, and a freed buffer, describe
    // themselves.
    out.Raw(f.name, child->kind_ == "buffer" && !child->freed_
                        ? JsonObject().Raw("buffer", child->DecodeBuffer(used, written)).Str()
                        : child->Decode(written));
  }
  return out.Str();
}

// `used` must not exceed the block's size, and both callers see to that. Decoding also writes the
// file, so decoding again replaces it.
std::string Block::DecodeBuffer(DWORD used, host::Status& written) const {
  JsonObject out;
  out.Number("size", memory_.size).Number("bytes", used).Text("md5", Md5Hex(memory_.host, used));
  if (!file_.empty()) {
    out.Text("file", file_);
    if (host::Status wrote = WriteFile(used); !wrote) {
      out.Text("fileError", wrote.error().Message());
      // A later failure does not replace the first, though each one appears in its own buffer's
      // "fileError".
      if (written) written = wrote;
    }
  }
  return out.Str();
}

host::Status Block::WriteFile(DWORD used) const {
  if (!writeFile_) return {};
  const auto failed = [this](int error) {
    return host::Status(host::Error{"cannot write " + file_ + ": " + std::strerror(error)});
  };
  const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
  if (fd < 0) return failed(errno);
  // One write may take only part of the bytes, so the loop continues from where it stopped. With
  // nothing used, the file is left empty.
  for (DWORD done = 0; done < used;) {
    const ssize_t n = ::write(fd, memory_.host + done, used - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved before close can change it. A write of 0 bytes sets no errno and is
      // reported as a full disk.
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return failed(error);
    }
    done += static_cast<DWORD>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too.
  if (::close(fd) != 0) return failed(errno);
  return {};
}

// Lists the names in table order for Read's message about an unknown kind, so a new structure
// appears there by itself.
std::string StructureNames() {
  std::string names;
  for (const Structure& s : Structures()) names += (names.empty() ? "" : ", ") + std::string(s.name);
  return names;
}

}  // namespace tool::send
