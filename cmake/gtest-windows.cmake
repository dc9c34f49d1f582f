# GoogleTest for the Windows tests, built with the cross compiler from the
# sources of Debian's googletest package. A copy prebuilt by
# scripts/build-gtest-windows.sh is used when WREN_GTEST_PREFIX names it.
if(TARGET GTest::gtest_main)
  return()
endif()
if(WREN_GTEST_PREFIX AND EXISTS ${WREN_GTEST_PREFIX}/lib/libgtest.a)
  add_library(GTest::gtest STATIC IMPORTED)
  set_target_properties(GTest::gtest PROPERTIES
    IMPORTED_LOCATION ${WREN_GTEST_PREFIX}/lib/libgtest.a
    INTERFACE_INCLUDE_DIRECTORIES ${WREN_GTEST_PREFIX}/include)
  add_library(GTest::gtest_main STATIC IMPORTED)
  set_target_properties(GTest::gtest_main PROPERTIES
    IMPORTED_LOCATION ${WREN_GTEST_PREFIX}/lib/libgtest_main.a
    INTERFACE_LINK_LIBRARIES GTest::gtest)
else()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_library(GTest::gtest ALIAS gtest)
  add_library(GTest::gtest_main ALIAS gtest_main)
endif()
