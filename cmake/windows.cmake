# Settings shared by every Windows target.
option(WREN_BUILD_TESTS "Build the Windows test programs" ON)

# Unicode Win32 API, Windows XP SP2 headers at least (wide calls, services,
# SetDefaultDllDirectories is looked up at run time).
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0600)

# Static C and C++ runtimes: the programs need no DLL beyond Windows' own.
add_link_options(-static -static-libgcc -static-libstdc++)
