/*
 * Turns trace lines into short strings in one pass: the call field of a line selects its format,
 * and calls without a branch here are dropped. The dialog's children are looked up first, since
 * the lines carry window handles while the output needs ids. The helpers above the loop put ids
 * and message numbers into readable form.
 */
#include "dialogs/call_sequence.h"

#include <cstdio>
#include <map>

#include "dialogs/dialog_messages.h"
#include "support/trace_capture.h"
#include "win16/user/window.h"

namespace orvcap_test {
namespace {

using orvcap_test::TraceField;

// Decimal text to hex, so "1025" becomes "0x401". std::stoul throws when the text does not start
// with a number.
std::string Hex(const std::string& decimal) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%lx", std::stoul(decimal));
  return text;
}

}  // namespace

std::vector<std::string> DialogCalls(const std::vector<std::string>& traceLines, HWND dialog) {
  std::map<std::string, std::string> controlIds;
  if (const win16::Window* d = win16::FindWindow(dialog)) {
    for (HWND child : d->children) {
      if (const win16::Window* c = win16::FindWindow(child)) {
        // Read as signed, so an id of 0xFFFF is named -1.
        controlIds[std::to_string(child)] = std::to_string(static_cast<INT16>(c->id));
      }
    }
  }
  auto control = [&](const std::string& line) {
    auto it = controlIds.find(TraceField(line, "window"));
    // A handle that is not a direct child of the dialog keeps its number, as "window 123".
    return it != controlIds.end() ? it->second : "window " + TraceField(line, "window");
  };
  std::vector<std::string> calls;
  for (const std::string& line : traceLines) {
    std::string call = TraceField(line, "call");
    if (call == "Escape") {
      // Compares with the last string kept, so escapes separated only by dropped calls still
      // merge.
      if (calls.empty() || calls.back() != "Escape") calls.push_back(call);
    } else if (call == "SendMessage" && TraceField(line, "window") == std::to_string(dialog)) {
      // Other messages to the dialog itself are dropped here, before the general SendMessage
      // branch can list them.
      if (TraceField(line, "message") == std::to_string(WM_DLG_REFRESH)) calls.push_back("Refresh");
    } else if (call == "SendMessage") {
      calls.push_back(call + " " + control(line) + " " + Hex(TraceField(line, "message")) + " " +
                      TraceField(line, "wParam"));
    } else if (call == "SetScrollRange") {
      calls.push_back(call + " " + control(line) + " " + TraceField(line, "min") + " " + TraceField(line, "max"));
    } else if (call == "SetScrollPos") {
      calls.push_back(call + " " + control(line) + " " + TraceField(line, "pos"));
    } else if (call == "SetWindowText") {
      calls.push_back(call + " " + control(line) + " " + TraceField(line, "text"));
    } else if (call == "EnableWindow") {
      calls.push_back(call + " " + control(line) + " " + TraceField(line, "enable"));
    } else if (call == "SetTimer") {
      calls.push_back(call + " " + TraceField(line, "id") + " " + TraceField(line, "elapse"));
    } else if (call == "KillTimer") {
      calls.push_back(call + " " + TraceField(line, "id"));
    } else if (call == "EndDialog") {
      calls.push_back(call + " " + TraceField(line, "nResult"));
    }
  }
  return calls;
}

}  // namespace orvcap_test
