# What `make install` and `make package` put under the prefix: the program and the sweep
# script, the examples, the docs, a man page made from --help, shell completion, a desktop
# entry with icons drawn by the program's own resource code, and AppStream metainfo.
set(KB_SHARE ${CMAKE_INSTALL_DATADIR}/kestrelbay)
set(KB_GEN ${CMAKE_BINARY_DIR}/share)

install(TARGETS kestrelbay RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/kestrelbay-sweep DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/scripts/kestrel_dump.py DESTINATION ${KB_SHARE}/python)
# The measuring scripts read the source tree's references and helpers, so they stay there.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${KB_SHARE}/examples
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  PATTERN measure.py EXCLUDE PATTERN __pycache__ EXCLUDE)
file(GLOB kb_docs ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.png)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${kb_docs} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Icons: one generator run writes every size and the SVG.
add_executable(kb_make_icons EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/packaging/make_icons.cpp
                             ${CMAKE_SOURCE_DIR}/resources/resources.cpp)
target_include_directories(kb_make_icons PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(kb_make_icons PRIVATE PkgConfig::PNG)
set(kb_icon_sizes 32 64 128 256)
set(kb_icons ${KB_GEN}/icons/kestrelbay.svg)
foreach(size ${kb_icon_sizes})
  list(APPEND kb_icons ${KB_GEN}/icons/kestrelbay-${size}.png)
endforeach()
add_custom_command(OUTPUT ${kb_icons}
  COMMAND kb_make_icons ${KB_GEN}/icons ${kb_icon_sizes}
  DEPENDS kb_make_icons VERBATIM)
foreach(size ${kb_icon_sizes})
  install(FILES ${KB_GEN}/icons/kestrelbay-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME kestrelbay.png)
endforeach()
install(FILES ${KB_GEN}/icons/kestrelbay.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# Manual pages from the programs' own --help, so they cannot drift from it.
set(kb_share_outputs ${kb_icons})
find_program(KB_HELP2MAN help2man)
if(KB_HELP2MAN)
  set(man ${KB_GEN}/man)
  add_custom_command(OUTPUT ${man}/kestrelbay.1.gz ${man}/kestrelbay-sweep.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man}
    COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy
            ${KB_HELP2MAN} --no-info --no-discard-stderr
            --name "two-dimensional flow simulator"
            --include ${CMAKE_SOURCE_DIR}/packaging/kestrelbay.h2m
            --output ${man}/kestrelbay.1 $<TARGET_FILE:kestrelbay>
    COMMAND ${KB_HELP2MAN} --no-info --no-discard-stderr --version-string ${PROJECT_VERSION}
            --name "run a parameter study of kestrelbay cases"
            --include ${CMAKE_SOURCE_DIR}/packaging/kestrelbay-sweep.h2m
            --output ${man}/kestrelbay-sweep.1 ${CMAKE_SOURCE_DIR}/scripts/kestrelbay-sweep
    COMMAND gzip -9nf ${man}/kestrelbay.1 ${man}/kestrelbay-sweep.1
    DEPENDS kestrelbay ${CMAKE_SOURCE_DIR}/packaging/kestrelbay.h2m
            ${CMAKE_SOURCE_DIR}/packaging/kestrelbay-sweep.h2m
            ${CMAKE_SOURCE_DIR}/scripts/kestrelbay-sweep
    VERBATIM)
  list(APPEND kb_share_outputs ${man}/kestrelbay.1.gz ${man}/kestrelbay-sweep.1.gz)
  install(FILES ${man}/kestrelbay.1.gz ${man}/kestrelbay-sweep.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no manual page (make install and make package install it)")
endif()

# Debian wants a compressed changelog beside the copyright notice.
add_custom_command(OUTPUT ${KB_GEN}/changelog.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${KB_GEN}/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
list(APPEND kb_share_outputs ${KB_GEN}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${KB_GEN}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Fuzzing builds make no install tree.
if(KB_FUZZ)
  add_custom_target(kb_share DEPENDS ${kb_share_outputs})
else()
  add_custom_target(kb_share ALL DEPENDS ${kb_share_outputs})
endif()

install(FILES ${CMAKE_SOURCE_DIR}/packaging/kestrelbay.bash
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME kestrelbay)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/_kestrelbay
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kestrelbay.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/org.kestrelbay.Kestrelbay.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# `make package`: a .deb whose library dependencies dpkg-shlibdeps reads off the binary.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrelbay)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kestrelbay developers")
set(CPACK_PACKAGE_CONTACT "Kestrelbay developers <kestrelbay@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "two-dimensional flow simulator")
# The summary is the synopsis; this is the body below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kestrelbay solves two-dimensional flow on a uniform grid: constant-density,
premixed and non-premixed reacting low-speed flow, and compressible Euler
flow. A case is a parameter file and painted pictures; the flow is shown
live in a window or run headless, writing figures and field dumps.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, python3")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "ffmpeg, parallel")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "python3-numpy")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
