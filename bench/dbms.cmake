# KESDBMS against SQLite (included from bench/CMakeLists.txt).
find_package(SQLite3 QUIET)
if(NOT SQLite3_FOUND)
  message(STATUS "SQLite not found: the KESDBMS benchmark is skipped")
  return()
endif()
add_executable(dbms_bench ${CMAKE_CURRENT_LIST_DIR}/dbms_bench.cpp)
target_link_libraries(dbms_bench PRIVATE kesdbms platform benchmark::benchmark SQLite::SQLite3)
win16_warnings(dbms_bench)
