/*
 * Turns terminal input into line keys one byte at a time. The state between calls lives in the
 * decoder, so a sequence may be split over several reads. Finished keys queue in it until TakeKey
 * removes them, oldest first. When input pauses while AwaitsMoreBytes is true, FeedPause settles
 * what the open sequence meant.
 */
#include "console/key_decoder.h"

#include <string_view>

#include "text/cp437.h"

namespace tally {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

void Emit(KeyDecoder& decoder, KeyKind kind, std::uint8_t character = 0) {
  // With the queue full the new key is dropped and those already waiting are kept.
  if (decoder.readyCount == static_cast<int>(decoder.ready.size())) return;  // typed too far ahead
  decoder.ready[static_cast<std::size_t>(decoder.readyCount++)] = Key{kind, character};
}

void EmitCharacter(KeyDecoder& decoder, char32_t character) {
  const int byte = UnicodeToCp437(character);
  // One test refuses both a negative result and the codes 0 to 1Fh, which would otherwise enter
  // the line as control bytes.
  if (byte < 0x20) {
    Emit(decoder, KeyKind::Refused);
  } else {
    Emit(decoder, KeyKind::Character, static_cast<std::uint8_t>(byte));
  }
}

void FinishControlSequence(KeyDecoder& decoder, std::uint8_t final) {
  const std::string_view parameter(decoder.parameter.data(),
                                   static_cast<std::size_t>(decoder.parameterLength));
  // Set before the switch, so that a final byte that yields no key ends the sequence too.
  decoder.state = KeyDecoder::State::Ground;
  switch (final) {
    case 'C': Emit(decoder, KeyKind::Right); return;
    case 'D': Emit(decoder, KeyKind::Left); return;
    case 'H': Emit(decoder, KeyKind::Home); return;
    case 'F': Emit(decoder, KeyKind::End); return;
    case '~': {
      // Without a semicolon find gives npos and the whole parameter is taken; "3;5" gives "3", so
      // Delete with a modifier is still Delete.
      const std::string_view first = parameter.substr(0, parameter.find(';'));
      if (first == "1" || first == "7") Emit(decoder, KeyKind::Home);
      if (first == "4" || first == "8") Emit(decoder, KeyKind::End);
      if (first == "3") Emit(decoder, KeyKind::Delete);
      return;
    }
    case 'u':
      // A key by its code: the form in which Esc comes without the wait.
      if (parameter.substr(0, parameter.find(';')) == "27") Emit(decoder, KeyKind::Escape);
      return;
    default: return;  // up, down, function keys and the rest: not line keys
  }
}

void FeedGround(KeyDecoder& decoder, std::uint8_t byte) {
  if (byte == kEsc) {
    decoder.state = KeyDecoder::State::Escape;
  } else if (byte == '\r' || byte == '\n') {
    // A terminal in raw mode sends CR; LF comes from Ctrl-J and from keys
    // typed ahead while the terminal was not in raw mode.
    Emit(decoder, KeyKind::Enter);
  } else if (byte == 0x7F || byte == 0x08) {
    Emit(decoder, KeyKind::Backspace);
  } else if (byte == 0x03) {
    Emit(decoder, KeyKind::Interrupt);
  } else if (byte < 0x20) {
    // other control keys do nothing in a line
  } else if (byte < 0x80) {
    Emit(decoder, KeyKind::Character, byte);
  } else if (decoder.cp437Input) {
    Emit(decoder, KeyKind::Character, byte);
  } else if ((byte & 0xE0) == 0xC0) {
    decoder.state = KeyDecoder::State::Utf8;
    // The lead byte's low bits start the value and utf8Left counts the bytes to come: C3 A9 starts
    // as 3, then becomes 3 << 6 | 29h = E9h.
    decoder.utf8Value = byte & 0x1Fu;
    decoder.utf8Left = 1;
  } else if ((byte & 0xF0) == 0xE0) {
    decoder.state = KeyDecoder::State::Utf8;
    decoder.utf8Value = byte & 0x0Fu;
    decoder.utf8Left = 2;
  } else if ((byte & 0xF8) == 0xF0) {
    decoder.state = KeyDecoder::State::Utf8;
    decoder.utf8Value = byte & 0x07u;
    decoder.utf8Left = 3;
  } else {
    Emit(decoder, KeyKind::Refused);  // a stray continuation byte
  }
}

}  // namespace

