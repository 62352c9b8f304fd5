// DriverState: the one global record of the driver, in the module's data segment.
#pragma once

#include "escape/packets.h"
#include "win16/kernel/types.h"

// The six settings of the Video Source dialog, copied and restored as one block.
struct SourceSettings {
  INT16 InputConnector;  // 1 = Composite, 0 = S-Video
  INT16 InputStandard;   // 1 = NTSC, 0 = PAL
  BYTE Contrast;
  BYTE Brightness;
  BYTE Color;
  INT16 AutoDetect;  // 1 = detect the video standard automatically
};

// The three settings of the Video Format dialog, copied and restored as one block.
struct FormatSettings {
  INT16 FilterVideo;  // 1 = filter the captured video
  INT16 BobVideo;     // 1 = bob (field) capture
  LONG ModeIndex;     // index into CaptureModeTable
};

struct DriverStateRecord {
  // Decoder register shadows; their first values come from the module image (0).
  BYTE DecoderIform;    // register 0x01
  BYTE DecoderControl;  // register 0x0B
  BYTE DecoderAdc;      // register 0x1A

  // Module, instances and hardware handles.
  HINSTANCE ModuleInstance;
  WORD OpenCount;
  WORD ExtInOpenCount;
  WORD VideoInOpenCount;
  DWORD CaptureUnitHandle;
  WORD HardwareReady;
  BYTE DisplayInfo[escape::display_info::kPacketSize];

  // Settings.
  SourceSettings Source;
  FormatSettings Format;

  // Dialog backups.
  SourceSettings SourceDialogBackup;
  FormatSettings FormatDialogBackup;

  // Capture-unit and stream flags, detection timing.
  WORD StreamInitialized;
  WORD CaptureUnitReady;
  WORD Streaming;
  WORD DetectInProgress;
  WORD OpenDetectPending;
  DWORD OpenDetectTime;
  DWORD FadeLevel;

  // Formats and rectangles.
  BITMAPINFOHEADER CaptureFormat;
  BITMAPINFOHEADER SourceFormat;
  WORD CaptureStride;
  LONG ExtInWidth;
  LONG ExtInHeight;
  RECT ExtInDestRect;
  RECT CaptureSourceRect;
  RECT CaptureDestRect;

  // Display access.
  HDC ScreenDC;

  // Stream.
  FARPTR QueueHead;
  FARPTR QueueTail;
  DWORD StreamTime;
  DWORD MicroSecPerFrame;
  DWORD FramesCaptured;
  DWORD FramesSkipped;
  VIDEO_STREAM_INIT_PARMS StreamParams;
};

// The record itself, inside the module's data segment.
extern DriverStateRecord& DriverState;

// The zero-terminated registry key name in DisplayInfo.
inline const char* VendorKeyName() {
  return reinterpret_cast<const char*>(DriverState.DisplayInfo + escape::display_info::kVendorKey.offset);
}
