# Fails unless PROGRAM, as read by OBJDUMP -p, imports from KERNEL32.DLL
# and MSVCRT.DLL only functions that Windows 95 has, so that its loader
# starts the program from Windows 95 to Windows 11. What only later
# systems have (LockFileEx, GetConsoleProcessList, the wide calls of
# Windows NT, _fseeki64) the program looks up when it starts.
#
# The lists hold what the program and its start-up (win32/) may import,
# and nothing that Windows 95 lacks: each function is in the Win32 API of
# Windows 95 (Platform SDK: "Requires Windows 95"), or in MSVCRT.DLL of
# Visual C++ 4.2 to 6.0, the C runtime that Windows 95 gets with Internet
# Explorer 4, the Visual C++ runtime or OSR 2, and that every later
# Windows has. A function that a change of the code brings in lands
# here only once that is checked.
cmake_minimum_required(VERSION 3.25)

set(kernel32
  # files and folders, through the ANSI calls on Windows 95, 98 and ME
  CloseHandle CreateFileA DeleteFileA FindClose FindFirstFileA FindNextFileA
  FlushFileBuffers GetFileAttributesA GetFileInformationByHandle GetFileSize GetFullPathNameA GetFileType LockFile ReadFile
  SetEndOfFile SetFilePointer
  WriteFile
  # the current folder's drive, which messages name
  GetCurrentDirectoryA
  # the console: output, its code page, the pause, the help's screenfuls
  # (the window's rows, the key), Ctrl-C
  FlushConsoleInputBuffer GetACP GetConsoleMode GetConsoleOutputCP
  GetConsoleScreenBufferInfo GetOEMCP GetStdHandle ReadConsoleInputA
  SetConsoleCtrlHandler SetConsoleMode WriteConsoleInputA
  # the interrupt: the run's thread is stopped, the process ended
  DuplicateHandle GetCurrentProcess GetCurrentThread GetThreadContext
  ResumeThread SuspendThread TerminateProcess
  # looking up what later systems add, and telling 9x from NT
  GetModuleHandleA GetProcAddress GetVersion
  # errors, text
  GetLastError SetLastError MultiByteToWideChar WideCharToMultiByte
  # one stop at a time, waits, the end of a process that cannot go on
  EnterCriticalSection InitializeCriticalSection LeaveCriticalSection
  ExitProcess Sleep)
set(msvcrt
  # start-up and exit
  __getmainargs __initenv __p__commode __p__fmode __set_app_type exit
  # descriptors and streams
  _close _dup _fdopen _fileno _get_osfhandle _iob _open _open_osfhandle
  fclose ferror fflush fprintf fputc fputs fread fseek fwrite getc setvbuf
  ungetc vfprintf
  # formatted text, for vsnprintf (win32/stdio.c)
  _vsnprintf
  # memory, strings, numbers, locale
  _errno atoi calloc free localeconv malloc memchr memcmp memcpy memmove memset
  setlocale strcat strchr strcmp strcpy strerror strlen strncmp strtol wcslen)

execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}"
                OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${PROGRAM}")
endif()

# objdump lists each DLL's imports below its "DLL Name:" line, one per
# line as "<address> <hint> <name>", up to an empty line.
string(REPLACE "\r" "" dump "${dump}")
string(REPLACE ";" "\\;" dump "${dump}")
string(REPLACE "\n" ";" lines "${dump}")
set(dll "")
set(failures "")
set(count 0)
foreach(line IN LISTS lines)
  if(line MATCHES "DLL Name: (.+)$")
    string(TOLOWER "${CMAKE_MATCH_1}" dll)
    if(NOT dll MATCHES "^(kernel32|msvcrt)\\.dll$")
      string(APPEND failures "  ${dll}: not a DLL that every Windows has\n")
      set(dll "")
    endif()
  elseif(line STREQUAL "")
    set(dll "")
  elseif(dll AND line MATCHES "^\t[0-9a-fA-F]+\t +[0-9]+ +([A-Za-z_0-9@]+)$")
    set(function "${CMAKE_MATCH_1}")
    math(EXPR count "${count} + 1")
    if(dll STREQUAL "kernel32.dll")
      set(allowed ${kernel32})
    else()
      set(allowed ${msvcrt})
    endif()
    if(NOT function IN_LIST allowed)
      string(APPEND failures "  ${dll}: ${function}\n")
    endif()
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "found no imported function in ${PROGRAM}")
endif()
if(failures)
  message(FATAL_ERROR "${PROGRAM} imports what Windows 95 may lack:\n${failures}")
endif()
message(STATUS "${count} imports, all of them in Windows 95")
