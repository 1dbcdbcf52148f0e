#!/usr/bin/env bash
# Installs what is missing, builds the plug-in and libvq in Release,
# installs the VST3 and LV2 bundles for the current user and libvq into
# /usr/local/lib (where the plug-in looks for it), and starts the Standalone.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/common.sh

corvell_install_packages

BUILD_DIR="${BUILD_DIR:-build-release}"
corvell_configure "$BUILD_DIR" Release
cmake --build "$BUILD_DIR" --target Zestrel_All vq zestrel_factory_staging

artefacts="$BUILD_DIR/plugin/Zestrel_artefacts/Release"

install_bundle()
{
    local bundle="$1" destination="$2"
    mkdir -p "$destination"
    rm -rf "$destination/$(basename "$bundle")"
    cp -R "$bundle" "$destination/"
    echo "Installed $destination/$(basename "$bundle")"
}

# libvq.so.4 and the link libvq.so; a library already loaded by a running
# host keeps its old file, since install replaces rather than overwrites.
install_libvq()
{
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo install -d /usr/local/lib
    $sudo install -m 0755 "$BUILD_DIR/libvq/libvq.so.4" /usr/local/lib/libvq.so.4
    $sudo ln -sfn libvq.so.4 /usr/local/lib/libvq.so
    echo "Installed /usr/local/lib/libvq.so.4"
}

# The factory content (factory bank, user guide, payload.json) into the
# system's shared data folder, where every user's first instance copies it
# from. The old copy goes first, so nothing removed from the content stays.
install_factory_content()
{
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    local destination="/usr/local/share/Corvell Audio/Zestrel"
    $sudo rm -rf "$destination"
    $sudo install -d "$destination"
    $sudo cp -R "$BUILD_DIR/factory/Zestrel/." "$destination/"
    $sudo chmod -R a+rX "$destination"
    echo "Installed $destination"
}

install_bundle "$artefacts/VST3/Zestrel.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/Zestrel.lv2" "$HOME/.lv2"
install_libvq
install_factory_content

exec "$artefacts/Standalone/Zestrel" "$@"
