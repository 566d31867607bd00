/*
 * Hands the arguments to rozeviz::run and exits with its result.
 */
#include "app/startup.h"

int main(int argc, char** argv) { return rozeviz::run(argc, argv); }
