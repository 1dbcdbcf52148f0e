# Shared by ./test.sh and ./run.sh: installs what the build needs and
# configures the build folder. Sourced, not run.

CORVELL_PACKAGES=(
    build-essential cmake ninja-build pkg-config ccache mold git patch
    juce-modules-source libcurl4-gnutls-dev libpng-dev libjpeg-dev libfreetype-dev
    libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
    libgl-dev mesa-common-dev libgl1-mesa-dri
    libxxhash-dev libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
    xvfb xauth libxtst6 python3 openssl
    # the assistant window's focus tests run it under a real window manager
    openbox
    # the assistant's schema digest is checked against an independent writer
    python3-xxhash
    # the LV2 bundle's description is read back with the system's lilv;
    # jalv, the reference LV2 host, runs it on a dummy JACK server
    liblilv-dev jalv jackd2
    # the headless hosting test watches the plug-in's connections
    strace
    fonts-lato fonts-liberation2 fonts-dejavu-core fonts-symbola
    # groff typesets the user guide; xdg-open opens it, the preset folder
    # and links for the user
    groff xdg-utils
    # the open-source compressors bench/peer_bench measures Zestrel against
    lsp-plugins-lv2 x42-plugins
)

corvell_install_packages()
{
    local missing=()
    local p
    for p in "${CORVELL_PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo="sudo"
    fi
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# corvell_configure <build-dir> <build-type> [extra cmake args...]
corvell_configure()
{
    local dir="$1" type="$2"
    shift 2
    if [ ! -f "$dir/build.ninja" ] || [ ! -f "$dir/CMakeCache.txt" ]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
    fi
}
