/* Fault injection for tests: a shared library preloaded into tallycnf
 * (LD_PRELOAD) that wraps the file system calls the program makes, counts
 * those that touch the board's files, and makes one of them fail, or raises
 * a signal, when it is reached. Nothing outside the board is counted: the
 * terminal, pipes and the system's own files pass straight through, so the
 * count is the same in every run of the same scenario.
 *
 * Controlled by the environment:
 *   TALLY_FAULT_ROOT   directory whose files are counted (default: the
 *                      working directory at start-up)
 *   TALLY_FAULT_AT     the number (from 1) of the counted operation to fail
 *   TALLY_FAULT_ERRNO  ENOSPC, EACCES, EWOULDBLOCK, EAGAIN, EIO, EPERM,
 *                      EINTR, EDQUOT, EROFS, ENOENT, EOPNOTSUPP, EEXIST
 *                      (default EIO)
 *   TALLY_FAULT_NAME   every counted operation of this kind fails (from
 *                      TALLY_FAULT_AT on, when that is set too): a name as
 *                      the log gives it ("link"), or a name and its flags
 *                      ("open w,create,tmpfile")
 *   TALLY_FAULT_MODE   "once": only operation N fails (the default);
 *                      "fill": the disk fills up at operation N: from there
 *                      on every write that needs new room (one that reaches
 *                      past the end of its file) and every creation of a
 *                      file fails with ENOSPC, a write at N itself storing
 *                      only the first half of its bytes (a short write), as
 *                      a real disk does; bytes overwritten within a file
 *                      need no room and are still written
 *   TALLY_SIGNAL_AT    the number of the counted operation before which the
 *                      process raises TALLY_SIGNAL (INT, TERM, HUP, QUIT;
 *                      KILL for a run killed outright, STOP for one that
 *                      stays where it is until SIGCONT, TSTP for Ctrl-Z)
 *   TALLY_SIGNAL_WHEN  "before" (the default) or "after": the signal comes
 *                      as the operation returns, before the program sees
 *                      its result
 *   TALLY_FAULT_LOG    a file that receives one line per counted operation
 *                      ("op N NAME FLAGS PATH"), "fired N NAME ERRNO" for
 *                      each failure made, "signal N NAME" before the signal,
 *                      and "end N" at a normal exit (N operations counted).
 *                      A close of a file opened for writing through which
 *                      nothing was written (one held for its lock) shows
 *                      the flags "w,unwritten".
 *   TALLY_FAULT_ORDER  a file that receives, in the order they succeed,
 *                      what decides whether a name points at data on the
 *                      disk: "write FILE", "sync FILE" (fsync, fdatasync;
 *                      not sync_file_range, which puts no size or place of
 *                      a file on the disk), "syncfs FILE" (every file of
 *                      FILE's device synced at once) and
 *                      "name FILE PATH DIRECTORY" (a rename or link giving
 *                      FILE the name PATH in DIRECTORY), each file and
 *                      directory as its device:inode.
 *
 * The lock between runs is counted as "flock" whichever call takes it: a
 * flock, or fcntl's lock that is set (F_OFD_SETLK, F_SETLK), with the
 * flags "fcntl". A lock refused with EAGAIN or EWOULDBLOCK is refused as
 * another run's write lock would refuse it: asked for the conflict
 * (F_OFD_GETLK, F_GETLK, uncounted), the descriptor then names a write
 * lock.
 *
 * The program is built with 64-bit file offsets, so it calls the 64-bit
 * names (open64, lstat64, readdir64, ...); each call is wrapped under both
 * names and counted under the plain one.
 *
 * The program is single-threaded; so is this library.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))
#define MAX_TRACKED_FDS 1024
#define MAX_TRACKED_DIRS 16

/* ---- the real functions, found once ---- */

static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static int (*real_openat64)(int, const char*, int, ...);
static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_pread)(int, void*, size_t, off_t);
static ssize_t (*real_pread64)(int, void*, size_t, off_t);
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
static ssize_t (*real_pwrite64)(int, const void*, size_t, off_t);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_syncfs)(int);
static int (*real_sync_file_range)(int, off64_t, off64_t, unsigned int);
static int (*real_close)(int);
static int (*real_rename)(const char*, const char*);
static int (*real_renameat)(int, const char*, int, const char*);
static int (*real_linkat)(int, const char*, int, const char*, int);
static int (*real_unlink)(const char*);
static int (*real_unlinkat)(int, const char*, int);
static int (*real_ftruncate)(int, off_t);
static int (*real_ftruncate64)(int, off_t);
static int (*real_flock)(int, int);
static int (*real_fcntl)(int, int, ...);
static int (*real_fcntl64)(int, int, ...);
static int (*real_fchmod)(int, mode_t);
static int (*real_fchown)(int, uid_t, gid_t);
static int (*real_fstat)(int, struct stat*);
static int (*real_fstat64)(int, struct stat64*);
static int (*real_stat)(const char*, struct stat*);
static int (*real_stat64)(const char*, struct stat64*);
static int (*real_lstat)(const char*, struct stat*);
static int (*real_lstat64)(const char*, struct stat64*);
static int (*real_fstatat)(int, const char*, struct stat*, int);
static int (*real_fstatat64)(int, const char*, struct stat64*, int);
static DIR* (*real_opendir)(const char*);
static DIR* (*real_fdopendir)(int);
static struct dirent* (*real_readdir)(DIR*);
static struct dirent64* (*real_readdir64)(DIR*);
static int (*real_closedir)(DIR*);
static char* (*real_realpath)(const char*, char*);

