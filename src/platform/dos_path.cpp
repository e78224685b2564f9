#include "platform/dos_path.h"
namespace tally {
HostPath ResolveDosName(const std::string& dosName) { return HostPath{dosName, true, false}; }
}  // namespace tally
