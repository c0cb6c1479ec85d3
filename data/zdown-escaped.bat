#!/bin/sh
# Sends one record file to the caller with Zmodem (lrzsz's sz), every
# control character escaped (sz -e). For boards that relay the door's line
# and turn LF into CR LF (ENiGMA½, WWIV's STDIO chain): copy this file over
# zdown.bat in the door's folder there. Elsewhere zdown.bat, without the
# escaping, is the one to use.
# The door runs this in its folder with the caller's connection as standard
# input and output: $1 is the port number, $2 the record file, in a folder
# of its own below this one (download-XXXXXX/1407Moon.rec); the caller
# receives it as 1407Moon.rec.
case "$2" in
  ''|-*|/*|*..*) echo "zdown.bat: refusing file name '$2'" >&2; exit 2 ;;
esac
[ -f "$2" ] || { echo "zdown.bat: no file '$2'" >&2; exit 2; }
command -v sz >/dev/null || { echo "zdown.bat: sz not found on PATH (Debian package lrzsz)" >&2; exit 127; }
exec sz -e -- "$2"
