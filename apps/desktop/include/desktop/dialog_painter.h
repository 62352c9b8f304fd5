// Draws a dialog of the dialog manager as Windows 95 draws it: the dialog frame and navy caption
// with its close box, and every control from its window (push buttons, check boxes, radio
// buttons, group boxes, static text, scroll bars and list boxes), in the dialog's pixels.
#pragma once

#include "desktop/canvas.h"
#include "desktop/fonts.h"
#include "win16/user/window.h"

namespace desktop {

// The non-client area of a dialog with a caption and a dialog frame.
constexpr int kFrameWidth = 3;
constexpr int kCaptionHeight = 18;
constexpr int kCloseBoxWidth = 16, kCloseBoxHeight = 14;
// The scroll bar arrows and thumb, and a list box's own scroll bar.
constexpr int kScrollArrowWidth = 16, kScrollThumbWidth = 16, kListScrollWidth = 16;
// A list box's client edge.
constexpr int kListBorder = 2;

// Where the client area starts in the window, and the window's size for a dialog.
inline int ClientLeft() { return kFrameWidth; }
inline int ClientTop() { return kFrameWidth + kCaptionHeight; }
inline int WindowWidth(const win16::Window& dialog) { return dialog.rect.width + 2 * kFrameWidth; }
inline int WindowHeight(const win16::Window& dialog) { return dialog.rect.height + 2 * kFrameWidth + kCaptionHeight; }
Rect CloseBox(const win16::Window& dialog);

// What the mouse is doing to the dialog, for the pressed looks.
struct Interaction {
  HWND pressed = 0;  // a button held down
  bool pressedInside = false;
  bool closePressed = false;
  HWND scrolling = 0;    // a scroll bar whose thumb is dragged
  int dragPosition = 0;  // the thumb position while dragged
  bool active = true;    // the caption is drawn active
};

// The parts of a scroll bar control, in its own pixels.
struct ScrollParts {
  Rect lineUp, pageUp, thumb, pageDown, lineDown;
  int trackStart = 0, trackLength = 0;  // where the thumb's left edge may travel
};
ScrollParts ScrollBarParts(const Rect& bar, bool vertical, int minPos, int maxPos, int pos);
// The scroll position for a thumb whose leading edge is at `edge` (track coordinates).
int ScrollPositionAt(const ScrollParts& parts, int minPos, int maxPos, int edge);

// A list box: where its lines are drawn, and its own scroll bar.
Rect ListTextArea(const Rect& list);
Rect ListScrollBar(const Rect& list);

void PaintDialog(Canvas& canvas, const DialogFonts& fonts, const win16::Window& dialog, const Interaction& state);

}  // namespace desktop
