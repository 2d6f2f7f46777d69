// lorvane-reader: the helper process that reads documents for lorvane and
// lorvane-cli (see reader_service.h). Not meant to be started by hand.
#include "reader/reader_service.h"

int main(int argc, char** argv) {
  return lorvane::runReaderService(argc, argv);
}
