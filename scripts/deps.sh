#!/usr/bin/env bash
# Installs what building and testing Quillory needs and is not there yet: Debian
# packages (as root, or through sudo) and the front end's npm packages from the lock file.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libjavascriptcoregtk-4.1-dev
  nlohmann-json3-dev libtomlplusplus-dev libfmt-dev libasio-dev
  libuchardet-dev libicu-dev libssl-dev libcurl4-openssl-dev
  libsecret-1-dev libxml2-dev libzip-dev libpng-dev libbrotli-dev brotli libsodium-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  xvfb xauth xdotool xclip webkit2gtk-driver dbus dbus-x11 gnome-keyring libsecret-tools
  b3sum ripgrep minisign pandoc rclone apache2 fonts-noto-cjk zip openssl
  python3 python3-dbus python3-gi gir1.2-gtk-3.0 python3-botocore
  nodejs
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  # nodejs may come from elsewhere (a newer build on PATH): only install it when node is absent.
  if [ "$p" = nodejs ] && command -v node >/dev/null 2>&1; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

node_ok=$(node -e 'const [a,b]=process.versions.node.split(".").map(Number); console.log(a>20||(a===20&&b>=19)?1:0)')
if [ "$node_ok" != 1 ]; then
  echo "Node.js 20.19 or newer is needed to build the front end (found $(node --version))." >&2
  exit 1
fi

# npm ci only when the lock file changed since the last install.
stamp=ui/node_modules/.quillory-lock-stamp
if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
  echo "Installing front-end packages"
  (cd ui && npm ci --engine-strict --no-audit --no-fund --loglevel=error)
  cp ui/package-lock.json "$stamp"
fi

# Real servers the core's tests start on loopback (s3rver), with their own lock file.
peers_stamp=tests/peers/node_modules/.quillory-lock-stamp
if [ ! -f "$peers_stamp" ] || ! cmp -s tests/peers/package-lock.json "$peers_stamp"; then
  echo "Installing test peers"
  (cd tests/peers && npm ci --no-audit --no-fund --loglevel=error)
  cp tests/peers/package-lock.json "$peers_stamp"
fi
