/*
 * Paints a whole dialog, frame included, from the state of its windows and the current mouse
 * interaction, keeping nothing between calls. PaintDialog lays down the background, edge and
 * caption, then hands each visible child to the painter for its kind. These painters move the
 * child's rectangle into window pixels, clip to it, draw, and lift the clip again. The scroll bar,
 * list and close box geometry is kept in separate functions that depend only on their arguments,
 * so that other code can find the same parts the painters draw.
 */
#include "desktop/dialog_painter.h"

#include <algorithm>
#include <sstream>
#include <vector>

#include "win16/user/user.h"

namespace desktop {
namespace {

using win16::Window;
using win16::WindowKind;

Color PatternColor(char c) {
  switch (c) {
    case 'K':
      return kDarkShadow;
    case 'D':
      return kShadow;
    case 'W':
      return kHighlight;
    case 'L':
      return kFace;
    default:
      return kWindow;  // 'I', the interior
  }
}

// The raised edge of buttons and scroll-bar parts: white and black outside, grey inside.
void RaisedEdge(Canvas& c, const Rect& r) {
  c.Fill(r, kFace);
  c.Frame(r, kHighlight, kDarkShadow);
  c.Frame(r.Inset(1), kFace, kShadow);
}

// The raised edge of the window frame and of scroll-bar arrows: light grey and black outside,
// white and grey inside.
void WindowEdge(Canvas& c, const Rect& r) {
  c.Frame(r, kFace, kDarkShadow);
  c.Frame(r.Inset(1), kHighlight, kShadow);
}

// The sunken edge of list boxes and check boxes.
void SunkenEdge(Canvas& c, const Rect& r) {
  c.Frame(r, kShadow, kHighlight);
  c.Frame(r.Inset(1), kDarkShadow, kFace);
}

// Centres the font's cell, not the visible glyphs. A font taller than the rectangle gives a top
// above it, and the caller's clip cuts the excess.
int TextTop(const DialogFonts& f, const Rect& r) { return r.y + (r.h - TTF_FontHeight(f.regular.get())) / 2; }

void Label(Canvas& c, const DialogFonts& f, int x, int y, const std::string& text, bool enabled) {
  if (enabled) {
    c.Text(f.regular.get(), x, y, text, kText);
  } else {
    c.EtchedText(f.regular.get(), x, y, text);
  }
}

// Child rectangles are relative to the client area, but the canvas covers the whole window: a
// control at (10, 10) is drawn at (13, 31), past the 3-pixel frame and the 18-pixel caption.
Rect Local(const Window& w) { return {ClientLeft() + w.rect.x, ClientTop() + w.rect.y, w.rect.width, w.rect.height}; }

void PushButton(Canvas& c, const DialogFonts& f, const Window& w, const Window& dialog, const Interaction& s) {
  Rect r = Local(w);
  c.Clip(r);
  const Window* focus = win16::FindWindow(dialog.focus);
  bool focused = dialog.focus == w.handle;
  // The default look goes to the focused push button, else to the default push button.
  bool isDefault =
      focus != nullptr && focus->kind == WindowKind::PushButton ? focused : (w.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
  // A held button looks pressed only while pressedInside holds; otherwise it is drawn raised
  // although it is still the pressed one.
  bool down = s.pressed == w.handle && s.pressedInside;
  Rect face = r;
  c.Fill(r, kFace);
  // The black outline uses the outermost pixel, so the bevel moves in by one; other buttons have
  // their bevel on the full rectangle.
  if (isDefault || down) {
    c.Frame(r, kDarkShadow, kDarkShadow);
    face = r.Inset(1);
  }
  if (down) {
    c.Frame(face, kShadow, kShadow);
  } else {
    c.Frame(face, kHighlight, kDarkShadow);
    c.Frame(face.Inset(1), kFace, kShadow);
  }
  int tw = Canvas::TextWidth(f.regular.get(), w.text);
  int tx = r.x + (r.w - tw) / 2 + (down ? 1 : 0);
  int ty = TextTop(f, r) + (down ? 1 : 0);
  Label(c, f, tx, ty, w.text, w.enabled);
  // Inset from the face, not the button: a focused 75 x 23 button has a 73 x 21 face and a 67 x 15
  // focus frame.
  if (focused) c.DottedFrame(face.Inset(3));
  c.NoClip();
}

// One character per pixel, in the letters of PatternColor. Each row must keep its 12 characters,
// because CheckOrRadio also indexes the ring directly by row and column.
const char* const kRadioRing[12] = {
    "....DDDD....", "..DDKKKKDD..", ".DKKIIIIKKW.", ".DKIIIIIIIW.", "DKIIIIIIIILW", "DKIIIIIIIILW",
    "DKIIIIIIIILW", "DKIIIIIIIILW", ".DKIIIIIIILW", ".DLIIIIIILLW", "..WWLLLLWW..", "....WWWW....",
};
const char* const kRadioDot[4] = {".KK.", "KKKK", "KKKK", ".KK."};
const char* const kCheckMark[7] = {"......K", ".....KK", "K...KKK", "KK.KKK.", "KKKKK..", ".KKK...", "..K...."};

void CheckOrRadio(Canvas& c, const DialogFonts& f, const Window& w, const Window& dialog, const Interaction& s) {
  Rect r = Local(w);
  c.Clip(r);
  bool radio = w.kind == WindowKind::RadioButton;
  int box = radio ? 12 : 13;
  Rect mark{r.x, r.y + (r.h - box) / 2, box, box};
  bool down = s.pressed == w.handle && s.pressedInside;
  Color interior = down || !w.enabled ? kFace : kWindow;
  if (radio) {
    c.Pattern(mark.x, mark.y, kRadioRing, 12, [](char ch) { return PatternColor(ch); });
    // The pattern's colour function captures nothing and always gives 'I' the window colour, so a
    // grey interior needs a second pass over those pixels. It must come before the dot, which lies
    // on top of them.
    if (interior != kWindow) {
      for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 12; ++col) {
          if (kRadioRing[row][col] == 'I') c.Pixel(mark.x + col, mark.y + row, interior);
        }
      }
    }
    if (w.check) {
      c.Pattern(mark.x + 4, mark.y + 4, kRadioDot, 4, [](char) { return kText; });
    }
  } else {
    SunkenEdge(c, mark);
    // The sunken edge takes two pixels a side, leaving 9 x 9 of the 13 x 13 box; the 7 x 7 mark at
    // offset 3 then has one free pixel all round.
    c.Fill(mark.Inset(2), interior);
    if (w.check) {
      Color markColor = w.enabled ? kText : kGrayText;
      for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 7; ++col) {
          if (kCheckMark[row][col] == 'K') c.Pixel(mark.x + 3 + col, mark.y + 3 + row, markColor);
        }
      }
    }
  }
  int tx = r.x + box + 4;
  int ty = TextTop(f, r);
  Label(c, f, tx, ty, w.text, w.enabled);
  if (dialog.focus == w.handle) {
    int tw = Canvas::TextWidth(f.regular.get(), w.text);
    c.DottedFrame({tx - 1, ty, tw + 2, TTF_FontHeight(f.regular.get())});
  }
  c.NoClip();
}