#define FIND(name) real_##name = (__typeof__(real_##name))dlsym(RTLD_NEXT, #name)

static void FindRealFunctions(void) {
  FIND(open);
  FIND(open64);
  FIND(openat);
  FIND(openat64);
  FIND(read);
  FIND(pread);
  FIND(pread64);
  FIND(write);
  FIND(pwrite);
  FIND(pwrite64);
  FIND(fsync);
  FIND(fdatasync);
  FIND(syncfs);
  FIND(sync_file_range);
  FIND(close);
  FIND(rename);
  FIND(renameat);
  FIND(linkat);
  FIND(unlink);
  FIND(unlinkat);
  FIND(ftruncate);
  FIND(ftruncate64);
  FIND(flock);
  FIND(fcntl);
  FIND(fcntl64);
  FIND(fchmod);
  FIND(fchown);
  FIND(fstat);
  FIND(fstat64);
  FIND(stat);
  FIND(stat64);
  FIND(lstat);
  FIND(lstat64);
  FIND(fstatat);
  FIND(fstatat64);
  FIND(opendir);
  FIND(fdopendir);
  FIND(readdir);
  FIND(readdir64);
  FIND(closedir);
  FIND(realpath);
}

/* ---- settings, read once ---- */

static int initialised;
static char root[PATH_MAX];
static size_t rootLength;
static long faultAt;
static int faultErrno = EIO;
static int fillMode;
static char faultName[64];
static long signalAt;
static int signalNumber = SIGTERM;
static int signalAfter;
static int logFd = -1;
static int orderFd = -1;

/* ---- run state ---- */

static long counted;
static int diskFull;      /* fill mode: operation N has been reached */
static int signalPending; /* the signal is to come as the operation returns */
/* 0, or 'r' / 'w' as the file was opened, 'W' once written through */
static char trackedFd[MAX_TRACKED_FDS];
static char* fdPath[MAX_TRACKED_FDS];
static char lockRefused[MAX_TRACKED_FDS]; /* a lock refused as another run's */
static DIR* trackedDir[MAX_TRACKED_DIRS];

static const struct {
  const char* name;
  int value;
} kErrnoNames[] = {
    {"ENOSPC", ENOSPC},
    {"EACCES", EACCES},
    {"EWOULDBLOCK", EWOULDBLOCK},
    {"EAGAIN", EAGAIN},
    {"EIO", EIO},
    {"EPERM", EPERM},
    {"EINTR", EINTR},
    {"EDQUOT", EDQUOT},
    {"EROFS", EROFS},
    {"ENOENT", ENOENT},
    {"EOPNOTSUPP", EOPNOTSUPP},
    {"EEXIST", EEXIST},
};

static const struct {
  const char* name;
  int value;
} kSignalNames[] = {{"INT", SIGINT},   {"TERM", SIGTERM}, {"HUP", SIGHUP},  {"QUIT", SIGQUIT},
                    {"KILL", SIGKILL}, {"STOP", SIGSTOP}, {"TSTP", SIGTSTP}};

static const char* ErrnoName(int value) {
  for (size_t i = 0; i < sizeof kErrnoNames / sizeof kErrnoNames[0]; ++i) {
    if (kErrnoNames[i].value == value) return kErrnoNames[i].name;
  }
  return "E?";
}

