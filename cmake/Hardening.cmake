# Hardening for every program and library, as distributions build their packages:
# fortified libc calls, stack protection, position-independent executables and a
# read-only relocation table bound at start-up. The programs parse mail and server
# replies. A setting the user's own flags already make (a packager's, or the fuzzing
# and sanitizer builds') is left to them.
include(CheckCXXSourceCompiles)
include(CheckPIESupported)

# What this file added, for the test that reads it back from the built files.
set(PW_HARDENING_CHECKS "")
string(TOUPPER "${CMAKE_BUILD_TYPE}" pw_build_type)
set(pw_user_compile_flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${pw_build_type}}")
set(pw_user_link_flags "${CMAKE_EXE_LINKER_FLAGS} ${CMAKE_SHARED_LINKER_FLAGS} ${CMAKE_MODULE_LINKER_FLAGS}")

# Fortification works only where the compiler optimizes; without it glibc warns.
if(NOT pw_user_compile_flags MATCHES "_FORTIFY_SOURCE")
  set(CMAKE_REQUIRED_FLAGS "-O2 -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=3")
  check_cxx_source_compiles("
    #include <cstring>
    #if !defined(__has_builtin) || !__has_builtin(__builtin_dynamic_object_size)
    #error level 3 needs the dynamic object size
    #endif
    int main(int argc, char **) { char b[8]; std::memset(b, argc, sizeof b); return b[0]; }"
    PW_HAVE_FORTIFY_3)
  unset(CMAKE_REQUIRED_FLAGS)
  if(PW_HAVE_FORTIFY_3)
    set(pw_fortify_level 3)
  else()
    set(pw_fortify_level 2)
  endif()
  # -U first: a compiler that fortifies by itself would otherwise warn of a redefinition.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${pw_fortify_level}>")
  if(NOT pw_build_type STREQUAL "DEBUG")
    list(APPEND PW_HARDENING_CHECKS fortify)
  endif()
endif()

if(NOT pw_user_compile_flags MATCHES "-f(no-)?stack-protector")
  add_compile_options(-fstack-protector-strong)
  list(APPEND PW_HARDENING_CHECKS stack)
endif()

# Code is position-independent throughout (CMAKE_POSITION_INDEPENDENT_CODE); this makes
# the executables PIE as well.
if(NOT pw_user_compile_flags MATCHES "-f(no-)?(pie|PIE)" AND NOT pw_user_link_flags MATCHES "-(no-)?pie")
  check_pie_supported(LANGUAGES CXX)
  list(APPEND PW_HARDENING_CHECKS pie)
endif()

if(NOT pw_user_link_flags MATCHES "relro")
  add_link_options(LINKER:-z,relro)
  list(APPEND PW_HARDENING_CHECKS relro)
endif()
if(NOT pw_user_link_flags MATCHES "-z,(now|lazy)|-z (now|lazy)")
  add_link_options(LINKER:-z,now)
  list(APPEND PW_HARDENING_CHECKS now)
endif()