void GroupBox(Canvas& c, const DialogFonts& f, const Window& w) {
  Rect r = Local(w);
  c.Clip(r);
  int th = TTF_FontHeight(f.regular.get());
  // The frame's top edge runs through the middle of the title: with a 13-pixel font it lies 6
  // pixels below the control's top.
  Rect line{r.x, r.y + th / 2, r.w, r.h - th / 2};
  // The etched frame: a white outline one pixel right of and below a grey one.
  c.Frame({line.x + 1, line.y + 1, line.w - 1, line.h - 1}, kHighlight, kHighlight);
  // Grey is drawn second so that it wins where the outlines cross. Both are one pixel smaller than
  // the area, which keeps the shifted white one inside the clip.
  c.Frame({line.x, line.y, line.w - 1, line.h - 1}, kShadow, kShadow);
  std::string text = w.text;
  if (!text.empty()) {
    int tw = Canvas::TextWidth(f.regular.get(), text);
    int tx = r.x + 8;
    // Wipes the frame line behind the title, with a pixel to spare on each side, so it must follow
    // the frame and precede the text.
    c.Fill({tx - 1, r.y, tw + 2, th}, kFace);
    Label(c, f, tx, r.y, text, w.enabled);
  }
  c.NoClip();
}

void StaticText(Canvas& c, const DialogFonts& f, const Window& w) {
  Rect r = Local(w);
  c.Clip(r);
  TTF_Font* font = f.regular.get();
  int th = TTF_FontHeight(font);
  // Words wrap at the control's width.
  std::istringstream words(w.text);
  std::vector<std::string> lines;
  std::string word, line;
  // Whitespace only separates words here, so runs of spaces and line breaks in the text come out
  // as a single space.
  while (words >> word) {
    std::string tryLine = line.empty() ? word : line + " " + word;
    // With a width of 60, a line of 50 that the next word would bring to 75 is finished and the
    // word starts a new one. A word too wide by itself still gets a line, cut by the clip; the
    // test for an empty line keeps a blank line from being added before it.
    if (!line.empty() && Canvas::TextWidth(font, tryLine) > r.w) {
      lines.push_back(line);
      line = word;
    } else {
      line = tryLine;
    }
  }
  if (!line.empty()) lines.push_back(line);
  DWORD align = w.style & SS_TYPEMASK;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int tw = Canvas::TextWidth(font, lines[i]);
    int tx = align == SS_CENTER ? r.x + (r.w - tw) / 2 : align == SS_RIGHT ? r.x + r.w - tw : r.x;
    Label(c, f, tx, r.y + static_cast<int>(i) * th, lines[i], w.enabled);
  }
  c.NoClip();
}

