# KESDBMS against SQLite (included from bench/CMakeLists.txt).
find_package(SQLite3)
win16_require(SQLite3_FOUND "SQLite (the KESDBMS benchmark's peer)" libsqlite3-dev)
add_executable(dbms_bench ${CMAKE_CURRENT_LIST_DIR}/dbms_bench.cpp)
target_link_libraries(dbms_bench PRIVATE kesdbms platform benchmark::benchmark SQLite::SQLite3)
win16_warnings(dbms_bench)
