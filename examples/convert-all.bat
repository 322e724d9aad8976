@echo off
rem SPDX-License-Identifier: MIT
rem SPDX-FileCopyrightText: 2026 The nybblex developers
rem
rem convert-all FOLDER
rem Unpacks every .bin file of FOLDER into a .nib file beside it, names with blanks
rem included, and tells for each file whether it was converted, or which of its two
rem files was at fault. Ends with status 1 if any file failed, 0 otherwise.
rem It runs the nybblex.exe beside it, or else the one on the PATH.
setlocal DisableDelayedExpansion
rem The folder's name is only ever used in quotes, never inside a ( ) block, which cmd
rem reads whole before it runs it: a name such as "a&b", "par2)" or "x^y" is a name and
rem never part of a command.
set "folder=%~1"
if not defined folder (
    echo Usage: convert-all FOLDER
    exit /b 4
)
if not exist "%folder%\" goto no_folder
set "nybblex=%~dp0nybblex.exe"
if not exist "%nybblex%" set "nybblex=nybblex.exe"
set failed=0
pushd "%folder%"
rem Each name is used only through the loop's own variable, which cmd puts in after it
rem has read the line's commands, so that no name can become a command, a variable or
rem an argument split: not with & | ( ) ^ % ! ; , or blanks in it. (A subroutine's
rem arguments would be read again, and so would a variable's value with delayed
rem expansion, which stays off.) *.bin also matches longer extensions through their
rem short names, such as foo.binary: only an extension of exactly .bin is taken.
rem nybblex's statuses: 4 wrong use, 2 the destination, 1 the source, 0 converted.
rem "if errorlevel N" means N or more, so they are tested from the highest down.
for %%f in (*.bin) do (
    if /i "%%~xf"==".bin" (
        "%nybblex%" "%%~ff" "%%~dpnf.nib"
        if errorlevel 4 (
            echo %%~nxf: not converted, nybblex was called wrongly
            set failed=1
        ) else if errorlevel 2 (
            echo %%~nxf: not converted, the destination %%~nf.nib cannot be written
            set failed=1
        ) else if errorlevel 1 (
            echo %%~nxf: not converted, the source cannot be read
            set failed=1
        ) else (
            echo %%~nxf: converted into %%~nf.nib
        )
    )
)
popd
exit /b %failed%

:no_folder
echo convert-all: there is no folder "%folder%"
exit /b 4
