// ChannelInstance: the record of one open channel, a fixed block of the module's local heap.
// Its 16-bit offset in the data segment is the dwDriverID of every later message.
#pragma once

#include "win16/kernel/types.h"

#pragma pack(push, 1)
struct ChannelInstance {
  DWORD Tag;          // FOURCC_VCAP
  DWORD ChannelType;  // VIDEO_EXTERNALIN or VIDEO_IN: the low four bits of the open flags
  DWORD OpenFlags;    // dwFlags of the VIDEO_OPEN_PARMS, unchanged
  DWORD Reserved1;
  DWORD Reserved2;
};
#pragma pack(pop)
static_assert(sizeof(ChannelInstance) == 20);

// Identifiers that are never a record: 0 is no instance, 1 the answer to an open without
// parameters.
constexpr DWORD kNoInstance = 0;
constexpr DWORD kParameterlessOpen = 1;

// The record that an identifier names, or nullptr when the identifier is not a live block of the
// local heap (never opened, or closed already). The record itself is trusted; its Tag is not tested.
ChannelInstance* InstanceFromId(DWORD id);
DWORD IdFromInstance(const ChannelInstance* instance);
