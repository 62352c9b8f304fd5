// The register runs of the capture engine as the hardware tests expect them.
#pragma once

#include "support/packets.h"

namespace orvcap_test {

// EngineSetFilters: sixteen writes; register 144 is 9 for bob, 0x209 for weave.
inline Steps FilterSteps(bool bob) {
  return UnitSteps({{192, 0x107},
                    {144, bob ? 9u : 0x209u},
                    {157, 0},
                    {159, 0},
                    {160, 0},
                    {161, 0},
                    {162, 0},
                    {163, 0},
                    {164, 0},
                    {165, 0},
                    {166, 0},
                    {157, 0},
                    {157, 0},
                    {209, 0},
                    {220, 0},
                    {221, 0xFFFF}});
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

// EngineSetWindow after command 3: registers 149 to 156, then the filter set.
inline Steps WindowSteps(DWORD firstLine, DWORD endLine, bool bob) {
  return Concat({UnitSteps({{149, kWindowWidth},
                            {150, kWindowHeight},
                            {151, kWindowPitch},
                            {152, kWindowBase},
                            {153, firstLine},
                            {154, endLine},
                            {155, 0},
                            {156, 0xFFFF}}),
                 FilterSteps(bob)});
}

}  // namespace orvcap_test
