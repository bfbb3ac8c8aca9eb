// The tests' runner on a POSIX system (see runner.h): the program under
// test is a native process.
//
// With TARVIX_TARGET_DOS defined, the program is the wrapper that runs
// TARVIX.COM under DOSBox, in the run's folder, and hands on its output
// and ERRORLEVEL: TARVIX.COM ends its lines in CR LF and its command line
// holds 126 characters. The cases that test how a POSIX process starts and
// ends (descriptors, signals, pipes, resource limits) or what only a POSIX
// file system holds (names that differ in case, links, permissions, FIFOs)
// would test the wrapper there, not TARVIX.COM, and are skipped.

#include "runner.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#if defined(TARVIX_TARGET_DOS)
// An ordinary constant rather than further preprocessor tests, so both branches of each
// conditional on it are compiled and checked in either build.
constexpr bool dos = true;
#else
constexpr bool dos = false;
#endif

// Why the wrapper's DOS cannot do what, or nullptr where it can.
const char *dosnot(ability what) {
  // The switch has no default, so a compiler that warns about unhandled enumerators points out a
  // new ability here. Until it gets a case, it falls through to the last return and its tests are
  // skipped.
  switch (what) {
  case fifos:
    return "DOS has no FIFOs; the wrapper would read one, not TARVIX.COM";
  case signals:
    return "DOS has no POSIX signals; one would reach the wrapper, not TARVIX.COM";
  case links:
    return "DOS's file system has no links";
  case owners:
    return "DOS's file system has no owners or permission bits";
  case closedstreams:
    return "DOS hands every program its console; the wrapper's streams are not "
           "TARVIX.COM's";
  case goneoutput:
  case fulloutput:
    return "TARVIX.COM writes to DOSBox's console, not to the wrapper's pipe";
  case fileflags:
    return "DOS's file system has no append-only or immutable flags";
  case smalldisks:
    return "the DOS cases' small disks are disk images (TarvixOnDisk)";
  case sizelimits:
    return "a limit on the size of files would hold DOSBox, not TARVIX.COM";
  case casenames:
    return "DOS lists a folder without regard to case";
  case folderfiles:
    return "a folder does not open as a file on DOS";
  case unlistedfolders:
    return "DOS's file system has no permission bits";
  case locks:
    return "DOSBox runs one program at a time and has no SHARE to lock with";
  case sharemodes:
    return "DOSBox has no SHARE: a file that another program holds opens all the same";
  case readonlyfiles:
    return "the tests set no DOS attributes in DOSBox's mount of the host's folder";
  case unicodenames:
    return "DOS's command line holds the bytes of one code page";
  case unicodefiles:
    return "DOS's names are in one code page";
  case slashoptions:
  case dosbox:
  case systempaths:
    return nullptr;
  }
  return "an ability that the runner does not know";
}

