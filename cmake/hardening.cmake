# Debian's standard hardening, as dpkg-buildflags gives it with bindnow, for every Linux build but
# the sanitizer one: the tests run the very binaries the packages ship, and those run as root and
# read files from outside. (_FORTIFY_SOURCE needs optimisation, which the Debug asan build lacks,
# and ASan checks the same calls itself.)
if(WIN32 OR KIT_SANITIZE)
    return()
endif()
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security -Wdate-time)
add_compile_definitions(_FORTIFY_SOURCE=2)
add_link_options(-Wl,-z,relro -Wl,-z,now)
