# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# Sourced by the scripts that use ImageMagick. find_imagemagick sets $convert, $compare and
# $identify to the commands that run its tools: "magick", "magick compare" and "magick
# identify" for ImageMagick 7, whose old names are deprecated, and convert, compare and
# identify for ImageMagick 6, which has no magick. It fails, leaving them unset, when
# neither is ImageMagick: a "convert" on the path may be another program altogether
# (GraphicsMagick's, or Windows' own convert.exe), so each is asked for its version.
find_imagemagick() {
    if magick -version 2>/dev/null | grep -q '^Version: ImageMagick'; then
        convert=magick compare="magick compare" identify="magick identify"
    elif convert -version 2>/dev/null | grep -q '^Version: ImageMagick'; then
        convert=convert compare=compare identify=identify
    else
        return 1
    fi
}
