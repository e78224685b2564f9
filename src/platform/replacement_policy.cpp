// A replacement of a whole file, as every system makes it: the bytes are
// gathered and written in pieces to a temporary beside the file, under the
// first free one of a number of names; the temporary takes the file's
// name only once everything is written; a failure takes the replacement
// back and names the file to be replaced, never the temporary.
#include "platform/replacement_policy.h"

#include "platform/file_primitives.h"
#include "platform/replacement_steps.h"
#include "platform/temporary_names.h"

namespace tally {

bool ReplacementSteps::IsUnnamed(const ReplacementFile& file) {
  return file.temporary_.IsOpen() && file.temporaryPath_.empty();
}

void ReplacementSteps::AbandonAndRaise(ReplacementFile& file, ErrorMessage message, Location where,
                                       platform::SystemError err) {
  const std::string target = ShownTarget(file);
  Discard(file);
  platform::RaiseSystemError(message, where, target, err);
}

void ReplacementSteps::AbandonAndRefuse(ReplacementFile& file, Location where,
                                        std::string_view reason) {
  const std::string target = ShownTarget(file);
  Discard(file);
  platform::RaiseRefusal(ErrorMessage::PathFileAccessError, where, target, reason);
}

void ReplacementSteps::WriteBuffer(ReplacementFile& file, Location where) {
  const platform::SystemError err =
      platform::WriteAllHere(file.temporary_.get(), file.buffer_.data(), file.buffer_.size());
  if (err != 0) AbandonAndRaise(file, platform::MessageForWriteError(err), where, err);
  file.buffer_.clear();
}

void ReplacementSteps::CreateTemporary(ReplacementFile& file, Location where) {
  const int maker = MakerId();
  for (unsigned attempt = 0; attempt < platform::kTemporaryNameAttempts; ++attempt) {
    const std::string leaf = platform::TemporaryLeafFor(file.targetLeaf_, maker, attempt);
    if (CreateTemporaryBeside(file, leaf, where)) return;
  }
  AbandonAndRefuse(file, where, platform::kNoTemporaryName);
}

ReplacementFile::~ReplacementFile() {
  ReplacementSteps::Discard(*this);
}

void WriteBytes(ReplacementFile& file, std::string_view bytes, Location where) {
  file.buffer_.append(bytes);
  // An unnamed file keeps its bytes until the commit, so that they can
  // still take the named way should the system not name it.
  if (file.buffer_.size() >= platform::kReplacementBufferSize &&
      !ReplacementSteps::IsUnnamed(file)) {
    ReplacementSteps::WriteBuffer(file, where);
  }
}

void FinishReplacement(ReplacementFile& file, Location where) {
  if (file.finished_ || !file.temporary_.IsOpen()) return;
  ReplacementSteps::Finish(file, where);
  file.finished_ = true;
}

void CommitReplacement(ReplacementFile& file, Location where) {
  FinishReplacement(file, where);
  ReplacementSteps::PutInPlace(file, where);
}

}  // namespace tally
