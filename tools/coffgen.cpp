// coffgen DESCRIPTION OUTPUT: turns a text description of an object file into a COFF file.
#include <cstring>
#include <fstream>
#include <iostream>

#include "tools/CoffDescription.h"

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::cerr << "usage: coffgen DESCRIPTION.coff.txt OUTPUT.out\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "coffgen: cannot read " << argv[1] << ": " << std::strerror(errno) << '\n';
    return 1;
  }
  coffwriter::File file;
  std::string error;
  if (!coffdescription::Parse(in, file, error)) {
    std::cerr << "coffgen: " << argv[1] << ", " << error << '\n';
    return 1;
  }
  if (!coffwriter::WriteFile(argv[2], file)) {
    std::cerr << "coffgen: cannot write " << argv[2] << ": " << std::strerror(errno) << '\n';
    return 1;
  }
  return 0;
}
