#include "state/channel_instance.h"

#include "state/module_data.h"
#include "win16/kernel/kernel.h"
#include "win16/kernel/memory.h"

ChannelInstance* InstanceFromId(DWORD id) {
  // Only a live block of the local heap can be a record: a closed instance's identifier, or any
  // other number, never reaches the record's fields.
  if (HiWord(id) != 0 || LocalSize(LoWord(id)) < sizeof(ChannelInstance)) return nullptr;
  return FarPtrTo<ChannelInstance>(MakeFarPtr(ModuleDataSelector, LoWord(id)));
}

DWORD IdFromInstance(const ChannelInstance* instance) { return OffsetOf(DataSegmentPointer(*instance)); }