// Runs command through the shell, quietly; true where it ended with 0.
bool quietly(const std::string &command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Whether chattr can set a file's append-only flag here, and a tmpfs be
// mounted: each tried once, on a file and a folder of its own.
bool flagsset() {
  // The trial runs at most once per process and its answer is kept: -1 is not yet tried, 0 cannot,
  // 1 can.
  static int can = -1;
  if (can < 0) {
    char made[] = "/tmp/tarvix-flags-XXXXXX";
    int fd = mkstemp(made);
    can = fd >= 0 && quietly(std::string("chattr +a ") + made);
    if (fd >= 0) {
      close(fd);
      // The flag has to come off before unlink, since the system refuses to remove an append-only
      // file.
      quietly(std::string("chattr -a ") + made);
      unlink(made);
    }
  }
  return can != 0;
}

bool disksmounted() {
  static int can = -1;
  if (can < 0) {
    char made[] = "/tmp/tarvix-disk-XXXXXX";
    // The chain stops at the first step that fails. A mount that cannot be undone also counts as
    // no, because unmounting is part of the trial.
    can = mkdtemp(made) != nullptr &&
          quietly(std::string("mount -t tmpfs -o size=64k tmpfs ") + made) &&
          quietly(std::string("umount ") + made);
    rmdir(made);
  }
  return can != 0;
}

// Why the native system cannot do what, or nullptr where it can.
const char *posixnot(ability what) {
  switch (what) {
  case slashoptions:
    return "options with a slash are Windows' and DOS's; here /c:437 names a file";
  case systempaths:
    return "a list's paths are Windows' or DOS's, another system's here, looked for only "
           "inside a Wine prefix";
  case sharemodes:
    return "POSIX has no share modes: a file that another program holds opens all "
           "the same";
  case readonlyfiles:
    return "POSIX has no read-only attribute; a table of mode 0444 is "
           "MeetsFolderAndTablePermissions's case";
  case unicodenames:
    return "POSIX hands a program its names as bytes, through no code page";
  case fulloutput:
    return access("/dev/full", W_OK) == 0 ? nullptr : "this system has no /dev/full";
  case fileflags:
    return flagsset() ? nullptr
                      : "chattr sets no append-only flag here (it needs root and a file "
                        "system that has the flags)";
  case smalldisks:
    return disksmounted() ? nullptr : "no tmpfs can be mounted here (it needs root)";
  case dosbox:
    return "needs TARVIX.COM under DOSBox (dos_run_tests)";
  // Abilities without a case count as present, the reverse of dosnot: a new one that POSIX lacks
  // needs a case here, or its tests will run and fail.
  default:
    return nullptr;
  }
}

const char *cannot(ability what) { return dos ? dosnot(what) : posixnot(what); }

// The runs started and not yet collected.
struct {
  // As static storage the table starts zeroed, so every slot is free. The other fields mean
  // something only while used is true, from starttarvix until collect.
  bool used;
  pid_t pid;
  int out, err;
} runs[runner::most];

// Turns away both a run that never started (slot -1) and one already collected. It cannot tell a
// stale Child from a newer run in the same slot, so a Child must not be used after its collect.
bool running(Child c) { return c.slot >= 0 && c.slot < runner::most && runs[c.slot].used; }

// The user that unprivileged runs run as, once unprivileged() has chosen.
bool runasready;
// Valid only once runasready is true; starttarvix checks that before it uses either id.
uid_t runasuid;
gid_t runasgid;

// Reads until end of file, which comes only when every copy of the pipe's write end is closed, so
// this waits for the program and for any child that inherited its stream. It closes fd too.
std::string drain(int fd) {
  std::string all;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
    all.append(chunk, static_cast<size_t>(n));
  close(fd);
  return all;
}

// The descriptor that holds the table's lock, or -1.
int lockheld = -1;

}  // namespace

bool platformcan(ability what) { return cannot(what) == nullptr; }

std::string whynot(ability what) {
  const char *reason = cannot(what);
  return reason != nullptr ? reason : "this system can do that";
}

size_t commandlinemost() { return dos ? 126 : 8000; }

std::string eacute() { return dos ? "\x82" : "\xc3\xa9"; }

int consolecodepage() { return dos ? 437 : 0; }

std::string diskwords(const fs::path &) { return dos ? "drive C:" : "the disk of AMIICONS.TBL"; }

int signalnumber(signalname s) {
  switch (s) {
  case interrupt:
    return SIGINT;
  case terminate:
    return SIGTERM;
  case hangup:
    return SIGHUP;
  case quit:
    return SIGQUIT;
  }
  return 0;
}

// An empty variable counts as unset. The child calls this after its chdir, so a relative path
// would be looked up from the run's folder, not from the tests'.
const char *program() {
  const char *other = std::getenv("TARVIX_UNDER_TEST");
  return other != nullptr && *other != '\0' ? other : TARVIX;
}

// Changes the tests' own environment, which execv passes on, so the setting stays for all later
// runs until it is set again or removed.
void setvariable(const char *name, const char *value) {
  if (value != nullptr)
    setenv(name, value, 1);
  else
    unsetenv(name);
}

