# Sourced by ./run and ./test: installs what is missing and builds.

QUARNEL_PACKAGES=(
  cmake ninja-build g++ pkg-config git
  qt6-base-dev libpcre2-dev libmtp-dev libglib2.0-dev gettext libgtest-dev
  clang libclang-rt-14-dev
  ntfs-3g fuse3 libfsntfs-utils psmisc attr python3
  shared-mime-info desktop-file-utils
  dbus-daemon
)

quarnel_install_packages() {
  local missing=() p
  for p in "${QUARNEL_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >&2
}

# quarnel_build DIR [cmake options...]
quarnel_build() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" --parallel "$(nproc)" >&2
}
