// The conference file reader and the listing writer on any conference file:
// the table holds at most 100 entries with descriptions of at most 40 bytes,
// and the display files of a level have the sizes their fixed lines and
// rows give, whatever the descriptions hold.
//
// The input: one byte for the number of levels (1 to 8), two bytes (little-
// endian) for each level, then the bytes of sfmconf.dat. The message count
// of each conference is taken from the last two bytes of its record.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../tests/support/fresh_board.h"
#include "console/console_session.h"
#include "console/text_console.h"
#include "fuzz_support.h"
#include "listing/listing_files.h"
#include "scan/conference_reader.h"

using tally::testing::FreshBoard;

using tally::ErrorReport;
using tally::fuzzing::Broken;

namespace {

const bool kInScratch = tally::fuzzing::EnterScratchDirectory();

// Bytes before the rows and after them (six lines each with CR LF), and of
// one row with its CR LF; the row of conference 100 has one more.
constexpr std::int64_t kPlainFixed = 12 * 80;
constexpr std::int64_t kPlainRow = 80;
constexpr std::int64_t kColourFixed =
    84 + 150 + 184 + 168 + 114 + 102 + 108 + 90 + 126 + 162 + 138 + 102 + 12 * 2;
constexpr std::int64_t kColourRow = 134;

std::int64_t SizeOf(const std::string& name) {
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

unsigned ByteAt(std::string_view bytes, std::size_t at) {
  return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)kInScratch;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  tally::RunSettings settings;
  settings.levels.count = static_cast<std::int16_t>(ByteAt(input, 0) % 8 + 1);
  std::size_t at = 1;
  for (int n = 1; n <= settings.levels.count; ++n, at += 2) {
    const unsigned word = ByteAt(input, at) | (ByteAt(input, at + 1) << 8);
    settings.levels.level[static_cast<std::size_t>(n)] =
        static_cast<std::int16_t>(static_cast<int>(word) - (word >= 0x8000 ? 0x10000 : 0));
  }
  const std::string_view conferences = input.substr(std::min(at, input.size()));
  tally::fuzzing::PutFile("sfmconf.dat", conferences);

  tally::ConferenceTable table;
  try {
    table = tally::ReadConferenceFile(FreshBoard());
  } catch (const ErrorReport&) {
    Broken("reading an existing conference file failed");
  }
  if (table.count < 0 || table.count > tally::kMaxConferences) Broken("the table's count");
  for (int k = 1; k <= table.count; ++k) {
    tally::ConferenceEntry& entry = table.entry[static_cast<std::size_t>(k)];
    if (entry.description.size() > 40) Broken("a description longer than 40 bytes");
    const std::size_t last = static_cast<std::size_t>(k) * 128 - 2;
    entry.messageCount = static_cast<std::int16_t>(
        (ByteAt(conferences, last) | (ByteAt(conferences, last + 1) << 8)) & 0x7FFF);
  }

  tally::TextConsole console = tally::OpenScriptedConsole("");
  tally::TotalText total;
  try {
    total = tally::WriteListingFiles(console, FreshBoard(), settings, table);
  } catch (const ErrorReport&) {
    Broken("writing the display files failed");
  }
  if (total.size() > 11) Broken("the total text is longer than its field");

  // The last level's files are the ones under its name now.
  const std::int16_t level = settings.levels.level[static_cast<std::size_t>(settings.levels.count)];
  std::int64_t listed = 0, wider = 0;
  for (int k = 1; k <= table.count; ++k) {
    if (level >= table.entry[static_cast<std::size_t>(k)].accessLevel) {
      ++listed;
      if (k == 100) wider = 1;
    }
  }
  const std::string base = "mglst" + tally::LevelText(level);
  if (SizeOf(base + ".bbs") != kPlainFixed + listed * kPlainRow + wider) {
    Broken("the plain file's size");
  }
  if (SizeOf(base + ".clr") != kColourFixed + listed * kColourRow + wider) {
    Broken("the colour file's size");
  }
  return 0;
}
