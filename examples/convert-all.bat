@echo off
rem SPDX-License-Identifier: MIT
rem SPDX-FileCopyrightText: 2026 The nybblex developers
rem
rem convert-all FOLDER
rem Unpacks every .bin file of FOLDER into a .nib file beside it, names with blanks
rem included, and tells for each file whether it was converted, or why not. Ends with
rem status 1 if any file failed, 0 otherwise, and 4 when it cannot start at all.
rem It runs the nybblex.exe beside it, or else the one on the PATH.
setlocal DisableDelayedExpansion
rem Its lines are UTF-8, as nybblex's own are, so that they name every file as it is in
rem a log or a pipe, not only on the console: the console's code page is UTF-8 while it
rem runs, and set back as it was on every way out (chcp says "... page: 437", with a dot
rem after it in some languages).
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
set "nybblex=%~dp0nybblex.exe"
if not exist "%nybblex%" set "nybblex=nybblex.exe"
rem Called with no arguments, nybblex says how to call it and ends with 4; anything else
rem (cmd's 9009 when there is no such program) means that it cannot run at all.
"%nybblex%" >nul 2>&1
if errorlevel 5 goto cannot_start
if not errorlevel 4 goto cannot_start
set status=0
pushd "%folder%"
rem Each name is used only through the loop's own variable, which cmd puts in after it
rem has read the line's commands, so that no name can become a command, a variable or
rem an argument split: not with & | ( ) ^ % ! ; , or blanks in it. (A subroutine's
rem arguments would be read again, and so would a variable's value with delayed
rem expansion.) *.bin also matches longer extensions through their short names, such as
rem foo.binary: only an extension of exactly .bin is taken. A device's name (aux.bin,
rem nul.x.bin) stands for the device in any folder before Windows 11, its full name
rem \\.\aux: no such file can be given to nybblex by its name, and its line says so.
rem nybblex's statuses: 4 wrong use, 2 the destination, 1 the source, 0 converted; any
rem other (cmd's own, or Ctrl+C's negative one) is told as cmd has it. The status goes
rem into a loop's own variable through a variable that a second cmd prints: delayed
rem expansion, the other way, would read every name of the loop again for "!".
for %%f in (*.bin) do (
    if /i "%%~xf"==".bin" (
        "%nybblex%" "%%~ff" "%%~dpnf.nib"
        call set "ended=%%errorlevel%%"
        for /f %%s in ('echo %%ended%%') do (
            if %%s equ 0 (
                echo %%~nxf: converted into %%~nf.nib
            ) else (
                set status=1
                if %%s equ 4 (
                    echo %%~nxf: not converted, nybblex was called wrongly
                ) else if %%s equ 2 (
                    echo %%~nxf: not converted, the destination %%~nf.nib cannot be written
                ) else if %%s equ 1 (
                    echo %%~nxf: not converted, the source cannot be read
                ) else (
                    echo %%~nxf: not converted, nybblex ended with status %%s
                )
            )
        )
    )
    if /i not "%%~xf"==".bin" if /i not "%%~nxf"=="%%f" (
        echo %%f: not converted, Windows takes its name for a device
        set status=1
    )
)
popd
goto end

:no_folder
echo convert-all: there is no folder "%folder%"
goto end

:cannot_start
echo convert-all: "%nybblex%" cannot be started
goto end

:end
chcp %code_page% >nul 2>&1
exit /b %status%
