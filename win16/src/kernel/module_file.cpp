// Reading a module file: the information section that the module definition produced, the
// resource section, and the defined names of the dynamic symbol table.
#include "win16/kernel/loader.h"

#include <elf.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <sstream>

namespace win16 {
namespace {

constexpr const char* kInfoSection = ".orvcap_modinfo";
constexpr const char* kResourceSection = ".orvcap_rsrc";

template <class T>
bool At(const std::string& bytes, std::uint64_t offset, T& out) {
  if (offset > bytes.size() || sizeof(T) > bytes.size() - offset) return false;
  std::memcpy(&out, bytes.data() + offset, sizeof(T));
  return true;
}

bool Slice(const std::string& bytes, const Elf64_Shdr& s, std::string_view& out) {
  if (s.sh_type == SHT_NOBITS || s.sh_offset > bytes.size() || s.sh_size > bytes.size() - s.sh_offset) {
    return false;
  }
  out = std::string_view(bytes).substr(s.sh_offset, s.sh_size);
  return true;
}

std::string CString(std::string_view table, std::uint64_t offset) {
  if (offset >= table.size()) return {};
  std::string_view rest = table.substr(offset);
  return std::string(rest.substr(0, rest.find('\0')));
}

// The heap size is a WORD.
bool ParseHeapSize(std::string_view text, unsigned& heapSize) {
  unsigned value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value > std::numeric_limits<std::uint16_t>::max()) {
    return false;
  }
  heapSize = value;
  return true;
}

// False when a line holds what is not a value of its kind.
bool ParseInfo(std::string_view text, ModuleInfo& info) {
  std::istringstream lines{std::string(text.substr(0, text.find('\0')))};
  std::string line;
  bool inExports = false;
  while (std::getline(lines, line)) {
    if (inExports) {
      std::istringstream row(line);
      unsigned ordinal = 0;
      std::string name;
      if (row >> ordinal >> name) info.exports.emplace_back(ordinal, name);
    } else if (line.rfind("name=", 0) == 0) {
      info.name = line.substr(5);
    } else if (line.rfind("description=", 0) == 0) {
      info.description = line.substr(12);
    } else if (line.rfind("heapsize=", 0) == 0) {
      if (!ParseHeapSize(std::string_view(line).substr(9), info.heapSize)) return false;
    } else if (line == "exports=") {
      inExports = true;
    }
  }
  return true;
}

}  // namespace

bool ReadModuleInfo(const std::string& path, ModuleInfo& info, std::string& error) {
  info = ModuleInfo{};
  std::string bytes;
  if (!ReadBoundedFile(path, kModuleFile, bytes, error)) return false;
  Elf64_Ehdr eh{};
  if (!At(bytes, 0, eh) || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_shentsize != sizeof(Elf64_Shdr)) {
    error = path + " is not a module file";
    return false;
  }
  info.entry = eh.e_entry;
  std::vector<Elf64_Shdr> sections(eh.e_shnum);
  for (unsigned i = 0; i < eh.e_shnum; ++i) {
    if (!At(bytes, eh.e_shoff + std::uint64_t{i} * sizeof(Elf64_Shdr), sections[i])) {
      error = path + ": damaged section table";
      return false;
    }
  }
  std::string_view names;
  if (eh.e_shstrndx >= sections.size() || !Slice(bytes, sections[eh.e_shstrndx], names)) {
    error = path + ": damaged section names";
    return false;
  }
  bool haveInfo = false;
  for (const Elf64_Shdr& s : sections) {
    std::string_view content;
    if (CString(names, s.sh_name) == kInfoSection && Slice(bytes, s, content)) {
      if (!ParseInfo(content, info)) {
        error = path + ": damaged module information (the heap size is not a number up to 65535)";
        return false;
      }
      haveInfo = true;
    }
    if (CString(names, s.sh_name) == kResourceSection && Slice(bytes, s, content)) {
      info.resources.assign(content.begin(), content.end());
    }
    if (s.sh_type == SHT_DYNSYM && s.sh_link < sections.size() && s.sh_entsize == sizeof(Elf64_Sym)) {
      std::string_view symbols, strings;
      if (!Slice(bytes, s, symbols) || !Slice(bytes, sections[s.sh_link], strings)) continue;
      for (std::size_t k = 0; k + sizeof(Elf64_Sym) <= symbols.size(); k += sizeof(Elf64_Sym)) {
        Elf64_Sym sym{};
        std::memcpy(&sym, symbols.data() + k, sizeof sym);
        int binding = ELF64_ST_BIND(sym.st_info);
        if (sym.st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
        std::string name = CString(strings, sym.st_name);
        if (!name.empty()) info.dynamicExports.push_back(name);
      }
    }
  }
  if (!haveInfo) {
    error = path + " carries no module information";
    return false;
  }
  return true;
}

}  // namespace win16
