# Turns one GoogleTest program into CTest tests, one per test suite: a suite's cases share one
# process, so a run pays a program's start-up once per suite instead of once per case. Cases named
# in tests/own_process.txt ("Suite.Case", or "Suite.*" for every case of a suite), and every case
# when every_case_alone is on, run in a process of their own, each as a CTest test of that name.
#
# Runs in CTest, before the tests (the program's test list is read again once the program or the
# list of own-process cases is newer than the CTest file written from them).

function(write_test_groups program own_process_list every_case_alone environment ctest_file)
  execute_process(COMMAND "${program}" --gtest_list_tests
    OUTPUT_VARIABLE listing RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${program} --gtest_list_tests failed (${status}):\n${listing}")
  endif()

  file(STRINGS "${own_process_list}" own_process REGEX "^[^#]")
  list(TRANSFORM own_process STRIP)

  # The listing names a suite unindented ("Suite."), then its cases indented; typed and
  # parameterised ones carry a comment after "#".
  string(REGEX REPLACE "[ ]*#[^\n]*" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ ]+)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(cases_${suite} "")
    elseif(line MATCHES "^  +([^ ]+)$")
      set(case "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "^DISABLED_" AND NOT case MATCHES "^DISABLED_")
        list(APPEND cases_${suite} "${case}")
      endif()
    endif()
  endforeach()

  # The cost orders a fresh run: the longest tests start first and the short ones fill in. A
  # program whose every case runs alone is one of whole compiles, each longer than most suites.
  set(case_cost 1)
  if(every_case_alone)
    set(case_cost 1000)
  endif()
  set(script "")
  foreach(suite IN LISTS suites)
    set(shared "")
    foreach(case IN LISTS cases_${suite})
      set(name "${suite}.${case}")
      list(FIND own_process "${name}" as_case)
      list(FIND own_process "${suite}.*" as_suite)
      if(every_case_alone OR as_case GREATER -1 OR as_suite GREATER -1)
        string(APPEND script "add_test([==[${name}]==] [==[${program}]==] "
          "[==[--gtest_filter=${name}]==])\n")
        string(APPEND script "set_tests_properties([==[${name}]==] PROPERTIES "
          "ENVIRONMENT [==[${environment}]==] COST ${case_cost})\n")
      else()
        list(APPEND shared "${name}")
      endif()
    endforeach()
    list(LENGTH shared count)
    if(count EQUAL 0)
      continue()
    endif()
    list(LENGTH cases_${suite} all)
    if(count EQUAL all)
      set(filter "${suite}.*")
    else()
      string(REPLACE ";" ":" filter "${shared}")
    endif()
    string(APPEND script "add_test([==[${suite}]==] [==[${program}]==] [==[--gtest_filter=${filter}]==])\n")
    string(APPEND script "set_tests_properties([==[${suite}]==] PROPERTIES "
      "ENVIRONMENT [==[${environment}]==] COST ${count})\n")
  endforeach()
  file(WRITE "${ctest_file}" "${script}")
endfunction()