void Arrow(Canvas& c, const Rect& r, int direction, bool enabled, bool down) {
  // direction: 0 left, 1 right, 2 up, 3 down
  if (down) {
    c.Fill(r, kFace);
    c.Frame(r, kShadow, kShadow);
  } else {
    c.Fill(r, kFace);
    WindowEdge(c, r);
  }
  int cx = r.x + r.w / 2 + (down ? 1 : 0);
  int cy = r.y + r.h / 2 + (down ? 1 : 0);
  // Four strokes of 1, 3, 5 and 7 pixels build the triangle, starting at the tip. Opposite
  // directions cover the same four columns or rows, from -2 to +1 around the centre, so paired
  // arrows look alike.
  auto draw = [&](int ox, int oy, Color color) {
    for (int k = 0; k < 4; ++k) {
      int span = 2 * k + 1;
      switch (direction) {
        case 0:
          c.VLine(cx - 2 + k + ox, cy - k + oy, span, color);
          break;
        case 1:
          c.VLine(cx + 1 - k + ox, cy - k + oy, span, color);
          break;
        case 2:
          c.HLine(cx - k + ox, cy - 2 + k + oy, span, color);
          break;
        default:
          c.HLine(cx - k + ox, cy + 1 - k + oy, span, color);
          break;
      }
    }
  };
  if (enabled) {
    draw(0, 0, kText);
  } else {
    // The white copy, one pixel right and down, goes first so that the grey arrow covers it and
    // only its rim shows, like etched text.
    draw(1, 1, kHighlight);
    draw(0, 0, kGrayText);
  }
}

void ScrollBarBody(Canvas& c, const Rect& r, bool vertical, int minPos, int maxPos, int pos, bool enabled) {
  ScrollParts p = ScrollBarParts(r, vertical, minPos, maxPos, pos);
  bool usable = enabled && maxPos > minPos;
  // The trough covers the entire bar and the parts are painted over it. Without a range to scroll,
  // or when disabled, the thumb is left out and the arrows are etched.
  c.Checker(r, kFace, kHighlight);
  Arrow(c, p.lineUp, vertical ? 2 : 0, usable, false);
  Arrow(c, p.lineDown, vertical ? 3 : 1, usable, false);
  if (usable) {
    c.Fill(p.thumb, kFace);
    WindowEdge(c, p.thumb);
  }
}

void ScrollBar(Canvas& c, const Window& w, const Interaction& s) {
  Rect r = Local(w);
  c.Clip(r);
  // During a drag the thumb is drawn at the dragged position, whatever position the control itself
  // holds.
  int pos = s.scrolling == w.handle ? s.dragPosition : w.scrollPos;
  ScrollBarBody(c, r, (w.style & SBS_VERT) != 0, w.scrollMin, w.scrollMax, pos, w.enabled);
  c.NoClip();
}

