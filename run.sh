#!/usr/bin/env bash
# Installs what is missing, builds the plug-in in Release, installs the VST3
# and LV2 bundles for the current user and starts the Standalone.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

corvell_install_packages

BUILD_DIR="${BUILD_DIR:-build-release}"
corvell_configure "$BUILD_DIR" Release
cmake --build "$BUILD_DIR" --target Zestrel_All

artefacts="$BUILD_DIR/plugin/Zestrel_artefacts/Release"

install_bundle()
{
    local bundle="$1" destination="$2"
    mkdir -p "$destination"
    rm -rf "$destination/$(basename "$bundle")"
    cp -R "$bundle" "$destination/"
    echo "Installed $destination/$(basename "$bundle")"
}

install_bundle "$artefacts/VST3/Zestrel.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/Zestrel.lv2" "$HOME/.lv2"

exec "$artefacts/Standalone/Zestrel" "$@"
