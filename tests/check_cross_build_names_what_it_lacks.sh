#!/bin/sh
# The cross build's check is skipped, before it builds anything, where this
# machine lacks what a cross build for arm64 needs, and its reason names
# each missing package: the architecture in dpkg's list, the target's C and
# C++ libraries, the cross compiler. dpkg, dpkg-query, apt-get and the
# compilers are stand-ins on a PATH of their own: each line below is what
# the machine has (arm64 among dpkg's architectures, the packages
# installed, whether the cross compiler is there) and what the reason must
# name.
#   usage: check_cross_build_names_what_it_lacks.sh CHECK_CROSS_BUILD
set -u
check=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/chaser-cross-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for tool in sed grep tr cut cat; do
  ln -s "$(command -v "$tool")" "$work/bin/$tool"
done
cat >"$work/bin/dpkg" <<'STANDIN'
#!/bin/sh
case $1 in
  --print-architecture) echo amd64 ;;
  --print-foreign-architectures) echo "$FOREIGN" | tr ' ' '\n' ;;
esac
STANDIN
cat >"$work/bin/dpkg-query" <<'STANDIN'
#!/bin/sh
for package; do :; done
case " $INSTALLED " in *" $package "*) echo 'install ok installed' ;; *) exit 1 ;; esac
STANDIN
printf '#!/bin/sh\necho "Reading package lists..."\n' >"$work/bin/apt-get"
printf '#!/bin/sh\necho aarch64-linux-gnu\n' >"$work/bin/dpkg-architecture"
printf '#!/bin/sh\necho 12\n' >"$work/bin/g++"
for tool in dpkg-buildpackage dh; do printf '#!/bin/sh\nexit 1\n' >"$work/bin/$tool"; done
chmod +x "$work/bin/"*
failed=0
while IFS='|' read -r foreign installed compiler expected; do
  rm -f "$work/bin/aarch64-linux-gnu-g++"
  [ "$compiler" = no ] || { printf '#!/bin/sh\n' >"$work/bin/aarch64-linux-gnu-g++" && chmod +x "$work/bin/aarch64-linux-gnu-g++"; }
  FOREIGN=$foreign INSTALLED=$installed PATH=$work/bin /bin/sh "$check" "$work/source" "$work/out" 1.0 >"$work/said" 2>&1
  status=$?
  if [ $status -ne 77 ] || [ "$(cat "$work/said")" != "SKIPPED: $expected" ]; then
    echo "With arm64 '$foreign', '$installed' installed, cross compiler $compiler: status $status, it said:"
    cat "$work/said"
    failed=1
  fi
  [ ! -e "$work/out" ] || { echo "It left $work/out"; failed=1; }
done <<'CASES'
|libc6-dev:arm64 libstdc++-12-dev:arm64|yes|arm64 is not one of dpkg's architectures here (dpkg --add-architecture arm64, apt-get update)
arm64||yes|a cross build for arm64 needs what is not installed: libc6-dev:arm64 libstdc++-12-dev:arm64
arm64|libc6-dev:arm64|yes|a cross build for arm64 needs what is not installed: libstdc++-12-dev:arm64
arm64|libc6-dev:arm64 libstdc++-12-dev:arm64|no|a cross build for arm64 needs what is not installed: crossbuild-essential-arm64 (no aarch64-linux-gnu-g++)
CASES
exit $failed
