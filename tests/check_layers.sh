#!/usr/bin/env bash
# The layers: the device library holds only device/'s sources, the logic
# library only chaser/'s, and the device library needs nothing of the logic
# library, neither in its link interface nor in its symbols. Within device/,
# the folders depend one way: the headers directly in device/ include none
# of its folders, and no folder includes another that includes it, directly
# or round a circle, nor calls back into one that includes it through an
# interface: a class declared in one folder and implemented in another is
# called by neither the declaring folder nor a folder it includes. And device/ says what happened in facts, never in
# words: no string in its sources holds a letter beyond ASCII, a no-break
# space or the messages' "chaser : ", which are chaser/messages' own.
#   usage: check_layers.sh SOURCE_DIR DEVICE_ARCHIVE LOGIC_ARCHIVE "DEVICE_LINK_INTERFACE"
set -euo pipefail
source_dir=$1 device=$2 logic=$3 device_links=$4
failed=0

# ar names the members after their sources: name.cc.o.
for member in $(ar t "$device"); do
  [ -n "$(find "$source_dir/device" -name "${member%.o}" -print -quit)" ] ||
    { echo "device library holds $member, not from device/"; failed=1; }
done
for member in $(ar t "$logic"); do
  [ -f "$source_dir/chaser/${member%.o}" ] || { echo "logic library holds $member, not from chaser/"; failed=1; }
done

for library in ${device_links//;/ }; do
  case $library in
    *chaser_logic*) echo "device library links $library"; failed=1 ;;
  esac
done

from_logic=$(comm -12 <(nm --undefined-only "$device" | awk '{ print $NF }' | sort -u) \
  <(nm --defined-only --extern-only "$logic" | awk 'NF == 3 { print $3 }' | sort -u))
if [ -n "$from_logic" ]; then
  echo "device library uses symbols of the logic library:"
  printf '%s\n' "$from_logic" | c++filt
  failed=1
fi
# The folder of a path under device/: its first folder, or . for a file
# directly in device/.
folder_of() {
  case $1 in */*) echo "${1%%/*}" ;; *) echo . ;; esac
}
# The folders each device/ folder includes, as "from to" pairs.
folder_includes() {
  local file from to
  while IFS= read -r file; do
    from=$(folder_of "${file#"$source_dir/device/"}")
    sed -n 's@^#include "device/\([^"]*\)".*@\1@p' "$file" | while IFS= read -r to; do
      to=$(folder_of "$to")
      if [ "$from" != "$to" ]; then echo "$from $to"; fi
    done
  done < <(find "$source_dir/device" -name '*.h' -o -name '*.cc')
}
pairs=$(folder_includes | sort -u)
if grep -q '^\. ' <<<"$pairs"; then
  echo "headers directly in device/ include its folders:"
  grep '^\. ' <<<"$pairs"
  failed=1
fi
# tsort names the folders of a circle.
if ! tsort <<<"$pairs" >/dev/null 2>&1; then
  echo "folders of device/ include each other round a circle:"
  tsort <<<"$pairs" 2>&1 >/dev/null | grep -v '^tsort: -: input contains a loop:$' || true
  failed=1
fi
# A call back through an interface, which no include shows: each class of
# device/ that implements another (class name final : public base) in a
# folder other than the base's, where a file of the base's folder, or of a
# folder it includes, names the base outside comments.
callbacks=$(cd "$source_dir/device" && grep -rhoE --include='*.h' 'class [a-z_0-9]+ final : public [a-z_0-9]+' . |
  awk '{ print $2, $6 }' | while read -r derived base; do
  declared=$(grep -rlE --include='*.h' "^class $base( |$)" . | head -n 1)
  implemented=$(grep -rlE --include='*.h' "class $derived final : public $base" . | head -n 1)
  [ -n "$declared" ] && [ -n "$implemented" ] || continue
  lower=$(folder_of "${declared#./}") higher=$(folder_of "${implemented#./}")
  [ "$lower" != "$higher" ] || continue
  # The folders that may not call the base: the declaring one and those it
  # includes (the circle check keeps the higher one out of them).
  below=$(printf '%s\n' "$lower" $(awk -v from="$lower" '$1 == from { print $2 }' <<<"$pairs"))
  for folder in $below; do
    depth=()
    if [ "$folder" = . ]; then depth=(-maxdepth 1); fi
    files=$(find "$folder" "${depth[@]}" \( -name '*.h' -o -name '*.cc' \))
    for file in $files; do
      [ "${file#./}" != "${declared#./}" ] || continue
      if sed 's@//.*$@@' "$file" | grep -qw "$base"; then
        echo "${file#./} calls $base, which $higher/ implements ($derived) and includes ${declared#./}"
      fi
    done
  done
done)
if [ -n "$callbacks" ]; then
  echo "folders of device/ call back into a folder that includes theirs, through an interface:"
  printf '%s\n' "$callbacks"
  failed=1
fi

# Each string of a source, comments taken off first (a // inside a string
# cuts it, which only hides a string from the check).
worded=$(cd "$source_dir" && find device -name '*.h' -o -name '*.cc' | LC_ALL=C sort | while IFS= read -r file; do
  sed 's@//.*$@@' "$file" | LC_ALL=C grep -n -o '"\([^"\\]\|\\.\)*"' |
    LC_ALL=C grep -E '[^ -~]|\\u00[aA]0|chaser( |\\u00[aA]0):' | sed "s@^@$file:@" || true
done)
if [ -n "$worded" ]; then
  echo "device/ writes words, which chaser/messages should say from its facts:"
  printf '%s\n' "$worded"
  failed=1
fi
exit $failed
