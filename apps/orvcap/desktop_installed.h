// Installs an input driver and a renderer as the platform's desktop for a verb's run, and puts
// the ones before back.
#pragma once

#include "win16/user/desktop.h"

namespace tool {

class DesktopInstalled {
 public:
  DesktopInstalled(win16::InputDriver* input, win16::Renderer* renderer)
      : input_(win16::InstallInputDriver(input)), renderer_(win16::InstallRenderer(renderer)) {}
  ~DesktopInstalled() {
    win16::InstallInputDriver(input_);
    win16::InstallRenderer(renderer_);
  }
  DesktopInstalled(const DesktopInstalled&) = delete;
  DesktopInstalled& operator=(const DesktopInstalled&) = delete;

 private:
  win16::InputDriver* input_;
  win16::Renderer* renderer_;
};

}  // namespace tool
