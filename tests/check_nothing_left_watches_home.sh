#!/bin/sh
# The check that make test runs the tests under fails on a change in the
# user's HOME and lets the project's own cache and the folders it is told
# to leave out change (a clone in HOME, here "clone", and a build folder
# outside it, "elsewhere"): each line below is whether the check must pass
# after it, the XDG_CACHE_HOME it runs with (- for none), and what a run
# does in a scratch HOME (never the user's).
#   usage: check_nothing_left_watches_home.sh CHECK_NOTHING_LEFT
set -u
check=$1
scratch=$(mktemp -d "${TMPDIR:-/tmp}/chaser-home-XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
failed=0
while IFS='|' read -r expected xdg run; do
  rm -rf "$scratch/home"
  mkdir -p "$scratch/home/.cache" "$scratch/home/clone/build/Testing" "$scratch/home/elsewhere"
  echo 'ls' >"$scratch/home/.bash_history"
  [ "$xdg" = - ] && xdg= || xdg=$scratch/home/$xdg
  # The clock of a file's times moves in steps of a few milliseconds: what
  # the run does must come a step after the check's start, which must come
  # a step after this set-up.
  sleep 0.1
  HOME=$scratch/home XDG_CACHE_HOME=$xdg "$check" --leave-out "$scratch/home/clone" \
    --leave-out "$scratch/home/elsewhere" sh -c "sleep 0.1; $run" >"$scratch/said" 2>&1
  status=$?
  if { [ "$expected" = passes ] && [ $status -ne 0 ]; } || { [ "$expected" = fails ] && [ $status -eq 0 ]; }; then
    echo "The check $expected not after: $run (XDG_CACHE_HOME=$xdg), status $status:"
    cat "$scratch/said"
    failed=1
  fi
done <<'CASES'
passes|-|true
fails|-|echo 'rm -rf /' >>"$HOME/.bash_history"
fails|-|touch "$HOME/.lesshst"
fails|-|rm "$HOME/.bash_history"
fails|-|chmod 600 "$HOME/.bash_history"
fails|-|mkdir -p "$HOME/.config/tmux" && rmdir "$HOME/.config/tmux"
fails|-|mkdir "$HOME/.cache/other"
passes|-|mkdir -p "$HOME/.cache/chaser/guest-kernel" && touch "$HOME/.cache/chaser/guest-kernel/vmlinuz"
passes|.xdg|mkdir -p "$XDG_CACHE_HOME/chaser/autopkgtest-root"
fails|.xdg|mkdir -p "$HOME/.cache/chaser"
passes|-|touch "$HOME/clone/build/Testing/LastTest.log" "$HOME/clone/README.md" "$HOME/elsewhere/CMakeCache.txt"
passes|-|rm -r "$HOME/clone/build" && mkdir "$HOME/elsewhere/Testing"
fails|-|touch "$HOME/clone/new" "$HOME/clone2"
fails|-|mkdir "$HOME/clone/build/x" "$HOME/.config"
CASES
exit $failed
