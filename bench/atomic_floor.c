/* atomic_floor: the least that writing a set of files by atomic replacement
 * can cost, for tallybench to compare a listing run with.
 *
 *   atomic_floor [--sync] FROM INTO
 *
 * For every regular file in FROM, reads its bytes, writes them to a new
 * temporary file in INTO and renames that over INTO's file of the same name:
 * four calls per file on the writing side (open, write, close, rename), no
 * look-up, no lock, no mode to carry over. Old files in INTO are replaced,
 * never written into. With --sync each temporary's data is synced
 * (fdatasync) before its rename, and INTO once at the end: the plain way of
 * naming only data that is on the disk. Exits 1 with a message on any
 * failure. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void fail(const char *what, const char *name) {
  fprintf(stderr, "atomic_floor: %s %s: %s\n", what, name, strerror(errno));
  exit(1);
}

static char buffer[1 << 20];

int main(int argc, char **argv) {
  const int synced = argc == 4 && strcmp(argv[1], "--sync") == 0;
  if (argc != 3 && !synced) {
    fprintf(stderr, "usage: atomic_floor [--sync] FROM INTO\n");
    return 2;
  }
  argv += synced;
  const int from = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (from < 0) fail("open", argv[1]);
  const int into = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (into < 0) fail("open", argv[2]);
  DIR *dir = fdopendir(dup(from));
  if (dir == NULL) fail("list", argv[1]);
  for (;;) {
    errno = 0;
    const struct dirent *entry = readdir(dir);
    if (entry == NULL) {
      if (errno != 0) fail("list", argv[1]);
      break;
    }
    if (entry->d_type != DT_REG) continue;
    const char *name = entry->d_name;

    const int in = openat(from, name, O_RDONLY | O_CLOEXEC);
    if (in < 0) fail("open", name);
    size_t size = 0;
    for (;;) {
      const ssize_t got = read(in, buffer + size, sizeof buffer - size);
      if (got < 0) fail("read", name);
      if (got == 0) break;
      size += (size_t)got;
      if (size == sizeof buffer) {
        errno = EFBIG;
        fail("read", name);
      }
    }
    close(in);

    char temporary[512];
    snprintf(temporary, sizeof temporary, ".%s.floor.tmp", name);
    const int out = openat(into, temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (out < 0) fail("create", temporary);
    for (size_t done = 0; done < size;) {
      const ssize_t put = write(out, buffer + done, size - done);
      if (put < 0) fail("write", temporary);
      done += (size_t)put;
    }
    if (synced && fdatasync(out) != 0) fail("sync", temporary);
    if (close(out) != 0) fail("close", temporary);
    if (renameat(into, temporary, into, name) != 0) fail("rename", temporary);
  }
  closedir(dir);
  if (synced && fsync(into) != 0) fail("sync", argv[2]);
  return 0;
}
