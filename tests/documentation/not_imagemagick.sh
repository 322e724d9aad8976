#!/bin/sh
# SPDX-License-Identifier: MIT
# SPDX-FileCopyrightText: 2026 The nybblex developers
#
# Stands in for a "convert" or "magick" on the path that is not ImageMagick, such as
# GraphicsMagick's: it answers to -version as that does and makes no picture.
echo "GraphicsMagick 1.3.40 2023-01-14 Q16 http://www.GraphicsMagick.org/"
