# Installs the build into a fresh prefix and checks the layout a desktop expects: the program in
# bin finding the engine's library, the guide and notices under share, the desktop entry and icon.
# -DBUILD=<build folder> -DPREFIX=<empty folder>
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()
include(GNUInstallDirs)
foreach(file bin/quorvel ${CMAKE_INSTALL_LIBDIR}/libquorvel.so share/quorvel/docs/help/guide.en.md
             share/quorvel/docs/help/guide.ru.md share/quorvel/docs/licenses/THIRD_PARTY_NOTICES.md
             share/applications/quorvel.desktop share/icons/hicolor/scalable/apps/quorvel.svg)
  if(NOT EXISTS ${PREFIX}/${file})
    message(FATAL_ERROR "missing after install: ${file}")
  endif()
endforeach()
file(READ ${PREFIX}/share/applications/quorvel.desktop entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=quorvel" "Icon=quorvel" "Categories=AudioVideo;")
  string(FIND "${entry}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the desktop entry lacks ${line}")
  endif()
endforeach()
file(READ_ELF ${PREFIX}/bin/quorvel RUNPATH runpath RPATH rpath)
if(NOT "${runpath}${rpath}" MATCHES "\\$ORIGIN/\\.\\./${CMAKE_INSTALL_LIBDIR}")
  message(FATAL_ERROR "the program does not look for its library beside it: '${runpath}${rpath}'")
endif()
