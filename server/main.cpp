// vomble-records: the record server of Vomble.
#include "cli.h"

int main(int argc, char** argv) {
    return records::records_main({argv + 1, argv + argc});
}
