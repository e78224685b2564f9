#include "platform/temporary_files.h"
namespace tally {
void RemovePendingTemporaryFiles() {}
}  // namespace tally
