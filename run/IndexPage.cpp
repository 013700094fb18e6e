// The index page: its head, and how many maps an existing one lists.
#include "run/IndexPage.h"

#include "run/Globals.h"

// PLACEHOLDER until the index page is built.
void find_num_stats() {}

// PLACEHOLDER until the index page is built.
void index_header() {}
