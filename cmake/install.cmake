# What `cmake --install` lays out and what CPack packs.
#
# Linux: the programs as a folder of their own, lib/fieldstrength/ (the
# windowed program and the batch program), the stand-in library in a folder
# of its own below it, stand-in/, with its sample data and the PATH.DAT that
# names that data, so that a library of the user's own comes before it;
# links in bin/, the desktop entry, the icons, AppStream metainfo, the
# manual pages, and the README with docs/ where Debian keeps documentation.
# CPack: a .deb.
#
# Windows: the folder fieldstrength/ of the zip for Windows users, the
# stand-in in its stand-in\ folder, and an NSIS installer of the same files
# (per-user by default).

set(FSF_APP_ID org.fieldstrength.fieldstrength)

# The stand-in's folder beside the programs, as locate_library() looks for it.
set(FSF_STAND_IN_FOLDER stand-in)

if(WIN32)
  set(FSF_FOLDER .)
  install(TARGETS fieldstrength-batch RUNTIME DESTINATION ${FSF_FOLDER})
  if(TARGET fieldstrength)
    install(TARGETS fieldstrength RUNTIME DESTINATION ${FSF_FOLDER})
  endif()
  install(TARGETS ZIVIZ_O6 RUNTIME DESTINATION ${FSF_FOLDER}/${FSF_STAND_IN_FOLDER}
          LIBRARY DESTINATION ${FSF_FOLDER}/${FSF_STAND_IN_FOLDER})
  # Texts for Windows users carry Windows line ends.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README-Windows.txt
                 ${CMAKE_BINARY_DIR}/packaging/README-Windows.txt NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt
                 NEWLINE_STYLE CRLF)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/PATH.DAT.example
                 ${CMAKE_BINARY_DIR}/packaging/PATH.DAT.example NEWLINE_STYLE CRLF)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/README-Windows.txt
                ${CMAKE_BINARY_DIR}/packaging/LICENSE.txt
                ${CMAKE_BINARY_DIR}/packaging/PATH.DAT.example
          DESTINATION ${FSF_FOLDER})
  install(FILES ${PROJECT_SOURCE_DIR}/engine/data/border/border.xyz
          DESTINATION ${FSF_FOLDER}/${FSF_STAND_IN_FOLDER}/data/border)
