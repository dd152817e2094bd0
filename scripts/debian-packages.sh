# Sourced by the build and bench scripts: installs Debian packages that are missing.
#   install_missing PACKAGE...   (through sudo unless root; apt-get update once per run)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

_apt_updated=
install_missing() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  # A package manager run that was cut off (a machine stopped mid-install) is finished first,
  # or apt refuses every install.
  if [ -n "$(dpkg --audit 2>/dev/null)" ]; then as_root env DEBIAN_FRONTEND=noninteractive dpkg --configure -a; fi
  if [ -z "$_apt_updated" ]; then as_root apt-get -o DPkg::Lock::Timeout=600 update -qq; _apt_updated=1; fi
  as_root env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
}
