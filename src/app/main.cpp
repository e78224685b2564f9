/*
 * Hands the command line to RunProgram and exits with its status.
 */
#include "app/driver.h"

int main(int argc, char** argv) {
  return tally::RunProgram(argc, argv);
}
