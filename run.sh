#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and libvq in Release,
# installs the VST3 and LV2 bundles for the current user and libvq into
# /usr/local/lib (where the plug-in looks for it), and starts the Standalone
# (which needs a display; without one it says so and ends with code 1).
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh
source scripts/run-steps.sh

corvell_install_packages

BUILD_DIR="${BUILD_DIR:-build-release}"
corvell_configure "$BUILD_DIR" Release
cmake --build "$BUILD_DIR" --target Zestrel_All vq zestrel_factory_staging

artefacts="$BUILD_DIR/plugin/Zestrel_artefacts/Release"

zestrel_install "$BUILD_DIR" "$artefacts"
zestrel_start_standalone "$artefacts" "$@"
