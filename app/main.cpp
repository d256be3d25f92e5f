#include "app/driver.hpp"

int main() { return kb::run_program(kb::ProgramOptions{}); }