Child starttarvix(const fs::path &dir, const std::vector<std::string> &args,
                  const Start &how) {
  Child c;
  if (!runner::startable(how))
    return c;
  if (how.unprivileged && !runasready) {
    ADD_FAILURE() << "an unprivileged run before unprivileged() chose its user";
    return c;
  }
  int slot = 0;
  // Takes the lowest free slot: with 0 and 2 in use, the new run gets 1.
  while (slot < runner::most && runs[slot].used)
    slot++;
  if (slot == runner::most) {
    ADD_FAILURE() << "more than " << runner::most << " runs at once";
    return c;
  }
  int out[2], err[2];
  if (pipe(out) != 0) {
    ADD_FAILURE() << "no pipe for a run: " << std::strerror(errno);
    return c;
  }
  if (pipe(err) != 0) {
    ADD_FAILURE() << "no pipe for a run: " << std::strerror(errno);
    close(out[0]), close(out[1]);
    return c;
  }
  pid_t pid = fork();
  // From here to execv the child cannot report a test failure. It ends with 127, or 126 where the
  // change of user fails, and the test sees that as the run's exit status. It uses _exit so that
  // the copied stdio buffers and exit handlers of the tests do not run a second time.
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]), close(out[1]), close(err[0]), close(err[1]);
    if (chdir(dir.c_str()) != 0)
      _exit(127);
    if (how.filesizemost != 0) {
      // An ignored signal stays ignored across execv, so the default is put back in case the tests
      // were started with SIGXFSZ ignored.
      signal(SIGXFSZ, SIG_DFL);
      rlimit limit = {how.filesizemost, how.filesizemost};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        _exit(127);
    }
    rlimit nocore = {0, 0};  // a run ended by SIGQUIT leaves no core file
    setrlimit(RLIMIT_CORE, &nocore);
    if (how.outputgone) {
      int gone[2];
      if (pipe(gone) != 0)
        _exit(127);
      // With its only reader closed, a write to this pipe raises SIGPIPE or fails with EPIPE.
      // Replacing descriptor 1 also drops the child's last hold on the collected pipe, so
      // Result::out stays empty.
      close(gone[0]);
      dup2(gone[1], 1);
      close(gone[1]);
    }
    if (how.outputfull) {
      int full = open("/dev/full", O_WRONLY);
      if (full < 0 || dup2(full, 1) != 1)
        _exit(127);
      close(full);
    }
    // Ignored signals survive execv, whereas handlers would be reset, so setting them here is
    // enough for the program to start with them ignored.
    for (signalname s : how.ignored)
      signal(signalnumber(s), SIG_IGN);
    // The groups go first, since after setuid the process no longer has the right to change them.
    // Where the tests are not root, the user is already the right one and the calls, which would
    // fail, are passed over.
    if (how.unprivileged && getuid() != runasuid &&
        (setgroups(0, nullptr) != 0 || setgid(runasgid) != 0 || setuid(runasuid) != 0))
      _exit(126);
    // Closed last, because a pipe or open after this would be given the freed low number and put a
    // stray file in place of the missing stream.
    for (int fd : how.closed)
      close(fd);
    // The pointers lead into args' own strings, which live until execv replaces the process; execv
    // does not write to them.
    std::vector<char *> argv = {const_cast<char *>(program())};
    for (const std::string &a : args)
      argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(program(), argv.data());
    _exit(127);
  }
  // The parent must drop its write ends, or drain would never see end of file. It also keeps runs
  // started later from inheriting them.
  close(out[1]), close(err[1]);
  if (pid < 0) {
    ADD_FAILURE() << "no process for a run: " << std::strerror(errno);
    close(out[0]), close(err[0]);
    return c;
  }
  runs[slot] = {true, pid, out[0], err[0]};
  c.slot = slot;
  return c;
}

// The output is read before waitpid, since a program blocked on a full pipe would never exit.
// Collecting the same run twice gives an empty Result of status -1.
Result collect(Child c) {
  Result r;
  if (!running(c))
    return r;
  auto &run = runs[c.slot];
  r.out = dos ? runner::fromcrlf(drain(run.out)) : drain(run.out);
  r.err = drain(run.err);
  int status = 0;
  waitpid(run.pid, &status, 0);
  // An exit with 3 gives status 3 and signal 0; an end by SIGTERM gives status -1 and signal 15.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  run.used = false;
  return r;
}

// True does not prove that the run was still going: one that has ended but is not collected keeps
// its process id, and kill succeeds on it. For the same reason the id cannot have passed to
// another process.
bool sendsignal(Child c, signalname s) {
  return platformcan(signals) && running(c) && kill(runs[c.slot].pid, signalnumber(s)) == 0;
}

