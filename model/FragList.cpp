// The frag matrix and `frag`.
#include "model/FragList.h"

#include "run/Globals.h"

// PLACEHOLDERS until the frag matrix is built.
void FragList::add(int, int, int) {}
int FragList::exists(int, int, int) { return 0; }
int FragList::times_fragged(int, int) const { return 0; }
void FragList::clear() {}
void frag(std::string_view, std::string_view, int, std::string_view) {}
