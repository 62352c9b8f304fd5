// The PNG encoder module's entry point: the encoder on libpng behind the interface the tool sees.
#include "writers/png_encoder.h"
#include "writers/png_module.h"
#include "win16/host/host_module.h"

namespace writers {
namespace {

class PngModule final : public PngEncoder {
 public:
  host::Expected<std::vector<std::uint8_t>> EncodePng(int width, int height,
                                                      std::span<const std::uint8_t> dib) override {
    return writers::EncodePng(width, height, dib);
  }
};

}  // namespace
}  // namespace writers

WIN16_HOST_MODULE_EXPORTS(orvcap_png_encoder, writers::PngModule)
