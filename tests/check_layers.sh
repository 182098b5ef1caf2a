#!/usr/bin/env bash
# The layers: the device library holds only device/'s sources, the logic
# library only chaser/'s, and the device library needs nothing of the logic
# library, neither in its link interface nor in its symbols.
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
exit $failed
