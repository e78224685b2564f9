// Every location code that an error report can print, in one table so that
// each failing step has its own fixed address. Segment = module, offset = step.
#pragma once

#include "failure/error_report.h"

namespace tally::at {

// Platform (the system clock).
inline constexpr Location kReadClock{0x1000, 0x0010};

// Driver: storage for texts ran out somewhere in the run.
inline constexpr Location kTextStorage{0x1100, 0x0010};
// Driver: the board opened, and the account a run started by root takes.
inline constexpr Location kBoardOpen{0x1100, 0x0020};

// Console (screen operations and line input).
inline constexpr Location kSetColours{0x1200, 0x0010};
inline constexpr Location kMoveCursor{0x1200, 0x0020};
inline constexpr Location kReadLine{0x1200, 0x0030};
inline constexpr Location kReadLineInput{0x1200, 0x0034};  // reading the input failed
inline constexpr Location kReadLineBreak{0x1200, 0x0038};
inline constexpr Location kKeyboardModes{0x1200, 0x0040};  // raw key mode refused

// Conversions.
inline constexpr Location kLeftPart{0x1300, 0x0010};
inline constexpr Location kRightPart{0x1300, 0x0020};
inline constexpr Location kBlankRun{0x1300, 0x0030};
inline constexpr Location kParseNumber{0x1300, 0x0040};

// Settings file.
inline constexpr Location kSettingsOpen{0x2100, 0x0010};
inline constexpr Location kSettingsRead{0x2100, 0x0020};
inline constexpr Location kSettingsItemLength{0x2100, 0x0024};  // an item longer than a text
inline constexpr Location kSettingsClose{0x2100, 0x0028};
inline constexpr Location kSettingsLevel{0x2100, 0x0030};
inline constexpr Location kSettingsLeftovers{0x2100, 0x0038};  // temporaries of killed runs
inline constexpr Location kSettingsCreate{0x2100, 0x0040};
inline constexpr Location kSettingsWrite{0x2100, 0x0048};
inline constexpr Location kSettingsCommit{0x2100, 0x0050};

// Conference file.
inline constexpr Location kConferenceOpen{0x3100, 0x0010};
inline constexpr Location kConferenceLength{0x3100, 0x0020};
inline constexpr Location kConferenceRead{0x3100, 0x0030};
inline constexpr Location kConferenceClose{0x3100, 0x0040};

// Message index files.
inline constexpr Location kIndexOpen{0x3200, 0x0010};
inline constexpr Location kIndexLength{0x3200, 0x0020};
inline constexpr Location kIndexClose{0x3200, 0x0030};

// Listing files.
inline constexpr Location kListingLeftovers{0x4100, 0x0008};  // temporaries of killed runs
inline constexpr Location kListingCreatePlain{0x4100, 0x0010};
inline constexpr Location kListingCreateColour{0x4100, 0x0018};
inline constexpr Location kListingWrite{0x4100, 0x0020};
inline constexpr Location kListingFinish{0x4100, 0x0028};  // both files written out
inline constexpr Location kListingCommitPlain{0x4100, 0x0030};
inline constexpr Location kListingCommitColour{0x4100, 0x0038};

// Run log.
inline constexpr Location kLogOpen{0x4200, 0x0010};
inline constexpr Location kLogWrite{0x4200, 0x0020};
inline constexpr Location kLogClose{0x4200, 0x0030};

}  // namespace tally::at
