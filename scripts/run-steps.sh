# The steps of ./run.sh after the build: installing what was built and
# starting the Standalone program. Sourced, not run.
#
# The VST3 and LV2 bundles go into the user's ~/.vst3 and ~/.lv2 (from
# HOME); libvq and the factory content into the system's folders under
# ZESTREL_SYSTEM_ROOT, empty for the machine's own root (/usr/local/...),
# written with sudo when the user cannot write there.

ZESTREL_SYSTEM_ROOT="${ZESTREL_SYSTEM_ROOT:-}"

# Runs the command with sudo when the folder (or the nearest one of its
# parents that exists) is not the user's to write.
zestrel_as_needed()
{
    local folder="$1"
    shift
    while [ ! -e "$folder" ]; do
        folder="$(dirname "$folder")"
    done
    if [ -w "$folder" ]; then
        "$@"
    else
        sudo "$@"
    fi
}

zestrel_install_bundle()
{
    local bundle="$1" destination="$2"
    mkdir -p "$destination"
    rm -rf "$destination/$(basename "$bundle")"
    cp -R "$bundle" "$destination/"
    echo "Installed $destination/$(basename "$bundle")"
}

# libvq.so.4 and the link libvq.so; a library already loaded by a running
# host keeps its old file, since install replaces rather than overwrites.
zestrel_install_libvq()
{
    local build="$1" destination="$ZESTREL_SYSTEM_ROOT/usr/local/lib"
    zestrel_as_needed "$destination" install -d "$destination"
    zestrel_as_needed "$destination" install -m 0755 "$build/libvq/libvq.so.4" "$destination/libvq.so.4"
    zestrel_as_needed "$destination" ln -sfn libvq.so.4 "$destination/libvq.so"
    echo "Installed $destination/libvq.so.4"
}

# The factory content (factory bank, user guide, payload.json) into the
# system's shared data folder, where every user's first instance copies it
# from. The old copy goes first, so nothing removed from the content stays.
zestrel_install_factory_content()
{
    local build="$1" destination="$ZESTREL_SYSTEM_ROOT/usr/local/share/Corvell Audio/Zestrel"
    zestrel_as_needed "$(dirname "$destination")" rm -rf "$destination"
    zestrel_as_needed "$destination" install -d "$destination"
    zestrel_as_needed "$destination" cp -R "$build/factory/Zestrel/." "$destination/"
    zestrel_as_needed "$destination" chmod -R a+rX "$destination"
    echo "Installed $destination"
}

# zestrel_install <build-dir> <artefacts-dir>
zestrel_install()
{
    local build="$1" artefacts="$2"
    zestrel_install_bundle "$artefacts/VST3/Zestrel.vst3" "$HOME/.vst3"
    zestrel_install_bundle "$artefacts/LV2/Zestrel.lv2" "$HOME/.lv2"
    zestrel_install_libvq "$build"
    zestrel_install_factory_content "$build"
}

# zestrel_start_standalone <artefacts-dir> [arguments...]
# The Standalone program opens a window as it starts. Without a display
# (over ssh, DISPLAY unset) it is not started: what was installed for hosts
# is named instead, with how to start the program under a display, and the
# step fails with code 1.
zestrel_start_standalone()
{
    local artefacts="$1"
    shift
    local program="$artefacts/Standalone/Zestrel"
    if [ -z "${DISPLAY:-}" ]; then
        {
            echo "Zestrel: the Standalone program needs a display, and there is none: DISPLAY is not set."
            echo "The plug-in itself is installed for hosts to load, with or without a display:"
            echo "  $HOME/.vst3/Zestrel.vst3"
            echo "  $HOME/.lv2/Zestrel.lv2"
            echo "To start the Standalone program, run it in a desktop session, or with DISPLAY naming a running X server (for example: DISPLAY=:0 $program), or over ssh with X forwarding (ssh -X)."
        } >&2
        return 1
    fi
    exec "$program" "$@"
}
