@echo off
rem SPDX-License-Identifier: MIT
rem SPDX-FileCopyrightText: 2026 The nybblex developers
rem
rem convert-all FOLDER
rem Unpacks every .bin file of FOLDER into a .nib file beside it, names with blanks
rem included, and tells for each file whether it was converted, or why not. Ends with
rem status 1 if any file failed, 0 otherwise, and 4 when it cannot start at all.
rem It runs the nybblex.exe beside it, or else the one on the PATH, by its full path.
setlocal DisableDelayedExpansion
rem Its lines are UTF-8, as nybblex's own are, so that they name every file as it is in
rem a log or a pipe, not only on the console: the console's code page is UTF-8 while it
rem runs, and set back as it was on every way out (chcp says "... page: 437", with a dot
rem after it in some languages). Ctrl+C ends a batch file without a way out: cmd then
rem asks whether to end it, and an answer of yes leaves the code page at UTF-8.
for /f "tokens=2 delims=:." %%c in ('chcp') do set "code_page=%%c"
set "code_page=%code_page: =%"
chcp 65001 >nul 2>&1
set status=4
rem The folder's name is only ever used in quotes, never inside a ( ) block, which cmd
rem reads whole before it runs it: a name such as "a&b", "par2)" or "x^y" is a name and
rem never part of a command.
set "folder=%~1"
if not defined folder (
    echo Usage: convert-all FOLDER
    goto end
)
if not exist "%folder%\" goto no_folder
rem The program is found before the folder is entered, beside this file or on the PATH,
rem and run by its full path: a bare name would be looked for in the folder first, where
rem any nybblex.exe lying among the data would run.
set "nybblex=%~dp0nybblex.exe"
if not exist "%nybblex%" for %%p in (nybblex.exe) do set "nybblex=%%~$PATH:p"
if not defined nybblex (
    set "nybblex=nybblex.exe"
    goto cannot_start
)
rem Called with no arguments, nybblex says how to call it and ends with 4; anything else
rem (cmd's 9009 when there is no such program) means that it cannot run at all.
"%nybblex%" >nul 2>&1
if errorlevel 5 goto cannot_start
if not errorlevel 4 goto cannot_start
rem A folder that exists but cannot be entered (no right to it; a network path with no
rem drive letter free; a path too long for a current folder) must not leave the loop
rem below to run where the caller stands. pushd sets the status only when it fails, so
rem it is cleared first. Some cmd (Wine's, for a path too long) fail without setting
rem it, and their || is no surer: a current folder that did not change, when the folder
rem given is another, is taken for a failure too. Both are compared with a backslash at
rem the end, which only a drive's root has.
set "caller=%cd%"
set "target=%~f1"
if not "%caller:~-1%"=="\" set "caller=%caller%\"
if not "%target:~-1%"=="\" set "target=%target%\"
cmd /d /c exit 0
pushd "%folder%" 2>nul
if errorlevel 1 goto cannot_enter
set "now=%cd%"
if not "%now:~-1%"=="\" set "now=%now%\"
if /i "%now%"=="%caller%" if /i not "%target%"=="%caller%" goto cannot_enter
set status=0
set "found="
rem Each name is used only through the loop's own variable, which cmd puts in after it
rem has read the line's commands, so that no name can become a command, a variable or
rem an argument split: not with & | ( ) ^ % ! ; , or blanks in it. (A subroutine's
rem arguments would be read again, and so would a variable's value put in with %, and
rem with delayed expansion, Wine's cmd reads even a value put in with ! again.) *.bin also
rem matches longer extensions through their short names, such as foo.binary: only an
rem extension of exactly .bin is taken. A device's name (aux.bin, nul.x.bin) stands for
rem the device in any folder before Windows 11, its full name \\.\aux: no such file can be
rem given to nybblex by its name, and its line says so. Hidden and system files are not
rem taken, as cmd's for leaves them out.
rem nybblex's statuses: 0 converted, 1 the source at fault, 2 the destination, 4 wrong
rem use; any other (cmd's own, or Ctrl+C's negative one) is told as cmd has it. The
rem status is read with call, whose second reading meets no name, into the name of a
rem variable that if defined then asks for; no second cmd is started, which would run a
rem user's AutoRun command first.
for %%o in (0 1 2 4) do set "outcome_%%o="
for %%f in (*.bin) do (
    set "found=1"
    if /i not "%%~xf"==".bin" if /i not "%%~nxf"=="%%f" (
        echo %%f: not converted, Windows takes its name for a device
        set status=1
    )
    if /i "%%~xf"==".bin" (
        "%nybblex%" "%%~ff" "%%~dpnf.nib"
        call set "ended=%%errorlevel%%"
        call set "outcome_%%ended%%=1"
        if defined outcome_0 echo %%~nxf: converted into %%~nf.nib
        if defined outcome_4 echo %%~nxf: not converted, nybblex was called wrongly
        if defined outcome_2 echo %%~nxf: not converted, the destination %%~nf.nib cannot be written
        if defined outcome_1 echo %%~nxf: not converted, the source cannot be read
        if not defined outcome_0 if not defined outcome_1 if not defined outcome_2 if not defined outcome_4 (
            <nul set /p "=%%~nxf: not converted, nybblex ended with status "
            call echo %%ended%%
        )
        if not defined outcome_0 set status=1
        call set "outcome_%%ended%%="
    )
)
popd
if not defined found echo convert-all: no .bin file in "%folder%"
goto end

:no_folder
echo convert-all: there is no folder "%folder%"
goto end

:cannot_enter
echo convert-all: cannot enter folder "%folder%"
goto end

:cannot_start
echo convert-all: "%nybblex%" cannot be started
goto end

:end
chcp %code_page% >nul 2>&1
exit /b %status%