void ListBox(Canvas& c, const DialogFonts& f, const Window& w, const Window& dialog) {
  Rect r = Local(w);
  c.Clip(r);
  bool border = (w.style & WS_BORDER) != 0;
  if (border) SunkenEdge(c, r);
  Rect text = ListTextArea(r);
  // ListTextArea always takes off the border and the scroll bar's width, so a list without a
  // border uses its full rectangle instead.
  if (!border) text = r;
  c.Fill(text, kWindow);
  TTF_Font* font = f.regular.get();
  int lh = TTF_FontHeight(font);
  int visible = win16::VisibleLines(w);
  c.Clip(text);
  // Goes one line past the visible count so that leftover space at the bottom shows the start of
  // the next line, cut by the clip to the text area.
  for (int i = 0; i <= visible; ++i) {
    int line = w.topLine + i;
    if (line >= static_cast<int>(w.lines.size())) break;
    Rect item{text.x, text.y + i * lh, text.w, lh};
    bool selected = line == w.selection;
    if (selected) c.Fill(item, kSelection);
    c.Text(font, item.x + 2, item.y, w.lines[static_cast<std::size_t>(line)], selected ? kSelectionText : kText, false);
    if (selected && dialog.focus == w.handle) c.DottedFrame(item);
  }
  // The scroll bar of a bordered list lies outside the text area, so the clip must widen to the
  // control before it is drawn.
  c.Clip(r);
  if (w.style & WS_VSCROLL) {
    int count = static_cast<int>(w.lines.size());
    // The last top line that still fills the list: 20 lines with 8 visible give 12. When all lines
    // fit it is 0, and the bar is drawn disabled.
    int maxTop = std::max(0, count - visible);
    ScrollBarBody(c, ListScrollBar(r), true, 0, maxTop, std::min(w.topLine, maxTop), w.enabled && maxTop > 0);
  }
  c.NoClip();
}

void Caption(Canvas& c, const DialogFonts& f, const Window& dialog, const Interaction& s) {
  int width = WindowWidth(dialog);
  // One pixel less than kCaptionHeight, so a row of face colour stays between the caption and the
  // client area.
  Rect bar{kFrameWidth, kFrameWidth, width - 2 * kFrameWidth, kCaptionHeight - 1};
  c.Fill(bar, s.active ? kCaption : kShadow);
  TTF_Font* bold = f.bold.get();
  int ty = bar.y + (bar.h - TTF_FontHeight(bold)) / 2;
  // Keeps a long title from running under the close box; the space is reserved even when the
  // dialog has no box.
  c.Clip({bar.x, bar.y, bar.w - kCloseBoxWidth - 4, bar.h});
  c.Text(bold, bar.x + 2, ty, dialog.text, s.active ? kCaptionText : kFace, false);
  c.NoClip();
  if (dialog.style & WS_SYSMENU) {
    Rect box = CloseBox(dialog);
    if (s.closePressed) {
      c.Fill(box, kFace);
      c.Frame(box, kDarkShadow, kHighlight);
      c.Frame(box.Inset(1), kShadow, kFace);
    } else {
      RaisedEdge(c, box);
    }
    static const char* const kCross[7] = {"KK....KK", ".KK..KK.", "..KKKK..", "...KK...",
                                          "..KKKK..", ".KK..KK.", "KK....KK"};
    int off = s.closePressed ? 1 : 0;
    c.Pattern(box.x + (box.w - 8) / 2 + off, box.y + (box.h - 7) / 2 + off, kCross, 7, [](char) { return kText; });
  }
}

}  // namespace

Rect CloseBox(const win16::Window& dialog) {
  int width = WindowWidth(dialog);
  // Two pixels in from the caption's top and right edges: in a window 200 wide the box starts at x
  // = 179, y = 5.
  return {width - kFrameWidth - 2 - kCloseBoxWidth, kFrameWidth + 2, kCloseBoxWidth, kCloseBoxHeight};
}

