/*
 * Converts between a channel record and its identifier, the record's offset in the data segment
 * with a zero high word.
 */
#include "driver/channel_instance.h"

#include "driver/module_data.h"
#include "win16/memory.h"

ChannelInstance* InstanceFromId(DWORD id) {
  if (HiWord(id) != 0) return nullptr;
  return FarPtrTo<ChannelInstance>(MakeFarPtr(ModuleDataSelector, LoWord(id)));
}

DWORD IdFromInstance(const ChannelInstance* instance) {
  return OffsetOf(DataSegmentPointer(*instance));
}
