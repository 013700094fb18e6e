// The run: start-up, the loop over the log, the end of the log.
#pragma once

#include <string>

void open_files(const std::string& logname);
void clear_stats();
void bad_handler(int);
int vextrom_main(int argc, char** argv);
