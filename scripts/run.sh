#!/usr/bin/env bash
# Installs what is missing, builds, and shows how to use the registry tool.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" -DPOSTWARDEN_BUILD_TESTS=OFF
pwreg="${BUILD_DIR:-$top/build}/bin/pwreg"
"$pwreg" /?
