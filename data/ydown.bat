#!/bin/sh
# Sends one record file to the caller with Ymodem (lrzsz's sz).
# The door runs this with the caller's connection as standard input and
# output (over telnet, pipes it relays to the caller): $1 is the port
# number, $2 the file name in the current folder.
case "$2" in
  ''|-*|*/*) echo "ydown.bat: refusing file name '$2'" >&2; exit 2 ;;
esac
[ -f "$2" ] || { echo "ydown.bat: no file '$2'" >&2; exit 2; }
exec sz --ymodem -- "$2"
