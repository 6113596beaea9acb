# Run by CPack after it built the packages (CPACK_POST_BUILD_SCRIPTS): puts
# each -dbgsym package (.ddeb) in the shape Debian gives its own.
#
# CPack 3.25 writes the md5sums of a -dbgsym package with the absolute paths
# of its staging folder, so `dpkg --verify` and lintian find none of its
# files. The package is unpacked and built again with:
# - md5sums of its files by their paths in the package;
# - the debug files not executable (they are read, never run);
# - usr/share/doc/<package>-dbgsym as a link to the documentation of the
#   package it belongs to (its copyright file and changelog), on which it
#   depends at the same version.
foreach(ddeb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT ddeb MATCHES "\\.ddeb$")
    continue()
  endif()
  get_filename_component(dir ${ddeb} DIRECTORY)
  set(root ${dir}/dbgsym-repack)
  file(REMOVE_RECURSE ${root})
  execute_process(COMMAND dpkg-deb -R ${ddeb} ${root} COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND dpkg-deb -f ${ddeb} Package
                  OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "-dbgsym$" "" owner ${package})

  file(GLOB_RECURSE debug_files RELATIVE ${root} ${root}/usr/*)
  list(SORT debug_files)
  set(md5sums "")
  foreach(f IN LISTS debug_files)
    file(CHMOD ${root}/${f} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 ${root}/${f} sum)
    string(APPEND md5sums "${sum}  ${f}\n")
  endforeach()
  file(WRITE ${root}/DEBIAN/md5sums "${md5sums}")

  file(MAKE_DIRECTORY ${root}/usr/share/doc)
  file(CREATE_LINK ${owner} ${root}/usr/share/doc/${package} SYMBOLIC)

  # gzip as CPack's own packages: xz takes far longer on the large debug files.
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build ${root} ${ddeb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${root})
  message(STATUS "VyxDbgsym: ${package}: md5sums by package paths, documentation of ${owner}")
endforeach()
