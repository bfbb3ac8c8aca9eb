/*
 * Start-up of TARVIX.EXE, in place of MinGW-w64's crt2.o. Debian builds
 * MinGW-w64's runtime for the Pentium Pro (i686), and its start-up code
 * uses that processor's CMOV, so a program started by it dies on a 486, a
 * Pentium, a K6 or a Cyrix, where Windows 95 and 98 still run. This one is
 * compiled with the program, for the 486, and leaves the work to
 * MSVCRT.DLL, as MinGW-w64's does: the command line split into argc and
 * argv, the streams, the exit.
 *
 * What MinGW-w64's start-up does besides, TARVIX.EXE does without: the
 * pseudo-relocations of data imported without dllimport (the link refuses
 * such imports: --disable-auto-import), thread-local data and its
 * callbacks, an exception filter that hands faults to signal handlers (the
 * program sets none), the reset of the x87 unit (no floating point),
 * copies of the argument strings, and wildcard expansion (off there too).
 * Nor does it register the tables that C++ exceptions unwind by, as GCC's
 * crtbegin.o does: the program throws none.
 */

#include <stdlib.h>

typedef struct {
  int newmode;
} startupinfo;

__declspec(dllimport) int __cdecl __getmainargs(int *argc, char ***argv, char ***envp,
                                                int wildcards, startupinfo *info);
__declspec(dllimport) void __cdecl __set_app_type(int type);
__declspec(dllimport) int *__cdecl __p__commode(void);
__declspec(dllimport) extern char **__initenv;

int main(int argc, char **argv);

/* The constructors, as the linker lays them out: -1, the functions, a
   null. */
extern void (*__CTOR_LIST__[])(void);

/* Runs the static constructors, the last one first, as GCC's __main does.
   GCC has main call this before anything else; later calls do nothing. */
void __main(void) {
  static int done;
  if (done)
    return;
  done = 1;
  int count = 0;
  while (__CTOR_LIST__[count + 1] != NULL)
    count++;
  for (; count > 0; count--)
    __CTOR_LIST__[count]();
}

/* The program's entry point: runs main with the command line's arguments
   and ends the process with its status, through the C runtime's exit, so
   that the streams are flushed. The stack is aligned as the compiled code
   expects it. */
__attribute__((force_align_arg_pointer, noreturn)) void mainCRTStartup(void) {
  __set_app_type(1);  /* a console program */
  /* The modes that MinGW-w64's start-up sets, whatever the runtime's own
     defaults: text for files opened without a mode, and no commit. */
  *__p__fmode() = 0;
  *__p__commode() = 0;
  int argc;
  char **argv, **envp;
  startupinfo info = {0};  /* the heap as malloc leaves it */
  /* The runtime ends the process itself if the arguments find no room;
     older versions return nothing. */
  __getmainargs(&argc, &argv, &envp, 0, &info);
  __initenv = envp;
  exit(main(argc, argv));
}