void FeedKeyByte(KeyDecoder& decoder, std::uint8_t byte) {
  switch (decoder.state) {
    case KeyDecoder::State::Ground: FeedGround(decoder, byte); return;
    case KeyDecoder::State::Escape:
      if (byte == '[') {
        decoder.state = KeyDecoder::State::ControlSequence;
        decoder.parameterLength = 0;
      } else if (byte == 'O') {
        decoder.state = KeyDecoder::State::SingleShift;
      } else {
        // Esc followed at once by another key: the Esc, then that key.
        decoder.state = KeyDecoder::State::Ground;
        Emit(decoder, KeyKind::Escape);
        // The state is back at Ground before this call, since the byte may open a sequence of its
        // own: after Esc Esc the second one waits in Escape.
        FeedGround(decoder, byte);
      }
      return;
    case KeyDecoder::State::ControlSequence:
      if (byte >= 0x40 && byte <= 0x7E) {
        FinishControlSequence(decoder, byte);
      } else if (byte >= 0x20 && byte <= 0x3F) {
        // Parameter bytes past the buffer's end are dropped but still consumed, so that a long
        // sequence does not spill into the line as typed characters.
        if (decoder.parameterLength < static_cast<int>(decoder.parameter.size())) {
          decoder.parameter[static_cast<std::size_t>(decoder.parameterLength++)] =
              static_cast<char>(byte);
        }
      } else {
        decoder.state = KeyDecoder::State::Ground;  // broken sequence: dropped
        FeedGround(decoder, byte);
      }
      return;
    case KeyDecoder::State::SingleShift:
      // Clears what an earlier control sequence left, as this form carries no parameter; Esc O H
      // then gives Home just as Esc [ H does.
      decoder.parameterLength = 0;
      FinishControlSequence(decoder, byte);
      return;
    case KeyDecoder::State::Utf8:
      if ((byte & 0xC0) != 0x80) {
        decoder.state = KeyDecoder::State::Ground;
        Emit(decoder, KeyKind::Refused);
        // The byte that broke the character is a key in its own right: E2h followed by "a" gives
        // Refused, then "a".
        FeedGround(decoder, byte);
        return;
      }
      decoder.utf8Value = (decoder.utf8Value << 6) | (byte & 0x3Fu);
      if (--decoder.utf8Left == 0) {
        decoder.state = KeyDecoder::State::Ground;
        EmitCharacter(decoder, decoder.utf8Value);
      }
      return;
  }
}

// Only the lack of a following byte tells the Esc key from the start of a sequence, so the caller
// reports the pause here. Whatever was open, the next byte starts afresh.
void FeedPause(KeyDecoder& decoder) {
  switch (decoder.state) {
    case KeyDecoder::State::Ground: return;
    case KeyDecoder::State::Escape: Emit(decoder, KeyKind::Escape); break;
    case KeyDecoder::State::Utf8: Emit(decoder, KeyKind::Refused); break;
    case KeyDecoder::State::ControlSequence:
    case KeyDecoder::State::SingleShift: break;  // cut off: dropped
  }
  decoder.state = KeyDecoder::State::Ground;
}

bool AwaitsMoreBytes(const KeyDecoder& decoder) {
  return decoder.state != KeyDecoder::State::Ground;
}

bool TakeKey(KeyDecoder& decoder, Key& key) {
  if (decoder.readyCount == 0) return false;
  // The oldest key is at index 0 and the rest move down one place, which keeps the order typed. On
  // an empty queue the caller's key is left as it was.
  key = decoder.ready[0];
  for (int i = 1; i < decoder.readyCount; ++i) {
    decoder.ready[static_cast<std::size_t>(i - 1)] = decoder.ready[static_cast<std::size_t>(i)];
  }
  --decoder.readyCount;
  return true;
}

}  // namespace tally
