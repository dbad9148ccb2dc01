// Test main: Tcl learns where it runs first, so that its system encoding is UTF-8.
#include <gtest/gtest.h>
#include <tcl.h>

int main(int argc, char** argv) {
  Tcl_FindExecutable(argv[0]);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
