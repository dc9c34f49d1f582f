# GoogleTest for the Windows tests: a copy prebuilt by
# scripts/build-gtest-windows.sh when WREN_GTEST_PREFIX names it, otherwise
# built here with the cross compiler from GoogleTest's sources (Debian's
# googletest package). Without either, the Windows tests are left out and
# WREN_HAVE_GTEST is false.
set(WREN_GTEST_SOURCE /usr/src/googletest CACHE PATH
  "GoogleTest sources to build the Windows tests with when WREN_GTEST_PREFIX is not set")
if(WREN_GTEST_PREFIX AND EXISTS ${WREN_GTEST_PREFIX}/lib/libgtest.a)
  add_library(GTest::gtest STATIC IMPORTED)
  set_target_properties(GTest::gtest PROPERTIES
    IMPORTED_LOCATION ${WREN_GTEST_PREFIX}/lib/libgtest.a
    INTERFACE_INCLUDE_DIRECTORIES ${WREN_GTEST_PREFIX}/include)
  add_library(GTest::gtest_main STATIC IMPORTED)
  set_target_properties(GTest::gtest_main PROPERTIES
    IMPORTED_LOCATION ${WREN_GTEST_PREFIX}/lib/libgtest_main.a
    INTERFACE_LINK_LIBRARIES GTest::gtest)
  set(WREN_HAVE_GTEST TRUE)
elseif(EXISTS ${WREN_GTEST_SOURCE}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${WREN_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # GoogleTest 1.11 and later name their targets GTest::... themselves.
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
  set(WREN_HAVE_GTEST TRUE)
else()
  message(STATUS "GoogleTest for Windows not found (neither WREN_GTEST_PREFIX nor ${WREN_GTEST_SOURCE}): "
                 "building without the Windows tests")
  set(WREN_HAVE_GTEST FALSE)
endif()
