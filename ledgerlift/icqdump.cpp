// icqdump: shows what an ICQCorp 98 history holds before it is imported.
#include <iostream>
#include <string>
#include <vector>

#include "ledgerlift/icq_dump.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    return ledgerlift::runIcqDump(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
