#!/bin/sh
# Sends one record file to the caller with Ymodem (lrzsz's sz).
# The door runs this in its folder with the caller's connection as standard
# input and output (over telnet, pipes it relays to the caller): $1 is the
# port number, $2 the record file, in a folder of its own below this one
# (download-XXXXXX/1407Moon.rec); the caller receives it as 1407Moon.rec.
case "$2" in
  ''|-*|/*|*..*) echo "ydown.bat: refusing file name '$2'" >&2; exit 2 ;;
esac
[ -f "$2" ] || { echo "ydown.bat: no file '$2'" >&2; exit 2; }
command -v sz >/dev/null || { echo "ydown.bat: sz not found on PATH (Debian package lrzsz)" >&2; exit 127; }
exec sz --ymodem -- "$2"