static void Initialise(void) {
  if (initialised) return;
  initialised = 1;
  FindRealFunctions();
  const char* value = getenv("TALLY_FAULT_ROOT");
  char resolved[PATH_MAX];
  if (value != NULL && real_realpath(value, resolved) != NULL) {
    snprintf(root, sizeof root, "%s", resolved);
  } else if (getcwd(resolved, sizeof resolved) != NULL) {
    snprintf(root, sizeof root, "%s", resolved);
  }
  rootLength = strlen(root);
  if ((value = getenv("TALLY_FAULT_AT")) != NULL) faultAt = atol(value);
  if ((value = getenv("TALLY_FAULT_ERRNO")) != NULL) {
    for (size_t i = 0; i < sizeof kErrnoNames / sizeof kErrnoNames[0]; ++i) {
      if (strcmp(value, kErrnoNames[i].name) == 0) faultErrno = kErrnoNames[i].value;
    }
  }
  if ((value = getenv("TALLY_FAULT_MODE")) != NULL) fillMode = strcmp(value, "fill") == 0;
  if ((value = getenv("TALLY_FAULT_NAME")) != NULL) {
    snprintf(faultName, sizeof faultName, "%s", value);
  }
  if ((value = getenv("TALLY_SIGNAL_AT")) != NULL) signalAt = atol(value);
  if ((value = getenv("TALLY_SIGNAL")) != NULL) {
    for (size_t i = 0; i < sizeof kSignalNames / sizeof kSignalNames[0]; ++i) {
      if (strcmp(value, kSignalNames[i].name) == 0) signalNumber = kSignalNames[i].value;
    }
  }
  if ((value = getenv("TALLY_SIGNAL_WHEN")) != NULL) signalAfter = strcmp(value, "after") == 0;
  if ((value = getenv("TALLY_FAULT_LOG")) != NULL) {
    logFd = real_open(value, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  if ((value = getenv("TALLY_FAULT_ORDER")) != NULL) {
    orderFd = real_open(value, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
}

__attribute__((constructor)) static void Start(void) {
  Initialise();
}

static void Log(const char* format, ...) {
  if (logFd < 0) return;
  char line[PATH_MAX + 128];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) return;
  if ((size_t)length >= sizeof line) length = (int)sizeof line - 1;
  (void)!real_write(logFd, line, (size_t)length);
}

__attribute__((destructor)) static void Finish(void) {
  Log("end %ld\n", counted);
}

/* ---- what is counted ---- */

/* The absolute form of path, as far as it can be formed without touching
 * the file system beyond the working directory. */
/* Drops "." and empty components and lets ".." take the one before, so
 * that a walk up from the board ("board/..") is no longer in the board. */
static void Normalise(char* path) {
  char result[PATH_MAX] = "";
  size_t length = 0;
  for (char* part = strtok(path, "/"); part != NULL; part = strtok(NULL, "/")) {
    if (strcmp(part, ".") == 0) continue;
    if (strcmp(part, "..") == 0) {
      while (length > 0 && result[length - 1] != '/') --length;
      if (length > 0) --length;
      result[length] = '\0';
      continue;
    }
    length += (size_t)snprintf(result + length, sizeof result - length, "/%s", part);
    if (length >= sizeof result) length = sizeof result - 1;
  }
  snprintf(path, PATH_MAX, "%s", length == 0 ? "/" : result);
}

static void AbsolutePath(int dirFd, const char* path, char* out, size_t size) {
  /* A file reopened through its descriptor's entry in /proc is the file
   * that descriptor was opened on. */
  const char* proc = "/proc/self/fd/";
  if (strncmp(path, proc, strlen(proc)) == 0) {
    const int fd = atoi(path + strlen(proc));
    if (fd >= 0 && fd < MAX_TRACKED_FDS && fdPath[fd] != NULL) {
      snprintf(out, size, "%s", fdPath[fd]);
      return;
    }
  }
  if (path[0] == '/') {
    snprintf(out, size, "%s", path);
    Normalise(out);
    return;
  }
  char base[PATH_MAX] = "";
  if (dirFd == AT_FDCWD) {
    if (getcwd(base, sizeof base) == NULL) base[0] = '\0';
  } else if (dirFd >= 0 && dirFd < MAX_TRACKED_FDS && fdPath[dirFd] != NULL) {
    snprintf(base, sizeof base, "%s", fdPath[dirFd]);
  }
  snprintf(out, size, "%s/%s", base, path);
  Normalise(out);
}

static int UnderRoot(const char* absolute) {
  if (rootLength == 0) return 0;
  if (strncmp(absolute, root, rootLength) != 0) return 0;
  return absolute[rootLength] == '/' || absolute[rootLength] == '\0';
}

static int PathCounted(int dirFd, const char* path, char* absolute, size_t size) {
  Initialise();
  if (path == NULL) return 0;
  AbsolutePath(dirFd, path, absolute, size);
  return UnderRoot(absolute);
}

static int FdCounted(int fd) {
  Initialise();
  return fd >= 0 && fd < MAX_TRACKED_FDS && trackedFd[fd];
}

static const char* PathOfFd(int fd) {
  return fd >= 0 && fd < MAX_TRACKED_FDS && fdPath[fd] != NULL ? fdPath[fd] : "?";
}

/* "r" or "w": how the descriptor's file was opened. */
static const char* FdFlags(int fd) {
  return fd >= 0 && fd < MAX_TRACKED_FDS && (trackedFd[fd] == 'w' || trackedFd[fd] == 'W') ? "w"
                                                                                           : "r";
}

/* The same for a close, which also tells a file never written through. */
static const char* CloseFlags(int fd) {
  return fd >= 0 && fd < MAX_TRACKED_FDS && trackedFd[fd] == 'w' ? "w,unwritten" : FdFlags(fd);
}

static void NoteWritten(int fd) {
  if (fd >= 0 && fd < MAX_TRACKED_FDS && trackedFd[fd] == 'w') trackedFd[fd] = 'W';
}

/* ---- the order of writes, syncs and names ---- */

/* One line: what, the file, and for a name the path and its directory
 * (dirFd; AT_FDCWD or -1 shows as 0:0). */
static void Order(const char* what, const struct stat* info, const char* path, int dirFd) {
  if (orderFd < 0) return;
  char line[PATH_MAX + 128];
  int length = snprintf(line, sizeof line, "%s %llu:%llu", what, (unsigned long long)info->st_dev,
                        (unsigned long long)info->st_ino);
  if (path != NULL && length >= 0 && (size_t)length < sizeof line) {
    struct stat dir;
    if (dirFd < 0 || real_fstat(dirFd, &dir) != 0) dir.st_dev = dir.st_ino = 0;
    length += snprintf(line + length, sizeof line - (size_t)length, " %s %llu:%llu", path,
                       (unsigned long long)dir.st_dev, (unsigned long long)dir.st_ino);
  }
  if (length < 0) return;
  if ((size_t)length >= sizeof line - 1) length = (int)sizeof line - 2;
  line[length++] = '\n';
  (void)!real_write(orderFd, line, (size_t)length);
}

/* A write or a sync that succeeded on the file at fd. */
static void OrderFd(const char* what, int fd, long result) {
  struct stat info;
  if (result >= 0 && orderFd >= 0 && real_fstat(fd, &info) == 0) Order(what, &info, NULL, -1);
}

static void TrackFd(int fd, const char* absolute, int flags) {
  if (fd < 0 || fd >= MAX_TRACKED_FDS) return;
  trackedFd[fd] = (flags & O_ACCMODE) == O_RDONLY ? 'r' : 'w';
  free(fdPath[fd]);
  fdPath[fd] = strdup(absolute);
}

static void ForgetFd(int fd) {
  if (fd < 0 || fd >= MAX_TRACKED_FDS) return;
  trackedFd[fd] = 0;
  lockRefused[fd] = 0;
  free(fdPath[fd]);
  fdPath[fd] = NULL;
}

static int DirCounted(DIR* dir) {
  for (int i = 0; i < MAX_TRACKED_DIRS; ++i) {
    if (dir != NULL && trackedDir[i] == dir) return 1;
  }
  return 0;
}

static void TrackDir(DIR* dir) {
  for (int i = 0; i < MAX_TRACKED_DIRS; ++i) {
    if (trackedDir[i] == NULL) {
      trackedDir[i] = dir;
      return;
    }
  }
}

static void ForgetDir(DIR* dir) {
  for (int i = 0; i < MAX_TRACKED_DIRS; ++i) {
    if (trackedDir[i] == dir) trackedDir[i] = NULL;
  }
}

/* ---- the decision for one counted operation ---- */

enum Need { kNoRoom, kRoom }; /* does the operation need room on the disk? */

/* Counts the operation and says how it is to end: 0 to perform it, or the
 * errno value it fails with. *shortWrite is set when a write is to store
 * only part of its bytes. */
static int CountOperation(const char* name, const char* flags, const char* path, enum Need need,
                          int* shortWrite) {
  ++counted;
  Log("op %ld %s %s %s\n", counted, name, flags, path);
  if (signalAt == counted) {
    Log("signal %ld %s %s\n", counted, name, signalAfter ? "after" : "before");
    if (signalAfter) {
      signalPending = 1;
    } else {
      raise(signalNumber);
    }
  }
  if (shortWrite != NULL) *shortWrite = 0;
  if (fillMode) {
    const int reachedNow = faultAt == counted;
    if (reachedNow) diskFull = 1;
    if (!diskFull || need != kRoom) return 0;
    if (reachedNow && shortWrite != NULL) {
      *shortWrite = 1;
      Log("fired %ld %s short\n", counted, name);
      return 0;
    }
    Log("fired %ld %s ENOSPC\n", counted, name);
    return ENOSPC;
  }
  if (faultName[0] != '\0') {
    char kind[sizeof faultName + 64];
    snprintf(kind, sizeof kind, "%s %s", name, flags);
    if (strcmp(faultName, name) != 0 && strcmp(faultName, kind) != 0) return 0;
    if (counted < faultAt) return 0;
  } else if (faultAt != counted) {
    return 0;
  }
  Log("fired %ld %s %s\n", counted, name, ErrnoName(faultErrno));
  return faultErrno;
}

/* The signal that is to come as the operation returns, with the
 * operation's errno kept for the program. */
static void SignalAfter(void) {
  if (!signalPending) return;
  signalPending = 0;
  const int saved = errno;
  raise(signalNumber);
  errno = saved;
}

#define AFTER(call)                    \
  ({                                   \
    __typeof__(call) result_ = (call); \
    SignalAfter();                     \
    result_;                           \
  })

static int Fail(int err) {
  SignalAfter();
  errno = err;
  return -1;
}

/* ---- opening ---- */

static int OpenCommon(const char* name, int dirFd, const char* path, int flags, mode_t mode,
                      int (*realAt)(int, const char*, int, ...)) {
  char absolute[PATH_MAX];
  if (!PathCounted(dirFd, path, absolute, sizeof absolute)) {
    return realAt(dirFd, path, flags, mode);
  }
  struct stat info;
  /* An unnamed file (O_TMPFILE, which includes O_DIRECTORY) is a creation
   * in the directory named, never an open of the directory. */
  const int unnamed = (flags & O_TMPFILE) == O_TMPFILE;
  const int creates = unnamed || ((flags & O_CREAT) && real_fstatat(dirFd, path, &info, 0) != 0);
  char flagText[64];
  /* O_PATH opens nothing: it is a look at the name, shown as "path". */
  snprintf(flagText, sizeof flagText, "%s%s%s%s%s",
           (flags & O_PATH)                  ? "path"
           : (flags & O_ACCMODE) == O_RDONLY ? "r"
                                             : "w",
           creates ? ",create" : "", unnamed ? ",tmpfile" : "",
           (flags & O_NONBLOCK) ? ",nonblock" : "",
           (flags & O_DIRECTORY) && !unnamed ? ",directory" : "");
  const int err = CountOperation(name, flagText, absolute, creates ? kRoom : kNoRoom, NULL);
  if (err != 0) return Fail(err);
  const int fd = realAt(dirFd, path, flags, mode);
  if (fd >= 0) TrackFd(fd, absolute, flags);
  SignalAfter();
  return fd;
}

/* The mode argument is there only when the file may be created. */
static int HasModeArgument(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

EXPORT int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (HasModeArgument(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  Initialise();
  return OpenCommon("open", AT_FDCWD, path, flags, mode, real_openat);
}

EXPORT int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (HasModeArgument(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  Initialise();
  return OpenCommon("open", AT_FDCWD, path, flags, mode, real_openat64);
}

EXPORT int openat(int dirFd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (HasModeArgument(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  Initialise();
  return OpenCommon("open", dirFd, path, flags, mode, real_openat);
}

EXPORT int openat64(int dirFd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if (HasModeArgument(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  Initialise();
  return OpenCommon("open", dirFd, path, flags, mode, real_openat64);
}

/* ---- reading and writing ---- */

EXPORT ssize_t read(int fd, void* buffer, size_t size) {
  if (!FdCounted(fd)) return real_read(fd, buffer, size);
  const int err = CountOperation("read", FdFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_read(fd, buffer, size));
}

static ssize_t PreadCommon(int fd, void* buffer, size_t size, off_t offset,
                           ssize_t (*real)(int, void*, size_t, off_t)) {
  if (!FdCounted(fd)) return real(fd, buffer, size, offset);
  const int err = CountOperation("pread", FdFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real(fd, buffer, size, offset));
}

EXPORT ssize_t pread(int fd, void* buffer, size_t size, off_t offset) {
  Initialise();
  return PreadCommon(fd, buffer, size, offset, real_pread);
}

EXPORT ssize_t pread64(int fd, void* buffer, size_t size, off_t offset) {
  Initialise();
  return PreadCommon(fd, buffer, size, offset, real_pread64);
}

/* A short write stores the first half of the bytes (at least one byte is
 * always left unwritten) and reports that count. */
static size_t ShortCount(size_t size) {
  return size / 2;
}

/* Whether size bytes at offset reach past the end of the file, so that a
 * full disk refuses them. */
static enum Need RoomFor(int fd, off_t offset, size_t size) {
  struct stat info;
  if (real_fstat(fd, &info) != 0) return kRoom;
  return offset + (off_t)size > info.st_size ? kRoom : kNoRoom;
}

EXPORT ssize_t write(int fd, const void* data, size_t size) {
  if (!FdCounted(fd)) return real_write(fd, data, size);
  int shortWrite;
  const enum Need need = RoomFor(fd, lseek(fd, 0, SEEK_CUR), size);
  const int err = CountOperation("write", FdFlags(fd), PathOfFd(fd), need, &shortWrite);
  if (err != 0) return Fail(err);
  NoteWritten(fd);
  if (shortWrite) {
    if (ShortCount(size) == 0) return Fail(ENOSPC);
    const ssize_t result = real_write(fd, data, ShortCount(size));
    OrderFd("write", fd, result);
    return AFTER(result);
  }
  const ssize_t result = real_write(fd, data, size);
  OrderFd("write", fd, result);
  return AFTER(result);
}

static ssize_t PwriteCommon(int fd, const void* data, size_t size, off_t offset,
                            ssize_t (*real)(int, const void*, size_t, off_t)) {
  if (!FdCounted(fd)) return real(fd, data, size, offset);
  int shortWrite;
  const enum Need need = RoomFor(fd, offset, size);
  const int err = CountOperation("pwrite", FdFlags(fd), PathOfFd(fd), need, &shortWrite);
  if (err != 0) return Fail(err);
  NoteWritten(fd);
  if (shortWrite) {
    if (ShortCount(size) == 0) return Fail(ENOSPC);
    const ssize_t result = real(fd, data, ShortCount(size), offset);
    OrderFd("write", fd, result);
    return AFTER(result);
  }
  const ssize_t result = real(fd, data, size, offset);
  OrderFd("write", fd, result);
  return AFTER(result);
}

EXPORT ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  Initialise();
  return PwriteCommon(fd, data, size, offset, real_pwrite);
}

EXPORT ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
  Initialise();
  return PwriteCommon(fd, data, size, offset, real_pwrite64);
}

EXPORT int fsync(int fd) {
  if (!FdCounted(fd)) return real_fsync(fd);
  const int err = CountOperation("fsync", FdFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) return Fail(err);
  const int result = real_fsync(fd);
  OrderFd("sync", fd, result);
  return AFTER(result);
}

EXPORT int fdatasync(int fd) {
  if (!FdCounted(fd)) return real_fdatasync(fd);
  const int err = CountOperation("fsync", FdFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) return Fail(err);
  const int result = real_fdatasync(fd);
  OrderFd("sync", fd, result);
  return AFTER(result);
}

/* Counted as "fsync": everything written to the file system of fd goes
 * to the disk, and the order records it as "syncfs DEVICE:INODE" of fd. */
EXPORT int syncfs(int fd) {
  Initialise();
  if (!FdCounted(fd)) return real_syncfs(fd);
  const int err = CountOperation("fsync", FdFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) return Fail(err);
  const int result = real_syncfs(fd);
  OrderFd("syncfs", fd, result);
  return AFTER(result);
}

/* Counted as "writeback": it starts the writing and waits for nothing. */
EXPORT int sync_file_range(int fd, off64_t offset, off64_t length, unsigned int flags) {
  Initialise();
  if (!FdCounted(fd)) return real_sync_file_range(fd, offset, length, flags);
  const int err = CountOperation("writeback", FdFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_sync_file_range(fd, offset, length, flags));
}

/* The descriptor is released even when close reports an error, as Linux
 * does. */
EXPORT int close(int fd) {
  if (!FdCounted(fd)) return real_close(fd);
  const int err = CountOperation("close", CloseFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  ForgetFd(fd);
  const int result = AFTER(real_close(fd));
  if (err != 0) {
    errno = err;
    return -1;
  }
  return result;
}

EXPORT int ftruncate(int fd, off_t length) {
  if (!FdCounted(fd)) return real_ftruncate(fd, length);
  const int err = CountOperation("ftruncate", FdFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) return Fail(err);
  NoteWritten(fd);
  return AFTER(real_ftruncate(fd, length));
}

EXPORT int ftruncate64(int fd, off_t length) {
  if (!FdCounted(fd)) return real_ftruncate64(fd, length);
  const int err = CountOperation("ftruncate", FdFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) return Fail(err);
  NoteWritten(fd);
  return AFTER(real_ftruncate64(fd, length));
}

EXPORT int flock(int fd, int operation) {
  if (!FdCounted(fd)) return real_flock(fd, operation);
  const int err = CountOperation("flock", (operation & LOCK_NB) ? "nonblock" : "wait", PathOfFd(fd),
                                 kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_flock(fd, operation));
}

/* The lock commands of fcntl: setting a lock is counted; asking for the
 * conflict answers a write lock where a set was refused as held. Every
 * other command passes straight through. The argument is a pointer for
 * the lock commands and an int or nothing for the others; it is passed on
 * as the pointer-sized value it was given as, as the C library's own
 * fcntl does. */
static int FcntlCommon(int fd, int command, void* argument, int (*real)(int, int, ...)) {
  const int sets = command == F_OFD_SETLK || command == F_SETLK;
  const int asks = command == F_OFD_GETLK || command == F_GETLK;
  if (!FdCounted(fd) || !(sets || asks)) return real(fd, command, argument);
  if (asks) {
    if (!lockRefused[fd]) return real(fd, command, argument);
    ((struct flock*)argument)->l_type = F_WRLCK;
    return 0;
  }
  const int err = CountOperation("flock", "fcntl", PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) {
    lockRefused[fd] = err == EAGAIN || err == EWOULDBLOCK;
    return Fail(err);
  }
  lockRefused[fd] = 0;
  return AFTER(real(fd, command, argument));
}

EXPORT int fcntl(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);
  va_end(args);
  Initialise();
  return FcntlCommon(fd, command, argument, real_fcntl);
}

EXPORT int fcntl64(int fd, int command, ...) {
  va_list args;
  va_start(args, command);
  void* argument = va_arg(args, void*);
  va_end(args);
  Initialise();
  return FcntlCommon(fd, command, argument, real_fcntl64 != NULL ? real_fcntl64 : real_fcntl);
}

EXPORT int fchmod(int fd, mode_t mode) {
  if (!FdCounted(fd)) return real_fchmod(fd, mode);
  const int err = CountOperation("fchmod", FdFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_fchmod(fd, mode));
}

EXPORT int fchown(int fd, uid_t owner, gid_t group) {
  if (!FdCounted(fd)) return real_fchown(fd, owner, group);
  const int err = CountOperation("fchown", FdFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_fchown(fd, owner, group));
}

EXPORT int fstat(int fd, struct stat* info) {
  if (!FdCounted(fd)) return real_fstat(fd, info);
  const int err = CountOperation("fstat", FdFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_fstat(fd, info));
}

EXPORT int fstat64(int fd, struct stat64* info) {
  if (!FdCounted(fd)) return real_fstat64(fd, info);
  const int err = CountOperation("fstat", FdFlags(fd), PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_fstat64(fd, info));
}

/* ---- names ---- */

EXPORT int stat(const char* path, struct stat* info) {
  char absolute[PATH_MAX];
  if (!PathCounted(AT_FDCWD, path, absolute, sizeof absolute)) return real_stat(path, info);
  const int err = CountOperation("stat", "-", absolute, kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_stat(path, info));
}

EXPORT int stat64(const char* path, struct stat64* info) {
  char absolute[PATH_MAX];
  if (!PathCounted(AT_FDCWD, path, absolute, sizeof absolute)) return real_stat64(path, info);
  const int err = CountOperation("stat", "-", absolute, kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_stat64(path, info));
}

EXPORT int lstat(const char* path, struct stat* info) {
  char absolute[PATH_MAX];
  if (!PathCounted(AT_FDCWD, path, absolute, sizeof absolute)) return real_lstat(path, info);
  const int err = CountOperation("stat", "-", absolute, kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_lstat(path, info));
}

EXPORT int lstat64(const char* path, struct stat64* info) {
  char absolute[PATH_MAX];
  if (!PathCounted(AT_FDCWD, path, absolute, sizeof absolute)) return real_lstat64(path, info);
  const int err = CountOperation("stat", "-", absolute, kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_lstat64(path, info));
}

EXPORT int fstatat(int dirFd, const char* path, struct stat* info, int flags) {
  char absolute[PATH_MAX];
  if (!PathCounted(dirFd, path, absolute, sizeof absolute)) {
    return real_fstatat(dirFd, path, info, flags);
  }
  const int err = CountOperation("stat", "-", absolute, kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_fstatat(dirFd, path, info, flags));
}

EXPORT int fstatat64(int dirFd, const char* path, struct stat64* info, int flags) {
  char absolute[PATH_MAX];
  if (!PathCounted(dirFd, path, absolute, sizeof absolute)) {
    return real_fstatat64(dirFd, path, info, flags);
  }
  const int err = CountOperation("stat", "-", absolute, kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_fstatat64(dirFd, path, info, flags));
}

EXPORT char* realpath(const char* path, char* resolved) {
  char absolute[PATH_MAX];
  if (!PathCounted(AT_FDCWD, path, absolute, sizeof absolute)) return real_realpath(path, resolved);
  const int err = CountOperation("realpath", "-", absolute, kNoRoom, NULL);
  if (err != 0) {
    SignalAfter();
    errno = err;
    return NULL;
  }
  return AFTER(real_realpath(path, resolved));
}

EXPORT int rename(const char* from, const char* to) {
  char absoluteFrom[PATH_MAX], absoluteTo[PATH_MAX];
  const int counts = PathCounted(AT_FDCWD, from, absoluteFrom, sizeof absoluteFrom) |
                     PathCounted(AT_FDCWD, to, absoluteTo, sizeof absoluteTo);
  if (!counts) return real_rename(from, to);
  const int err = CountOperation("rename", "-", absoluteTo, kNoRoom, NULL);
  if (err != 0) return Fail(err);
  struct stat info;
  const int known = orderFd >= 0 && real_fstatat(AT_FDCWD, from, &info, AT_SYMLINK_NOFOLLOW) == 0;
  const int result = real_rename(from, to);
  if (result == 0 && known) Order("name", &info, absoluteTo, -1);
  return AFTER(result);
}

EXPORT int renameat(int fromDir, const char* from, int toDir, const char* to) {
  char absoluteFrom[PATH_MAX], absoluteTo[PATH_MAX];
  const int counts = PathCounted(fromDir, from, absoluteFrom, sizeof absoluteFrom) |
                     PathCounted(toDir, to, absoluteTo, sizeof absoluteTo);
  if (!counts) return real_renameat(fromDir, from, toDir, to);
  const int err = CountOperation("rename", "-", absoluteTo, kNoRoom, NULL);
  if (err != 0) return Fail(err);
  struct stat info;
  const int known = orderFd >= 0 && real_fstatat(fromDir, from, &info, AT_SYMLINK_NOFOLLOW) == 0;
  const int result = real_renameat(fromDir, from, toDir, to);
  if (result == 0 && known) Order("name", &info, absoluteTo, toDir);
  return AFTER(result);
}

/* Counted by the name made; an unnamed file linked through its descriptor
 * or its /proc entry is named by the new path alone. */
EXPORT int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  char absoluteTo[PATH_MAX];
  if (!PathCounted(toDir, to, absoluteTo, sizeof absoluteTo)) {
    return real_linkat(fromDir, from, toDir, to, flags);
  }
  const int err = CountOperation("link", "-", absoluteTo, kNoRoom, NULL);
  if (err != 0) return Fail(err);
  /* The file linked: the descriptor itself, or what its /proc entry leads to. */
  struct stat info;
  const int known = orderFd >= 0 && real_fstatat(fromDir, from, &info,
                                                 (flags & AT_EMPTY_PATH) ? AT_EMPTY_PATH : 0) == 0;
  const int result = real_linkat(fromDir, from, toDir, to, flags);
  if (result == 0 && known) Order("name", &info, absoluteTo, toDir);
  return AFTER(result);
}

EXPORT int unlink(const char* path) {
  char absolute[PATH_MAX];
  if (!PathCounted(AT_FDCWD, path, absolute, sizeof absolute)) return real_unlink(path);
  const int err = CountOperation("unlink", "-", absolute, kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_unlink(path));
}

EXPORT int unlinkat(int dirFd, const char* path, int flags) {
  char absolute[PATH_MAX];
  if (!PathCounted(dirFd, path, absolute, sizeof absolute)) {
    return real_unlinkat(dirFd, path, flags);
  }
  const int err = CountOperation("unlink", "-", absolute, kNoRoom, NULL);
  if (err != 0) return Fail(err);
  return AFTER(real_unlinkat(dirFd, path, flags));
}

/* ---- directories (the lookup that ignores case) ---- */

EXPORT DIR* opendir(const char* path) {
  char absolute[PATH_MAX];
  if (!PathCounted(AT_FDCWD, path, absolute, sizeof absolute)) return real_opendir(path);
  const int err = CountOperation("opendir", "-", absolute, kNoRoom, NULL);
  if (err != 0) {
    SignalAfter();
    errno = err;
    return NULL;
  }
  DIR* dir = real_opendir(path);
  if (dir != NULL) TrackDir(dir);
  SignalAfter();
  return dir;
}

/* A directory opened by descriptor (which was counted as an open) and
 * then read: the same operation as an opendir by name. */
EXPORT DIR* fdopendir(int fd) {
  Initialise();
  if (!FdCounted(fd)) return real_fdopendir(fd);
  const int err = CountOperation("opendir", "-", PathOfFd(fd), kNoRoom, NULL);
  if (err != 0) {
    SignalAfter();
    errno = err;
    return NULL;
  }
  DIR* dir = real_fdopendir(fd);
  if (dir != NULL) TrackDir(dir);
  SignalAfter();
  return dir;
}

EXPORT struct dirent* readdir(DIR* dir) {
  Initialise();
  if (!DirCounted(dir)) return real_readdir(dir);
  const int err = CountOperation("readdir", "-", "-", kNoRoom, NULL);
  if (err != 0) {
    SignalAfter();
    errno = err;
    return NULL;
  }
  return AFTER(real_readdir(dir));
}

EXPORT struct dirent64* readdir64(DIR* dir) {
  Initialise();
  if (!DirCounted(dir)) return real_readdir64(dir);
  const int err = CountOperation("readdir", "-", "-", kNoRoom, NULL);
  if (err != 0) {
    SignalAfter();
    errno = err;
    return NULL;
  }
  return AFTER(real_readdir64(dir));
}

/* Not counted: a directory that was only read has nothing to lose. */
EXPORT int closedir(DIR* dir) {
  Initialise();
  ForgetDir(dir);
  return real_closedir(dir);
}
