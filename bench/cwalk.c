/* The practical limit for a folder walk: getdents64 + statx on a shared stack of folders,
 * one thread per processor (or -j N), nothing stored. Prints the counts and the time.
 *
 *   cwalk [-j N] FOLDER
 *
 * Mount points are not entered and symbolic links not followed, as the real walk does. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

/* Record layout the raw getdents64 call writes into the buffer. Records vary in length, so
   d_reclen is what leads to the next one. */
struct dirent64_raw {
  uint64_t d_ino;
  int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

/* The job owns its heap path: push hands it to the stack, and the worker that pops it frees it. */
struct job {
  char* path;
  dev_t dev;
};

static struct job* stack;
static size_t stack_len, stack_cap;
/* Folders popped but not yet finished, guarded by lock. The walk is over only when this is 0 and
   the stack is empty. */
static int active;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t more = PTHREAD_COND_INITIALIZER;
static uint64_t total_files, total_dirs, total_bytes, total_alloc;

/* Takes over path. Call with lock held, or before any worker runs. Capacity goes 0, 1024, 2048 and
   so on. */
static void push(char* path, dev_t dev) {
  if (stack_len == stack_cap) {
    stack_cap = stack_cap ? stack_cap * 2 : 1024;
    stack = realloc(stack, stack_cap * sizeof *stack);
    if (!stack) abort();
  }
  stack[stack_len].path = path;
  stack[stack_len].dev = dev;
  ++stack_len;
}

static void* worker(void* arg) {
  (void)arg;
  char* buf = malloc(64 * 1024);
  uint64_t files = 0, dirs = 0, bytes = 0, alloc = 0;
  struct job* found = malloc(sizeof *found * 64);
  size_t found_cap = 64;
  pthread_mutex_lock(&lock);
  for (;;) {
    while (stack_len == 0 && active > 0) pthread_cond_wait(&more, &lock);
    /* No folder is left and no worker can add one. The loop ends with lock still held, which the
       totals below need. */
    if (stack_len == 0) break;
    struct job j = stack[--stack_len];
    /* Raised in the same locked stretch as the pop, or an idle worker could see an empty stack
       with nothing active and quit early. */
    ++active;
    pthread_mutex_unlock(&lock);

    size_t nfound = 0;
    int fd = open(j.path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      long n;
      while ((n = syscall(SYS_getdents64, fd, buf, 64 * 1024)) > 0) {
        for (long pos = 0; pos < n;) {
          struct dirent64_raw* d = (struct dirent64_raw*)(buf + pos);
          /* Advance first, so the continue statements below cannot stall on one entry. */
          pos += d->d_reclen;
          const char* name = d->d_name;
          if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
          struct statx sx;
          if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                    STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS |
                        STATX_MTIME | STATX_ATIME | STATX_BTIME,
                    &sx) != 0)
            continue;
          if (S_ISDIR(sx.stx_mode)) {
            ++dirs;
            dev_t dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
            /* A folder on another device is a mount point: counted above, but not entered. */
            if (dev != j.dev) continue;
            size_t pl = strlen(j.path), nl = strlen(name);
            /* Two extra bytes for the slash and the terminator: "/a" and "b" need 2 + 1 + 2 = 5. */
            char* p = malloc(pl + nl + 2);
            memcpy(p, j.path, pl);
            p[pl] = '/';
            memcpy(p + pl + 1, name, nl + 1);
            if (nfound == found_cap) found = realloc(found, sizeof *found * (found_cap *= 2));
            found[nfound].path = p;
            found[nfound].dev = dev;
            ++nfound;
          } else {
            ++files;
            bytes += sx.stx_size;
            /* statx counts blocks in 512-byte units whatever the file system's block size, so 8
               blocks are 4096 bytes. */
            alloc += sx.stx_blocks * 512;
          }
        }
      }
      close(fd);
    }
    free(j.path);

    pthread_mutex_lock(&lock);
    for (size_t i = 0; i < nfound; ++i) push(found[i].path, found[i].dev);
    --active;
    /* Wake the waiters for new folders, or, when the last active worker found none, so that they
       can leave. */
    if (nfound)
      pthread_cond_broadcast(&more);
    else if (active == 0 && stack_len == 0)
      pthread_cond_broadcast(&more);
  }
  total_files += files;
  total_dirs += dirs;
  total_bytes += bytes;
  total_alloc += alloc;
  pthread_mutex_unlock(&lock);
  free(found);
  free(buf);
  return NULL;
}

int main(int argc, char** argv) {
  long threads = sysconf(_SC_NPROCESSORS_ONLN);
  int opt;
  while ((opt = getopt(argc, argv, "j:")) != -1) {
    if (opt == 'j')
      threads = atol(optarg);
    else {
      fprintf(stderr, "usage: cwalk [-j N] FOLDER\n");
      return 2;
    }
  }
  /* A -j value that is not a number becomes 0 in atol and is refused here. */
  if (optind + 1 != argc || threads < 1) {
    fprintf(stderr, "usage: cwalk [-j N] FOLDER\n");
    return 2;
  }
  struct stat st;
  if (stat(argv[optind], &st) != 0) {
    perror(argv[optind]);
    return 1;
  }
  struct timespec t0, t1;
  clock_gettime(CLOCK_MONOTONIC, &t0);
  /* Pushed before the threads start, since a worker finding an empty stack and nothing active
     exits at once. The copy is needed because a worker frees it. */
  push(strdup(argv[optind]), st.st_dev);
  pthread_t* tids = calloc((size_t)threads, sizeof *tids);
  for (long i = 0; i < threads; ++i) pthread_create(&tids[i], NULL, worker, NULL);
  for (long i = 0; i < threads; ++i) pthread_join(tids[i], NULL);
  clock_gettime(CLOCK_MONOTONIC, &t1);
  printf("files %llu\nfolders %llu\nbytes %llu\nallocated %llu\nseconds %.3f\n",
         (unsigned long long)total_files, (unsigned long long)total_dirs, (unsigned long long)total_bytes,
         (unsigned long long)total_alloc, (double)(t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9);
  free(tids);
  free(stack);
  return 0;
}
