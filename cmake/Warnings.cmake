# Compiler warnings. Every target gets them. CI (.ci/run) builds the programs' own code
# with them as errors, so a narrowing, a shadowed name or a compiler extension stops it
# there; a user's or a packager's build, on a compiler CI has not seen, only warns.
# Third-party headers come in as system headers (Qt's and pkg-config's imported targets
# are), so only our own code is held to them.
set(PW_WARNING_FLAGS -Wall -Wextra -Wshadow -Wpedantic -Wconversion)
option(POSTWARDEN_WERROR "Treat warnings as errors in the programs' own code (CI)" OFF)

# Makes warnings errors for the targets defined in the given folders and below them.
function(pw_warnings_as_errors)
  if(NOT POSTWARDEN_WERROR)
    return()
  endif()
  foreach(dir IN LISTS ARGN)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        target_compile_options(${target} PRIVATE -Werror)
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    if(subdirs)
      pw_warnings_as_errors(${subdirs})
    endif()
  endforeach()
endfunction()