// One lock at a time: a second call fails until unlocktable. LOCK_EX without LOCK_NB waits, so the
// call blocks while a run holds the lock.
bool locktable(const fs::path &path) {
  if (!platformcan(locks) || lockheld >= 0)
    return false;
  // A flock lock belongs to the open file, not to the process. A run that inherited the descriptor
  // would keep the table locked after unlocktable had closed it here.
  int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);  // not for the runs
  if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
    close(fd);
    return false;
  }
  lockheld = fd;
  return fd >= 0;
}

void unlocktable() {
  if (lockheld >= 0)
    close(lockheld);
  lockheld = -1;
}

// Neither sharemodes nor readonlyfiles is among this system's abilities, so this, letgo and
// setreadonly are stubs to satisfy runner.h.
bool holdshut(const fs::path &) { return false; }

void letgo() {}

bool setreadonly(const fs::path &, bool) { return false; }

bool setflags(const fs::path &path, const char *flags) {
  return quietly(std::string("chattr ") + flags + " '" + path.string() + "'");
}

// The size is given in bytes, and tmpfs rounds it up to whole pages: with pages of 4096 bytes,
// 100000 becomes 102400.
bool mountdisk(const fs::path &path, unsigned long long bytes) {
  fs::create_directory(path);
  return quietly("mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs '" +
                 path.string() + "'");
}

void unmountdisk(const fs::path &path) { quietly("umount '" + path.string() + "'"); }

bool makefifo(const fs::path &path) {
  return platformcan(fifos) && mkfifo(path.c_str(), 0600) == 0;
}

std::FILE *openfifo(const fs::path &path) {
  std::FILE *fifo = platformcan(fifos) ? std::fopen(path.c_str(), "wb") : nullptr;
  // Unbuffered, so that no bytes that a reader that has gone did not take
  // wait to be written again when the stream is closed.
  if (fifo != nullptr)
    std::setvbuf(fifo, nullptr, _IONBF, 0);
  return fifo;
}

bool feed(std::FILE *fifo, const std::string &bytes) {
  struct sigaction ignore = {}, before;
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &before);
  // Since openfifo leaves the stream unbuffered, the bytes go to the pipe within this call, while
  // SIGPIPE is still ignored, and a reader that has gone shows as a short count.
  bool fed = std::fwrite(bytes.data(), 1, bytes.size(), fifo) == bytes.size();
  // Put back at once, since a run started with SIGPIPE ignored would inherit that and no longer
  // end as a program normally does.
  sigaction(SIGPIPE, &before, nullptr);
  return fed;
}

// Only dir and its direct entries change hands: files made later, or inside subfolders, do not, so
// call it once the folder is filled.
bool unprivileged(const fs::path &dir) {
  if (!platformcan(owners))
    return false;
  runasuid = geteuid();
  runasgid = getegid();
  if (runasuid == 0) {
    const passwd *nobody = getpwnam("nobody");
    if (nobody == nullptr)
      return false;
    runasuid = nobody->pw_uid;
    runasgid = nobody->pw_gid;
  }
  if (chown(dir.c_str(), runasuid, runasgid) != 0)
    return false;
  for (const auto &entry : fs::directory_iterator(dir))
    if (chown(entry.path().c_str(), runasuid, runasgid) != 0)
      return false;
  runasready = true;
  return true;
}

// False for root without asking, since access would answer for root and not for nobody, as whom
// the runs go.
bool unprivilegedreads(const fs::path &path) {
  // As root the runs are nobody's, who is held to the permission bits.
  return platformcan(owners) && geteuid() != 0 && access(path.c_str(), R_OK) == 0;
}

bool runasroot() { return platformcan(owners) && geteuid() == 0; }

const char *otheruser() {
  return platformcan(owners) && getpwnam("nobody") != nullptr ? "nobody" : nullptr;
}

bool giveto(const fs::path &path, const char *name) {
  const passwd *user = platformcan(owners) ? getpwnam(name) : nullptr;
  return user != nullptr && lchown(path.c_str(), user->pw_uid, user->pw_gid) == 0;
}

