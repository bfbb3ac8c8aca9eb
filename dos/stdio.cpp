// Streams over DOS file handles, each with a static buffer of its own.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <dosapi.h>

// What a stream may do and what it met. A file is opened for reading
// only, as TARVIX.COM reads its list; the standard streams only write.
// A stream is open while its flags are not 0.
constexpr unsigned canread = 1, canwrite = 2, failed = 16;

struct __dos_file {
  int fd;           // the DOS handle
  unsigned flags;
  char *buf;        // the buffer and its size, at least 1
  unsigned size;
  unsigned next;    // reading: the next byte of buf to hand out
  unsigned fill;    // the bytes in buf, read ahead or waiting to be written
  long offset;      // reading: where buf[0] lies in the file
};

// The standard streams are written where DOS has them, without moving
// the handle's pointer (a file that the output was redirected to grows at
// its end), and end their lines with CR LF as the console and every DOS
// program want them.
// Standard error writes each byte at once.
static char outbuffer[BUFSIZ / 4], errbuffer[1];
FILE __dos_stdout = {1, canwrite, outbuffer, sizeof outbuffer, 0, 0, 0};
FILE __dos_stderr = {2, canwrite, errbuffer, 1, 0, 0, 0};

// A file's own buffer is small: a read of at least its size goes straight
// to the caller (as the list reader's blocks do).
static FILE files[FOPEN_MAX - 3];
static char buffers[FOPEN_MAX - 3][32];

// Marks the stream failed; returns EOF.
static int fail(FILE *s) {
  s->flags |= failed;
  return EOF;
}

// Writes out the bytes waiting in a standard stream's buffer. Returns 0
// or EOF.
static int drain(FILE *s) {
  if (s->fill == 0)
    return 0;
  if (dos_write(s->fd, s->buf, s->fill) != 0)
    return fail(s);
  s->fill = 0;
  return 0;
}

// Ends reading ahead: the file position becomes the stream's.
static void dropreadahead(FILE *s) {
  s->offset += static_cast<long>(s->next);
  s->next = s->fill = 0;
}

// Puts one byte into the buffer, writing the buffer out first when it is
// full. A buffer that cannot be written out takes no more bytes.
static int put(FILE *s, char c) {
  if (s->fill == s->size && drain(s) != 0)
    return EOF;
  s->buf[s->fill++] = c;
  return 0;
}

static int putline(FILE *s, const char *data, size_t size) {
  for (size_t i = 0; i < size; i++) {
    if (data[i] == '\n' && put(s, '\r') != 0)
      return EOF;
    if (put(s, data[i]) != 0)
      return EOF;
  }
  if (s->size == 1)
    return drain(s);
  return 0;
}

size_t fwrite(const void *data, size_t size, size_t count, FILE *s) {
  if (size == 0 || count == 0)
    return 0;
  if (!(s->flags & canwrite)) {
    errno = EBADF;
    fail(s);
    return 0;
  }
  const char *bytes = static_cast<const char *>(data);
  for (size_t item = 0; item < count; item++)
    if (putline(s, bytes + item * size, size) != 0)
      return item;
  return count;
}

int fputs(const char *text, FILE *s) {
  size_t size = strlen(text);
  if (size == 0)
    return 0;
  return fwrite(text, size, 1, s) == 1 ? 0 : EOF;
}

// Reads up to size bytes into into, the stream's buffer (which is empty
// then) or past it. Returns the bytes read, 0 at the end of the file, or
// -1.
static int readon(FILE *s, char *into, unsigned size) {
  s->offset += static_cast<long>(s->fill);
  s->next = s->fill = 0;
  if (dos_seek(s->fd, s->offset, SEEK_SET, nullptr) != 0)
    return fail(s);
  int got = dos_read(s->fd, into, size);
  if (got < 0)
    return fail(s);
  if (into == s->buf)
    s->fill = static_cast<unsigned>(got);
  else
    s->offset += got;
  return got;
}

// Reads the next buffer's worth, as readon.
static int refill(FILE *s) { return readon(s, s->buf, s->size); }

size_t fread(void *data, size_t size, size_t count, FILE *s) {
  if (size == 0 || count == 0)
    return 0;
  if (count > static_cast<size_t>(-1) / size)
    count = static_cast<size_t>(-1) / size;
  char *bytes = static_cast<char *>(data);
  size_t want = size * count;
  size_t got = 0;
  if (!(s->flags & canread)) {
    errno = EBADF;
    fail(s);
    return 0;
  }
  while (got < want) {
    // A buffer's worth or more goes straight to data.
    if (s->next == s->fill && want - got >= s->size) {
      size_t most = want - got < 0xfe00 ? want - got : 0xfe00;
      int n = readon(s, bytes + got, static_cast<unsigned>(most));
      if (n <= 0)
        break;
      got += static_cast<size_t>(n);
      continue;
    }
    if (s->next == s->fill && refill(s) <= 0)
      break;
    // What the buffer holds goes over in one piece.
    size_t run = s->fill - s->next;
    if (run > want - got)
      run = want - got;
    memcpy(bytes + got, s->buf + s->next, run);
    s->next += static_cast<unsigned>(run);
    got += run;
  }
  return got / size;
}

int fflush(FILE *s) {
  if (s == nullptr) {
    int result = 0;
    if (drain(stdout) != 0 || drain(stderr) != 0)
      result = EOF;
    for (FILE &one : files)
      if (one.flags != 0 && fflush(&one) != 0)
        result = EOF;
    return result;
  }
  if (s->flags & canwrite)
    return drain(s);
  dropreadahead(s);
  return 0;
}

int fseek(FILE *s, long offset, int whence) {
  if (fflush(s) != 0)
    return -1;
  long base = 0;
  if (whence == SEEK_CUR) {
    base = s->offset;
  } else if (whence == SEEK_END) {
    if (dos_seek(s->fd, 0, SEEK_END, &base) != 0)
      return -1;
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  if ((offset > 0 && base > LONG_MAX - offset) || base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  s->offset = base + offset;
  return 0;
}

int ferror(FILE *s) { return (s->flags & failed) != 0; }

int fileno(FILE *s) { return s->fd; }

FILE *fopen(const char *name, const char *mode) {
  // Reading only, with "deny none", as other C libraries open files by
  // default.
  if (mode[0] != 'r' || strchr(mode, '+') != nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  FILE *s = nullptr;
  for (FILE &one : files)
    if (one.flags == 0)
      s = &one;
  if (s == nullptr) {
    errno = EMFILE;
    return nullptr;
  }
  int fd = dos_open(name, 0x40);
  if (fd < 0)
    return nullptr;
  *s = FILE{fd, canread, buffers[s - files], sizeof buffers[0], 0, 0, 0};
  return s;
}

int fclose(FILE *s) {
  int result = fflush(s);
  if (dos_close(s->fd) != 0)
    result = EOF;
  s->flags = 0;
  return result;
}

void __dos_flushall() {
  fflush(stdout);
  fflush(stderr);
  for (FILE &one : files)
    if (one.flags != 0)
      fclose(&one);
}
