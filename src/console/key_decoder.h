// Keys from the bytes a terminal sends in raw mode, decoded by a small state
// machine fed one byte at a time: UTF-8 characters (taken as their code page
// 437 byte), the editing keys, and the escape sequences of the arrow and
// block keys. A lone Esc is told from the start of a sequence by the
// caller: when no byte follows within a short wait it calls FeedPause.
//
// Sequences understood: ESC [ C / ESC O C (Right), ESC [ D / ESC O D
// (Left), ESC [ H, ESC O H, ESC [ 1 ~, ESC [ 7 ~ (Home), ESC [ F, ESC O F,
// ESC [ 4 ~, ESC [ 8 ~ (End), ESC [ 3 ~ (Delete), ESC [ 2 7 u (Esc by its
// key code, as the kitty keyboard protocol sends it and the Windows console
// layer passes Esc on, needing no wait); modifier parameters are ignored.
// Other sequences and control bytes are dropped.
#pragma once

#include <array>
#include <cstdint>

namespace tally {

enum class KeyKind : std::uint8_t {
  Character,  // a printable code page 437 character
  Enter,      // CR or LF
  Backspace,  // DEL or BS
  Escape,
  Interrupt,  // Ctrl-C
  Left,
  Right,
  Home,
  End,
  Delete,
  Refused,  // a character code page 437 cannot show: answered with a beep
};

struct Key {
  KeyKind kind = KeyKind::Refused;
  std::uint8_t character = 0;  // for Character
};

struct KeyDecoder {
  enum class State : std::uint8_t { Ground, Escape, ControlSequence, SingleShift, Utf8 };

  bool cp437Input = false;  // bytes 128-255 are code page 437 characters themselves
  State state = State::Ground;
  char32_t utf8Value = 0;
  int utf8Left = 0;                 // continuation bytes still expected
  std::array<char, 8> parameter{};  // of the control sequence under way
  int parameterLength = 0;
  std::array<Key, 4> ready{};  // decoded keys not yet taken, oldest first
  int readyCount = 0;
};

void FeedKeyByte(KeyDecoder& decoder, std::uint8_t byte);
// No further byte came within the short wait.
void FeedPause(KeyDecoder& decoder);
// True while a key is begun but not complete (then wait briefly for more).
bool AwaitsMoreBytes(const KeyDecoder& decoder);
// The oldest decoded key, if any.
bool TakeKey(KeyDecoder& decoder, Key& key);

}  // namespace tally
