// DIALOG templates in the 32-bit resource form: style, extended style, item count, position and
// size, menu, class, caption, and with DS_SETFONT the point size and face name; then the items,
// each aligned to 4 bytes: style, extended style, position and size, id, class, text, and the
// length of creation data that follows.
#include "win16/user/dialog_template.h"

#include <array>

#include "kernel/byte_reader.h"
#include "win16/user/user.h"

namespace win16 {
namespace {

constexpr WORD kExtendedSignature = 0xFFFF;  // the DIALOGEX form starts with version 1, 0xFFFF

// The menu and class of a dialog: 0 for none, 0xFFFF and a number, or a text.
ResourceId NoneNumberOrText(ByteReader& in) {
  std::size_t start = in.offset();
  if (in.Read<WORD>() == 0) return ResourceId::Number(0);
  in.Seek(start);
  return in.NumberOrText();
}

}  // namespace

WORD ClassAtom(const ResourceId& windowClass) {
  if (windowClass.isNumber) return windowClass.number;
  static const std::array<std::pair<const char*, WORD>, 6> kNames = {{{"Button", kButtonAtom},
                                                                      {"Edit", kEditAtom},
                                                                      {"Static", kStaticAtom},
                                                                      {"ListBox", kListBoxAtom},
                                                                      {"ScrollBar", kScrollBarAtom},
                                                                      {"ComboBox", kComboBoxAtom}}};
  for (const auto& [name, atom] : kNames) {
    if (windowClass.Matches(ResourceId::Text(name))) return atom;
  }
  return 0;
}

bool ParseDialogTemplate(std::span<const std::uint8_t> bytes, DialogTemplate& out, std::string& error) {
  out = DialogTemplate{};
  ByteReader in(bytes);
  out.style = in.Read<DWORD>();
  if (in.ok() && HiWord(out.style) == kExtendedSignature && LoWord(out.style) == 1) {
    error = "extended (DIALOGEX) templates are not supported";
    return false;
  }
  out.exStyle = in.Read<DWORD>();
  auto count = in.Read<WORD>();
  out.x = in.Read<INT16>();
  out.y = in.Read<INT16>();
  out.cx = in.Read<INT16>();
  out.cy = in.Read<INT16>();
  out.menu = NoneNumberOrText(in);
  out.windowClass = NoneNumberOrText(in);
  out.caption = in.Utf16();
  if (out.style & DS_SETFONT) {
    out.pointSize = in.Read<WORD>();
    out.faceName = in.Utf16();
  }
  if (!in.ok()) {
    error = "damaged dialog header";
    return false;
  }
  for (WORD i = 0; i < count; ++i) {
    in.Align(4);
    DialogItemTemplate item;
    item.style = in.Read<DWORD>();
    item.exStyle = in.Read<DWORD>();
    item.x = in.Read<INT16>();
    item.y = in.Read<INT16>();
    item.cx = in.Read<INT16>();
    item.cy = in.Read<INT16>();
    item.id = in.Read<WORD>();
    item.windowClass = in.NumberOrText();
    item.text = in.NumberOrText();
    auto extra = in.Read<WORD>();
    auto data = in.Take(extra);
    if (!in.ok()) {
      error = "damaged dialog item " + std::to_string(i) + " of " + std::to_string(count);
      return false;
    }
    item.creationData.assign(data.begin(), data.end());
    out.items.push_back(std::move(item));
  }
  return true;
}

bool ParseDialogResources(std::span<const std::uint8_t> resourceFile, std::vector<DialogTemplate>& out,
                          std::string& error) {
  out.clear();
  std::vector<Resource> resources;
  if (!ParseResourceFile(resourceFile, resources, error)) return false;
  for (const Resource& r : resources) {
    if (!r.type.isNumber || r.type.number != RT_DIALOG) continue;
    DialogTemplate parsed;
    if (!ParseDialogTemplate(r.data, parsed, error)) {
      error = "the dialog " + r.name.Describe() + ": " + error;
      return false;
    }
    out.push_back(std::move(parsed));
  }
  return true;
}

}  // namespace win16
