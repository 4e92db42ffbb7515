# Sourced by the tools: ensure_packages PACKAGE... installs the Debian packages
# that are missing when run as root, else prints the one apt-get line to run and
# exits.
ensure_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  if [ "$(id -u)" = 0 ]; then
    echo "Installing: ${missing[*]}"
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Run as root, then start again:"
    echo "  sudo apt-get install -y ${missing[*]}"
    exit 1
  fi
}
