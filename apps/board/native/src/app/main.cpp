/*
 * Passes the arguments after the program name to run and returns its result.
 */
#include "app/run.hpp"

int main(int argc, char** argv) { return board::app::run(std::vector<std::string>(argv + 1, argv + argc)); }
