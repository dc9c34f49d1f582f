# 32-bit Windows build: the release installer. Compiled and checked here, not
# run (this kernel cannot run 32-bit programs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

# Thread model of the runtime. The installer's worker is a plain Win32
# thread and it uses no std::thread or std::mutex, so without the test
# programs the win32 model serves, and the static winpthread library (about
# 30 KB) stays out of the executable. GoogleTest needs the posix model.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WREN_BUILD_TESTS)
if(DEFINED WREN_BUILD_TESTS AND NOT WREN_BUILD_TESTS)
  set(wren_thread_model win32)
else()
  set(wren_thread_model posix)
endif()
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-${wren_thread_model})
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-${wren_thread_model})
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
