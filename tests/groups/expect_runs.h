// Fails the test with the harness's reason when the shell could not run.
#pragma once

#include <gtest/gtest.h>

#define EXPECT_RUNS(status)                            \
  do {                                                 \
    const auto quarn_ran_ = (status);                  \
    EXPECT_TRUE(quarn_ran_.ok()) << quarn_ran_.error(); \
  } while (false)
