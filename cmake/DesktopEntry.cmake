# Desktop entries name their program by its absolute path, which is known only where the
# entry is written: the stage at configure time, the install prefix at install time
# (`cmake --install --prefix` chooses it then). The install part runs in the install
# script, so nothing here may depend on the configure step's variables.

# The program as the Exec key's first word and as the TryExec key's value, escaped as
# the desktop entry format wants: quoted when the path holds a character the Exec key
# reserves, "%" doubled, and every backslash doubled for the string value itself.
function(tovarin_desktop_exec_keys program exec_out tryexec_out)
  if(program MATCHES "[\n\r\t]")
    message(FATAL_ERROR "A desktop entry cannot name a program whose path holds a control character: ${program}")
  endif()
  set(exec "${program}")
  if(exec MATCHES "[ \"'\\\\><~|&;$*?#()`]")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
    set(exec "\"${exec}\"")
  endif()
  string(REPLACE "%" "%%" exec "${exec}")
  string(REPLACE "\\" "\\\\" exec "${exec}")
  string(REPLACE "\\" "\\\\" tryexec "${program}")
  set(${exec_out} "${exec}" PARENT_SCOPE)
  set(${tryexec_out} "${tryexec}" PARENT_SCOPE)
endfunction()

# Writes the entry of `template` (with @TOVARIN_DESKTOP_EXEC@ and @TOVARIN_DESKTOP_TRYEXEC@)
# for the program at `program` to `output`.
function(tovarin_write_desktop_entry template program output)
  tovarin_desktop_exec_keys("${program}" TOVARIN_DESKTOP_EXEC TOVARIN_DESKTOP_TRYEXEC)
  configure_file("${template}" "${output}" @ONLY)
endfunction()

# Install time: the entry for <prefix>/bin/<program> into <prefix>/share/applications
# (under DESTDIR when one is given), listed in the install manifest like any other file.
function(tovarin_install_desktop_entry template program scratch)
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  get_filename_component(name "${template}" NAME_WLE)
  tovarin_write_desktop_entry("${template}" "${prefix}/bin/${program}" "${scratch}/${name}")
  file(INSTALL DESTINATION "${prefix}/share/applications" TYPE FILE FILES "${scratch}/${name}")
  # file(INSTALL) lists what it installed in this variable, which the manifest is made of.
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()

# Configure time: the staged entry beside the staged program, and the install rule that
# writes the installed one. Both entries belong to the "desktop" install component.
function(tovarin_desktop_entry template program)
  get_filename_component(name "${template}" NAME_WLE)
  tovarin_write_desktop_entry("${template}" "${TOVARIN_STAGE_DIR}/bin/${program}"
                              "${TOVARIN_STAGE_DIR}/share/applications/${name}")
  install(CODE "
    include(\"${PROJECT_SOURCE_DIR}/cmake/DesktopEntry.cmake\")
    tovarin_install_desktop_entry(\"${template}\" \"${program}\" \"${CMAKE_CURRENT_BINARY_DIR}/install\")
  " COMPONENT desktop)
endfunction()

# Install time, after the entries: a direct install refreshes the desktop's handler cache
# in its prefix, which registers the entries' URL schemes. A staged install (DESTDIR)
# leaves it alone: the cache belongs to the system it lands on, whose package trigger
# rebuilds it from every installed entry.
function(tovarin_refresh_desktop_database)
  if(NOT "$ENV{DESTDIR}" STREQUAL "")
    message(STATUS "Staged under DESTDIR: the desktop's handler cache is left to the system that installs it")
    return()
  endif()
  get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
  find_program(update_desktop_database update-desktop-database)
  if(NOT update_desktop_database)
    message(STATUS "update-desktop-database not found: the-tovarin URLs are registered at the next cache refresh")
    return()
  endif()
  execute_process(COMMAND "${update_desktop_database}" "${prefix}/share/applications" RESULT_VARIABLE failed)
  if(failed)
    message(WARNING "update-desktop-database failed (${failed}): the-tovarin URLs are registered at the next cache refresh")
  endif()
endfunction()