else()
  set(FSF_FOLDER lib/fieldstrength)
  set(FSF_DOC_FOLDER share/doc/fieldstrength)
  install(TARGETS fieldstrength-batch RUNTIME DESTINATION ${FSF_FOLDER})
  if(TARGET fieldstrength)
    install(TARGETS fieldstrength RUNTIME DESTINATION ${FSF_FOLDER})
  endif()
  # Loaded by the programs at run time from its own folder; no link, no
  # soname: it stands for a library that its users bring in its place.
  install(TARGETS ZIVIZ_O6 LIBRARY DESTINATION ${FSF_FOLDER}/${FSF_STAND_IN_FOLDER} NAMELINK_SKIP)
  install(FILES ${PROJECT_SOURCE_DIR}/engine/data/border/border.xyz
          DESTINATION ${FSF_FOLDER}/${FSF_STAND_IN_FOLDER}/data/border)
  # The PATH.DAT of the stand-in's sample data, written with the prefix that
  # the installation really has. An installed copy reads it when it loads
  # the stand-in and the user has none of his own.
  install(CODE "
    set(folder \"\${CMAKE_INSTALL_PREFIX}/${FSF_FOLDER}/${FSF_STAND_IN_FOLDER}\")
    file(WRITE \"\$ENV{DESTDIR}\${folder}/PATH.DAT\"
         \"TOPO=\${folder}/data/topo\\r\\nBORDER=\${folder}/data/border\\r\\nMORPHO=\${folder}/data/morpho\\r\\n\")
  ")
  # Documentation where Debian keeps it: the README and the manuals it
  # points to (docs/, with their pictures), the releases.
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md
          DESTINATION ${FSF_DOC_FOLDER})
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${FSF_DOC_FOLDER}/docs)
  # Stripped as Debian strips: no compiler's notes left in the binaries.
  find_program(FSF_OBJCOPY NAMES objcopy)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(file ${FSF_FOLDER}/fieldstrength ${FSF_FOLDER}/fieldstrength-batch
                   ${FSF_FOLDER}/${FSF_STAND_IN_FOLDER}/libZIVIZ_O6.so)
        set(installed \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\")
        if(EXISTS \"\${installed}\")
          execute_process(COMMAND \"${FSF_OBJCOPY}\" --remove-section=.comment \"\${installed}\"
                          COMMAND_ERROR_IS_FATAL ANY)
        endif()
      endforeach()
    endif()
  ")
  # The commands, as links into the folder: each program finds its library
  # and data beside its own real file.
  foreach(program fieldstrength fieldstrength-batch)
    if(TARGET ${program})
      install(CODE "
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
        file(CREATE_LINK ../lib/fieldstrength/${program}
             \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\" SYMBOLIC)
      ")
    endif()
  endforeach()

  if(TARGET fieldstrength)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/fieldstrength.desktop
            DESTINATION share/applications)
    foreach(size 16 24 32 48 64 128 256)
      install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/fieldstrength-${size}.png
              DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME fieldstrength.png)
    endforeach()
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/icons/fieldstrength.svg
            DESTINATION share/icons/hicolor/scalable/apps)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/fieldstrength.metainfo.xml.in
                   ${CMAKE_BINARY_DIR}/packaging/${FSF_APP_ID}.metainfo.xml @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/${FSF_APP_ID}.metainfo.xml
            DESTINATION share/metainfo)
  endif()

  # The manual pages, compressed as Debian keeps them. A program whose page
  # has a packaging/linux/PAGE.h2m gets it made by help2man from its own
  # --help and --version at build time, with the sections of the .h2m
  # added, so that the page lists every option and command the program
  # takes; a page without one is written by hand (PAGE.1.in). The page of a command
  # of the batch program, fieldstrength-batch-COMMAND, is made from that
  # command's help, as git's commands have theirs.
  find_program(FSF_GZIP gzip)
  find_program(FSF_HELP2MAN help2man)
  set(FSF_MAN_NAME_fieldstrength
      "test a field strength calculation library through its input and result forms")
  set(FSF_MAN_NAME_fieldstrength-batch
      "run saved inputs through a field strength calculation library")
  set(FSF_MAN_NAME_fieldstrength-batch-merge
      "join the results files of the shards of one batch run")
  set(FSF_MAN_NAME_fieldstrength-batch-make "make a directory of cases from one template case")
  set(pages)
  foreach(page fieldstrength fieldstrength-batch fieldstrength-batch-merge
          fieldstrength-batch-make)
    set(program ${page})
    set(command)
    if(page MATCHES "^fieldstrength-batch-(.+)$")
      set(program fieldstrength-batch)
      set(command ${CMAKE_MATCH_1})
    endif()
    if(NOT TARGET ${program})
      continue()
    endif()
    set(made ${CMAKE_BINARY_DIR}/packaging/${page}.1)
    set(sections ${PROJECT_SOURCE_DIR}/packaging/linux/${page}.h2m)
    if(EXISTS ${sections})
      if(NOT FSF_HELP2MAN)
        message(WARNING "help2man is missing (scripts/setup.sh installs it): "
                        "no manual page for ${page}")
        continue()
      endif()
      set(runner $<TARGET_FILE:${program}>)
      set(version)
      if(command)
        # help2man runs a program with --help: this one runs the command.
        set(runner ${CMAKE_BINARY_DIR}/packaging/${page})
        file(GENERATE OUTPUT ${runner}
             CONTENT "#!/bin/sh\nexec \"$<TARGET_FILE:${program}>\" ${command} \"$@\"\n"
             FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                              WORLD_READ WORLD_EXECUTE)
        set(version "--version-string=${page} ${PROJECT_VERSION}")
      endif()
      add_custom_command(
        OUTPUT ${made}
        COMMAND ${FSF_HELP2MAN} --no-info --section=1 "--name=${FSF_MAN_NAME_${page}}"
                ${version} "--include=${sections}" --output=${made} ${runner}
        COMMAND ${CMAKE_COMMAND} -DPAGE=${made}
                -P ${PROJECT_SOURCE_DIR}/cmake/manual_page_sections.cmake
        DEPENDS ${program} ${sections} ${PROJECT_SOURCE_DIR}/cmake/manual_page_sections.cmake
        COMMENT "The manual page of ${page}, from its help"
        VERBATIM)
    else()
      configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/${page}.1.in ${made} @ONLY)
    endif()
    add_custom_command(
      OUTPUT ${made}.gz
      COMMAND ${FSF_GZIP} -9 -n -c ${made} > ${made}.gz
      DEPENDS ${made})
    list(APPEND pages ${made}.gz)
  endforeach()
  add_custom_target(fsf_manual_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION share/man/man1)

  # What Debian asks of every package's documentation.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/linux/copyright
                 ${CMAKE_BINARY_DIR}/packaging/copyright COPYONLY)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION share/doc/fieldstrength)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/linux/lintian-overrides
          DESTINATION share/lintian/overrides RENAME fieldstrength)
  # The releases in Debian's form, which the package tools read.
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    COMMAND ${FSF_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/packaging/linux/changelog.Debian.in >
            ${CMAKE_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/linux/changelog.Debian.in)
  add_custom_target(fsf_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION share/doc/fieldstrength)
endif()

# --- CPack ------------------------------------------------------------------
set(CPACK_PACKAGE_NAME fieldstrength)
set(CPACK_PACKAGE_VENDOR "${FSF_COMPANY}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Test front end for a field strength calculation library")
set(CPACK_PACKAGE_DESCRIPTION
    "A desktop program with which radio engineers test a library that calculates
field strengths between mobile radio stations, and towards coordination and
border lines, and a batch program that runs saved inputs through a library
build and compares the results with an earlier run. A stand-in library comes
with it.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_CONTACT "The fieldstrength developers <fieldstrength@example.org>")
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_options.cmake)

