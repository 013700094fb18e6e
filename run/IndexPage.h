// The index page: its head, and how many maps an existing one lists.
#pragma once

void find_num_stats();
void index_header();
