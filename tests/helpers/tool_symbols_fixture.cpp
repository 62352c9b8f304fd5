// A module with one symbol of each family the plugin's symbol check looks for: the tool's
// namespace, CLI11, nlohmann-json and nettle.
namespace tool {
void SendVerb() {}
}  // namespace tool

namespace CLI {
void App() {}
}  // namespace CLI

namespace nlohmann {
void json() {}
}  // namespace nlohmann

extern "C" void nettle_md5_init() {}
