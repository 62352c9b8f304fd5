// The mark of a run whose driver is open and will store its settings when it closes: a shared lock
// (flock) on ".NAME.inuse" beside the registry store, which holds the process ids of the runs that
// took it, one a line. A change of the settings made meanwhile by another program is replaced at
// that close; the settings verbs look for the mark to say so.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace client {

// The file of the mark for the registry store at `store`: ".NAME.inuse" beside the file.
std::string CardInUsePath(const std::string& store);

class CardInUse {
 public:
  CardInUse() = default;
  ~CardInUse();
  CardInUse(const CardInUse&) = delete;
  CardInUse& operator=(const CardInUse&) = delete;

  // Takes the mark beside the platform's registry store (none for a store in memory, or where the
  // file cannot be made: the mark only informs). Held until Release or the end of the object.
  void Take();
  // Lets the mark go; the last run to let it go empties the file of the ids.
  void Release();

 private:
  int fd_ = -1;
};

// The processes other than this one that hold the mark of the platform's registry store now.
std::vector<pid_t> CardUsers();

}  // namespace client
