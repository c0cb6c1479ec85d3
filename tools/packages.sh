# Sourced by tools/local-run, tools/test and .ci/run: the package list and
# its check, kept in tools/packages.txt.

packages_of() {
  local list
  list="$(dirname "${BASH_SOURCE[0]}")/packages.txt"
  local group
  for group in "$@"; do
    awk -v g="$group" '$1 == g { print $2 }' "$list"
  done
}

# A package whose line names a command (third word) that is already on PATH
# counts as there: a Node.js from another source brings its own npm, and
# Debian's npm package conflicts with it.
provided_elsewhere() {
  local list command
  list="$(dirname "${BASH_SOURCE[0]}")/packages.txt"
  command="$(awk -v p="$1" '$2 == p && NF >= 3 { print $3; exit }' "$list")"
  [ -n "$command" ] && command -v "$command" >/dev/null
}

# Installs what is missing when root, otherwise prints the apt-get line and fails.
ensure_packages() {
  if ! command -v dpkg-query >/dev/null; then
    echo "Not a Debian system: make sure these are installed: $(packages_of "$@" | tr '\n' ' ')" >&2
    return 0
  fi
  local missing=() package
  for package in $(packages_of "$@"); do
    provided_elsewhere "$package" && continue
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$package")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
  else
    echo "Missing packages. Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}