ScrollParts ScrollBarParts(const Rect& bar, bool vertical, int minPos, int maxPos, int pos) {
  ScrollParts p;
  int length = vertical ? bar.h : bar.w;
  // A bar too short for everything shrinks its thumb first, then its arrows: a length of 40 leaves
  // 8 pixels for the thumb, and a length of 20 gives two arrows of 10 and no thumb.
  int arrow = std::min(vertical ? kListScrollWidth : kScrollArrowWidth, length / 2);
  int thumb = std::min(kScrollThumbWidth, std::max(0, length - 2 * arrow));
  p.trackStart = arrow;
  p.trackLength = std::max(0, length - 2 * arrow - thumb);
  int range = maxPos - minPos;
  // The range is tested first because std::clamp needs ordered bounds and the division a nonzero
  // one. For a length of 100, the range 0 to 10 and position 5, the track is 52 and the offset 26,
  // so the thumb starts at 42.
  int offset = range > 0 ? (std::clamp(pos, minPos, maxPos) - minPos) * p.trackLength / range : 0;
  auto part = [&](int start, int len) {
    return vertical ? Rect{bar.x, bar.y + start, bar.w, len} : Rect{bar.x + start, bar.y, len, bar.h};
  };
  p.lineUp = part(0, arrow);
  p.lineDown = part(length - arrow, arrow);
  p.thumb = part(arrow + offset, thumb);
  p.pageUp = part(arrow, offset);
  // Takes whatever is left, so the five parts cover the bar without gaps or overlap.
  p.pageDown = part(arrow + offset + thumb, length - 2 * arrow - offset - thumb);
  return p;
}

int ScrollPositionAt(const ScrollParts& parts, int minPos, int maxPos, int edge) {
  if (parts.trackLength <= 0 || maxPos <= minPos) return minPos;
  // The edge counts from the start of the bar, arrow included; past either end of the track it is
  // held at that end.
  int offset = std::clamp(edge - parts.trackStart, 0, parts.trackLength);
  // Adding half the track rounds to the nearest position, which makes up for the truncation in
  // ScrollBarParts: on a track of 52 with the range 0 to 10, position 3 is drawn at offset 15, and
  // 15 reads back as 3.
  return minPos + (offset * (maxPos - minPos) + parts.trackLength / 2) / parts.trackLength;
}

Rect ListTextArea(const Rect& list) {
  Rect inner = list.Inset(kListBorder);
  return {inner.x, inner.y, inner.w - kListScrollWidth, inner.h};
}

Rect ListScrollBar(const Rect& list) {
  Rect inner = list.Inset(kListBorder);
  // Takes exactly the strip that ListTextArea leaves free: in a list 100 wide at x = 0, the text
  // spans 2 to 81 and the bar 82 to 97.
  return {inner.x + inner.w - kListScrollWidth, inner.y, kListScrollWidth, inner.h};
}

void PaintDialog(Canvas& canvas, const DialogFonts& fonts, const win16::Window& dialog, const Interaction& state) {
  int width = WindowWidth(dialog), height = WindowHeight(dialog);
  // The surface may still carry a clip, which would keep the background from covering the previous
  // picture.
  canvas.NoClip();
  canvas.Fill({0, 0, width, height}, kFace);
  WindowEdge(canvas, {0, 0, width, height});
  if (dialog.style & WS_CAPTION) Caption(canvas, fonts, dialog, state);
  // Controls in reverse template order, so that the first control is on top, as the z order has it.
  for (auto it = dialog.children.rbegin(); it != dialog.children.rend(); ++it) {
    const Window* w = win16::FindWindow(*it);
    // Handles that no longer lead to a window are skipped like hidden controls.
    if (w == nullptr || !(w->style & WS_VISIBLE)) continue;
    switch (w->kind) {
      case WindowKind::PushButton:
        PushButton(canvas, fonts, *w, dialog, state);
        break;
      case WindowKind::CheckBox:
      case WindowKind::RadioButton:
        CheckOrRadio(canvas, fonts, *w, dialog, state);
        break;
      case WindowKind::GroupBox:
        GroupBox(canvas, fonts, *w);
        break;
      case WindowKind::Static:
        StaticText(canvas, fonts, *w);
        break;
      case WindowKind::ScrollBar:
        ScrollBar(canvas, *w, state);
        break;
      case WindowKind::ListBox:
        ListBox(canvas, fonts, *w, dialog);
        break;
      default:
        break;
    }
  }
}

}  // namespace desktop
