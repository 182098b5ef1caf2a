# Run by CPack once the files are staged and before they are packaged: what
# Debian's own tools would do to a package's files.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
set(prefix "${root}${CPACK_PACKAGING_INSTALL_PREFIX}")

# Manual pages are compressed with gzip -9n.
file(GLOB_RECURSE pages "${root}/*.[1-9]")
list(FILTER pages INCLUDE REGEX "/man/man[1-9]/[^/]+$")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()

# Programs lose the compilers' notes as well as their symbols, as dh_strip
# does it.
file(GLOB programs "${prefix}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_CHASER_STRIP}" --remove-section=.comment --remove-section=.note "${program}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip failed on ${program}")
  endif()
endforeach()

file(MAKE_DIRECTORY "${prefix}/share/lintian/overrides")
file(COPY_FILE "${CPACK_CHASER_LINTIAN_OVERRIDES}" "${prefix}/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
