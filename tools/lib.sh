# shellcheck shell=bash
# Shared by the developer commands (sourced, not run): installing what the
# build needs, configuring a build directory, and the options of the plain
# build in build/.

tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# build/ serves tools/test and tools/run alike.  Every option it depends on
# is given, so that a build directory configured earlier with other options
# (a sanitizer or a Debug build) is put back rather than reused as it is.
# shellcheck disable=SC2034  # used by the scripts that source this file
plain_build_options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DOXA_WERROR=ON -DOXA_BENCH=ON
  -DOXA_SANITIZE=OFF -DOXA_FUZZ=OFF -DOXA_GC_STRESS_N=1)

# The packages of a list (default tools/packages) that are not installed,
# one a line.
missing_packages() {
  local p list=${1:-$tools_dir/packages}
  while read -r p; do
    p=${p%%#*}
    p=${p//[[:space:]]/}
    [ -n "$p" ] || continue
    [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" = "install ok installed" ] || echo "$p"
  done <"$list"
}

# Installs the missing packages of a list (default tools/packages) with
# apt-get, through sudo when not root.  Says nothing when none is missing,
# and does nothing on a system without dpkg (there the packages are
# installed by hand).
install_missing_packages() {
  command -v dpkg-query >/dev/null || return 0
  local missing
  mapfile -t missing < <(missing_packages "$@")
  ((${#missing[@]})) || return 0
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null; then
      echo "missing packages: ${missing[*]}; install them as root (apt-get install ${missing[*]})" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "== installing ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure DIR OPTION...: runs CMake on the source tree into DIR, quietly;
# when it fails, its whole output is shown.
configure() {
  local dir=$1 out
  shift
  if ! out=$(cmake -S "$tools_dir/.." -B "$dir" "$@" 2>&1); then
    printf '%s\n' "$out" >&2
    echo "configuring $dir failed" >&2
    return 1
  fi
}
