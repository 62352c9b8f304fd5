// Module resources: the compiled resource file (.res, the 32-bit form the resource compiler
// writes) that a module carries, and the lookup of one resource by type and name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "win16/kernel/types.h"

namespace win16 {

constexpr WORD RT_DIALOG = 5, RT_VERSION = 16;

// A resource type or name: a number (an integer resource) or a text, compared without case.
struct ResourceId {
  bool isNumber = true;
  WORD number = 0;
  std::string text;

  static ResourceId Number(WORD n) { return {true, n, {}}; }
  static ResourceId Text(std::string t) { return {false, 0, std::move(t)}; }
  bool Matches(const ResourceId& other) const;
  std::string Describe() const;  // "101" or "\"NAME\""
};

struct Resource {
  ResourceId type;
  ResourceId name;
  WORD language = 0;
  WORD memoryFlags = 0;
  std::vector<std::uint8_t> data;
};

// Parses a resource file. False with a one-line reason when a record is damaged (sizes that run
// past the end, unterminated names); nothing is read past the end of `bytes`.
bool ParseResourceFile(std::span<const std::uint8_t> bytes, std::vector<Resource>& out, std::string& error);

// Makes the resources in `bytes` (a resource file) the resources of the module `instance`,
// replacing what it had; the bytes are copied. False, and nothing registered, when they cannot
// be parsed.
bool RegisterModuleResources(HINSTANCE instance, std::span<const std::uint8_t> bytes);
void UnregisterModuleResources(HINSTANCE instance);

// The resource of the module `instance` with this type and name (the first of them when several
// languages are present), or nullptr. The resource stays valid until the module's resources are
// registered anew or unregistered.
const Resource* FindModuleResource(HINSTANCE instance, const ResourceId& type, const ResourceId& name);

// How a module names a resource in a 16-bit call: MAKEINTRESOURCE(n) (selector 0, offset n), or a
// far pointer to its name. Gives false when the far pointer cannot be resolved.
bool ResourceIdFromFarPtr(FARPTR name, ResourceId& out);

}  // namespace win16

constexpr FARPTR MAKEINTRESOURCE(WORD n) { return MakeFarPtr(0, n); }
