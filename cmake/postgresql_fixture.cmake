# The throwaway PostgreSQL server the tests share: started once per ctest run by the test
# pg_server_start, stopped by pg_server_stop (fixture "PostgreSQL"). A test that needs it
# reads the file named by the environment variable TESSOMAR_PG_ENV, KEY=VALUE lines with
# TESSOMAR_PG_HOST, _PORT, _USER, _PASSWORD and _DATABASE (tests/sql/pg_test_server.h
# reads it), and skips when the variable is unset (test binary run outside ctest).
# Tests run in parallel against one server: each uses its own table names.
#
#   include(${CMAKE_SOURCE_DIR}/cmake/postgresql_fixture.cmake)
#   tessomar_gtest_with_postgresql(my_tests)        # instead of gtest_discover_tests
#   tessomar_use_postgresql(my_qt_test other_test)  # for tests added with add_test
include_guard(GLOBAL)

# Cache variables are global, so test folders that include this file after the first see them.
set(TESSOMAR_PG_STATE_DIR ${CMAKE_BINARY_DIR}/pg-fixture CACHE INTERNAL "")
set(TESSOMAR_PG_ENV_FILE ${TESSOMAR_PG_STATE_DIR}/pg.env CACHE INTERNAL "")
set(_tessomar_pg_script ${CMAKE_SOURCE_DIR}/tests/sql/pg_server.sh)

add_test(NAME pg_server_start COMMAND bash ${_tessomar_pg_script} start ${TESSOMAR_PG_STATE_DIR})
add_test(NAME pg_server_stop COMMAND bash ${_tessomar_pg_script} stop ${TESSOMAR_PG_STATE_DIR})
set_tests_properties(pg_server_start PROPERTIES FIXTURES_SETUP PostgreSQL TIMEOUT 180)
set_tests_properties(pg_server_stop PROPERTIES FIXTURES_CLEANUP PostgreSQL TIMEOUT 120)

function(tessomar_use_postgresql)
    set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED PostgreSQL
        ENVIRONMENT "TESSOMAR_PG_ENV=${TESSOMAR_PG_ENV_FILE}")
endfunction()

function(tessomar_gtest_with_postgresql target)
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES
        FIXTURES_REQUIRED PostgreSQL ENVIRONMENT "TESSOMAR_PG_ENV=${TESSOMAR_PG_ENV_FILE}")
endfunction()
