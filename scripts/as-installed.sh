#!/usr/bin/env bash
# Runs a command on this machine as a user who has run ./run.sh and used the
# plug-in would have it: the factory content in the system's shared data
# folder, libvq.so.4 and the link libvq.so in /usr/local/lib, the bundles in
# ~/.vst3 and ~/.lv2, and a Music folder the plug-in has filled with presets.
# All of it is made from the build folder and shown to the command alone, in
# a private mount namespace: the machine itself is not changed. ./test.sh
# runs the suite this way, so a test that reads what is installed, or the
# user's real home, meets all of it.
#
# Usage: scripts/as-installed.sh <build-folder> <command> [arguments...]
#
# On a machine that allows no user namespaces the command runs on the
# machine as it is, and says so.
set -euo pipefail

build="$(cd "$1" && pwd)"
shift

# Root needs only a mount namespace of its own; another user first becomes
# root of a user namespace, where only their own ids exist.
if [ "$(id -u)" -eq 0 ]; then
    namespace=(unshare --mount --)
    as_user=()
else
    namespace=(unshare --map-root-user --mount --)
    as_user=(unshare --map-user="$(id -u)" --map-group="$(id -g)" --)
fi

# What the staging below needs of the namespace, tried first.
probe='mount --make-rprivate / && mount -t tmpfs tmpfs /usr/local/share && mount --bind /usr/local/share /usr/local/lib'
if ! "${namespace[@]}" sh -c "$probe" 2>/dev/null; then
    echo "as-installed: this machine does not let a process mount in a namespace of its own; running without the installed copies" >&2
    exec "$@"
fi

vst3=("$build"/plugin/Zestrel_artefacts/*/VST3/Zestrel.vst3)
lv2=("$build"/plugin/Zestrel_artefacts/*/LV2/Zestrel.lv2)
for needed in "$build/factory/Zestrel/payload.json" "$build/libvq/libvq.so.4" "${vst3[0]}" "${lv2[0]}"; do
    if [ ! -e "$needed" ]; then
        echo "as-installed: $needed is missing; build everything first" >&2
        exit 1
    fi
done

stage="$(mktemp -d /tmp/corvell-as-installed-XXXXXX)"
trap 'rm -rf "$stage"' EXIT

# What ./run.sh installs.
mkdir -p "$stage/share/Corvell Audio" "$stage/lib"
cp -R "$build/factory/Zestrel" "$stage/share/Corvell Audio/Zestrel"
cp "$build/libvq/libvq.so.4" "$stage/lib/"
ln -s libvq.so.4 "$stage/lib/libvq.so"

# The user's home: the bundles, and the preset folder as the plug-in fills
# it from the factory content, with a preset of the user's own beside it.
home="$stage/home"
presets="$home/Music/Corvell Audio/Zestrel/Presets"
mkdir -p "$home/.vst3" "$home/.lv2" "$presets/User"
cp -R "${vst3[0]}" "$home/.vst3/"
cp -R "${lv2[0]}" "$home/.lv2/"
cp -R "$build/factory/Zestrel/Presets/." "$presets/"
first_preset="$(find "$presets" -name '*.crv' -print -quit)"
if [ -n "$first_preset" ]; then
    cp "$first_preset" "$presets/User/Mine.crv"
fi

# In the new namespace: lay the staged folders over the system's, then run
# the command as the user again (for a user other than root, a nested user
# namespace that maps them back), so that files are checked as they would
# be for them.
inside="$(cat <<'INSIDE'
set -euo pipefail
stage="$CORVELL_STAGE"
mount --make-rprivate /

# show <folder> <staged>: the folder with every entry of `staged` added,
# replacing an entry of the same name. The original entries stay, bound
# back from a view of the original folder.
show()
{
    local folder="$1" staged="$2" original entry name
    original="$(mktemp -d "$stage/original-XXXXXX")"
    mount --bind "$folder" "$original"
    mount -t tmpfs -o mode=0755 tmpfs "$folder"

    for entry in "$original"/* "$original"/.[!.]* "$staged"/* "$staged"/.[!.]*; do
        [ -e "$entry" ] || [ -L "$entry" ] || continue
        name="$(basename "$entry")"
        if [ "${entry#"$original"/}" != "$entry" ] && [ -e "$staged/$name" ]; then
            continue
        fi
        if [ -L "$entry" ]; then
            cp -P "$entry" "$folder/$name"
        elif [ -d "$entry" ]; then
            mkdir "$folder/$name"
            mount --rbind "$entry" "$folder/$name"
        else
            touch "$folder/$name"
            mount --bind "$entry" "$folder/$name"
        fi
    done
}

show /usr/local/share "$stage/share"
show /usr/local/lib "$stage/lib"

for name in XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME; do
    unset "$name"
done
export HOME="$stage/home"
exec "$@"
INSIDE
)"

status=0
CORVELL_STAGE="$stage" "${namespace[@]}" bash -c "$inside" as-installed "${as_user[@]}" "$@" || status=$?
exit "$status"
