# The tests, the benchmarks, the tools and the fuzzer are built where what they
# need is found: a plug-in build never fails for want of a test library. The
# project's scripts (and with them CI) set MURKWELL_REQUIRE_TESTS, which turns a
# missing dependency into a failed configure, so that a run meant to build and
# test everything cannot pass by quietly building less.
option(MURKWELL_REQUIRE_TESTS
       "Fail the configure when the tests, benchmarks, tools or fuzzer cannot be built" OFF)

# Says which part is left out and what it lacks (ARGN: the missing dependencies).
function(murkwell_leave_out part)
    list(JOIN ARGN ", " missing)
    if(MURKWELL_REQUIRE_TESTS)
        message(FATAL_ERROR "Cannot build ${part}: missing ${missing}. Install what scripts/packages.txt lists "
                            "(scripts/install-deps.sh), or configure with -DMURKWELL_REQUIRE_TESTS=OFF "
                            "to build without ${part}.")
    endif()
    message(WARNING "Leaving out ${part}: missing ${missing}.")
endfunction()