if(WIN32)
  set(CPACK_GENERATOR "ZIP;NSIS")
  set(CPACK_PACKAGE_INSTALL_DIRECTORY fieldstrength)
  set(CPACK_NSIS_PACKAGE_NAME "fieldstrength")
  set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY fieldstrength)
  set(CPACK_NSIS_DISPLAY_NAME "fieldstrength")
  set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/packaging/icons/fieldstrength.ico)
  set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/packaging/icons/fieldstrength.ico)
  set(CPACK_NSIS_INSTALLED_ICON_NAME fieldstrength.exe)
  set(CPACK_PACKAGE_EXECUTABLES "fieldstrength;Field strength")
  # The programs stand in the installation's folder itself, not in a bin\
  # below it, where the shortcuts would point by default.
  set(CPACK_NSIS_EXECUTABLES_DIRECTORY .)
  set(CPACK_NSIS_MODIFY_PATH OFF)
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
  set(CPACK_NSIS_UNINSTALL_NAME "Uninstall")
  # A user's own installation by default, no administrator needed: into
  # %LOCALAPPDATA%\Programs\fieldstrength, the Start menu and the list of
  # installed programs of that user. CPack's own installer script, with its
  # choices for all users turned into the user's.
  set(CPACK_NSIS_INSTALL_ROOT "$LOCALAPPDATA\\\\Programs")
  file(READ ${CMAKE_ROOT}/Modules/Internal/CPack/NSIS.template.in nsis_template)
  string(REPLACE "RequestExecutionLevel admin" "RequestExecutionLevel user" nsis_template
                 "${nsis_template}")
  string(REPLACE "SetShellVarContext all" "SetShellVarContext current" nsis_template
                 "${nsis_template}")
  string(REPLACE "HKLM \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
                 "SHCTX \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
                 nsis_template "${nsis_template}")
  string(REPLACE "StrCpy $INSTDIR \"$DOCUMENTS\\@CPACK_PACKAGE_INSTALL_DIRECTORY@\""
                 "StrCpy $INSTDIR \"@CPACK_NSIS_INSTALL_ROOT@\\@CPACK_PACKAGE_INSTALL_DIRECTORY@\""
                 nsis_template "${nsis_template}")
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/nsis/NSIS.template.in "${nsis_template}")
  list(PREPEND CMAKE_MODULE_PATH ${CMAKE_BINARY_DIR}/packaging/nsis)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The stand-in is no library of the loader's cache: scripts of our own take
  # the place of the ones that would run ldconfig for it.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/linux/postinst
                                         ${PROJECT_SOURCE_DIR}/packaging/linux/postrm)
endif()

include(CPack)
