// Dialog templates as a resource file holds them (the DIALOG form: a header, then one item per
// control, each aligned to 4 bytes; texts in UTF-16).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "win16/kernel/resources.h"
#include "win16/kernel/types.h"

namespace win16 {

// The predefined control classes, by their atoms.
constexpr WORD kButtonAtom = 0x80, kEditAtom = 0x81, kStaticAtom = 0x82, kListBoxAtom = 0x83, kScrollBarAtom = 0x84,
               kComboBoxAtom = 0x85;

struct DialogItemTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  INT16 x = 0, y = 0, cx = 0, cy = 0;
  WORD id = 0;
  ResourceId windowClass;  // an atom, or a class name
  ResourceId text;         // a text, or a number (an icon or bitmap of a static control)
  std::vector<std::uint8_t> creationData;
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  INT16 x = 0, y = 0, cx = 0, cy = 0;
  ResourceId menu;         // number 0: no menu
  ResourceId windowClass;  // number 0: the dialog class
  std::string caption;
  WORD pointSize = 0;  // with DS_SETFONT
  std::string faceName;
  std::vector<DialogItemTemplate> items;
};

// Parses a template. False with a reason when it is damaged; nothing is read past its end.
// Texts are converted from UTF-16 to the 8-bit character set (code page 1252 for the ASCII and
// Latin-1 range, '?' for anything else).
bool ParseDialogTemplate(std::span<const std::uint8_t> bytes, DialogTemplate& out, std::string& error);

// The dialog templates of a resource file (as a module carries it), in the file's order. False
// with a reason when the file or a template is damaged.
bool ParseDialogResources(std::span<const std::uint8_t> resourceFile, std::vector<DialogTemplate>& out,
                          std::string& error);

// The class atom of a control: the atom itself, or the atom of a predefined class named by text
// ("Button", "Static", ... without case); 0 for any other class.
WORD ClassAtom(const ResourceId& windowClass);

}  // namespace win16
