#include "console/line_input.h"

#include <string>
#include <utility>
#include <vector>

#include "console/console_session.h"
#include "failure/error_locations.h"
#include "platform/signals.h"
#include "platform/terminal.h"
#include "text/utf8_line.h"

namespace tally {
namespace {

constexpr std::size_t kLongestLine = 255;
constexpr int kEscapeWaitMs = 50;  // the bytes of one key arrive closer together
constexpr int kKeyPromptPauseMs = 300;

// SIGINT while a line is read ends the run as Ctrl-C does.
class BreakCatcher {
 public:
  BreakCatcher() { StartCatchingBreak(); }
  ~BreakCatcher() { StopCatchingBreak(); }
  BreakCatcher(const BreakCatcher&) = delete;
  BreakCatcher& operator=(const BreakCatcher&) = delete;
};

// Raw key mode for the time of one read; the modes before come back on
// every way out.
class KeyMode {
 public:
  explicit KeyMode(int fd) : fd_(fd) { entered_ = EnterKeyMode(fd, previous_); }
  ~KeyMode() { RestoreModes(fd_, previous_); }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;
  bool entered() const { return entered_; }

 private:
  int fd_;
  bool entered_ = false;
  TerminalModes previous_;
};

void CheckBreak() {
  if (BreakArrived()) RaiseError(ErrorMessage::Break, at::kReadLineBreak);
}

// ---- Lines from a redirected standard input or a script ----

// Takes the next line from the input, reading more of it as needed: LF or
// CR LF ends a line, and a last line without either still counts. False
// when no line is left.
bool TakeInputLine(TextConsole& console, Text& line) {
  TerminalLink& link = console.terminal;
  std::size_t end = link.scriptedInput.find('\n');
  while (end == std::string::npos && link.inputFd >= 0) {
    char buffer[4096];
    std::size_t count = 0;
    switch (ReadSomeBytes(link.inputFd, buffer, sizeof buffer, count)) {
      case ReadOutcome::Byte: {
        const std::size_t searchFrom = link.scriptedInput.size();
        link.scriptedInput.append(buffer, count);
        end = link.scriptedInput.find('\n', searchFrom);
        break;
      }
      case ReadOutcome::EndOfInput: link.inputFd = -1; break;
      case ReadOutcome::Interrupted:
        CheckBreak();
        RefreshScreen(console);  // after a stop, the screen is drawn again
        break;
      case ReadOutcome::Timeout: break;
      case ReadOutcome::Failed: RaiseError(ErrorMessage::InputPastEndOfFile, at::kReadLineInput);
    }
    CheckBreak();
  }
  if (end == std::string::npos) {
    if (link.scriptedInput.empty()) return false;
    line = link.scriptedInput;
    link.scriptedInput.clear();
    return true;
  }
  line = link.scriptedInput.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  link.scriptedInput.erase(0, end + 1);
  return true;
}

// The line's characters as the keyboard would have given them; what it
// would have refused is noted for standard error.
Text TakeAsTyped(TerminalLink& link, const Text& bytes) {
  if (!link.characterSetKnown) LearnCharacterSet(link);
  if (link.keys.cp437Input) return bytes;
  Cp437Line line = Cp437LineFromUtf8(bytes);
  if (!line.leftOut.empty()) {
    link.inputNotes += "tallycnf: input line " + std::to_string(link.inputLinesTaken) +
                       ": no code page 437 character for";
    for (const char32_t character : line.leftOut) link.inputNotes += " " + UnicodeName(character);
    link.inputNotes += "; left out\n";
  }
  return std::move(line.text);
}

Text ReadInputLine(TextConsole& console, LineEnd afterEnter) {
  RefreshScreen(console);
  Text bytes;
  {
    BreakCatcher catcher;
    if (!TakeInputLine(console, bytes)) {
      RaiseError(ErrorMessage::InputPastEndOfFile, at::kReadLine);
    }
  }
  ++console.terminal.inputLinesTaken;
  Text line = TakeAsTyped(console.terminal, bytes);
  // As typed: what the keyboard would have refused is not taken.
  if (line.size() > kLongestLine) line.resize(kLongestLine);
  PrintText(console, line);
  if (afterEnter == LineEnd::After) EndLine(console);
  return line;
}

// ---- Lines typed on the keyboard ----

struct Spot {
  int row;
  int column;  // 1-81
};

// The line being typed as it stands on the screen: where each character's
// cell is, so that editing can write over them again.
struct LineOnScreen {
  Spot start;  // the cursor after the prompt
  Text text;
  std::vector<Spot> cells;  // the cell of each character of text
  std::size_t cursor = 0;   // editing position, 0 to text.size()
};

void PlaceCursor(TextConsole& console, Spot spot) {
  console.screen.row = spot.row;
  console.screen.column = spot.column;
}

// Where the cursor stands to write character index next: at its cell when
// it has one, else right behind the last character.
Spot SpotOf(const LineOnScreen& line, std::size_t index) {
  if (index < line.cells.size()) return line.cells[index];
  if (line.cells.empty()) return line.start;
  const Spot last = line.cells.back();
  return Spot{last.row, last.column + 1};
}

// A line end on the window's bottom row (or on row 25) scrolls the window:
// every cell on rows 1-24 moves up one row.
void FollowScroll(LineOnScreen& line) {
  auto up = [](Spot& spot) {
    if (spot.row <= kWindowBottom) --spot.row;
  };
  up(line.start);
  for (Spot& spot : line.cells) up(spot);
}

// Writes the characters from index on at the cursor, as typing does
// (wrapping and scrolling included), and notes where each one landed.
void WriteFrom(TextConsole& console, LineOnScreen& line, std::size_t index) {
  line.cells.resize(index);
  for (std::size_t i = index; i < line.text.size(); ++i) {
    const bool wrapsAtBottom =
        console.screen.column > kScreenColumns && console.screen.row >= kWindowBottom;
    PrintText(console, Text(1, line.text[i]));
    if (wrapsAtBottom) FollowScroll(line);
    line.cells.push_back(Spot{console.screen.row, console.screen.column - 1});
  }
}

// Blanks the cells of characters from index on, which are no longer part
// of the line.
void BlankCells(TextConsole& console, const std::vector<Spot>& cells, std::size_t index) {
  for (std::size_t i = index; i < cells.size(); ++i) {
    if (cells[i].row < 1) continue;  // scrolled off the top
    PlaceCursor(console, cells[i]);
    PrintText(console, " ");
  }
}

void InsertCharacter(TextConsole& console, LineOnScreen& line, std::uint8_t character) {
  if (line.text.size() >= kLongestLine) {
    Beep(console);
    return;
  }
  PlaceCursor(console, SpotOf(line, line.cursor));
  line.text.insert(line.cursor, 1, static_cast<char>(character));
  WriteFrom(console, line, line.cursor);
  ++line.cursor;
  PlaceCursor(console, SpotOf(line, line.cursor));
}

// Removes the character at index and closes the gap on the screen.
void RemoveCharacter(TextConsole& console, LineOnScreen& line, std::size_t index) {
  const std::vector<Spot> before = line.cells;
  line.text.erase(index, 1);
  PlaceCursor(console, SpotOf(line, index));
  WriteFrom(console, line, index);
  BlankCells(console, before, line.text.size());
  line.cursor = index;
  PlaceCursor(console, SpotOf(line, line.cursor));
}

void EmptyLine(TextConsole& console, LineOnScreen& line) {
  BlankCells(console, line.cells, 0);
  line.text.clear();
  line.cells.clear();
  line.cursor = 0;
  PlaceCursor(console, line.start);
}

// The next key, waiting for it; the screen is brought up to date before
// any wait, so that what was typed shows.
Key NextKey(TextConsole& console) {
  TerminalLink& link = console.terminal;
  Key key;
  while (!TakeKey(link.keys, key)) {
    unsigned char byte = 0;
    ReadOutcome outcome = ReadOneByte(link.inputFd, 0, byte);
    if (outcome == ReadOutcome::Timeout) {
      if (AwaitsMoreBytes(link.keys)) {
        outcome = ReadOneByte(link.inputFd, kEscapeWaitMs, byte);
      } else {
        RefreshScreen(console);
        outcome = ReadOneByte(link.inputFd, -1, byte);
      }
    }
    switch (outcome) {
      case ReadOutcome::Byte: FeedKeyByte(link.keys, byte); break;
      case ReadOutcome::Timeout: FeedPause(link.keys); break;
      case ReadOutcome::Interrupted: break;
      case ReadOutcome::EndOfInput: RaiseError(ErrorMessage::InputPastEndOfFile, at::kReadLine);
      case ReadOutcome::Failed: RaiseError(ErrorMessage::InputPastEndOfFile, at::kReadLineInput);
    }
    CheckBreak();
  }
  return key;
}

Text ReadTypedLine(TextConsole& console, LineEnd afterEnter) {
  // The terminal's own modes are kept for the end of the run before raw
  // mode changes them.
  TakeOverScreen(console);
  KeyMode keyMode(console.terminal.inputFd);
  // A terminal that refuses raw mode has gone away: no key can come from it.
  if (!keyMode.entered()) RaiseError(ErrorMessage::InputPastEndOfFile, at::kKeyboardModes);
  BreakCatcher catcher;
  // The prompt shows only now, so that every key typed at it arrives in raw
  // mode, Ctrl-C as a key.
  RefreshScreen(console);
  LineOnScreen line;
  line.start = Spot{console.screen.row, console.screen.column};
  while (true) {
    const Key key = NextKey(console);
    switch (key.kind) {
      case KeyKind::Character: InsertCharacter(console, line, key.character); break;
      case KeyKind::Backspace:
        if (line.cursor > 0) RemoveCharacter(console, line, line.cursor - 1);
        break;
      case KeyKind::Delete:
        if (line.cursor < line.text.size()) RemoveCharacter(console, line, line.cursor);
        break;
      case KeyKind::Escape: EmptyLine(console, line); break;
      case KeyKind::Left:
        if (line.cursor > 0) --line.cursor;
        break;
      case KeyKind::Right:
        if (line.cursor < line.text.size()) ++line.cursor;
        break;
      case KeyKind::Home: line.cursor = 0; break;
      case KeyKind::End: line.cursor = line.text.size(); break;
      case KeyKind::Refused: Beep(console); break;
      case KeyKind::Interrupt:
        DiscardTypedKeys(console.terminal.inputFd);
        console.terminal.keys = KeyDecoder{.cp437Input = console.terminal.keys.cp437Input};
        RaiseError(ErrorMessage::Break, at::kReadLineBreak);
      case KeyKind::Enter:
        if (afterEnter == LineEnd::None) {
          PlaceCursor(console, SpotOf(line, line.cursor));
        } else {
          PlaceCursor(console, SpotOf(line, line.text.size()));
          EndLine(console);
        }
        return line.text;
    }
    PlaceCursor(console, SpotOf(line, line.cursor));
  }
}

}  // namespace

Text ReadLine(TextConsole& console, const Text& prompt, LineEnd afterEnter) {
  PrintText(console, prompt);
  if (console.terminal.keyboard) return ReadTypedLine(console, afterEnter);
  return ReadInputLine(console, afterEnter);
}

void WaitForAnyKey(TextConsole& console) {
  TerminalLink& link = console.terminal;
  if (!link.keyboard) return;
  RefreshScreen(console);
  KeyMode keyMode(link.inputFd);
  // Without raw mode no single key can be read; the prompt then does not
  // hold the run up.
  if (!keyMode.entered()) return;
  PauseMilliseconds(kKeyPromptPauseMs);
  DiscardTypedKeys(link.inputFd);
  unsigned char byte = 0;
  ReadOutcome outcome;
  while ((outcome = ReadOneByte(link.inputFd, -1, byte)) == ReadOutcome::Interrupted) {
    RefreshScreen(console);  // after a stop, the screen is drawn again
  }
  // The rest of a key that sends several bytes (an arrow key) must not
  // reach the shell after us.
  while (outcome == ReadOutcome::Byte) outcome = ReadOneByte(link.inputFd, kEscapeWaitMs, byte);
  DiscardTypedKeys(link.inputFd);
}

}  // namespace tally
