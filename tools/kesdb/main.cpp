// kesdb: inspects KESDBMS database files (see kesdb.h).
#include <iostream>

#include "kesdb.h"

int main(int argc, char** argv) { return kesdb::Run(argc, argv, std::cout, std::cerr); }
