// Runs the real tallycnf.exe (beside the test program) as a separate
// process, with pipes for its standard input and output and no console of
// its own, so that it draws nothing; the Windows side of run_program.h. A
// memory limit is a job object's limit on the process.
#include "support/run_program.h"

#include <windows.h>

#include <stdexcept>
#include <thread>

#include "platform/system_reason.h"

namespace tally::testing {
namespace {

// Each byte becomes the wide character of the same value, with no code page applied. The step
// through unsigned char keeps a byte such as 0xE9 at 0x00E9 where char is signed; it would
// otherwise widen to 0xFFE9.
std::wstring Wide(const std::string& text) {
  std::wstring wide;
  for (const char c : text) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  return wide;
}

std::wstring ProgramPath() {
  wchar_t self[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
  // The path is kept up to and including its last separator, so C:\t\a.exe gives
  // C:\t\tallycnf.exe.
  std::wstring path(self, length);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + L"tallycnf.exe";
}

// One argument as the C runtime's parser takes it back.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring quoted = L"\"";
  int backslashes = 0;
  for (const wchar_t c : argument) {
    // A run of backslashes is held back until the next character is known, because it is doubled
    // only in front of a quote: in a\"b the one backslash becomes three before the quote, while
    // a\b keeps its one.
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(static_cast<std::size_t>(c == L'"' ? 2 * backslashes + 1 : backslashes), L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(static_cast<std::size_t>(2 * backslashes), L'\\');
  return quoted + L"\"";
}

struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// A pipe whose end for the child is inherited, the other not.
Pipe MakePipe(bool childReads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Pipe pipe;
  if (!CreatePipe(&pipe.read, &pipe.write, &inherit, 0)) throw std::runtime_error("CreatePipe");
  // If the child also inherited the write end of its own standard input, that input would never
  // end for it.
  SetHandleInformation(childReads ? pipe.write : pipe.read, HANDLE_FLAG_INHERIT, 0);
  return pipe;
}

// Reads until the last write handle of the pipe is closed, which makes ReadFile fail, and then
// closes the handle it was given.
void ReadAll(HANDLE from, std::string& into) {
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into.append(buffer, got);
  CloseHandle(from);
}

ProgramResult Run(const std::vector<std::wstring>& arguments, const std::string& directory,
                  const std::string& input, int timeoutSeconds, long long memoryLimitBytes) {
  const Pipe in = MakePipe(true);
  const Pipe out = MakePipe(false);
  const Pipe err = MakePipe(false);
  std::wstring command;
  for (const std::wstring& argument : arguments) {
    command += (command.empty() ? L"" : L" ") + Quoted(argument);
  }

  const HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (job == nullptr) throw std::runtime_error("CreateJobObject");
  if (memoryLimitBytes > 0) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
    limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    limit.ProcessMemoryLimit = static_cast<SIZE_T>(memoryLimitBytes);
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit, sizeof limit);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in.read;
  startup.hStdOutput = out.write;
  startup.hStdError = err.write;
  PROCESS_INFORMATION process{};
  const std::wstring where = Wide(directory);
  // Started suspended so that the process can join the job, and come under its limit, before it
  // runs any code. Handles are inherited for the three pipe ends, and the command is a writable
  // buffer because CreateProcessW may change it.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                      CREATE_SUSPENDED | DETACHED_PROCESS, nullptr, where.c_str(), &startup,
                      &process)) {
    throw std::runtime_error("CreateProcess");
  }
  AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  // The child holds its own copies by now. If this process kept a write end open, the readers
  // below would never see the end of the output.
  CloseHandle(in.read);
  CloseHandle(out.write);
  CloseHandle(err.write);

  ProgramResult result;
  // Each pipe has its own thread, since a child blocked on a full output pipe would stop reading
  // its input. Closing the write end, at once for empty input, tells the child that the input is
  // over.
  std::thread writer([&] {
    DWORD written = 0;
    std::size_t done = 0;
    while (done < input.size() &&
           WriteFile(in.write, input.data() + done, static_cast<DWORD>(input.size() - done),
                     &written, nullptr)) {
      done += written;
    }
    CloseHandle(in.write);
  });
  std::thread outReader([&] { ReadAll(out.read, result.output); });
  std::thread errReader([&] { ReadAll(err.read, result.errors); });
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(timeoutSeconds) * 1000) !=
      WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 137);
    // TerminateProcess can return before the process is gone.
    WaitForSingleObject(process.hProcess, INFINITE);
    result.signal = 9;  // as a killed POSIX process reports it
  }
  writer.join();
  outReader.join();
  errReader.join();
  DWORD status = 0;
  // After a timeout the forced code 137 is not stored; the signal alone tells what happened.
  if (result.signal == 0 && GetExitCodeProcess(process.hProcess, &status)) {
    result.exitStatus = static_cast<int>(status);
  }
  CloseHandle(process.hProcess);
  CloseHandle(job);
  return result;
}

}  // namespace

// The programs that this process starts take their environment from the
// process's own block, which SetEnvironmentVariable changes.
ScopedVariable::ScopedVariable(const std::string& name, const std::string& value) : name_(name) {
  char old[32768];
  const DWORD length = GetEnvironmentVariableA(name.c_str(), old, sizeof old);
  // A length of 0, for a variable that is unset or empty, stores nothing, and the destructor then
  // removes the variable.
  if (length > 0 && length < sizeof old) previous_ = std::string(old, length);
  if (!SetEnvironmentVariableA(name.c_str(), value.c_str())) {
    throw std::runtime_error("SetEnvironmentVariable failed");
  }
}

ScopedVariable::~ScopedVariable() {
  SetEnvironmentVariableA(name_.c_str(), previous_ ? previous_->c_str() : nullptr);
}

ProgramResult RunTallycnf(const std::vector<std::string>& arguments, const std::string& directory,
                          const std::string& input, int timeoutSeconds,
                          long long memoryLimitBytes) {
  std::vector<std::wstring> command = {ProgramPath()};
  for (const std::string& argument : arguments) command.push_back(Wide(argument));
  return Run(command, directory, input, timeoutSeconds, memoryLimitBytes);
}

ProgramResult RunCommand(const std::vector<std::string>& command, const std::string& directory,
                         const std::string& input, int timeoutSeconds) {
  std::vector<std::wstring> wide;
  for (const std::string& argument : command) wide.push_back(Wide(argument));
  // The first word of the command names the program, and the 0 means no memory limit.
  return Run(wide, directory, input, timeoutSeconds, 0);
}

// The system's own text, which wine words otherwise than Windows.
std::string NoSuchFileReason() {
  return SystemReason(ERROR_FILE_NOT_FOUND);
}

bool MemoryLimitIsKept() {
  // Wine's ntdll exports its version; Windows' does not.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll == nullptr || GetProcAddress(ntdll, "wine_get_version") == nullptr;
}

}  // namespace tally::testing
