# Package.cmake: the Debian package, made by CPack from the install rules (scripts/package).
# Its dependencies are the shared libraries the programs and the plugin actually link, found by
# dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lirovanto)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT
    "Lirovanto maintainers <maintainers@users.noreply.c-seed-3b3d1a63.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "console audio player inside a two-panel file manager")
# The long description; CPack puts the summary above it and indents its lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Lirovanto plays music in the terminal: a playlist panel, a player window
with large digits, a progress bar and a volume gauge, and a status line,
inside its own two-panel console file manager. FFmpeg decodes MP3, Ogg
Vorbis, Opus, FLAC, WAV, AIFF, AAC, WMA and tracker modules; sound goes to
PulseAudio or PipeWire, or ALSA. The playlist and settings are kept in a
small per-user registry, and the player can be driven from a shell with
lirovanto-remote.")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "pulseaudio | pipewire-pulse")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
