// A table of names for one call of a file operation or a stage, made anew
// for each call: every call looks at the directories as a run of its own
// would, whatever the test made there before it.
#pragma once

#include <list>

#include "platform/name_table.h"

namespace tally::testing {

// A file being written holds the directory it lies in through its table,
// so the table must outlive the file: these tables last until the keeper
// goes, at the end of the test.
class FreshTables {
 public:
  NameTable& Fresh() { return tables_.emplace_back(); }

 private:
  std::list<NameTable> tables_;
};

struct FreshNames {
  NameTable table;
  operator NameTable&() { return table; }  // lives to the end of the call's full expression
};

}  // namespace tally::testing
