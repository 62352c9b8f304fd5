// The register runs of the capture engine as the hardware tests expect them.
#pragma once

#include "escape/registers.h"
#include "support/packets.h"

namespace orvcap_test {

namespace unit_reg = escape::capture_unit::reg;

// EngineSetFilters: sixteen writes; the capture mode is 9 for bob, 0x209 for weave.
inline Steps FilterSteps(bool bob) {
  return UnitSteps({{unit_reg::kFormat, 0x107},
                    {unit_reg::kMode, bob ? 9u : 0x209u},
                    {unit_reg::kOverlay0, 0},
                    {unit_reg::kOverlay1, 0},
                    {unit_reg::kOverlay2, 0},
                    {unit_reg::kOverlay3, 0},
                    {unit_reg::kOverlay4, 0},
                    {unit_reg::kOverlay5, 0},
                    {unit_reg::kOverlay6, 0},
                    {unit_reg::kOverlay7, 0},
                    {unit_reg::kOverlay8, 0},
                    {unit_reg::kOverlay0, 0},
                    {unit_reg::kOverlay0, 0},
                    {unit_reg::kOverlay9, 0},
                    {unit_reg::kOverlay10, 0},
                    {unit_reg::kOverlay11, 0xFFFF}});
}

// The output of command 3 that the tests answer with, and the writes that copy it.
constexpr DWORD kWindowBase = 0x000A0000, kWindowWidth = 0x111, kWindowHeight = 0x222, kWindowPitch = 0x333;

inline void AnswerWindow(ScriptedDisplayDriver& driver) {
  driver.AnswerCommand(3, 1)
      .Output(88, kWindowBase)
      .Output(92, kWindowWidth)
      .Output(96, kWindowHeight)
      .Output(100, kWindowPitch);
}

// EngineSetWindow after command 3: the window, its lines and its clip, then the filter set.
inline Steps WindowSteps(DWORD firstLine, DWORD endLine, bool bob) {
  return Concat({UnitSteps({{unit_reg::kWindowWidth, kWindowWidth},
                            {unit_reg::kWindowHeight, kWindowHeight},
                            {unit_reg::kWindowPitch, kWindowPitch},
                            {unit_reg::kWindowBase, kWindowBase},
                            {unit_reg::kFirstLine, firstLine},
                            {unit_reg::kEndLine, endLine},
                            {unit_reg::kClipFirst, 0},
                            {unit_reg::kClipLast, 0xFFFF}}),
                 FilterSteps(bob)});
}

}  // namespace orvcap_test
