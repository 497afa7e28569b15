# Shared by the scripts in this folder. Source it; do not run it.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Installs the Debian packages of scripts/packages.txt that are missing:
# the common list at the top of the file, plus the packages of each group
# named as an argument (a "## group: NAME" line starts a group, e.g.
# `install_packages sanitize`). Fast when everything is present: it asks
# dpkg first and calls apt only for what is missing.
install_packages() {
    local wanted missing=()
    mapfile -t wanted < <(awk -v groups=" $* " '
        /^##[[:space:]]*group:/ { name = $0; sub(/^##[[:space:]]*group:[[:space:]]*/, "", name); sub(/[[:space:]]+$/, "", name); group = name; next }
        /^[[:space:]]*#/ || /^[[:space:]]*$/ { next }
        group == "" || index(groups, " " group " ") > 0 { gsub(/[[:space:]]/, ""); print }
    ' "$ROOT/scripts/packages.txt")
    for pkg in "${wanted[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Instalowanie pakietów: ${missing[*]}"
        local sudo=""
        if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
        $sudo apt-get update -qq
        DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
    fi
}

# configure_and_build BUILD_DIR [extra cmake args...]
configure_and_build() {
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$dir" -G Ninja "$@"
    cmake --build "$dir" -j "$JOBS"
}
