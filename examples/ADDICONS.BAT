@ECHO OFF
REM Adds the icons of a list to AMIICONS.TBL with Tarvix and says how the
REM run went. Copy it into the Ami Pro folder, beside TARVIX, and type
REM ADDICONS ICONS.LST there. The first time, it keeps a copy of the table
REM as AMIICONS.BAK, which puts back the table as it was before.
IF "%1"=="" GOTO USAGE
IF NOT EXIST TARVIX.EXE IF NOT EXIST TARVIX.COM GOTO NOTARVIX
IF NOT EXIST AMIICONS.BAK COPY AMIICONS.TBL AMIICONS.BAK
TARVIX %1 > TARVIX.OUT
REM IF ERRORLEVEL 1 holds for 1 and for every ERRORLEVEL above it, so 2
REM is asked first.
IF ERRORLEVEL 2 GOTO DAMAGED
IF ERRORLEVEL 1 GOTO FAILED
TYPE TARVIX.OUT
REM ERRORLEVEL 0 says that the icons are in where Tarvix said so: under
REM Wine, a run that Wine itself stops can end with 0 having printed
REM nothing. FIND looks for the line where Windows NT's CMD.EXE runs this
REM file, as Wine's does; DOSBox has no FIND.
IF NOT "%OS%"=="Windows_NT" GOTO ADDED
FIND "added." TARVIX.OUT > NUL
IF ERRORLEVEL 1 GOTO NOLINE
:ADDED
DEL TARVIX.OUT
ECHO The icons are in AMIICONS.TBL; TARVIX /R %1 takes them back.
GOTO END
:NOLINE
DEL TARVIX.OUT
ECHO Tarvix did not say that it added icons: the list asks for none, or
ECHO the run was stopped. TARVIX /L shows the icons that the table holds.
GOTO END
:DAMAGED
TYPE TARVIX.OUT
DEL TARVIX.OUT
ECHO Do as Tarvix says above, or put back the table as it was before the
ECHO first ADDICONS: COPY AMIICONS.BAK AMIICONS.TBL
GOTO END
:FAILED
TYPE TARVIX.OUT
DEL TARVIX.OUT
ECHO Tarvix did not add the icons, and AMIICONS.TBL is as it was; its
ECHO message above says why.
GOTO END
:NOTARVIX
ECHO TARVIX is not here: copy it beside AMIICONS.TBL first.
GOTO END
:USAGE
ECHO Type ADDICONS and the list's name: ADDICONS ICONS.LST
:END
