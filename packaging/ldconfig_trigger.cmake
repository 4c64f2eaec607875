# Run by CPack after it has written the packages. CPack gives a package that
# holds a library in /usr/lib postinst and postrm scripts that only call
# ldconfig; dpkg's ldconfig trigger does that work once per dpkg run, without
# maintainer scripts. Each such package is unpacked, loses the two scripts,
# gains the trigger and is packed again with the same contents.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(root "${deb}.root")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND dpkg-deb --raw-extract "${deb}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS "${root}/DEBIAN/shlibs")
    foreach(script postinst postrm)
      if(EXISTS "${root}/DEBIAN/${script}")
        file(READ "${root}/DEBIAN/${script}" body)
        string(REGEX REPLACE "#![^\n]*\n|set -e|if \\[ \"\\$1\" = \"[a-z]+\" \\]; then|ldconfig|fi|[ \t\n]" "" rest "${body}")
        if(NOT rest STREQUAL "")
          message(FATAL_ERROR "${deb}: ${script} does more than call ldconfig:\n${body}")
        endif()
        file(REMOVE "${root}/DEBIAN/${script}")
      endif()
    endforeach()
    file(WRITE "${root}/DEBIAN/triggers" "activate-noawait ldconfig\n")
    file(CHMOD "${root}/DEBIAN/triggers" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    execute_process(COMMAND dpkg-deb --root-owner-group --build "${root}" "${deb}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${root}")
endforeach()
