# SPDX-License-Identifier: Apache-2.0
# The Debian package, made by CPack's DEB generator from the install rules:
#   cpack -G DEB --config <build>/CPackConfig.cmake -B <folder>
# gives <folder>/theferrox_<version>_<arch>.deb, installed under /usr.  The
# dependencies come from dpkg-shlibdeps (package dpkg-dev) run on the
# binaries; the package needs no maintainer scripts (the menu, icon, manual
# page and AppStream caches are refreshed by their own packages' triggers).

set(FERROX_PACKAGE_MAINTAINER "theFerrox maintainers <maintainers@users.noreply.c-seed-27b8e75f.example>"
    CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME theferrox)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "theFerrox developers")
set(CPACK_PACKAGE_CONTACT ${FERROX_PACKAGE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Every install rule is in the default component; naming it (rather than
# installing "ALL") makes the staging install write its list of files to
# install_manifest_Unspecified.txt, so that making a package leaves the
# build folder's install_manifest.txt, the uninstall list of a
# "cmake --install", as it was.
# The component "debian" adds what only the package installs (the system
# defaults that turn the update check off).
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${CMAKE_PROJECT_NAME};Unspecified;/;${CMAKE_BINARY_DIR};${CMAKE_PROJECT_NAME};debian;/")
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file encryption into vaults with your own keys")
# The long description, in lines of at most 80 characters as Debian wants.
set(CPACK_PACKAGE_DESCRIPTION [=[
theFerrox keeps a keychain of named keys, each derived from a password or
generated from 32 random bytes, and encrypts files with AES-256 in EAX mode
into vaults: ordinary folders that hold the encrypted copies and a small
index. The first vault is the folder Ferrox inside the Dropbox folder, so
that a second computer sharing that folder, and given the same keys, opens
the same files.

The package holds the window program, theferrox, and its command-line
companion, ferroxctl, which encrypts, decrypts, checks and lists vault files
and manages keys on machines without a display.]=])

set(CPACK_DEBIAN_PACKAGE_NAME theferrox)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FERROX_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
