/*
 * Checks which run, log switch or information request a command line selects. Two helpers put a
 * program name before the arguments and build the tail: TailOf gives the upper-cased one that
 * ChooseRun and LogSwitchOn judge, TypedTailOf the one in which AskedForInformation still tells
 * letter case apart.
 */
#include "app/command_tail.h"

#include <gtest/gtest.h>

#include <vector>

namespace tally {
namespace {

Text TailOf(std::vector<const char*> args) {
  args.insert(args.begin(), "tallycnf");
  return CommandTail(static_cast<int>(args.size()), args.data());
}

TEST(CommandTail, ChoosesTheRunAndTheLogSwitchByTheWholeTail) {
  struct Case {
    std::vector<const char*> args;
    RunChoice run;
    bool log;
  };
  // Leading blanks are passed over, but a leading tab, a trailing blank or a second argument
  // spoils the match, so INSTALL with a blank behind it gives the listing run. A carriage return
  // cuts the tail: -D, a return and junk count as -D.
  const std::vector<Case> cases = {
      {{}, RunChoice::Listing, false},
      {{"report"}, RunChoice::Listing, false},
      {{"INSTALL"}, RunChoice::Install, false},
      {{"install"}, RunChoice::Install, false},
      {{"   InStAlL"}, RunChoice::Install, false},
      {{"INSTALL "}, RunChoice::Listing, false},
      {{"INSTALL", "-D"}, RunChoice::Listing, false},
      {{"\tINSTALL"}, RunChoice::Listing, false},
      {{"-D"}, RunChoice::Listing, true},
      {{"-d"}, RunChoice::Listing, true},
      {{"  -d"}, RunChoice::Listing, true},
      {{"-D "}, RunChoice::Listing, false},
      {{"-D", "x"}, RunChoice::Listing, false},
      {{"-D\rjunk"}, RunChoice::Listing, true},
  };
  for (const Case& c : cases) {
    const Text tail = TailOf(c.args);
    EXPECT_EQ(ChooseRun(tail), c.run) << '"' << tail << '"';
    EXPECT_EQ(LogSwitchOn(tail), c.log) << '"' << tail << '"';
  }
}

Text TypedTailOf(std::vector<const char*> args) {
  args.insert(args.begin(), "tallycnf");
  return TypedCommandTail(static_cast<int>(args.size()), args.data());
}

TEST(CommandTail, HelpAndVersionOnlyAsTypedAndAlone) {
  struct Case {
    std::vector<const char*> args;
    InformationAsked asked;
  };
  // Only the exact lower-case spelling asks for anything: --HELP, and --help with a blank behind
  // it, both give None.
  const std::vector<Case> cases = {
      {{"--help"}, InformationAsked::Usage},
      {{"   --help"}, InformationAsked::Usage},
      {{"--version"}, InformationAsked::Version},
      {{"--version\rjunk"}, InformationAsked::Version},
      {{"--HELP"}, InformationAsked::None},
      {{"--Version"}, InformationAsked::None},
      {{"--help "}, InformationAsked::None},
      {{"--help", "-D"}, InformationAsked::None},
      {{"\t--help"}, InformationAsked::None},
      {{"-h"}, InformationAsked::None},
      {{"/?"}, InformationAsked::None},
      {{"-help"}, InformationAsked::None},
      {{}, InformationAsked::None},
  };
  for (const Case& c : cases) {
    const Text typed = TypedTailOf(c.args);
    EXPECT_EQ(AskedForInformation(typed), c.asked) << '"' << typed << '"';
  }
}

// Byte 0x82, é in code page 437, must come through unchanged between the raised c and z.
TEST(CommandTail, UpperCasesOnlyAsciiLetters) {
  EXPECT_EQ(TailOf({"abc\x82z"}), "ABC\x82Z");
}

}  // namespace
}  // namespace tally
