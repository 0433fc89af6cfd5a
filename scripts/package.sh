#!/usr/bin/env bash
# Builds the Debian package build-package/buscador_VERSION_ARCH.deb with
# Debian's own hardening flags, on a fresh Debian 12 too (installs what is
# missing). Install it with: sudo apt-get install ./build-package/buscador_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --package

# The flags a Debian build uses, all hardening features on.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
export CXXFLAGS LDFLAGS

# A folder of its own: the flags are fixed when a build folder is made.
cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build-package
(cd build-package && cpack -G DEB)
ls build-package/buscador_*.deb
