# Sourced by the build scripts: makes sure the Debian packages the build needs are there.
# As root it installs what is missing; otherwise it prints the one line that would.
tessaro_need_packages() {
    local missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' \
            || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}" >&2
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq >&2 || true
        apt-get install -y -qq "${missing[@]}" >&2
    else
        echo "Tessaro needs these Debian packages. Install them with:" >&2
        echo "  sudo apt-get install ${missing[*]}" >&2
        return 1
    fi
}
# The window back end (--window) needs SDL2 and libvterm to build, Unifont for the characters
# code page 437 lacks; its tests run on SDL's off-screen driver, and on X under Xvfb.
TESSARO_WINDOW_PACKAGES=(libsdl2-dev libvterm-dev unifont)
# The terminal back end reads terminfo through libtinfo (libncurses-dev has its header and
# pkg-config file); its tests read the descriptions of many terminals (ncurses-term,
# foot-terminfo) and compile their own with tic (ncurses-bin).
TESSARO_BUILD_PACKAGES=(g++ cmake ninja-build make pkgconf libarchive-dev libncurses-dev
                        "${TESSARO_WINDOW_PACKAGES[@]}")
# DOS programs in the menu run in DOSBox; the tests run real ones on SDL's dummy drivers.
# The tests build what tools/run builds: without pkgconf the window back end and its tests
# would be left out of the build without a word. CI's sanitizer build and fuzz targets link
# clang's runtimes (libclang-rt-dev), which clang only recommends.
TESSARO_TEST_PACKAGES=("${TESSARO_BUILD_PACKAGES[@]}" clang libclang-rt-dev ncurses-bin
                       ncurses-term foot-terminfo googletest libgtest-dev libgmock-dev
                       libbenchmark-dev python3-dbfread python3-dbf socat tmux nano xvfb
                       libx11-dev dosbox)
# The Debian package (tools/package-test): its build, lintian, the checks of its desktop files,
# AppStream record and manual page, and git for the copy of the tree it is built from.
# dpkg-buildpackage insists on build-essential, which dpkg-dev only recommends.
TESSARO_PACKAGE_PACKAGES=("${TESSARO_BUILD_PACKAGES[@]}" build-essential dpkg-dev debhelper
                          lintian desktop-file-utils appstream man-db groff-base binutils git)