std::string ownername(const char *name) { return std::string("user ") + name; }

bool makelink(const std::string &target, const fs::path &path) {
  std::error_code failed;
  fs::create_symlink(target, path, failed);
  return platformcan(links) && !failed;
}

bool setpermissions(const fs::path &path, fs::perms bits) {
  std::error_code failed;
  fs::permissions(path, bits, failed);
  return !failed;
}

bool linkownersshown() { return true; }

// False also where nothing was at path, since fs::remove then returns false without an error.
bool removelink(const fs::path &path) {
  std::error_code failed;
  return fs::remove(path, failed) && !failed;
}

// remove_all removes links without following them, so what they lead to is left alone. Errors are
// dropped, and a folder that could not be removed stays behind unreported.
void removescratch(const fs::path &dir) {
  std::error_code failed;
  fs::remove_all(dir, failed);
}

// The process that startswapping started, or 0.
pid_t swapper;

// The child swaps in an endless loop and sends one byte through the pipe after its first success;
// the parent waits for that byte, so the swapping is under way when this returns true. Only one
// such process may exist at a time.
bool startswapping(const fs::path &a, const fs::path &b, const char *name) {
#if defined(SYS_renameat2) && defined(RENAME_EXCHANGE)
  const passwd *user = platformcan(owners) ? getpwnam(name) : nullptr;
  int ready[2];
  if (swapper != 0 || user == nullptr || pipe(ready) != 0)
    return false;
  const uid_t uid = user->pw_uid;
  const gid_t gid = user->pw_gid;
  pid_t pid = fork();
  if (pid == 0) {
    close(ready[0]);
    if (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
      _exit(1);
    for (bool said = false;; said = true) {
      // RENAME_EXCHANGE swaps both names atomically, so neither is ever missing to a run that
      // looks at that moment.
      if (syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0)
        _exit(1);
      if (!said && (write(ready[1], "", 1) != 1 || close(ready[1]) != 0))
        _exit(1);
    }
  }
  // Without this the parent would itself hold the pipe open, and the read below would wait forever
  // if the child ended before its first swap.
  close(ready[1]);
  char byte;
  bool swapping = pid > 0 && read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (pid > 0 && !swapping) {
    kill(pid, SIGKILL);
    // Reaps the failed child, so that no zombie is left.
    waitpid(pid, nullptr, 0);
  }
  swapper = swapping ? pid : 0;
  return swapping;
#else
  (void)a, (void)b, (void)name;
  return false;
#endif
}

// The process may have ended by itself after a failed swap; it then waits as a zombie, so kill
// still finds the right id and waitpid clears it.
void stopswapping() {
  if (swapper == 0)
    return;
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);
  swapper = 0;
}

// Builds the 24 bytes by hand, so the layout must stay the same as the program's: a kind in byte
// 0, zeros in 1 to 7, the identity in 8 to 23. A file that stat cannot reach gives 24 zero bytes.
std::string identityof(const fs::path &path) {
  std::string id(24, '\0');
  if (dos) {
    // DOS's: the name, in capitals.
    id[0] = 3;
    std::string name = path.filename().string();
    // At most 16 characters fit: amiicons.tbl fills bytes 8 to 19 in capitals, and 20 to 23 stay
    // zero.
    for (size_t i = 0; i < name.size() && i < 16; i++)
      id[8 + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    return id;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0)
    return id;
  id[0] = 1;
  // The device goes into bytes 8 to 15 and the inode into 16 to 23, lowest byte first on any
  // processor: inode 0x1234 puts 0x34 in byte 16 and 0x12 in byte 17.
  for (int i = 0; i < 8; i++) {
    id[8 + i] = static_cast<char>(static_cast<unsigned long long>(st.st_dev) >> (8 * i) & 0xff);
    id[16 + i] = static_cast<char>(static_cast<unsigned long long>(st.st_ino) >> (8 * i) & 0xff);
  }
  return id;
}

fs::path makescratch() {
  std::string name = (fs::temp_directory_path() / "tarvix-XXXXXX").string();
  // mkdtemp writes the chosen letters over the six X's in name itself, so name is the finished
  // path afterwards.
  if (mkdtemp(name.data()) == nullptr)
    return {};
  return name;
}
