// A second program on the same registry file, for the tests that need real processes. It takes
// the store once at its start, as a long-running program does, and then sets values in it:
//
//   registry_writer FILE NAME COUNT        sets NAME0 .. NAME<COUNT-1>, each to its number
//   registry_writer FILE NAME COUNT wait   sets NAME to 0, writes "ready" on standard output,
//                                          waits for a line on standard input, then sets NAME
//                                          to 1 .. COUNT
//   registry_writer FILE NAME 0            sets NAME to 0, writes "started" on standard output,
//                                          then sets NAME to 1, 2, ... until it is killed
//
// The values live in HKEY_LOCAL_MACHINE\SOFTWARE\Orvanel\VFW, which it creates. Exit status 1
// and a line on standard error when something fails.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "win16/registry/registry_host.h"

namespace {

constexpr char kKeyPath[] = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvanel\\VFW";

std::vector<std::uint8_t> Text(unsigned long n) {
  std::string text = std::to_string(n);
  std::vector<std::uint8_t> data(text.begin(), text.end());
  data.push_back(0);
  return data;
}

bool Set(const std::string& name, unsigned long n) {
  win16::RegistryOutcome outcome = win16::RegistrySetValue(kKeyPath, name, REG_SZ, Text(n));
  if (!outcome) std::cerr << "registry_writer: " << outcome.message << "\n";
  return static_cast<bool>(outcome);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::cerr << "usage: registry_writer FILE NAME COUNT [wait]\n";
    return 2;
  }
  const std::string name = argv[2];
  const unsigned long count = std::stoul(argv[3]);
  const bool wait = argc == 5 && std::string(argv[4]) == "wait";
  std::string error;
  if (!win16::UseRegistryFile(argv[1], win16::RegistryStart::Load, error)) {
    std::cerr << "registry_writer: " << error << "\n";
    return 1;
  }
  if (auto outcome = win16::RegistryCreateKey(kKeyPath); !outcome) {
    std::cerr << "registry_writer: " << outcome.message << "\n";
    return 1;
  }
  if (count == 0) {
    if (!Set(name, 0)) return 1;
    std::cout << "started" << std::endl;
    for (unsigned long n = 1;; ++n) {
      if (!Set(name, n)) return 1;
    }
  }
  if (wait) {
    if (!Set(name, 0)) return 1;
    std::cout << "ready" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    for (unsigned long n = 1; n <= count; ++n) {
      if (!Set(name, n)) return 1;
    }
    return 0;
  }
  for (unsigned long n = 0; n < count; ++n) {
    if (!Set(name + std::to_string(n), n)) return 1;
  }
  return 0;
}
