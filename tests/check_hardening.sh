#!/bin/sh
# Checks that each program named is hardened as Debian's are: a position-
# independent executable, full RELRO (read-only relocations, bound at
# start-up), the stack protector and fortified libc calls (where the
# compiler could not prove a call safe, it calls the checked form).
#   usage: check_hardening.sh PROGRAM...
set -eu
status=0
for program in "$@"; do
  missing=""
  readelf -hW "$program" | grep -Eq 'Type: +DYN' || missing="$missing PIE"
  readelf -dW "$program" | grep -Eq 'FLAGS_1.*PIE' || missing="$missing PIE-flag"
  readelf -lW "$program" | grep -q GNU_RELRO || missing="$missing RELRO"
  readelf -dW "$program" | grep -Eq 'BIND_NOW|FLAGS_1.* NOW' || missing="$missing BIND_NOW"
  symbols=$(readelf --dyn-syms -W "$program")
  printf '%s\n' "$symbols" | grep -q ' __stack_chk_fail@' || missing="$missing stack-protector"
  printf '%s\n' "$symbols" | grep -Eq ' __[a-z]+_chk@' || missing="$missing fortify"
  if [ -n "$missing" ]; then
    echo "$program lacks:$missing"
    status=1
  fi
done
exit $status
