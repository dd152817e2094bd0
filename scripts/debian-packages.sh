# Sourced by the build and bench scripts: installs Debian packages that are missing.
#   install_missing PACKAGE...            (through sudo unless root; apt-get update once per run)
#   install_missing_no_services PACKAGE...   the same for packages that bring system services
#                                         (a database, a print server) which only the tests
#                                         use, as servers of their own: none is started while
#                                         installing, and none the install enabled is left
#                                         enabled at boot

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else
    echo "$0: installing the Debian packages it needs takes root, and this machine has no sudo:" \
      "run it as root, or set up sudo for $(id -un) (as root: apt-get install sudo; adduser $(id -un) sudo;" \
      "then log in again)" >&2
    exit 1
  fi
}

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

# The services enabled at boot, one a line: systemd's units linked into a target's wants, and
# the init scripts started in a runlevel.
_enabled_services() {
  find /etc/systemd/system -path '*.wants/*' -printf 'systemd %f\n' 2>/dev/null
  find /etc/rc[2-5].d -name 'S*' -printf '%f\n' 2>/dev/null | sed 's/^S[0-9]*/sysv /'
}

install_missing_no_services() {
  local p missing=0 before rc=0 policy=/usr/sbin/policy-rc.d own_policy= kind name
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing=1
  done
  [ "$missing" -eq 1 ] || return 0
  before=$(_enabled_services | sort -u)
  # invoke-rc.d asks policy-rc.d before it starts a service; exit code 101 refuses. A machine's
  # own policy (a container's, say) is left as it is.
  if [ ! -e "$policy" ]; then
    as_root sh -c "printf '#!/bin/sh\n# Refuses every start while build.sh installs packages.\nexit 101\n' >$policy && chmod 755 $policy"
    own_policy=1
  fi
  install_missing "$@" || rc=$?
  [ -z "$own_policy" ] || as_root rm -f "$policy"
  [ "$rc" -eq 0 ] || return "$rc"
  # What the packages enabled at boot is disabled again, which their own scripts keep on
  # upgrade: systemd's units with systemctl (deb-systemd-helper where systemd is not
  # installed), the init scripts with update-rc.d.
  while read -r kind name; do
    [ -n "$kind" ] || continue
    echo "Not started at boot: $name (the tests start servers of their own)"
    case "$kind" in
      systemd)
        if command -v systemctl >/dev/null 2>&1; then as_root systemctl --quiet disable "$name"
        else as_root env DPKG_MAINTSCRIPT_PACKAGE=kalvena-build deb-systemd-helper disable "$name"; fi ;;
      sysv) as_root update-rc.d "$name" disable >/dev/null ;;
    esac || echo "$0: could not disable $name at boot; the tests do not need it" >&2
  done < <(comm -13 <(printf '%s\n' "$before") <(_enabled_services | sort -u))
}
